// The corners and a modulation panel in a real editor window: a control dragged with the display's
// real pointer over corner 3 and dropped there, and a panel row's delete button and text boxes
// under the mouse.
#include "support/Xdotool.h"
#include "editor/EditorPictures.h"
#include "editor/DisplayTestSupport.h"
#include "editor/EditorRig.h"
#include "framework/zod_gui/ComponentProperties.h"

using editor_test::EditorRig;
using State = VirodudiComponent::CornerState;
using Item = VirodudiComponent::ModulationPanel::ModulationList::ModulationItem;

using test_support::haveXdotool;
using test_support::movePointerTo;
using test_support::xdotool;

namespace
{
// Stands in for an Effects page drag handle of destination 4: its ID is "5" and it is modulated.
class Handle : public juce::Component
{
public:
    // The ID is built from destination, so changing destination moves both the ID and the
    // parameter that the drop check reads back.
    explicit Handle (VirodudiAudioProcessorEditorComponent& e) : editor (e)
    {
        setComponentID (juce::String (destination + 1));
        getProperties().set (zod::gui::sModulatedIdentifier, true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::orange); }
    // Enter and exit report the hover on and off for the same destination, so leaving the handle
    // clears what entering set.
    void mouseEnter (const juce::MouseEvent&) override { editor.setHoverFlow (State::DragSourceHovered, destination, true); }
    void mouseExit (const juce::MouseEvent&) override { editor.setHoverFlow (State::DragSourceHovered, destination, false); }
    // mouseDrag arrives on every pointer motion while the button is held, so startDraggingFlow is
    // called repeatedly during one gesture, each time with this handle as the source.
    void mouseDrag (const juce::MouseEvent&) override { editor.startDraggingFlow ("Feedback", destination, this); }

    // The drop check reads assignationAssign4 and expects 3.0 once the handle is dropped on
    // corners[2], the corner the test name calls corner 3.
    static constexpr int destination = 4;

private:
    VirodudiAudioProcessorEditorComponent& editor;
};

// Only checks that DISPLAY is set and non-empty; a set but unreachable display still counts as
// present.
bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

// Gives the editor its own desktop window at topLeft, in screen coordinates, and returns once it
// is showing.
void show (VirodudiAudioProcessorEditor& editor, juce::Point<int> topLeft)
{
    editor.setTopLeftPosition (topLeft);
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);
    // The window has a peer only after addToDesktop; the second test sends its mouse events
    // through getPeer(), so the peer must exist before show returns.
    test_support::pumpMessagesUntil ([&] { return editor.isShowing() && editor.getPeer() != nullptr; });
    // Extra pumping lets the messages queued as the window appears run before any pointer motion
    // starts.
    test_support::pumpMessages (200);
}

// Reads the raw stored value, not a normalised one: destination 4 reads "assignationAssign4", and
// 0.0 is what a removed assignment reads below.
float assignation (EditorRig& rig, int destination)
{
    return rig.processor->parameters.getRawParameterValue ("assignationAssign" + juce::String (destination))->load();
}
} // namespace

// At the smallest scale, top right of the display: the whole path lies on screen and away from
// the windows that other tests read back.
TEST (ModulationPanelsWindow, ARealDragOverCornerThreeMarksItAndADropAssigns)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    // Real pointer motion needs the external xdotool program, so without it the test skips instead
    // of failing.
    if (! haveXdotool())
        GTEST_SKIP() << "xdotool is not installed (./kv installs it)";

    EditorRig rig;
    editor_test::restore (*rig.processor, editor_test::stateWith (*rig.processor, 0.75, false, false));
    auto& editor = rig.openEditor();
    auto& inner = rig.inner();
    // Hidden so that it cannot lie over the handle or the corner and receive the pointer instead.
    inner.getOnboarding().setVisible (false);
    // The handle lives on the stack, so it must be removed from inner before it is destroyed at
    // the end of the test.
    Handle handle (inner);
    inner.addAndMakeVisible (handle);
    // Bounds 540,380 with size 16 put the handle's centre at (548, 388), which is where the drag
    // starts.
    handle.setBounds (540, 380, 16, 16);
    show (editor, { 1340, 20 });

    // corners[2] is the corner the test name calls corner 3.
    auto& corner = *inner.getHexagon().corners[2];
    // xdotool moves the screen pointer, so points in inner's space are turned into global screen
    // coordinates first.
    const auto onScreen = [&] (juce::Point<int> innerPoint) { return inner.localPointToGlobal (innerPoint); };
    const auto dragTo = [&] (juce::Point<int> from, juce::Point<int> to)
    {
        for (int step = 1; step <= 10; ++step)
        {
            // Ten equal steps with integer maths: from (548, 388) to (680, 400), step 5 gives (548
            // + 132*5/10, 388 + 12*5/10) = (614, 394), and step 10 lands exactly on the target.
            movePointerTo (onScreen (from + (to - from) * step / 10));
            // Pumping between steps lets each move arrive as its own motion event.
            test_support::pumpMessages (30);
        }
    };
    const juce::Point<int> handleCentre = handle.getBounds().getCentre(), cornerCentre { 680, 400 }, beside { 560, 460 };
    // The drag follows motion events: the pointer is nudged by a pixel until the page agrees.
    const auto settlesAt = [&] (juce::Point<int> innerPoint, std::function<bool()> condition)
    {
        // Gives up after 30 seconds in all.
        const auto end = juce::Time::getMillisecondCounter() + 30000;
        for (int nudge = 0; juce::Time::getMillisecondCounter() < end; ++nudge)
        {
            // The x offset alternates 0, 1, 0, 1, so every move is a real change that produces a
            // motion event, even when the pointer is already on the point.
            movePointerTo (onScreen (innerPoint) + juce::Point<int> (nudge % 2, 0));
            // Each nudge waits up to 100 ms for the condition before the next nudge.
            if (test_support::pumpMessagesUntil (condition, 100))
                return true;
        }
        return false;
    };

    // The display's pointer is shared with other tests: the whole gesture is retried until it was
    // undisturbed.
    bool wasOver = false, leftIt = false, dropped = false;
    for (int attempt = 0; attempt < 5 && ! dropped; ++attempt)
    {
        // Releases a button a failed attempt may have left down, then waits until no drag is
        // active, so each attempt starts clean.
        xdotool ({ "mouseup", "1" });
        test_support::pumpMessagesUntil ([&] { return ! inner.isDragAndDropActive(); }, 30000);
        // Raises the window without taking focus, so windows from other tests do not cover the
        // path.
        editor.toFront (false);
        movePointerTo (onScreen (handleCentre));
        test_support::pumpMessages (100);
        // Pressing over the handle and then moving makes Handle::mouseDrag start the drag.
        xdotool ({ "mousedown", "1" });
        test_support::pumpMessages (50);
        dragTo (handleCentre, cornerCentre);
        wasOver = settlesAt (cornerCentre, [&] { return corner.state == State::DragOver; });
        // Leaving the corner must turn DragOver back into Dragging; this proves the mark follows
        // the pointer and is not simply latched.
        dragTo (cornerCentre, beside);
        leftIt = settlesAt (beside, [&] { return corner.state == State::Dragging; });
        dragTo (beside, cornerCentre);
        xdotool ({ "mouseup", "1" });
        // The parameter wait runs only when both phases were seen; the && short-circuits, so a
        // failed attempt does not spend 30 seconds here.
        dropped = wasOver && leftIt
                  && test_support::pumpMessagesUntil ([&] { return assignation (rig, Handle::destination) == 3.0f; }, 30000);
    }
    EXPECT_TRUE (wasOver);
    EXPECT_TRUE (leftIt);
    // ASSERT rather than EXPECT, so the panel checks below never run without a drop.
    ASSERT_TRUE (dropped);
    EXPECT_TRUE (inner.getHexagon().modulationPanels.isVisible (2));
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return ! inner.isDragAndDropActive(); }, 30000));
    // inner outlives this scope, so the child is removed before the stack object dies.
    inner.removeChildComponent (&handle);
    rig.closeEditor();
}

// Mouse events go to the window's peer, so the display's pointer never moves; the window lies
// mostly beyond the display's bottom right corner.
TEST (ModulationPanelsWindow, ARowsDeleteButtonShowsUnderThePointerAndItsValuesTakeTypedText)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    EditorRig rig;
    editor_test::restore (*rig.processor, editor_test::stateWith (*rig.processor, 1.0, false, false));
    auto& editor = rig.openEditor();
    auto& inner = rig.inner();
    inner.getOnboarding().setVisible (false);
    auto& matrix = inner.getMappingMatrixGui();
    // Both assignments go to corner index 1; the checks below expect each to read 2.0, just as
    // corner index 2 read 3.0 in the drag test.
    matrix.assignGuis[4]->makeAssignation (1);
    matrix.assignGuis[9]->makeAssignation (1);
    // Opens the panel for corner index 1, the one modulationPanels[1] holds.
    inner.getHexagon().openAssignmentWindow (1);
    show (editor, { 1900, 1180 });
    auto& list = inner.getHexagon().modulationPanels[1].list;
    // Waits until row 1 exists, which means both assignments have rows in the list.
    test_support::pumpMessagesUntil ([&] { return list.getComponentForRowNumber (1) != nullptr; }, 30000);
    // dynamic_cast yields nullptr if the row is not an Item, which the ASSERT_NE lines catch.
    auto* first = dynamic_cast<Item*> (list.getComponentForRowNumber (0));
    auto* second = dynamic_cast<Item*> (list.getComponentForRowNumber (1));
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // Injects a mouse event into the peer at a point given in inner's space; with no buttons it is
    // a move or a release, and with leftButton it is a press, so a press followed by a plain call
    // makes one click.
    const auto mouseAt = [&] (juce::Point<int> innerPoint, juce::ModifierKeys buttons = {})
    {
        // Converts from inner's coordinates to the editor's, which is the space the peer's events
        // use.
        const auto position = editor.getLocalPoint (&inner, innerPoint.toFloat());
        editor.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        test_support::pumpMessages (20);
    };
    // Takes the component's bounds in inner's coordinates, so nested children such as slider
    // widgets are placed correctly.
    const auto centreOf = [&] (juce::Component& c) { return inner.getLocalArea (&c, c.getLocalBounds()).getCentre(); };
    auto& firstDelete = first->assignGui.removeButton;
    auto& secondDelete = second->assignGui.removeButton;
    auto& minSlider = *first->assignGui.sliderWidgets[0];

    // (100, 700) lies away from both rows, so neither row is hovered at the start.
    mouseAt ({ 100, 700 });
    EXPECT_FALSE (firstDelete.isVisible());

    // One hover target and the expected visibility of each row's delete button.
    struct Step
    {
        juce::Component* over;
        bool firstShown, secondShown;
    };
    // Hovering any part of a row, whether its label, either slider or the delete button itself,
    // shows that row's button and hides the other's; going to row two and back shows the button
    // follows the pointer.
    const Step steps[] = {
        { &first->assignGui.nameLabel, true, false },
        { &minSlider, true, false },
        { first->assignGui.sliderWidgets[1], true, false },
        { second, false, true },
        { &second->assignGui.nameLabel, false, true },
        { &first->assignGui.nameLabel, true, false },
        { &firstDelete, true, false },
    };
    for (const auto& s : steps)
    {
        // The component's name shows which step failed.
        SCOPED_TRACE (s.over->getName());
        mouseAt (centreOf (*s.over));
        EXPECT_EQ (firstDelete.isVisible(), s.firstShown);
        EXPECT_EQ (secondDelete.isVisible(), s.secondShown);
    }
    // Saves a picture of the hovered row region under the given name.
    editor_test::writePng (inner.createComponentSnapshot ({ 200, 220, 400, 250 }, true, 1.0f), "modulation-panel-row-hovered");

    // A click on the shown delete button removes that row's assignment.
    const auto deleteCentre = centreOf (firstDelete);
    // A press and then a release at the same point make one click.
    mouseAt (deleteCentre, editor_test::leftButton());
    mouseAt (deleteCentre);
    EXPECT_EQ (assignation (rig, 4), 0.0f);
    // Only the clicked row's assignment is cleared; destination 9 keeps its 2.0.
    EXPECT_EQ (assignation (rig, 9), 2.0f);
    // Moves the pointer off the rows before the list rebuilds.
    mouseAt ({ 100, 700 });

    // A double-click on a value opens its typed text box.
    test_support::pumpMessagesUntil ([&] { return list.getComponentForRowNumber (1) == nullptr; }, 30000);
    // Row 0 is now the remaining assignment, destination 9.
    auto* remaining = dynamic_cast<Item*> (list.getComponentForRowNumber (0));
    ASSERT_NE (remaining, nullptr);
    auto& value = *remaining->assignGui.sliderWidgets[1];
    const auto valueCentre = centreOf (value);
    // Two clicks in quick succession, each press and release separated by 20 ms of pumping.
    for (int click = 0; click < 2; ++click)
    {
        mouseAt (valueCentre, editor_test::leftButton());
        mouseAt (valueCentre);
    }
    // A text box below the slider is taken as the sign that the typed-value box is open.
    EXPECT_EQ (value.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    rig.closeEditor();
}
