// The plug-in's own preset bar through the VST3, with the editor open in a window of the test host and the
// real pointer on its "next" arrow, while the host's audio thread plays a -12 dBFS 440 Hz sine in real time:
// every shipped preset, twice round. Each load changes the sound through one dip, with no sample step
// larger than twice the steady signal's, the load to the welcome preset too.
#include "host/EditorLandmarks.h"
#include "host/HostWindow.h"
#include "host/HostedEditor.h"
#include "host/HostedPlugin.h"
#include "host/MinimalVst3Host.h"
#include "host/RealPointer.h"
#include "host/SineAudioThread.h"
#include "support/LoadSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

using namespace host_test;
using namespace std::chrono_literals;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

std::vector<double> everyValue (Steinberg::Vst::IEditController& controller)
{
    std::vector<double> values;
    for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info {};
        if (controller.getParameterInfo (i, info) == Steinberg::kResultOk)
            values.push_back (controller.getParamNormalized (info.id));
    }
    return values;
}
} // namespace

TEST (Vst3PresetArrowsWindow, EveryShippedPresetTwiceRoundWithOneDipAndNoStep)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    RealPointer pointer;
    ASSERT_TRUE (pointer.isUsable()) << "the display needs the XTEST extension";
    markTutorialSeen();

    const host_test::WelcomePresetInstalled welcome;

    minimal_vst3::ComponentHandler handler;
    auto plugin = minimal_vst3::Plugin::load (bundle().getFullPathName().toStdString(), handler);
    ASSERT_NE (plugin, nullptr) << minimal_vst3::Plugin::error();
    const auto presets = shippedPresetFolder().findChildFiles (juce::File::findFiles, false, "*.kv*").size();
    ASSERT_EQ (presets, 7);
    ASSERT_TRUE (plugin->start (rate, blockSize));
    auto& controller = plugin->controller();

    constexpr double secondsBetweenClicks = 2.0;
    const auto clicks = 2 * presets;
    SineAudioThread audio (*plugin, blockSize, (std::size_t) ((10.0 + clicks * secondsBetweenClicks) * rate / blockSize));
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
    serve (2000ms);

    // The bar's buttons show while the pointer is over it.
    const auto bar = centreOnScreen (origin, landmarks::presetBar);
    const auto next = centreOnScreen (origin, landmarks::nextPresetButton);
    pointer.moveTo (bar.x, bar.y);
    serve (500ms);
    pointer.moveTo (next.x, next.y);
    serve (500ms);

    // Where the load is in the audio: the host hears of each value the plug-in sets as it sets it
    // (performEdit, on this thread), and the block then in play is the first that may play it.
    constexpr auto notHeard = std::numeric_limits<std::size_t>::max();
    std::size_t firstEditAt = notHeard;
    handler.onEdit = [&] (Steinberg::Vst::ParamID, double) { firstEditAt = std::min (firstEditAt, audio.samplesPlayed()); };
    std::vector<std::size_t> clickedAt, releasedAt, loadedAt;
    for (int click = 0; click < clicks; ++click)
    {
        const auto before = everyValue (controller);
        firstEditAt = notHeard;
        clickedAt.push_back (audio.samplesPlayed());
        pointer.pressLeft();
        serve (60ms);
        pointer.releaseLeft();
        releasedAt.push_back (audio.samplesPlayed());
        serve (std::chrono::milliseconds ((int) (secondsBetweenClicks * 1000.0) - 60));
        EXPECT_NE (everyValue (controller), before) << "click " << click << " loaded no preset";
        loadedAt.push_back (firstEditAt);
    }
    handler.onEdit = nullptr;
    const auto end = audio.samplesPlayed();
    pointer.moveTo (0, 0);

    view->removed();
    view->setFrame (nullptr);
    view->release();

    // The arrow loads its preset when the button is released, within a turn of the host's loop (later on a
    // busy machine); the load fades out and in over 0.24 s. Steady: the half second before the click and
    // the last half second before the next. The dips are counted from the block in play when the load set
    // its first value: the presets that move their settings on their own make the level wander by
    // several dB before it.
    const auto& output = audio.output;
    const auto seconds = [] (double s) { return (std::size_t) (s * rate); };
    for (std::size_t i = 0; i < clickedAt.size(); ++i)
    {
        SCOPED_TRACE ("click " + std::to_string (i));
        const auto at = clickedAt[i];
        const auto nextAt = i + 1 < clickedAt.size() ? clickedAt[i + 1] : end;
        const auto loadAt = loadedAt[i];
        if (loadAt == notHeard || loadAt + seconds (0.35) > nextAt)
        {
            ADD_FAILURE() << "the host heard of no value the load set, or too late to hear its dip before the next click";
            continue;
        }
        const auto loadEnd = std::min (std::max (at + seconds (1.0), loadAt + seconds (0.5)), nextAt);
        const auto steadyBefore = test_support::largestStep (output, at - seconds (0.5), at);
        const auto steadyAfter = test_support::largestStep (output, nextAt - seconds (0.5), nextAt);
        const auto duringLoad = test_support::largestStep (output, at, loadEnd);
        EXPECT_LE (duringLoad, 2.0f * std::max (steadyBefore, steadyAfter))
            << "steady " << steadyBefore << " before, " << steadyAfter << " after; at "
            << (double) (test_support::largestStepAt (output, at, loadEnd) - at) / 48.0 << " ms after the click";
        const auto dips = test_support::countDips (test_support::windowLevels (output, loadAt, loadAt + seconds (0.35)));
        EXPECT_EQ (dips.count, 1) << "lowest " << dips.lowestDecibels << " dB";
        if (std::getenv ("KV_TRACE_LOADS") != nullptr)
        {
            std::printf ("  levels (dB) from the click:");
            for (auto level : test_support::windowLevels (output, at - seconds (0.3), at + seconds (1.0)))
                std::printf (" %.0f", test_support::toDecibels (level));
            std::printf ("\n");
        }
        std::printf ("click %2zu: step %.3f (steady %.3f, %.3f), dips %d, lowest %.1f dB, load heard %.0f ms after the release\n",
                     i, duringLoad, steadyBefore, steadyAfter, dips.count, dips.lowestDecibels,
                     ((double) loadAt - (double) releasedAt[i]) / 48.0);
    }
    plugin->stop();
}
