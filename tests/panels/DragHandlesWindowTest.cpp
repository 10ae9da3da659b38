// The Effects page's drag handles, knobs and frequency sliders in windows under the test display:
// a page of its own, bound to a real editor, heard by hover, presses and drags; then a handle
// dragged onto a macro's drop target in an editor window. Mouse events go to the windows' peers,
// so the display's shared pointer never moves, and the windows lie nearly all beyond the
// display's bottom right corner, clear of the windows other tests read back.

#include "panels/AudioPageRig.h"

#include "editor/DisplayTestSupport.h"
#include "plugin/PluginProcessor.h"

namespace
{
class HandlesUnderTheMouse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! gui_test::haveDisplay())
            GTEST_SKIP() << "no display: the test command runs this under Xvfb";

        rig.openEditor();
        general = std::make_unique<AudioParametersPanel::GeneralGui> (getKinoraConfiguration (tree())->general, tree(), nullptr, juce::String());
        page = std::make_unique<AudioParametersPanel> (tree(), editor(), *general);
        window.setOpaque (true);
        window.setBounds (windowArea);
        window.addAndMakeVisible (*page);
        page->setBounds (0, 0, AudioParametersPanel::pageWidth, AudioParametersPanel::pageHeight);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        window.setVisible (true);
        ASSERT_TRUE (gui_test::runMessagesUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 30000));
        // Every knob handle has had its first 300 ms.
        ASSERT_TRUE (gui_test::runMessagesUntil ([&] { return runningKnobHandleTimers() == 0; }, 30000));
    }

    void TearDown() override { window.removeFromDesktop(); }

    juce::AudioProcessorValueTreeState& tree() { return rig.processor->parameters; }
    VirodudiAudioProcessorEditorComponent& editor() { return rig.inner(); }
    VirodudiComponent& hexagon() { return editor().getHexagon(); }
    AudioParametersPanel::DragSource& handle (int id) { return *page->dragSources[id - 1]; }

    // The mouse at a point of the window, with the given buttons held; then, unless told not to,
    // the message loop runs a little.
    void mouseAt (juce::Point<int> windowPoint, juce::ModifierKeys buttons = {}, bool runMessages = true)
    {
        last = windowPoint;
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, windowPoint.toFloat(), buttons,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        if (runMessages)
            gui_test::runMessages (10);
    }

    juce::Point<int> centreOf (juce::Component& c) { return window.getLocalPoint (&c, c.getLocalBounds().getCentre()); }
    // Inside the window, right of the page.
    juce::Point<int> away() const { return { windowArea.getWidth() - 3, windowArea.getHeight() - 3 }; }

    bool pointAt (juce::Component& c) { mouseAt (centreOf (c)); return true; }
    bool pointAway() { mouseAt (away()); return true; }
    // The mouse again where it is: a component that appeared under it hears it.
    bool nudge() { mouseAt (last); return true; }
    static juce::ModifierKeys button (juce::ModifierKeys::Flags flag) { return juce::ModifierKeys (flag); }

    int runningKnobHandleTimers()
    {
        int running = 0;
        for (auto* h : page->dragSources)
            running += h->isTimerRunning() ? 1 : 0;
        return running;
    }

    const juce::Rectangle<int> windowArea { 1900, 1180, 490, 780 };
    juce::Point<int> last;
    editor_test::EditorRig rig;
    std::unique_ptr<AudioParametersPanel::GeneralGui> general;
    std::unique_ptr<AudioParametersPanel> page;
    juce::Component window;
};
} // namespace

TEST_F (HandlesUnderTheMouse, AKnobsHandleShowsOverKnobOrHandleAndHides300msAfterTheMouseLeftBoth)
{
    for (auto* h : page->dragSources)
        if (! h->frequencyHandle())
            EXPECT_FALSE (h->isVisible()) << h->getComponentID();
    EXPECT_EQ (runningKnobHandleTimers(), 0);

    auto& knob = *page->delayOneGui.sliderWidgets[delay::feedbackLeft];
    auto& h = handle (delay::feedbackLeft + 1);
    ASSERT_TRUE (pointAt (knob));
    EXPECT_TRUE (gui_test::runMessagesUntil ([&] { return h.isVisible(); }, 30000));
    EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::KnobHovered);

    ASSERT_TRUE (pointAt (h));
    EXPECT_TRUE (h.isVisible());
    EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::DragSourceHovered);
    EXPECT_EQ (page->dragSourceManager.largeHighlight.getCentre(), knob.getBounds().getCentre().toFloat());
    editor_test::writePng (window.createComponentSnapshot (window.getLocalBounds()), "drag-handle-hovered-under-pointer");

    // Away from both: it stays a while, then hides and its timer stops.
    // Away from both: a 300 ms countdown starts and the handle stays until it ends. Checked on the
    // timer rather than the wall clock, which a loaded machine stretches unevenly.
    ASSERT_TRUE (pointAway());
    EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::None);
    EXPECT_EQ (page->dragSourceManager.largeHighlight.getX(), 9999.0f);
    EXPECT_TRUE (h.isVisible());
    EXPECT_TRUE (h.isTimerRunning());
    EXPECT_EQ (h.getTimerInterval(), 300);
    ASSERT_TRUE (gui_test::runMessagesUntil ([&] { return ! h.isVisible(); }, 30000));
    EXPECT_FALSE (h.isTimerRunning());

    // Back within 300 ms: it stays. Nothing runs the message loop between leaving and coming back,
    // so its countdown cannot end in between however slow the machine; then two of the countdown's
    // periods pass, counted by a timer of that period.
    ASSERT_TRUE (pointAt (knob));
    ASSERT_TRUE (gui_test::runMessagesUntil ([&] { return h.isVisible(); }, 30000));
    mouseAt (away(), {}, false);
    EXPECT_TRUE (h.isTimerRunning());
    pointAt (h);
    test_support::pumpMessagesForTurns (300, 2);
    EXPECT_TRUE (h.isVisible());
    EXPECT_FALSE (h.isTimerRunning());
}

// A delay's free and synced times share a cell, so their handles coincide and the synced one lies
// on top. Only the shown knob's handle may take the pointer: from the page's first moment (as the
// editor opens under a resting pointer), and when the sync switch swaps the knobs under it.
TEST_F (HandlesUnderTheMouse, AtASharedPlaceOnlyTheShownKnobsHandleTakesThePointer)
{
    auto& matrix = editor().getMappingMatrixGui();
    matrix.assignGuis[delay::timeLeft]->makeAssignation (1);     // macro 2
    matrix.assignGuis[delay::timeLeftSync]->makeAssignation (4); // macro 5

    // A page made afresh with sync off, pointed at its shared handle place at once.
    tree().getParameter ("delaysync0")->setValueNotifyingHost (0.0f);
    page = std::make_unique<AudioParametersPanel> (tree(), editor(), *general);
    window.addAndMakeVisible (*page);
    page->setBounds (0, 0, AudioParametersPanel::pageWidth, AudioParametersPanel::pageHeight);
    auto& knobs = page->delayOneGui.sliderWidgets;
    auto& free = handle (delay::timeLeft + 1);
    auto& synced = handle (delay::timeLeftSync + 1);
    ASSERT_EQ (free.getBounds(), synced.getBounds());
    ASSERT_TRUE (knobs[delay::timeLeft]->isVisible());
    ASSERT_FALSE (knobs[delay::timeLeftSync]->isVisible());

    const auto hoveredMacro = [&]
    {
        return hexagon().getAssignFlowState() == VirodudiComponent::DragSourceHovered ? hexagon().getAssignFlowAssignation() : 0;
    };
    juce::StringArray shown;
    for (auto* h : page->dragSources)
        if (! h->frequencyHandle() && h->isVisible())
            shown.add (h->getComponentID());
    EXPECT_TRUE (shown.isEmpty()) << "handles shown before the pointer came: " << shown.joinIntoString (" ");

    mouseAt (centreOf (free));
    nudge();
    EXPECT_EQ (hoveredMacro(), 2);
    EXPECT_TRUE (free.isVisible());
    EXPECT_FALSE (synced.isVisible());

    // Sync on under the resting pointer: the free time's handle goes with its knob at once, and
    // the synced time's handle is the one the pointer finds.
    page->delayOneGui.buttonWidgets[delay::sync]->setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (knobs[delay::timeLeftSync]->isVisible());
    EXPECT_FALSE (free.isVisible());
    nudge();
    EXPECT_EQ (hoveredMacro(), 5);
    EXPECT_TRUE (synced.isVisible());
}

TEST_F (HandlesUnderTheMouse, AHoverSweepOverEveryKnobLeavesNoHandleTimerRunning)
{
    // Every knob shown on the page, delay B's included.
    int visited = 0;
    for (bool delayTwo : { false, true })
    {
        general->nonAudioToggles[general::delaySelection]->setToggleState (delayTwo, juce::sendNotificationSync);
        gui_test::runMessages (50);
        for (auto* h : page->dragSources)
        {
            auto* knob = h->getTarget();
            if (h->frequencyHandle() || ! knob->isShowing())
                continue;
            ASSERT_TRUE (pointAt (*knob));
            ++visited;
        }
    }
    EXPECT_GE (visited, 40);
    ASSERT_TRUE (pointAway());
    // The last handle's 300 ms countdown ends; every other has ended before.
    EXPECT_TRUE (gui_test::runMessagesUntil ([&] { return runningKnobHandleTimers() == 0; }, 30000));
    EXPECT_EQ (runningKnobHandleTimers(), 0);
    for (auto* h : page->dragSources)
        if (! h->frequencyHandle())
            EXPECT_FALSE (h->isVisible()) << h->getComponentID();
}

TEST_F (HandlesUnderTheMouse, AFrequencySliderOpensNearItsIconAndSwapsALabelForItsHandle)
{
    // The slider's hover group looks where the mouse is ten times a second; its turns are counted
    // by a timer of that period, which a loaded machine slows alike.
    constexpr int hoverTick = 100;
    auto& frequency = page->delayOneFrequency;
    auto& low = handle (17);
    auto& high = handle (18);
    const auto atRest = [&]
    {
        return frequency.crossoverButton.isVisible() && ! frequency.isVisible() && ! frequency.lowLabel.isVisible()
               && ! frequency.highLabel.isVisible() && ! low.isVisible() && ! high.isVisible();
    };
    EXPECT_TRUE (atRest());

    ASSERT_TRUE (pointAt (frequency.crossoverButton));
    EXPECT_TRUE (gui_test::runMessagesUntil ([&] { return frequency.isVisible() && frequency.lowLabel.isVisible() && frequency.highLabel.isVisible(); }, 30000));

    // "Lo" gives way to its handle over two ticks; "Hi" stays.
    ASSERT_TRUE (pointAt (frequency.lowLabel));
    ASSERT_TRUE (gui_test::runMessagesUntil ([&] { return low.isVisible() && ! frequency.lowLabel.isVisible(); }, 30000));
    EXPECT_TRUE (frequency.highLabel.isVisible());
    EXPECT_FALSE (high.isVisible());
    ASSERT_TRUE (nudge());
    EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::KnobHovered);
    EXPECT_TRUE (page->dragSourceManager.useSmallHighlight);
    EXPECT_EQ (page->dragSourceManager.smallHighlight.getCentre(), juce::Point<float> (236.0f, 38.0f));
    editor_test::writePng (window.createComponentSnapshot (window.getLocalBounds()), "frequency-slider-lo-handle-under-pointer");

    // Back to the icon: the label returns.
    ASSERT_TRUE (pointAt (frequency.crossoverButton));
    EXPECT_TRUE (gui_test::runMessagesUntil ([&] { return ! low.isVisible() && frequency.lowLabel.isVisible(); }, 30000));
    EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::None);

    // More than 12 px from every member: closed at the next tick (within a few of its turns, counted
    // by a timer of the slider's period).
    ASSERT_TRUE (pointAway());
    EXPECT_TRUE (test_support::pumpMessagesUntilOrTurns (atRest, hoverTick, 3));

    // A drag on a thumb keeps it open wherever the mouse goes.
    ASSERT_TRUE (pointAt (frequency.crossoverButton));
    ASSERT_TRUE (gui_test::runMessagesUntil ([&] { return frequency.isVisible(); }, 30000));
    const auto thumb = centreOf (frequency);
    const auto left = button (juce::ModifierKeys::leftButtonModifier);
    mouseAt (thumb);
    mouseAt (thumb, left);
    for (int step = 1; step <= 4; ++step)
        mouseAt (thumb + (away() - thumb) * step / 4, left);
    test_support::pumpMessagesForTurns (hoverTick, 6);
    EXPECT_TRUE (frequency.isVisible());
    mouseAt (away());
    EXPECT_TRUE (test_support::pumpMessagesUntilOrTurns (atRest, hoverTick, 4));

    // A delay that is off does not open.
    general->buttonWidgets[general::delayBypass]->setToggleState (false, juce::sendNotificationSync);
    gui_test::runMessages (50);
    ASSERT_TRUE (pointAt (frequency.crossoverButton));
    test_support::pumpMessagesForTurns (hoverTick, 6);
    EXPECT_TRUE (atRest());
    general->buttonWidgets[general::delayBypass]->setToggleState (true, juce::sendNotificationSync);
}

TEST_F (HandlesUnderTheMouse, APressOfEitherButtonOnAnAssignedKnobTogglesItsPanel)
{
    editor().getMappingMatrixGui().assignGuis[delay::pan]->makeAssignation (1);
    auto& knob = *page->delayOneGui.sliderWidgets[delay::pan];
    auto& panels = hexagon().modulationPanels;

    ASSERT_TRUE (pointAt (knob));
    for (auto flag : { juce::ModifierKeys::rightButtonModifier, juce::ModifierKeys::leftButtonModifier })
    {
        mouseAt (centreOf (knob), button (flag));
        mouseAt (centreOf (knob));
        EXPECT_TRUE (panels.isVisible (1)) << flag;
        mouseAt (centreOf (knob), button (flag));
        mouseAt (centreOf (knob));
        EXPECT_FALSE (panels.anyVisible()) << flag;
    }
}

TEST_F (HandlesUnderTheMouse, DestroyingThePageWithTheMouseOverAHandleIsClean)
{
    auto& knob = *page->delayOneGui.sliderWidgets[delay::tone];
    auto& h = handle (delay::tone + 1);
    ASSERT_TRUE (pointAt (knob));
    ASSERT_TRUE (gui_test::runMessagesUntil ([&] { return h.isVisible(); }, 30000));
    ASSERT_TRUE (pointAt (h));
    EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::DragSourceHovered);

    page.reset();
    // Two turns of the handle's 300 ms countdown, had it outlived the page.
    test_support::pumpMessagesForTurns (300, 2);
    EXPECT_TRUE (window.isShowing());
}

//==============================================================================
namespace
{
class HandleDragWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! gui_test::haveDisplay())
            GTEST_SKIP() << "no display: the test command runs this under Xvfb";

        editor_test::restore (*rig.processor, editor_test::stateWith (*rig.processor, 1.0, true, false));
        auto& editor = rig.openEditor();
        inner().getOnboarding().setVisible (false);
        // Nearly all of it beyond the display's bottom right corner: the events go to the window
        // itself, and the windows that other tests read back from the screen stay uncovered.
        editor.setTopLeftPosition (1900, 1180);
        editor.addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        editor.setVisible (true);
        ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return editor.isShowing() && editor.getPeer() != nullptr; }));
        gui_test::runMessages (400);
    }

    void TearDown() override { rig.closeEditor(); }

    VirodudiAudioProcessorEditorComponent& inner() { return rig.inner(); }

    void mouseAt (juce::Point<int> innerPoint, bool pressed)
    {
        auto& editor = *rig.editor;
        const auto position = editor.getLocalPoint (&inner(), innerPoint.toFloat());
        editor.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                                            pressed ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)
                                                    : juce::ModifierKeys(),
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        test_support::pumpMessages (20);
    }

    editor_test::EditorRig rig;
};
} // namespace

TEST_F (HandleDragWindow, DraggingTheReverbWetHandleOntoMacro3AssignsIt)
{
    auto& page = inner().getEffectsPage();
    ASSERT_TRUE (page.isShowing());
    auto& wet = *page.dragSources[48];
    ASSERT_EQ (wet.getComponentID(), "49");
    // The display's pointer is elsewhere: the handle is shown as the mouse over its knob shows it.
    wet.setVisible (true);
    wet.toFront (false);

    auto* target = inner().getMappingMatrixGui().assignButtons[2];
    const auto from = inner().getLocalArea (&wet, wet.getLocalBounds()).getCentre();
    const auto to = inner().getLocalPoint (target, target->getLocalBounds().getCentre());

    mouseAt (from, false);
    mouseAt (from, true);
    for (int step = 1; step <= 8; ++step)
        mouseAt (from + (to - from) * step / 8, true);
    ASSERT_TRUE (inner().isDragAndDropActive());
    EXPECT_EQ ((int) inner().getCurrentDragDescription(), 48);
    EXPECT_TRUE (target->isVisible());
    mouseAt (to, false);

    EXPECT_EQ (rig.processor->parameters.getRawParameterValue ("assignationAssign48")->load(), 3.0f);
    EXPECT_EQ (inner().getMappingMatrixGui().getAssignationIndex (48), 3);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return ! inner().isDragAndDropActive(); }, 30000));
}
