// The drag handles' artwork: the grip and the two dashed frames, their sizes and colours, and a
// contact sheet of them for a person to look at.

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "BinaryData.h"
#include "editor/EditorPictures.h"

namespace
{
std::unique_ptr<juce::Drawable> load (const char* resource)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (resource, size);
    return data != nullptr ? juce::Drawable::createFromImageData (data, (size_t) size) : nullptr;
}

juce::Image imageOf (const char* resource)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (resource, size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}
} // namespace

TEST (DragArtwork, SizesAndColours)
{
    struct Case
    {
        const char* resource;
        int width, height;
    };
    for (const auto& c : { Case { "dashedRectangle_png", 96, 70 }, Case { "smallDashedBox_png", 49, 28 } })
    {
        SCOPED_TRACE (c.resource);
        auto drawable = load (c.resource);
        ASSERT_NE (drawable, nullptr);
        EXPECT_EQ (drawable->getDrawableBounds(), juce::Rectangle<float> ((float) c.width, (float) c.height));
    }

    // The grip: its ink centred in its 12 x 12 box, which a 14 x 14 handle draws at its own size.
    auto grip = load ("draganddropsource_svg");
    ASSERT_NE (grip, nullptr);
    const auto ink = grip->getDrawableBounds();
    EXPECT_TRUE (juce::Rectangle<float> (12.0f, 12.0f).contains (ink));
    EXPECT_NEAR (ink.getCentreX(), 6.0f, 0.01f);
    EXPECT_NEAR (ink.getCentreY(), 6.0f, 0.01f);
    EXPECT_GT (ink.getWidth(), 8.0f);

    // The frames: white at up to alpha 0.55 on transparency, dashed, with rounded corners.
    for (const char* resource : { "dashedRectangle_png", "smallDashedBox_png" })
    {
        SCOPED_TRACE (resource);
        const auto image = imageOf (resource);
        ASSERT_TRUE (image.isValid());
        int maxAlpha = 0, onTop = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                maxAlpha = juce::jmax (maxAlpha, (int) p.getAlpha());
                // White, give or take the rounding of premultiplied alpha.
                if (p.getAlpha() > 0)
                    EXPECT_GE (juce::jmin (p.getRed(), p.getGreen(), p.getBlue()), 240) << x << ", " << y;
            }
        for (int x = 0; x < image.getWidth(); ++x)
            onTop += image.getPixelAt (x, 0).getAlpha() > 0x40 ? 1 : 0;
        EXPECT_EQ (maxAlpha, 0x8c);
        EXPECT_GT (onTop, image.getWidth() / 3) << "the top edge is drawn";
        EXPECT_LT (onTop, image.getWidth() - 12) << "in dashes, clear of the rounded corners";
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).getAlpha(), 0);
    }
}

TEST (DragArtwork, ContactSheet)
{
    const char* const resources[] = { "draganddropsource_svg", "dashedRectangle_png", "smallDashedBox_png" };
    constexpr int zoom = 4, gap = 16;
    auto sheet = editor_test::blankImage (2 * gap + 3 * (96 + gap) + zoom * (96 + 49 + 14) + 2 * gap, zoom * 70 + 2 * gap,
                                          juce::Colour (0xff2c2e37));
    juce::Graphics g (sheet);

    // Each at its own size, then four times over.
    int x = gap;
    for (const char* resource : resources)
    {
        auto drawable = load (resource);
        ASSERT_NE (drawable, nullptr) << resource;
        const auto bounds = drawable->getDrawableBounds();
        drawable->drawWithin (g, bounds.withPosition ((float) x, (float) gap), juce::RectanglePlacement::centred, 1.0f);
        x += 96 + gap;
    }
    x += gap;
    for (const char* resource : resources)
    {
        auto drawable = load (resource);
        const auto bounds = drawable->getDrawableBounds() * (float) zoom;
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        drawable->drawWithin (g, bounds.withPosition ((float) x, (float) gap), juce::RectanglePlacement::stretchToFit, 1.0f);
        x += (int) bounds.getWidth() + gap;
    }

    EXPECT_TRUE (editor_test::writePng (sheet, "drag-artwork-contact-sheet").existsAsFile());
}
