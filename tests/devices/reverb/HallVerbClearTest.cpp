#include "support/ReverbTails.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <vector>

namespace
{
constexpr int clearBlockSize = 512;

// Renders `blocks` blocks; noise when `loud`, else a sparse click train so the tail shows up.
std::vector<float> renderBlocks (reverbtails::Hall& hall, int blocks, bool loud, bool hold, juce::Random& random)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, clearBlockSize);
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < clearBlockSize; ++i)
        {
            const auto click = (b * clearBlockSize + i) % 1500 == 0 ? 0.7f : 0.0f;
            buffer.setSample (0, i, loud ? random.nextFloat() - 0.5f : click);
            buffer.setSample (1, i, loud ? random.nextFloat() - 0.5f : -click);
        }
        hall.process (buffer, 4000.0f, hold, reverbtails::defaultSize, 150.0f, 6000.0f);
        for (int i = 0; i < clearBlockSize; ++i)
        {
            out.push_back (buffer.getSample (0, i));
            out.push_back (buffer.getSample (1, i));
        }
    }
    return out;
}
} // namespace

// A clear costs the same whatever the ring size: the output afterwards must equal that of a hall
// whose rings really hold zeros, i.e. one fed silence for the same time.
TEST (HallVerbClear, OutputAfterClearMatchesRingsThatHoldZeros)
{
    struct Case
    {
        const char* name;
        bool hold;
        int blocksBeforeClear;
        int blocksBeforeSecondClear; // < 0: cleared once
    };
    const Case cases[] = {
        { "swept", false, 40, -1 },
        { "held", true, 40, -1 },
        { "cleared early", false, 3, -1 },
        { "cleared again while fresh", false, 40, 7 },
        { "cleared again once rewritten", false, 40, 30 },
    };
    for (const auto& c : cases)
    {
        for (const double rate : { 44100.0, 48000.0 })
        {
            reverbtails::Hall cleared (rate), silent (rate);
            juce::Random noise (7);
            renderBlocks (cleared, c.blocksBeforeClear, true, c.hold, noise);
            cleared.hall.clear();
            auto prefix = c.blocksBeforeClear;
            if (c.blocksBeforeSecondClear >= 0)
            {
                renderBlocks (cleared, c.blocksBeforeSecondClear, true, c.hold, noise);
                cleared.hall.clear();
                prefix += c.blocksBeforeSecondClear;
            }
            // Silence in, silence everywhere: this hall's rings, filters and feedback stay at 0.
            juce::AudioBuffer<float> zeros (2, clearBlockSize);
            for (int b = 0; b < prefix; ++b)
            {
                zeros.clear();
                silent.process (zeros, 4000.0f, c.hold, reverbtails::defaultSize, 150.0f, 6000.0f);
            }

            // Three ring lengths and more, so the reads leave the cleared region.
            const int blocks = (int) (rate * 0.8) / clearBlockSize;
            juce::Random a (3), b (3);
            const auto got = renderBlocks (cleared, blocks, false, c.hold, a);
            const auto want = renderBlocks (silent, blocks, false, c.hold, b);
            ASSERT_EQ (got.size(), want.size());
            bool heard = false;
            for (size_t i = 0; i < got.size(); ++i)
            {
                ASSERT_EQ (got[i], want[i]) << c.name << " at " << rate << " Hz, sample " << i / 2;
                heard = heard || got[i] != 0.0f;
            }
            EXPECT_TRUE (heard) << c.name;
            EXPECT_FALSE (cleared.hall.getAllPasses().isFresh()) << c.name;
            EXPECT_FALSE (cleared.hall.getDelays().isFresh()) << c.name;
        }
    }
}
