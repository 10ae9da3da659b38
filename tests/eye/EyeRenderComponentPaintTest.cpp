// What the eye component paints itself: only the over-blob image, at its top-left corner and
// unscaled, and never the background, which would cover the eye. Painted headlessly.
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "plugin/PluginProcessor.h"
#include "eye/EyeRenderComponent.h"

#include <cmath>
#include <functional>
#include <memory>

namespace
{
const juce::Colour untouched (0xff123456);

struct Painted
{
    Painted() : processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()))
    {
        eye = std::make_unique<Plugin::EyeRenderComponent> (*processor, background, overBlob);
        eye->setBounds (0, 0, 100, 80);
    }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, 100, 80, true);
        image.clear (image.getBounds(), untouched);
        juce::Graphics g (image);
        eye->paintEntireComponent (g, false);
        return image;
    }

    // An image whose pixel (x, y) encodes its own position, so that scaling or moving shows.
    static juce::Image positional (int w, int h)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixelAt (x, y, juce::Colour (juce::uint8 (x), juce::uint8 (y), juce::uint8 (200), juce::uint8 (255)));
        return image;
    }

    std::unique_ptr<PluginAudioProcessor> processor;
    juce::Image background, overBlob;
    std::unique_ptr<Plugin::EyeRenderComponent> eye;
};
} // namespace

TEST (EyeComponentPaint, TheOverBlobImageIsDrawnAtTheTopLeftUnscaled)
{
    for (const auto& size : { juce::Point<int> (40, 30), juce::Point<int> (160, 120) })
    {
        Painted p;
        {
            const juce::ScopedLock lock (p.eye->getImageLock());
            p.overBlob = Painted::positional (size.x, size.y);
        }
        const auto image = p.paint();

        for (const auto& at : { juce::Point<int> (0, 0), juce::Point<int> (17, 23), juce::Point<int> (39, 29),
                                juce::Point<int> (99, 79) })
        {
            const bool covered = at.x < size.x && at.y < size.y;
            const auto expected = covered ? p.overBlob.getPixelAt (at.x, at.y) : untouched;
            EXPECT_EQ (image.getPixelAt (at.x, at.y), expected) << size.x << " x " << size.y << " at " << at.toString();
        }
    }
}

TEST (EyeComponentPaint, NothingIsDrawnWithoutAnOverBlobAndTheBackgroundNever)
{
    Painted p;
    EXPECT_EQ (p.paint().getPixelAt (50, 40), untouched);

    {
        const juce::ScopedLock lock (p.eye->getImageLock());
        p.background = Painted::positional (100, 80);
    }
    const auto image = p.paint();
    for (const auto& at : { juce::Point<int> (0, 0), juce::Point<int> (50, 40), juce::Point<int> (99, 79) })
        EXPECT_EQ (image.getPixelAt (at.x, at.y), untouched) << at.toString();
    EXPECT_FALSE (p.eye->isPaintingWithoutOpenGL());
    EXPECT_TRUE (p.eye->isOpaque());
}

TEST (EyeComponentPaint, ChildrenTakeTheWholeComponent)
{
    Painted p;
    juce::Component child;
    p.eye->addAndMakeVisible (child);
    p.eye->setBounds (0, 0, 321, 123);
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (0, 0, 321, 123));
}

// Where the window scales the editor, the background is resampled once into a copy at the window's
// pixels: every paint shows what resampling it on each paint showed, and only a new image, area or
// scale resamples it again.
TEST (EyeComponentPaint, AScaledBackgroundIsResampledOnceAndPaintsAsBefore)
{
    const auto background = Painted::positional (100, 80);
    const juce::Rectangle<int> area (0, 0, 100, 80);
    const juce::RectanglePlacement topLeft (juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop
                                            | juce::RectanglePlacement::doNotResize);

    const auto paintAt = [&] (float scale, const std::function<void (juce::Graphics&)>& draw)
    {
        juce::Image image (juce::Image::ARGB, (int) std::ceil (100 * scale), (int) std::ceil (80 * scale), true);
        image.clear (image.getBounds(), untouched);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        draw (g);
        return image;
    };
    const auto samePixels = [] (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    Plugin::EyeRenderComponent::ScaledImage scaled;
    int expectedResamplings = 0;
    for (const float scale : { 1.0f, 1.27f, 1.5f, 0.75f })
    {
        const auto direct = paintAt (scale, [&] (juce::Graphics& g) { g.drawImage (background, area.toFloat(), topLeft); });
        for (int paint = 0; paint < 3; ++paint)
            EXPECT_TRUE (samePixels (paintAt (scale, [&] (juce::Graphics& g) { scaled.draw (g, background, area); }), direct))
                << "scale " << scale << ", paint " << paint;
        // At one pixel per pixel the image is copied as it is, with nothing to keep.
        expectedResamplings += scale == 1.0f ? 0 : 1;
        EXPECT_EQ (scaled.getResamplings(), expectedResamplings) << "scale " << scale;
    }

    // A new picture (the editor makes one for a new size or dimming) is resampled again, once.
    const auto other = Painted::positional (100, 80).createCopy();
    paintAt (0.75f, [&] (juce::Graphics& g) { scaled.draw (g, other, area); });
    paintAt (0.75f, [&] (juce::Graphics& g) { scaled.draw (g, other, area); });
    EXPECT_EQ (scaled.getResamplings(), expectedResamplings + 1);

    // The opaque inside is drawn from a copy without alpha, which the renderer stores instead of
    // blending; a picture with see-through pixels inside is drawn from the copy with alpha alone.
    // Either way the pixels are those of a direct paint.
    auto holed = Painted::positional (100, 80).createCopy();
    holed.clear ({ 40, 30, 6, 5 }, juce::Colour (0x40ff0000));
    for (const float scale : { 1.0f, 1.27f, 1.5f, 0.75f })
        for (const juce::Image* picture : std::initializer_list<const juce::Image*> { &background, &holed })
        {
            const bool opaque = picture == &background;
            SCOPED_TRACE (juce::String ("scale ") + juce::String (scale) + (opaque ? ", opaque" : ", holed"));
            const auto direct = paintAt (scale, [&] (juce::Graphics& g) { g.drawImage (*picture, area.toFloat(), topLeft); });
            EXPECT_TRUE (samePixels (paintAt (scale, [&] (juce::Graphics& g) { scaled.draw (g, *picture, area); }), direct));
            const auto& copy = scaled.getOpaqueCopy();
            EXPECT_EQ (copy.isValid(), opaque);
            if (opaque)
            {
                EXPECT_EQ (copy.getFormat(), juce::Image::RGB);
                // All but the part-covered rim of a resampled copy.
                EXPECT_GE (copy.getWidth(), (int) (100.0f * scale) - 2);
                EXPECT_GE (copy.getHeight(), (int) (80.0f * scale) - 2);
            }
        }
}
