// Where the Effects page puts its controls at 484 x 776.

#include "panels/AudioPageRig.h"

// Builds the page through the rig and checks where it sits in the editor. Each control in the
// table must then have the parent and the parent-relative bounds given for it. Last, the routing
// label's centre is mapped from the reverb section into page coordinates.
TEST (AudioPageLayout, BoundsOfTheControls)
{
    // The rig opens the editor with the Effects page shown, delay 1 selected and the graph display
    // on, since no arguments are given.
    audio_page_test::PageRig rig;
    auto& page = rig.page();
    auto& general = rig.general();
    auto& delayA = page.delayOneGui;
    auto& delayB = page.delayTwoGui;
    auto& reverbGui = page.reverbGui;

    // One expected placement: a label for the failure trace, the control, the component it must be
    // a direct child of, and its bounds in that parent's coordinates.
    struct Case
    {
        const char* what;
        juce::Component* component;
        juce::Component* parent;
        juce::Rectangle<int> bounds;
    };
    // The two sections stack to fill the page: the delays take 0..379 and the reverb takes
    // 379..776, with 379 + 397 = 776. Knob slots step by 116 across (x 25, 141, 257, 373) and by
    // 80 down (y 68, 148, 228, 308 in a delay page). Several pairs, such as timeLeftSync/timeLeft
    // and Dry/Mix, are expected at the very same rectangle. Each graph backdrop is parented to the
    // section it covers, not to the section it is named after.
    const Case cases[] = {
        { "delaySection", &page.delaySection, &page, { 0, 0, 484, 379 } },
        { "reverbSection", &page.reverbSection, &page, { 0, 379, 484, 397 } },
        { "delay A page", &page.delayOnePage, &page.delaySection, { 0, 0, 484, 379 } },
        { "delay B page", &page.delayTwoPage, &page.delaySection, { 0, 0, 484, 379 } },
        { "graph switch", general.nonAudioToggles[general::visualisations], &page.delaySection, { 432, 16, 36, 24 } },
        { "reverb graph backdrop", &page.reverbGraphBackground, &page.delaySection, { 0, 0, 484, 396 } },
        { "delay graph backdrop", &page.delayGraphBackground, &page.reverbSection, { 4, 4, 476, 389 } },
        { "delay title", general.buttonWidgets[general::delayBypass], &page.delaySection, { 22, 28, 120, 20 } },
        { "selector 1", &page.delayOneButton, &page.delaySection, { 103, 25, 27, 27 } },
        { "selector 2", general.nonAudioToggles[general::delaySelection], &page.delaySection, { 135, 25, 27, 27 } },
        { "delay on", delayA.buttonWidgets[delay::individualBypass], &page.delayOnePage, { 25, 68, 86, 60 } },
        { "reverse", delayA.buttonWidgets[delay::reverse], &page.delayOnePage, { 141, 68, 86, 60 } },
        { "ping-pong", delayA.buttonWidgets[delay::pingpong], &page.delayOnePage, { 257, 68, 86, 60 } },
        { "re-pitch", delayB.buttonWidgets[delay::repitch], &page.delayTwoPage, { 373, 68, 86, 60 } },
        { "timeLeftSync", delayA.sliderWidgets[delay::timeLeftSync], &page.delayOnePage, { 25, 148, 86, 60 } },
        { "timeLeft", delayA.sliderWidgets[delay::timeLeft], &page.delayOnePage, { 25, 148, 86, 60 } },
        { "timeRightSync", delayA.sliderWidgets[delay::timeRightSync], &page.delayOnePage, { 141, 148, 86, 60 } },
        { "timeRight", delayA.sliderWidgets[delay::timeRight], &page.delayOnePage, { 141, 148, 86, 60 } },
        { "timeOffset", delayB.sliderWidgets[delay::timeOffset], &page.delayTwoPage, { 141, 148, 86, 60 } },
        { "sync", delayA.buttonWidgets[delay::sync], &page.delayOnePage, { 257, 148, 86, 60 } },
        { "Pan", delayA.sliderWidgets[delay::pan], &page.delayOnePage, { 373, 148, 86, 60 } },
        { "feedbackLeft", delayA.sliderWidgets[delay::feedbackLeft], &page.delayOnePage, { 25, 228, 86, 60 } },
        { "feedbackRight", delayA.sliderWidgets[delay::feedbackRight], &page.delayOnePage, { 141, 228, 86, 60 } },
        { "linked feedback A", &page.linkedFeedbackSliderOne, &page.delayOnePage, { 141, 228, 86, 60 } },
        { "linked feedback B", &page.linkedFeedbackSliderTwo, &page.delayTwoPage, { 141, 228, 86, 60 } },
        { "modDepth", delayA.sliderWidgets[delay::modDepth], &page.delayOnePage, { 257, 228, 86, 60 } },
        { "modRate", delayA.sliderWidgets[delay::modRate], &page.delayOnePage, { 373, 228, 86, 60 } },
        { "tone", delayA.sliderWidgets[delay::tone], &page.delayOnePage, { 25, 308, 86, 60 } },
        { "duck", delayA.sliderWidgets[delay::duck], &page.delayOnePage, { 141, 308, 86, 60 } },
        { "Dry", delayA.sliderWidgets[delay::dry], &page.delayOnePage, { 257, 308, 86, 60 } },
        { "Mix", delayA.sliderWidgets[delay::mix], &page.delayOnePage, { 257, 308, 86, 60 } },
        { "Wet", delayA.sliderWidgets[delay::wet], &page.delayOnePage, { 373, 308, 86, 60 } },
        { "gain", delayB.sliderWidgets[delay::gain], &page.delayTwoPage, { 373, 308, 86, 60 } },
        { "link time", delayA.buttonWidgets[delay::linkTime], &page.delayOnePage, { 118, 158, 16, 16 } },
        { "link feedback", delayA.buttonWidgets[delay::linkFeedback], &page.delayOnePage, { 118, 238, 16, 16 } },
        { "link dry/wet", delayB.buttonWidgets[delay::linkDryWet], &page.delayTwoPage, { 350, 318, 16, 16 } },
        { "reverb title", general.buttonWidgets[general::reverbBypass], &page.reverbSection, { 22, 30, 120, 20 } },
        { "length", reverbGui.sliderWidgets[reverb::length], &page.reverbSection, { 25, 70, 86, 60 } },
        { "character", reverbGui.sliderWidgets[reverb::character], &page.reverbSection, { 141, 70, 86, 60 } },
        { "predelay", reverbGui.sliderWidgets[reverb::predelay], &page.reverbSection, { 257, 70, 86, 60 } },
        { "stereo", reverbGui.sliderWidgets[reverb::stereo], &page.reverbSection, { 373, 70, 86, 60 } },
        { "Size", reverbGui.sliderWidgets[reverb::size], &page.reverbSection, { 25, 150, 86, 60 } },
        { "distance", reverbGui.sliderWidgets[reverb::distance], &page.reverbSection, { 141, 150, 86, 60 } },
        { "shelfGain", reverbGui.sliderWidgets[reverb::shelfGain], &page.reverbSection, { 257, 150, 86, 60 } },
        { "shelfFreq", reverbGui.sliderWidgets[reverb::shelfFreq], &page.reverbSection, { 373, 150, 86, 60 } },
        { "reverb tone", reverbGui.sliderWidgets[reverb::tone], &page.reverbSection, { 25, 230, 86, 60 } },
        { "reverb duck", reverbGui.sliderWidgets[reverb::duck], &page.reverbSection, { 141, 230, 86, 60 } },
        { "reverb Dry", reverbGui.sliderWidgets[reverb::dry], &page.reverbSection, { 257, 230, 86, 60 } },
        { "reverb Mix", reverbGui.sliderWidgets[reverb::mix], &page.reverbSection, { 257, 230, 86, 60 } },
        { "reverb Wet", reverbGui.sliderWidgets[reverb::wet], &page.reverbSection, { 373, 230, 86, 60 } },
        { "reverb gain", reverbGui.sliderWidgets[reverb::gain], &page.reverbSection, { 373, 230, 86, 60 } },
        { "reverb link", reverbGui.buttonWidgets[reverb::linkDryWet], &page.reverbSection, { 350, 240, 16, 16 } },
        { "routing box", general.comboBoxWidgets[general::routing], &page.reverbSection, { 36, 343, 128, 40 } },
        { "routing label", &page.routingLabel, &page.reverbSection, { 36, 314, 128, 24 } }, // its "g" inside
        { "routing display", &page.routingDisplay, &page.reverbSection, { 184, 304, 282, 88 } },
    };

    // Every case below is relative to its parent, so this pins the whole tree to editor position
    // (800, 12).
    ASSERT_EQ (page.getBounds(), juce::Rectangle<int> (800, 12, 484, 776));
    for (const auto& c : cases)
    {
        // Names the failing entry in any failure message from this iteration.
        SCOPED_TRACE (c.what);
        // ASSERT returns from the test on a null widget pointer, so the dereferences below never
        // see null; the remaining cases are then skipped.
        ASSERT_NE (c.component, nullptr);
        // The parent is checked as well as the bounds, because the same rectangle under a
        // different parent is a different place on screen.
        EXPECT_EQ (c.component->getParentComponent(), c.parent);
        // juce::Rectangle equality compares position and size, so a control that is the right size
        // but shifted fails too.
        EXPECT_EQ (c.component->getBounds(), c.bounds);
    }

    // The label's middle sits at the page point y 705, as a 16-pixel box at (36, 697) has it.
    EXPECT_EQ (page.getLocalPoint (&page.reverbSection, page.routingLabel.getBounds().getCentre()), juce::Point<int> (100, 705));
}

// Controls the page keeps but never lays out must have empty bounds, even while still being
// children of the page.
TEST (AudioPageLayout, HiddenControlsGetNoBounds)
{
    audio_page_test::PageRig rig;
    auto& page = rig.page();

    // The cut-off sliders are driven by the frequency sliders, the device order by the routing drawing.
    for (auto* slider : { page.delayOneGui.sliderWidgets[delay::loFreq], page.delayOneGui.sliderWidgets[delay::hiFreq],
                          page.delayTwoGui.sliderWidgets[delay::loFreq], page.delayTwoGui.sliderWidgets[delay::hiFreq],
                          page.reverbGui.sliderWidgets[reverb::loFreq], page.reverbGui.sliderWidgets[reverb::hiFreq],
                          rig.general().sliderWidgets[general::deviceOrder] })
        EXPECT_TRUE (slider->getBounds().isEmpty()) << slider->getName();
    // Having no bounds does not mean having no parent: the device-order slider must still be a
    // child of the reverb section.
    EXPECT_EQ (rig.general().sliderWidgets[general::deviceOrder]->getParentComponent(), &page.reverbSection);
}

// Every rotary knob on the page, including the two linked-feedback knobs, must show a 44 x 16
// value box below itself.
TEST (AudioPageLayout, EveryKnobHasItsValueBoxBelow)
{
    audio_page_test::PageRig rig;
    auto& page = rig.page();

    // The linked-feedback knobs belong to no widget set, so they are listed by hand before the
    // sets are appended.
    std::vector<juce::Slider*> knobs { &page.linkedFeedbackSliderOne, &page.linkedFeedbackSliderTwo };
    // Appends the slider pointers of both delay sets and the reverb set, in that order.
    for (auto* set : { &page.delayOneGui.sliderWidgets, &page.delayTwoGui.sliderWidgets, &page.reverbGui.sliderWidgets })
        knobs.insert (knobs.end(), set->begin(), set->end());
    // Counts 2 hand-listed knobs plus 52 from the three sets. A change in any set's size stops the
    // test here, before the per-knob checks.
    ASSERT_EQ (knobs.size(), 54u);

    for (auto* knob : knobs)
    {
        // Knob names label each failure, since the list holds no other description.
        SCOPED_TRACE (knob->getName());
        EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_EQ (knob->getTextBoxWidth(), 44);
        EXPECT_EQ (knob->getTextBoxHeight(), 16);
    }

    // At rest a box shows the knob's name.
    auto& wet = *page.reverbGui.sliderWidgets[reverb::wet];
    // Asking the reverb Wet knob for the text of its current value must yield its name, not a
    // number.
    EXPECT_EQ (wet.getTextFromValue (wet.getValue()), "Wet");
}
