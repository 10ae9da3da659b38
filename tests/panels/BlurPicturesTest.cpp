/*
 * Renders a contact sheet of blur results and writes it out as a PNG. shapesIn draws the same
 * shapes into a fresh image of each pixel format, and applyStackBlur softens that image in place
 * at the row's radius. Each result is then drawn into its cell of one ARGB sheet. For every
 * nonzero radius the test checks that the picture actually changed, comparing ARGB conversions so
 * that all formats compare alike. The fourth column shows drawPathShadow's shadow of a pill
 * beneath the pill's own fill.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "panels/PathShadow.h"
#include "panels/StackBlur.h"
#include "tests/editor/EditorPictures.h"

using editor_test::writePng;

namespace
{
constexpr int tile = 160;
// Fills the whole sheet and gives RGB images an opaque ground, since they have no alpha to stay
// clear.
const juce::Colour backdrop { 0xff2c2e37 };

// Overlapping translucent shapes and a thin line: edges that a blur visibly softens.
void drawShapes (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffa4a7e5).withAlpha (0.8f));
    g.fillEllipse (20.0f, 30.0f, 80.0f, 60.0f);
    g.setColour (juce::Colour (0xfff3ac98).withAlpha (0.6f));
    g.fillRect (70, 60, 60, 70);
    g.setColour (juce::Colours::white);
    g.drawLine (10.0f, 140.0f, 150.0f, 110.0f, 2.0f);
}

juce::Image shapesIn (juce::Image::PixelFormat format)
{
    juce::Image image (format, tile, tile, true);
    juce::Graphics g (image);
    if (format == juce::Image::RGB)
        g.fillAll (backdrop);
    drawShapes (g);
    return image;
}
} // namespace

TEST (BlurPictures, ShapesInEachFormatAndAPillShadow)
{
    // Rows: the shapes as drawn, blurred at radius 4, 12 and 40. Columns: ARGB, RGB, single-channel
    // (its alpha drawn in white), and the shadow of a pill under its fill.
    const int radii[] = { 0, 4, 12, 40 };
    // Four 160 px cells, each with a 10 px margin before it, plus a closing margin: 4 * 170 + 10 =
    // 690 px square.
    juce::Image sheet (juce::Image::ARGB, 4 * (tile + 10) + 10, 4 * (tile + 10) + 10, true);
    sheet.clear (sheet.getBounds(), backdrop);
    juce::Graphics g (sheet);

    for (int row = 0; row < 4; ++row)
    {
        const int y = 10 + row * (tile + 10);
        int column = 0;
        for (const auto format : { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel })
        {
            auto image = shapesIn (format);
            // An independent copy, because the blur overwrites image in place.
            const auto before = image.createCopy();
            // Row 0 has radius 0, so it shows the shapes unblurred and skips the change check.
            if (radii[row] > 0)
            {
                applyStackBlur (image, radii[row]);
                EXPECT_FALSE (editor_test::sameImages (image.convertedToFormat (juce::Image::ARGB),
                                                       before.convertedToFormat (juce::Image::ARGB)))
                    << "format " << (int) format << ", radius " << radii[row];
            }
            // Columns 0, 1 and 2 land at x 10, 180 and 350.
            const int x = 10 + column++ * (tile + 10);
            if (format == juce::Image::SingleChannel)
            {
                g.setColour (juce::Colours::white);
                // With the last argument true, the single-channel alpha is painted in the current
                // white colour.
                g.drawImageAt (image, x, y, true);
            }
            else
            {
                g.drawImageAt (image, x, y);
            }
        }

        // Row 0 gets no shadow, so its fourth cell stays empty. column is 3 here, which puts the
        // pill at x 520.
        if (radii[row] > 0)
        {
            // Restores the clip when the block ends, so the reduced region does not limit later
            // rows.
            juce::Graphics::ScopedSaveState state (g);
            const int x = 10 + column * (tile + 10);
            // Keeps a wide shadow, such as the one at radius 40, from bleeding into neighbouring
            // cells.
            g.reduceClipRegion (x, y, tile, tile);
            juce::Path pill;
            pill.addRoundedRectangle ((float) x + 30.0f, (float) y + 50.0f, 100.0f, 40.0f, 20.0f);
            drawPathShadow (g, pill, juce::Colour (0xb20e132d), radii[row], { 0, 4 });
            g.setColour (juce::Colour (0xff363a45));
            g.fillPath (pill);
        }
    }

    EXPECT_NE (writePng (sheet, "blur-sheet"), juce::File());
}
