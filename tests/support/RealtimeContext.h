#pragma once

// Runs a callable as a real-time context. In the RealtimeSanitizer build (KV_RTSAN) the call goes through
// a [[clang::nonblocking]] function, so RTSan stops the program, with a stack trace, on any allocation,
// blocking lock, sleep or I/O the callable does, however deep; in other builds it is a plain call.

#if KV_RTSAN
 #define KV_TEST_NONBLOCKING [[clang::nonblocking]]
#else
 #define KV_TEST_NONBLOCKING
#endif

namespace test_support
{
template <typename Function>
void runRealtime (Function&& function) KV_TEST_NONBLOCKING
{
    function();
}
} // namespace test_support
