#pragma once

#include <chrono>
#include <cstdint>

namespace zod
{
/** A monotonic clock in milliseconds. Code that measures elapsed time holds one of these, so that a
    test can put in a clock of its own. */
using MillisecondClock = std::int64_t (*)() noexcept;

/** The steady clock: unaffected by changes of the wall-clock time. */
inline std::int64_t steadyMilliseconds() noexcept
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}
} // namespace zod
