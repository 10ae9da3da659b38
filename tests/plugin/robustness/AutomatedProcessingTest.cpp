// The whole processor on noise at every common sample rate and block size, with every parameter
// automated between blocks and written from a second thread at the same time: the output stays
// finite and normal and the audio thread allocates nothing.
#include "plugin/robustness/WholeProcessorRig.h"
#include "support/AllocationCounter.h"
#include "support/ParameterWriter.h"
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

// Every parameter except the on switches.
std::vector<juce::AudioProcessorParameter*> automatable (juce::AudioProcessor& p)
{
    std::vector<juce::AudioProcessorParameter*> targets;
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || ! robustness::isOnSwitch (ranged->paramID))
            targets.push_back (parameter);
    }
    return targets;
}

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
        ParameterWriter writer (automatable (*p), 99);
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
