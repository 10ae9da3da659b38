/*
 * Checks how CustomToolTipWindow heads a control's tooltip text with the control's name and a
 * state note. It does this twice: first by calling decorateTip directly, then through getTipFor
 * inside a real focused window. Both tests share the tipCases table. Each case is built into a
 * Host that puts a TextButton inside a panel and sets three things: the "Enabled" property, the
 * control's own enablement and the panel's enablement. Expected strings join the heading and the
 * tip text with "\r\n".
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "editor/DisplayTestSupport.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "widgets/CustomToolTipWindow.h"

namespace
{
// One table row: a case name for failure messages, three switches for the Host to apply, and the
// exact string the decorated tip must equal.
struct TipCase
{
    const char* name;
    bool enabledProperty; // the "Enabled" property (absent reads true)
    bool enabled;         // the control's own enablement
    bool parentEnabled;
    const char* expected;
};

// Read down the expected column for precedence: a false "Enabled" property gives "(Disabled)" even
// when the control is disabled too, a control disabled by itself gets the mapped note, and a
// disabled parent alone changes nothing.
const TipCase tipCases[] = {
    { "plain", true, true, true, "N\r\nT" },
    { "\"Enabled\" false", false, true, true, "N (Disabled)\r\nT" },
    { "assigned (disabled itself)", true, false, true, "N (Mapped to Hexagon)\r\nT" },
    { "\"Enabled\" false wins over disabled", false, false, true, "N (Disabled)\r\nT" },
    { "inside a disabled panel", true, true, false, "N\r\nT" },
};

struct Host
{
    explicit Host (const TipCase& c)
    {
        panel.addAndMakeVisible (control);
        control.setName ("N");
        control.setTooltip ("T");
        // The property is written only when a case wants it false, so the true rows exercise the
        // absent-property path.
        if (! c.enabledProperty)
            control.getProperties().set (zod::gui::sEnabledIdentifier, false);
        control.setEnabled (c.enabled);
        // A disabled parent makes juce::Component::isEnabled report false for the control while
        // the control's own flag stays as set; the last table row tells these two apart.
        panel.setEnabled (c.parentEnabled);
    }

    juce::Component panel;
    juce::TextButton control;
};
} // namespace

TEST (CustomToolTipWindow, HeadsTheTextWithTheControlsNameAndState)
{
    for (const auto& c : tipCases)
    {
        Host host (c);
        // The tip text is passed in, so this checks only the heading, not how the text is fetched.
        EXPECT_EQ (CustomToolTipWindow::decorateTip (host.control, "T"), juce::String (c.expected)) << c.name;
    }
}

// The full path asks the framework for the control's tooltip, which it gives only while this
// process is in the foreground: that needs a window with the keyboard focus.
TEST (CustomToolTipWindow, GetTipForDecoratesTheFrameworksTip)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    editor_test::TestWindow window ({ 1400, 700, 400, 300 });
    CustomToolTipWindow tips (&window, 900);
    tips.setComponentID (CustomToolTipWindow::mainPanelID);

    // A failed makeForeground skips the attempt, and a tip read after the process lost the
    // foreground is thrown away, because the framework gives no tip then.
    const auto tipFor = [&] (juce::Component& control)
    {
        // Another process on the display may take the focus between two calls: ask again then.
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            if (! window.makeForeground())
                continue;
            const auto tip = tips.getTipFor (control);
            if (juce::Process::isForegroundProcess())
                return tip;
        }
        // After five failed attempts the case fails and the empty result also fails the
        // comparison.
        ADD_FAILURE() << "the test window never kept the focus";
        return juce::String();
    };

    for (const auto& c : tipCases)
    {
        Host host (c);
        // Each case's panel is added here; it leaves the window when host is destroyed at the end
        // of the iteration.
        window.addAndMakeVisible (host.panel);
        host.panel.setBounds (10, 10, 200, 100);
        host.control.setBounds (10, 10, 50, 20);
        EXPECT_EQ (tipFor (host.control), juce::String (c.expected)) << c.name;
    }

    juce::TextButton silent ("N");
    window.addAndMakeVisible (silent);
    silent.setBounds (10, 200, 50, 20);
    // A named button without tooltip text yields an empty string, not a heading holding only the
    // name.
    EXPECT_EQ (tipFor (silent), juce::String()) << "a control without tooltip text";

    juce::Component noClient;
    noClient.setName ("N");
    window.addAndMakeVisible (noClient);
    EXPECT_EQ (tipFor (noClient), juce::String()) << "a component that is no tooltip client";

    // Once the same button has text, the heading appears; disabling the tooltip window afterwards
    // empties the result again.
    silent.setTooltip ("T");
    EXPECT_EQ (tipFor (silent), juce::String ("N\r\nT"));
    tips.setEnabled (false);
    EXPECT_EQ (tipFor (silent), juce::String()) << "a disabled window";
}
