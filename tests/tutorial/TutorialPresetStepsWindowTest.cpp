// The tutorial's two preset steps followed to the end with the display's real pointer in the
// plug-in's own editor: "Clear Settings" (the clear icon on the preset bar, both parts chosen, then
// Clear) and "Save a Preset" (the save icon, both parts already chosen, then Save), each ending
// with the step's forward arrow.
#include "support/PointerEvents.h"
#include "support/Xdotool.h"
#include "tests/hexagon/PageModes.h"

#include "presets/KinoraPresetManager.h"
#include "presetui/PresetBar.h"
#include "presetui/PresetSaveAndClearPanels.h"

#include <map>

namespace tutorial_steps_test
{
using hexagon_test::PageRig;
using test_support::movePointerTo;
using test_support::xdotool;

constexpr int clearStep = 12, saveStep = 19;

// A real click on the component's centre once the editor finds the pointer over it; false when
// the pointer never got there (something lies over it).
bool clickOn (juce::Component& target)
{
    const auto screen = target.localPointToGlobal (target.getLocalBounds().getCentre());
    int attempt = 0;
    const bool reached = test_support::pumpPointerEventsUntil ([&]
    {
        // The editor learns where the pointer is only from its motion, so each try moves it.
        movePointerTo (screen + juce::Point<int> (attempt++ % 2, 0));
        return test_support::pumpPointerEventsUntil ([&] { return target.isShowing() && target.isMouseOver (false); }, 300);
    }, 30000);
    xdotool ({ "click", "1" });
    test_support::pumpPointerEvents (50);
    return reached;
}

// The bar's buttons show while the pointer is over the bar.
bool clickBarButton (PresetCombo& bar, juce::Button& button)
{
    movePointerTo (bar.localPointToGlobal (bar.getTextArea().getCentre()));
    if (! test_support::pumpPointerEventsUntil ([&] { return button.isShowing(); }, 30000))
        return false;
    return clickOn (button);
}

class TutorialPresetStepsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no display: the test command runs this under Xvfb";
        if (! test_support::haveXdotool())
            GTEST_SKIP() << "xdotool is not installed (./kv installs it)";
    }

    void TearDown() override
    {
        xdotool ({ "mouseup", "1" });
        rig.closeEditor();
    }

    // The tutorial shown at a step in an editor on the display.
    void startAt (int step)
    {
        page_modes::showTutorialAt (rig, step);
        test_support::pumpPointerEvents (100);
        ASSERT_TRUE (test_support::showAtTopLeftOnDisplay (*rig.editor));
        ASSERT_NE (rig.inner().getPresetCombo(), nullptr);
    }

    OnboardingPanel& tutorial() { return rig.inner().getOnboarding(); }
    OnboardingStep& shownStep() { return tutorial().getStep (tutorial().getCurrentStep()); }

    PageRig rig;
};
} // namespace tutorial_steps_test

using tutorial_steps_test::TutorialPresetStepsWindow;

TEST_F (TutorialPresetStepsWindow, ClearSettingsStepWithRealClicks)
{
    // What clearing both parts gives, from a processor of its own.
    auto reference = test_support::makeProcessor();
    auto* library = dynamic_cast<KinoraPresetManager*> (reference->getPresetManager());
    ASSERT_NE (library, nullptr);
    ASSERT_TRUE (library->initState());
    const juce::StringArray ids { "hexrange", "delayWet0" };
    std::map<juce::String, float> cleared;
    for (const auto& id : ids)
        cleared[id] = reference->parameters.getParameter (id)->getValue();

    for (const auto& id : ids)
    {
        auto* parameter = rig.processor->parameters.getParameter (id);
        parameter->setValueNotifyingHost (cleared[id] > 0.5f ? 0.05f : 0.95f);
    }

    startAt (tutorial_steps_test::clearStep);
    ASSERT_EQ (shownStep().getTitle(), "Clear Settings");
    auto& bar = *rig.inner().getPresetCombo();
    auto& panel = *rig.inner().getPresetInitWindow();

    EXPECT_TRUE (tutorial_steps_test::clickBarButton (bar, bar.getClearButton())) << "the clear icon was not reached";
    ASSERT_TRUE (test_support::pumpPointerEventsUntil ([&] { return panel.isVisible(); }, 30000)) << "the clear panel did not open";

    // Both parts chosen by clicking each, from neither.
    for (auto* toggle : { &panel.getPathToggle(), &panel.getEffectMappingToggle() })
        toggle->setToggleState (false, juce::sendNotification);
    for (auto* toggle : { &panel.getPathToggle(), &panel.getEffectMappingToggle() })
    {
        SCOPED_TRACE (toggle->getButtonText());
        EXPECT_TRUE (tutorial_steps_test::clickOn (*toggle));
        EXPECT_TRUE (test_support::pumpPointerEventsUntil ([&] { return toggle->getToggleState(); }, 30000));
    }

    EXPECT_TRUE (tutorial_steps_test::clickOn (panel.getActionButton()));
    EXPECT_TRUE (test_support::pumpPointerEventsUntil ([&] { return ! panel.isVisible(); }, 30000));
    for (const auto& id : ids)
        EXPECT_FLOAT_EQ (rig.processor->parameters.getParameter (id)->getValue(), cleared[id]) << id;

    EXPECT_TRUE (tutorial_steps_test::clickOn (shownStep().getNextButton()));
    EXPECT_TRUE (test_support::pumpPointerEventsUntil ([&] { return tutorial().getCurrentStep() == tutorial_steps_test::clearStep + 1; }, 30000));
}

TEST_F (TutorialPresetStepsWindow, SaveAPresetStepWithRealClicks)
{
    startAt (tutorial_steps_test::saveStep);
    ASSERT_EQ (shownStep().getTitle(), "Your Turn! - Save a Preset");
    auto& bar = *rig.inner().getPresetCombo();
    auto& panel = *rig.inner().getPresetSaveWindow();

    EXPECT_TRUE (tutorial_steps_test::clickBarButton (bar, bar.getSaveButton())) << "the save icon was not reached";
    ASSERT_TRUE (test_support::pumpPointerEventsUntil ([&] { return panel.isVisible(); }, 30000)) << "the save panel did not open";
    EXPECT_TRUE (panel.getPathToggle().getToggleState());
    EXPECT_TRUE (panel.getEffectMappingToggle().getToggleState());

    // The name typed on the keyboard over the one the field offers.
    ASSERT_NE (panel.getNameEditor(), nullptr);
    auto& name = *panel.getNameEditor();
    EXPECT_TRUE (tutorial_steps_test::clickOn (name));
    EXPECT_TRUE (test_support::pumpPointerEventsUntil ([&] { return name.hasKeyboardFocus (false); }, 30000));
    test_support::xdotool ({ "key", "ctrl+a" });
    test_support::xdotool ({ "type", "--delay", "20", "My Path" });
    EXPECT_TRUE (test_support::pumpPointerEventsUntil ([&] { return name.getText() == "My Path"; }, 30000)) << name.getText();
    EXPECT_TRUE (tutorial_steps_test::clickOn (panel.getActionButton()));
    EXPECT_TRUE (test_support::pumpPointerEventsUntil ([&] { return ! panel.isVisible(); }, 30000)) << panel.getMessage();

    const auto saved = rig.processor->getPresetRootDirectory().getChildFile ("User/My Path.kva");
    EXPECT_TRUE (saved.existsAsFile()) << saved.getFullPathName();
    EXPECT_EQ (rig.processor->getPresetManager()->getCurrentPreset().getPresetName().toString(), "My Path");

    EXPECT_TRUE (tutorial_steps_test::clickOn (shownStep().getNextButton()));
    EXPECT_TRUE (test_support::pumpPointerEventsUntil ([&] { return tutorial().getCurrentStep() == tutorial_steps_test::saveStep + 1; }, 30000));
}
