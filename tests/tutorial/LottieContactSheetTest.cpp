// The contact sheet of the tutorial animations: first, middle and last frame of each, drawn
// through the player, and beside them the part of the real editor its step talks about, in the
// state the step shows it (page open, panel shown) on a first start. Written to
// artefacts/onboarding-animations.png for a person to look at.
#include <gtest/gtest.h>

#include "editor/EditorPictures.h"
#include "editor/EditorRig.h"
#include "presetui/PresetSaveAndClearPanels.h"
#include "tests/presets/FactoryPresetRecipes.h"
#include "tests/presets/KinoraPresetRig.h"
#include "widgets/LottieTestSupport.h"
#include "widgets/RLottieAnimation.h"

namespace
{
enum class SheetPage
{
    none,
    effects,
    pathCursor
};

// Each animation's step, the page it is met on, the panel it opens, and the part of the editor it
// shows (in the editor's logical pixels).
struct SheetRow
{
    int step;
    SheetPage page;
    juce::Rectangle<int> region;
};

const SheetRow sheetRows[14] = {
    { 3, SheetPage::none, { 0, 350, 824, 421 } },
    { 5, SheetPage::none, { 0, 350, 824, 421 } },
    { 6, SheetPage::effects, { 480, 150, 613, 313 } },
    { 7, SheetPage::effects, { 500, 420, 613, 313 } },
    { 8, SheetPage::pathCursor, { 480, 150, 613, 313 } },
    { 12, SheetPage::none, { 200, 250, 502, 256 } },
    { 13, SheetPage::effects, { 700, 360, 460, 235 } },
    { 14, SheetPage::effects, { 215, 110, 726, 371 } },
    { 15, SheetPage::effects, { 186, 212, 445, 227 } },
    { 16, SheetPage::pathCursor, { 930, 280, 460, 235 } },
    { 17, SheetPage::pathCursor, { 150, 98, 657, 336 } },
    { 18, SheetPage::pathCursor, { 805, 468, 531, 271 } },
    { 19, SheetPage::none, { 200, 250, 502, 256 } },
    { 20, SheetPage::none, { 178, 12, 460, 235 } },
};

void setSheetPage (editor_test::EditorRig& rig, SheetPage page)
{
    const auto want = [&] (int index, bool on)
    {
        if (rig.pageToggle (index).getToggleState() != on)
            rig.clickPageToggle (index);
    };
    want (general::audioPanel, page == SheetPage::effects);
    want (general::hexPanel, page == SheetPage::pathCursor);
    want (general::audioPanel, page == SheetPage::effects);
}

void showSheetPanels (VirodudiAudioProcessorEditorComponent& editor, int step, bool on)
{
    auto& hexagon = editor.getHexagon();
    editor.getPresetInitWindow()->setVisible (on && step == 12);
    hexagon.modulationPanels[0].setVisible (on && step == 15);
    editor.getPresetSaveWindow()->setVisible (on && step == 19);
    hexagon.showCornerNumbers (on && (step == 14 || step == 17));
}
} // namespace

TEST (LottieContactSheet, DrawsTheFirstMiddleAndLastFrameOfEveryAnimationBesideItsControl)
{
    constexpr int w = 276, h = 141, gap = 6, label = 0;
    const auto& all = lottie_test::resources();
    const int rows = static_cast<int> (all.size());
    juce::Image sheet (juce::Image::RGB, gap + 4 * (w + gap), gap + rows * (h + gap + label), true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff5a5a5a));

    // The editor as a new user first sees it: a fresh data folder, so the welcome preset is loaded.
    kinora_preset_test::ScratchFolder home;
    const kinora_preset_test::ScopedHome scopedHome (home.root);
    editor_test::EditorRig rig;
    rig.openEditor();
    auto& editor = rig.inner();
    editor.getOnboarding().setVisible (false);

    RLottieManager manager;
    for (int row = 0; row < rows; ++row)
    {
        const auto& r = all[static_cast<size_t> (row)];
        const auto& sheetRow = sheetRows[row];
        // Each animation plays in its step's box.
        const auto& stepAnimation = ONBOARDING_STEPS[(size_t) sheetRow.step].animation;
        ASSERT_TRUE (stepAnimation.has_value()) << r.name;
        EXPECT_TRUE (*stepAnimation == lottie_test::text (r)) << r.name;

        RLottieAnimation animation (&manager, lottie_test::text (r));
        animation.setSize (w, h);
        const int frames[] = { 0, r.frames / 2, r.frames - 1 };
        for (int column = 0; column < 3; ++column)
        {
            juce::Graphics::ScopedSaveState state (g);
            const juce::Rectangle<int> cell (gap + column * (w + gap), gap + row * (h + gap + label), w, h);
            g.reduceClipRegion (cell);
            g.setOrigin (cell.getPosition());
            animation.setFrame (frames[column]);
            animation.render (g, {});
            EXPECT_GE (lottie_test::countDistinctColours (sheet.getClippedImage (cell)), 8) << r.name << " " << frames[column];
        }

        // From the step after the drag on, Length follows Slider 1 beside the welcome preset's mappings,
        // as it does for a user who followed the steps.
        if (sheetRow.step == 15)
        {
            factory_recipes::assign (*rig.processor, factory_recipes::reverbDestination (reverb::length), 0, 0.0f, 1.0f);
            // The panel's list takes the change on the assignment's timer.
            auto& list = editor.getHexagon().modulationPanels[0].list;
            ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return list.getComponentForRowNumber (1) != nullptr; }, 30000));
        }

        // The editor itself, the same part at the same scale.
        setSheetPage (rig, sheetRow.page);
        showSheetPanels (editor, sheetRow.step, true);
        test_support::pumpMessages (100);
        const auto region = sheetRow.region.getIntersection (editor.getLocalBounds());
        const auto picture = editor.createComponentSnapshot (region, true, 1.0f);
        showSheetPanels (editor, sheetRow.step, false);
        const juce::Rectangle<int> cell (gap + 3 * (w + gap), gap + row * (h + gap + label), w, h);
        g.setColour (juce::Colour (0xff101012));
        g.fillRect (cell);
        const float scale = (float) w / (float) sheetRow.region.getWidth();
        g.drawImage (picture, juce::Rectangle<float> ((float) cell.getX() + (float) (region.getX() - sheetRow.region.getX()) * scale,
                                                      (float) cell.getY() + (float) (region.getY() - sheetRow.region.getY()) * scale,
                                                      (float) region.getWidth() * scale, (float) region.getHeight() * scale));
    }

    EXPECT_NE (editor_test::writePng (sheet, "onboarding-animations"), juce::File());
}
