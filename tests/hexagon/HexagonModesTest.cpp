// The hexagon page at run time, driven through the movement page's real toggles: the three
// interaction modes, the Record/Draw and tool handlers, Play, the 30 Hz tick, the `r` key, the
// main tooltip box's blur rectangle and clean mode.
#include "tests/hexagon/HexagonPageRig.h"
#include "hexagon/DrawingSurface.h"
#include "support/TestClock.h"

using hexagon_test::PageRig;
using test_support::TestClock;

namespace
{
// These are the three interaction modes. The first test checks that exactly one of them holds at a
// time.
enum class Mode
{
    drawing,
    sliders,
    magnet
};

// This is the label for SCOPED_TRACE. Anything that is neither drawing nor sliders reads as
// magnet.
const char* name (Mode m)
{
    return m == Mode::drawing ? "drawing" : m == Mode::sliders ? "sliders" : "magnet";
}
} // namespace

// For each case, the rig sets the page's visibility, then Record or Draw, then the tool toggle,
// then Select. The test then checks which mode holds, which layer is hit at page point 540, 400,
// and what the magnet surface, the engine and the arm button report.
TEST (HexagonModes, ExactlyOneModeHoldsAndItsLayerTakesTheClicks)
{
    PageRig rig;
    auto& page = rig.page();
    auto& arm = rig.timelineButton (timeline::armRecord);

    struct Case
    {
        bool record;
        int tool;
        bool select, pathsShown;
        Mode expected;
    };
    // In Record, Select on gives the sliders and Select off gives the magnet. In Draw, any tool
    // except the magnet gives drawing, whatever Select says.
    const Case cases[] = {
        { true, timeline::drawToolAdd, false, true, Mode::magnet },
        { true, timeline::drawToolAdd, true, true, Mode::sliders },
        { false, timeline::drawToolAdd, false, true, Mode::drawing },
        // Select stays without effect while a drawing tool is chosen in Draw.
        { false, timeline::drawToolAdd, true, true, Mode::drawing },
        { false, timeline::drawToolSelect, true, true, Mode::drawing },
        { false, timeline::drawToolDelete, false, true, Mode::drawing },
        { false, timeline::drawToolCircle, false, true, Mode::drawing },
        // The magnet tool hands the hexagon back to the magnet or the sliders.
        { false, timeline::drawToolMagnet, false, true, Mode::magnet },
        { false, timeline::drawToolMagnet, true, true, Mode::sliders },
        { true, timeline::drawToolMagnet, true, false, Mode::sliders },
        { true, timeline::drawToolMagnet, false, false, Mode::magnet },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.record ? "Record" : "Draw") + ", tool toggle " + juce::String (c.tool) + ", select "
                      + juce::String ((int) c.select) + ", page " + juce::String ((int) c.pathsShown) + " -> " + name (c.expected));
        // The cases run one after another on one page. Because all four inputs are set on every
        // pass, no case depends on the toggles left by the case before it.
        page.displayPaths (c.pathsShown);
        rig.chooseRecord (c.record);
        rig.chooseTool (c.tool);
        rig.setSelect (c.select);

        // This counts the active modes. Any total other than 1 means the page's three flags
        // disagree.
        const int holding = (page.isDrawingActive() ? 1 : 0) + (page.areSlidersActive() ? 1 : 0) + (page.isMagnetActive() ? 1 : 0);
        EXPECT_EQ (holding, 1);
        EXPECT_EQ (page.isDrawingActive(), c.expected == Mode::drawing);
        EXPECT_EQ (page.areSlidersActive(), c.expected == Mode::sliders);
        EXPECT_EQ (rig.surface().magnetActive, c.expected == Mode::magnet);
        // The engine keeps its own atomic slider flag, read here with load(), and it must match
        // the page's mode.
        EXPECT_EQ (rig.engine().slidersActive.load(), c.expected == Mode::sliders);
        // The arm button is disabled only in sliders mode.
        EXPECT_EQ (arm.isEnabled(), c.expected != Mode::sliders);

        // The component under page point 540, 400 shows which layer takes the clicks there in this
        // mode.
        auto* hit = page.getComponentAt (540, 400);
        if (c.expected == Mode::magnet)
            EXPECT_EQ (hit, &rig.surface());
        if (c.expected == Mode::sliders)
            EXPECT_TRUE (hit == &page.sliderOverlay || page.sliderOverlay.isParentOf (hit));
        if (c.expected != Mode::magnet)
            EXPECT_NE (hit, &rig.surface());
        EXPECT_EQ (page.sliderOverlay.isVisible(), c.expected == Mode::sliders);
        auto& drawing = *page.drawingSurface;
        // The drawing surface stays visible in Draw with the page shown even when another layer
        // takes the clicks, as with the magnet tool.
        EXPECT_EQ (drawing.isVisible(), ! c.record && c.pathsShown);
        if (c.expected == Mode::drawing)
            EXPECT_TRUE (hit == &drawing || drawing.isParentOf (hit));
        else
            EXPECT_FALSE (hit == &drawing || drawing.isParentOf (hit));
        // The recording shows only in Record with the movement page open.
        EXPECT_EQ (rig.surface().showRecordedPath, c.pathsShown && c.record);
    }
}

// Recording stays armed only with the movement page open, Record chosen and the sliders inactive.
TEST (HexagonModes, RecordingIsDisarmedWhereItCannotRecord)
{
    PageRig rig;
    auto& page = rig.page();
    auto& arm = rig.timelineButton (timeline::armRecord);

    page.displayPaths (true);
    rig.chooseRecord (true);
    rig.chooseTool (timeline::drawToolAdd);
    // Arming goes through sendNotification, so the page's handlers run as they would for a click.
    arm.setToggleState (true, juce::sendNotification);
    rig.setSelect (false);
    EXPECT_TRUE (arm.getToggleState());

    // Turning the sliders on disarms recording.
    rig.setSelect (true);
    EXPECT_FALSE (arm.getToggleState());

    rig.setSelect (false);
    arm.setToggleState (true, juce::sendNotification);
    // Switching from Record to Draw disarms recording as well.
    rig.chooseRecord (false);
    EXPECT_FALSE (arm.getToggleState());

    // Closing the movement page makes the magnet the drawing tool and disarms.
    rig.chooseRecord (true);
    arm.setToggleState (true, juce::sendNotification);
    page.displayPaths (false);
    // Hiding the page switches the tool toggle to the magnet.
    EXPECT_TRUE (rig.timelineToggle (timeline::drawToolMagnet).getToggleState());
    EXPECT_FALSE (arm.getToggleState());
    // The parameter follows the button: timelinearmRecord reads 0 after the disarm.
    EXPECT_EQ (rig.get ("timelinearmRecord"), 0.0f);
    // The magnet tool's choice is also written to the processor's non-audio values, not only to
    // the toggle.
    EXPECT_TRUE ((bool) editor_test::nonAudioValues (*rig.processor)["timelinedrawToolMagnet"]);
}

// Play and Record exclude each other; the magnet surface knows when the path plays.
TEST (HexagonModes, PlayDisarmsRecordingAndShowsTheMagnetWhilePlaying)
{
    PageRig rig;
    auto& page = rig.page();
    auto& arm = rig.timelineButton (timeline::armRecord);
    auto& play = rig.timelineButton (timeline::play);

    page.displayPaths (true);
    rig.chooseRecord (true);
    arm.setToggleState (true, juce::sendNotification);
    // Turning Play on while armed disarms recording and tells the magnet surface that the path is
    // playing.
    play.setToggleState (true, juce::sendNotification);
    EXPECT_FALSE (arm.getToggleState());
    EXPECT_TRUE (rig.surface().playing);

    // Our own Play button goes through the same parameter.
    page.playButton.setToggleState (false, juce::sendNotification);
    // The timeline's own Play button follows the page's button off, and the surface stops playing.
    EXPECT_FALSE (play.getToggleState());
    EXPECT_FALSE (rig.surface().playing);
}

// The timeline's enablement follows the movement page's one rule (Play's enablement); the wrapper
// only tells the timeline which path plays.
TEST (HexagonModes, TheRecordDrawWrapperRunsThePagesHandlerFirstAndTellsTheTimelineTheMode)
{
    // The movement page, the general GUI and the matrix are built by hand so that they outlive the
    // page, which can then be created and destroyed on its own.
    editor_test::EditorRig rig;
    auto& tree = rig.processor->parameters;
    auto* configuration = getKinoraConfiguration (tree);
    HexagonParametersPanel movementPage (tree);
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General> generalGui (configuration->general, tree, nullptr, {});
    zod::synth::MappingMatrixGui matrix (*rig.processor, nullptr);

    auto& draw = *movementPage.timelineGui.buttonWidgets[timeline::draw];
    auto& timelineEditor = *movementPage.timelineEditor;
    std::vector<bool> timelineEnabledSeenByPage;
    // This handler is set before the page exists, so the page wraps it. Each call records whether
    // the timeline was enabled when the handler ran.
    draw.onClick = [&] { timelineEnabledSeenByPage.push_back (timelineEditor.isEnabled()); };

    // Constructing the page wraps Draw's handler and runs it once.
    auto page = std::make_unique<VirodudiComponent> (tree, nullptr, movementPage.virodudiGui, movementPage.timelineGui, generalGui,
                                                     &timelineEditor, matrix);
    // Run once at setup: Draw is the default choice.
    ASSERT_EQ (timelineEnabledSeenByPage.size(), 1u);
    EXPECT_TRUE (timelineEditor.isDrawMode());
    // This is the enablement before any toggle, and the wrapper must leave it unchanged.
    const bool enabled = timelineEditor.isEnabled();

    draw.setToggleState (true, juce::sendNotification);
    ASSERT_EQ (timelineEnabledSeenByPage.size(), 2u);
    // Seeing the same value as before shows that the wrapped handler ran before the wrapper
    // switched the timeline's mode.
    EXPECT_EQ (timelineEnabledSeenByPage.back(), enabled) << "the page's handler ran before the wrapper's own work";
    EXPECT_FALSE (timelineEditor.isDrawMode());
    EXPECT_EQ (timelineEditor.isEnabled(), enabled) << "only the page's rule enables the timeline";

    draw.setToggleState (false, juce::sendNotification);
    // Turning draw off puts the timeline back in draw mode, with its enablement still unchanged.
    EXPECT_TRUE (timelineEditor.isDrawMode());
    EXPECT_EQ (timelineEditor.isEnabled(), enabled);

    // Gone, the page leaves the movement page's own handlers in place and none of its own.
    page.reset();
    draw.setToggleState (true, juce::sendNotification);
    // The count is 4: the setup run, the two toggles and this one, which the original handler
    // handles alone now that the page is gone.
    EXPECT_EQ (timelineEnabledSeenByPage.size(), 4u);
    auto& play = *movementPage.timelineGui.buttonWidgets[timeline::play];
    auto& arm = *movementPage.timelineGui.buttonWidgets[timeline::armRecord];
    ASSERT_NE (play.onClick, nullptr);
    arm.setToggleState (true, juce::sendNotification);
    play.setToggleState (true, juce::sendNotification);
    // Arming and then playing disarms again, through the movement page's own Play handler.
    EXPECT_FALSE (arm.getToggleState()) << "the movement page's own Play rule is back";
    play.setToggleState (false, juce::sendNotification);
    // Destroying the page leaves these slider and button handlers null.
    for (auto index : { virodudi::range, virodudi::strength })
        EXPECT_EQ (movementPage.virodudiGui.sliderWidgets[index]->onValueChange, nullptr);
    for (auto index : { virodudi::constantMagnet, virodudi::clickOnMagnet, virodudi::clickOffMagnet })
        EXPECT_EQ (movementPage.virodudiGui.buttonWidgets[index]->onClick, nullptr);

    // Toggles whose managers held callbacks into the page do nothing now.
    for (int t = timeline::pathLineOrCircle; t <= timeline::drawToolCircle; ++t)
    {
        auto& toggle = *movementPage.timelineGui.nonAudioToggles[t];
        // Each toggle from pathLineOrCircle to drawToolCircle is flipped with notification. The
        // page's callbacks are gone, so none of these flips may reach it.
        toggle.setToggleState (! toggle.getToggleState(), juce::sendNotification);
    }
    // The range slider and Play are driven the same way. There is nothing to check except that
    // these calls complete.
    movementPage.virodudiGui.sliderWidgets[virodudi::range]->setValue (0.9, juce::sendNotificationSync);
    movementPage.timelineGui.buttonWidgets[timeline::play]->setToggleState (true, juce::sendNotification);
}

TEST (HexagonModes, ToolTogglesChooseTheSurfaceToolAndLineOrCircleOnlyForAdd)
{
    PageRig rig;
    auto& surface = *rig.page().drawingSurface;
    auto& lineOrCircle = rig.timelineToggle (timeline::pathLineOrCircle);
    // Each tool toggle maps to one surface tool, and the magnet toggle maps to NoTool.
    const std::pair<int, DrawingSurface::ToolEnum> tools[] = { { timeline::drawToolMagnet, DrawingSurface::NoTool },
                                                               { timeline::drawToolSelect, DrawingSurface::SelectPoints },
                                                               { timeline::drawToolAdd, DrawingSurface::AddPoints },
                                                               { timeline::drawToolDelete, DrawingSurface::RemovePoints },
                                                               { timeline::drawToolCircle, DrawingSurface::ResizePath } };
    for (const auto& [toggle, tool] : tools)
    {
        rig.chooseTool (toggle);
        EXPECT_EQ (surface.getCurrentTool(), tool) << toggle;
        // pathLineOrCircle is enabled only while the Add tool is chosen.
        EXPECT_EQ (lineOrCircle.isEnabled(), toggle == timeline::drawToolAdd) << toggle;
    }

    // "pathLineOrCircle" switches the Add tool between lines and circles, whichever tool is chosen.
    for (bool circles : { true, false, true })
    {
        lineOrCircle.setToggleState (circles, juce::sendNotification);
        // The change reaches the Add tool only through queued messages, so messages are pumped
        // before isCircleMode is read.
        test_support::pumpMessages (50);
        EXPECT_EQ (surface.getAddTool().isCircleMode(), circles);
    }
}

// The engine shares the drawing surface from the start and keeps it once the editor has closed;
// the page's tick hands the timeline's breakpoints to the surface.
TEST (HexagonModes, TheDrawingSurfaceGoesToTheEngineAndShowsTheTimeline)
{
    PageRig rig;
    // A weak_ptr adds no owner, so a count of 2 means the page and the engine share the surface.
    std::weak_ptr<DrawingSurface> shared = rig.page().drawingSurface;
    EXPECT_EQ (shared.use_count(), 2) << "the page and the engine";

    ASSERT_NE (rig.movementPage().timelineEditor, nullptr);
    // The timeline editor is given a size before the wait for its published curve.
    rig.movementPage().timelineEditor->setBounds (0, 0, 347, 68);
    // The engine's 4 Hz timer loads its curve into the timeline editor, which publishes it.
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return shared.lock()->getTimelinePath() != nullptr; }, 30000));
    EXPECT_FALSE (shared.lock()->getTimelinePath()->empty());

    rig.closeEditor();
    // Once the editor has closed, the engine still owns the surface, so the weak_ptr has not
    // expired.
    EXPECT_FALSE (shared.expired());
}

// At open, the cursor image shows the stored activation mode.
TEST (HexagonModes, TheActivationImageFollowsTheStoredModeFromTheStart)
{
    PageRig rig;
    const struct
    {
        const char* id;
        int mode;
    } cases[] = { { "hexclickOnMagnet", 1 }, { "hexclickOffMagnet", 2 }, { "hexconstantMagnet", 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        rig.closeEditor();
        // Exactly one of the three mode parameters is set to 1, with the editor closed, so the
        // page reads the stored mode when it opens.
        for (auto* id : { "hexconstantMagnet", "hexclickOnMagnet", "hexclickOffMagnet" })
            rig.set (id, juce::String (id) == c.id ? 1.0f : 0.0f);
        rig.open();
        // constantMagnet maps to 0, clickOnMagnet to 1 and clickOffMagnet to 2.
        EXPECT_EQ (rig.surface().activationMode, c.mode);
    }

    // Switching a mode on sets it; switching the last click mode off brings the constant magnet back.
    rig.virodudiButton (virodudi::clickOffMagnet).setToggleState (true, juce::sendNotification);
    EXPECT_EQ (rig.surface().activationMode, 2);
    rig.virodudiButton (virodudi::clickOffMagnet).setToggleState (false, juce::sendNotification);
    // Turning off the only click mode turns constantMagnet back on and sets the mode to 0.
    EXPECT_TRUE (rig.virodudiButton (virodudi::constantMagnet).getToggleState());
    EXPECT_EQ (rig.surface().activationMode, 0);
}

TEST (HexagonModes, TheTickDisablesPlayWhenNothingCanPlay)
{
    PageRig rig;
    auto& page = rig.page();
    std::vector<TimestampedPosition> gesture;
    for (int i = 0; i < 64; ++i)
        gesture.push_back ({ -0.5f + (float) i / 64.0f, 0.0f, i * PageRig::blockSize, (float) i / 64.0f, false });
    ASSERT_TRUE (rig.engine().loadRecording (gesture, PageRig::sampleRate));
    // One processed block lets the engine take up the loaded gesture, giving a recorded path but
    // no drawn one.
    rig.processBlock();
    ASSERT_TRUE (rig.engine().hasRecordedPath());
    ASSERT_FALSE (rig.engine().hasDrawPath());

    // The page's 30 Hz tick follows; its turns are counted by a timer of the same period, which a
    // loaded machine slows as it slows the page's.
    constexpr int tick = 1000 / VirodudiComponent::timerHz;
    rig.chooseRecord (true);
    rig.set ("timelineplay", 1.0f);
    // In Record a recorded path exists, so Play must become enabled within 3 turns.
    EXPECT_TRUE (test_support::pumpMessagesUntilOrTurns ([&] { return page.playButton.isEnabled(); }, tick, 3));
    // Two more turns show that the tick does not turn Play back off, and timelineplay stays at 1.
    test_support::pumpMessagesForTurns (tick, 2);
    EXPECT_TRUE (page.playButton.isEnabled());
    EXPECT_EQ (rig.get ("timelineplay"), 1.0f);

    // Draw with no drawn path: off within one 30 Hz tick.
    rig.chooseRecord (false);
    // In Draw there is no drawn path, so the tick sets timelineplay to 0, disables the button and
    // stops the surface.
    EXPECT_TRUE (test_support::pumpMessagesUntilOrTurns ([&] { return rig.get ("timelineplay") == 0.0f; }, tick, 2));
    EXPECT_FALSE (page.playButton.isEnabled());
    EXPECT_FALSE (rig.surface().playing);

    rig.chooseRecord (true);
    // Back in Record, Play is enabled again within 6 turns.
    EXPECT_TRUE (test_support::pumpMessagesUntilOrTurns ([&] { return page.playButton.isEnabled(); }, tick, 6));
}

TEST (HexagonModes, TheTickShowsChannelValuesAndWhichMacrosDriveSomething)
{
    PageRig rig;
    auto& page = rig.page();
    auto& kinora = *rig.processor->kinoraProcessor;
    auto& matrix = rig.inner().getMappingMatrixGui();

    // There is one value per spoke, including both ends, 0 and 1.
    const float values[] = { 0.1f, 0.9f, 0.35f, 0.0f, 1.0f, 0.62f };
    for (int i = 0; i < 6; ++i)
        kinora.setChannelValue (i, values[i]);
    // assignGuis 3 assigns to macro 1, and assignGuis 40 and 41 to macro 4, so only spokes 1 and 4
    // drive something.
    matrix.assignGuis[3]->makeAssignation (1);
    matrix.assignGuis[40]->makeAssignation (4);
    matrix.assignGuis[41]->makeAssignation (4);

    // The wait lasts until every spoke's display slider shows its channel's value, within 1e-6.
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&]
    {
        for (auto* spoke : page.sliders)
            if (std::abs (spoke->displaySlider.getValue() - values[spoke->getIndex()]) > 1.0e-6)
                return false;
        return true;
    }, 500));

    // Two of the page's ticks, counted by a timer of the same period.
    const auto twoTicks = [] { test_support::pumpMessagesForTurns (1000 / VirodudiComponent::timerHz, 2); };
    twoTicks();
    for (auto* spoke : page.sliders)
        EXPECT_EQ ((bool) spoke->getIdleSlider().getProperties()["Active"], spoke->getIndex() == 1 || spoke->getIndex() == 4)
            << spoke->getIndex();

    // Removing macro 1's only assignment clears its flag, while macro 4 still has two.
    matrix.assignGuis[3]->makeAssignation (-1);
    twoTicks();
    EXPECT_FALSE ((bool) page.sliders[1]->getIdleSlider().getProperties()["Active"]);
    EXPECT_TRUE ((bool) page.sliders[4]->getIdleSlider().getProperties()["Active"]);
}

TEST (HexagonModes, TheGlobalSwitchOffOrNoAudioShowsTheBypassedStateAndTheNormalPointer)
{
    PageRig rig;
    rig.closeEditor();
    // The clock is replaced before opening, so the no-audio check measures TestClock time.
    rig.processor->setMillisecondClock (&TestClock::now);
    rig.open();
    auto& surface = rig.surface();
    // Two of the page's ticks, counted by a timer of the same period.
    const auto twoTicks = [] { test_support::pumpMessagesForTurns (1000 / VirodudiComponent::timerHz, 2); };
    // A block has just been processed, so audio is arriving and the bypassed state is not shown.
    rig.processBlock();
    twoTicks();
    ASSERT_FALSE (rig.page().isBypassShown());
    EXPECT_FALSE (surface.bypassed);

    // After 301 on TestClock with no block processed, the page shows bypassed and the surface
    // gives the normal pointer.
    TestClock::advance (301);
    twoTicks();
    EXPECT_TRUE (rig.page().isBypassShown());
    EXPECT_TRUE (surface.bypassed);
    EXPECT_EQ (surface.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    // A fresh block clears the bypassed state.
    rig.processBlock();
    twoTicks();
    EXPECT_FALSE (surface.bypassed);

    // generalbypass at 0 shows bypassed even though no clock time has passed since the last block.
    // Setting it to 1 and processing a block clears it.
    rig.set ("generalbypass", 0.0f);
    twoTicks();
    EXPECT_TRUE (surface.bypassed);
    EXPECT_EQ (surface.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    rig.set ("generalbypass", 1.0f);
    rig.processBlock();
    twoTicks();
    EXPECT_FALSE (surface.bypassed);
}

TEST (HexagonModes, TheRKeyArmsRecordingOnlyWhereRecordingCanBeArmed)
{
    PageRig rig;
    auto& page = rig.page();
    auto& arm = rig.timelineButton (timeline::armRecord);
    page.displayPaths (true);

    // Plain r, r with Shift, and an unrelated key.
    const juce::KeyPress r ('r'), shiftR ('r', juce::ModifierKeys::shiftModifier, 0), x ('x');
    struct Case
    {
        const char* name;
        bool record, select;
        juce::KeyPress key;
        bool toggles, handled;
    };
    // r toggles arming only in Record with the magnet. In Draw or with the sliders on, it is
    // consumed with no effect. Shift+r and other keys are not handled.
    const Case cases[] = {
        { "Record, magnet", true, false, r, true, true },
        { "Draw", false, false, r, false, true },
        { "Record, sliders active", true, true, r, false, true },
        { "Shift+r", true, false, shiftR, false, false },
        { "another key", true, false, x, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The magnet tool is chosen every time, so only Record, Select and the key vary between
        // cases.
        rig.chooseTool (timeline::drawToolMagnet);
        rig.chooseRecord (c.record);
        rig.setSelect (c.select);
        const bool before = arm.getToggleState();
        EXPECT_EQ (page.keyPressed (c.key), c.handled);
        EXPECT_EQ (arm.getToggleState() != before, c.toggles);
        // Twice toggles back.
        page.keyPressed (c.key);
        // Where the first press toggled, the second undoes it. Elsewhere both presses do nothing,
        // so arm ends as it began either way.
        EXPECT_EQ (arm.getToggleState(), before);
    }
}

TEST (HexagonModes, TheMainTooltipBoxTellsTheEyeWhereToBlur)
{
    PageRig rig;
    auto& page = rig.page();
    auto& tooltip = page.tooltipWindow;

    // The blur rectangle is the box inset by 35 on each side: 300 x 120 at 100, 100 gives 230 x 50
    // at 135, 135. A side shorter than 70 clamps to 0, so 60 wide gives width 0 and 69 high gives
    // height 0.
    const struct
    {
        juce::Rectangle<int> box;
        juce::Rectangle<float> expected;
    } cases[] = {
        { { 100, 100, 300, 120 }, { 135.0f, 135.0f, 230.0f, 50.0f } },
        { { 100, 100, 60, 120 }, { 135.0f, 135.0f, 0.0f, 50.0f } },
        { { 10, 20, 300, 69 }, { 45.0f, 55.0f, 230.0f, 0.0f } },
    };
    for (const auto& c : cases)
    {
        // Each box is set while the tooltip is hidden, and then it is shown, so the rectangle is
        // reported when the tooltip appears.
        tooltip.setVisible (false);
        tooltip.setBounds (c.box);
        tooltip.setVisible (true);
        EXPECT_EQ (rig.processor->overlayBounds, c.expected) << c.box.toString();
    }
    tooltip.setVisible (false);
    // Hiding the tooltip resets the rectangle to an empty one.
    EXPECT_EQ (rig.processor->overlayBounds, juce::Rectangle<float>());
}

TEST (HexagonModes, CleanModeHidesTheSecondaryControlsAfterFiveSecondsAway)
{
    PageRig rig;
    auto& page = rig.page();
    auto& gui = rig.inner().getGeneralGui();
    auto& clean = page.cleanModeUtility;
    // The clean-mode timer reads TestClock, so time passes only when the test advances it.
    clean.setClock (&TestClock::now);

    // These are the controls that clean mode hides: three panel toggles, both gains and the magnet
    // surface.
    const std::vector<juce::Component*> hidden = { gui.nonAudioToggles[general::mainPageConfig], gui.nonAudioToggles[general::audioPanel],
                                                   gui.nonAudioToggles[general::hexPanel], gui.sliderWidgets[general::inputGain],
                                                   gui.sliderWidgets[general::outputGain], &page.magnetSurface };
    // These stay shown in clean mode: mix, bypass, Play, the preset combo, a spoke and the output
    // meter.
    const std::vector<juce::Component*> kept = { gui.sliderWidgets[general::mix], gui.buttonWidgets[general::bypass], &page.playButton,
                                                 (juce::Component*) rig.inner().getPresetCombo(), page.sliders[0],
                                                 (juce::Component*) page.outputMeter.get() };
    const auto allVisible = [] (const std::vector<juce::Component*>& controls, bool visible)
    {
        for (auto* c : controls)
            if (c->isVisible() != visible)
                return false;
        return true;
    };
    ASSERT_TRUE (allVisible (hidden, true));
    ASSERT_TRUE (allVisible (kept, true));

    // Headless, the mouse is never over the window: the first tick starts the count.
    clean.timerCallback();
    TestClock::advance (5000);
    clean.timerCallback();
    // Exactly 5000 away is not enough to enter clean mode.
    EXPECT_FALSE (page.isInCleanMode());
    EXPECT_TRUE (allVisible (hidden, true));

    TestClock::advance (1);
    clean.timerCallback();
    // At 5001 away, clean mode starts, hiding only the first list.
    EXPECT_TRUE (page.isInCleanMode());
    EXPECT_TRUE (allVisible (hidden, false));
    EXPECT_TRUE (allVisible (kept, true));

    // Opening the advanced panel leaves clean mode at once.
    page.setExtendedPanelVisible (true);
    EXPECT_FALSE (page.isInCleanMode());
    EXPECT_TRUE (allVisible (hidden, true));
}

TEST (HexagonModes, NoCleanModeWhileTheAdvancedPanelIsOpen)
{
    PageRig rig;
    auto& page = rig.page();
    auto& clean = page.cleanModeUtility;
    clean.setClock (&TestClock::now);

    page.setExtendedPanelVisible (true);
    // The panel is open when the count would start, so even 6000 away leaves clean mode off.
    clean.timerCallback();
    TestClock::advance (6000);
    clean.timerCallback();
    EXPECT_FALSE (page.isInCleanMode());

    // Closing the panel with the mouse still away does not enter it either.
    page.setExtendedPanelVisible (false);
    TestClock::advance (6000);
    clean.timerCallback();
    EXPECT_FALSE (page.isInCleanMode());
    // The magnet surface, one of the controls clean mode hides, stays shown.
    EXPECT_TRUE (page.magnetSurface.isVisible());
}
