// The whole processor on noise at every common sample rate and block size, with every parameter
// automated between blocks and written from a second thread at the same time: the output stays
// finite and normal and the audio thread allocates nothing.
#include "robustness/WholeProcessorRig.h"
#include "support/AllocationCounter.h"
#include "support/StressCases.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>

namespace
{
using StressCase = stress::StressCase;
using stress::caseName;
using stress::stressCases;

// Writes random values into random parameters until stopped, as an automation lane or a
// controller surface on another thread would.
class ParameterWriter
{
public:
    explicit ParameterWriter (juce::AudioProcessor& p)
    {
        for (auto* parameter : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            if (ranged == nullptr || ! robustness::isOnSwitch (ranged->paramID))
                targets.push_back (parameter);
        }
        thread = std::thread ([this] { run(); });
        // On a loaded machine the thread may start late: make sure it races the blocks.
        for (int wait = 0; wait < 10000 && writes.load() < 16; ++wait)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    ~ParameterWriter()
    {
        stop = true;
        thread.join();
    }

    int getWrites() const { return writes.load(); }

private:
    void run()
    {
        juce::Random random (99);
        while (! stop)
        {
            auto* parameter = targets[(size_t) random.nextInt ((int) targets.size())];
            parameter->setValueNotifyingHost (random.nextFloat());
            if ((++writes & 63) == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (20));
        }
    }

    std::vector<juce::AudioProcessorParameter*> targets;
    std::atomic<bool> stop { false };
    std::atomic<int> writes { 0 };
    std::thread thread;
};

class AutomatedProcessing : public ::testing::TestWithParam<StressCase>
{
};
} // namespace

TEST_P (AutomatedProcessing, NoiseThroughEveryDeviceStaysFiniteAndAllocatesNothing)
{
    const auto c = GetParam();
    auto p = robustness::makeProcessor();
    p->setPlayConfigDetails (2, 2, c.sampleRate, c.preparedBlockSize);
    robustness::switchEveryDeviceOn (*p);
    p->prepareToPlay (c.sampleRate, c.preparedBlockSize);

    // About 0.4 s of audio, but few blocks where blocks are tiny.
    const int blocks = std::clamp ((int) (c.sampleRate * 0.4) / c.hostBlockSize, 12, 150);

    juce::Random random (c.hostBlockSize * 7 + (int) c.sampleRate);
    juce::AudioBuffer<float> buffer (2, c.hostBlockSize);
    juce::MidiBuffer midi;
    std::size_t allocations = 0;
    {
        ParameterWriter writer (*p);
        for (int b = 0; b < blocks; ++b)
        {
            robustness::randomiseParameters (*p, random);
            robustness::fillNoise (buffer, random);
            {
                ScopedAllocationCounter counter;
                p->processBlock (buffer, midi);
                allocations += counter.getAllocations();
            }
            ASSERT_TRUE (robustness::finiteAndNormal (buffer)) << "block " << b;
        }
        EXPECT_GT (writer.getWrites(), 0);
    }
    EXPECT_EQ (allocations, 0u);
    p->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlockSizes, AutomatedProcessing, ::testing::ValuesIn (stressCases()), caseName);
