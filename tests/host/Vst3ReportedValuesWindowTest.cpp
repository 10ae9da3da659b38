// The values a VST3 host reads through the edit controller after the plug-in's own editor changed them
// all at once: its preset bar's "next" arrow, and the preset bar's Clear, in a window of the test host
// with the real pointer, while the host's audio thread plays in real time. Each starts on a fresh
// instance with the welcome preset. Every value read is the one the processor holds.
#include "host/EditorLandmarks.h"
#include "host/HostWindow.h"
#include "host/HostedEditor.h"
#include "host/HostedPlugin.h"
#include "host/MinimalVst3Host.h"
#include "host/RealPointer.h"
#include "host/SineAudioThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace host_test;
using namespace std::chrono_literals;

namespace vst3_reported_values_window_test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Reading
{
    std::string title;
    double value;
};

std::map<Steinberg::Vst::ParamID, Reading> readValues (Steinberg::Vst::IEditController& controller)
{
    std::map<Steinberg::Vst::ParamID, Reading> values;
    for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info {};
        if (controller.getParameterInfo (i, info) != Steinberg::kResultOk)
            continue;
        std::string title;
        for (const auto c : info.title)
        {
            if (c == 0)
                break;
            title += (char) c;
        }
        values[info.id] = { title, controller.getParamNormalized (info.id) };
    }
    return values;
}

// The clicks that change the values, each where the pointer rests over the preset bar.
struct EditorCase
{
    const char* name;
    std::vector<LogicalArea> clicks;
};
} // namespace

TEST (Vst3ReportedValuesWindow, AfterTheEditorsOwnPresetLoadAndClearTheHostReadsTheProcessorsValues)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    RealPointer pointer;
    ASSERT_TRUE (pointer.isUsable()) << "the display needs the XTEST extension";
    markTutorialSeen();

    const host_test::WelcomePresetInstalled welcome;

    // Clear with neither part chosen clears both.
    for (const auto& c : { EditorCase { "the next preset", { landmarks::nextPresetButton } },
                           EditorCase { "Clear", { landmarks::clearPresetButton, landmarks::clearPanelClear } } })
    {
        SCOPED_TRACE (c.name);
        minimal_vst3::ComponentHandler handler;
        auto plugin = minimal_vst3::Plugin::load (bundle().getFullPathName().toStdString(), handler);
        ASSERT_NE (plugin, nullptr) << minimal_vst3::Plugin::error();
        ASSERT_TRUE (plugin->start (rate, blockSize));
        auto& controller = plugin->controller();

        SineAudioThread audio (*plugin, blockSize, (std::size_t) (30.0 * rate / blockSize));
        audio.paceMicroseconds = (int) (1.0e6 * blockSize / rate);
        audio.allow (audio.output.size() / blockSize);

        // The editor in a window at a known place, its run loop served by this thread: the host's GUI thread.
        const juce::Point<int> origin { 40, 40 };
        minimal_vst3::RunLoop runLoop;
        minimal_vst3::PlugFrame frame (runLoop);
        HostWindow window ({ origin.x, origin.y, landmarks::narrowEditorWidth, landmarks::editorHeight });
        ASSERT_TRUE (window.isOpen());
        auto* view = plugin->createView();
        ASSERT_NE (view, nullptr);
        view->setFrame (&frame);
        window.show();
        ASSERT_EQ (view->attached (reinterpret_cast<void*> (window.id()), Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultTrue);
        const auto serve = [&] (std::chrono::milliseconds time) { minimal_vst3::RunLoop::run ({ &runLoop }, time); };
        ASSERT_TRUE (minimal_vst3::RunLoop::runUntil (
            { &runLoop }, [&] { return HostedEditor::showsSomething (pointer.read (onScreen (origin, landmarks::presetBar))); }, 20s));
        serve (1000ms);

        // The bar's buttons show while the pointer is over it.
        const auto bar = centreOnScreen (origin, landmarks::presetBar);
        pointer.moveTo (bar.x, bar.y);
        serve (500ms);
        const auto edits = [&handler]
        {
            const auto calls = handler.calls();
            return std::count_if (calls.begin(), calls.end(), [] (const auto& call) { return call.method == "performEdit"; });
        };
        const auto editsBefore = edits();
        for (const auto& area : c.clicks)
        {
            const auto at = centreOnScreen (origin, area);
            pointer.moveTo (at.x, at.y);
            serve (400ms);
            pointer.pressLeft();
            serve (60ms);
            pointer.releaseLeft();
            serve (800ms);
        }
        // The load's fade has ended and the host has had every turn of its loop it needs.
        serve (1500ms);
        pointer.moveTo (0, 0);
        const auto read = readValues (controller);
        EXPECT_NE (read.size(), 0u);
        // The host's own copy, kept from the edits inside gestures as Ardour 7 keeps its controls.
        const auto copy = handler.hostCopy();

        // What the processor holds: the edit controller's setComponentState reads it afresh.
        minimal_vst3::MemoryStream state (plugin->componentState());
        controller.setComponentState (&state);
        const auto held = readValues (controller);

        view->removed();
        view->setFrame (nullptr);
        view->release();
        plugin->stop();

        int differing = 0;
        for (const auto& [id, r] : read)
        {
            if (r.value == held.at (id).value && copy.count (id) != 0 && copy.at (id) == r.value)
                continue;
            if (++differing <= 5)
                ADD_FAILURE() << r.title << ": the host reads " << r.value << ", the processor holds " << held.at (id).value
                              << ", the host's copy " << (copy.count (id) != 0 ? copy.at (id) : -1.0);
        }
        EXPECT_GT (edits(), editsBefore + 10) << "the host heard of no load";
        EXPECT_EQ (differing, 0) << "of " << read.size() << " parameters";
        EXPECT_EQ (handler.callsInsideHostCalls(), "");
    }
}
} // namespace vst3_reported_values_window_test
