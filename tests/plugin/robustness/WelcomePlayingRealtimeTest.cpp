// The shipped welcome preset playing its path, as a first start plays it: the hexagon moves feedback,
// wobble, level, room size and reverb amount every block, so the reverb's room glides without rest and
// the moving controls are converted into their ranges on every block. Processed as a real-time context,
// with the room also stepped by hand across its whole range, nothing allocates and the output stays
// finite, at a short and a long block size and an odd one.
#include "plugin/robustness/WholeProcessorRig.h"
#include "support/AllocationCounter.h"
#include "support/RealtimeContext.h"
#include "support/WelcomePreset.h"

#include <cmath>

namespace
{
struct WelcomeRealtimeCase
{
    double sampleRate;
    int blockSize;
};
} // namespace

TEST (WelcomePlayingRealtime, ItsPathGlidesTheRoomWithoutAllocating)
{
    for (const auto c : { WelcomeRealtimeCase { 48000.0, 64 }, WelcomeRealtimeCase { 44100.0, 97 }, WelcomeRealtimeCase { 96000.0, 512 } })
    {
        SCOPED_TRACE (c.blockSize);
        auto p = test_support::makeWelcomeProcessor();
        ASSERT_NE (p, nullptr);
        p->setPlayConfigDetails (2, 2, c.sampleRate, c.blockSize);
        p->prepareToPlay (c.sampleRate, c.blockSize);
        ASSERT_EQ (p->parameters.getRawParameterValue ("timelineplay")->load(), 1.0f);

        juce::Random random (c.blockSize);
        juce::AudioBuffer<float> buffer (2, c.blockSize);
        juce::MidiBuffer midi;
        std::size_t allocations = 0;
        const auto blocks = (int) (c.sampleRate * 1.5) / c.blockSize;
        for (int b = 0; b < blocks; ++b)
        {
            // Now and then the room jumps from one end of its range to the other.
            if (b % 200 == 0)
                robustness::setPlain (*p, "reverbSize", (b / 200) % 2 == 0 ? 0.0f : 1.0f);
            robustness::fillNoise (buffer, random);
            {
                ScopedAllocationCounter counter;
                test_support::runRealtime ([&] { p->processBlock (buffer, midi); });
                allocations += counter.getAllocations();
            }
            ASSERT_TRUE (robustness::finiteAndNormal (buffer)) << "block " << b;
        }
        EXPECT_EQ (allocations, 0u);
        p->releaseResources();
    }
}
