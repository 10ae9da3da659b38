// What a prepared instance holds in the memory the audio thread writes (the fork-free pools and
// mappings): the rings its settings reach, the buffers the chain renders whole blocks into and the
// gesture recording's room, nothing sized for more than it reads.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "engine/movement/VirodudiProcessor.h"
#include "framework/zod_dsp/ForkFreeMemory.h"
#include "support/PluginFactory.h"
#include "support/WelcomePreset.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr double mebibyte = 1024.0 * 1024.0;

// Bytes an instance with the parameter defaults (or the welcome preset) holds once prepared, while it lives.
double heldByAPreparedInstance (double rate, int blockSize, bool welcome = false)
{
    const auto before = zod::dsp::fork_free::bytesInUse();
    auto processor = welcome ? test_support::makeWelcomeProcessor() : test_support::makeProcessor();
    if (processor == nullptr)
        return -1.0;
    processor->setPlayConfigDetails (2, 2, rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    return (double) zod::dsp::fork_free::bytesInUse() - (double) before;
}

// The gesture recording's room at a rate, in whole pages: a position per grid step for its minutes,
// one spare.
double recordingRoomBytes (double rate)
{
    const auto positions = std::ceil (VirodudiProcessor::minutesOfRecording * 60.0 * rate / movement::gridStep) + 1.0;
    return std::ceil (positions * (double) sizeof (TimestampedPosition) / 4096.0) * 4096.0;
}

struct AudioMemory : ::testing::Test
{
    // Whatever the process sets up once, on the first instance, stays out of the figures.
    static void SetUpTestSuite() { heldByAPreparedInstance (48000.0, 512); }
};
} // namespace

TEST_F (AudioMemory, DefaultsAt48kHzHoldWhatTheirRingsAndBlocksNeed)
{
    const auto held = heldByAPreparedInstance (48000.0, 512);
    const auto room = recordingRoomBytes (48000.0);
    std::printf ("defaults, 48 kHz / 512: %.2f MiB, %.2f MiB of it the recording's room\n", held / mebibyte, room / mebibyte);
    EXPECT_GT (held, room);
    EXPECT_LT (held - room, 3.5 * mebibyte);
}

TEST_F (AudioMemory, GrowsWithTheBlockSizeOnlyByTheBuffersTheChainRendersBlocksInto)
{
    // The eye's parameter sets read one value a block; a block-long ramp each would add about
    // 0.55 KiB per sample of block on its own.
    const auto small = heldByAPreparedInstance (48000.0, 512);
    const auto large = heldByAPreparedInstance (48000.0, 4096);
    const auto perSample = (large - small) / (4096 - 512);
    std::printf ("per sample of block: %.0f bytes\n", perSample);
    EXPECT_LT (perSample, 1100.0);
}

TEST_F (AudioMemory, TheWelcomePresetHoldsWhatItsTimesAndDepthsReach)
{
    // Delay A plays 1/8 dotted ping-pong re-pitched (line A and both tapes, tape B one array of samples
    // for its two channels), its modulation depth at most 0.35 and its offset 12 ms; delay B 1/4 on
    // line A and tape A. Their rings hold that with a tenth to spare, beside the reverb's and the blocks,
    // the recording's room and the small room of the preset's recording, which waits for the first block.
    const auto held = heldByAPreparedInstance (48000.0, 512, true);
    ASSERT_GT (held, 0.0) << "the welcome preset did not load";
    std::printf ("welcome preset, 48 kHz / 512: %.2f MiB\n", held / mebibyte);
    EXPECT_LT (held - recordingRoomBytes (48000.0), 5.7 * mebibyte);
}
