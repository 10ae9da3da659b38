// Values typed with their units. One table of cases per kind of value, each case run through every
// place a user or a host types it: the host's text conversion, a value text box of the real editor,
// the modulation panel's Min and Max boxes and, for frequencies, the cut-off popup. A bare number
// is read in the unit the box shows (a host's in the base unit); refused text keeps the value;
// values past the range clamp.
#include "editor/EditorPictures.h"
#include "editor/EditorRig.h"
#include "hexagon/HexagonParametersPanel.h"
#include "panels/AudioParametersPanel.h"

#include <cmath>
#include <optional>

using editor_test::EditorRig;

namespace
{
constexpr float keepsValue = std::numeric_limits<float>::quiet_NaN();

struct TypedCase
{
    const char* text;
    float current;   // the value before typing, which sets the unit the box shows
    float inBox;     // what a value box gives; keepsValue: the text is refused
    float fromHost;  // what the host's text conversion gives
};

// One place where a value is typed.
struct TypedRoute
{
    juce::String name;
    std::function<void (float)> setValue;
    std::function<void (const juce::String&)> type;
    std::function<float()> read;
    bool isHost = false;
    // Where the box stores a position of the value's range: values compare as positions, at the
    // stored parameter's resolution.
    std::function<float (float)> positionOf;
    // The value's text as the place shows it (a value box's while hovered, without its unit suffix).
    std::function<juce::String()> shown;
};

// Types into a slider's own text box as the user does: open its editor, replace the text, Return.
void typeIntoSliderBox (juce::Slider& slider, const juce::String& text)
{
    juce::Label* box = nullptr;
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr) << slider.getName() << " has no text box";
    box->showEditor();
    auto* editor = box->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText (text, false);
    box->hideEditor (false);
}

class TypedValues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.openEditor();
        rig.inner().getOnboarding().setVisible (false);
        test_support::pumpMessages (50);
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = rig.processor->parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    float valueOf (const juce::String& id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    void setParameter (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        test_support::pumpMessages (5);
    }

    TypedRoute host (const juce::String& id)
    {
        return { "host text of " + id,
                 [this, id] (float v) { setParameter (id, v); },
                 [this, id] (const juce::String& text)
                 {
                     auto& p = parameter (id);
                     p.setValueNotifyingHost (p.getValueForText (text));
                 },
                 [this, id] { return valueOf (id); },
                 true,
                 {},
                 [this, id] { return parameter (id).getCurrentValueAsText(); } };
    }

    // A slider attached to the parameter: its value text box.
    // A text rotary's box opens on a double-click; the box is opened as that does.
    TypedRoute valueBox (juce::Slider& slider, const juce::String& id, bool opensOnDoubleClick = false)
    {
        if (opensOnDoubleClick)
            slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, slider.getWidth(), juce::jmax (16, slider.getHeight() - 4));
        return { "value box of " + id,
                 [this, id] (float v) { setParameter (id, v); },
                 [&slider] (const juce::String& text) { typeIntoSliderBox (slider, text); },
                 [this, id] { return valueOf (id); },
                 false,
                 {},
                 [this, id] { return parameter (id).getCurrentValueAsText(); } };
    }

    // The modulation panel row of a destination, assigned to macro 1: its Min or Max box.
    TypedRoute panelBox (int destination, int bound)
    {
        auto& matrix = rig.inner().getMappingMatrixGui();
        auto& gui = *matrix.assignGuis[destination];
        if (gui.getAssignationIndex() != 1)
            gui.makeAssignation (0); // channel 0 is macro 1
        auto& slider = *gui.sliderWidgets[bound];
        // What a double-click on the box does (its real-pointer test is ModulationPanelTypingWindow).
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 16);
        const auto id = (bound == 0 ? gui.getMinParameterId() : gui.getMaxParameterId());
        const auto range = getKinoraConfiguration (rig.processor->parameters)->modulationsConfiguration->destinationRanges[(size_t) destination];
        return { juce::String (bound == 0 ? "Min" : "Max") + " box of destination " + juce::String (destination),
                 [this, id, range] (float v) { setParameter (id, range.convertTo0to1 (v)); },
                 [&slider] (const juce::String& text) { typeIntoSliderBox (slider, text); },
                 [this, id, range] { return range.convertFrom0to1 (valueOf (id)); },
                 false,
                 [range] (float v) { return range.convertTo0to1 (v); },
                 [&slider] { return slider.getTextFromValue (slider.getValue()).trim(); } };
    }

    // The cut-off popup of a frequency slider: a double-click on a thumb opens its text field.
    TypedRoute frequencyPopup (FrequencySlider& slider, bool high, const juce::String& id)
    {
        return { juce::String ("frequency popup of ") + id,
                 [this, id] (float v) { setParameter (id, v); },
                 [&slider, high] (const juce::String& text)
                 {
                     slider.editCutOff (high);
                     auto* field = slider.getTypedValueField();
                     ASSERT_NE (field, nullptr);
                     field->setText (text, false);
                     field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
                     // The field reports Return through a posted message.
                     test_support::pumpMessagesUntil ([field] { return ! field->isVisible(); }, 30000);
                 },
                 [this, id] { return valueOf (id); } };
    }

    void runCases (const std::vector<TypedRoute>& routes, const std::vector<TypedCase>& cases, float tolerance)
    {
        for (const auto& route : routes)
        {
            for (const auto& c : cases)
            {
                SCOPED_TRACE (route.name + ": \"" + c.text + "\" over " + juce::String (c.current));
                route.setValue (c.current);
                const auto before = route.read();
                route.type (c.text);
                const auto wanted = route.isHost ? c.fromHost : c.inBox;
                if (std::isnan (wanted))
                    EXPECT_EQ (route.read(), before) << "refused text must keep the value";
                else if (route.positionOf)
                    EXPECT_NEAR (route.positionOf (route.read()), route.positionOf (wanted), 1.0e-4f) << route.read();
                else
                    EXPECT_NEAR (route.read(), wanted, tolerance);
            }
        }
    }

    AudioParametersPanel& effects() { return rig.inner().getEffectsPage(); }

    EditorRig rig;
};

// Text that is no value, in any box of any kind.
const char* const refusedTexts[] = { "abc", "", "NaN", "inf", "-inf", "1e400", "s", "--5" };

void addRefused (std::vector<TypedCase>& cases, float current)
{
    for (auto* text : refusedTexts)
        cases.push_back ({ text, current, keepsValue, keepsValue });
}
} // namespace

TEST_F (TypedValues, TimesInMillisecondsAndSeconds)
{
    // Reverb length, 160 ms to 25 s: "25.00 s" at the top, "500 ms" lower down.
    std::vector<TypedCase> cases {
        { "10 s", 25000.0f, 10000.0f, 10000.0f },
        { "10s", 25000.0f, 10000.0f, 10000.0f },
        { "10S", 25000.0f, 10000.0f, 10000.0f },
        { "10000 ms", 25000.0f, 10000.0f, 10000.0f },
        { "0.5 s", 25000.0f, 500.0f, 500.0f },
        { "1,5 s", 25000.0f, 1500.0f, 1500.0f },
        { "10", 25000.0f, 10000.0f, 160.0f },   // seconds where the box shows seconds; a host's ms
        { "250", 500.0f, 250.0f, 250.0f },      // milliseconds where the box shows them
        { "2 s", 500.0f, 2000.0f, 2000.0f },
        { "100 s", 500.0f, 25000.0f, 25000.0f },  // clamps
        { "0.01 s", 25000.0f, 160.0f, 160.0f },
        { "-3 s", 25000.0f, 160.0f, 160.0f },
        { "10 Hz", 25000.0f, keepsValue, keepsValue }, // another kind's unit
    };
    addRefused (cases, 2000.0f);

    runCases ({ host ("reverblength"), valueBox (*effects().reverbGui.sliderWidgets[reverb::length], "reverblength"),
                panelBox (36, 0), panelBox (36, 1) },
              cases, 0.5f);
}

TEST_F (TypedValues, FrequenciesInHertzAndKilohertz)
{
    std::vector<TypedCase> cases {
        { "1.5 kHz", 440.0f, 1500.0f, 1500.0f },
        { "1500", 440.0f, 1500.0f, 1500.0f },
        { "1.5k", 440.0f, 1500.0f, 1500.0f },
        { "1.5KHZ", 440.0f, 1500.0f, 1500.0f },
        { "1500 hz", 440.0f, 1500.0f, 1500.0f },
        { "3", 440.0f, 20.0f, 20.0f },         // hertz where the box shows hertz: clamps to 20 Hz
        { "50 kHz", 440.0f, 22000.0f, 22000.0f },
        { "3 s", 440.0f, keepsValue, keepsValue },
    };
    addRefused (cases, 440.0f);
    runCases ({ host ("reverbshelfFreq"), valueBox (*effects().reverbGui.sliderWidgets[reverb::shelfFreq], "reverbshelfFreq"),
                panelBox (43, 0), panelBox (43, 1) },
              cases, 0.5f);

    // Where the value shows in kilohertz a bare number is kilohertz, unless only hertz lies in the
    // range ("1500" over "2.5 khz"); a host's stays hertz.
    const std::vector<TypedCase> shownInKilohertz {
        { "3", 2500.0f, 3000.0f, 20.0f },
        { "1500", 2500.0f, 1500.0f, 1500.0f },
        { "1.5k", 2500.0f, 1500.0f, 1500.0f },
        { "abc", 2500.0f, keepsValue, keepsValue },
    };
    runCases ({ host ("reverbshelfFreq"), valueBox (*effects().reverbGui.sliderWidgets[reverb::shelfFreq], "reverbshelfFreq"),
                panelBox (43, 0) },
              shownInKilohertz, 0.5f);

    // The cut-off popup shows "440 hz" or "2.5 khz"; the thumbs never cross.
    std::vector<TypedCase> cutOff {
        { "1.5 kHz", 440.0f, 1500.0f, 1500.0f },
        { "1500", 440.0f, 1500.0f, 1500.0f },
        { "1.5k", 440.0f, 1500.0f, 1500.0f },
        { "3", 2500.0f, 3000.0f, 3000.0f },
        { "1500", 2500.0f, 1500.0f, 1500.0f },
        { "50 kHz", 440.0f, 22000.0f, 22000.0f },
    };
    addRefused (cutOff, 440.0f);
    setParameter ("reverbloFreq", 20.0f);
    runCases ({ frequencyPopup (effects().reverbFrequency, true, "reverbhiFreq") }, cutOff, 0.5f);

    setParameter ("reverbhiFreq", 5000.0f);
    const std::vector<TypedCase> lowCutOff { { "200", 100.0f, 200.0f, 200.0f }, { "9 kHz", 100.0f, 5000.0f, 5000.0f } };
    runCases ({ frequencyPopup (effects().reverbFrequency, false, "reverbloFreq") }, lowCutOff, 0.5f);

    // Escape closes the field and keeps the cut-off; the open field is pictured on the Effects page.
    rig.clickPageToggle (general::audioPanel);
    setParameter ("reverbloFreq", 100.0f);
    auto& slider = effects().reverbFrequency;
    slider.editCutOff (false);
    auto* field = slider.getTypedValueField();
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "100 hz");
    field->setText ("1.5k", false);
    auto& page = effects();
    const auto around = rig.inner().getLocalArea (&page, page.getLocalArea (field->getParentComponent(), field->getBounds())).expanded (150, 40);
    editor_test::writePng (rig.inner().createComponentSnapshot (around, true, 2.0f), "frequency-popup-typing");
    field->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (test_support::pumpMessagesUntil ([field] { return ! field->isVisible(); }, 30000));
    EXPECT_NEAR (valueOf ("reverbloFreq"), 100.0f, 0.5f);
}

TEST_F (TypedValues, GainsInDecibels)
{
    // Delay A's gain, -48 dB ("off") to 6 dB.
    std::vector<TypedCase> cases {
        { "-6 dB", 0.0f, -6.0f, -6.0f },
        { "-6", 0.0f, -6.0f, -6.0f },
        { "-6db", 0.0f, -6.0f, -6.0f },
        { "+3 DB", 0.0f, 3.0f, 3.0f },
        { "off", 0.0f, -48.0f, -48.0f },
        { "OFF", 0.0f, -48.0f, -48.0f },
        { "100 dB", 0.0f, 6.0f, 6.0f },
        { "-6 %", 0.0f, keepsValue, keepsValue },
    };
    addRefused (cases, -12.0f);
    runCases ({ host ("delaygain0"), valueBox (*effects().delayOneGui.sliderWidgets[delay::gain], "delaygain0"),
                panelBox (15, 0), panelBox (15, 1) },
              cases, 0.05f);

    // Without an off value, "off" is no gain.
    runCases ({ host ("generalinputGain") }, { { "off", -12.0f, keepsValue, keepsValue }, { "-6 dB", 0.0f, -6.0f, -6.0f } }, 0.05f);
}

TEST_F (TypedValues, Percentages)
{
    std::vector<TypedCase> cases {
        { "50 %", 0.2f, 0.5f, 0.5f },
        { "50%", 0.2f, 0.5f, 0.5f },
        { "50", 0.2f, 0.5f, 0.5f },
        { "12.5", 0.2f, 0.125f, 0.125f },
        { "150", 0.2f, 1.0f, 1.0f },
        { "-5", 0.2f, 0.0f, 0.0f },
        { "50 ms", 0.2f, keepsValue, keepsValue },
    };
    addRefused (cases, 0.3f);
    runCases ({ host ("delayfeedbackLeft0"), valueBox (*effects().delayOneGui.sliderWidgets[delay::feedbackLeft], "delayfeedbackLeft0"),
                panelBox (6, 0), panelBox (6, 1) },
              cases, 1.0e-4f);

    // Bipolar: pan from -100 to 100.
    runCases ({ host ("delayPan0") }, { { "-25 %", 0.0f, -0.25f, -0.25f }, { "-250", 0.0f, -1.0f, -1.0f } }, 1.0e-4f);
}

TEST_F (TypedValues, TempoDivisions)
{
    // Delay A's synced time: "1/64" (index 1) to "1/1" (index 18).
    std::vector<TypedCase> cases {
        { "1/8", 13.0f, 10.0f, 10.0f },
        { "1/4 t", 13.0f, 11.0f, 11.0f },
        { "1/4T", 13.0f, 11.0f, 11.0f },
        { "1/8 d", 13.0f, 12.0f, 12.0f },
        { "1/1", 13.0f, 18.0f, 18.0f },
        { "1 bar", 13.0f, 18.0f, 18.0f },
        { "2 bars", 13.0f, 18.0f, 18.0f },  // past the range: clamps
        { "1/64 t", 13.0f, 1.0f, 1.0f },
        { "8", 13.0f, 10.0f, 8.0f },        // a box's bare 8 is "1/8"; a host's is the index
        { "3", 13.0f, keepsValue, 3.0f },    // no "1/3"
        { "1/3", 13.0f, keepsValue, keepsValue },
        { "1/8 ms", 13.0f, keepsValue, keepsValue },
    };
    addRefused (cases, 13.0f);
    runCases ({ host ("delaytimeLeftSync0"), valueBox (*effects().delayOneGui.sliderWidgets[delay::timeLeftSync], "delaytimeLeftSync0"),
                panelBox (0, 0), panelBox (0, 1) },
              cases, 1.0e-4f);
}

TEST_F (TypedValues, TimelineMultiplier)
{
    auto& multiplier = *rig.inner().getPathCursorPage().timelineGui.sliderWidgets[timeline::multiplier];
    std::vector<TypedCase> cases {
        { "x4", 0.0f, 2.0f, 2.0f },
        { "4x", 0.0f, 2.0f, 2.0f },
        { "/2", 0.0f, -1.0f, -1.0f },
        { "x3", 0.0f, 2.0f, 2.0f },   // the nearest power of two
        { "4", 0.0f, 2.0f, 4.0f },    // a box shows factors; a host's number is the exponent
        { "x64", 0.0f, 5.0f, 5.0f },
        { "x0", 0.0f, keepsValue, keepsValue },
    };
    addRefused (cases, 1.0f);
    runCases ({ host ("timelinemultiplier"), valueBox (multiplier, "timelinemultiplier", true) }, cases, 1.0e-4f);
}

// The panel's Min box after typing "10s" over "25.00 s" (its picture: ModulationPanelTypingWindow).
TEST_F (TypedValues, ModulationPanelShowsTheTypedMinimum)
{
    auto route = panelBox (36, 0);
    rig.inner().getHexagon().openAssignmentWindow (0);
    route.setValue (25000.0f);
    route.type ("10s");
    EXPECT_NEAR (route.read(), 10000.0f, 0.5f);

    auto& gui = *rig.inner().getMappingMatrixGui().assignGuis[36];
    auto& minimum = *gui.sliderWidgets[0];
    EXPECT_EQ (minimum.getTextFromValue (minimum.getValue()).trim(), "10.00 s");
    EXPECT_TRUE (rig.inner().getHexagon().modulationPanels[0].isVisible());
}

// A bare number is read in whichever of the shown unit and the base unit fits the range; a bare
// whole number in the timeline's length box, whose divisions run to "16/1", counts whole notes;
// long unit names are read; and the value then shows as it was typed. One row: the place, the
// value before, the typed text, the value after and the text the place then shows.
TEST_F (TypedValues, ReadInTheUnitThatFitsAndShownAsTyped)
{
    enum Place
    {
        delayTimeBox,   // delay A's Time Left, 1 ms to 5 s
        delayTimeHost,
        delayTimeMin,   // its modulation panel's Min box
        reverbLengthBox, // 160 ms to 25 s
        shelfFreqBox,   // 20 Hz to 22 kHz
        shelfFreqHost,
        shelfFreqMax,
        timelineLengthBox, // "1/8" to "16/1"
        delaySyncBox,      // delay A's synced Time Left, "1/64" to "1/1"
        multiplierBox,
        gainBox,      // delay A's Gain, dB with "off"
        feedbackBox,  // delay A's Feedback L, a percentage
    };
    auto& delayA = effects().delayOneGui.sliderWidgets;
    auto& timeline = rig.inner().getPathCursorPage().timelineGui.sliderWidgets;
    const auto routeFor = [&] (Place place) -> TypedRoute
    {
        switch (place)
        {
            case delayTimeBox:      return valueBox (*delayA[delay::timeLeft], "delaytimeLeft0");
            case delayTimeHost:     return host ("delaytimeLeft0");
            case delayTimeMin:      return panelBox (delay::timeLeft, 0);
            case reverbLengthBox:   return valueBox (*effects().reverbGui.sliderWidgets[reverb::length], "reverblength");
            case shelfFreqBox:      return valueBox (*effects().reverbGui.sliderWidgets[reverb::shelfFreq], "reverbshelfFreq");
            case shelfFreqHost:     return host ("reverbshelfFreq");
            case shelfFreqMax:      return panelBox (36 + reverb::shelfFreq, 1);
            case timelineLengthBox: return valueBox (*timeline[timeline::syncValue], "timelinesyncValue", true);
            case delaySyncBox:      return valueBox (*delayA[delay::timeLeftSync], "delaytimeLeftSync0");
            case multiplierBox:     return valueBox (*timeline[timeline::multiplier], "timelinemultiplier", true);
            case gainBox:           return valueBox (*delayA[delay::gain], "delaygain0");
            case feedbackBox:       return valueBox (*delayA[delay::feedbackLeft], "delayfeedbackLeft0");
        }
        return host ({});
    };

    struct Row
    {
        Place place;
        float before;
        const char* typed;
        float after;
        const char* shown;
    };
    const Row rows[] = {
        // Seconds shown, but only milliseconds fit.
        { delayTimeBox, 1000.0f, "300", 300.0f, "300 ms" },
        { delayTimeMin, 1000.0f, "300", 300.0f, "300 ms" },
        { delayTimeHost, 1000.0f, "300", 300.0f, "300 ms" },
        { delayTimeBox, 1000.0f, "2", 2000.0f, "2.00 s" },      // seconds fit
        { delayTimeBox, 1000.0f, "9000", 5000.0f, "5.00 s" },   // neither fits: the shown unit, clamped
        { delayTimeBox, 200.0f, "3", 3.0f, "3 ms" },           // milliseconds shown
        { reverbLengthBox, 25000.0f, "300", 300.0f, "300 ms" },
        { reverbLengthBox, 25000.0f, "10", 10000.0f, "10.00 s" },
        { reverbLengthBox, 25000.0f, "100", 25000.0f, "25.00 s" },
        // Long unit names.
        { delayTimeBox, 1000.0f, "300 milliseconds", 300.0f, "300 ms" },
        { delayTimeBox, 1000.0f, "1.5 seconds", 1500.0f, "1.50 s" },
        { delayTimeBox, 100.0f, "2 Seconds", 2000.0f, "2.00 s" },
        { delayTimeHost, 1000.0f, "1 second", 1000.0f, "1.00 s" },
        { shelfFreqBox, 440.0f, "500 hertz", 500.0f, "500 Hz" },
        { shelfFreqBox, 440.0f, "1.5 kilohertz", 1500.0f, "1.50 kHz" },
        { gainBox, 0.0f, "-6 decibels", -6.0f, "-6.0 db" },
        { feedbackBox, 0.5f, "25 percent", 0.25f, "25.0" },
        { delaySyncBox, 18.0f, "1/4 triplet", 11.0f, "1/4 t" },
        { delaySyncBox, 18.0f, "1/8 dotted", 12.0f, "1/8 d" },
        { delaySyncBox, 18.0f, "2 beats", 16.0f, "1/2" },
        { delaySyncBox, 18.0f, "3 beats", 17.0f, "1/2 d" },
        { delaySyncBox, 10.0f, "1 bar", 18.0f, "1/1" },
        { timelineLengthBox, 18.0f, "2 bars", 19.0f, "2/1" },
        { timelineLengthBox, 18.0f, "8 beats", 19.0f, "2/1" },
        // A bare whole number: whole notes where the divisions run to them, else a fraction.
        { timelineLengthBox, 18.0f, "16", 33.0f, "16/1" },
        { timelineLengthBox, 10.0f, "4", 21.0f, "4/1" },
        { timelineLengthBox, 18.0f, "40", 33.0f, "16/1" },
        { timelineLengthBox, 18.0f, "1/16", 10.0f, "1/8" },
        { delaySyncBox, 18.0f, "16", 7.0f, "1/16" },
        { delaySyncBox, 18.0f, "1", 18.0f, "1/1" },
        // Shown as typed.
        { shelfFreqBox, 440.0f, "500 Hz", 500.0f, "500 Hz" },
        { shelfFreqHost, 440.0f, "500", 500.0f, "500 Hz" },
        { shelfFreqMax, 440.0f, "500 Hz", 500.0f, "500 Hz" },
        { shelfFreqBox, 440.0f, "1000", 1000.0f, "1.00 kHz" },
        { shelfFreqBox, 440.0f, "250", 250.0f, "250 Hz" },
        { multiplierBox, 0.0f, "x4", 2.0f, "x4" },
        { multiplierBox, 0.0f, "/2", -1.0f, "/2" },
        { multiplierBox, 0.0f, "x32", 5.0f, "x32" },
    };

    for (const auto& row : rows)
    {
        auto route = routeFor (row.place);
        SCOPED_TRACE (route.name + ": \"" + row.typed + "\" over " + juce::String (row.before));
        route.setValue (row.before);
        route.type (row.typed);
        if (route.positionOf)
            EXPECT_NEAR (route.positionOf (route.read()), route.positionOf (row.after), 1.0e-4f) << route.read();
        else
            EXPECT_NEAR (route.read(), row.after, std::abs (row.after) * 1.0e-4f + 1.0e-4f);
        EXPECT_EQ (route.shown(), juce::String (row.shown));
    }
}
