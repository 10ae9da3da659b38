// The Effects page's drag handles and knob mouse reports, driven headless with synthesised events
// against the real editor: the handles' order, IDs and places, the flow the hexagon records, the
// dashed frame round the control under a handle, and the drag a handle starts.

#include "panels/AudioPageRig.h"

#include <climits>

using audio_page_test::PageRig;

namespace
{
juce::ModifierKeys leftButton() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }

// Puts the event at the centre of c, with c as both the event component and the originator. The
// handlers use the event component to tell an event on a handle from one on its knob: the later
// tests pass a knob's event to a handle and expect nothing.
juce::MouseEvent eventOn (juce::Component& c, juce::ModifierKeys buttons = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), c.getLocalBounds().getCentre().toFloat(),
                             buttons, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, c.getLocalBounds().getCentre().toFloat(), now, 1, true);
}

// Each test gets a fresh PageRig, so any assignations and highlight state from one test never
// reach the next.
struct Handles : ::testing::Test
{
    AudioParametersPanel& page() { return rig.page(); }
    VirodudiAudioProcessorEditorComponent& editor() { return rig.rig.inner(); }
    VirodudiComponent& hexagon() { return editor().getHexagon(); }
    // Handle IDs run from 1 and dragSources is indexed from 0, so ID 49 is dragSources[48].
    AudioParametersPanel::DragSource& handle (int id) { return *page().dragSources[id - 1]; }
    // The destination is 0-based and the macro 1-based. For example, assign (48, 3) calls
    // makeAssignation (2), and the hexagon then reports assignation 3.
    void assign (int destination, int macro) { rig.matrix().assignGuis[destination]->makeAssignation (macro - 1); }

    PageRig rig;
};

// A highlight counts as hidden when it sits at (9999, 9999) and keeps its size.
juce::Rectangle<float> hidden (juce::Rectangle<float> r) { return r.withPosition (9999.0f, 9999.0f); }
} // namespace

TEST_F (Handles, OnePerControlInDestinationOrderWithTheKnobsIdAndPlace)
{
    auto& handles = page().dragSources;
    // One handle per destination: 18 for each delay and 16 for the reverb, giving IDs 1 to 18, 19
    // to 36 and 37 to 52.
    ASSERT_EQ (handles.size(), 52);

    struct Section
    {
        juce::OwnedArray<juce::Slider>& sliders;
        juce::Component& parent;
        AudioParametersPanel::FrequencySlider& frequency;
        int firstId;
    };
    const Section sections[] = {
        { page().delayOneGui.sliderWidgets, page().delayOnePage, page().delayOneFrequency, 1 },
        { page().delayTwoGui.sliderWidgets, page().delayTwoPage, page().delayTwoFrequency, 19 },
        { page().reverbGui.sliderWidgets, page().reverbSection, page().reverbFrequency, 37 },
    };
    for (const auto& section : sections)
    {
        const int count = section.sliders.size();
        for (int i = 0; i < count; ++i)
        {
            const int id = section.firstId + i;
            SCOPED_TRACE (id);
            auto& h = *handles[id - 1];
            EXPECT_EQ (h.getComponentID(), juce::String (id));
            EXPECT_EQ (h.getProperties()["Modulated"], juce::var (true));
            EXPECT_EQ (h.getParentComponent(), &section.parent);
            EXPECT_TRUE (h.isAlwaysOnTop());

            // In each section the last two sliders are the crossover's low and high. Their handles
            // target the frequency labels rather than a knob.
            if (i < count - 2)
            {
                auto& knob = *section.sliders[i];
                EXPECT_EQ (h.getTarget(), &knob);
                EXPECT_EQ (knob.getComponentID(), juce::String (id));
                const auto k = knob.getBounds();
                // A knob's handle is 14 x 14, with its left edge 20 px right of the knob's
                // horizontal centre and its top 7 px above the knob. For the knob at (25, 148, 86,
                // 60): 25 + 43 + 20 = 88 and 148 - 7 = 141, which gives the (88, 141) checked
                // below.
                EXPECT_EQ (h.getBounds(), juce::Rectangle<int> ((int) ((float) k.getX() + (float) k.getWidth() / 2.0f + 20.0f),
                                                               k.getY() - 7, 14, 14));
                EXPECT_FALSE (h.frequencyHandle());
            }
            else
            {
                auto& label = i == count - 2 ? section.frequency.lowLabel : section.frequency.highLabel;
                EXPECT_EQ (h.getTarget(), &label);
                EXPECT_EQ (h.getBounds(), label.getBounds());
                EXPECT_TRUE (h.frequencyHandle());
                // The frequency slider stores its handles' 0-based indices into dragSources, which
                // is ID - 1.
                EXPECT_EQ (i == count - 2 ? section.frequency.lowHandleIndex : section.frequency.highHandleIndex, id - 1);
            }
        }
    }

    // Controls that share a cell share the handle place.
    auto& a = page().delayOneGui.sliderWidgets;
    // For delay A the destination constants double as indices into dragSources, because delay A's
    // IDs start at 1.
    EXPECT_EQ (handles[delay::timeLeft]->getBounds(), handles[delay::timeLeftSync]->getBounds());
    EXPECT_EQ (handles[delay::timeRight]->getBounds(), handles[delay::timeRightSync]->getBounds());
    EXPECT_EQ (handles[delay::timeOffset]->getBounds(), handles[delay::timeRightSync]->getBounds());
    EXPECT_EQ (handles[delay::timeLeftSync]->getBounds(), juce::Rectangle<int> (88, 141, 14, 14));
    EXPECT_EQ (a[delay::timeLeftSync]->getBounds(), juce::Rectangle<int> (25, 148, 86, 60));

    // Frequency handles in the labels' places.
    const std::pair<int, juce::Rectangle<int>> frequencyHandles[] = {
        { 17, { 216, 28, 41, 20 } }, { 18, { 385, 28, 41, 20 } }, { 35, { 216, 28, 41, 20 } },
        { 36, { 385, 28, 41, 20 } }, { 51, { 149, 30, 41, 20 } }, { 52, { 318, 30, 41, 20 } },
    };
    // Delay B's frequency handles (35 and 36) sit in the same places as delay A's (17 and 18),
    // because each set lies on its own delay page. The reverb's handles sit at y 30.
    for (const auto& [id, bounds] : frequencyHandles)
        EXPECT_EQ (handle (id).getBounds(), bounds) << id;
}

TEST_F (Handles, HoveringAHandleShowsTheFlowAndFramesItsControlUntilTheMouseLeaves)
{
    auto& manager = page().dragSourceManager;
    // At rest both frames are parked off-page at the artwork's own sizes, 96 x 70 and 49 x 28.
    EXPECT_EQ (manager.largeHighlight, juce::Rectangle<float> (9999.0f, 9999.0f, 96.0f, 70.0f));
    EXPECT_EQ (manager.smallHighlight, juce::Rectangle<float> (9999.0f, 9999.0f, 49.0f, 28.0f));

    // Destination 48 belongs to handle ID 49; the check on the next lines confirms that this
    // handle targets the reverb wet knob.
    const int reverbWet = 48;
    assign (reverbWet, 3);
    auto& wet = handle (reverbWet + 1);
    auto& wetKnob = *page().reverbGui.sliderWidgets[reverb::wet];
    ASSERT_EQ (wet.getTarget(), &wetKnob);

    wet.mouseEnter (eventOn (wet));
    EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::DragSourceHovered);
    EXPECT_EQ (hexagon().getAssignFlowAssignation(), 3);
    // Centred on the knob in page coordinates: the reverb section starts at y 379.
    const auto knobCentre = page().getLocalArea (&page().reverbSection, wetKnob.getBounds()).getCentre().toFloat();
    EXPECT_EQ (manager.largeHighlight.getCentre(), knobCentre);
    EXPECT_EQ (manager.largeHighlight.getWidth(), 96.0f);
    EXPECT_FALSE (manager.useSmallHighlight);

    // Leaving the handle clears the hexagon's flow and parks both frames, which keep their sizes.
    wet.mouseExit (eventOn (wet));
    EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::None);
    EXPECT_EQ (manager.largeHighlight, hidden (manager.largeHighlight));
    EXPECT_EQ (manager.smallHighlight, hidden (manager.smallHighlight));

    // A frequency handle frames itself with the small box; a knob handle after it the large frame.
    auto& low = handle (17);
    low.mouseEnter (eventOn (low));
    EXPECT_TRUE (manager.useSmallHighlight);
    // The centre comes from the label's integer bounds (216, 28, 41, 20): 216 + 41 / 2 = 236 and
    // 28 + 20 / 2 = 38.
    EXPECT_EQ (manager.smallHighlight.getCentre(), juce::Point<float> (236.0f, 38.0f));
    EXPECT_EQ (manager.smallHighlight.getWidth(), 49.0f);
    low.mouseExit (eventOn (low));
    // Leaving parks the small frame but leaves useSmallHighlight set. Only entering a knob handle
    // switches back to the large frame.
    EXPECT_TRUE (manager.useSmallHighlight);
    EXPECT_EQ (manager.smallHighlight, hidden (manager.smallHighlight));

    auto& feedback = handle (delay::feedbackLeft + 1);
    feedback.mouseEnter (eventOn (feedback));
    EXPECT_FALSE (manager.useSmallHighlight);
    EXPECT_EQ (manager.largeHighlight.getCentre(), juce::Point<float> (68.0f, 258.0f));

    // The knob's own enter and exit, which the handle also hears, report nothing.
    feedback.mouseExit (eventOn (feedback));
    auto& knob = *page().delayOneGui.sliderWidgets[delay::feedbackLeft];
    feedback.mouseEnter (eventOn (knob));
    EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::None);
    EXPECT_EQ (manager.largeHighlight, hidden (manager.largeHighlight));
}

TEST_F (Handles, TheFrameIsDrawnCentredOnTheKnobUnderTheControls)
{
    auto& wet = handle (49);
    auto& wetKnob = *page().reverbGui.sliderWidgets[reverb::wet];
    const auto knob = page().getLocalArea (&page().reverbSection, wetKnob.getBounds());

    const auto background = juce::Colour (0xff2c2e37);
    // The page is painted before and after the hover on the same background, so the frame is the
    // only difference between the two images.
    const auto before = editor_test::paintComponent (page(), background);
    wet.mouseEnter (eventOn (wet));
    const auto after = editor_test::paintComponent (page(), background);
    editor_test::writePng (after.getClippedImage (knob.expanded (30)), "drag-handle-frame-on-reverb-wet");

    // What changed: the frame's 96 x 70 centred on the knob, and nothing outside it.
    juce::Rectangle<int> changed;
    // Grows a bounding box over every pixel that differs between the two paints.
    for (int y = 0; y < after.getHeight(); ++y)
        for (int x = 0; x < after.getWidth(); ++x)
            if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                changed = changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : changed.getUnion ({ x, y, 1, 1 });
    EXPECT_EQ (changed, juce::Rectangle<int> (96, 70).withCentre (knob.getCentre()));

    // The frame's corners are rounded: its very corner pixel stays bare while the middle of its top
    // edge is drawn, or a dash gap lies beside a drawn dash.
    EXPECT_EQ (after.getPixelAt (changed.getX(), changed.getY()), before.getPixelAt (changed.getX(), changed.getY()));

    wet.mouseExit (eventOn (wet));
    // Leaving the handle restores the page exactly as it was first painted.
    EXPECT_TRUE (editor_test::sameImages (editor_test::paintComponent (page(), background), before));
}

TEST_F (Handles, ADragFromAHandleStartsTheEditorsDragWithTheControlsNameAndADragOnTheKnobDoesNot)
{
    const int reverbWet = 48;
    assign (reverbWet, 3);
    auto& wet = handle (reverbWet + 1);
    auto& wetKnob = *page().reverbGui.sliderWidgets[reverb::wet];

    // On the knob: the knob turns, nothing is dragged.
    wet.mouseDrag (eventOn (wetKnob, leftButton()));
    // A drag whose event component is the knob leaves the editor with no drag image and no dragged
    // assignation (-1).
    EXPECT_FALSE (editor().getDragImage().isValid());
    EXPECT_EQ (editor().getDraggedAssignationIndex(), -1);

    struct Case
    {
        int id;
        juce::String name;
        int assignation;
    };
    // A knob handle's drag carries the knob's name and its macro. The frequency handles, which are
    // unassigned here, carry "Lo" or "Hi" and assignation 0.
    const Case cases[] = { { reverbWet + 1, wetKnob.getName(), 3 }, { 52, "Hi", 0 }, { 17, "Lo", 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& h = handle (c.id);
        h.mouseDrag (eventOn (h, leftButton()));
        EXPECT_EQ (editor().getDraggedAssignationIndex(), c.assignation);
        // The expected image is rebuilt with half of the editor's reported drag-image scale.
        const float scale = editor().getDragImageScale() / 2.0f;
        EXPECT_TRUE (editor_test::sameImages (editor().getDragImage(), VirodudiAudioProcessorEditorComponent::makeDragImage (c.name, scale)));
    }
    // Confirms the first case's name was not empty, so its image comparison actually tested a
    // label.
    EXPECT_TRUE (wetKnob.getName().isNotEmpty());
}

TEST_F (Handles, KnobReportsGiveTheKnobsFlowAndAPressOfAnyButtonTogglesItsPanel)
{
    // The manager is built directly on the editor, and the test calls its handlers itself.
    KnobMouseManager manager (editor());
    // Delay B's destinations start at 18, right after delay A's 18.
    const int delayBTone = 18 + delay::tone;
    assign (delayBTone, 5);
    auto& knob = *page().delayTwoGui.sliderWidgets[delay::tone];

    manager.mouseEnter (eventOn (knob));
    EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::KnobHovered);
    EXPECT_EQ (hexagon().getAssignFlowAssignation(), 5);
    // While a knob is hovered, its macro is written as SelectedModulator on other sliders too,
    // here a reverb slider; leaving sets it back to 0.
    EXPECT_EQ ((double) page().reverbGui.sliderWidgets[0]->getProperties()["SelectedModulator"], 5.0);
    manager.mouseExit (eventOn (knob));
    EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::None);
    EXPECT_EQ ((double) page().reverbGui.sliderWidgets[0]->getProperties()["SelectedModulator"], 0.0);

    auto& panels = hexagon().modulationPanels;
    // Right and left presses act alike. The first press opens macro 5's panel, which has index 4,
    // and the second press closes it again.
    for (auto buttons : { juce::ModifierKeys::rightButtonModifier, juce::ModifierKeys::leftButtonModifier })
    {
        manager.mouseDown (eventOn (knob, juce::ModifierKeys (buttons)));
        EXPECT_TRUE (panels.isVisible (4));
        manager.mouseDown (eventOn (knob, juce::ModifierKeys (buttons)));
        EXPECT_FALSE (panels.anyVisible());
    }
}

TEST_F (Handles, IdsOutsideTheDestinationsMakeNoEditorCall)
{
    struct Case
    {
        const char* id;
        int destination;
    };
    // Only a whole decimal ID from 1 to 52 maps to a destination, namely ID - 1. Zero, 53,
    // negative, empty, partly numeric or overflowing IDs all give -1.
    const Case cases[] = { { "1", 0 },  { "52", 51 }, { "0", -1 },  { "53", -1 },         { "-3", -1 },
                           { "", -1 },  { "x7", -1 }, { "7x", -1 }, { "99999999999", -1 } };
    for (const auto& c : cases)
    {
        juce::Component probe;
        probe.setComponentID (c.id);
        EXPECT_EQ (KnobMouseManager::destinationOf (probe), c.destination) << c.id;
    }

    // Every destination follows the follower, so any call that got through would show it.
    for (int d = 0; d < 52; ++d)
        assign (d, 7);
    KnobMouseManager manager (editor());
    juce::Slider stray;
    for (const char* id : { "0", "53", "abc" })
    {
        stray.setComponentID (id);
        manager.mouseEnter (eventOn (stray));
        manager.mouseDown (eventOn (stray, leftButton()));
        EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::None);
        EXPECT_FALSE (hexagon().modulationPanels.anyVisible());

        // A handle built over the stray slider gets the same out-of-range IDs, and it must not
        // reach the editor either.
        AudioParametersPanel::DragSource handle (&editor(), 0, &stray, page().dragSourceManager, false);
        handle.setComponentID (id);
        handle.mouseEnter (eventOn (handle));
        handle.mouseDrag (eventOn (handle, leftButton()));
        EXPECT_EQ (hexagon().getAssignFlowState(), VirodudiComponent::None);
        // No drag image means the handle's drag never started the editor's drag.
        EXPECT_FALSE (editor().getDragImage().isValid());
    }
}
