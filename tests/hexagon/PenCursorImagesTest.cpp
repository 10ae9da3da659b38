// The Add and Remove tools' cursor images: their sizes, and an opaque pixel at the hot spot (5, 5), the pen's tip.
#include <gtest/gtest.h>

#include <JuceHeader.h>

#include "BinaryData.h"

TEST (PenCursorImages, SizesAndAnOpaqueTipAtTheHotSpot)
{
    struct Case { const char* data; int size; int width; int height; };
    for (const auto c : { Case { BinaryData::penTool_png, BinaryData::penTool_pngSize, 37, 44 },
                          Case { BinaryData::addPenTool_png, BinaryData::addPenTool_pngSize, 48, 45 } })
    {
        const auto image = juce::ImageFileFormat::loadFrom (c.data, (size_t) c.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 255);
        // Nothing above or left of the tip: the pen points there.
        EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (0, 20).getAlpha(), 0);
    }
}
