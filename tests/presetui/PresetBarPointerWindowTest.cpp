// The preset bar in the plug-in's own editor, clicked with the display's real pointer in several
// modes of the hexagon page: the name opens and closes the browser, save and clear open their
// panels, the tooltip switch rewrites the settings file, previous and next load presets. In draw
// mode a click on the bar adds no point to the path. Pictures: the browser opened over the page in
// draw mode, the save panel opened with the Effects page open.
#include "support/PointerEvents.h"
#include "support/Xdotool.h"
#include "tests/editor/EditorPictures.h"
#include "tests/editor/EditorRig.h"
#include "framework/zod_gui/Colours.h"
#include "tests/hexagon/PageModes.h"

#include "hexagon/DrawingSurface.h"
#include "presets/PresetManager.h"
#include "presetui/PresetBar.h"
#include "presetui/PresetBrowser.h"
#include "presetui/PresetSaveAndClearPanels.h"

#include <functional>
#include <optional>
#include <ostream>

namespace preset_bar_pointer_test
{
using hexagon_test::PageRig;
using test_support::movePointerTo;
using test_support::xdotool;

struct Case
{
    const char* name;
    std::function<void (PageRig&)> mode;
    double scale;
    // A picture of the screen once the browser or the save panel is open.
    const char* browserPicture = nullptr;
    const char* savePanelPicture = nullptr;
};

std::ostream& operator<< (std::ostream& out, const Case& c) { return out << c.name << " at " << c.scale; }

const Case cases[] = {
    { "magnet", page_modes::magnet, 1.0 },
    { "select", page_modes::select, 1.0 },
    { "draw with the add tool", [] (PageRig& rig) { page_modes::drawWith (rig, timeline::drawToolAdd); }, 1.0,
      "preset-browser-by-click-in-draw-mode" },
    { "draw with the add tool", [] (PageRig& rig) { page_modes::drawWith (rig, timeline::drawToolAdd); }, 1.5 },
    { "record armed", page_modes::recordArmed, 1.0 },
    { "Effects page", [] (PageRig& rig) { page_modes::openPage (rig, general::audioPanel); }, 1.0, nullptr,
      "save-panel-by-click-with-effects-page" },
    { "tutorial", [] (PageRig& rig) { page_modes::showTutorialAt (rig, 0); }, 1.0 },
};

// Puts the pointer on a point of the component and waits until the editor finds the pointer over
// it: from then on a press lands there. False when it never did (something else lies over it).
bool pointAt (juce::Component& target, juce::Point<int> local)
{
    const auto screen = target.localPointToGlobal (local);
    int attempt = 0;
    return test_support::pumpPointerEventsUntil ([&]
    {
        // The editor learns where the pointer is only from its motion, so each try moves it.
        movePointerTo (screen + juce::Point<int> (attempt++ % 2, 0));
        return test_support::pumpPointerEventsUntil ([&] { return target.isShowing() && target.isMouseOver (false); }, 300);
    }, 30000);
}

// A real click on the component's centre (or a point of it); false when the pointer never reached it.
bool clickOn (juce::Component& target, std::optional<juce::Point<int>> local = {})
{
    const bool reached = pointAt (target, local.value_or (target.getLocalBounds().getCentre()));
    // Clicked regardless, so a covered control shows what the click did instead.
    xdotool ({ "click", "1" });
    test_support::pumpPointerEvents (50);
    return reached;
}

bool tooltipsInSettingsFile (const juce::File& file, bool& value)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return false;
    const auto tree = juce::ValueTree::readFromData (data.getData(), data.getSize());
    const auto stored = tree.getProperty (PresetCombo::tooltipsEnabledKey);
    if (stored.isVoid())
        return false;
    value = static_cast<bool> (stored);
    return true;
}

juce::String currentPresetName (PageRig& rig)
{
    return rig.processor->getPresetManager()->getCurrentPreset().getPresetName().toString();
}

// Waits until the screen shows the panel's fill around a point of it (the editor is drawn through
// its OpenGL context, a frame or more after the panel opened), then writes the editor's part of the
// screen as a picture. No picture is asked for in most cases.
void showsPanelThenWriteScreen (PageRig& rig, juce::Component& panel, juce::Point<int> panelPoint, const char* name)
{
    if (name == nullptr)
        return;
    const auto probe = juce::Rectangle<int> (5, 5).withCentre (panel.localPointToGlobal (panelPoint));
    const bool shown = test_support::pumpPointerEventsUntil ([&]
    {
        const auto pixels = editor_test::readScreen (probe);
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                if (! pixels.isValid() || ! editor_test::near (pixels.at (x, y), colors::whitePresets, 3))
                    return false;
        return true;
    }, 10000);
    EXPECT_TRUE (shown) << "the screen never showed the panel";

    const auto pixels = editor_test::readScreen (rig.editor->getScreenBounds());
    ASSERT_TRUE (pixels.isValid());
    EXPECT_NE (editor_test::writePng (pixels.toImage(), name), juce::File());
}

class PresetBarPointerWindow : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no display: the test command runs this under Xvfb";
        if (! test_support::haveXdotool())
            GTEST_SKIP() << "xdotool is not installed (./kv installs it)";

        page_modes::reopenAtScale (rig, GetParam().scale);
        rig.inner().getOnboarding().setVisible (false);
        GetParam().mode (rig);
        test_support::pumpPointerEvents (100);
        ASSERT_TRUE (test_support::showAtTopLeftOnDisplay (*rig.editor));
        ASSERT_NE (rig.inner().getPresetCombo(), nullptr);
    }

    void TearDown() override
    {
        xdotool ({ "mouseup", "1" });
        rig.closeEditor();
    }

    PresetCombo& bar() { return *rig.inner().getPresetCombo(); }

    // Hovering the bar shows its buttons (its timer polls the pointer); then the button is clicked.
    bool clickBarButton (juce::Button& button)
    {
        movePointerTo (bar().localPointToGlobal (bar().getTextArea().getCentre()));
        if (! test_support::pumpPointerEventsUntil ([&] { return button.isShowing(); }, 30000))
            return false;
        return clickOn (button);
    }

    PageRig rig;
};
} // namespace preset_bar_pointer_test

using preset_bar_pointer_test::PresetBarPointerWindow;

TEST_P (PresetBarPointerWindow, EveryPartOfTheBarAnswersARealClick)
{
    auto& page = rig.page();
    auto& bar = this->bar();
    auto& browser = *rig.inner().getPresetWindow();
    auto& save = *rig.inner().getPresetSaveWindow();
    auto& clear = *rig.inner().getPresetInitWindow();
    const auto points = [&] { return page.drawingSurface->getPoints().size(); };
    const int pointsBefore = points();

    // The name toggles the browser.
    EXPECT_TRUE (preset_bar_pointer_test::clickOn (bar, bar.getTextArea().getCentre())) << "the pointer never reached the bar";
    EXPECT_TRUE (test_support::pumpPointerEventsUntil ([&] { return browser.isVisible(); }, 30000)) << "the browser did not open";
    // The left column of the browser, below its filters.
    preset_bar_pointer_test::showsPanelThenWriteScreen (rig, browser, { 60, 400 }, GetParam().browserPicture);
    EXPECT_TRUE (preset_bar_pointer_test::clickOn (bar, bar.getTextArea().getCentre()));
    EXPECT_TRUE (test_support::pumpPointerEventsUntil ([&] { return ! browser.isVisible(); }, 30000)) << "the browser did not close";

    // Save and clear open their panels, one at a time; each panel's cancel closes it again.
    EXPECT_TRUE (clickBarButton (bar.getSaveButton()));
    EXPECT_TRUE (test_support::pumpPointerEventsUntil ([&] { return save.isVisible(); }, 30000)) << "the save panel did not open";
    // Left of the panel's buttons.
    preset_bar_pointer_test::showsPanelThenWriteScreen (rig, save, { 60, 200 }, GetParam().savePanelPicture);
    EXPECT_TRUE (clickBarButton (bar.getClearButton()));
    EXPECT_TRUE (test_support::pumpPointerEventsUntil ([&] { return clear.isVisible() && ! save.isVisible(); }, 30000))
        << "the clear panel did not replace the save panel";
    EXPECT_TRUE (preset_bar_pointer_test::clickOn (clear.getCancelButton()));
    EXPECT_TRUE (test_support::pumpPointerEventsUntil ([&] { return ! clear.isVisible(); }, 30000));

    // The tooltip switch writes the preference to the settings file, off and on again.
    const auto settings = rig.processor->getPreferences()->getFile();
    for (const bool expected : { false, true })
    {
        SCOPED_TRACE (expected ? "switching tips on" : "switching tips off");
        ASSERT_TRUE (test_support::pumpPointerEventsUntil ([&] { return bar.getTooltipButton().getToggleState() != expected; }, 30000));
        EXPECT_TRUE (clickBarButton (bar.getTooltipButton()));
        bool stored = ! expected;
        EXPECT_TRUE (test_support::pumpPointerEventsUntil ([&]
        {
            return preset_bar_pointer_test::tooltipsInSettingsFile (settings, stored) && stored == expected;
        }, 30000)) << "the settings file holds " << (stored ? "true" : "false");
    }

    // No click on the bar reached the page beneath it.
    EXPECT_EQ (points(), pointsBefore);

    // Next, next and previous load the first two presets of the browser's list, then the first again.
    // A preset may bring its own movement settings, so this comes last.
    const auto before = preset_bar_pointer_test::currentPresetName (rig);
    EXPECT_TRUE (clickBarButton (bar.getNextButton()));
    juce::String first;
    EXPECT_TRUE (test_support::pumpPointerEventsUntil ([&] { first = preset_bar_pointer_test::currentPresetName (rig); return first != before; }, 30000))
        << "next loaded nothing";
    EXPECT_TRUE (clickBarButton (bar.getNextButton()));
    juce::String second;
    EXPECT_TRUE (test_support::pumpPointerEventsUntil ([&] { second = preset_bar_pointer_test::currentPresetName (rig); return second != first; }, 30000))
        << "the second next loaded nothing";
    EXPECT_TRUE (clickBarButton (bar.getPreviousButton()));
    EXPECT_TRUE (test_support::pumpPointerEventsUntil ([&] { return preset_bar_pointer_test::currentPresetName (rig) == first; }, 30000))
        << "previous loaded " << preset_bar_pointer_test::currentPresetName (rig) << ", not " << first;
}

INSTANTIATE_TEST_SUITE_P (Modes, PresetBarPointerWindow, ::testing::ValuesIn (preset_bar_pointer_test::cases));
