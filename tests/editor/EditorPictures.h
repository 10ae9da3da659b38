#pragma once

// Pictures made by editor tests: images a person looks at, written beside the test binary
// (build/tests/artefacts/), and small pixel helpers.

#include <JuceHeader.h>
#include <gtest/gtest.h>

namespace editor_test
{
inline juce::File artefactFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                      .getParentDirectory()
                      .getChildFile ("artefacts");
    folder.createDirectory();
    return folder;
}

/** Writes the image as <name>.png into the artefact folder; returns the file, or {} on failure. */
inline juce::File writePng (const juce::Image& image, const juce::String& name)
{
    auto file = artefactFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        return {};
    return file;
}

inline juce::Image blankImage (int w, int h, juce::Colour background = juce::Colour())
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    if (! background.isTransparent())
        image.clear (image.getBounds(), background);
    return image;
}

inline juce::Image paintComponent (juce::Component& c, juce::Colour background = juce::Colour())
{
    auto image = blankImage (c.getWidth(), c.getHeight(), background);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

inline bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** Bounding box of the pixels that are not fully transparent; empty when there are none. */
inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> within = {})
{
    if (within.isEmpty())
        within = image.getBounds();
    int x0 = within.getRight(), y0 = within.getBottom(), x1 = within.getX() - 1, y1 = within.getY() - 1;
    for (int y = within.getY(); y < within.getBottom(); ++y)
        for (int x = within.getX(); x < within.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
            {
                x0 = juce::jmin (x0, x); y0 = juce::jmin (y0, y);
                x1 = juce::jmax (x1, x); y1 = juce::jmax (y1, y);
            }
    return x1 < x0 ? juce::Rectangle<int>() : juce::Rectangle<int> (x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

/** Whether two colours differ by at most `tolerance` in each channel: images hold premultiplied
    pixels, so a translucent colour read back is rounded. */
inline bool closeTo (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    const auto near = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= tolerance; };
    return near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
           && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue());
}

/** The largest alpha found in a region. */
inline int maxAlpha (const juce::Image& image, juce::Rectangle<int> within)
{
    int best = 0;
    for (int y = within.getY(); y < within.getBottom(); ++y)
        for (int x = within.getX(); x < within.getRight(); ++x)
            best = juce::jmax (best, (int) image.getPixelAt (x, y).getAlpha());
    return best;
}

/** How many pixels of a region are not fully transparent. */
inline int opaquePixels (const juce::Image& image, juce::Rectangle<int> area)
{
    auto count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                ++count;

    return count;
}

/** closeTo, with both colours in the failure message. */
inline ::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto close = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

    if (close (actual.getAlpha(), expected.getAlpha()) && close (actual.getRed(), expected.getRed())
        && close (actual.getGreen(), expected.getGreen()) && close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " instead of "
                                         << expected.toDisplayString (true);
}
} // namespace editor_test
