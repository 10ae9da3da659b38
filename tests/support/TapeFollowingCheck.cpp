// Every test of this binary checks what ping-pong's following rests on: wherever tape B's right channel
// is about to follow tape A's left, the positions both recorded over its reads' reach must be the same
// (TapeDelay::followingFaults). A block that follows where they differ fails the running test.
#include <gtest/gtest.h>

#include "devices/delay/TapeDelay.h"

#include <string>

namespace
{
void failOnFollowingFault (int faults)
{
    ADD_FAILURE() << "tape B's right channel follows tape A's left, but "
                  << (faults < 0 ? std::string ("their cursors stand apart")
                                 : std::to_string (faults) + " of the positions they recorded differ")
                  << ": a cursor moved without its tape counting the move";
}

const bool tapeFollowingChecked = (TapeDelay::setFollowingCheck (&failOnFollowingFault), true);
} // namespace
