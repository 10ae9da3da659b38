#pragma once

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace test_support
{
// A forked child's wait status, or -1 when it has not ended within the time given (it is then killed).
inline int waitForChild (pid_t child, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid (child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill (child, SIGKILL);
            waitpid (child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return status;
}
} // namespace test_support
