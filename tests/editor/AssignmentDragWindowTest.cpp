// A control dragged onto the hexagon in a real editor window: the handle's hover, the drag and the
// drop as the hexagon sees them, the drag image on the way, and a drag released over nothing.
// Mouse events go to the window's peer, so the display's shared pointer never moves.
#include "editor/EditorPictures.h"
#include "editor/EditorRig.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"

#include <cstdlib>

using editor_test::EditorRig;

namespace
{
// Stands in for an Effects page drag handle: reports its hover and starts the drag as one does.
class TestHandle : public juce::Component
{
public:
    TestHandle (VirodudiAudioProcessorEditorComponent& e, int d) : editor (e), destination (d)
    {
        setComponentID (juce::String (destination + 1));
        getProperties().set (zod::gui::sModulatedIdentifier, true);
    }

    void setModulated (bool modulated) { getProperties().set (zod::gui::sModulatedIdentifier, modulated); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::orange); }
    void mouseEnter (const juce::MouseEvent&) override { editor.setHoverFlow (VirodudiComponent::DragSourceHovered, destination, true); }
    void mouseExit (const juce::MouseEvent&) override { editor.setHoverFlow (VirodudiComponent::DragSourceHovered, destination, false); }
    void mouseDrag (const juce::MouseEvent&) override { editor.startDraggingFlow ("Feedback", destination, this); }

private:
    VirodudiAudioProcessorEditorComponent& editor;
    int destination;
};

constexpr int destination = 20;      // a delay B control
constexpr int followerChannel = 6;   // the follower's drop target, at the hexagon's centre
const juce::Point<int> followerTarget { 400, 400 };
const juce::Point<int> clearOfTargets { 400, 250 };
const juce::Point<int> outsideEveryTarget { 20, 400 };
const juce::Rectangle<int> handleBounds { 40, 300, 14, 14 };

class AssignmentDragWindow : public ::testing::TestWithParam<double>
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no display: the test command runs this under Xvfb";

        editor_test::restore (*rig.processor, editor_test::stateWith (*rig.processor, GetParam(), false, false));
        auto& editor = rig.openEditor();
        inner().getOnboarding().setVisible (false);

        handle = std::make_unique<TestHandle> (inner(), destination);
        inner().addAndMakeVisible (*handle);
        handle->setBounds (handleBounds);

        // Nearly all of it beyond the display's bottom right corner: the events go to the window
        // itself, and the windows that other tests read back from the screen stay uncovered.
        editor.setTopLeftPosition (1900, 1180);
        editor.addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        editor.setVisible (true);
        ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return editor.isShowing() && editor.getPeer() != nullptr; }));
        test_support::pumpMessages (200);
    }

    void TearDown() override
    {
        if (handle != nullptr)
            inner().removeChildComponent (handle.get());
        rig.closeEditor();
    }

    VirodudiAudioProcessorEditorComponent& inner() { return rig.inner(); }
    VirodudiComponent& hexagon() { return inner().getHexagon(); }

    // The mouse at a point of the inner component, the left button held or not.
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

    void dragTo (juce::Point<int> from, juce::Point<int> to)
    {
        for (int step = 1; step <= 8; ++step)
            mouseAt (from + (to - from) * step / 8, true);
    }

    juce::Point<int> handleCentre() const { return handleBounds.getCentre(); }

    float assignParameter() { return rig.processor->parameters.getRawParameterValue ("assignationAssign" + juce::String (destination))->load(); }

    bool dropTargetsShown()
    {
        for (auto* button : inner().getMappingMatrixGui().assignButtons)
            if (! button->isVisible() || button->getParentComponent() != &hexagon())
                return false;
        return true;
    }

    bool dropTargetsHidden()
    {
        for (auto* button : inner().getMappingMatrixGui().assignButtons)
            if (button->isVisible())
                return false;
        return true;
    }

    // The component the running drag shows its image in: the last child of the container.
    juce::Component* dragImageComponent()
    {
        auto* last = inner().getChildComponent (inner().getNumChildComponents() - 1);
        return last != handle.get() ? last : nullptr;
    }

    bool outlined (const juce::Image& image)
    {
        return image.isValid() && editor_test::near (image.getPixelAt (image.getWidth() / 2, 0), colors::sidebarBlue, 40);
    }

    EditorRig rig;
    std::unique_ptr<TestHandle> handle;
};
} // namespace

TEST_P (AssignmentDragWindow, DropOnAHexagonTargetAssignsAndTheFlowEndsWhenTheMouseLeavesTheHandle)
{
    const double scale = GetParam();
    ASSERT_EQ (assignParameter(), 0.0f);

    mouseAt (handleCentre(), false);
    EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::DragSourceHovered);
    EXPECT_EQ (hexagon().getAssignFlowAssignation(), 0);
    EXPECT_TRUE (dropTargetsHidden());

    mouseAt (handleCentre(), true);
    dragTo (handleCentre(), handleCentre() + juce::Point<int> (30, 0));
    ASSERT_TRUE (inner().isDragAndDropActive());
    EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::Dragging);
    EXPECT_EQ (hexagon().getAssignFlowAssignation(), 0);
    EXPECT_EQ (inner().getDraggedAssignationIndex(), 0);
    const auto description = inner().getCurrentDragDescription();
    EXPECT_TRUE (description.isInt());
    EXPECT_EQ ((int) description, destination);
    EXPECT_TRUE (dropTargetsShown());

    // 96 x 80 logical units at any editor scale, drawn at twice the scale on screen.
    const auto image = inner().getDragImage();
    EXPECT_EQ (image.getWidth(), (int) (192 * scale));
    EXPECT_EQ (image.getHeight(), (int) (160 * scale));
    auto* shown = dragImageComponent();
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->getWidth(), 96);
    EXPECT_EQ (shown->getHeight(), 80);
    EXPECT_FALSE (outlined (image));

    // Centred on the pointer at any editor scale, all the way (to a pixel of rounding at 1.5).
    const auto centredOn = [&] (juce::Point<int> pointer)
    {
        const auto off = shown->getBounds().getCentre() - pointer;
        return std::abs (off.x) <= 1 && std::abs (off.y) <= 1;
    };
    EXPECT_TRUE (centredOn (handleCentre() + juce::Point<int> (30, 0))) << shown->getBounds().toString();

    // Entering a target outlines the image; leaving it keeps the outline.
    dragTo (handleCentre() + juce::Point<int> (30, 0), followerTarget);
    EXPECT_TRUE (centredOn (followerTarget)) << shown->getBounds().toString();
    EXPECT_TRUE (outlined (inner().getDragImage()));
    editor_test::writePng (inner().createComponentSnapshot (juce::Rectangle<int> (250, 250, 300, 300), true, 1.0f),
                           "assignment-drag-over-target-" + juce::String (scale));
    editor_test::writePng (inner().getDragImage(), "drag-image-over-target-" + juce::String (scale));
    EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::Dragging);
    dragTo (followerTarget, clearOfTargets);
    EXPECT_TRUE (outlined (inner().getDragImage()));
    EXPECT_EQ (inner().getDragImage(), image);
    EXPECT_EQ (shown->getWidth(), 96);

    dragTo (clearOfTargets, followerTarget);
    mouseAt (followerTarget, false);
    EXPECT_EQ (assignParameter(), (float) followerChannel + 1.0f);
    EXPECT_EQ (inner().getMappingMatrixGui().getAssignationIndex (destination), followerChannel + 1);
    // The handle heard the mouse leave once the button was released.
    EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::None);
    EXPECT_TRUE (dropTargetsHidden());
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return ! inner().isDragAndDropActive(); }, 30000));
    EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::None);

    // A drag released over nothing leaves the assignment as it is.
    mouseAt (handleCentre(), false);
    EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::DragSourceHovered);
    EXPECT_EQ (hexagon().getAssignFlowAssignation(), followerChannel + 1);
    mouseAt (handleCentre(), true);
    dragTo (handleCentre(), outsideEveryTarget);
    ASSERT_TRUE (inner().isDragAndDropActive());
    EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::Dragging);
    EXPECT_EQ (hexagon().getAssignFlowAssignation(), followerChannel + 1);
    EXPECT_EQ (inner().getDraggedAssignationIndex(), followerChannel + 1);
    // A new drag, a new image without the outline.
    EXPECT_FALSE (outlined (inner().getDragImage()));

    mouseAt (outsideEveryTarget, false);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return ! inner().isDragAndDropActive(); }, 30000));
    EXPECT_EQ (assignParameter(), (float) followerChannel + 1.0f);
    EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::None);
    EXPECT_TRUE (dropTargetsHidden());
    EXPECT_EQ (inner().getDraggedAssignationIndex(), followerChannel + 1);
}

INSTANTIATE_TEST_SUITE_P (EditorScales, AssignmentDragWindow, ::testing::Values (1.0, 1.5));

TEST_P (AssignmentDragWindow, TargetsRefuseASourceThatIsNotModulated)
{
    handle->setModulated (false);

    mouseAt (handleCentre(), false);
    mouseAt (handleCentre(), true);
    dragTo (handleCentre(), followerTarget);
    ASSERT_TRUE (inner().isDragAndDropActive());
    EXPECT_TRUE (dropTargetsShown());
    EXPECT_FALSE (outlined (inner().getDragImage()));

    mouseAt (followerTarget, false);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return ! inner().isDragAndDropActive(); }, 30000));
    EXPECT_EQ (assignParameter(), 0.0f);
    EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::None);
}
