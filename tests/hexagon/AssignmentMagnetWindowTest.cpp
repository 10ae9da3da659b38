// An assignment drag with the display's real pointer, from a handle across the hexagon to corner 3:
// the magnet stays where it was and no channel moves, from the press to the drop; the drag image
// sits beside the pointer, so the number of the corner under it stays in sight.
#include "support/Xdotool.h"
#include "editor/EditorPictures.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "tests/hexagon/HexagonPageRig.h"

#include <array>

using test_support::haveXdotool;
using test_support::movePointerTo;
using test_support::xdotool;

namespace
{
using FlowState = VirodudiComponent::CornerState;

// Stands in for an Effects page drag handle of destination 4.
class MagnetTestHandle : public juce::Component
{
public:
    explicit MagnetTestHandle (VirodudiAudioProcessorEditorComponent& e) : editor (e)
    {
        setComponentID (juce::String (destination + 1));
        getProperties().set (zod::gui::sModulatedIdentifier, true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::orange); }
    void mouseEnter (const juce::MouseEvent&) override { editor.setHoverFlow (FlowState::DragSourceHovered, destination, true); }
    void mouseExit (const juce::MouseEvent&) override { editor.setHoverFlow (FlowState::DragSourceHovered, destination, false); }
    void mouseDrag (const juce::MouseEvent&) override { editor.startDraggingFlow ("Feedback", destination, this); }

    static constexpr int destination = 4;

private:
    VirodudiAudioProcessorEditorComponent& editor;
};

struct EngineSnapshot
{
    juce::Point<float> magnet;
    bool magnetOn = false;
    std::array<float, 6> channels {};

    bool operator== (const EngineSnapshot& o) const { return magnet == o.magnet && magnetOn == o.magnetOn && channels == o.channels; }
};
} // namespace

// Magnet on only while the button is held: the press on the handle and the drag with the button
// down would switch it on and pull the channels if the surface took the pointer.
TEST (AssignmentMagnetWindow, ADragAcrossTheHexagonToCornerThreeLeavesTheMagnetAndChannelsAlone)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    if (! haveXdotool())
        GTEST_SKIP() << "xdotool is not installed (./kv installs it)";

    hexagon_test::PageRig rig;
    rig.closeEditor();
    editor_test::restore (*rig.processor, editor_test::stateWith (*rig.processor, 1.0, false, false));
    rig.set ("hexconstantMagnet", 0.0f);
    rig.set ("hexclickOnMagnet", 1.0f);
    rig.set ("hexhold", 0.0f);
    rig.set ("hexrelease", 10.0f);
    rig.open();

    auto& editor = *rig.editor;
    auto& inner = rig.inner();
    inner.getOnboarding().setVisible (false);
    MagnetTestHandle handle (inner);
    inner.addAndMakeVisible (handle);
    handle.setBounds (30, 392, 16, 16);
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return editor.isShowing() && editor.getPeer() != nullptr; }));

    auto& corner = *inner.getHexagon().corners[2];
    const auto cornerCentre = inner.getLocalArea (&inner.getHexagon(), corner.getBounds()).getCentre();
    const auto handleCentre = handle.getBounds().getCentre();
    const auto hexagonCentre = juce::Point<int> (400, 400);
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

    // Every sample of the gesture, from the press to the drop, must equal the state before it.
    bool dropped = false, imageBesidePointer = false, stayedStill = false;
    EngineSnapshot before;
    for (int attempt = 0; attempt < 5 && ! dropped; ++attempt)
    {
        xdotool ({ "mouseup", "1" });
        test_support::pumpMessagesUntil ([&] { return ! inner.isDragAndDropActive(); }, 2000);
        rig.set ("assignationAssign" + juce::String (MagnetTestHandle::destination), 0.0f);
        editor.toFront (false);
        movePointerTo (onScreen (handleCentre));
        if (! test_support::pumpMessagesUntil ([&] { return inner.getHexagon().getAssignFlowState() == FlowState::DragSourceHovered; }, 1000))
            continue;

        // Settled: the magnet is off and every channel rests.
        before = snapshot();
        for (int i = 0; i < 100; ++i)
        {
            run (8);
            const auto now = snapshot();
            if (now == before)
                break;
            before = now;
        }

        stayedStill = true;
        xdotool ({ "mousedown", "1" });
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

        // On the corner: the drag image lies beside the pointer, clear of the corner's number.
        if (test_support::pumpMessagesUntil ([&] { return corner.state == FlowState::DragOver; }, 1000))
        {
            juce::Component* image = nullptr;
            for (auto* child : inner.getChildren())
                if (child != &handle && child->getWidth() == VirodudiAudioProcessorEditorComponent::dragImageWidth
                    && child->getHeight() == VirodudiAudioProcessorEditorComponent::dragImageHeight)
                    image = child;
            const auto number = corner.getScreenBounds().withSizeKeepingCentre (22, 26);
            imageBesidePointer = image != nullptr && image->isVisible() && ! image->getScreenBounds().intersects (number);

            run (2);
            const auto shot = editor_test::readScreen (juce::Rectangle<int> (0, 0, 180, 160).withCentre (onScreen (cornerCentre)));
            if (shot.isValid())
                editor_test::writePng (shot.toImage(), "assignment-drag-on-corner-3");
        }

        xdotool ({ "mouseup", "1" });
        dropped = test_support::pumpMessagesUntil ([&]
        {
            return rig.get ("assignationAssign" + juce::String (MagnetTestHandle::destination)) == 3.0f;
        }, 1500);
        run (4);
        stayedStill = stayedStill && snapshot() == before;
    }

    ASSERT_TRUE (dropped);
    EXPECT_TRUE (stayedStill) << "the magnet or a channel moved during the drag";
    EXPECT_TRUE (imageBesidePointer);

    // Once the pointer moves again the magnet follows it as before.
    movePointerTo (onScreen (hexagonCentre + juce::Point<int> (30, 30)));
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&]
    {
        run (1);
        return snapshot().magnet != before.magnet;
    }, 3000));

    xdotool ({ "mouseup", "1" });
    inner.removeChildComponent (&handle);
    rig.closeEditor();
}
