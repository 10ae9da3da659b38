// The devices' tone stage against the framework filters it runs the arithmetic of (the tilt filter
// and two state-variable filters, updated every 16 samples): bit for bit, in the delay's order (tilt,
// then the cuts) and the reverb's (the cuts, then the tilt), for steady and moving settings, stereo and
// mono blocks, and block lengths that are not multiples of 16 or are shorter than the cascade is deep.
#include <gtest/gtest.h>

#include "devices/FilterCascade.h"
#include "framework/zod_dsp/Ballistics.h"
#include "framework/zod_dsp/SVF.h"
#include "framework/zod_dsp/TiltFilter.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// The stage as the framework classes compute it.
struct Reference
{
    // Sets the reference's cut types once; the cutoffs come per block in process, and the tilt is
    // built with its own settings.
    Reference()
    {
        // The high cut removes highs, so it is a low-pass, and the low cut removes lows, so it is
        // a high-pass; the settings test expects the same types from the cascade's stages.
        highCut.setType (zod::dsp::SVFType::lowPass);
        lowCut.setType (zod::dsp::SVFType::highPass);
    }

    // All three filters take the same spec, which must come before any process call; it sets the
    // channel count and the largest block length.
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        highCut.prepare (spec);
        lowCut.prepare (spec);
        tilt.prepare (spec);
    }

    // tone, lo and hi hold one value per sample and must cover at least the block's length.
    // tiltFirst picks the delay's order (tilt, then the cuts) or the reverb's (the cuts, then the
    // tilt).
    void process (juce::dsp::AudioBlock<float> block, const float* tone, const float* lo, const float* hi, bool tiltFirst)
    {
        const auto n = (int) block.getNumSamples();
        if (tiltFirst)
            tilt.process (juce::dsp::ProcessContextReplacing<float> (block),
                          juce::dsp::AudioBlock<const float> (&tone, 1, (size_t) n));
        auto* left = block.getChannelPointer (0);
        // A mono block has no channel 1, so the cuts run on the left alone.
        auto* right = block.getNumChannels() > 1 ? block.getChannelPointer (1) : nullptr;
        for (int i = 0; i < n; ++i)
        {
            // The cutoffs are read at samples 0, 16, 32 and so on, counted from this block's
            // start, and each reading holds until the next. A 17-sample block updates at 0 and 16,
            // and the next block starts the count again at 0. The cascade must keep this same
            // grid.
            if (i % 16 == 0)
            {
                // Both cutoffs are set before either filter updates, so both take the value at the
                // same grid sample.
                lowCut.setCutoffFrequency (lo[i]);
                highCut.setCutoffFrequency (hi[i]);
                lowCut.update();
                highCut.update();
            }
            // The high cut runs before the low cut, matching the order of highCut and lowCut in
            // both stage orders below. Each channel index keeps its own state in each filter.
            left[i] = lowCut.processSample (0, highCut.processSample (0, left[i]));
            if (right != nullptr)
                right[i] = lowCut.processSample (1, highCut.processSample (1, right[i]));
        }
        if (! tiltFirst)
            tilt.process (juce::dsp::ProcessContextReplacing<float> (block),
                          juce::dsp::AudioBlock<const float> (&tone, 1, (size_t) n));
    }

    // Each cut serves both channels, so one filter object keeps a separate state for index 0 and
    // index 1.
    zod::dsp::SVF<float> highCut, lowCut;
    // The cascades below are built with the same 12 and 635. The settings test reads 635 Hz back
    // as the tilt stage's cutoff.
    zod::dsp::TiltFilter tilt { 12.0f, 635.0f };
};

// One run of the comparison: its label, the number of channels given to both sides, and whether
// the settings glide and jump or hold.
struct FilterCase
{
    const char* name;
    int channels;
    bool moving;
};

using Stage = FilterCascade::Stage;
// The tilt's two shelves come first and the two cuts after them, as the reference does when
// tiltFirst is true.
constexpr std::array<Stage, 4> delayOrder { Stage::tiltLow, Stage::tiltHigh, Stage::highCut, Stage::lowCut };
// The cuts come first and the shelves after them, as the reference does when tiltFirst is false.
constexpr std::array<Stage, 4> reverbOrder { Stage::highCut, Stage::lowCut, Stage::tiltLow, Stage::tiltHigh };

// Runs the case through the stage, on the wide path when asked and available, against the reference.
void expectFrameworkOutput (const FilterCase& c, bool widePath, bool tiltFirst)
{
    // The largest block is 300 samples, which matches the biggest entry in the size table below.
    const juce::dsp::ProcessSpec spec { 48000.0, 300, 2 };
    Reference reference;
    // The cascade's stage order is chosen to match the reference's tiltFirst, so both sides run
    // their filters in the same sequence.
    FilterCascade filters (tiltFirst ? delayOrder : reverbOrder, 12.0f, 635.0f);
    reference.prepare (spec);
    filters.prepare (spec);
    // The wide path may be refused on a machine without it, so the failure message reports the
    // path that actually ran.
    filters.setWidePath (widePath);

    // A fixed seed makes every run produce the same noise, so a failure names the same block and
    // sample each time.
    juce::Random random (5);
    std::vector<float> tone (300), lo (300), hi (300);
    juce::AudioBuffer<float> mine (2, 300), theirs (2, 300);
    // done counts samples across blocks, so the moving settings continue smoothly over block
    // boundaries instead of restarting with each block.
    int done = 0;

    for (int block = 0; block < 300; ++block)
    {
        // Over 300 blocks the cycle of eight sizes gives 24060 samples: 37 full cycles of 642,
        // plus 300, 1, 2 and 3. Lengths of 1, 2 and 3 are shorter than the four-stage cascade, and
        // 17 and 250 end off the 16-sample grid.
        const int sizes[] = { 300, 1, 2, 3, 17, 64, 250, 5 };
        const auto n = sizes[block % 8];
        for (int i = 0; i < n; ++i, ++done)
        {
            // Steady settings hold for long stretches; moving ones glide and jump.
            const auto t = c.moving ? (float) std::sin (done * 0.0007) : (block < 150 ? 0.0f : 0.5f);
            tone[(size_t) i] = t;
            // t runs from -1 to 1, so the moving low cut ranges from 20 Hz to 2020 Hz.
            lo[(size_t) i] = c.moving ? 20.0f + 2000.0f * (0.5f + 0.5f * t) : 20.0f;
            // Blocks 0 to 19 of every 40 hold the high cut at 22000 Hz. The rest glide from 900 Hz
            // up to 5900 Hz as t² goes from 0 to 1, which makes a jump at each switch.
            hi[(size_t) i] = c.moving ? (block % 40 < 20 ? 22000.0f : 900.0f + 5000.0f * t * t) : 22000.0f;
            for (int ch = 0; ch < 2; ++ch)
            {
                // The noise lies in [-0.5, 0.5). Blocks 25 to 29 of every 30 are silent, so the
                // states decay between bursts.
                const auto x = (random.nextFloat() - 0.5f) * (block % 30 < 25 ? 1.0f : 0.0f);
                mine.setSample (ch, i, x);
                theirs.setSample (ch, i, x);
            }
        }

        // The reference sees only the first n samples and only c.channels channels. The cascade
        // receives the same samples through raw pointers.
        auto theirBlock = juce::dsp::AudioBlock<float> (theirs).getSubBlock (0, (size_t) n).getSubsetChannelBlock (0, (size_t) c.channels);
        reference.process (theirBlock, tone.data(), lo.data(), hi.data(), tiltFirst);
        // A mono case passes a null right pointer. Channel 1 of mine is still written but is never
        // compared.
        filters.process (mine.getWritePointer (0), c.channels > 1 ? mine.getWritePointer (1) : nullptr, n,
                         tone.data(), lo.data(), hi.data());

        // memcmp compares bit patterns, which is stricter than ==. It tells 0.0 from -0.0 and
        // catches any difference in the last bit of rounding.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (std::memcmp (mine.getReadPointer (ch) + i, theirs.getReadPointer (ch) + i, sizeof (float)), 0)
                    << c.name << ": block " << block << " channel " << ch << " sample " << i << ": "
                    << mine.getSample (ch, i) << " against " << theirs.getSample (ch, i)
                    << (filters.usesWidePath() ? " (wide path)" : " (four-lane path)")
                    << (tiltFirst ? ", tilt first" : ", cuts first");
    }
}

// There is no mono steady case. The mono case shares the moving settings with the second stereo
// case.
const FilterCase cases[] = { { "stereo steady", 2, false }, { "stereo moving", 2, true }, { "mono moving", 1, true } };
} // namespace

// Asks for the wide path in both stage orders. Where the wide path is unavailable, these runs
// cover the four-lane path instead.
TEST (FilterCascade, GivesTheFrameworkFiltersOutputBitForBit)
{
    for (bool tiltFirst : { true, false })
        for (const auto& c : cases)
            expectFrameworkOutput (c, true, tiltFirst);
}

// The four-lane path stays for processors without AVX; it must give the same output too.
TEST (FilterCascade, FourLanePathAlsoGivesTheFrameworkFiltersOutputBitForBit)
{
    // A cascade that has only been constructed should choose the wide path exactly when the
    // processor reports AVX. The check runs on x86 only.
    FilterCascade filters (delayOrder, 12.0f, 635.0f);
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ (filters.usesWidePath(), (bool) __builtin_cpu_supports ("avx"));
#endif
    // setWidePath is expected to return whether the wide path is in use after the call. That is
    // false when the wide path is turned off.
    EXPECT_FALSE (filters.setWidePath (false));
    EXPECT_FALSE (filters.usesWidePath());

    // Runs the same cases and orders as the wide-path test, so both paths are held to the same
    // reference output.
    for (bool tiltFirst : { true, false })
        for (const auto& c : cases)
            expectFrameworkOutput (c, false, tiltFirst);
}

// Each stage's filter holds the settings it last took, as the response view reads them.
TEST (FilterCascade, EachStagesFilterHoldsItsSettings)
{
    // One 64-sample block with constant settings. Each stage's filter should end up holding those
    // settings.
    FilterCascade filters (reverbOrder, 12.0f, 635.0f);
    filters.prepare ({ 48000.0, 64, 2 });
    std::vector<float> tone (64, 0.5f), lo (64, 150.0f), hi (64, 9000.0f), left (64, 0.1f), right (64, -0.1f);
    filters.process (left.data(), right.data(), 64, tone.data(), lo.data(), hi.data());

    // The high cut took hi's 9000 Hz and the low cut took lo's 150 Hz, each keeping the value from
    // its last grid sample.
    EXPECT_EQ (filters.getFilter (Stage::highCut).getCutoffFrequency(), 9000.0f);
    EXPECT_EQ (filters.getFilter (Stage::lowCut).getCutoffFrequency(), 150.0f);
    // With the cascade's 12 and a tone of 0.5, the low shelf sits at -6 dB and the high shelf at
    // +6 dB.
    EXPECT_EQ (filters.getFilter (Stage::tiltLow).getGain(), -6.0f);
    EXPECT_EQ (filters.getFilter (Stage::tiltHigh).getGain(), 6.0f);
    EXPECT_EQ (filters.getFilter (Stage::tiltLow).getCutoffFrequency(), 635.0f);
    // The tilt's low stage is a low shelf, and the high cut keeps the low-pass type that the
    // reference also gives it.
    EXPECT_EQ (filters.getFilter (Stage::tiltLow).getType(), zod::dsp::SVFType::lowShelf);
    EXPECT_EQ (filters.getFilter (Stage::highCut).getType(), zod::dsp::SVFType::lowPass);
}

// Silence after a signal: the states decay until the flush zeroes them, lane by lane and sample by
// sample as the framework filters do, on both paths, and the output ends exactly 0.
TEST (FilterCascade, SilenceAfterASignalFlushesAsTheFrameworkFiltersDo)
{
    // There are 60 blocks of 512 samples. Only the first two carry noise, which leaves 58 blocks
    // (29696 samples) of silence for the states to decay and flush.
    constexpr int blockSize = 512;
    for (bool widePath : { true, false })
    {
        const juce::dsp::ProcessSpec spec { 48000.0, blockSize, 2 };
        Reference reference;
        FilterCascade filters (delayOrder, 12.0f, 635.0f);
        reference.prepare (spec);
        filters.prepare (spec);
        // The loop asks for each path in turn. The failure message reports which path ran, since a
        // request for the wide path can be refused.
        filters.setWidePath (widePath);

        std::vector<float> tone (blockSize, 0.3f), lo (blockSize, 200.0f), hi (blockSize, 3000.0f);
        juce::AudioBuffer<float> mine (2, blockSize), theirs (2, blockSize);
        juce::Random random (8);
        for (int block = 0; block < 60; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    // Both channels receive fresh noise in blocks 0 and 1 and exact zeros
                    // afterwards.
                    const auto x = block < 2 ? random.nextFloat() - 0.5f : 0.0f;
                    mine.setSample (ch, i, x);
                    theirs.setSample (ch, i, x);
                }

            juce::dsp::AudioBlock<float> theirBlock (theirs);
            // The reference runs in the delay's order here, which matches the cascade's
            // delayOrder.
            reference.process (theirBlock, tone.data(), lo.data(), hi.data(), true);
            filters.process (mine.getWritePointer (0), mine.getWritePointer (1), blockSize, tone.data(), lo.data(), hi.data());

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (std::memcmp (mine.getReadPointer (ch) + i, theirs.getReadPointer (ch) + i, sizeof (float)), 0)
                        << "block " << block << " channel " << ch << " sample " << i << ": " << mine.getSample (ch, i)
                        << " against " << theirs.getSample (ch, i) << (filters.usesWidePath() ? " (wide path)" : " (four-lane path)");
        }

        // The last block must be 0.0f exactly, not merely tiny, so the states must have been
        // flushed to zero rather than left to decay forever. ASSERT_EQ uses ==, so -0.0f also
        // passes this check.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (mine.getSample (ch, i), 0.0f) << "channel " << ch << " sample " << i;
    }
}

// A sample that is not finite makes the states NaN or infinite; the flush zeroes them as the framework
// filters' test does (NaN fails it), so both paths go on as the framework filters do, and the output
// is silent again once the input is.
TEST (FilterCascade, NonFiniteSamplesFlushAsTheFrameworkFiltersDo)
{
    constexpr int blockSize = 512;
    for (bool widePath : { true, false })
    {
        const juce::dsp::ProcessSpec spec { 48000.0, blockSize, 2 };
        Reference reference;
        FilterCascade filters (delayOrder, 12.0f, 635.0f);
        reference.prepare (spec);
        filters.prepare (spec);
        filters.setWidePath (widePath);

        // A negative tone tilts the other way from the earlier tests. The cutoffs are held
        // constant throughout.
        std::vector<float> tone (blockSize, -0.4f), lo (blockSize, 150.0f), hi (blockSize, 5000.0f);
        juce::AudioBuffer<float> mine (2, blockSize), theirs (2, blockSize);
        juce::Random random (3);
        for (int block = 0; block < 60; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    // Noise plays for four blocks and silence for the remaining 56, so the output
                    // can settle once the non-finite values have passed.
                    auto x = block < 4 ? random.nextFloat() - 0.5f : 0.0f;
                    // Block 1 gets a NaN at sample 100 on the left and 107 on the right, so the
                    // two channels are poisoned at different samples.
                    if (block == 1 && i == 100 + 7 * ch)
                        x = std::numeric_limits<float>::quiet_NaN();
                    // In block 2 the left gets +infinity at sample 301 and the right gets
                    // -infinity at sample 298.
                    if (block == 2 && i == 301 - 3 * ch)
                        x = ch == 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
                    mine.setSample (ch, i, x);
                    theirs.setSample (ch, i, x);
                }

            juce::dsp::AudioBlock<float> theirBlock (theirs);
            reference.process (theirBlock, tone.data(), lo.data(), hi.data(), true);
            filters.process (mine.getWritePointer (0), mine.getWritePointer (1), blockSize, tone.data(), lo.data(), hi.data());

            // NaN's payload is not the filters' to keep: any NaN matches any other.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    // Where both outputs are NaN the sample passes whatever the NaN's bits are.
                    // Every other value must match bit for bit.
                    const auto a = mine.getSample (ch, i), b = theirs.getSample (ch, i);
                    ASSERT_TRUE ((std::isnan (a) && std::isnan (b)) || std::memcmp (&a, &b, sizeof (float)) == 0)
                        << "block " << block << " channel " << ch << " sample " << i << ": " << a << " against " << b
                        << (filters.usesWidePath() ? " (wide path)" : " (four-lane path)");
                }
        }

        // Once the poisoned states have been flushed, 56 silent blocks must leave the final block
        // at exact zero on both paths.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (mine.getSample (ch, i), 0.0f) << "channel " << ch << " sample " << i;
    }
}

namespace
{
// Describes one shelf comparison: which settings move, and the block from which the input falls
// silent.
struct ShelfCase
{
    const char* name;
    bool movingCascade, movingShelf;
    // With 240 blocks in a run, a value of 240 means the input never falls silent.
    int silentFrom; // block from which the input is silence, to the shelf's flush
};

// A stereo high shelf after the stage, its settings taken every 16 samples of a block, as the reverb
// runs it on its own.
void runShelfAlone (zod::dsp::SVF<float>& shelf, float* left, float* right, int n, const float* gain, const float* hz)
{
    // The chunks start at 0, 16, 32 and so on from the block's start, and the last chunk is
    // shorter. A 17-sample block runs 16 samples and then 1. The stage's own cutoffs follow the
    // same grid.
    for (int i = 0; i < n; i += 16)
    {
        // Gain and cutoff are both read from the chunk's first sample and then applied together by
        // update.
        shelf.setGain (gain[i]);
        shelf.setCutoffFrequency (hz[i]);
        shelf.update();
        // jmin keeps the last chunk inside the block, so a block of n = 5 processes exactly 5
        // samples.
        zod::dsp::SVF<float>::processStereo (shelf, nullptr, left + i, right + i, (size_t) juce::jmin (16, n - i));
    }
}

void expectShelfAfterTheStage (const ShelfCase& c)
{
    const juce::dsp::ProcessSpec spec { 48000.0, 300, 2 };
    // Both cascades run in the reverb's order. The shelf follows the stage in both arrangements.
    FilterCascade mine (reverbOrder, 12.0f, 635.0f), theirs (reverbOrder, 12.0f, 635.0f);
    zod::dsp::SVF<float> myShelf, theirShelf;
    for (auto* f : { &mine, &theirs })
        f->prepare (spec);
    for (auto* s : { &myShelf, &theirShelf })
    {
        // Both shelves are high shelves prepared with the same spec. processThenShelf refuses any
        // other type, as the refusal test shows.
        s->setType (zod::dsp::SVFType::highShelf);
        s->prepare (spec);
    }
    // The caller has already skipped when the wide path is off, so here a cascade built with
    // defaults must be on it.
    ASSERT_TRUE (mine.usesWidePath());

    juce::Random random (11);
    std::vector<float> tone (300), lo (300), hi (300), gain (300), hz (300);
    juce::AudioBuffer<float> a (2, 300), b (2, 300);
    int done = 0;

    for (int block = 0; block < 240; ++block)
    {
        // Sizes of 7 and 33 join the earlier table, so the cycle of ten also ends off the
        // 16-sample grid.
        const int sizes[] = { 300, 1, 2, 3, 17, 64, 250, 5, 7, 33 };
        const auto n = sizes[block % 10];
        for (int i = 0; i < n; ++i, ++done)
        {
            const auto t = (float) std::sin (done * 0.0009);
            // Steady stage settings hold a tone of 0.25, a 60 Hz low cut and a 12000 Hz high cut.
            tone[(size_t) i] = c.movingCascade ? t : 0.25f;
            lo[(size_t) i] = c.movingCascade ? 20.0f + 900.0f * (0.5f + 0.5f * t) : 60.0f;
            hi[(size_t) i] = c.movingCascade ? 1500.0f + 8000.0f * t * t : 12000.0f;
            // A moving shelf swings from -12 dB to +12 dB. Its corner alternates every ten blocks
            // between 20000 Hz and a glide from 800 Hz to 4800 Hz.
            gain[(size_t) i] = c.movingShelf ? 12.0f * t : -6.0f;
            hz[(size_t) i] = c.movingShelf ? (block % 20 < 10 ? 20000.0f : 800.0f + 4000.0f * t * t) : 3000.0f;
            for (int ch = 0; ch < 2; ++ch)
            {
                // The right channel's noise is half as loud as the left's, so the two lanes carry
                // different signals. From silentFrom on, both channels get zeros.
                const auto x = block < c.silentFrom ? (random.nextFloat() - 0.5f) * (ch == 0 ? 1.0f : 0.5f) : 0.0f;
                a.setSample (ch, i, x);
                b.setSample (ch, i, x);
            }
        }

        // true means the shelf ran inside the stage's loop. The left and right samples and
        // myShelf's state are updated in place.
        ASSERT_TRUE (mine.processThenShelf (a.getWritePointer (0), a.getWritePointer (1), n, tone.data(), lo.data(), hi.data(),
                                            myShelf, gain.data(), hz.data()));
        // The reference arrangement runs the stage on its own and then the separate shelf over the
        // same block.
        theirs.process (b.getWritePointer (0), b.getWritePointer (1), n, tone.data(), lo.data(), hi.data());
        runShelfAlone (theirShelf, b.getWritePointer (0), b.getWritePointer (1), n, gain.data(), hz.data());

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (std::memcmp (a.getReadPointer (ch) + i, b.getReadPointer (ch) + i, sizeof (float)), 0)
                    << c.name << ": block " << block << " channel " << ch << " sample " << i << ": " << a.getSample (ch, i)
                    << " against " << b.getSample (ch, i);
    }
}
} // namespace

// The shelf that follows the reverb's stage, run in the stage's own loop, against the stage and then
// the shelf on their own: bit for bit, with either's settings steady or moving, at block lengths that
// are not multiples of 16, and through silence until both flush their states.
TEST (FilterCascade, ShelfInTheStagesLoopGivesTheShelfAfterTheStageBitForBit)
{
    // A cascade built with defaults shows whether the wide path is available. Without it,
    // processThenShelf refuses, so the comparison would not apply.
    if (! FilterCascade (reverbOrder, 12.0f, 635.0f).usesWidePath())
        GTEST_SKIP() << "the shelf runs in the stage's loop on the wide path only";

    const ShelfCase shelfCases[] = { { "both steady", false, false, 240 },
                                     { "stage moving", true, false, 240 },
                                     { "shelf moving", false, true, 240 },
                                     { "both moving", true, true, 240 },
                                     { "silence after a signal", true, true, 40 } };
    for (const auto& c : shelfCases)
        expectShelfAfterTheStage (c);
}

// Where the shelf cannot run in the stage's loop, the call says so and leaves samples and states alone.
TEST (FilterCascade, ShelfOutsideTheWidePathIsRefusedUntouched)
{
    const juce::dsp::ProcessSpec spec { 48000.0, 64, 2 };
    std::vector<float> tone (64, 0.5f), lo (64, 150.0f), hi (64, 9000.0f), gain (64, 6.0f), hz (64, 2000.0f);

    struct Refusal
    {
        const char* name;
        bool widePath, stereo, highShelf, prepared;
    };
    // Each refusal breaks one condition: the four-lane path, a null right channel, a low shelf, or
    // a shelf left unprepared.
    const Refusal refusals[] = { { "four-lane path", false, true, true, true },
                                 { "mono block", true, false, true, true },
                                 { "not a high shelf", true, true, false, true },
                                 { "shelf without two channels", true, true, true, false } };
    for (const auto& r : refusals)
    {
        FilterCascade filters (reverbOrder, 12.0f, 635.0f);
        filters.prepare (spec);
        filters.setWidePath (r.widePath);
        zod::dsp::SVF<float> shelf;
        shelf.setType (r.highShelf ? zod::dsp::SVFType::highShelf : zod::dsp::SVFType::lowShelf);
        if (r.prepared)
            shelf.prepare (spec);

        std::vector<float> left (64, 0.25f), right (64, -0.25f);
        // The call must return false, and both the samples and the states must be left as they
        // were.
        EXPECT_FALSE (filters.processThenShelf (left.data(), r.stereo ? right.data() : nullptr, 64, tone.data(), lo.data(),
                                                hi.data(), shelf, gain.data(), hz.data()))
            << r.name;
        EXPECT_EQ (left, std::vector<float> (64, 0.25f)) << r.name;
        EXPECT_EQ (right, std::vector<float> (64, -0.25f)) << r.name;
        // 1000 Hz is what the high cut holds before any block has run. Had the refused call taken
        // the block's settings, it would read 9000 Hz.
        EXPECT_EQ (filters.getFilter (Stage::highCut).getCutoffFrequency(), 1000.0f) << r.name << ": no setting taken";
    }
}

// Gain envelopes stepped in the delay's stage loop, against the stage and then the envelopes on their
// own: the same samples and gains bit for bit, every envelope step taken once and in order (blocks
// shorter than the cascade is deep, not multiples of 16, with settings moving), and the states carried
// from block to block. Where the stage cannot take them, the call refuses and touches nothing.
TEST (FilterCascade, EnvelopesInTheStagesLoopGiveTheStageThenTheEnvelopes)
{
    using Pair = zod::dsp::Ballistics<float>::InstantAttackPair;
    const juce::dsp::ProcessSpec spec { 48000.0, 300, 2 };
    FilterCascade mine (delayOrder, 12.0f, 635.0f), theirs (delayOrder, 12.0f, 635.0f);
    for (auto* f : { &mine, &theirs })
        f->prepare (spec);
    // The envelopes run inside the stage's loop only on the wide path. Without it, the call
    // refuses, as the last part of this test checks.
    if (! mine.usesWidePath())
        GTEST_SKIP() << "the envelopes run in the stage's loop on the wide path only";

    juce::Random random (5);
    std::vector<float> tone (300), lo (300), hi (300);
    juce::AudioBuffer<float> a (2, 300), b (2, 300), gainsA (2, 300), gainsB (2, 300);
    // The two envelopes start at different held values, 0 and 3. A mix-up between the lanes would
    // therefore show in the gains.
    float mine0 = 0.0f, mine1 = 3.0f, their0 = 0.0f, their1 = 3.0f;
    // Per-sample release factor passed identically to processAlongside's pair and to
    // runInstantAttackPair.
    const auto release = 0.999f;
    int done = 0;

    for (int block = 0; block < 120; ++block)
    {
        // Lengths of 1, 2 and 3 are shorter than the cascade's four stages. 17, 7 and 6 end off
        // the 16-sample grid.
        const int sizes[] = { 300, 1, 2, 3, 17, 64, 250, 5, 7, 6 };
        const auto n = sizes[block % 10];
        for (int i = 0; i < n; ++i, ++done)
        {
            const auto t = (float) std::sin (done * 0.0011);
            tone[(size_t) i] = t;
            lo[(size_t) i] = 20.0f + 900.0f * (0.5f + 0.5f * t);
            hi[(size_t) i] = 1500.0f + 8000.0f * t * t;
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto x = random.nextFloat() - 0.5f;
                a.setSample (ch, i, x);
                b.setSample (ch, i, x);
                // Reductions in dB, now and then a jump the envelope takes at once.
                const auto r = random.nextInt (20) == 0 ? 30.0f * random.nextFloat() : 0.0f;
                // The same reductions go to both gain buffers, which each side's envelopes then
                // rewrite in place.
                gainsA.setSample (ch, i, r);
                gainsB.setSample (ch, i, r);
            }
        }

        // The pair points at this block's gains and carries the held values in. After
        // processAlongside, held0 and held1 are read back so the next block continues from them.
        Pair pair { gainsA.getWritePointer (0), gainsA.getWritePointer (1), mine0, mine1, release };
        ASSERT_TRUE (mine.processAlongside (a.getWritePointer (0), a.getWritePointer (1), n, tone.data(), lo.data(), hi.data(), pair));
        mine0 = pair.held0;
        mine1 = pair.held1;
        // The reference runs the stage on its own and then the envelopes on its own. their0 and
        // their1 are carried by runInstantAttackPair itself, which the comparison at the end of
        // each block relies on.
        theirs.process (b.getWritePointer (0), b.getWritePointer (1), n, tone.data(), lo.data(), hi.data());
        zod::dsp::Ballistics<float>::runInstantAttackPair (their0, their1, gainsB.getWritePointer (0), gainsB.getWritePointer (1),
                                                            n, release);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ (std::memcmp (a.getReadPointer (ch) + i, b.getReadPointer (ch) + i, sizeof (float)), 0)
                    << "block " << block << " channel " << ch << " sample " << i;
                // The gains must match bit for bit too, so every envelope step is taken once and
                // in sample order.
                ASSERT_EQ (std::memcmp (gainsA.getReadPointer (ch) + i, gainsB.getReadPointer (ch) + i, sizeof (float)), 0)
                    << "gains: block " << block << " channel " << ch << " sample " << i;
            }
        // The held values must agree after every block, because the next block starts from them.
        ASSERT_EQ (mine0, their0) << "block " << block;
        ASSERT_EQ (mine1, their1) << "block " << block;
    }

    // A mono block on the wide path, a stereo one on the four-lane path.
    for (const bool widePath : { true, false })
    {
        FilterCascade filters (delayOrder, 12.0f, 635.0f);
        filters.prepare (spec);
        filters.setWidePath (widePath);
        std::vector<float> left (64, 0.25f), right (64, -0.25f), g0 (64, 1.0f), g1 (64, 2.0f);
        Pair pair { g0.data(), g1.data(), 0.5f, 0.5f, release };
        // The wide-path case passes a null right channel, and the four-lane case passes both
        // channels. Each breaks a different condition.
        EXPECT_FALSE (filters.processAlongside (left.data(), widePath ? nullptr : right.data(), 64, tone.data(), lo.data(),
                                                hi.data(), pair));
        EXPECT_EQ (left, std::vector<float> (64, 0.25f));
        EXPECT_EQ (right, std::vector<float> (64, -0.25f));
        EXPECT_EQ (g0, std::vector<float> (64, 1.0f));
        // The refused call leaves the pair's held value at its initial 0.5.
        EXPECT_EQ (pair.held0, 0.5f);
    }
}

// Two delays' stages in one loop against each run on its own (with its envelopes where it has them):
// the same samples, gains and states bit for bit, with either, both or neither stepping envelopes,
// settings moving differently in each, and blocks shorter than the cascade is deep or not multiples
// of 16. Where the pair cannot run in one loop, the call refuses and touches nothing.
TEST (FilterCascade, TwoStagesInOneLoopGiveWhatEachGivesOnItsOwn)
{
    using Pair = zod::dsp::Ballistics<float>::InstantAttackPair;
    const juce::dsp::ProcessSpec spec { 48000.0, 300, 2 };
    // processPair runs only on the wide path, so without it the whole test is skipped.
    if (! FilterCascade (delayOrder, 12.0f, 635.0f).usesWidePath())
        GTEST_SKIP() << "the pair runs on the wide path only";

    // Bit 0 of the mask gives the first stage envelopes and bit 1 gives the second, so the four
    // values cover neither, the first, the second and both.
    for (const unsigned mask : { 0u, 1u, 2u, 3u })
    {
        // Fresh cascades for each mask keep one mask's states from carrying into the next.
        FilterCascade mine[] { { delayOrder, 12.0f, 635.0f }, { delayOrder, 12.0f, 635.0f } };
        FilterCascade theirs[] { { delayOrder, 12.0f, 635.0f }, { delayOrder, 12.0f, 635.0f } };
        for (auto* f : { &mine[0], &mine[1], &theirs[0], &theirs[1] })
            f->prepare (spec);

        juce::Random random (11);
        std::vector<float> tone[2], lo[2], hi[2];
        juce::AudioBuffer<float> a[2], b[2], gainsA[2], gainsB[2];
        float mineHeld[2][2] {}, theirHeld[2][2] {};
        for (int k = 0; k < 2; ++k)
        {
            tone[k].resize (300);
            lo[k].resize (300);
            hi[k].resize (300);
            for (auto* buffer : { &a[k], &b[k], &gainsA[k], &gainsB[k] })
                buffer->setSize (2, 300);
        }
        int done = 0;

        for (int block = 0; block < 60; ++block)
        {
            const int sizes[] = { 300, 1, 2, 3, 17, 64, 250, 5, 7, 6 };
            const auto n = sizes[block % 10];
            for (int i = 0; i < n; ++i, ++done)
                for (int k = 0; k < 2; ++k)
                {
                    // The two stages move at different rates, 0.0011 and 0.0037, so a swap between
                    // them would change the output.
                    const auto t = (float) std::sin (done * (k == 0 ? 0.0011 : 0.0037));
                    tone[k][(size_t) i] = t;
                    lo[k][(size_t) i] = 20.0f + 900.0f * (0.5f + 0.5f * t);
                    // The first stage's high cut always glides. The second stage's jumps to 22000
                    // Hz in blocks 10 to 19 of every 20.
                    hi[k][(size_t) i] = k == 0 || block % 20 < 10 ? 1500.0f + 8000.0f * t * t : 22000.0f;
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        // The noise is drawn in a fixed order, k then channel, from one shared
                        // generator. Each value goes to both sides, so they see identical input.
                        const auto x = random.nextFloat() - 0.5f;
                        a[k].setSample (ch, i, x);
                        b[k].setSample (ch, i, x);
                        const auto r = random.nextInt (20) == 0 ? 30.0f * random.nextFloat() : 0.0f;
                        gainsA[k].setSample (ch, i, r);
                        gainsB[k].setSample (ch, i, r);
                    }
                }

            Pair pairs[2];
            FilterCascade::StereoRun runs[2];
            for (int k = 0; k < 2; ++k)
            {
                const bool withEnvelopes = (mask >> k & 1u) != 0;
                // The pair is built for both stages. For a stage without envelopes it stays
                // unused, so its held values stay 0 on both sides.
                pairs[k] = { gainsA[k].getWritePointer (0), gainsA[k].getWritePointer (1), mineHeld[k][0], mineHeld[k][1], 0.999f };
                // A null pair pointer tells processPair that this stage has no envelopes.
                runs[k] = { a[k].getWritePointer (0), a[k].getWritePointer (1), tone[k].data(), lo[k].data(), hi[k].data(),
                            withEnvelopes ? &pairs[k] : nullptr };
            }
            // processPair is a static call that runs both cascades over the same n samples, each
            // with its own run.
            ASSERT_TRUE (FilterCascade::processPair (mine[0], runs[0], mine[1], runs[1], n));

            for (int k = 0; k < 2; ++k)
            {
                mineHeld[k][0] = pairs[k].held0;
                mineHeld[k][1] = pairs[k].held1;
                theirs[k].process (b[k].getWritePointer (0), b[k].getWritePointer (1), n, tone[k].data(), lo[k].data(), hi[k].data());
                // The reference runs the envelopes only for masked stages. For the others, the
                // gain comparison checks that processPair left gainsA untouched.
                if ((mask >> k & 1u) != 0)
                    zod::dsp::Ballistics<float>::runInstantAttackPair (theirHeld[k][0], theirHeld[k][1], gainsB[k].getWritePointer (0),
                                                                        gainsB[k].getWritePointer (1), n, 0.999f);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        ASSERT_EQ (std::memcmp (a[k].getReadPointer (ch) + i, b[k].getReadPointer (ch) + i, sizeof (float)), 0)
                            << "envelopes " << mask << ", stage " << k << ": block " << block << " channel " << ch << " sample " << i;
                        ASSERT_EQ (std::memcmp (gainsA[k].getReadPointer (ch) + i, gainsB[k].getReadPointer (ch) + i, sizeof (float)), 0)
                            << "envelopes " << mask << ", gains " << k << ": block " << block << " channel " << ch << " sample " << i;
                    }
                ASSERT_EQ (mineHeld[k][0], theirHeld[k][0]) << "envelopes " << mask << ", stage " << k << ": block " << block;
                ASSERT_EQ (mineHeld[k][1], theirHeld[k][1]) << "envelopes " << mask << ", stage " << k << ": block " << block;
            }
        }
    }

    struct Refusal
    {
        const char* name;
        bool widePath, stereo, sameOrder;
        int numSamples;
    };
    // The last refusal asks for 320 samples when the spec allows at most 300. The others break the
    // path, the channel count, or the match between the two stage orders.
    const Refusal refusals[] = { { "four-lane path", false, true, true, 64 },
                                 { "mono block", true, false, true, 64 },
                                 { "stages in another order", true, true, false, 64 },
                                 { "longer than prepared", true, true, true, 320 } };
    std::vector<float> tone (320, 0.5f), lo (320, 150.0f), hi (320, 9000.0f);
    for (const auto& r : refusals)
    {
        // When sameOrder is false the second cascade uses the reverb's order while the first keeps
        // the delay's, so the pair's orders differ.
        FilterCascade first (delayOrder, 12.0f, 635.0f), second (r.sameOrder ? delayOrder : reverbOrder, 12.0f, 635.0f);
        for (auto* f : { &first, &second })
        {
            f->prepare (spec);
            f->setWidePath (r.widePath);
        }
        std::vector<float> left (320, 0.25f), right (320, -0.25f), otherLeft (320, 0.5f), otherRight (320, -0.5f);
        const FilterCascade::StereoRun one { left.data(), r.stereo ? right.data() : nullptr, tone.data(), lo.data(), hi.data(), nullptr };
        const FilterCascade::StereoRun two { otherLeft.data(), otherRight.data(), tone.data(), lo.data(), hi.data(), nullptr };
        // Both runs pass no envelopes, so each refusal comes from the condition its case breaks.
        EXPECT_FALSE (FilterCascade::processPair (first, one, second, two, r.numSamples)) << r.name;
        EXPECT_EQ (left, std::vector<float> (320, 0.25f)) << r.name;
        EXPECT_EQ (otherLeft, std::vector<float> (320, 0.5f)) << r.name;
        // Neither cascade took the block's settings, so each high cut still holds the 1000 Hz it
        // had before processPair was called.
        for (auto* f : { &first, &second })
            EXPECT_EQ (f->getFilter (Stage::highCut).getCutoffFrequency(), 1000.0f) << r.name << ": no setting taken";
    }
}
