// The preset bar and its panels as the hexagon holds them in the real editor: where they go, the
// tooltip switch silencing both tooltip windows, another instance's switch mirrored, and pictures of
// the bar and both panels over the editor.
#include <gtest/gtest.h>
#include "tests/editor/EditorRig.h"
#include "tests/editor/EditorPictures.h"
#include "tests/presetui/PresetBarRig.h"
#include "hexagon/Virodudi.h"
#include "framework/zod_gui/Colours.h"

using editor_test::EditorRig;

namespace
{
struct HexagonPresets
{
    explicit HexagonPresets (VirodudiAudioProcessorEditorComponent& e) : editor (e)
    {
        if (e.getPresetCombo() == nullptr || e.getPresetWindow() == nullptr || e.getPresetSaveWindow() == nullptr
            || e.getPresetInitWindow() == nullptr)
            throw std::runtime_error ("the hexagon holds no preset widgets");
    }

    PresetCombo& bar() { return *editor.getPresetCombo(); }
    PresetSaveWindow& save() { return *editor.getPresetSaveWindow(); }
    PresetInitWindow& clear() { return *editor.getPresetInitWindow(); }
    PresetWindow& browser() { return *editor.getPresetWindow(); }

    VirodudiAudioProcessorEditorComponent& editor;
};
} // namespace

TEST (PresetBarInEditor, TheHexagonPlacesTheBarVisibleAndThePanelsHidden)
{
    EditorRig rig;
    rig.openEditor();
    auto& hexagon = rig.inner().getHexagon();
    HexagonPresets presets (rig.inner());
    ASSERT_EQ (hexagon.getLocalBounds(), juce::Rectangle<int> (0, 0, 800, 800));

    EXPECT_TRUE (presets.bar().isVisible());
    EXPECT_EQ (presets.bar().getBounds(), preset_bar_test::barArea);
    EXPECT_EQ (presets.bar().getBaseBounds(), preset_bar_test::barArea.toFloat());
    EXPECT_EQ (presets.save().getBounds(), preset_bar_test::saveArea);
    EXPECT_EQ (presets.clear().getBounds(), preset_bar_test::clearArea);
    for (juce::Component* panel : { (juce::Component*) &presets.save(), (juce::Component*) &presets.clear(), (juce::Component*) &presets.browser() })
    {
        EXPECT_FALSE (panel->isVisible());
        EXPECT_EQ (panel->getParentComponent(), &hexagon);
    }

    // A panel the bar opens lies over the hexagon's own controls.
    preset_bar_test::pressButton (presets.bar().getSaveButton());
    EXPECT_EQ (hexagon.getIndexOfChildComponent (&presets.save()), hexagon.getNumChildComponents() - 1);
    preset_bar_test::pressButton (presets.bar().getClearButton());
    EXPECT_EQ (hexagon.getIndexOfChildComponent (&presets.clear()), hexagon.getNumChildComponents() - 1);
    EXPECT_FALSE (presets.save().isVisible());
}

TEST (PresetBarInEditor, TheTooltipSwitchSilencesBothTooltipWindows)
{
    EditorRig rig;
    {
        // As on the first opening on the machine.
        const juce::ScopedWriteLock lock (rig.processor->getPreferences()->getLock());
        rig.processor->getPreferences()->getTree().removeProperty (PresetCombo::tooltipsEnabledKey, nullptr);
    }
    rig.openEditor();
    HexagonPresets presets (rig.inner());
    auto& switchButton = presets.bar().getTooltipButton();
    auto& editorTips = rig.inner().getTooltipWindow();
    auto& hexagonTips = rig.inner().getHexagon().tooltipWindow;

    // The first opening switches tips on.
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return switchButton.getToggleState() && editorTips.isEnabled() && hexagonTips.isEnabled(); }, 30000));

    auto& limiter = *rig.inner().getGeneralGui().buttonWidgets[general::limiter];
    ASSERT_TRUE (hexagonTips.servesControl (limiter));

    for (bool on : { false, true })
    {
        SCOPED_TRACE (on);
        preset_bar_test::pressButton (switchButton);
        EXPECT_EQ (switchButton.getToggleState(), on);
        EXPECT_EQ ((bool) rig.processor->getPreferences()->getProperty (PresetCombo::tooltipsEnabledKey), on);

        // Both windows poll the preference, the slower ten times a second: they follow within a few
        // of its turns, counted by a timer of the same period (a loaded machine slows both alike).
        const auto followed = [&] { return editorTips.isEnabled() == on && hexagonTips.isEnabled() == on; };
        EXPECT_TRUE (test_support::pumpMessagesUntilOrTurns (followed, 100, 3)) << "the windows took long to follow";
        ASSERT_TRUE (test_support::pumpMessagesUntil (followed, 30000));
        if (! on)
            EXPECT_TRUE (hexagonTips.getTipFor (limiter).isEmpty());
    }
}

TEST (PresetBarInEditor, ASwitchChangedInAnotherInstanceIsMirrored)
{
    EditorRig rig;
    rig.processor->getPreferences()->setProperty (PresetCombo::tooltipsEnabledKey, true);
    rig.openEditor();
    HexagonPresets presets (rig.inner());
    auto& switchButton = presets.bar().getTooltipButton();
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return switchButton.getToggleState(); }, 30000));

    // Another instance on the machine shares the settings file and switches tips off.
    auto other = editor_test::makeProcessor();
    ASSERT_NE (other->getPreferences(), nullptr);
    other->getPreferences()->setProperty (PresetCombo::tooltipsEnabledKey, false);

    EXPECT_TRUE (presets_test::pumpUntil ([&] { return ! switchButton.getToggleState(); }));
    EXPECT_FALSE ((bool) rig.processor->getPreferences()->getProperty (PresetCombo::tooltipsEnabledKey));
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return ! rig.inner().getTooltipWindow().isEnabled(); }, 30000));
}

TEST (PresetBarInEditor, PicturesOfTheBarAndThePanels)
{
    EditorRig rig;
    rig.openEditor();
    auto& inner = rig.inner();
    HexagonPresets presets (inner);
    test_support::pumpMessages (200);

    presets.bar().setHoveredState (true);
    presets.save().setVisible (true);
    presets.save().toFront (false);
    const auto withSave = editor_test::paintComponent (inner, colors::voidBackground);
    EXPECT_NE (editor_test::writePng (withSave, "preset-bar-and-save-panel"), juce::File());
    // The panel's fill over the editor.
    EXPECT_EQ (withSave.getPixelAt (234 + 30, 282 + 130), colors::whitePresets);

    presets.save().setVisible (false);
    presets.clear().setVisible (true);
    presets.clear().toFront (false);
    presets.clear().getEffectMappingToggle().setToggleState (false, juce::sendNotification);
    const auto withClear = editor_test::paintComponent (inner, colors::voidBackground);
    EXPECT_NE (editor_test::writePng (withClear, "preset-bar-and-clear-panel"), juce::File());

    // A refused name says so.
    presets.clear().setVisible (false);
    presets.save().setVisible (true);
    presets.save().getNameEditor()->setText ("   ", true);
    test_support::pumpMessages (50);
    presets.save().getActionButton().triggerClick();
    test_support::pumpMessages (50);
    EXPECT_TRUE (presets.save().getMessage().isNotEmpty());
    const auto refused = editor_test::paintComponent (inner, colors::voidBackground);
    EXPECT_NE (editor_test::writePng (refused.getClippedImage (preset_bar_test::saveArea), "preset-save-panel-refused"), juce::File());

    // The bar at twice the size, on the editor's background, hovered and not, with a long name.
    auto& bar = presets.bar();
    bar.presetChanged (PresetManager::Preset (juce::File ("/nowhere/A preset whose name is far too long for the bar to hold.kva"),
                                              PresetManager::UserCat));
    const auto barAt2x = [&bar]
    {
        auto image = editor_test::blankImage (bar.getWidth() * 2, bar.getHeight() * 2 + 20, colors::voidBackground);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f).translated (0.0f, 20.0f));
        bar.paintEntireComponent (g, false);
        return image;
    };
    bar.setHoveredState (true);
    EXPECT_NE (editor_test::writePng (barAt2x(), "preset-bar-hovered@2x"), juce::File());
    bar.setHoveredState (false);
    EXPECT_NE (editor_test::writePng (barAt2x(), "preset-bar@2x"), juce::File());
}

TEST (PresetBarInEditor, TheWelcomeNameShowsWholeOnAFirstStart)
{
    // A first start: the welcome preset is the current one.
    kinora_preset_test::ScratchFolder home;
    const kinora_preset_test::ScopedHome scopedHome (home.root);
    EditorRig rig;
    auto& editor = rig.openEditor();
    ASSERT_EQ (editor.getHeight(), VirodudiAudioProcessorEditor::logicalHeight) << "scale 1";
    HexagonPresets presets (rig.inner());
    auto& bar = presets.bar();
    test_support::pumpMessages (200);
    ASSERT_EQ (bar.getShownPreset().getPresetName().toString(), "Welcome to Kinora Vastel");

    auto glyphs = bar.layOutName();
    juce::String shown;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        shown << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
    EXPECT_EQ (shown, "Welcome to Kinora Vastel");
    EXPECT_GE (bar.getNameFont().getHeightInPoints(), PresetCombo::smallestNamePointHeight);
    EXPECT_LE (glyphs.getBoundingBox (0, -1, true).getRight(), (float) bar.getTextArea().getRight() + 0.5f);

    // The top of the editor as it draws at scale 1, the bar with its name in the middle.
    const auto image = editor_test::paintComponent (rig.inner(), colors::voidBackground);
    const auto top = image.getClippedImage (bar.getBounds().expanded (60, 20));
    EXPECT_NE (editor_test::writePng (top, "preset-bar-welcome-name"), juce::File());
}
