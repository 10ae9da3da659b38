// An assignment drag with the display's real pointer, from a handle across the hexagon to corner 3:
// the magnet stays where it was and no channel moves, from the press to the drop or to a release
// where nothing takes it; the drag image is centred on the pointer.
#include "support/Xdotool.h"
#include "editor/EditorPictures.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "panels/AudioParametersPanel.h"
#include "panels/DragSource.h"
#include "tests/hexagon/HexagonPageRig.h"

#include <array>
#include <cstdlib>

using test_support::haveXdotool;
using test_support::movePointerTo;
using test_support::xdotool;

namespace
{
using FlowState = VirodudiComponent::CornerState;

struct EngineSnapshot
{
    juce::Point<float> magnet;
    bool magnetOn = false;
    std::array<float, 6> channels {};

    bool operator== (const EngineSnapshot& o) const { return magnet == o.magnet && magnetOn == o.magnetOn && channels == o.channels; }
};
} // namespace

namespace
{
// How the drag ends: dropped on corner 3, or taken back off it and let go inside the hexagon where
// nothing takes the drop.
struct DragEnd
{
    bool dropOnCorner;
    const char* name;
};

void PrintTo (const DragEnd& end, std::ostream* os) { *os << end.name; }

class AssignmentMagnetWindow : public ::testing::TestWithParam<DragEnd>
{
};
} // namespace

// Magnet on only while the button is held: the press on the handle and the drag with the button
// down would switch it on and pull the channels if the surface took the pointer.
TEST_P (AssignmentMagnetWindow, ADragAcrossTheHexagonToCornerThreeLeavesTheMagnetAndChannelsAlone)
{
    const auto end = GetParam();
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    if (! haveXdotool())
        GTEST_SKIP() << "xdotool is not installed (./kv installs it)";

    hexagon_test::PageRig rig;
    rig.closeEditor();
    editor_test::restore (*rig.processor, editor_test::stateWith (*rig.processor, 1.0, true, false));
    rig.set ("hexconstantMagnet", 0.0f);
    rig.set ("hexclickOnMagnet", 1.0f);
    rig.set ("hexhold", 0.0f);
    rig.set ("hexrelease", 10.0f);
    rig.open();

    auto& editor = *rig.editor;
    auto& inner = rig.inner();
    inner.getOnboarding().setVisible (false);
    ASSERT_TRUE (inner.extendedPanelVisible);
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return editor.isShowing() && editor.getPeer() != nullptr; }));

    // The Effects page's first knob handle (not a cut-off's).
    DragSource* handle = nullptr;
    for (auto* source : inner.getEffectsPage().dragSources)
        if (handle == nullptr && ! source->frequencyHandle() && source->getTarget() != nullptr && source->getTarget()->isShowing())
            handle = source;
    ASSERT_NE (handle, nullptr);
    const auto destination = handle->getComponentID().getIntValue() - 1;
    const auto assignment = "assignationAssign" + juce::String (destination);
    ASSERT_EQ (rig.get (assignment), 0.0f);

    auto& corner = *inner.getHexagon().corners[2];
    const auto cornerCentre = inner.getLocalArea (&inner.getHexagon(), corner.getBounds()).getCentre();
    const auto hexagonCentre = inner.getLocalArea (&inner.getHexagon(), juce::Rectangle<int> (400, 400, 1, 1)).getPosition();
    const auto onScreen = [&] (juce::Point<int> innerPoint) { return inner.localPointToGlobal (innerPoint); };

    const auto snapshot = [&]
    {
        EngineSnapshot s;
        const auto [position, on] = rig.engine().getMagnetPosition();
        s.magnet = position;
        s.magnetOn = on;
        for (int c = 0; c < 6; ++c)
            s.channels[(size_t) c] = rig.processor->kinoraProcessor->getChannelValue (c);
        return s;
    };
    const auto run = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            rig.processBlock();
        test_support::pumpMessages (10);
    };

    // The magnet starts left of the centre, wherever an earlier test left the pointer.
    movePointerTo (onScreen (hexagonCentre + juce::Point<int> (-50, 60)));
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&]
    {
        run (1);
        return snapshot().magnet.x < -0.1f;
    }, 5000)) << snapshot().magnet.toString();

    // Onto the knob, which shows its handle, then onto the handle.
    movePointerTo (handle->getTarget()->getScreenBounds().getCentre());
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return handle->isShowing(); }, 5000)) << "the knob showed no handle";
    const auto handleCentre = inner.getLocalPoint (handle, handle->getLocalBounds().getCentre());
    movePointerTo (onScreen (handleCentre));
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return inner.getHexagon().getAssignFlowState() == FlowState::DragSourceHovered; }, 5000));

    // Settled: the magnet is off and every channel rests.
    auto before = snapshot();
    for (int i = 0; i < 100; ++i)
    {
        run (8);
        const auto now = snapshot();
        if (now == before)
            break;
        before = now;
    }

    // Every sample of the gesture, from the press to the drop, equals the state before it.
    bool stayedStill = true;
    xdotool ({ "mousedown", "1" });
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return juce::Component::isMouseButtonDownAnywhere(); }, 5000));
    run (4);
    stayedStill = stayedStill && snapshot() == before;

    // Out of the handle, through the hexagon's centre, onto corner 3.
    const std::array<juce::Point<int>, 2> legs { hexagonCentre, cornerCentre };
    auto from = handleCentre;
    for (const auto& to : legs)
    {
        for (int step = 1; step <= 10; ++step)
        {
            movePointerTo (onScreen (from + (to - from) * step / 10));
            run (2);
            stayedStill = stayedStill && snapshot() == before;
        }
        from = to;
    }
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return inner.isDragAndDropActive(); }, 5000)) << "no drag started";
    EXPECT_EQ ((int) inner.getCurrentDragDescription(), destination) << "the drag carries another control than the handle's";

    // On the corner: the drag image is centred on the pointer.
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return corner.state == FlowState::DragOver; }, 5000));
    juce::Component* image = nullptr;
    for (auto* child : inner.getChildren())
        if (child->getWidth() == VirodudiAudioProcessorEditorComponent::dragImageWidth
            && child->getHeight() == VirodudiAudioProcessorEditorComponent::dragImageHeight)
            image = child;
    ASSERT_NE (image, nullptr);
    EXPECT_TRUE (image->isVisible());
    // The image follows the drag events, which may still be on their way behind the pointer.
    const auto centredOnPointer = [image]
    {
        const auto offCentre = image->getScreenBounds().getCentre() - juce::Desktop::getMousePosition();
        return std::abs (offCentre.x) + std::abs (offCentre.y) <= 1;
    };
    EXPECT_TRUE (test_support::pumpMessagesUntil (centredOnPointer, 5000))
        << "image " << image->getScreenBounds().toString() << ", pointer " << juce::Desktop::getMousePosition().toString();

    run (2);
    test_support::pumpMessagesUntil ([] { return false; }, 200); // the picture only
    // The corner and the whole drag image beside it.
    const auto shot = editor_test::readScreen (juce::Rectangle<int> (0, 0, 180, 160).withCentre (onScreen (cornerCentre))
                                                   .getUnion (image->getScreenBounds().expanded (8)));
    if (shot.isValid() && end.dropOnCorner)
        editor_test::writePng (shot.toImage(), "assignment-drag-on-corner-3");

    if (! end.dropOnCorner)
    {
        // Off the corner again, half way back along its spoke, where no corner lies.
        const auto middle = hexagonCentre + (cornerCentre - hexagonCentre) / 2;
        for (auto* c : inner.getHexagon().corners)
            ASSERT_FALSE (inner.getLocalArea (&inner.getHexagon(), c->getBounds()).expanded (10).contains (middle))
                << "corner " << c->getComponentID() << " lies at " << middle.toString();
        for (int step = 1; step <= 10; ++step)
        {
            movePointerTo (onScreen (cornerCentre + (middle - cornerCentre) * step / 10));
            run (2);
            stayedStill = stayedStill && snapshot() == before;
        }
        ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return corner.state != FlowState::DragOver; }, 5000));
    }

    xdotool ({ "mouseup", "1" });
    const auto expectedAssignment = end.dropOnCorner ? 3.0f : 0.0f;
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&]
    {
        return ! inner.isDragAndDropActive() && ! juce::Component::isMouseButtonDownAnywhere() && rig.get (assignment) == expectedAssignment;
    }, 5000))
        << "assigned to " << rig.get (assignment) << ", corner state " << (int) corner.state << ", drag active "
        << inner.isDragAndDropActive() << ", button down " << juce::Component::isMouseButtonDownAnywhere()
        << ", pointer " << (juce::Desktop::getMousePosition() - onScreen (cornerCentre)).toString() << " from the corner";
    run (4);
    stayedStill = stayedStill && snapshot() == before;
    EXPECT_TRUE (stayedStill) << "the magnet or a channel moved during the drag";

    // Once the pointer moves again the magnet follows it as before, where no panel the drop opened
    // covers the hexagon (a panel is a place to type).
    auto onHexagon = hexagonCentre + juce::Point<int> (30, 30);
    for (const auto offset : { juce::Point<int> (30, 30), { 30, 200 }, { -200, 30 }, { 200, 30 } })
        if (! inner.getHexagon().modulationPanels.cover (inner.getHexagon().getLocalPoint (&inner, hexagonCentre + offset)))
        {
            onHexagon = hexagonCentre + offset;
            break;
        }
    movePointerTo (onScreen (onHexagon));
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&]
    {
        run (1);
        return snapshot().magnet != before.magnet;
    }, 5000)) << "flow state " << (int) inner.getHexagon().getAssignFlowState() << ", suspended "
               << rig.surface().isMouseInputSuspended() << ", waits for the pointer to leave "
               << (rig.surface().resumeAwayFrom.has_value() ? rig.surface().resumeAwayFrom->toString() : juce::String ("nothing"))
               << ", pointer " << rig.surface().getMouseXYRelative().toString() << ", active " << rig.surface().magnetActive
               << ", magnet " << snapshot().magnet.toString();

    xdotool ({ "mouseup", "1" });
    rig.closeEditor();
}

INSTANTIATE_TEST_SUITE_P (Ends, AssignmentMagnetWindow,
                          ::testing::Values (DragEnd { true, "DroppedOnCornerThree" }, DragEnd { false, "LetGoAwayFromTheCorners" }),
                          [] (const auto& info) { return std::string (info.param.name); });
