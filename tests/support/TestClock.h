#pragma once

// A monotonic millisecond clock that moves only when the test moves it, for code that measures
// elapsed time through an injectable clock function.
#include <atomic>
#include <cstdint>

namespace test_support
{
struct TestClock
{
    static std::int64_t now() noexcept { return time().load(); }
    static void advance (std::int64_t milliseconds) noexcept { time().fetch_add (milliseconds); }

private:
    // Starts far from zero, so nothing reads a time of 0 as a special value.
    static std::atomic<std::int64_t>& time() noexcept
    {
        static std::atomic<std::int64_t> t { 1000000 };
        return t;
    }
};
} // namespace test_support
