// The audio thread takes no page faults once playback is prepared: every delay line, tape and ring
// is written through while preparing, so no block waits for the kernel to find a page for the first
// sample written into it. (A fault costs several microseconds; a tape swept for the first time by
// its write head costs hundreds of them a second.)
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "plugin/EditorPresence.h"
#include "plugin/PluginProcessor.h"
#include "support/TestPlayHead.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <pthread.h>
#include <unistd.h>

#include <functional>
#include <memory>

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
    // A host that forks while audio runs (to scan plug-ins or start a helper) makes every page both
    // processes still share copy-on-write: the audio thread's next write to each would fault. Both
    // delays, the reverb, the meters and the graphs' values all run here, with an editor shown.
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
    long faults = -1;

    runOnForkFreeThread ([&]
    {
        juce::AudioBuffer<float> buffer (channels, 2, rig.blockSize);
        juce::MidiBuffer midi;
        std::uint32_t seed = 7;
        const auto blocks = [&] (double seconds)
        {
            for (int b = 0; b < (int) (seconds * rig.sampleRate / rig.blockSize); ++b)
            {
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

        const auto child = fork();
        if (child == 0)
            _exit (0);
        ASSERT_GT (child, 0);
        waitpid (child, nullptr, 0);

        const auto before = minorFaultsOfThisThread();
        blocks (3.0);
        faults = minorFaultsOfThisThread() - before;
    });

    rig.processor->setPlayHead (nullptr);
    playHead->~TestPlayHead();
    EXPECT_EQ (faults, 0);
}
