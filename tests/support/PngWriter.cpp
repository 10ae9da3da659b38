/*
 * Copies a bottom-up RGBA buffer into an ARGB image and saves it as a PNG, deleting any old file
 * first since FileOutputStream appends to an existing one.
 */
#include "support/PngWriter.h"

#include <JuceHeader.h>

namespace test_support
{

bool writePng (const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba)
{
    if (width <= 0 || height <= 0 || rgba.size() < std::size_t (width) * std::size_t (height) * 4)
        return false;

    juce::Image image (juce::Image::ARGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Image row y reads stored row height-1-y: with height 4, image row 0 takes the last
            // stored row.
            const auto* p = rgba.data() + (std::size_t (height - 1 - y) * std::size_t (width) + std::size_t (x)) * 4;
            image.setPixelAt (x, y, juce::Colour (p[0], p[1], p[2], p[3]));
        }

    const juce::File file (juce::String::fromUTF8 (path.c_str()));
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}

} // namespace test_support
