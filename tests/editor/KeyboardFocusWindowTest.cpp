// Keys reach only what the user is typing into, with the display's real pointer and keyboard in
// the real editor: a button clicked keeps no keyboard focus, so a later Return or space changes
// nothing; Escape closes the preset save and clear panels, as "Cancel" does, also while the save
// panel's name is being typed, and Return acts as their action button; the save panel's question
// before replacing a preset takes the same keys.
#include "support/Xdotool.h"
#include "editor/EditorPictures.h"
#include "panels/AudioParametersPanel.h"
#include "presetui/PresetBar.h"
#include "presetui/PresetSaveAndClearPanels.h"
#include "tests/hexagon/HexagonPageRig.h"

#include <functional>

using test_support::haveXdotool;
using test_support::movePointerTo;
using test_support::xdotool;

namespace
{
// Opens the editor on the display's top left, the tutorial hidden, the Effects page open.
struct FocusRig : hexagon_test::PageRig
{
    bool show()
    {
        inner().getOnboarding().setVisible (false);
        auto& window = *editor;
        window.setTopLeftPosition (0, 0);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        if (! test_support::pumpMessagesUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }))
            return false;
        clickPageToggle (general::audioPanel);
        return test_support::pumpMessagesUntil ([&] { return inner().getEffectsPage().isShowing(); }, 5000);
    }

    // A real click at the centre of a component, once the display reports the pointer over it.
    // The pointer moves on the way, also when it rests there already: the preset bar shows its
    // buttons only once the pointer moves over it.
    static void clickOn (juce::Component& c)
    {
        const auto centre = c.getScreenBounds().getCentre();
        test_support::pumpMessagesUntil ([&]
        {
            movePointerTo (centre.translated (3, 3));
            movePointerTo (centre);
            return test_support::pumpMessagesUntil ([&c] { return c.isMouseOver (true); }, 1000);
        }, 5000);
        xdotool ({ "click", "1" });
    }

    // A key, then time for anything it would change to reach the parameter.
    static void press (const char* key)
    {
        xdotool ({ "key", key });
        test_support::pumpMessages (150);
    }
};

struct ClickedButton
{
    const char* name;
    const char* parameter;
    std::function<juce::Button& (VirodudiAudioProcessorEditorComponent&)> find;
};

void PrintTo (const ClickedButton& b, std::ostream* os) { *os << b.name; }

class ButtonFocusWindow : public ::testing::TestWithParam<ClickedButton>
{
};

bool haveDisplayAndPointer()
{
    return ! juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() && haveXdotool();
}
} // namespace

// Each click flips the switch; the Return and space after it leave it as the click left it.
TEST_P (ButtonFocusWindow, ReturnOrSpaceAfterAClickChangesNothing)
{
    if (! haveDisplayAndPointer())
        GTEST_SKIP() << "needs the test display and xdotool (the test command provides both)";
    const auto c = GetParam();

    FocusRig rig;
    ASSERT_TRUE (rig.show());
    auto& button = c.find (rig.inner());
    ASSERT_TRUE (button.isShowing()) << c.name;

    for (int click = 0; click < 2; ++click)
    {
        const auto before = rig.get (c.parameter);
        FocusRig::clickOn (button);
        ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return rig.get (c.parameter) != before; }, 5000))
            << c.name << ": the click changed nothing";
        const auto clicked = rig.get (c.parameter);
        // Neither the button nor another one (a neighbour would take a Return just the same).
        EXPECT_TRUE (test_support::pumpMessagesUntil ([] { return dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent()) == nullptr; }, 2000))
            << c.name << ": a button has the keyboard";

        FocusRig::press ("Return");
        FocusRig::press ("space");
        EXPECT_EQ (rig.get (c.parameter), clicked) << c.name << " after click " << click + 1;
    }
    rig.closeEditor();
}

INSTANTIATE_TEST_SUITE_P (
    Buttons, ButtonFocusWindow,
    ::testing::Values (
        ClickedButton { "GlobalSwitch", "generalbypass",
                        [] (auto& inner) -> juce::Button& { return *inner.getGeneralGui().buttonWidgets[general::bypass]; } },
        ClickedButton { "DelayReverse", "delayreverse0",
                        [] (auto& inner) -> juce::Button& { return *inner.getEffectsPage().delayOneGui.buttonWidgets[delay::reverse]; } },
        ClickedButton { "ReverbSwitch", "generalreverbBypass",
                        [] (auto& inner) -> juce::Button& { return *inner.getGeneralGui().buttonWidgets[general::reverbBypass]; } }),
    [] (const auto& info) { return std::string (info.param.name); });

// Opened from the preset bar with real clicks; Escape closes each, at once and after the user has
// worked in it (a toggle clicked; a name typed), and the panel's action does not run.
TEST (PresetPanelsEscapeWindow, EscapeClosesTheSaveAndClearPanels)
{
    if (! haveDisplayAndPointer())
        GTEST_SKIP() << "needs the test display and xdotool (the test command provides both)";

    FocusRig rig;
    ASSERT_TRUE (rig.show());
    auto* bar = rig.inner().getPresetCombo();
    auto* save = rig.inner().getPresetSaveWindow();
    auto* clear = rig.inner().getPresetInitWindow();
    ASSERT_TRUE (bar != nullptr && save != nullptr && clear != nullptr);
    const auto userFolder = rig.processor->getPresetManager()->getPresetFolder().getChildFile ("User");
    const auto userPresets = [&] { return userFolder.findChildFiles (juce::File::findFiles, false).size(); };
    const auto presetsBefore = userPresets();
    rig.set ("delayreverse0", 1.0f); // a clear would switch it off again

    struct Case
    {
        const char* name;
        juce::Button& opener;
        PresetPartsPanel& panel;
        std::function<void()> work; // what the user does in the panel before Escape
    };
    const Case cases[] = {
        { "save panel at once", bar->getSaveButton(), *save, [] {} },
        { "save panel with a name typed", bar->getSaveButton(), *save,
          [&]
          {
              FocusRig::clickOn (*save->getNameEditor());
              test_support::pumpMessagesUntil ([&] { return save->getNameEditor()->hasKeyboardFocus (false); }, 5000);
              xdotool ({ "key", "--clearmodifiers", "ctrl+a" });
              xdotool ({ "type", "--delay", "40", "Escaped" });
              test_support::pumpMessagesUntil ([&] { return save->getNameEditor()->getText() == "Escaped"; }, 5000);
          } },
        { "clear panel at once", bar->getClearButton(), *clear, [] {} },
        { "clear panel with a toggle clicked", bar->getClearButton(), *clear, [&] { FocusRig::clickOn (clear->getPathToggle()); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FocusRig::clickOn (c.opener);
        ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return c.panel.isShowing(); }, 5000)) << "the bar opened no panel";
        c.work();
        if (juce::String (c.name).contains ("typed"))
        {
            const auto shot = editor_test::readScreen (c.panel.getScreenBounds());
            if (shot.isValid())
                editor_test::writePng (shot.toImage(), "save-panel-name-typed-before-escape");
        }
        FocusRig::press ("Escape");
        EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return ! c.panel.isVisible(); }, 5000)) << "Escape left it open";
        EXPECT_EQ (save->getNameEditor(), nullptr) << "the closed save panel kept its name field";
    }
    EXPECT_EQ (userPresets(), presetsBefore) << "a preset was saved";
    EXPECT_EQ (rig.get ("delayreverse0"), 1.0f) << "the settings were cleared";
    rig.closeEditor();
}

// Opened from the preset bar with real clicks, each panel acts on Return as on its action button:
// the save panel's name field has the keyboard at once, its name selected, so a name typed right
// away replaces it.
TEST (PresetPanelsReturnWindow, ReturnActsAsThePanelsActionButton)
{
    if (! haveDisplayAndPointer())
        GTEST_SKIP() << "needs the test display and xdotool (the test command provides both)";

    FocusRig rig;
    ASSERT_TRUE (rig.show());
    auto* bar = rig.inner().getPresetCombo();
    auto* save = rig.inner().getPresetSaveWindow();
    auto* clear = rig.inner().getPresetInitWindow();
    ASSERT_TRUE (bar != nullptr && save != nullptr && clear != nullptr);
    const auto userFolder = rig.processor->getPresetManager()->getPresetFolder().getChildFile ("User");
    rig.set ("delayreverse0", 1.0f);

    struct Case
    {
        const char* name;
        juce::Button& opener;
        PresetPartsPanel& panel;
        std::function<void()> typeBeforeReturn;
        std::function<bool()> acted;
    };
    const Case cases[] = {
        { "save panel, a name typed at once", bar->getSaveButton(), *save,
          [] { xdotool ({ "type", "--delay", "40", "Quick" }); },
          [&] { return userFolder.getChildFile ("Quick.kva").existsAsFile(); } },
        { "clear panel", bar->getClearButton(), *clear, [] {}, [&] { return rig.get ("delayreverse0") == 0.0f; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FocusRig::clickOn (c.opener);
        ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return c.panel.isShowing(); }, 5000)) << "the bar opened no panel";
        c.typeBeforeReturn();
        FocusRig::press ("Return");
        EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return c.acted() && ! c.panel.isVisible(); }, 5000))
            << "Return did not act and close the panel";
        c.panel.setVisible (false);
    }
    rig.closeEditor();
}

// Saving under a name a user preset has asks first, inside the editor: the question covers the
// save panel in its look, no window of its own opens, Escape goes back to the name and Return
// replaces.
TEST (PresetReplaceQuestionWindow, ReplacingIsAskedInTheEditorWithItsKeys)
{
    if (! haveDisplayAndPointer())
        GTEST_SKIP() << "needs the test display and xdotool (the test command provides both)";

    FocusRig rig;
    ASSERT_TRUE (rig.show());
    auto* bar = rig.inner().getPresetCombo();
    auto* save = rig.inner().getPresetSaveWindow();
    ASSERT_TRUE (bar != nullptr && save != nullptr);
    auto& question = save->getReplaceQuestionPanel();
    const auto old = rig.processor->getPresetManager()->getPresetFolder().getChildFile ("User").getChildFile ("Taken.kva");
    ASSERT_TRUE (old.getParentDirectory().createDirectory());
    ASSERT_TRUE (old.replaceWithText ("old preset"));
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();

    FocusRig::clickOn (bar->getSaveButton());
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return save->isShowing(); }, 5000));
    xdotool ({ "type", "--delay", "40", "Taken" });
    FocusRig::press ("Return");
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return question.isShowing() && question.hasKeyboardFocus (true); }, 5000))
        << "no question in the panel";
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore) << "a window of its own opened";
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_TRUE (question.getQuestion().getText().contains ("Taken.kva")) << question.getQuestion().getText();
    // It covers the panel and answers with buttons where the panel has its own.
    EXPECT_EQ (question.getScreenBounds(), save->getScreenBounds());
    EXPECT_EQ (question.getActionButton().getScreenBounds(), save->getActionButton().getScreenBounds());
    EXPECT_EQ (question.getCancelButton().getScreenBounds(), save->getCancelButton().getScreenBounds());
    test_support::pumpMessages (300);
    const auto shot = editor_test::readScreen (save->getScreenBounds().expanded (40));
    if (shot.isValid())
        editor_test::writePng (shot.toImage(), "save-panel-replace-question");

    // Escape: back to the name, the preset kept.
    FocusRig::press ("Escape");
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&]
    { return ! question.isVisible() && save->getNameEditor() != nullptr && save->getNameEditor()->hasKeyboardFocus (false); }, 5000));
    EXPECT_TRUE (save->isVisible());
    EXPECT_EQ (old.loadFileAsString(), "old preset");

    // Return asks again; Return again replaces it and closes the panel.
    FocusRig::press ("Return");
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return question.isShowing(); }, 5000));
    FocusRig::press ("Return");
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return ! save->isVisible(); }, 5000));
    EXPECT_NE (old.loadFileAsString(), "old preset");
    EXPECT_EQ (rig.processor->getPresetManager()->getCurrentPreset().getPresetName().toString(), "Taken");
    rig.closeEditor();
}
