// Pictures of the preset browser for a person to look at: over the whole editor as the hexagon
// shows it, and alone at twice the size with the type filters on.
#include <gtest/gtest.h>
#include "tests/presetui/PresetBrowserRig.h"
#include "tests/editor/EditorPictures.h"
#include "editor/PluginEditor.h"
#include "hexagon/Virodudi.h"
#include "framework/zod_gui/Colours.h"

using namespace preset_browser_test;

TEST (PresetBrowserPicture, OverTheEditor)
{
    BrowserRig rig;
    std::unique_ptr<VirodudiAudioProcessorEditor> editor (
        dynamic_cast<VirodudiAudioProcessorEditor*> (rig.processor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    auto& inner = editor->getEditorComponent();
    auto& hexagon = inner.getHexagon();
    ASSERT_NE (inner.getPresetWindow(), nullptr);
    auto& browser = *inner.getPresetWindow();

    // Placed by the hexagon, hidden until the preset bar shows it.
    EXPECT_FALSE (browser.isVisible());
    ASSERT_EQ (hexagon.getLocalBounds(), juce::Rectangle<int> (0, 0, 800, 800));
    EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (2, 82, 796, 688));

    rig.favourites().setFavorite (rig.preset ("Q"), true);
    rig.favourites().setFavorite (rig.preset ("Y"), true);
    browser.setVisible (true);
    browser.toFront (false);
    browser.getCategoryList().selectRow (0);
    rig.manager->loadPreset (rig.preset ("S"));
    test_support::pumpMessages (100);

    const auto picture = editor_test::paintComponent (inner, colors::voidBackground);
    // The panel's fill shows over the editor where the browser is.
    EXPECT_EQ (picture.getPixelAt (2 + 30, 82 + 640), juce::Colour (0xff2e313a));
    EXPECT_NE (editor_test::writePng (picture, "preset-browser-over-editor"), juce::File());

    click (browser.getPathFilter());
    click (browser.getEffectFilter());
    const auto detail = browser.createComponentSnapshot (browser.getLocalBounds(), true, 2.0f);
    EXPECT_NE (editor_test::writePng (detail, "preset-browser-filters@2x"), juce::File());
}
