#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "editor/DisplayTestSupport.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "widgets/TextBoxManager.h"
#include <memory>

namespace
{
juce::Label* textBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

juce::String shownText (juce::Slider& slider)
{
    auto* box = textBoxOf (slider);
    return box != nullptr ? box->getText() : juce::String ("<no text box>");
}

// A slider as the pages make it: a value function (as a parameter attachment installs), a unit,
// an editable 44 x 16 text box below it, then the manager.
struct SliderWithBox
{
    struct Options
    {
        bool valueFunction = true;
        const char* unit = "Hz";
        bool enabled = true;
    };

    explicit SliderWithBox (Options o)
    {
        slider.setName ("Cutoff");
        slider.setRange (0.0, 1000.0);
        slider.setValue (250.0, juce::dontSendNotification);
        if (o.valueFunction)
            slider.textFromValueFunction = [] (double v) { return "v" + juce::String (juce::roundToInt (v)); };
        slider.setTextValueSuffix (o.unit);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 44, 16);
        slider.setSize (120, 80);
        // The look-and-feel tags every slider text box it makes.
        if (auto* box = textBoxOf (slider))
            box->getProperties().set (sSliderTextBoxIdentifier, true);
        slider.setEnabled (o.enabled);
        manager = std::make_unique<TextBoxManager> (slider);
    }

    juce::Slider slider;
    std::unique_ptr<TextBoxManager> manager;
};

} // namespace

TEST (TextBoxManager, ShowsTheNameUntilTheMouseComes)
{
    struct Case
    {
        const char* name;
        SliderWithBox::Options options;
    };
    const Case cases[] = {
        { "value function and unit", {} },
        { "no value function", { false, "Hz", true } },
        { "no unit", { true, "", true } },
        { "disabled", { true, "Hz", false } },
    };
    for (const auto& c : cases)
    {
        SliderWithBox s (c.options);
        EXPECT_EQ (shownText (s.slider), "Cutoff") << c.name;
        EXPECT_EQ (s.slider.getTextValueSuffix(), juce::String()) << c.name;

        // Automation, modulation or another control moving the value while nobody touches it.
        s.slider.setValue (600.0, juce::sendNotificationSync);
        EXPECT_EQ (shownText (s.slider), "Cutoff") << c.name;
    }
}

TEST (TextBoxManager, SwitchesTheUnitOnEnterDragAndExit)
{
    struct Step
    {
        const char* name;
        void (TextBoxManager::*callback) (const juce::MouseEvent&);
        bool enabled;
        const char* suffixAfter;
    };
    using M = TextBoxManager;
    const Step steps[] = {
        { "enter", &M::mouseEnter, true, " Hz" },
        { "exit", &M::mouseExit, true, "" },
        { "enter while disabled", &M::mouseEnter, false, "" },
        { "drag while disabled", &M::mouseDrag, false, " Hz" },
        { "exit", &M::mouseExit, false, "" },
        { "drag", &M::mouseDrag, true, " Hz" },
    };
    SliderWithBox s ({});
    for (const auto& step : steps)
    {
        s.slider.setEnabled (step.enabled);
        ((*s.manager).*step.callback) (gui_test::eventOn (s.slider));
        EXPECT_EQ (s.slider.getTextValueSuffix(), juce::String (step.suffixAfter)) << step.name;
    }
}

// The widget builder gives a slider its unit with a space in front (" db", " %"): the value still
// gets one space before its unit, not two ("-6.0 db", "25.0 %").
TEST (TextBoxManager, PutsOneSpaceBeforeTheUnit)
{
    const std::pair<const char*, const char*> units[] = { { "Hz", " Hz" }, { " db", " db" }, { "  %", " %" }, { "", " " } };
    for (const auto& [unit, hovered] : units)
    {
        SliderWithBox s ({ true, unit, true });
        s.manager->mouseEnter (gui_test::eventOn (s.slider));
        EXPECT_EQ (s.slider.getTextValueSuffix(), juce::String (hovered)) << "\"" << unit << "\"";
    }
}

// What the text box shows under a real mouse: events go through the window's peer, so the
// slider's own idea of "under the mouse or dragged" is the framework's.
TEST (TextBoxManager, ShowsTheValueWithItsUnitWhileHoveredOrDragged)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    enum class Gesture
    {
        none,
        hoverSlider,
        hoverTextBox,
        dragSlider,
        automateWhileIdle,
        sliderThenTextBox,
        hoverThenLeave,
    };
    struct Case
    {
        const char* name;
        SliderWithBox::Options options;
        Gesture gesture;
        const char* expected;
    };
    const Case cases[] = {
        { "right after construction, with a unit", {}, Gesture::none, "Cutoff" },
        { "hovered", {}, Gesture::hoverSlider, "v250 Hz" },
        { "hovered text box", {}, Gesture::hoverTextBox, "v250 Hz" },
        { "hovered, empty unit", { true, "", true }, Gesture::hoverSlider, "v250 " },
        { "no value function, idle", { false, "Hz", true }, Gesture::none, "Cutoff" },
        { "no value function, hovered", { false, "Hz", true }, Gesture::hoverSlider, "Cutoff Hz" },
        { "disabled, under the mouse", { true, "Hz", false }, Gesture::hoverSlider, "Cutoff" },
        { "dragged", {}, Gesture::dragSlider, "v{value} Hz" },
        { "value changed while idle", {}, Gesture::automateWhileIdle, "Cutoff" },
        { "slider body into its own text box", {}, Gesture::sliderThenTextBox, "v250 Hz" },
        { "hovered, then left", {}, Gesture::hoverThenLeave, "Cutoff" },
    };

    for (const auto& c : cases)
    {
        editor_test::TestWindow window ({ 1500, 640, 300, 200 });
        SliderWithBox s (c.options);
        window.addAndMakeVisible (s.slider);
        s.slider.setTopLeftPosition (40, 40);
        auto* box = textBoxOf (s.slider);
        ASSERT_NE (box, nullptr) << c.name;
        const juce::Point<int> outside (280, 180);
        const auto sliderTrack = window.getLocalPoint (&s.slider, juce::Point<int> (60, 20));
        window.mouseAt (outside);

        switch (c.gesture)
        {
            case Gesture::none:
                break;
            case Gesture::hoverSlider:
                window.mouseAt (sliderTrack);
                break;
            case Gesture::hoverTextBox:
                window.mouseAtCentreOf (*box);
                break;
            case Gesture::dragSlider:
                // Press on the track, then drag towards the middle of the range.
                window.mouseAt (sliderTrack);
                window.mouseAt (sliderTrack, editor_test::leftButton());
                window.mouseAt (window.getLocalPoint (&s.slider, juce::Point<int> (60, 22)), editor_test::leftButton());
                EXPECT_TRUE (s.slider.isMouseButtonDown()) << c.name;
                EXPECT_NE (s.slider.getValue(), 250.0) << c.name;
                break;
            case Gesture::automateWhileIdle:
                s.slider.setValue (700.0, juce::sendNotificationSync);
                break;
            case Gesture::sliderThenTextBox:
                window.mouseAt (sliderTrack);
                window.mouseAtCentreOf (*box);
                break;
            case Gesture::hoverThenLeave:
                window.mouseAt (sliderTrack);
                window.mouseAt (outside);
                break;
        }

        const auto expected = juce::String (c.expected)
                                  .replace ("{value}", juce::String (juce::roundToInt (s.slider.getValue())));
        EXPECT_EQ (shownText (s.slider), expected) << c.name;
        window.mouseAt (outside);
    }
}

TEST (TextBoxManager, SliderOutlivesItsManagerCleanly)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    editor_test::TestWindow window ({ 1500, 640, 300, 200 });
    SliderWithBox s ({});
    window.addAndMakeVisible (s.slider);
    s.slider.setTopLeftPosition (40, 40);
    const auto track = window.getLocalPoint (&s.slider, juce::Point<int> (60, 20));

    s.manager.reset();

    // Every event the manager used to take now reaches only the slider (ASan checks the rest).
    window.mouseAt (track);
    window.mouseAtCentreOf (*textBoxOf (s.slider));
    window.mouseAt (track, editor_test::leftButton());
    window.mouseAt (track.translated (20, 0), editor_test::leftButton());
    window.mouseAt (track.translated (20, 0));
    window.mouseAt ({ 280, 180 });

    EXPECT_NE (s.slider.getValue(), 250.0); // the drag reached the slider
    EXPECT_EQ (s.slider.getTextValueSuffix(), juce::String()); // nobody switches the unit any more
    // The wrapper stays installed and still answers; nothing refreshes the box on the way out.
    EXPECT_EQ (s.slider.getTextFromValue (s.slider.getValue()), "Cutoff");
}
