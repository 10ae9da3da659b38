// Pictures of the tutorial over an editor-sized stand-in, at 800 x 800 and 1297 x 800, written to
// artefacts/onboarding-800.png and artefacts/onboarding-1297.png, and every box at full size in
// artefacts/onboarding-steps.png, for a person to look at.
#include <gtest/gtest.h>

#include "widgets/CreativeLookAndFeel.h"
#include "editor/EditorPictures.h"
#include "tutorial/OnboardingTestSupport.h"
#include "widgets/DrawableHolder.h"
#include "widgets/LottieTestSupport.h"

using onboarding_test::Rig;

namespace
{
// Something editor-like under the panel, so the boxes and shadows read as they would.
struct Backdrop : juce::Component
{
    // Fills the whole backdrop, strokes a hexagon of radius 260 around (400, 400), then draws
    // one-pixel vertical lines, so that boxes and shadows can be judged against both flat and busy
    // areas.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff101012));
        g.setColour (juce::Colour (0xff475063).withAlpha (0.5f));
        const auto centre = juce::Point<float> (400.0f, 400.0f);
        juce::Path hexagon;
        hexagon.addPolygon (centre, 6, 260.0f);
        g.strokePath (hexagon, juce::PathStrokeType (2.0f));
        // The lines fall at x = 0, 40, 80 and so on, which gives 20 lines across an 800-wide
        // editor.
        for (int x = 0; x < getWidth(); x += 40)
            g.fillRect (x, 0, 1, getHeight());
        // Only the 1297-wide case gets this rounded panel, which runs from x = 800 to 1284, beside
        // the 800-pixel area.
        if (getWidth() > 800)
        {
            g.setColour (juce::Colour (0xff475063).withAlpha (0.92f));
            g.fillRoundedRectangle (juce::Rectangle<float> (800, 12, 484, 776), 12.0f);
        }
    }
};

// Advances any animation by the given number of ticks before taking the picture, so each shot
// shows a later frame. It then renders the whole editor, including the panel and the backdrop.
juce::Image snapshotOf (Rig& rig, Backdrop& backdrop, int ticks)
{
    // Steps with no animation return nullptr here, and their tick count is ignored.
    if (auto* animation = rig.panel->getLottieComponent())
        for (int i = 0; i < ticks; ++i)
            animation->advance();
    // The backdrop is added with no bounds, so they are set here to cover the whole editor before
    // every snapshot.
    backdrop.setBounds (rig.editor.getLocalBounds());
    return rig.editor.createComponentSnapshot (rig.editor.getLocalBounds());
}
} // namespace

// For each width, six shots are drawn at half scale into a three-column, two-row sheet.
TEST (OnboardingGallery, DrawsTheStepsOverTheEditor)
{
    DrawableHolder icons;
    CreativeLookAndFeel lookAndFeel (&icons);
    for (const int width : { 800, 1297 })
    {
        Rig rig (width, 800);
        rig.editor.setLookAndFeel (&lookAndFeel);
        Backdrop backdrop;
        rig.editor.addAndMakeVisible (backdrop, 0);
        rig.editor.setVisible (true);

        struct Shot { int step; bool exit; int ticks; };
        // Each entry holds a step index, whether the confirmation is opened with the cross, and
        // how many animation ticks to advance. The last entry shows the confirmation opened from
        // step 3.
        const Shot shots[] = { { 0, false, 0 }, { 3, false, 40 }, { 7, false, 50 },
                               { 16, false, 90 }, { 20, false, 30 }, { 3, true, 0 } };
        const int columns = 3;
        const float scale = 0.5f;
        // A cell is half the editor's width and half its 800-pixel height.
        const int cellW = juce::roundToInt (static_cast<float> (width) * scale), cellH = 400;
        // Passing true clears the RGB sheet, so any cell left undrawn stays black.
        juce::Image sheet (juce::Image::RGB, columns * cellW, 2 * cellH, true);
        juce::Graphics g (sheet);

        for (int i = 0; i < 6; ++i)
        {
            const auto& shot = shots[i];
            // Resetting first makes every goTo start from step 0, whatever the previous shot left
            // behind.
            rig.panel->resetStep();
            rig.goTo (shot.step);
            if (shot.exit)
                Rig::click (rig.current().getExitButton());
            const auto picture = snapshotOf (rig, backdrop, shot.ticks);

            // The box shows in the house fill where the step stands, over the backdrop.
            const auto& shown = shot.exit ? rig.panel->getExitStep() : rig.current();
            // Step bounds start 24 pixels left of and 16 above the box. An offset of 30, 30
            // therefore lands 6 pixels right of and 14 pixels below the box's corner, inside the
            // box for table steps and for the confirmation alike.
            const auto inside = shown.getBounds().getTopLeft() + juce::Point<int> (30, 30);
            EXPECT_NEAR (picture.getPixelAt (inside.x, inside.y).getRed(), 0x2c, 6) << shot.step;

            // Shot i goes to column i % 3 and row i / 3; for example, shot 4 lands in column 1,
            // row 1. drawImage stretches each snapshot to fill its cell.
            g.drawImage (picture, juce::Rectangle<float> ((float) ((i % columns) * cellW), (float) ((i / columns) * cellH),
                                                          (float) cellW, (float) cellH));
        }
        // The check fails if writePng returns a default juce::File.
        EXPECT_NE (editor_test::writePng (sheet, "onboarding-" + juce::String (width)), juce::File());
        // Detaches the look-and-feel before the rig is destroyed at the end of this iteration.
        rig.editor.setLookAndFeel (nullptr);
    }
}

TEST (OnboardingGallery, DrawsEveryBoxAtFullSize)
{
    DrawableHolder icons;
    CreativeLookAndFeel lookAndFeel (&icons);
    Rig rig (800, 800);
    rig.editor.setLookAndFeel (&lookAndFeel);
    Backdrop backdrop;
    rig.editor.addAndMakeVisible (backdrop, 0);
    rig.editor.setVisible (true);

    // Table steps, then the confirmation; each cell is the step's bounds, shadow margins included.
    const int count = rig.panel->getNumSteps() + 1;
    // Each cell is one step's full bounds: a 318-wide box plus 24 pixels of margin on each side
    // gives 366.
    const int columns = 6;
    const int cellW = 366, cellH = 391;
    // Rounds the row count up: with 22 pictures, (22 + 5) / 6 gives 4 rows.
    juce::Image sheet (juce::Image::RGB, columns * cellW, ((count + columns - 1) / columns) * cellH, true);
    juce::Graphics g (sheet);

    for (int i = 0; i < count; ++i)
    {
        rig.panel->resetStep();
        // The extra last picture is the confirmation, reached by clicking the cross on step 0.
        const bool exit = i == count - 1;
        rig.goTo (exit ? 0 : i);
        if (exit)
            Rig::click (rig.current().getExitButton());
        const auto& shown = exit ? rig.panel->getExitStep() : rig.current();
        // Cropping to the shown step's bounds keeps the shadow margins in the picture. The 60
        // ticks only matter for animated steps.
        const auto picture = snapshotOf (rig, backdrop, 60).getClippedImage (shown.getBounds());
        // Drawn at full size, unlike the half-scale sheet in the other test.
        g.drawImageAt (picture, (i % columns) * cellW, (i / columns) * cellH);
    }
    EXPECT_NE (editor_test::writePng (sheet, "onboarding-steps"), juce::File());
    rig.editor.setLookAndFeel (nullptr);
}
