#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "RoutingDisplayRig.h"
#include "framework/zod_gui/Colours.h"
#include "tests/editor/EditorPictures.h"
#include "widgets/CreativeLookAndFeel.h"

using editor_test::writePng;
using routing_test::RoutingRig;

namespace
{
const juce::Colour backdrop = colors::white; // the page's dark grey
constexpr float pictureScale = 2.0f;

juce::Image picture (juce::Component& component, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale), true);
    image.clear (image.getBounds(), backdrop);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, false);
    return image;
}

// Brightest pixel of a row in a span, as its red above the backdrop's.
int inkAt (const juce::Image& image, int y, int x0, int x1)
{
    int best = 0;
    for (int x = x0; x < x1; ++x)
        best = juce::jmax (best, (int) image.getPixelAt (x, y).getRed() - (int) backdrop.getRed());
    return best;
}
} // namespace

TEST (RoutingPictures, EachRoutingWithItsBlocksAndTheDragImage)
{
    RoutingRig rig;
    DrawableHolder icons;
    CreativeLookAndFeel lookAndFeel (&icons);
    rig.display->setLookAndFeel (&lookAndFeel);
    const int w = rig.display->getWidth(), h = rig.display->getHeight();
    const auto s = pictureScale;

    juce::Image sheet (juce::Image::ARGB, (int) ((float) w * s) * 2 + 30, (int) ((float) h * s) * 2 + 30 + 150, true);
    sheet.clear (sheet.getBounds(), backdrop.darker (0.4f));
    juce::Graphics sheetGraphics (sheet);

    for (int routing = 0; routing < 4; ++routing)
    {
        rig.setRouting (routing);
        const auto shot = picture (*rig.display, 1.0f);
        ASSERT_NE (writePng (picture (*rig.display, s), "routing-" + juce::String (routing)), juce::File());
        sheetGraphics.drawImageAt (picture (*rig.display, s), 10 + (routing % 2) * ((int) ((float) w * s) + 10),
                                   10 + (routing / 2) * ((int) ((float) h * s) + 10));

        // The signal line enters left of every block; where a single block sits in a column,
        // the line runs through its middle.
        int lineRow = -1, lineInk = 0;
        for (int y = 0; y < h; ++y)
            if (const int ink = inkAt (shot, y, 8, 13); ink > lineInk)
            {
                lineInk = ink;
                lineRow = y;
            }
        EXPECT_GT (lineInk, 20) << "routing " << routing;
        const char* blockOnTheLine[] = { "Delay 1", "Reverb", "Delay 1" };
        if (routing < 3)
        {
            EXPECT_NEAR (lineRow, rig.block (blockOnTheLine[routing]).getBounds().getCentreY(), 1) << "routing " << routing;
        }
    }

    // The drag image as built (it travels at half this size), and at twice that to read it.
    const auto dragImage = RoutingDisplay::createDragImage ("Delay 2");
    const int dragY = (int) ((float) h * s) * 2 + 30;
    sheetGraphics.drawImageAt (dragImage, 10, dragY);
    sheetGraphics.drawImage (dragImage, { 200.0f, (float) dragY - 20.0f, 312.0f, 168.0f });
    ASSERT_NE (writePng (sheet, "routing-sheet"), juce::File());
    rig.display->setLookAndFeel (nullptr);
}
