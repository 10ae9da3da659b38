/*
 * Measures how long the network and hall tails take to fall 60 dB after a burst, and checks that
 * this time grows with the length setting and lies between 0.3 and 3 s at 1000 ms.
 */
#include "support/ReverbTails.h"

#include <gtest/gtest.h>
#include <utility>

namespace
{
using TailControl = std::pair<float, bool>;

// Seconds after the burst until a 50 ms window is 60 dB below the burst's last window.
template <typename Tail>
double timeToMinus60dB (double rate, float lengthMs)
{
    Tail tail (rate);
    std::vector<float> l, r;
    reverbtails::render (tail, rate, 8.0, 1.0, [lengthMs] (double) { return TailControl { lengthMs, false }; }, l, r);
    const auto levels = reverbtails::windowLevelsDb (l, r, (int) (rate * 0.05));
    const auto burstEnd = 20; // windows of 50 ms
    // Window 19 is the last 50 ms of the first second, the burst's final window.
    const auto reference = levels[(size_t) burstEnd - 1];
    for (size_t w = (size_t) burstEnd; w < levels.size(); ++w)
        if (levels[w] <= reference - 60.0)
            return (double) (w + 1 - (size_t) burstEnd) * 0.05;
    // A tail that never gets 60 dB down gives a huge time, which fails the three-second bound.
    return 1.0e9;
}

template <typename Tail>
void expectDecayFollowsLength (const char* name)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        double previous = 0.0;
        for (float lengthMs : { 300.0f, 1000.0f, 2000.0f, 4000.0f })
        {
            const auto t = timeToMinus60dB<Tail> (rate, lengthMs);
            // previous starts at 0, so the shortest length only needs a positive time.
            EXPECT_GT (t, previous) << name << " " << rate << " Hz, length " << lengthMs;
            if (lengthMs == 1000.0f)
            {
                EXPECT_LE (t, 3.0) << name << " " << rate;
                EXPECT_GE (t, 0.3) << name << " " << rate; // a real tail, not a cut-off
            }
            previous = t;
        }
    }
}
} // namespace

TEST (ReverbTailDecay, NetworkDecayGrowsWithLengthAndOneSecondIsGoneWithinThree)
{
    expectDecayFollowsLength<reverbtails::Network> ("network");
}

TEST (ReverbTailDecay, HallDecayGrowsWithLengthAndOneSecondIsGoneWithinThree)
{
    expectDecayFollowsLength<reverbtails::Hall> ("hall");
}
