// A host process forked without exec (a worker pool, a scripted host) goes on playing in the child and
// makes delays there. The memory worker's thread stayed in the parent: the child needs one of its own
// for a delay to grow past the memory it was prepared with, and a fork made while the worker maps must
// not leave the child its lock held.
#include "support/ChildWait.h"
#include <gtest/gtest.h>

#include "devices/delay/DelayRig.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using delay_test::DelayRig;

namespace
{
// How a child ends; anything but `forkedEchoOnTime` names what went wrong.
enum ForkedDelayOutcome
{
    forkedEchoOnTime = 0,
    forkedMemoryNeverCame = 10,
    forkedMemoryTooShort,
    forkedEchoElsewhere
};

const char* describeForkedDelay (int outcome)
{
    switch (outcome)
    {
        case forkedMemoryNeverCame: return "the memory worker never served the delay";
        case forkedMemoryTooShort: return "the delay's memory did not grow to its time";
        case forkedEchoElsewhere: return "the echo did not land at the delay's time";
        default: return "";
    }
}

// Delay A alone at 300 ms both sides, no feedback, crossfading, no modulation: its memory reaches
// well short of 3 s.
std::unique_ptr<DelayRig> makeShortDelay()
{
    auto rig = std::make_unique<DelayRig> (48000.0, 256, 2);
    rig->setDelay ("sync", 0.0f);
    rig->setDelay ("repitch", 0.0f);
    rig->setDelay ("timeLeft", 300.0f);
    rig->setDelay ("timeRight", 300.0f);
    rig->setDelay ("feedbackLeft", 0.0f);
    rig->setDelay ("feedbackRight", 0.0f);
    rig->setDelay ("modDepth", 0.0f);
    rig->device().parameters.forceUpdate();
    rig->prepare();
    return rig;
}

// Plays the input through in blocks, as a session does: each block's memory asked for is awaited
// (up to 5 s) before the next. Without the gtest checks of DelayRig::run, which a child cannot report.
bool playForked (DelayRig& rig, const std::vector<float>& input, std::vector<float>* left = nullptr)
{
    juce::AudioBuffer<float> buffer (2, rig.blockSize);
    juce::MidiBuffer midi;
    for (size_t done = 0; done < input.size(); done += (size_t) rig.blockSize)
    {
        const auto n = (int) juce::jmin ((size_t) rig.blockSize, input.size() - done);
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            std::copy (input.begin() + (long) done, input.begin() + (long) done + n, buffer.getWritePointer (ch));
        rig.processor->processBlock (buffer, midi);
        rig.playHead.advance (n);
        if (left != nullptr)
            left->insert (left->end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (rig.device().isWaitingForMemory())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }
    return true;
}

// Turns the delay to 3 s, beyond its memory, lets it settle and plays an impulse: the echo must land
// 3 s later. The outcome, as a child reports it.
int echoAtALongerTime (DelayRig& rig)
{
    rig.setDelay ("timeLeft", 3000.0f);
    rig.setDelay ("timeRight", 3000.0f);
    if (! playForked (rig, std::vector<float> ((size_t) rig.samplesFor (1.5), 0.0f)))
        return forkedMemoryNeverCame;
    if (rig.device().getDelayCapacity() < rig.samplesForMs (3000.0))
        return forkedMemoryTooShort;
    std::vector<float> left;
    if (! playForked (rig, rig.impulse (3.5), &left))
        return forkedMemoryNeverCame;
    const auto expected = (size_t) rig.samplesForMs (3000.0);
    return delay_test::onsetIndex (left, 0, left.size()) == expected ? forkedEchoOnTime : forkedEchoElsewhere;
}

void expectEchoOnTime (int status, const char* what)
{
    ASSERT_NE (status, -1) << what << ": the child hung";
    ASSERT_FALSE (WIFSIGNALED (status)) << what << ": the child died of signal " << WTERMSIG (status);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), forkedEchoOnTime) << what << ": " << describeForkedDelay (WEXITSTATUS (status));
}
} // namespace

// The parent's delay, played on in the child, and one the child makes each grow to a time their memory
// did not reach and echo at it; the parent's own delay still grows after the forks.
TEST (DelayFork, AChildsDelayGrowsPastItsMemoryAndEchoesOnTime)
{
    auto parents = makeShortDelay();
    ASSERT_TRUE (playForked (*parents, std::vector<float> ((size_t) parents->samplesFor (0.5), 0.0f)));
    ASSERT_LT (parents->device().getDelayCapacity(), parents->samplesForMs (3000.0));

    for (const bool own : { false, true })
    {
        const auto child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            if (! own)
                _exit (echoAtALongerTime (*parents));
            auto rig = makeShortDelay();
            _exit (echoAtALongerTime (*rig));
        }
        expectEchoOnTime (test_support::waitForChild (child, std::chrono::seconds (60)), own ? "the child's own delay" : "the parent's delay");
    }

    const auto inTheParent = echoAtALongerTime (*parents);
    EXPECT_EQ (inTheParent, forkedEchoOnTime) << "the parent's delay after the forks: " << describeForkedDelay (inTheParent);
}

namespace
{
// Another thread that keeps the worker mapping and freeing memory: 8 MiB and 4 MiB by turns, each a
// few milliseconds of the worker's time to map, populate and touch.
struct BusyMemoryWorker
{
    BusyMemoryWorker()
    {
        while (served.load() < 5)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    ~BusyMemoryWorker()
    {
        running.store (false);
        thread.join();
    }

    void run()
    {
        for (size_t n = 0; running.load(); ++n)
        {
            request.ask (n % 2 == 0 ? 2048 : 1024);
            while (running.load())
            {
                if (auto memory = request.take())
                {
                    request.retire (held);
                    held = std::move (memory);
                    served.fetch_add (1);
                    break;
                }
                std::this_thread::yield();
            }
        }
    }

    // Not on the thread's stack: a child's threads may reuse the stacks of the threads it did not get,
    // and its worker still serves this request.
    RingMemoryRequest request { 4096 };
    std::unique_ptr<RingMemory> held;
    std::atomic<bool> running { true };
    std::atomic<int> served { 0 };
    std::thread thread { [this] { run(); } };
};
} // namespace

// Forks made while the worker maps: each child makes a delay and grows it, and none finds the worker's
// lock held or its thread missing.
TEST (DelayFork, ForksWhileTheWorkerMapsLeaveNoChildHung)
{
    BusyMemoryWorker busy;
    const auto servedBefore = busy.served.load();

    for (int round = 0; round < 50; ++round)
    {
        const auto child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            auto rig = makeShortDelay();
            rig->setDelay ("timeLeft", 2000.0f);
            rig->setDelay ("timeRight", 2000.0f);
            if (! playForked (*rig, std::vector<float> ((size_t) rig->samplesFor (0.5), 0.0f)))
                _exit (forkedMemoryNeverCame);
            _exit (rig->device().getDelayCapacity() >= rig->samplesForMs (2000.0) ? forkedEchoOnTime : forkedMemoryTooShort);
        }
        const auto status = test_support::waitForChild (child, std::chrono::seconds (30));
        ASSERT_NE (status, -1) << "round " << round << ": the child hung";
        ASSERT_FALSE (WIFSIGNALED (status)) << "round " << round << ": the child died of signal " << WTERMSIG (status);
        ASSERT_EQ (WEXITSTATUS (status), forkedEchoOnTime) << "round " << round << ": " << describeForkedDelay (WEXITSTATUS (status));
    }
    // The worker mapped on between the forks.
    EXPECT_GT (busy.served.load(), servedBefore);
}
