// The audio thread takes no page faults once playback is prepared: every delay line, tape and ring
// is written through while preparing, so no block waits for the kernel to find a page for the first
// sample written into it. (A fault costs several microseconds; a tape swept for the first time by
// its write head costs hundreds of them a second.)
#include "support/ChildWait.h"
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "framework/zod_dsp/ForkFreeMemory.h"
#include "plugin/EditorPresence.h"
#include "plugin/PluginProcessor.h"
#include "support/PluginFactory.h"
#include "support/TestPlayHead.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
long minorFaultsOfThisThread()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

struct PageFaultRig
{
    PageFaultRig()
        : processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()))
    {
        processor->setPlayHead (&playHead);
        playHead.setBpm (120.0).setTimeInSamples (0).setPlaying (true);
    }

    ~PageFaultRig() { processor->setPlayHead (nullptr); }

    void set (const juce::String& id, float value)
    {
        auto* parameter = processor->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Seconds of noise in blocks; the minor page faults this thread took meanwhile.
    long run (double seconds)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);
        const auto blocks = (int) (seconds * sampleRate / blockSize);
        const auto before = minorFaultsOfThisThread();
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
            processor->processBlock (buffer, midi);
            playHead.advance (blockSize);
        }
        return minorFaultsOfThisThread() - before;
    }

    std::unique_ptr<PluginAudioProcessor> processor;
    TestPlayHead playHead;
    const double sampleRate = 48000.0;
    const int blockSize = 512;
};
} // namespace

TEST (AudioThreadPageFaults, BlocksTouchNoFreshMemory)
{
    PageFaultRig rig;
    rig.processor->setRateAndBufferSizeDetails (rig.sampleRate, rig.blockSize);
    rig.processor->prepareToPlay (rig.sampleRate, rig.blockSize);

    // The first blocks may fault on the test's own buffers and the stack. In six seconds a tape whose
    // pages were left for its write head to touch first would fault thousands of times.
    rig.run (0.2);
    EXPECT_LT (rig.run (6.0), 16);
}

namespace
{
// Pages of a mapping of its own, left out of child processes: the test's own buffers and the audio
// thread's stack, so that whatever faults after a fork is the plug-in's.
struct ForkFreeMapping
{
    explicit ForkFreeMapping (size_t wanted) : bytes ((wanted + 4095) / 4096 * 4096)
    {
        data = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED)
            data = nullptr;
        else
            madvise (data, bytes, MADV_DONTFORK);
    }
    ~ForkFreeMapping()
    {
        if (data != nullptr)
            munmap (data, bytes);
    }

    size_t bytes;
    void* data = nullptr;
};

// Automatic NUMA balancing now and then takes pages away from the process to learn which node uses
// them; the next touch of each faults, on whichever thread makes it. Off (kernel.numa_balancing 0, or a
// kernel without it) there are none; on, the system's count of those hinting faults over the same span
// bounds how many of a thread's faults they can be.
bool numaBalancingOn()
{
    std::ifstream file ("/proc/sys/kernel/numa_balancing");
    int mode = 0;
    return (file >> mode) && mode != 0;
}

long numaHintingFaultsOfTheSystem()
{
    std::ifstream vmstat ("/proc/vmstat");
    std::string name;
    long count = 0;
    while (vmstat >> name >> count)
        if (name == "numa_hint_faults")
            return count;
    return 0;
}

// The minor faults of this thread while `work` runs, and how many of them NUMA balancing may explain.
struct ThreadFaults
{
    long faults = 0, allowance = 0;
};

template <typename Work>
ThreadFaults faultsOfThisThreadDuring (Work&& work)
{
    const auto balancing = numaBalancingOn();
    const auto hintingBefore = balancing ? numaHintingFaultsOfTheSystem() : 0;
    const auto before = minorFaultsOfThisThread();
    work();
    ThreadFaults result;
    result.faults = minorFaultsOfThisThread() - before;
    result.allowance = balancing ? numaHintingFaultsOfTheSystem() - hintingBefore : 0;
    return result;
}

// Runs `work` on a thread whose stack (and the thread's own data beside it) lies in a fork-free mapping.
void runOnForkFreeThread (const std::function<void()>& work)
{
    ForkFreeMapping stack (1 << 20);
    ASSERT_NE (stack.data, nullptr);
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstack (&attributes, stack.data, stack.bytes);
    auto call = [] (void* f) -> void*
    {
        pthread_setname_np (pthread_self(), "fork-test audio");
        (*static_cast<const std::function<void()>*> (f))();
        return nullptr;
    };
    pthread_t thread;
    ASSERT_EQ (pthread_create (&thread, &attributes, call, const_cast<std::function<void()>*> (&work)), 0);
    pthread_join (thread, nullptr);
    pthread_attr_destroy (&attributes);
}
} // namespace

TEST (AudioThreadPageFaults, AForkLeavesTheAudioThreadsMemoryAlone)
{
   #if ZOD_FORK_FREE_ON_HEAP
    GTEST_SKIP() << "the sanitizers' builds keep the audio thread's memory on the shared heap";
   #endif
    // A host that forks while audio runs (to scan plug-ins or start a helper) makes every page both
    // processes still share copy-on-write: the audio thread's next write to each would fault. Both
    // delays, the reverb, the meters and the graphs' values all run here, with an editor shown, and a
    // gesture is being recorded (the mouse somewhere new every block), which fills its room page by
    // page: a room whose pages were left for the audio thread to touch first faults without a fork.
    PageFaultRig rig;
    rig.set ("delayindividualBypass1", 1.0f);
    rig.set ("delayreverse1", 1.0f);
    rig.set ("delayrepitch0", 1.0f);
    rig.processor->setRateAndBufferSizeDetails (rig.sampleRate, rig.blockSize);
    rig.processor->prepareToPlay (rig.sampleRate, rig.blockSize);
    const EditorPresence editor (*rig.processor);

    // The host's side, which the audio thread writes too: the channels and the play head.
    ForkFreeMapping io (2 * (size_t) rig.blockSize * sizeof (float));
    ForkFreeMapping hostSide (sizeof (TestPlayHead));
    ASSERT_NE (io.data, nullptr);
    ASSERT_NE (hostSide.data, nullptr);
    float* channels[] { static_cast<float*> (io.data), static_cast<float*> (io.data) + rig.blockSize };
    auto* playHead = new (hostSide.data) TestPlayHead (rig.playHead);
    rig.processor->setPlayHead (playHead);
    rig.set ("timelinearmRecord", 1.0f);
    ThreadFaults withoutFork { -1, 0 }, afterFork { -1, 0 };
    int recorded[3] {};

    runOnForkFreeThread ([&]
    {
        juce::AudioBuffer<float> buffer (channels, 2, rig.blockSize);
        juce::MidiBuffer midi;
        std::uint32_t seed = 7;
        int step = 0;
        const auto blocks = [&] (double seconds)
        {
            for (int b = 0; b < (int) (seconds * rig.sampleRate / rig.blockSize); ++b, ++step)
            {
                const auto angle = 0.01f * (float) step;
                rig.processor->virodudiProcessor->setMousePosition ({ 0.5f * std::cos (angle), 0.5f * std::sin (angle) });
                for (auto* channel : channels)
                    for (int i = 0; i < rig.blockSize; ++i)
                    {
                        seed = seed * 1664525u + 1013904223u;
                        channel[i] = ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.5f;
                    }
                rig.processor->processBlock (buffer, midi);
                playHead->advance (rig.blockSize);
            }
        };
        blocks (1.0);
        recorded[0] = (int) rig.processor->virodudiProcessor->getRecording().positions.size();
        // The same span without a fork: what the thread takes anyway.
        withoutFork = faultsOfThisThreadDuring ([&] { blocks (3.0); });
        recorded[1] = (int) rig.processor->virodudiProcessor->getRecording().positions.size();

        const auto child = fork();
        if (child == 0)
            _exit (0);
        ASSERT_GT (child, 0);
        waitpid (child, nullptr, 0);

        afterFork = faultsOfThisThreadDuring ([&] { blocks (3.0); });
        recorded[2] = (int) rig.processor->virodudiProcessor->getRecording().positions.size();
    });

    rig.processor->setPlayHead (nullptr);
    playHead->~TestPlayHead();
    // More than a page of positions in each span.
    EXPECT_GT (recorded[1] - recorded[0], 4096 / (int) sizeof (TimestampedPosition));
    EXPECT_GT (recorded[2] - recorded[1], 4096 / (int) sizeof (TimestampedPosition));
    EXPECT_LE (withoutFork.faults, withoutFork.allowance) << "NUMA hinting faults meanwhile: " << withoutFork.allowance;
    EXPECT_LE (afterFork.faults, afterFork.allowance) << "NUMA hinting faults meanwhile: " << afterFork.allowance;
}

//==============================================================================
// A child forked without exec (a scripted host's worker pool, a crash handler) finds the memory the
// audio thread writes where it was: objects copied, numbers zeroed. It plays the parent's processor,
// makes its own, and exits; the parent's memory is untouched and a child forked while another thread
// is inside the pools can still allocate.

namespace
{
namespace forkfree = zod::dsp::fork_free;

// Something the audio thread writes, with a vtable and owning containers: it must reach a child whole.
struct ForkFreeVoice
{
    ZOD_FORK_FREE_NEW

    virtual ~ForkFreeVoice() = default;
    virtual float gain() const { return 0.5f; }

    forkfree::Vector<forkfree::Vector<float>> lanes;
    forkfree::AudioBuffer<float> samples { 2, 64 };
    std::vector<int> ordinary { 1, 2, 3 };
};

// In the child: every size class of both contents, written through and freed, and a voice made.
bool allocateEverySize()
{
    for (size_t bytes = 8; bytes <= 70000; bytes = bytes * 2 + 1)
    {
        auto* block = forkfree::allocate (bytes);
        std::memset (block, 0x5a, bytes);
        forkfree::deallocate (block, bytes);
        forkfree::Vector<char> numbers (bytes, 'a');
        if (numbers[bytes - 1] != 'a')
            return false;
    }
    auto voice = std::make_unique<ForkFreeVoice>();
    voice->lanes.resize (4, forkfree::Vector<float> (100, 1.0f));
    return voice->lanes[3][99] == 1.0f;
}
} // namespace

TEST (ForkFreeMemory, AChildFindsTheObjectsCopiedAndTheNumbersZeroedAndTheParentKeepsBoth)
{
   #if ZOD_FORK_FREE_ON_HEAP
    GTEST_SKIP() << "the sanitizers' builds keep this memory on the shared heap, numbers and all";
   #endif
    auto voice = std::make_unique<ForkFreeVoice>();
    voice->lanes.resize (3, forkfree::Vector<float> (500, 0.25f));
    voice->samples.setSample (1, 63, 0.75f);
    forkfree::Vector<double> state (20000, 3.0); // larger than a chunk's blocks: a mapping of its own
    forkfree::Vector<int> small (10, 7);

    const auto child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        int failures = 0;
        // The objects: vtable, containers and their sizes as the parent left them.
        failures += voice->gain() != 0.5f;
        failures += voice->lanes.size() != 3 || voice->lanes[2].size() != 500;
        failures += voice->ordinary.size() != 3 || voice->ordinary[2] != 3;
        failures += voice->samples.getNumChannels() != 2 || voice->samples.getNumSamples() != 64;
        // The numbers: zeros.
        failures += voice->lanes[2][499] != 0.0f;
        failures += voice->samples.getSample (1, 63) != 0.0f;
        failures += state[19999] != 0.0 || small[9] != 0;
        // Written, grown and freed in the child like any memory.
        voice->lanes[2][499] = 1.0f;
        voice->lanes.emplace_back (100, 2.0f);
        state.assign (30000, 4.0);
        failures += ! allocateEverySize();
        voice.reset();
        _exit (failures);
    }

    const auto status = test_support::waitForChild (child, std::chrono::seconds (30));
    ASSERT_NE (status, -1) << "the child hung";
    ASSERT_FALSE (WIFSIGNALED (status)) << "the child died of signal " << WTERMSIG (status);
    EXPECT_EQ (WEXITSTATUS (status), 0) << "checks failed in the child";

    EXPECT_EQ (voice->lanes[2][499], 0.25f);
    EXPECT_EQ (voice->samples.getSample (1, 63), 0.75f);
    EXPECT_EQ (state[19999], 3.0);
    EXPECT_EQ (small[9], 7);
}

TEST (ForkFreeMemory, AChildForkedWhileAnotherThreadIsInThePoolsAllocates)
{
    // Another thread allocates and frees without pause, holding the pools' lock much of the time (a
    // host preparing one instance while it forks for another). A child that found the lock held
    // would wait for a thread it does not have.
    std::atomic<bool> running { true };
    std::atomic<long> rounds { 0 };
    std::thread busy ([&]
    {
        while (running.load())
        {
            forkfree::deallocate (forkfree::allocate (200), 200);
            forkfree::Vector<float> numbers (50, 1.0f);
            rounds.fetch_add (1);
        }
    });
    while (rounds.load() < 1000)
        std::this_thread::yield();

    for (int f = 0; f < 20; ++f)
    {
        const auto child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
            _exit (allocateEverySize() ? 0 : 1);
        const auto status = test_support::waitForChild (child, std::chrono::seconds (20));
        if (status == -1 || WIFSIGNALED (status) || WEXITSTATUS (status) != 0)
        {
            running = false;
            busy.join();
            FAIL() << "fork " << f << ": " << (status == -1 ? "the child hung" : WIFSIGNALED (status) ? "the child died of a signal" : "the child's allocations failed");
        }
    }
    running = false;
    busy.join();
}

namespace
{
// Blocks of noise; false once a sample comes back not finite.
bool playNoiseThrough (PluginAudioProcessor& processor, int blocks, std::uint32_t& seed)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                buffer.setSample (ch, i, ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.5f);
            }
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    return false;
    }
    return true;
}

void prepareForForkedHost (PluginAudioProcessor& processor)
{
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
}

enum ForkedChildOutcome
{
    forkedChildDone = 0,
    forkedParentsFailed = 10,
    forkedOwnFailed,
    forkedParentsFailedAfterOwn
};

int runForkedChild (PluginAudioProcessor& parents)
{
    std::uint32_t seed = 11;
    if (! playNoiseThrough (parents, 100, seed))
        return forkedParentsFailed;
    {
        auto own = test_support::makeProcessor();
        prepareForForkedHost (*own);
        if (! playNoiseThrough (*own, 200, seed))
            return forkedOwnFailed;
    }
    if (! playNoiseThrough (parents, 20, seed))
        return forkedParentsFailedAfterOwn;
    return forkedChildDone;
}
} // namespace

TEST (ForkedHost, AChildPlaysTheParentsProcessorMakesItsOwnAndExits)
{
    auto processor = test_support::makeProcessor();
    TestPlayHead playHead;
    playHead.setBpm (120.0).setTimeInSamples (0).setPlaying (true);
    processor->setPlayHead (&playHead);
    prepareForForkedHost (*processor);
    std::uint32_t seed = 7;
    ASSERT_TRUE (playNoiseThrough (*processor, 100, seed));

    // A recorded gesture playing: its positions are numbers, which the child finds zeroed.
    const auto setParameter = [&] (const char* id, float value)
    {
        auto* parameter = processor->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    setParameter ("timelinearmRecord", 1.0f);
    for (int b = 0; b < 100; ++b)
    {
        processor->virodudiProcessor->setMousePosition ({ 0.6f * std::cos (0.07f * (float) b), 0.6f * std::sin (0.05f * (float) b) });
        ASSERT_TRUE (playNoiseThrough (*processor, 1, seed));
    }
    setParameter ("timelinearmRecord", 0.0f);
    setParameter ("timelineplay", 1.0f);
    ASSERT_TRUE (playNoiseThrough (*processor, 20, seed));
    ASSERT_GT (processor->virodudiProcessor->getRecording().positions.size(), 50u);

    for (int round = 0; round < 2; ++round)
    {
        const auto child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
            _exit (runForkedChild (*processor));

        const auto status = test_support::waitForChild (child, std::chrono::seconds (120));
        ASSERT_NE (status, -1) << "round " << round << ": the child hung";
        ASSERT_FALSE (WIFSIGNALED (status)) << "round " << round << ": the child died of signal " << WTERMSIG (status);
        EXPECT_EQ (WEXITSTATUS (status), 0) << "round " << round << ": "
                                            << (WEXITSTATUS (status) == forkedParentsFailed ? "the parent's processor failed in the child"
                                                : WEXITSTATUS (status) == forkedOwnFailed ? "the child's own processor failed"
                                                                                           : "the parent's processor failed after the child's own went");
        EXPECT_TRUE (playNoiseThrough (*processor, 100, seed)) << "round " << round;
    }
    processor->setPlayHead (nullptr);
}
