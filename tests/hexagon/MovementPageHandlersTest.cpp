// The Path & Cursor page keeping its controls consistent: draw or record mode, the enable and
// speed rules, sync, Play and Record, direction, the trim range, the engine requests, the speed
// curve's enablement, the derived Repel toggle, the draw tools as one choice, and the path rule.
#include "tests/hexagon/HexagonPageRig.h"

using hexagon_test::PageRig;

namespace
{
// Builds count positions along a horizontal line at y 0.1: for count 40, x runs from -0.5 to
// 0.475, the third field grows by 256 per point (0 up to 9984) and the fourth runs from 0 towards
// 1.
std::vector<TimestampedPosition> gesture (int count)
{
    std::vector<TimestampedPosition> positions;
    for (int i = 0; i < count; ++i)
    {
        const float x = -0.5f + (float) i / (float) count;
        positions.push_back ({ x, 0.1f, i * 256, (float) i / (float) count, false });
    }
    return positions;
}

// A two-point straight path from x -0.5 to 0.5 at y 0; rebuildFromPoints is called after the
// points are set so the path is built from them.
std::unique_ptr<movement::DrawnPath> drawnLine()
{
    auto path = std::make_unique<movement::DrawnPath>();
    path->points.push_back ({ -0.5f, 0.0f, -0.5f, 0.0f, 0.0f, true });
    path->points.push_back ({ 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, true });
    path->rebuildFromPoints();
    return path;
}

// Lets the engine take paths and requests over, then report them to its listeners.
void settle (PageRig& rig)
{
    rig.processBlock();
    rig.processBlock();
    // The timer callback is called directly, so nothing waits for the engine's own timer.
    rig.engine().timerCallback();
}
} // namespace

TEST (MovementPageHandlers, ModeFreeDurationAndSpeedSourceDecideWhatIsEnabled)
{
    PageRig rig;
    auto& page = rig.movementPage();
    auto& t = page.timelineGui;

    // The first three fields are what is set and the last three are what is expected.
    struct Case
    {
        bool record, free, recordedSpeed;
        bool durationControlsEnabled, timeControlsEnabled, curveInUse;
    };
    // Reading the table: duration controls are enabled only in record mode, time controls are
    // disabled only in record with a free duration, and the curve goes unused only in record with
    // the recorded speed; in draw mode free and speed change nothing.
    const Case cases[] = {
        { false, false, false, false, true, true },
        { false, true, true, false, true, true },
        { true, false, false, true, true, true },
        { true, true, false, true, false, true },
        { true, false, true, true, true, false },
        { true, true, true, true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.record ? "record" : "draw") + (c.free ? ", free" : ", fixed")
                      + (c.recordedSpeed ? ", recorded speed" : ", timeline speed"));
        // As the host would automate them, in every order the handlers must cope with.
        rig.set ("timelinefreeDuration", c.free ? 1.0f : 0.0f);
        rig.set ("timelinespeed", c.recordedSpeed ? 1.0f : 0.0f);
        // The "draw" parameter at 1.0 means record mode, as the toggle check below shows; it is
        // set last so the mode changes after the other two.
        rig.set ("timelinedraw", c.record ? 1.0f : 0.0f);
        // The mode switch follows a change from outside the editor once the call that made it returns.
        ASSERT_TRUE (test_support::pumpMessagesUntil ([&t, &c] { return t.buttonWidgets[timeline::draw]->getToggleState() == c.record; }));

        EXPECT_EQ (t.buttonWidgets[timeline::freeDuration]->isEnabled(), c.durationControlsEnabled);
        // The speed button follows the same rule as the free-duration button.
        EXPECT_EQ (t.buttonWidgets[timeline::speed]->isEnabled(), c.durationControlsEnabled);
        EXPECT_EQ (t.buttonWidgets[timeline::sync]->isEnabled(), c.timeControlsEnabled);
        // The three time sliders share the sync button's rule; the index is printed to show which
        // one failed.
        for (auto index : { timeline::lengthValue, timeline::syncValue, timeline::multiplier })
            EXPECT_EQ (t.sliderWidgets[index]->isEnabled(), c.timeControlsEnabled) << index;
        // Offset stays enabled in all six cases.
        EXPECT_TRUE (t.sliderWidgets[timeline::offset]->isEnabled());
        EXPECT_EQ (page.isTimelineCurveInUse(), c.curveInUse);

        // Each set of controls shows in its own mode only.
        for (auto* recordOnly : { (juce::Component*) t.buttonWidgets[timeline::armRecord], (juce::Component*) &page.trimSlider,
                                  (juce::Component*) &page.cutRecordingButton, (juce::Component*) &page.deleteRecordedPathButton })
            EXPECT_EQ (recordOnly->isVisible(), c.record) << recordOnly->getName();
        // The draw-only set is the exact opposite of the record-only set.
        for (auto* drawOnly : { (juce::Component*) t.nonAudioToggles[timeline::pathLineOrCircle], (juce::Component*) &page.drawToolButtons,
                                (juce::Component*) &page.deleteDrawnPathButton })
            EXPECT_EQ (drawOnly->isVisible(), ! c.record) << drawOnly->getName();
    }
}

TEST (MovementPageHandlers, SyncShowsOneTimeSliderAndBothStayAttached)
{
    PageRig rig;
    auto& sliders = rig.movementPage().timelineGui.sliderWidgets;

    // True, false, true covers both directions of change and a return to sync.
    for (bool sync : { true, false, true })
    {
        rig.set ("timelinesync", sync ? 1.0f : 0.0f);
        EXPECT_EQ (sliders[timeline::syncValue]->isVisible(), sync);
        EXPECT_EQ (sliders[timeline::lengthValue]->isVisible(), ! sync);
    }

    // The hidden one still follows its parameter.
    rig.set ("timelinelengthValue", 2500.0f);
    // The tolerance of 1.0 on 2500 allows for the slider's rounding.
    EXPECT_NEAR (sliders[timeline::lengthValue]->getValue(), 2500.0, 1.0);
}

TEST (MovementPageHandlers, PlayAndRecordExcludeEachOtherAndDrawDisarms)
{
    PageRig rig;
    auto& play = rig.timelineButton (timeline::play);
    auto& record = rig.timelineButton (timeline::armRecord);
    // With the page closed the hexagon disarms recording at every mode change.
    rig.page().displayPaths (true);
    // Record mode is needed for the record button to be shown.
    rig.chooseRecord (true);

    play.setToggleState (true, juce::sendNotification);
    record.setToggleState (true, juce::sendNotification);
    // Arming record wins: play goes off, and so does its parameter.
    EXPECT_TRUE (record.getToggleState());
    EXPECT_FALSE (play.getToggleState());
    EXPECT_EQ (rig.get ("timelineplay"), 0.0f);

    // The reverse holds too: play disarms record and writes 0 to its parameter.
    play.setToggleState (true, juce::sendNotification);
    EXPECT_TRUE (play.getToggleState());
    EXPECT_FALSE (record.getToggleState());
    EXPECT_EQ (rig.get ("timelinearmRecord"), 0.0f);

    play.setToggleState (false, juce::sendNotification);
    record.setToggleState (true, juce::sendNotification);
    // Leaving record mode with record armed must disarm it and hide the button.
    rig.chooseRecord (false);
    EXPECT_FALSE (record.getToggleState());
    EXPECT_FALSE (record.isVisible());
}

TEST (MovementPageHandlers, DirectionTogglesAndTheChoiceFollowEachOther)
{
    PageRig rig;
    auto& page = rig.movementPage();
    juce::ToggleButton* toggles[] = { &page.forwardButton, &page.backwardsButton, &page.pendulumButton };
    // True only when exactly the toggle at index is on; the indices match timelinedirection's
    // values: 0 forward, 1 backwards, 2 pendulum.
    const auto onlyOn = [&toggles] (int index)
    {
        for (int i = 0; i < 3; ++i)
            if (toggles[i]->getToggleState() != (i == index))
                return false;
        return true;
    };

    ASSERT_TRUE (onlyOn (0)) << "the stored direction shows at open";

    // A click switches Forward off and Backwards on; the choice ends on Backwards.
    page.backwardsButton.triggerClick();
    // The click's handlers finish on the message thread, so messages are pumped before the check.
    test_support::pumpMessages (200);
    EXPECT_TRUE (onlyOn (1));
    EXPECT_EQ (rig.get ("timelinedirection"), 1.0f);

    page.forwardButton.triggerClick();
    test_support::pumpMessages (200);
    EXPECT_TRUE (onlyOn (0));
    EXPECT_EQ (rig.get ("timelinedirection"), 0.0f);

    // Host automation.
    rig.set ("timelinedirection", 2.0f);
    test_support::pumpMessages (200);
    EXPECT_TRUE (onlyOn (2));
    EXPECT_EQ (rig.get ("timelinedirection"), 2.0f);
    // The combo box follows the automated value as well as the toggles.
    EXPECT_EQ (page.timelineGui.comboBoxWidgets[timeline::direction]->getSelectedItemIndex(), 2);
}

TEST (MovementPageHandlers, EachTrimThumbMovesOnlyItsOwnParameter)
{
    PageRig rig;
    auto& trim = rig.movementPage().trimSlider;
    // A two-value slider that starts at the full 0 to 1 range.
    ASSERT_TRUE (trim.isTwoValue());
    EXPECT_EQ (trim.getMinValue(), 0.0);
    EXPECT_EQ (trim.getMaxValue(), 1.0);

    // Moving the low thumb changes only the start; the end stays at 1.0.
    trim.setMinValue (0.3, juce::sendNotification);
    test_support::pumpMessages (200);
    EXPECT_NEAR (rig.get ("timelinetrimRecordingStart"), 0.3f, 1.0e-4f);
    EXPECT_NEAR (rig.get ("timelinetrimRecordingEnd"), 1.0f, 1.0e-4f);

    trim.setMaxValue (0.8, juce::sendNotification);
    test_support::pumpMessages (200);
    EXPECT_NEAR (rig.get ("timelinetrimRecordingStart"), 0.3f, 1.0e-4f);
    EXPECT_NEAR (rig.get ("timelinetrimRecordingEnd"), 0.8f, 1.0e-4f);

    // A parameter change moves its own thumb and leaves the other thumb alone.
    rig.set ("timelinetrimRecordingEnd", 0.6f);
    test_support::pumpMessages (200);
    EXPECT_NEAR (trim.getMaxValue(), 0.6, 1.0e-4);
    EXPECT_NEAR (trim.getMinValue(), 0.3, 1.0e-4);

    // An end below the start does not push the start down.
    rig.set ("timelinetrimRecordingEnd", 0.1f);
    test_support::pumpMessages (200);
    EXPECT_NEAR (rig.get ("timelinetrimRecordingStart"), 0.3f, 1.0e-4f);
    // The thumb's maximum is not checked here; the last test expects it to show on the start.
    EXPECT_NEAR (trim.getMinValue(), 0.3, 1.0e-4);
}

TEST (MovementPageHandlers, DeleteAndCutSendTheirRequestsAndStayOff)
{
    PageRig rig;
    auto& page = rig.movementPage();
    auto& engine = rig.engine();

    // 40 points at the rig's sample rate; the cut result below is measured against this count.
    ASSERT_TRUE (engine.loadRecording (gesture (40), PageRig::sampleRate));
    ASSERT_TRUE (engine.loadDrawnPath (drawnLine()));
    settle (rig);
    ASSERT_TRUE (engine.hasRecordedPath());
    ASSERT_TRUE (engine.hasDrawPath());

    // With trims at 0.25 and 0.75, the cut recording is checked only to lie strictly between 1 and
    // 40 points.
    rig.set ("timelinetrimRecordingStart", 0.25f);
    rig.set ("timelinetrimRecordingEnd", 0.75f);
    settle (rig);
    page.cutRecordingButton.triggerClick();
    test_support::pumpMessages (100);
    settle (rig);
    // The button acts as a momentary action: after the click its toggle is off again.
    EXPECT_FALSE (page.cutRecordingButton.getToggleState());
    const auto kept = engine.getRecording().positions.size();
    EXPECT_GT (kept, 1u);
    EXPECT_LT (kept, 40u) << "the recording was cut to its trim";

    page.deleteRecordedPathButton.triggerClick();
    test_support::pumpMessages (100);
    settle (rig);
    EXPECT_FALSE (page.deleteRecordedPathButton.getToggleState());
    EXPECT_FALSE (engine.hasRecordedPath());
    // Deleting the recording leaves the drawn path in place.
    EXPECT_TRUE (engine.hasDrawPath());

    page.deleteDrawnPathButton.triggerClick();
    test_support::pumpMessages (100);
    settle (rig);
    EXPECT_FALSE (page.deleteDrawnPathButton.getToggleState());
    EXPECT_FALSE (engine.hasDrawPath());
}

TEST (MovementPageHandlers, TheSpeedCurveEditorFollowsPlayAndWhetherTheCurveIsUsed)
{
    PageRig rig;
    auto& page = rig.movementPage();
    auto& curve = *page.timelineEditor;

    struct Case
    {
        bool playEnabled, curveInUse;
        float alpha;
        bool enabled, enabledProperty;
    };
    // Play disabled means the editor is off whatever the curve; with play enabled, an unused curve
    // stays enabled but is dimmed to 0.2 and loses its "Enabled" property.
    const Case cases[] = {
        { false, true, 1.0f, false, false },
        { false, false, 1.0f, false, false },
        { true, true, 1.0f, true, true },
        { true, false, 0.2f, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("play enabled ") + (c.playEnabled ? "yes" : "no") + ", curve used " + (c.curveInUse ? "yes" : "no"));
        // The curve goes unused only in Record with the recorded speed.
        rig.set ("timelinespeed", c.curveInUse ? 0.0f : 1.0f);
        rig.set ("timelinedraw", c.curveInUse ? 0.0f : 1.0f);
        // The draw toggle on means record mode, so it is on exactly when the curve is unused.
        ASSERT_TRUE (test_support::pumpMessagesUntil ([&rig, &c] { return rig.timelineButton (timeline::draw).getToggleState() != c.curveInUse; }));
        ASSERT_EQ (page.isTimelineCurveInUse(), c.curveInUse);

        page.canPressPlay (c.playEnabled);
        EXPECT_EQ (rig.timelineButton (timeline::play).isEnabled(), c.playEnabled);
        // Alpha is compared to within one 8-bit step.
        EXPECT_NEAR (curve.getAlpha(), c.alpha, 1.0f / 255.0f);
        EXPECT_EQ (curve.isEnabled(), c.enabled);
        EXPECT_EQ ((bool) curve.getProperties()["Enabled"], c.enabledProperty);
    }
}

TEST (MovementPageHandlers, RepelComesOnWhenNoMagnetModeHasBeenOnForTwoTicks)
{
    PageRig rig;
    auto& page = rig.movementPage();
    auto& hexagon = rig.page();
    auto& attract = rig.virodudiButton (virodudi::attract);
    auto& select = rig.virodudiButton (virodudi::select);
    // Taken off the refresh tick, so deriveRepel runs only when called here, until joinRefreshTick
    // puts it back.
    page.leaveRefreshTick();

    // Clears all three modes, Repel included, so each tick starts from none on.
    const auto noneOn = [&]
    {
        attract.setToggleState (false, juce::sendNotification);
        select.setToggleState (false, juce::sendNotification);
        page.repelButton.setToggleState (false, juce::sendNotification);
    };

    // None on at one tick, Select on at the next: Repel stays off.
    noneOn();
    page.deriveRepel();
    select.setToggleState (true, juce::sendNotification);
    page.deriveRepel();
    noneOn();
    page.deriveRepel();
    attract.setToggleState (true, juce::sendNotification);
    page.deriveRepel();
    EXPECT_FALSE (page.repelButton.getToggleState());

    // None on at two ticks in a row: Repel on, and the main page's repel button with it.
    noneOn();
    // One tick with none on is not enough; the second in a row turns Repel on.
    page.deriveRepel();
    EXPECT_FALSE (page.repelButton.getToggleState());
    page.deriveRepel();
    EXPECT_TRUE (page.repelButton.getToggleState());
    EXPECT_TRUE (hexagon.repelButton.getToggleState());
    // Turning Repel on leaves Attract and Select off.
    EXPECT_FALSE (attract.getToggleState());
    EXPECT_FALSE (select.getToggleState());

    // On the refresh tick, twice a second.
    noneOn();
    page.joinRefreshTick (nullptr);
    // Two ticks at twice a second take about a second; 2500 ms leaves room.
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return page.repelButton.getToggleState(); }, 2500));
    EXPECT_TRUE (hexagon.repelButton.getToggleState());
}

// Closing the page hands the hexagon back to the magnet tool: the tool chosen before goes off,
// value included, and only one tool is ever on.
TEST (MovementPageHandlers, DrawToolsAreOneChoice)
{
    PageRig rig;
    auto& hexagon = rig.page();
    auto values = editor_test::nonAudioValues (*rig.processor);
    const auto tools = { timeline::drawToolMagnet, timeline::drawToolSelect, timeline::drawToolAdd, timeline::drawToolDelete,
                         timeline::drawToolCircle };
    const auto onlyOn = [&] (int chosen)
    {
        for (auto t : tools)
            if (rig.timelineToggle (t).getToggleState() != (t == chosen))
                return false;
        return true;
    };
    // Indexed by the timeline constants, so its order must follow them: entry 0 belongs to
    // pathLineOrCircle, and the five tools follow.
    static const char* const ids[] = { "timelinepathLineOrCircle", "timelinedrawToolMagnet", "timelinedrawToolSelect",
                                       "timelinedrawToolAdd", "timelinedrawToolDelete", "timelinedrawToolCircle" };

    // Opens the page, so a tool other than the magnet can be chosen.
    hexagon.displayPaths (true);
    rig.timelineToggle (timeline::drawToolSelect).triggerClick();
    test_support::pumpMessages (200);
    EXPECT_TRUE (onlyOn (timeline::drawToolSelect));
    for (auto t : tools)
        EXPECT_EQ ((bool) values[ids[t]], t == timeline::drawToolSelect) << ids[t];

    // Closing switches back to the magnet and turns the previous choice off, including its stored
    // value.
    hexagon.displayPaths (false);
    test_support::pumpMessages (200);
    EXPECT_TRUE (onlyOn (timeline::drawToolMagnet));
    for (auto t : tools)
        EXPECT_EQ ((bool) values[ids[t]], t == timeline::drawToolMagnet) << ids[t];
}

TEST (MovementPageHandlers, PathControlsFollowThePathsThatExist)
{
    PageRig rig;
    auto& page = rig.movementPage();
    auto& engine = rig.engine();

    const auto expectRecordingControls = [&page] (bool usable, const char* when)
    {
        SCOPED_TRACE (when);
        EXPECT_EQ (page.deleteRecordedPathButton.isEnabled(), usable);
        EXPECT_EQ (page.cutRecordingButton.isEnabled(), usable);
        EXPECT_EQ (page.trimSlider.isEnabled(), usable);
        // Component alpha is kept in 8 bits.
        EXPECT_NEAR (page.cutRecordingButton.getAlpha(), usable ? 1.0f : 0.5f, 1.0f / 255.0f);
    };

    expectRecordingControls (false, "no recording at open");
    EXPECT_FALSE (page.deleteDrawnPathButton.isEnabled());

    ASSERT_TRUE (engine.loadRecording (gesture (20), PageRig::sampleRate));
    settle (rig);
    expectRecordingControls (true, "a recording came");
    EXPECT_FALSE (page.deleteDrawnPathButton.isEnabled());

    ASSERT_TRUE (engine.loadDrawnPath (drawnLine()));
    settle (rig);
    EXPECT_TRUE (page.deleteDrawnPathButton.isEnabled());

    // A page built while both paths exist shows them at once.
    {
        // A second panel on the same parameters reads the existing paths as it is built; it is
        // destroyed at the closing brace.
        HexagonParametersPanel another (rig.processor->parameters);
        EXPECT_TRUE (another.deleteRecordedPathButton.isEnabled());
        EXPECT_TRUE (another.trimSlider.isEnabled());
        EXPECT_TRUE (another.deleteDrawnPathButton.isEnabled());
    }

    // Deleted on the engine directly, so the page learns of it only through settle.
    engine.deleteRecordedPath();
    settle (rig);
    expectRecordingControls (false, "the recording was deleted");
    EXPECT_TRUE (page.deleteDrawnPathButton.isEnabled());
}

// A state sets both trims, one after the other, while the page is open. Whatever the range before,
// and also when the end lies before the start (which the thumbs cannot show: the end then shows on
// the start), both arrive as loaded: the thumbs follow the parameters and give nothing back to them.
TEST (MovementPageHandlers, ALoadedTrimRangeArrivesWhateverTheRangeBefore)
{
    struct Case
    {
        float startBefore, endBefore, start, end;
    };
    // Two cases end before they start, (0.7, 0.3) and (0.6, 0.2), and the rest move the range in
    // each direction or nest it.
    const Case cases[] = { { 0.6f, 0.9f, 0.1f, 0.2f }, { 0.1f, 0.2f, 0.6f, 0.9f }, { 0.2f, 0.9f, 0.4f, 0.5f }, { 0.4f, 0.5f, 0.2f, 0.9f },
                           { 0.1f, 0.9f, 0.7f, 0.3f }, { 0.7f, 0.3f, 0.1f, 0.9f }, { 0.8f, 0.9f, 0.6f, 0.2f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.startBefore) + "-" + juce::String (c.endBefore) + " to " + juce::String (c.start) + "-"
                      + juce::String (c.end));
        // A fresh rig for each case, so nothing carries over from the previous case.
        PageRig rig;
        // The target range is set first and saved as the state to load.
        rig.set ("timelinetrimRecordingStart", c.start);
        rig.set ("timelinetrimRecordingEnd", c.end);
        test_support::pumpMessages (100);
        juce::MemoryBlock loaded;
        rig.processor->getStateInformation (loaded);

        // Then the range before is set, so the load has to move both trims away from it.
        rig.set ("timelinetrimRecordingStart", c.startBefore);
        rig.set ("timelinetrimRecordingEnd", c.endBefore);
        test_support::pumpMessages (100);
        rig.processor->setStateInformation (loaded.getData(), (int) loaded.getSize());
        test_support::pumpMessages (200);

        EXPECT_NEAR (rig.get ("timelinetrimRecordingStart"), c.start, 1.0e-4f);
        EXPECT_NEAR (rig.get ("timelinetrimRecordingEnd"), c.end, 1.0e-4f);
        auto& trim = rig.movementPage().trimSlider;
        EXPECT_NEAR (trim.getMinValue(), c.start, 1.0e-4);
        // The high thumb shows max(start, end): for 0.6 and 0.2 it sits at 0.6, on the start.
        EXPECT_NEAR (trim.getMaxValue(), std::max (c.start, c.end), 1.0e-4);
    }
}
