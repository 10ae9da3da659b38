// Values typed with the display's real pointer and keyboard: a knob's value text box and a frequency
// popup on the Effects page, and the timeline's length box on the Path & Cursor page, each open
// under the pointer, take the typed text with its unit (or a bare number in the unit that fits) and
// Return sets the parameter.
#include "support/Xdotool.h"
#include "editor/EditorPictures.h"
#include "hexagon/HexagonParametersPanel.h"
#include "panels/AudioParametersPanel.h"
#include "tests/hexagon/HexagonPageRig.h"

#include <functional>

using test_support::haveXdotool;
using test_support::movePointerTo;
using test_support::xdotool;

namespace
{
juce::Label* valueBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

struct KeyboardCase
{
    const char* name;
    const char* parameter;
    float before;
    const char* typed;
    float expected;
    // Opens the box with the real pointer on the page it lies on (the Effects page unless the
    // Path & Cursor page is named); returns the text field that takes the keys, or null.
    std::function<juce::TextEditor* (VirodudiAudioProcessorEditorComponent&)> open;
    int page = general::audioPanel;
    // Set before the editor opens.
    std::vector<std::pair<const char*, float>> settings = {};
};

AudioParametersPanel& effectsOf (VirodudiAudioProcessorEditorComponent& inner) { return inner.getEffectsPage(); }

void PrintTo (const KeyboardCase& c, std::ostream* os) { *os << c.name; }

bool typingFieldHasFocus (juce::TextEditor* field) { return field != nullptr && field->isShowing() && field->hasKeyboardFocus (false); }

// A knob's text box shows its value while the pointer is over it; a click opens it for typing.
juce::TextEditor* openValueBox (juce::Slider& knob)
{
    auto* box = valueBoxOf (knob);
    if (box == nullptr)
        return nullptr;
    movePointerTo (box->getScreenBounds().getCentre());
    test_support::pumpMessagesUntil ([box] { return box->isMouseOver (true); }, 5000);
    xdotool ({ "click", "1" });
    test_support::pumpMessagesUntil ([box] { return typingFieldHasFocus (box->getCurrentTextEditor()); }, 5000);
    return box->getCurrentTextEditor();
}

// A double-click on a text rotary opens its text box for typing.
juce::TextEditor* openByDoubleClick (juce::Slider& slider)
{
    movePointerTo (slider.getScreenBounds().getCentre());
    test_support::pumpMessagesUntil ([&slider] { return slider.isMouseOver (true); }, 5000);
    xdotool ({ "click", "--repeat", "2", "--delay", "60", "1" });
    const auto field = [&slider]() -> juce::TextEditor*
    {
        auto* box = valueBoxOf (slider);
        return box != nullptr ? box->getCurrentTextEditor() : nullptr;
    };
    test_support::pumpMessagesUntil ([&] { return typingFieldHasFocus (field()); }, 5000);
    return field();
}

// The pointer near the crossover icon opens the slider; a double-click on a thumb opens its popup.
juce::TextEditor* openFrequencyPopup (FrequencySlider& slider, bool high)
{
    movePointerTo (slider.crossoverButton.getScreenBounds().getCentre());
    if (! test_support::pumpMessagesUntil ([&slider] { return slider.isShowing(); }, 5000))
        return nullptr;
    const auto x = slider.getPositionOfValue (high ? slider.getMaxValue() : slider.getMinValue());
    movePointerTo (slider.localPointToGlobal (juce::Point<int> (juce::roundToInt (x), slider.getHeight() / 2)));
    test_support::pumpMessagesUntil ([&slider] { return slider.isMouseOver (false); }, 5000);
    xdotool ({ "click", "--repeat", "2", "--delay", "60", "1" });
    test_support::pumpMessagesUntil ([&slider] { return typingFieldHasFocus (slider.getTypedValueField()); }, 5000);
    return slider.getTypedValueField();
}

class KeyboardTypingWindow : public ::testing::TestWithParam<KeyboardCase>
{
};
} // namespace

TEST_P (KeyboardTypingWindow, TheTypedValueWithItsUnitSetsTheParameter)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    if (! haveXdotool())
        GTEST_SKIP() << "xdotool is not installed (./kv installs it)";
    const auto c = GetParam();

    hexagon_test::PageRig rig;
    auto& inner = rig.inner();
    inner.getOnboarding().setVisible (false);
    rig.set ("reverbloFreq", 100.0f); // below every high cut-off typed here
    for (const auto& [id, value] : c.settings)
        rig.set (id, value);
    rig.set (c.parameter, c.before);

    auto& editor = *rig.editor;
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return editor.isShowing() && editor.getPeer() != nullptr; }));
    rig.clickPageToggle (c.page);
    auto& page = c.page == general::audioPanel ? static_cast<juce::Component&> (inner.getEffectsPage())
                                               : static_cast<juce::Component&> (inner.getPathCursorPage());
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return page.isShowing(); }, 5000));

    auto* field = c.open (inner);
    ASSERT_TRUE (typingFieldHasFocus (field)) << "the gesture opened no text field";

    xdotool ({ "key", "--clearmodifiers", "ctrl+a" });
    xdotool ({ "type", "--delay", "40", c.typed });
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return field->getText() == c.typed; }, 5000)) << field->getText();

    // The field as the user sees it before Return.
    const auto shot = editor_test::readScreen (field->getScreenBounds().expanded (120, 60));
    if (shot.isValid())
        editor_test::writePng (shot.toImage(), juce::String ("typed-") + c.name);

    xdotool ({ "key", "Return" });
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return std::abs (rig.get (c.parameter) - c.expected) < 0.5f; }, 5000))
        << c.parameter << " is " << rig.get (c.parameter);

    rig.closeEditor();
}

INSTANTIATE_TEST_SUITE_P (
    Boxes, KeyboardTypingWindow,
    ::testing::Values (
        // Reverb length shows "2.00 s": seconds with their unit.
        KeyboardCase { "ValueBoxTenSeconds", "reverblength", 2000.0f, "10s", 10000.0f,
                       [] (auto& inner) { return openValueBox (*effectsOf (inner).reverbGui.sliderWidgets[reverb::length]); } },
        // A bare number in the seconds the box shows.
        KeyboardCase { "ValueBoxBareSeconds", "reverblength", 2000.0f, "0.5", 500.0f,
                       [] (auto& inner) { return openValueBox (*effectsOf (inner).reverbGui.sliderWidgets[reverb::length]); } },
        // Delay A's free time shows "1.00 s", but only 300 ms fits: 300 s lies past its 5 s.
        KeyboardCase { "ValueBoxBareMillisecondsOverSeconds", "delaytimeLeft0", 1000.0f, "300", 300.0f,
                       [] (auto& inner) { return openValueBox (*effectsOf (inner).delayOneGui.sliderWidgets[delay::timeLeft]); },
                       general::audioPanel, { { "delaysync0", 0.0f } } },
        // The high cut-off shows "5.0 khz": kilohertz typed with a "k".
        KeyboardCase { "FrequencyPopupKilohertz", "reverbhiFreq", 5000.0f, "1.5k", 1500.0f,
                       [] (auto& inner) { return openFrequencyPopup (effectsOf (inner).reverbFrequency, true); } },
        // A bare 1500 over kilohertz is hertz: 1500 kHz lies outside the range.
        KeyboardCase { "FrequencyPopupBareHertz", "reverbhiFreq", 5000.0f, "1500", 1500.0f,
                       [] (auto& inner) { return openFrequencyPopup (effectsOf (inner).reverbFrequency, true); } },
        // The timeline's synced length shows "1/1": a bare 16 is sixteen whole notes, "16/1".
        KeyboardCase { "TimelineLengthBareWholeNotes", "timelinesyncValue", 18.0f, "16", 33.0f,
                       [] (auto& inner) { return openByDoubleClick (*inner.getPathCursorPage().timelineGui.sliderWidgets[timeline::syncValue]); },
                       general::hexPanel, { { "timelinesync", 1.0f } } }),
    [] (const auto& info) { return std::string (info.param.name); });
