// The Effects page's knobs under the display's real pointer: a hovered knob's box shows its value
// with one space before the unit ("-6.0 db", "25.0 %"), whichever way the unit reaches the knob.
#include "support/Xdotool.h"
#include "editor/EditorPictures.h"
#include "panels/AudioParametersPanel.h"
#include "tests/hexagon/HexagonPageRig.h"

#include <functional>

using test_support::haveXdotool;
using test_support::movePointerTo;

namespace
{
// Returns the first Label child of the slider, which serves as the knob's value text box; null
// when the slider has no Label child, so the caller asserts on it.
juce::Label* valueTextBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

// One knob to hover: the parameter id and the value the rig sets, the text the box must show once
// trailing spaces are trimmed, and a finder that picks the knob out of the Effects page.
struct HoveredKnob
{
    const char* parameter;
    float value;
    const char* shown;
    std::function<juce::Slider& (AudioParametersPanel&)> knob;
};
} // namespace

TEST (EffectsValueTextWindow, AHoveredKnobShowsOneSpaceBeforeItsUnit)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! haveXdotool())
        GTEST_SKIP() << "needs the test display and xdotool (the test command provides both)";

    // The linked feedback knob, its link at 1, is expected to show the same "25.0 %" as
    // delayfeedbackLeft0, which the rig sets to 0.25 before the editor opens.
    const HoveredKnob knobs[] = {
        { "reverbshelfGain", -6.0f, "-6.0 db", [] (auto& page) -> juce::Slider& { return *page.reverbGui.sliderWidgets[reverb::shelfGain]; } },
        { "reverbDry", -6.0f, "-6.0 db", [] (auto& page) -> juce::Slider& { return *page.reverbGui.sliderWidgets[reverb::dry]; } },
        { "delayfeedbackLeft0", 0.25f, "25.0 %", [] (auto& page) -> juce::Slider& { return *page.delayOneGui.sliderWidgets[delay::feedbackLeft]; } },
        { "delaylinkFeedback0", 1.0f, "25.0 %", [] (auto& page) -> juce::Slider& { return page.linkedFeedbackSliderOne; } },
        { "reverblength", 300.0f, "300 ms", [] (auto& page) -> juce::Slider& { return *page.reverbGui.sliderWidgets[reverb::length]; } },
    };

    hexagon_test::PageRig rig;
    rig.set ("delayfeedbackLeft0", 0.25f);
    rig.set ("reverblinkDryWet", 0.0f);
    auto& inner = rig.inner();
    inner.getOnboarding().setVisible (false);
    auto& editor = *rig.editor;
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);
    // Screen bounds and the pointer moves below mean nothing until the window has a peer on the
    // display.
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return editor.isShowing() && editor.getPeer() != nullptr; }));
    rig.clickPageToggle (general::audioPanel);
    auto& page = inner.getEffectsPage();
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return page.isShowing(); }, 5000));

    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.parameter);
        // The parameter is set only after the page is showing, so the knob picks the value up
        // while already on screen.
        rig.set (k.parameter, k.value);
        auto& knob = k.knob (page);
        ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return knob.isShowing(); }, 5000));
        auto* box = valueTextBoxOf (knob);
        ASSERT_NE (box, nullptr);

        // The box shows its value only while the pointer is over the knob, and the hover reaches
        // the editor through the display's event queue, so the text is polled for up to 5000 ms.
        movePointerTo (knob.getScreenBounds().getCentre());
        EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return box->getText().trimEnd() == k.shown; }, 5000))
            << "shows \"" << box->getText() << "\"";
        // A double space anywhere fails, including one that trimEnd would have hidden from the
        // comparison above.
        EXPECT_FALSE (box->getText().contains ("  ")) << "\"" << box->getText() << "\"";

        if (juce::String (k.parameter) == "reverbshelfGain")
        {
            // The predicate never holds, so this is a plain 300 ms wait that lets the box paint
            // before the screen is read.
            test_support::pumpMessagesUntil ([] { return false; }, 300); // the picture only
            const auto shot = editor_test::readScreen (box->getScreenBounds().expanded (30, 16));
            if (shot.isValid())
                editor_test::writePng (shot.toImage(), "effects-knob-hovered-value-text");
        }
        // The pointer goes two pixels inside the page's top-left corner, off every knob, so the
        // next case starts with no knob hovered.
        movePointerTo (page.getScreenBounds().getTopLeft() + juce::Point<int> (2, 2));
    }
    rig.closeEditor();
}
