// JUCE's timer thread sleeps until the first timer is due (or, with none, until one starts), instead of
// waking ten times a second to look; a timer started while it sleeps still counts its period from its
// start; timers due close together run in one round, and stay together; and a timer that runs late to
// join a round still keeps its period.
#include "support/MessagePump.h"
#include "support/TimerRegistry.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// The times the process's thread of this name has gone to sleep, from /proc; -1 if there is none.
long sleepsOfThread (const std::string& name)
{
    long found = -1;
    if (DIR* tasks = opendir ("/proc/self/task"))
    {
        while (const auto* entry = readdir (tasks))
        {
            const std::string task = std::string ("/proc/self/task/") + entry->d_name;
            std::string comm;
            std::getline (std::ifstream (task + "/comm"), comm);
            if (comm != name)
                continue;
            std::ifstream status (task + "/status");
            for (std::string line; std::getline (status, line);)
                if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                    found = std::stol (line.substr (line.find (':') + 1));
        }
        closedir (tasks);
    }
    return found;
}

struct CountingTimer : juce::Timer
{
    void timerCallback() override
    {
        ++callbacks;
        firstAt = firstAt > 0.0 ? firstAt : juce::Time::getMillisecondCounterHiRes();
    }
    int callbacks = 0;
    double firstAt = 0.0;
};

void runFor (int milliseconds) { test_support::pumpMessagesUntil ([] { return false; }, milliseconds); }
} // namespace

TEST (TimerThread, SleepsUntilTheNextTimerIsDue)
{
    // A slow timer, and one at a display's rate.
    for (const int periodMs : { 500, 30 })
    {
        SCOPED_TRACE (periodMs);
        CountingTimer timer;
        timer.startTimer (periodMs);
        runFor (600);
        const auto before = sleepsOfThread ("JUCE Timer");
        ASSERT_GE (before, 0) << "no JUCE timer thread";

        // This timer and any other the process runs.
        const auto callbacks = test_support::timers::callbacksPerSecond (test_support::timers::running()) * 2.0;
        const int firedBefore = timer.callbacks;
        runFor (2000);
        const auto sleeps = sleepsOfThread ("JUCE Timer") - before;
        const int fired = timer.callbacks - firedBefore;
        timer.stopTimer();

        // Each round of callbacks costs the thread a sleep until it is due and one until the message
        // thread has run it (and, at times, one on a lock the message thread holds); a thread that
        // looked every 100 ms would sleep 20 times more than the slow timer asks, and one that slept
        // once more a round half as much more than the fast one.
        EXPECT_GT (fired, 0);
        EXPECT_LE ((double) sleeps, 2.2 * callbacks + 8.0) << fired << " callbacks of this timer";
    }
}

TEST (TimerThread, ATimerStartedWhileTheThreadSleepsCountsItsPeriodFromItsStart)
{
    CountingTimer pending, started;
    pending.startTimer (1000);
    runFor (600);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    started.startTimer (300);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return started.callbacks > 0; }, 10000));
    pending.stopTimer();
    started.stopTimer();
    // A timer never runs ahead of its period; the millisecond counter may round by one.
    EXPECT_GE (started.firstAt - start, 299.0);
}

TEST (TimerThread, TimersDueCloseTogetherRunInOneRoundFromThenOn)
{
    // Eight timers of one period, started a few milliseconds apart: within the eighth of a period (50 ms
    // here) a timer may run late. On a loaded machine the gaps between the starts grow; a timer started
    // more than the allowance after the first rightly runs in a round of its own, so only the timers
    // started well within it are held to the first one's round.
    struct StampingTimer : juce::Timer
    {
        void timerCallback() override { stamps.push_back (juce::Time::getMillisecondCounterHiRes()); }
        std::vector<double> stamps;
        double startedAt = 0.0;
    };
    constexpr double together = 40.0; // the allowance less the millisecond counter's rounding
    std::vector<std::unique_ptr<StampingTimer>> timers;
    for (int i = 0; i < 8; ++i)
    {
        timers.push_back (std::make_unique<StampingTimer>());
        timers.back()->startedAt = juce::Time::getMillisecondCounterHiRes();
        timers.back()->startTimer (400);
        runFor (3);
    }
    runFor (2000);
    for (auto& t : timers)
        t->stopTimer();

    const auto firstStart = timers.front()->startedAt;
    const auto inWindow = std::count_if (timers.begin(), timers.end(),
                                         [&] (const auto& t) { return t->startedAt - firstStart <= together; });
    ASSERT_GE (inWindow, 4) << "the starts spread over " << timers.back()->startedAt - firstStart << " ms";

    // From the second round on, every such timer's callback comes within a few milliseconds of the others'.
    for (size_t round = 1; round < 4; ++round)
    {
        double first = 1.0e12, last = 0.0;
        for (auto& t : timers)
        {
            ASSERT_GT (t->stamps.size(), round);
            if (t->startedAt - firstStart > together)
                continue;
            first = std::min (first, t->stamps[round]);
            last = std::max (last, t->stamps[round]);
        }
        EXPECT_LT (last - first, 5.0) << "round " << round << ", " << inWindow << " timers started within "
                                      << together << " ms";
    }
}

TEST (TimerThread, TimersStartedDueAfterTheThreadWakesAnywayCostItNoWakeUp)
{
    // A slow timer that the thread sleeps towards, and 100 starts of timers due later than it: from
    // messages (as a mouse move starts a hover delay) or from a timer's callback (as a display's
    // repaint starts its window's frame timer and its paint sets it back to a slow one).
    struct Case
    {
        const char* name;
        bool fromCallback;
    };
    for (const auto& c : { Case { "from messages", false }, Case { "from a timer callback", true } })
    {
        SCOPED_TRACE (c.name);
        struct Starter : juce::Timer
        {
            void timerCallback() override { startLaterTimers(); }
            void startLaterTimers()
            {
                ++starts;
                later.startTimer (3000);
                other.startTimer (2000 + starts % 7);
            }
            int starts = 0;
            CountingTimer later, other;
        } starter;
        CountingTimer slow;
        slow.startTimer (250);
        if (c.fromCallback)
            starter.startTimer (20);
        runFor (300);

        const auto before = sleepsOfThread ("JUCE Timer");
        ASSERT_GE (before, 0) << "no JUCE timer thread";
        const auto slowBefore = slow.callbacks, startsBefore = starter.starts;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        for (int i = 0; i < 100; ++i)
        {
            if (! c.fromCallback)
                juce::MessageManager::callAsync ([&starter] { starter.startLaterTimers(); });
            runFor (20);
        }
        const auto sleeps = sleepsOfThread ("JUCE Timer") - before;
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        const int rounds = (slow.callbacks - slowBefore) + (c.fromCallback ? starter.starts - startsBefore : 0);
        starter.stopTimer();
        slow.stopTimer();
        starter.later.stopTimer();
        starter.other.stopTimer();

        EXPECT_GE (starter.starts - startsBefore, 50);
        EXPECT_EQ (starter.later.callbacks + starter.other.callbacks, 0);
        // Each round of callbacks costs the thread at most three sleeps (until due, until run, at
        // times on a lock the message thread holds); a start that woke it would cost one or two more.
        EXPECT_LE ((double) sleeps, 3.0 * rounds + 2.0 * seconds + 6.0) << rounds << " rounds in " << seconds << " s";
    }
}

namespace
{
struct TimerPeriodCase
{
    const char* name;
    std::vector<int> periodsMs;
};

std::string timerPeriodCaseName (const ::testing::TestParamInfo<TimerPeriodCase>& info) { return info.param.name; }
void PrintTo (const TimerPeriodCase& c, std::ostream* os) { *os << c.name; }

class TimerPeriods : public ::testing::TestWithParam<TimerPeriodCase>
{
};
} // namespace

// A display's rate, an animation's, a slow refresh, the movement's 4 Hz and once a second, all running
// together and each alone: averaged over 3 s, each fires at its period within 2 %. A timer that ran late
// to share a round with others counts its next period from when it was due, not from when it ran.
// A message thread held up past a timer's next time (a loaded machine) makes it skip that time, as
// JUCE's timers do, which says nothing of the period: a gap of n whole periods or more (n at least
// one) counts as n, and at least three quarters of the times must have come.
TEST_P (TimerPeriods, EachTimerFiresAtItsPeriodAveragedOverThreeSeconds)
{
    struct StampingTimer : juce::Timer
    {
        void timerCallback() override { stamps.push_back (juce::Time::getMillisecondCounterHiRes()); }
        std::vector<double> stamps;
    };
    const auto& periods = GetParam().periodsMs;
    std::vector<std::unique_ptr<StampingTimer>> timers;
    for (const int period : periods)
    {
        timers.push_back (std::make_unique<StampingTimer>());
        timers.back()->stamps.reserve (512);
        timers.back()->startTimer (period);
    }

    // At least 3 s, and three callbacks of the slowest (two of its periods to average).
    const auto start = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (test_support::pumpMessagesUntil (
        [&]
        {
            return juce::Time::getMillisecondCounterHiRes() - start >= 3000.0
                && std::all_of (timers.begin(), timers.end(), [] (const auto& t) { return t->stamps.size() >= 3; });
        },
        20000));
    for (auto& t : timers)
        t->stopTimer();

    for (size_t i = 0; i < periods.size(); ++i)
    {
        const auto& stamps = timers[i]->stamps;
        const double period = periods[i];
        double periodsRun = 0.0, longestGap = 0.0;
        for (size_t j = 1; j < stamps.size(); ++j)
        {
            const double gap = stamps[j] - stamps[j - 1];
            periodsRun += std::max (1.0, std::floor (gap / period));
            longestGap = std::max (longestGap, gap);
        }
        const double measured = (stamps.back() - stamps.front()) / periodsRun;
        const auto skipped = (int) periodsRun - (int) (stamps.size() - 1);
        std::printf ("%s: %d ms timer ran every %.2f ms (%zu callbacks, %d times skipped, longest gap %.1f ms)\n",
                     GetParam().name, periods[i], measured, stamps.size(), skipped, longestGap);
        EXPECT_NEAR (measured, period, 0.02 * period) << periods[i] << " ms timer";
        EXPECT_GE ((double) (stamps.size() - 1), 0.75 * periodsRun) << periods[i] << " ms timer";
    }
}

INSTANTIATE_TEST_SUITE_P (TimerThread, TimerPeriods,
                          ::testing::Values (TimerPeriodCase { "together", { 16, 33, 100, 250, 1000 } },
                                             TimerPeriodCase { "alone16", { 16 } }, TimerPeriodCase { "alone33", { 33 } },
                                             TimerPeriodCase { "alone100", { 100 } }, TimerPeriodCase { "alone250", { 250 } },
                                             TimerPeriodCase { "alone1000", { 1000 } }),
                          timerPeriodCaseName);
