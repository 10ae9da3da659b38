// The output does not depend on how the host cuts the stream into blocks. Offline, a fresh instance renders
// every sample from the timeline's start on the same whatever the host's block sizes and whatever it ran
// before the start (Ardour runs blocks with the transport stopped, then rolls a latency pre-roll there whose
// last block ends at the start, its samples held at 0 and its quarters rounded to 1/1920; other hosts may
// report a block that reaches over the start at its own start). In real time the same holds from the
// first block after the set-up. The welcome preset plays its path, synced to the host's tempo, at 120 and
// at 97 bpm. Skewed destinations are converted exactly every 16 samples of a block: the blocks here are
// multiples of 16 samples long.
#include "host/HostedPlugin.h"
#include "host/MinimalVst3Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Steinberg::Vst::ParamID;
using Steinberg::Vst::ProcessContext;

constexpr double sampleRate = 48000.0;
constexpr int renderLength = 3 * 48000;

ParamID idOf (const char* productId) { return (ParamID) host_test::hostParameterId (productId).getLargeIntValue(); }

struct Movement
{
    const char* name;
    double tempo;
};

struct Cutting
{
    const char* name;
    std::vector<int> blocks; // repeated to the end
    int preRoll = 0;         // samples rolling before the timeline's start
    bool heldSamples = false; // the host holds its sample position at 0 while it rolls before the start
    int stoppedBefore = 0;    // samples with the transport stopped before all that
    int ppqStray = 0;         // after the start, the host's position in quarters strays from its samples' by up to this many (Ardour 7)
    double preRollLead = 0.0; // before the start, the host's position in quarters leads its samples' by this many (Ardour 7)
    bool preRollEndsAtStart = false; // the host ends a block at the timeline's start and runs the rest of that one as a block of its own
    int quarterTicks = 0;             // the host rounds its positions in quarters to this many a quarter (Ardour 7: 1920)
};

// A timeline sample's input: bursts of noise and a tone, and other noise before the start.
void input (std::int64_t t, float& left, float& right)
{
    auto hash = (std::uint32_t) (t * 2654435761ll) ^ 0x9e3779b9u;
    hash ^= hash >> 15;
    hash *= 2246822519u;
    hash ^= hash >> 13;
    const auto noise = (float) (hash >> 8) / 16777216.0f - 0.5f;
    if (t < 0)
    {
        left = right = 0.3f * noise;
        return;
    }
    const bool burst = t % 24000 < 2400;
    const auto tone = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) t / sampleRate);
    left = (burst ? noise : 0.0f) + (t % 96000 < 48000 ? tone : 0.0f);
    right = left * 0.5f - (burst ? 0.25f * noise : 0.0f);
}

// Tone bursts (50 ms of 880 Hz every 2 s) with exact silence between them, and silence before the start.
void burstsInSilence (std::int64_t t, float& left, float& right)
{
    const auto p = t < 0 ? 2400 : t % 96000;
    const auto envelope = std::sin (juce::MathConstants<double>::pi * (double) p / 2400.0);
    left = right = p < 2400 ? (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 880.0 * (double) p / sampleRate) * envelope * envelope)
                            : 0.0f;
}

// Values set (normalised, by the product's parameter ids) over the welcome preset's before the first block.
using Settings = std::vector<std::pair<const char*, double>>;

// The output from the timeline's start, interleaved; empty (with the reason) when the plug-in does not play.
std::vector<float> render (const Movement& movement, const Cutting& cutting, bool offline, std::string& failure,
                           const Settings& settings = {}, void (*inputAt) (std::int64_t, float&, float&) = input)
{
    const host_test::WelcomePresetInstalled welcome;
    minimal_vst3::ComponentHandler handler;
    auto plugin = minimal_vst3::Plugin::load (host_test::bundle().getFullPathName().toStdString(), handler);
    if (plugin == nullptr)
    {
        failure = minimal_vst3::Plugin::error();
        return {};
    }

    minimal_vst3::MemoryStream state (plugin->componentState());
    plugin->controller().setComponentState (&state);
    if (plugin->controller().getParamNormalized (idOf ("timelineplay")) < 0.5)
    {
        failure = "the welcome preset does not play its path";
        return {};
    }

    std::vector<std::pair<ParamID, double>> changes;
    for (const auto& [id, value] : settings)
    {
        plugin->controller().setParamNormalized (idOf (id), value);
        changes.emplace_back (idOf (id), value);
    }

    const auto largest = *std::max_element (cutting.blocks.begin(), cutting.blocks.end());
    if (! plugin->start (sampleRate, largest, offline))
    {
        failure = "the plug-in does not start";
        return {};
    }

    std::vector<float> left ((size_t) largest), right ((size_t) largest);
    float* channels[] { left.data(), right.data() };
    std::vector<float> output ((size_t) (2 * renderLength));
    ProcessContext context {};
    context.sampleRate = sampleRate;
    context.tempo = movement.tempo;

    for (int s = 0; s < cutting.stoppedBefore; s += 512)
    {
        for (int i = 0; i < 512; ++i)
            inputAt (-1000000 + s + i, left[(size_t) i], right[(size_t) i]);
        minimal_vst3::BlockInput block;
        context.state = ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
        context.projectTimeSamples = 0;
        context.projectTimeMusic = 0.0;
        block.context = &context;
        block.changes = std::exchange (changes, {});
        plugin->process (channels, juce::jmin (512, largest), block);
    }

    std::int64_t t = -cutting.preRoll;
    int carried = 0; // the part of the host's block already run before the start
    for (size_t b = 0; t < renderLength; ++b)
    {
        const auto full = (int) std::min<std::int64_t> (cutting.blocks[b % cutting.blocks.size()] - carried, renderLength - t);
        const auto n = cutting.preRollEndsAtStart && t < 0 && t + full > 0 ? (int) -t : full;
        carried = n < full ? n : 0;
        if (carried > 0)
            --b;
        for (int i = 0; i < n; ++i)
            inputAt (t + i, left[(size_t) i], right[(size_t) i]);

        minimal_vst3::BlockInput block;
        context.state = ProcessContext::kTempoValid | ProcessContext::kPlaying | ProcessContext::kProjectTimeMusicValid;
        context.projectTimeSamples = t < 0 && cutting.heldSamples ? 0 : t;
        const auto stray = t > 0 ? (double) (((std::int64_t) b % 3) - 1) * cutting.ppqStray - 0.5 * cutting.ppqStray
                                 : (t < 0 ? cutting.preRollLead : 0.0);
        context.projectTimeMusic = ((double) t + stray) * movement.tempo / 60.0 / sampleRate;
        if (cutting.quarterTicks > 0)
            context.projectTimeMusic = std::round (context.projectTimeMusic * cutting.quarterTicks) / cutting.quarterTicks;
        block.context = &context;
        block.changes = std::exchange (changes, {});
        if (! plugin->process (channels, n, block))
        {
            failure = "a block fails";
            return {};
        }

        for (int i = 0; i < n; ++i)
            if (t + i >= 0)
            {
                output[(size_t) (2 * (t + i))] = left[(size_t) i];
                output[(size_t) (2 * (t + i) + 1)] = right[(size_t) i];
            }
        t += n;
    }
    plugin->stop();
    return output;
}

// Where two renders first differ (the size when they do not), with the largest difference.
std::string compare (const std::vector<float>& a, const std::vector<float>& b)
{
    size_t first = a.size();
    float largest = 0.0f;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
        {
            first = std::min (first, i);
            largest = std::max (largest, std::abs (a[i] - b[i]));
        }
    if (first == a.size() && a.size() == b.size())
        return {};
    return "differs from frame " + std::to_string (first / 2) + " on, by up to " + std::to_string (largest);
}

float peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (const auto s : samples)
        peak = std::max (peak, std::abs (s));
    return peak;
}

const Movement movements[] { { "the welcome preset's path at 120 bpm", 120.0 }, { "the path at 97 bpm", 97.0 } };

const std::vector<int> irregular { 1008, 336, 16, 512, 48, 208, 992, 64 };
} // namespace

TEST (Vst3BlockCutting, AnOfflineRenderIsTheSameFromTheTimelinesStartWhateverTheBlocks)
{
    const Cutting reference { "blocks of 512 from the start", { 512 } };
    const Cutting cuttings[] { { "blocks of 1024 after a pre-roll of 768, the samples held at 0", { 1024 }, 768, true },
                               { "blocks of 512 after a pre-roll of 384", { 512 }, 384 },
                               { "blocks of 512 after a pre-roll of 880, the samples held at 0", { 512 }, 880, true },
                               { "blocks of 64", { 64 } },
                               { "blocks of 512 after a second stopped and a pre-roll of 880", { 512 }, 880, true, 48128 },
                               { "irregular blocks", irregular },
                               { "irregular blocks after a pre-roll of 96", { 16, 1008, 144, 128, 336 }, 96 },
                               { "blocks of 1024 after a pre-roll of 768, the samples held at 0, the quarters straying", { 1024 }, 768, true, 0, 6 },
                               { "blocks of 512 after a pre-roll of 880, the samples held at 0, the quarters straying", { 512 }, 880, true, 0, 6 } };

    for (const auto& movement : movements)
    {
        SCOPED_TRACE (movement.name);
        std::string failure;
        const auto expected = render (movement, reference, true, failure);
        ASSERT_FALSE (expected.empty()) << failure;
        ASSERT_GT (peakOf (expected), 0.01f) << "the render is silent";

        for (const auto& cutting : cuttings)
        {
            SCOPED_TRACE (cutting.name);
            const auto rendered = render (movement, cutting, true, failure);
            ASSERT_FALSE (rendered.empty()) << failure;
            EXPECT_EQ (compare (expected, rendered), "");
        }
    }
}

TEST (Vst3BlockCutting, InRealTimeTheOutputFromTheSetUpIsTheSameWhateverTheBlocks)
{
    for (const auto& movement : movements)
    {
        SCOPED_TRACE (movement.name);
        std::string failure;
        const auto expected = render (movement, { "blocks of 512", { 512, 512 } }, false, failure);
        ASSERT_FALSE (expected.empty()) << failure;
        ASSERT_GT (peakOf (expected), 0.01f) << "the output is silent";

        const auto rendered = render (movement, { "irregular blocks", irregular }, false, failure);
        ASSERT_FALSE (rendered.empty()) << failure;
        EXPECT_EQ (compare (expected, rendered), "");
    }
}

TEST (Vst3BlockCutting, AHostWhosePreRollReadsAFewSamplesAheadRendersTheSameWhateverItsBlocks)
{
    // Ardour 7's pre-roll reads 5.5 samples ahead in quarters while its samples stay at 0: both its
    // exports (1024-sample blocks after 768, 512 after 880) start afresh at the same sample just before
    // the timeline's start, whatever the rounding of the quarters at the tempo.
    // With quarters that also stray after the start, the path (synced to the host's bars) follows the
    // same positions in both.
    for (const int stray : { 0, 6 })
        for (const auto& movement : movements)
        {
            SCOPED_TRACE (movement.name);
            SCOPED_TRACE ("quarters straying by up to " + std::to_string (stray));
            std::string failure;
            const auto headless = render (movement, { "1024 after 768", { 1024 }, 768, true, 0, stray, 5.5 }, true, failure);
            ASSERT_FALSE (headless.empty()) << failure;
            const auto window = render (movement, { "512 after 880", { 512 }, 880, true, 0, stray, 5.5 }, true, failure);
            ASSERT_FALSE (window.empty()) << failure;
            EXPECT_EQ (compare (headless, window), "");
        }
}

TEST (Vst3BlockCutting, AHostThatRoundsItsQuartersAndEndsItsPreRollAtTheStartRendersAsFromTheStart)
{
    // Ardour 7 as its exports run: blocks stopped, then a latency pre-roll (its length varies from one
    // export to the next) whose last block ends at the timeline's start, the samples held at 0 there and
    // every position in quarters rounded to 1/1920 of a quarter (up to 6.25 samples off at 120 bpm).
    const Cutting reference { "blocks of 512 from the start", { 512 } };
    const Cutting cuttings[] { { "blocks of 1024 after a pre-roll of 768", { 1024 }, 768, true, 48128, 0, 0.0, true, 1920 },
                               { "blocks of 512 after a pre-roll of 384", { 512 }, 384, true, 48128, 0, 0.0, true, 1920 },
                               { "blocks of 512 after a pre-roll of 880", { 512 }, 880, true, 48128, 0, 0.0, true, 1920 },
                               { "blocks of 1024 from the start", { 1024 }, 0, false, 0, 0, 0.0, false, 1920 } };

    for (const auto& movement : movements)
    {
        SCOPED_TRACE (movement.name);
        std::string failure;
        const auto expected = render (movement, reference, true, failure);
        ASSERT_FALSE (expected.empty()) << failure;

        for (const auto& cutting : cuttings)
        {
            SCOPED_TRACE (cutting.name);
            const auto rendered = render (movement, cutting, true, failure);
            ASSERT_FALSE (rendered.empty()) << failure;
            EXPECT_EQ (compare (expected, rendered), "");
        }
    }
}

TEST (Vst3BlockCutting, EchoesIntoTheReverbAfterSilenceRenderTheSameWhateverTheBlocks)
{
    // The first delay in ms (250 ms, feedback 0.5) into the reverb, the path at rest, tone bursts with
    // silence between them: the reverb's reflections decay into the silence wherever the blocks end.
    const auto time = std::pow ((250.0 - 1.0) / 4999.0, 0.3);
    const Settings settings { { "delaysync0", 0.0 }, { "delaytimeLeft0", time }, { "delaytimeRight0", time },
                              { "delayfeedbackLeft0", 0.5 }, { "delayfeedbackRight0", 0.5 }, { "timelineplay", 0.0 } };
    const Movement& movement = movements[0];
    const Cutting reference { "blocks of 512 from the start", { 512 } };
    const Cutting cuttings[] { { "blocks of 1024 from the start", { 1024 } },
                               { "blocks of 1024 after a pre-roll of 768", { 1024 }, 768, true, 48128, 0, 0.0, true, 1920 },
                               { "blocks of 512 after a pre-roll of 384", { 512 }, 384, true, 48128, 0, 0.0, true, 1920 },
                               { "blocks of 64", { 64 } } };

    std::string failure;
    const auto expected = render (movement, reference, true, failure, settings, burstsInSilence);
    ASSERT_FALSE (expected.empty()) << failure;
    ASSERT_GT (peakOf (expected), 0.01f) << "the render is silent";

    for (const auto& cutting : cuttings)
    {
        SCOPED_TRACE (cutting.name);
        const auto rendered = render (movement, cutting, true, failure, settings, burstsInSilence);
        ASSERT_FALSE (rendered.empty()) << failure;
        EXPECT_EQ (compare (expected, rendered), "");
    }
}
