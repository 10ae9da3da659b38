// The machine's own stalls, for comparison with a soak's long blocks: a thread at real-time
// priority (as the soak's audio thread) runs a fixed loop of about half a millisecond every
// 512 samples at 48 kHz, and prints every round whose CPU time passes 2 ms, with the moment on
// the monotonic clock (the clock of the soak's logs), then the mean and the worst.
//
//   g++ -O2 -o /tmp/cpu-stalls scripts/cpu-stalls.cpp -lpthread && /tmp/cpu-stalls SECONDS
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
double microseconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec * 1.0e6 + (double) t.tv_nsec * 1.0e-3;
}

volatile std::uint64_t sink = 1;
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 60.0;
    sched_param parameters {};
    parameters.sched_priority = 70;
    if (pthread_setschedparam (pthread_self(), SCHED_FIFO, &parameters) != 0)
        std::printf ("not at real-time priority\n");

    const double period = 512.0 / 48000.0 * 1.0e6;
    const double end = microseconds (CLOCK_MONOTONIC) + seconds * 1.0e6;
    double next = microseconds (CLOCK_MONOTONIC) + period;
    long rounds = 0, stalls = 0;
    double worst = 0.0, total = 0.0;

    while (microseconds (CLOCK_MONOTONIC) < end)
    {
        const double wallStart = microseconds (CLOCK_MONOTONIC), cpuStart = microseconds (CLOCK_THREAD_CPUTIME_ID);
        std::uint64_t x = sink | 1u;
        for (int i = 0; i < 400000; ++i)
            x = x * 6364136223846793005ull + 1442695040888963407ull;
        sink = x;
        const double cpu = microseconds (CLOCK_THREAD_CPUTIME_ID) - cpuStart, wall = microseconds (CLOCK_MONOTONIC) - wallStart;

        ++rounds;
        total += cpu;
        worst = cpu > worst ? cpu : worst;
        if (cpu > 2000.0 || wall > 4000.0)
        {
            ++stalls;
            std::printf ("%.3f s: CPU time %.0f µs, wall clock %.0f µs\n", wallStart * 1.0e-6, cpu, wall);
            std::fflush (stdout);
        }

        next += period;
        const double now = microseconds (CLOCK_MONOTONIC);
        if (next <= now)
        {
            next = now;
            continue;
        }
        const double wait = next - now;
        timespec sleep { (time_t) (wait / 1.0e6), (long) ((wait - (double) (time_t) (wait / 1.0e6) * 1.0e6) * 1.0e3) };
        nanosleep (&sleep, nullptr);
    }
    std::printf ("%ld rounds, CPU time mean %.0f µs, worst %.0f µs, %ld over 2 ms\n", rounds, total / (double) rounds, worst, stalls);
    return 0;
}
