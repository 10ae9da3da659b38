// The audio thread takes no page faults once playback is prepared: every delay line, tape and ring
// is written through while preparing, so no block waits for the kernel to find a page for the first
// sample written into it. (A fault costs several microseconds; a tape swept for the first time by
// its write head costs hundreds of them a second.)
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "support/TestPlayHead.h"

#include <sys/resource.h>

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
