/*
 * Desktop tests for CustomToolTipWindow: they open a real window, move the mouse over a control
 * and run the message loop until a tooltip window becomes visible. ScaledEditorWindow rebuilds the
 * editor's layout with a transformed inner area and two tooltip windows, one parented to the
 * hexagon and one to the overlay. The tests check that each control's tip appears only in the
 * window of its own side. hoverAndWait reports which window showed, after how long, and whether
 * the process stayed in the foreground; withFocus repeats a try while focus keeps being lost.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "editor/DisplayTestSupport.h"
#include "widgets/CustomToolTipWindow.h"

namespace
{
// The editor's shape on the desktop: a window that scales the inner area by a transform, the
// main page's tooltip window in the hexagon, the advanced panel's in the overlay above the panel.
struct ScaledEditorWindow
{
    // The desktop window takes the scaled size, for example 973 x 600 at scale 0.75, while area
    // keeps its logical 1297 x 800 bounds and is shrunk by its transform.
    explicit ScaledEditorWindow (float scale)
        : window ({ 975, 610, juce::roundToInt (1297 * scale), juce::roundToInt (800 * scale) })
    {
        area.setComponentID (CustomToolTipWindow::editorAreaID);
        window.addAndMakeVisible (area);
        area.setBounds (0, 0, 1297, 800);
        area.setTransform (juce::AffineTransform::scale (scale));
        area.addAndMakeVisible (hexagon);
        hexagon.setBounds (0, 0, 800, 800);
        area.addAndMakeVisible (effectsPage);
        effectsPage.setBounds (800, 12, 484, 776);
        area.addAndMakeVisible (overlay);
        // The overlay covers the effects page exactly but lets clicks through, so the mouse still
        // reaches panelControl beneath it.
        overlay.setBounds (effectsPage.getBounds());
        overlay.setInterceptsMouseClicks (false, false);

        // Only the hexagon's window carries the main panel ID; the overlay's window keeps no ID.
        mainWindow.setComponentID (CustomToolTipWindow::mainPanelID);
        for (auto* tips : { &mainWindow, &panelWindow })
        {
            // As the editor and the hexagon set up theirs.
            tips->setOpaque (false);
            tips->setInterceptsMouseClicks (false, false);
            tips->setAlwaysOnTop (true);
        }

        hexagon.addAndMakeVisible (mainControl);
        mainControl.setBounds (600, 300, 60, 24); // logical 600
        effectsPage.addAndMakeVisible (panelControl);
        panelControl.setBounds (100, 300, 60, 24); // logical 900
        mainControl.setTooltip ("Main page control.");
        panelControl.setTooltip ("Panel control.");
    }

    editor_test::TestWindow window;
    juce::Component area, hexagon, effectsPage, overlay;
    // Both windows are created with a 900 ms delay before a tip appears.
    CustomToolTipWindow mainWindow { &hexagon, 900 };
    CustomToolTipWindow panelWindow { &overlay, 900 };
    juce::TextButton mainControl { "Main" }, panelControl { "Panel" };
};

struct TooltipShown
{
    CustomToolTipWindow* window = nullptr;
    // Milliseconds from moving the mouse to the end of the wait.
    juce::uint32 afterMs = 0;
    // Becomes false once the process was seen outside the foreground at any point during the try.
    bool keptFocus = true;
};

// Hovers the control and waits until a tooltip window shows (or the time is up). The framework
// asks for the focus: when another test process takes it meanwhile, the result says so.
TooltipShown hoverAndWait (editor_test::TestWindow& window, juce::Component& control,
                    std::initializer_list<CustomToolTipWindow*> windows, int timeoutMs)
{
    TooltipShown shown;
    shown.keptFocus = window.makeForeground();
    const auto start = juce::Time::getMillisecondCounter();
    window.mouseAtCentreOf (control);
    gui_test::runMessagesUntil ([&]
    {
        for (auto* w : windows)
            if (w->isVisible())
                shown.window = w;
        // Once focus is lost it stays lost for this try, and the wait ends early so the caller can
        // repeat the try.
        shown.keptFocus = shown.keptFocus && juce::Process::isForegroundProcess();
        return shown.window != nullptr || ! shown.keptFocus;
    }, timeoutMs);
    // Unsigned subtraction keeps the elapsed time right even if the millisecond counter wraps
    // between the two reads.
    shown.afterMs = juce::Time::getMillisecondCounter() - start;
    return shown;
}

// check returns false when focus was lost, which starts another try; after five such tries the
// test fails.
template <typename Check>
void withFocus (Check check)
{
    // Ask again when the focus went elsewhere during a try.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (check())
            return;
    ADD_FAILURE() << "the test window never kept the focus through a try";
}
} // namespace

TEST (CustomToolTipWindow, EachSideOfTheScaledEditorShowsInItsOwnWindow)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    for (const float scale : { 0.75f, 1.0f, 1.5f })
    {
        ScaledEditorWindow e (scale);
        const juce::Point<int> away (2, 2);

        struct Case
        {
            juce::Component& control;
            CustomToolTipWindow& expected;
            const char* tip;
        };
        const Case cases[] = {
            { e.mainControl, e.mainWindow, "Main\r\nMain page control." },
            { e.panelControl, e.panelWindow, "Panel\r\nPanel control." },
        };
        for (const auto& c : cases)
        {
            withFocus ([&]
            {
                e.window.mouseAt (away);
                // Moves the mouse away and waits for both windows to hide, so a tip seen next can
                // come only from this hover.
                gui_test::runMessagesUntil ([&] { return ! e.mainWindow.isVisible() && ! e.panelWindow.isVisible(); }, 30000);
                const auto shown = hoverAndWait (e.window, c.control, { &e.mainWindow, &e.panelWindow }, 4000);
                if (! shown.keptFocus)
                    return false;
                EXPECT_EQ (shown.window, &c.expected) << c.tip << " at " << scale;
                // The window of the other side must stay hidden while this side's tip shows.
                EXPECT_FALSE ((&c.expected == &e.mainWindow ? e.panelWindow : e.mainWindow).isVisible());
                return true;
            });
        }
        e.window.mouseAt (away);
    }
}

TEST (CustomToolTipWindow, ShowsAfterItsDelayAndNeverWhileDisabled)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    editor_test::TestWindow window ({ 1300, 640, 600, 400 });
    CustomToolTipWindow tips (&window, 900);
    tips.setComponentID (CustomToolTipWindow::mainPanelID);
    tips.setInterceptsMouseClicks (false, false);
    juce::TextButton control ("Control");
    control.setTooltip ("Does something.");
    window.addAndMakeVisible (control);
    control.setBounds (20, 20, 80, 24);

    withFocus ([&]
    {
        window.mouseAt ({ 590, 390 });
        gui_test::runMessagesUntil ([&] { return ! tips.isVisible(); }, 30000);
        gui_test::runMessages (600); // past the moment a hidden tip may come straight back
        const auto shown = hoverAndWait (window, control, { &tips }, 4000);
        if (! shown.keptFocus)
            return false;
        EXPECT_EQ (shown.window, &tips);
        EXPECT_GE (shown.afterMs, 880u); // not before its delay (timer ticks may add a little)
        return true;
    });

    // While disabled, the window must stay hidden for the whole 2 s wait, even with the mouse
    // resting on the control.
    tips.setEnabled (false);
    withFocus ([&]
    {
        window.mouseAt ({ 590, 390 });
        gui_test::runMessagesUntil ([&] { return ! tips.isVisible(); }, 30000);
        const auto shown = hoverAndWait (window, control, { &tips }, 2000);
        if (! shown.keptFocus)
            return false;
        EXPECT_EQ (shown.window, nullptr) << "a disabled window shows no tip";
        return true;
    });
    window.mouseAt ({ 590, 390 });
}
