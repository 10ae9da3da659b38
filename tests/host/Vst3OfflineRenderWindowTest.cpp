// An offline render (a host's export) is a function of what the host hands over: the audio, the values
// sent with each process call and the transport. The welcome preset plays its path through a render of a
// few seconds, with Delay 1 in ms and its time automated in steps, the editor open and its timers running;
// rendered again with no editor, or while the host's UI thread echoes the automation late (as a DAW's GUI
// thread writes the values it shows through IEditController::setParamNormalized), every sample is the same.
#include "host/HostedPlugin.h"
#include "host/MinimalVst3Host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Steinberg::Vst::ParamID;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = (int) (6.0 * sampleRate) / blockSize;
// The automation holds each value for this many blocks; the UI thread echoes it this many steps late.
constexpr int blocksPerStep = 8, stepsLate = 3;

ParamID idOf (const char* productId) { return (ParamID) host_test::hostParameterId (productId).getLargeIntValue(); }

// Delay 1's time, normalised: a ramp in steps over the render.
double automationAt (int step) { return 0.15 + 0.4 * (double) (step * blocksPerStep) / (double) numBlocks; }

struct RenderCase
{
    const char* name;
    bool editorOpen;
    bool uiWrites;
};

// Renders the same input offline; empty when the plug-in does not load or play.
std::vector<float> render (const RenderCase& c, std::string& failure)
{
    const host_test::WelcomePresetInstalled welcome;
    minimal_vst3::ComponentHandler handler;
    auto plugin = minimal_vst3::Plugin::load (host_test::bundle().getFullPathName().toStdString(), handler);
    if (plugin == nullptr)
    {
        failure = minimal_vst3::Plugin::error();
        return {};
    }

    // As a host does after loading: the controller learns the component's state.
    minimal_vst3::MemoryStream state (plugin->componentState());
    plugin->controller().setComponentState (&state);
    const auto play = idOf ("timelineplay"), time = idOf ("delaytimeLeft0"), sync = idOf ("delaysync0");
    if (plugin->controller().getParamNormalized (play) < 0.5)
    {
        failure = "the welcome preset does not play its path";
        return {};
    }
    if (! plugin->start (sampleRate, blockSize, true))
    {
        failure = "the plug-in does not start offline";
        return {};
    }

    minimal_vst3::EditorFrame editor;
    if (c.editorOpen)
    {
        if (! editor.open (plugin->controller()))
        {
            failure = "the editor does not open";
            return {};
        }
        editor.pump (500);
    }

    std::vector<float> output ((std::size_t) (2 * numBlocks * blockSize));
    std::atomic<int> blocksDone { 0 };
    std::thread audio ([&]
    {
        std::vector<float> left (blockSize), right (blockSize);
        float* channels[] { left.data(), right.data() };
        Steinberg::Vst::ProcessContext context {};
        context.sampleRate = sampleRate;
        context.tempo = 120.0;
        context.state = Steinberg::Vst::ProcessContext::kTempoValid;
        std::uint32_t noise = 1;
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < numBlocks; ++b)
        {
            // Short bursts of noise every half second.
            for (int i = 0; i < blockSize; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                const bool burst = (b * blockSize + i) % 24000 < 2400;
                left[(std::size_t) i] = right[(std::size_t) i] = burst ? (float) (noise >> 8) / 16777216.0f - 0.5f : 0.0f;
            }
            minimal_vst3::BlockInput input;
            context.projectTimeSamples = (Steinberg::int64) b * blockSize;
            input.context = &context;
            if (b == 0)
                input.changes.emplace_back (sync, 0.0); // Delay 1 in ms
            if (b % blocksPerStep == 0)
                input.changes.emplace_back (time, automationAt (b / blocksPerStep));
            plugin->process (channels, blockSize, input);
            for (int i = 0; i < blockSize; ++i)
            {
                output[(std::size_t) (2 * (b * blockSize + i))] = left[(std::size_t) i];
                output[(std::size_t) (2 * (b * blockSize + i) + 1)] = right[(std::size_t) i];
            }
            blocksDone = b + 1;
            // Four times real time: the editor's timers run many times during the render.
            std::this_thread::sleep_until (start + std::chrono::microseconds ((b + 1) * 2667));
        }
    });

    // The host's UI thread: serves the editor and shows the automation, a few steps late.
    while (blocksDone.load() < numBlocks)
    {
        if (c.editorOpen)
            editor.pump (3);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        const auto step = blocksDone.load() / blocksPerStep - stepsLate;
        if (c.uiWrites && step >= 0)
            plugin->controller().setParamNormalized (time, automationAt (step));
    }
    audio.join();
    if (c.editorOpen)
    {
        editor.pump (100);
        editor.close();
    }
    plugin->stop();
    return output;
}
} // namespace

TEST (Vst3OfflineRenderWindow, TheWelcomePresetRendersTheSameWithOrWithoutTheEditorAndTheHostsUiWriting)
{
    std::string failure;
    const auto reference = render ({ "the editor open", true, false }, failure);
    ASSERT_FALSE (reference.empty()) << failure;

    float peak = 0.0f;
    for (const auto s : reference)
        peak = std::max (peak, std::abs (s));
    ASSERT_GT (peak, 0.01f) << "the render is silent";

    for (const auto& c : { RenderCase { "no editor", false, false },
                           RenderCase { "the editor open, the UI thread writing", true, true },
                           RenderCase { "the editor open, the UI thread writing, again", true, true } })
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
