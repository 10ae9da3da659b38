// An offline render (a host's export) starts from a clean slate: an instance that played in real time
// before, with echoes still in its delays, a time still gliding, the reverb's modulation and the path
// where the real-time blocks left them, renders every sample as a fresh instance with the same values
// does. Some hosts (Ardour 7) only mark the blocks offline while they export, others set up processing
// again; both are covered. Ardour also runs a pre-roll before its export, offline with the transport
// stopped and the values the session held before: the render then starts afresh when the transport rolls,
// and when it reaches the timeline's start after rolling before it (a latency pre-roll as long as the
// host's block size rounds it).
#include "host/HostedPlugin.h"
#include "host/MinimalVst3Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
using Steinberg::Vst::ParamID;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int renderBlocks = (int) (5.0 * sampleRate) / blockSize;

ParamID idOf (const char* productId) { return (ParamID) host_test::hostParameterId (productId).getLargeIntValue(); }

// The delay times' range is 1 to 5000 ms with a skew of 0.3.
double normalisedTime (double ms) { return std::pow ((ms - 1.0) / 4999.0, 0.3); }

enum class GoingOffline
{
    none,        // a fresh instance, offline from its first block
    modeInBlock, // real-time blocks, then the same setup with blocks marked offline
    setUpAgain   // real-time blocks, then processing stopped and set up offline
};

struct StartCase
{
    const char* name;
    GoingOffline goingOffline;
    bool rollingBefore; // the transport plays during the real-time blocks
    bool preRoll = false; // offline blocks with the transport stopped before the render
    int rollingBeforeStart = 0; // then offline samples rolling before the timeline's start
};

// Bursts of noise and a 440 Hz tone, the same for every render from its first block on.
void fillInput (int block, std::uint32_t& noise, std::vector<float>& left, std::vector<float>& right)
{
    for (int i = 0; i < blockSize; ++i)
    {
        const auto t = block * blockSize + i;
        noise = noise * 1664525u + 1013904223u;
        const bool burst = t % 24000 < 2400;
        const auto tone = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t / sampleRate);
        left[(std::size_t) i] = (burst ? (float) (noise >> 8) / 16777216.0f - 0.5f : 0.0f) + (t % 96000 < 48000 ? tone : 0.0f);
        right[(std::size_t) i] = left[(std::size_t) i] * 0.5f;
    }
}

// The render's output, interleaved; empty (with the reason) when the plug-in does not load or play.
std::vector<float> render (const StartCase& c, std::string& failure)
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
    const auto play = idOf ("timelineplay"), sync = idOf ("delaysync0");
    const auto timeLeft = idOf ("delaytimeLeft0"), timeRight = idOf ("delaytimeRight0");
    const auto feedbackLeft = idOf ("delayfeedbackLeft0"), feedbackRight = idOf ("delayfeedbackRight0");
    if (plugin->controller().getParamNormalized (play) < 0.5)
    {
        failure = "the welcome preset does not play its path";
        return {};
    }

    const bool offlineFirst = c.goingOffline == GoingOffline::none;
    if (! plugin->start (sampleRate, blockSize, offlineFirst))
    {
        failure = "the plug-in does not start";
        return {};
    }

    std::vector<float> left (blockSize), right (blockSize);
    float* channels[] { left.data(), right.data() };
    Steinberg::Vst::ProcessContext context {};
    context.sampleRate = sampleRate;
    context.tempo = 120.0;

    // Delay 1 in ms with feedback 0.5, as the session sets it.
    const auto sessionValues = [&] (minimal_vst3::BlockInput& input)
    {
        input.changes.emplace_back (sync, 0.0);
        input.changes.emplace_back (feedbackLeft, 0.5);
        input.changes.emplace_back (feedbackRight, 0.5);
    };

    if (! offlineFirst)
    {
        // Real time: signal through a long delay that still glides, the path moving on.
        std::uint32_t noise = 7;
        for (int b = 0; b < renderBlocks / 2; ++b)
        {
            fillInput (b + 11, noise, left, right);
            minimal_vst3::BlockInput input;
            context.state = Steinberg::Vst::ProcessContext::kTempoValid | (c.rollingBefore ? Steinberg::Vst::ProcessContext::kPlaying : 0u);
            context.projectTimeSamples = c.rollingBefore ? (Steinberg::int64) (b + 300) * blockSize : 300 * blockSize;
            input.context = &context;
            if (b == 0)
                sessionValues (input);
            if (b % 20 == 0)
            {
                const auto time = normalisedTime (b % 40 == 0 ? 4000.0 : 900.0);
                input.changes.emplace_back (timeLeft, time);
                input.changes.emplace_back (timeRight, time);
            }
            plugin->process (channels, blockSize, input);
        }

        if (c.goingOffline == GoingOffline::modeInBlock)
        {
            plugin->setProcessMode (true);
        }
        else
        {
            plugin->stop();
            if (! plugin->start (sampleRate, blockSize, true))
            {
                failure = "the plug-in does not start offline";
                return {};
            }
        }
    }

    if (c.preRoll)
    {
        // A second of silence, stopped at the session's start, with times the automation has not set yet.
        context.state = Steinberg::Vst::ProcessContext::kTempoValid;
        context.projectTimeSamples = 0;
        for (int b = 0; b < (int) sampleRate / blockSize; ++b)
        {
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            minimal_vst3::BlockInput input;
            input.context = &context;
            if (b == 0)
            {
                input.changes.emplace_back (timeLeft, normalisedTime (1500.0));
                input.changes.emplace_back (timeRight, normalisedTime (1500.0));
            }
            plugin->process (channels, blockSize, input);
        }
    }

    if (c.rollingBeforeStart > 0)
    {
        // Ardour's latency pre-roll: rolling, at a position before the start (its sample position
        // held at 0), as long as the host's block size rounds it.
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        minimal_vst3::BlockInput input;
        context.state = Steinberg::Vst::ProcessContext::kTempoValid | Steinberg::Vst::ProcessContext::kPlaying
                        | Steinberg::Vst::ProcessContext::kProjectTimeMusicValid;
        context.projectTimeSamples = 0;
        context.projectTimeMusic = -c.rollingBeforeStart * context.tempo / 60.0 / sampleRate;
        input.context = &context;
        plugin->process (channels, c.rollingBeforeStart, input);
    }

    // The export: from the session's start, the times automated from 250 ms to 4 s.
    std::vector<float> output ((std::size_t) (2 * renderBlocks * blockSize));
    std::uint32_t noise = 1;
    for (int b = 0; b < renderBlocks; ++b)
    {
        fillInput (b, noise, left, right);
        minimal_vst3::BlockInput input;
        context.state = Steinberg::Vst::ProcessContext::kTempoValid | Steinberg::Vst::ProcessContext::kPlaying
                        | Steinberg::Vst::ProcessContext::kProjectTimeMusicValid;
        context.projectTimeSamples = (Steinberg::int64) b * blockSize;
        context.projectTimeMusic = (double) b * blockSize * context.tempo / 60.0 / sampleRate;
        input.context = &context;
        if (b == 0)
            sessionValues (input);
        if (b % 8 == 0)
        {
            const auto ms = 250.0 + 3750.0 * std::min (1.0, (double) b / (0.6 * renderBlocks));
            input.changes.emplace_back (timeLeft, normalisedTime (ms));
            input.changes.emplace_back (timeRight, normalisedTime (ms));
        }
        plugin->process (channels, blockSize, input);
        for (int i = 0; i < blockSize; ++i)
        {
            output[(std::size_t) (2 * (b * blockSize + i))] = left[(std::size_t) i];
            output[(std::size_t) (2 * (b * blockSize + i) + 1)] = right[(std::size_t) i];
        }
    }
    plugin->stop();
    return output;
}
} // namespace

TEST (Vst3OfflineStart, AnInstanceThatPlayedInRealTimeRendersOfflineAsAFreshInstance)
{
    std::string failure;
    const auto reference = render ({ "a fresh instance", GoingOffline::none, false }, failure);
    ASSERT_FALSE (reference.empty()) << failure;

    float peak = 0.0f;
    for (const auto s : reference)
        peak = std::max (peak, std::abs (s));
    ASSERT_GT (peak, 0.01f) << "the render is silent";

    for (const auto& c : { StartCase { "a second fresh instance", GoingOffline::none, false }, StartCase { "blocks marked offline after rolling", GoingOffline::modeInBlock, true },
                           StartCase { "blocks marked offline after standing", GoingOffline::modeInBlock, false },
                           StartCase { "set up offline again after rolling", GoingOffline::setUpAgain, true },
                           StartCase { "a fresh instance after a pre-roll", GoingOffline::none, false, true },
                           StartCase { "blocks marked offline after rolling, then a pre-roll", GoingOffline::modeInBlock, true, true },
                           StartCase { "a pre-roll, then three quarters of a block rolling before the start", GoingOffline::none, false, true, 384 },
                           StartCase { "a pre-roll, then a quarter of a block rolling before the start", GoingOffline::modeInBlock, true, true, 128 },
                           StartCase { "rolling before the start without a pre-roll", GoingOffline::none, false, false, 384 } })
    {
        SCOPED_TRACE (c.name);
        const auto rendered = render (c, failure);
        ASSERT_FALSE (rendered.empty()) << failure;
        std::size_t first = rendered.size();
        float largest = 0.0f;
        for (std::size_t i = 0; i < rendered.size(); ++i)
            if (rendered[i] != reference[i])
            {
                first = std::min (first, i);
                largest = std::max (largest, std::abs (rendered[i] - reference[i]));
            }
        EXPECT_EQ (first, rendered.size()) << "differs from " << (double) (first / 2) / sampleRate
                                           << " s on, by up to " << largest << " (peak " << peak << ")";
    }
}

TEST (Vst3OfflineStart, GoingBackToRealTimeKeepsWhatTheRenderLeft)
{
    const host_test::WelcomePresetInstalled welcome;
    minimal_vst3::ComponentHandler handler;
    auto plugin = minimal_vst3::Plugin::load (host_test::bundle().getFullPathName().toStdString(), handler);
    ASSERT_NE (plugin, nullptr) << minimal_vst3::Plugin::error();
    minimal_vst3::MemoryStream state (plugin->componentState());
    plugin->controller().setComponentState (&state);
    ASSERT_TRUE (plugin->start (sampleRate, blockSize, true));

    std::vector<float> left (blockSize), right (blockSize);
    float* channels[] { left.data(), right.data() };
    Steinberg::Vst::ProcessContext context {};
    context.sampleRate = sampleRate;
    context.tempo = 120.0;
    context.state = Steinberg::Vst::ProcessContext::kTempoValid | Steinberg::Vst::ProcessContext::kPlaying;

    // Offline: a burst into Delay 1 at 250 ms with feedback 0.5.
    std::uint32_t noise = 3;
    for (int b = 0; b < 20; ++b)
    {
        fillInput (b, noise, left, right);
        minimal_vst3::BlockInput input;
        context.projectTimeSamples = (Steinberg::int64) b * blockSize;
        input.context = &context;
        if (b == 0)
        {
            input.changes.emplace_back (idOf ("delaysync0"), 0.0);
            input.changes.emplace_back (idOf ("delayfeedbackLeft0"), 0.5);
            input.changes.emplace_back (idOf ("delayfeedbackRight0"), 0.5);
            input.changes.emplace_back (idOf ("delaytimeLeft0"), normalisedTime (250.0));
            input.changes.emplace_back (idOf ("delaytimeRight0"), normalisedTime (250.0));
        }
        plugin->process (channels, blockSize, input);
    }

    // Back in real time, silence in: the echoes and the tail of the render go on.
    plugin->setProcessMode (false);
    float peak = 0.0f;
    for (int b = 20; b < 40; ++b)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        minimal_vst3::BlockInput input;
        context.projectTimeSamples = (Steinberg::int64) b * blockSize;
        input.context = &context;
        plugin->process (channels, blockSize, input);
        for (int i = 0; i < blockSize; ++i)
            peak = std::max ({ peak, std::abs (left[(std::size_t) i]), std::abs (right[(std::size_t) i]) });
    }
    plugin->stop();
    EXPECT_GT (peak, 0.01f) << "the real-time blocks after the render are silent";
}
