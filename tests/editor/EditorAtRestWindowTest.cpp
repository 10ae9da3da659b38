// The real editor at rest, in a host-like window of the display with audio running: an idle editor
// repaints no widget whose value did not change and keeps no text field (whose caret timers and
// desktop-wide pointer poll run for its whole life) while the save panel is closed; a path that
// plays repaints only what moves, only around it, and leaves no stale pixel behind; a hidden editor
// paints nothing and runs no timer of its own but the refresh tick, resting, which still hands the
// engine the work waiting for it and is back at its full rate by the first paint once the window
// shows. Repaints are counted per component by a hook on every component of the editor.
#include "editor/EditorRig.h"
#include "engine/KinoraProcessor.h"
#include "engine/movement/VirodudiProcessor.h"
#include "framework/zod_gui/RefreshTick.h"
#include "presetui/PresetSaveAndClearPanels.h"
#include "support/RepaintCounter.h"
#include "support/TestClock.h"
#include "support/TimerRegistry.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

namespace
{
using editor_test::EditorRig;

// Blocks of silence or of noise at the block rate, as a sound card asks for them.
class RestAudio
{
public:
    explicit RestAudio (juce::AudioProcessor& p) : processor (p), thread ([this] { run(); }) {}
    ~RestAudio() { stop(); }

    void stop()
    {
        if (! thread.joinable())
            return;
        running = false;
        thread.join();
    }

    std::atomic<bool> noise { false };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (57);
        const auto period = std::chrono::duration<double> (blockSize / 48000.0);
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            buffer.clear();
            if (noise)
                for (int c = 0; c < 2; ++c)
                    for (int s = 0; s < blockSize; ++s)
                        buffer.setSample (c, s, 0.25f * (2.0f * random.nextFloat() - 1.0f));
            processor.processBlock (buffer, midi);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    static constexpr int blockSize = 512;
    juce::AudioProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread;
};

// The host's window, which the editor's own window lives in, as a plug-in's view does.
struct RestHostWindow : juce::Component
{
    RestHostWindow()
    {
        setOpaque (true);
        setBounds (40, 40, 1300, 820);
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        setVisible (true);
    }

    ~RestHostWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
};

class EditorAtRestWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no display: the test command runs this under Xvfb";

        rig.processor->setRateAndBufferSizeDetails (48000.0, 512);
        rig.processor->prepareToPlay (48000.0, 512);
        editor_test::restore (*rig.processor, editor_test::stateWith (*rig.processor, 1.0, true, false));

        auto& editor = rig.openEditor();
        rig.inner().getOnboarding().setVisible (false);
        editor.setTopLeftPosition (0, 0);
        editor.addToDesktop (juce::ComponentPeer::windowIgnoresKeyPresses, host.getWindowHandle());
        editor.setVisible (true);
        ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return editor.isShowing(); }));

        // Two of the Effects page's knobs assigned: one to the first macro, one to the follower.
        auto& matrix = rig.inner().getMappingMatrixGui();
        auto& delay = rig.inner().getEffectsPage().delayOneGui;
        macroKnob = delay.sliderWidgets[delay::feedbackLeft];
        followerKnob = delay.sliderWidgets[delay::modDepth];
        for (auto [knob, source] : { std::pair<juce::Slider*, int> { macroKnob, 0 }, { followerKnob, 6 } })
            matrix.assignGuis[knob->getComponentID().getIntValue() - 1]->makeAssignation (source);

        // The shared pointer rests away from the window, and the page stays out of clean mode, which
        // would hide controls after five seconds away: the clock it counts with stands still.
        rig.inner().getHexagon().cleanModeUtility.setClock (&test_support::TestClock::now);
        juce::Desktop::setMousePosition ({ 1900, 1190 });
        counter = std::make_unique<test_support::RepaintCounter> (editor);
    }

    void TearDown() override
    {
        audio.reset();
        counter.reset();
        rig.closeEditor();
    }

    static void runFor (int milliseconds) { test_support::pumpMessagesUntil ([] { return false; }, milliseconds); }

    // Counts afresh over the time given. Components made since are hooked first, and the repaint
    // that hooking them brings is left out.
    void countFor (int milliseconds)
    {
        counter->hookNewComponents();
        runFor (100);
        counter->reset();
        runFor (milliseconds);
    }

    // The follower's threshold knob, ringed by the follower's level.
    juce::Component* followerThreshold()
    {
        auto& panel = dynamic_cast<VirodudiComponent::FollowerModulationPanel&> (rig.inner().getHexagon().modulationPanels[6]);
        return panel.followerGui.sliderWidgets[sidechain::threshold];
    }

    // Until a quarter of a second passes with no repaint asked for.
    bool settles()
    {
        return test_support::pumpMessagesUntil ([&]
        {
            countFor (250);
            return counter->totalRequests() == 0;
        }, 20000);
    }

    std::string requesters()
    {
        std::string text;
        for (auto* c : counter->requesters())
            text += "\n  " + test_support::RepaintCounter::describe (*c) + " " + counter->counts().at (c).largest.toString().toStdString();
        return text;
    }

    void playALine()
    {
        auto path = std::make_unique<movement::DrawnPath>();
        path->points.push_back ({ -0.6f, -0.2f, -0.6f, -0.2f, 0.0f, true });
        path->points.push_back ({ 0.6f, 0.3f, 0.0f, 0.0f, 0.0f, true });
        path->rebuildFromPoints();
        ASSERT_TRUE (engine().loadDrawnPath (std::move (path)));
        rig.processor->parameters.getParameter ("timelineplay")->setValueNotifyingHost (1.0f);
    }

    VirodudiProcessor& engine() { return *rig.processor->virodudiProcessor; }

    std::vector<uint8_t> editorPixels()
    {
        const auto area = rig.editor->getScreenBounds();
        return test_support::captureScreen (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    }

    // The timers a live text field brings: its caret's, its text holder's and the desktop's pointer
    // poll for its clicks outside.
    static std::string textFieldTimers()
    {
        std::string found;
        for (const auto& timer : test_support::timers::running())
            if (timer.type.find ("TextEditor") != std::string::npos || timer.type.find ("CaretComponent") != std::string::npos
                || timer.type == "juce::Desktop")
                found += "\n  " + timer.type;
        return found;
    }

    int textFieldsInEditor() const
    {
        int fields = 0;
        std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
        {
            fields += dynamic_cast<juce::TextEditor*> (&c) != nullptr ? 1 : 0;
            for (auto* child : c.getChildren())
                visit (*child);
        };
        visit (*rig.editor);
        return fields;
    }

    RestHostWindow host;
    EditorRig rig;
    std::unique_ptr<RestAudio> audio;
    std::unique_ptr<test_support::RepaintCounter> counter;
    juce::Slider* macroKnob = nullptr;
    juce::Slider* followerKnob = nullptr;
};
} // namespace

TEST_F (EditorAtRestWindow, AnIdleEditorRepaintsOnlyTheWidgetsWhoseValueMoved)
{
    audio = std::make_unique<RestAudio> (*rig.processor);

    // Silence: nothing the editor shows moves, so nothing is repainted and nothing painted.
    ASSERT_TRUE (settles()) << requesters();
    countFor (2000);
    EXPECT_EQ (counter->totalRequests(), 0) << requesters();
    EXPECT_EQ (counter->paintsOf (rig.inner()), 0);

    // Noise: the meters and the ring of the knob assigned to the follower move; the macro's ring, at
    // rest, does not, nor does the follower's threshold ring while its panel is closed.
    audio->noise = true;
    runFor (300);
    countFor (2000);
    auto& hexagon = rig.inner().getHexagon();
    ASSERT_FALSE (followerThreshold()->isShowing());
    const std::set<const juce::Component*> moving { hexagon.inputMeter.get(), hexagon.outputMeter.get(), followerKnob };
    for (auto* c : counter->requesters())
        EXPECT_TRUE (moving.count (c) > 0) << test_support::RepaintCounter::describe (*c) << " repainted at rest";
    for (auto* c : moving)
        EXPECT_GT (counter->requestsOf (*c), 0) << test_support::RepaintCounter::describe (*c) << " did not follow its level";
    EXPECT_EQ (counter->requestsOf (*macroKnob), 0);

    // Its panel open, the threshold ring follows the level too.
    hexagon.modulationPanels[6].setVisible (true);
    ASSERT_TRUE (followerThreshold()->isShowing());
    countFor (1000);
    EXPECT_GT (counter->requestsOf (*followerThreshold()), 0) << "the threshold ring did not follow its level";
    hexagon.modulationPanels[6].setVisible (false);
}

TEST_F (EditorAtRestWindow, AnIdleEditorKeepsNoTextFieldWhileTheSavePanelIsClosed)
{
    EXPECT_EQ (textFieldsInEditor(), 0);
    EXPECT_EQ (textFieldTimers(), "");

    // The save panel makes its name field, with the field's timers, and takes both away again.
    auto& save = *rig.inner().getPresetSaveWindow();
    save.setVisible (true);
    ASSERT_NE (save.getNameEditor(), nullptr);
    EXPECT_EQ (textFieldsInEditor(), 1);
    EXPECT_NE (textFieldTimers(), "");
    save.getCancelButton().triggerClick();
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return ! save.isVisible(); }));
    EXPECT_EQ (textFieldsInEditor(), 0);
    EXPECT_EQ (textFieldTimers(), "");
}

TEST_F (EditorAtRestWindow, APlayingPathRepaintsOnlyWhatMovesOnlyAroundItAndLeavesNoStalePixel)
{
    playALine();
    audio = std::make_unique<RestAudio> (*rig.processor);
    audio->noise = true;
    runFor (1000);
    countFor (2000);

    auto& hexagon = rig.inner().getHexagon();
    std::set<const juce::Component*> moving { &hexagon.magnetSurface, hexagon.inputMeter.get(), hexagon.outputMeter.get(),
                                              macroKnob, followerKnob, followerThreshold() };
    for (auto* spoke : hexagon.sliders)
        moving.insert (spoke);
    for (auto* c : counter->requesters())
        EXPECT_TRUE (moving.count (c) > 0) << test_support::RepaintCounter::describe (*c) << " repainted while the path plays";
    EXPECT_GT (counter->requestsOf (hexagon.magnetSurface), 0) << "the cursor did not move";
    EXPECT_GT (counter->requestsOf (*macroKnob), 0) << "the macro's ring did not follow it";

    // A handle repaints the stretch of track it crossed, a band across the spoke's middle; the
    // magnet the area of its rings.
    int spokesMoved = 0;
    for (auto* spoke : hexagon.sliders)
    {
        if (counter->requestsOf (*spoke) == 0)
            continue;
        ++spokesMoved;
        const auto largest = counter->counts().at (spoke).largest;
        EXPECT_LE (largest.getHeight(), 30) << largest.toString();
        EXPECT_LT (largest.getWidth(), spoke->getWidth() / 2) << largest.toString();
    }
    EXPECT_GT (spokesMoved, 0) << "no handle moved";
    const auto magnet = hexagon.magnetSurface.getMagnetArea ({ 400.0f, 400.0f });
    EXPECT_LE (counter->counts().at (&hexagon.magnetSurface).largest.getWidth(), magnet.getWidth());

    // Frozen where it is: what the partial repaints left on the screen is what a whole repaint draws.
    audio->stop();
    ASSERT_TRUE (settles()) << requesters();
    const auto partial = editorPixels();
    ASSERT_FALSE (partial.empty());
    const int paintsBefore = counter->paintsOf (rig.inner());
    rig.editor->repaint();
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return counter->paintsOf (rig.inner()) > paintsBefore; }));
    runFor (100);
    EXPECT_TRUE (editorPixels() == partial) << "a repaint left stale pixels";
}

TEST_F (EditorAtRestWindow, AHiddenEditorPaintsNothingRunsNoTimerOfItsOwnButTheRefreshTickAndHandsOverTheEnginesWork)
{
    playALine();
    audio = std::make_unique<RestAudio> (*rig.processor);
    audio->noise = true;
    runFor (500);

    // The host hides its window; the editor's own window inside it is not told.
    host.setVisible (false);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return ! zod::gui::RefreshTick::windowShows (*rig.editor); }))
        << "the X server never showed the host's window unmapped";
    countFor (2000);
    EXPECT_EQ (counter->totalRequests(), 0) << requesters();
    EXPECT_EQ (counter->paintsOf (rig.inner()), 0);

    // Running: JUCE's own timers, the engine's (which run without an editor too) and the refresh
    // tick, resting while the audio flows: none of ours more than ten times a second, and no text
    // field's.
    const std::set<std::string> allowed { "zod::gui::RefreshTick", "KinoraDelay", "VirodudiProcessor" };
    const auto running = test_support::timers::running();
    for (const auto& timer : running)
    {
        const bool juces = timer.type.rfind ("juce::", 0) == 0;
        EXPECT_TRUE (allowed.count (timer.type) > 0 || juces)
            << timer.type << " runs while the editor is hidden\n" << test_support::timers::describe (running);
        if (! juces)
            EXPECT_GE (timer.intervalMs, 100) << timer.type << " runs at " << 1000 / juce::jmax (1, timer.intervalMs)
                                               << " Hz while the editor is hidden";
    }
    EXPECT_EQ (textFieldTimers(), "");
    EXPECT_TRUE (zod::gui::RefreshTick::isResting());

    // Shown again, it paints, and by then the displays follow at the full rate.
    const int paints = counter->paintsOf (rig.inner());
    host.setVisible (true);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return counter->paintsOf (rig.inner()) > paints; }));
    EXPECT_FALSE (zod::gui::RefreshTick::isResting());

    // Hidden again: with no audio block for 301 ms, the tick hands the engine a Delete Path waiting
    // for it.
    host.setVisible (false);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return zod::gui::RefreshTick::isResting(); }));
    audio->stop();
    ASSERT_TRUE (engine().hasDrawPath());
    engine().deleteDrawPath();
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return ! engine().hasDrawPath(); }));
    EXPECT_FALSE (zod::gui::RefreshTick::isResting()) << "the hand-over waits on a resting tick";
}

TEST_F (EditorAtRestWindow, AHiddenEditorsLevelsAreNotComputedUntilItShowsAgain)
{
    audio = std::make_unique<RestAudio> (*rig.processor);
    audio->noise = true;
    auto& level = rig.processor->inputMeter.value;
    const auto moves = [&]
    {
        const float before = level.load();
        return test_support::pumpMessagesUntil ([&] { return level.load() != before; }, 1000);
    };
    ASSERT_TRUE (moves()) << "the input meter does not follow the noise while the editor shows";

    // The host unmaps its window: the blocks stop computing what only the editor shows.
    host.setVisible (false);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return ! moves(); }, 10000))
        << "the input meter's level is still computed while the editor is hidden";

    host.setVisible (true);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return moves(); }));
}
