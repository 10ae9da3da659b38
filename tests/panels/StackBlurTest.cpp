/*
 * Checks applyStackBlur on SingleChannel, RGB and ARGB images against a direct triangular
 * convolution. The helpers build uniform and seeded-noise images, flatten pixels to bytes, and
 * split out single channels. The reference scales with stack_blur::scaleFor's multiplier and
 * shift, running a row pass and then a column pass. The tests cover uniform input, the spread of a
 * single bright pixel, an exact match with the reference, channel independence, the premultiplied
 * alpha bound, radius clamping to 2..254, no overflow at 254, and empty images.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "panels/StackBlur.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
juce::Image filled (juce::Image::PixelFormat format, int w, int h, juce::uint8 value, juce::uint8 alpha = 255)
{
    juce::Image image (format, w, h, false);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    // Bytes per pixel: 4 for ARGB, 3 for RGB, otherwise 1.
    const int channels = format == juce::Image::ARGB ? 4 : (format == juce::Image::RGB ? 3 : 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            auto* p = data.getPixelPointer (x, y);
            for (int c = 0; c < channels; ++c)
                p[c] = value;
            // For ARGB the loop above also wrote value into byte 3, so alpha overwrites it here.
            if (format == juce::Image::ARGB)
                p[3] = alpha; // the other three stay at or below it: premultiplied
        }
    return image;
}

// The same seed always gives the same image. ARGB colour bytes are drawn from 0..alpha, so the
// pixels stay valid premultiplied values.
juce::Image noise (juce::Image::PixelFormat format, int w, int h, int seed)
{
    juce::Random random (seed);
    juce::Image image (format, w, h, false);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            auto* p = data.getPixelPointer (x, y);
            if (format == juce::Image::ARGB)
            {
                const auto alpha = (juce::uint8) random.nextInt (256);
                for (int c = 0; c < 3; ++c)
                    p[c] = (juce::uint8) random.nextInt (alpha + 1);
                p[3] = alpha;
            }
            else
            {
                for (int c = 0; c < (format == juce::Image::RGB ? 3 : 1); ++c)
                    p[c] = (juce::uint8) random.nextInt (256);
            }
        }
    return image;
}

int channelsOf (const juce::Image& image)
{
    return image.getFormat() == juce::Image::ARGB ? 4 : (image.getFormat() == juce::Image::RGB ? 3 : 1);
}

// Flattens row by row with the channels innermost, so two images compare equal only if every
// stored byte matches.
std::vector<juce::uint8> bytes (const juce::Image& image)
{
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    std::vector<juce::uint8> result;
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            for (int c = 0; c < channelsOf (image); ++c)
                result.push_back (data.getPixelPointer (x, y)[c]);
    return result;
}

juce::Image channel (const juce::Image& image, int c)
{
    juce::Image result (juce::Image::SingleChannel, image.getWidth(), image.getHeight(), false);
    juce::Image::BitmapData in (image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            *out.getPixelPointer (x, y) = in.getPixelPointer (x, y)[c];
    return result;
}

// The blur as a direct triangular convolution with repeated edge pixels, quantised after each pass.
std::vector<int> referenceLine (const std::vector<int>& line, int r)
{
    // Each tap k has weight r+1-|k|, so the weights sum to (r+1)^2; multiplying by the multiplier
    // and shifting right stands in for dividing by that sum.
    const auto scale = stack_blur::scaleFor (r);
    const int n = (int) line.size();
    std::vector<int> out ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        std::uint64_t sum = 0;
        for (int k = -r; k <= r; ++k)
            sum += (std::uint64_t) (r + 1 - std::abs (k)) * (std::uint64_t) line[(size_t) juce::jlimit (0, n - 1, i + k)];
        // Truncates, as the blur does; for r = 12 a lone 255 at the centre gives 255*13 = 3315,
        // and 3315/169 ≈ 19.6 truncates to 19.
        out[(size_t) i] = (int) ((sum * scale.multiplier) >> scale.shift);
    }
    return out;
}

// Quantises the rows to ints before blurring the columns, so rounding matches a two-pass blur
// rather than an exact 2-D kernel.
std::vector<int> referenceBlur (const juce::Image& single, int r)
{
    const int w = single.getWidth(), h = single.getHeight();
    std::vector<int> pixels ((size_t) (w * h));
    {
        juce::Image::BitmapData data (single, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[(size_t) (y * w + x)] = *data.getPixelPointer (x, y);
    }
    for (int y = 0; y < h; ++y)
    {
        const auto row = referenceLine ({ pixels.begin() + y * w, pixels.begin() + (y + 1) * w }, r);
        std::copy (row.begin(), row.end(), pixels.begin() + y * w);
    }
    for (int x = 0; x < w; ++x)
    {
        std::vector<int> column;
        for (int y = 0; y < h; ++y)
            column.push_back (pixels[(size_t) (y * w + x)]);
        const auto blurred = referenceLine (column, r);
        for (int y = 0; y < h; ++y)
            pixels[(size_t) (y * w + x)] = blurred[(size_t) y];
    }
    return pixels;
}
} // namespace

TEST (StackBlur, LeavesAUniformImageUnchanged)
{
    struct Case
    {
        juce::Image::PixelFormat format;
        int width, height;
        juce::uint8 value, alpha;
    };
    // Includes images narrower or shorter than the kernel, where every tap reads a repeated edge
    // pixel.
    const Case cases[] = {
        { juce::Image::ARGB, 60, 40, 200, 255 },
        { juce::Image::ARGB, 33, 17, 100, 128 }, // half transparent, premultiplied
        { juce::Image::ARGB, 5, 3, 255, 255 },   // smaller than the kernel both ways
        { juce::Image::RGB, 48, 31, 77, 255 },
        { juce::Image::RGB, 1, 29, 255, 255 },
        { juce::Image::SingleChannel, 70, 9, 255, 255 },
        { juce::Image::SingleChannel, 13, 40, 1, 255 },
    };

    for (const auto& c : cases)
        for (const int radius : { 12, 14 })
        {
            auto image = filled (c.format, c.width, c.height, c.value, c.alpha);
            const auto before = bytes (image);
            applyStackBlur (image, radius);
            EXPECT_EQ (bytes (image), before) << "format " << (int) c.format << ", " << c.width << " x " << c.height
                                              << ", value " << (int) c.value << ", radius " << radius;
        }
}

TEST (StackBlur, SpreadsOnePixelAsATriangle)
{
    // A single-channel row of 41 pixels with one 255 in the middle, radius 12.
    juce::Image row (juce::Image::SingleChannel, 41, 1, true);
    row.setPixelAt (20, 0, juce::Colours::white);
    applyStackBlur (row, 12);

    // Values are 255*(13-d)/169 truncated, for d from 0 to 12, e.g. d = 12 gives 255/169 ≈ 1.5, so
    // 1.
    const int expected[] = { 19, 18, 16, 15, 13, 12, 10, 9, 7, 6, 4, 3, 1 };
    juce::Image::BitmapData data (row, juce::Image::BitmapData::readOnly);
    for (int d = 0; d <= 12; ++d)
    {
        EXPECT_EQ (*data.getPixelPointer (20 + d, 0), expected[d]) << "distance " << d << " right";
        EXPECT_EQ (*data.getPixelPointer (20 - d, 0), expected[d]) << "distance " << d << " left";
    }
    // Pixels 7 and 33 lie 13 away from the centre, just past radius 12, so nothing reaches them.
    EXPECT_EQ (*data.getPixelPointer (7, 0), 0);
    EXPECT_EQ (*data.getPixelPointer (33, 0), 0);
}

TEST (StackBlur, MatchesTheDirectConvolutionInBothPasses)
{
    // Rows and columns longer and shorter than the kernel, so the repeated edge pixels matter.
    struct Case
    {
        int width, height, radius;
    };
    // The 1 x 1 case and the 300-wide case at radius 254, whose kernel spans 509 pixels, lean
    // entirely or partly on repeated edges.
    const Case cases[] = { { 41, 23, 12 }, { 7, 50, 14 }, { 90, 3, 2 }, { 1, 1, 12 }, { 300, 20, 254 } };

    for (const auto& c : cases)
    {
        // The seed depends on the case, so each case blurs different but reproducible noise.
        auto image = noise (juce::Image::SingleChannel, c.width, c.height, c.width * 7 + c.radius);
        const auto expected = referenceBlur (image, c.radius);
        applyStackBlur (image, c.radius);

        std::vector<int> actual;
        for (auto b : bytes (image))
            actual.push_back (b);
        EXPECT_EQ (actual, expected) << c.width << " x " << c.height << ", radius " << c.radius;
    }
}

TEST (StackBlur, BlursEveryChannelOfARowOnItsOwn)
{
    // Each channel of an ARGB or RGB image comes out as that channel blurred alone.
    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        const auto source = noise (format, 37, 23, (int) format);
        // createCopy gives a separate pixel buffer, so blurring it leaves source intact for the
        // per-channel blurs below.
        auto blurred = source.createCopy();
        applyStackBlur (blurred, 12);

        for (int c = 0; c < channelsOf (source); ++c)
        {
            auto alone = channel (source, c);
            applyStackBlur (alone, 12);
            EXPECT_EQ (bytes (channel (blurred, c)), bytes (alone)) << "format " << (int) format << ", channel " << c;
        }
    }
}

TEST (StackBlur, BlursPremultipliedColourNoHigherThanItsAlpha)
{
    auto image = noise (juce::Image::ARGB, 50, 40, 3);
    applyStackBlur (image, 14);

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            const auto* p = data.getPixelPointer (x, y);
            for (int c = 0; c < 3; ++c)
                ASSERT_LE (p[c], p[3]) << x << ", " << y;
        }
}

TEST (StackBlur, ClampsTheRadius)
{
    const auto source = noise (juce::Image::SingleChannel, 600, 9, 11);
    const auto blurredAt = [&] (int radius)
    {
        auto image = source.createCopy();
        applyStackBlur (image, radius);
        return bytes (image);
    };

    // These radii must give different results, or the equality checks below could not tell a
    // clamped radius from an unclamped one.
    ASSERT_NE (blurredAt (2), blurredAt (3));
    ASSERT_NE (blurredAt (254), blurredAt (253));

    struct Case
    {
        int asked, used;
    };
    // Radii below 2 behave as 2 and radii above 254 as 254, up to the largest int.
    for (const auto& c : { Case { 1, 2 }, Case { 0, 2 }, Case { -7, 2 }, Case { 255, 254 }, Case { 1000, 254 },
                           Case { std::numeric_limits<int>::max(), 254 } })
        EXPECT_EQ (blurredAt (c.asked), blurredAt (c.used)) << "radius " << c.asked;
}

TEST (StackBlur, KeepsFullWhiteAtTheLargestRadius)
{
    // 255 * 255^2 * 259 passes 2^31: the scaling must not overflow.
    struct Case
    {
        juce::Image::PixelFormat format;
        int size;
    };
    for (const auto& c : { Case { juce::Image::SingleChannel, 600 }, Case { juce::Image::ARGB, 300 } })
    {
        // A 600-pixel single-channel image and a 300-pixel ARGB one are blurred at the maximum
        // radius; every byte must stay exactly 255.
        auto image = filled (c.format, c.size, c.size, 255);
        applyStackBlur (image, 254);

        const auto blurred = bytes (image);
        EXPECT_EQ (std::count (blurred.begin(), blurred.end(), 255), (std::ptrdiff_t) blurred.size())
            << "format " << (int) c.format;
    }
}

TEST (StackBlur, LeavesAnEmptyImageAlone)
{
    juce::Image empty;
    applyStackBlur (empty, 12);
    EXPECT_FALSE (empty.isValid());

    // A zero-sized cut of a real image is empty too.
    auto source = filled (juce::Image::ARGB, 10, 10, 9);
    // A zero-width clip shares the source's pixels, so any write to it would show up in the source
    // compared below.
    auto cut = source.getClippedImage ({ 3, 3, 0, 5 });
    applyStackBlur (cut, 12);
    EXPECT_EQ (bytes (source), bytes (filled (juce::Image::ARGB, 10, 10, 9)));
}
