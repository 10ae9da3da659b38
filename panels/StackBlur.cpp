#include "panels/StackBlur.h"

#include <array>
#include <cstddef>

namespace
{
constexpr int numRadii = maxStackBlurRadius + 1;
constexpr int maxStackEntries = 2 * maxStackBlurRadius + 1;

struct ScaleTable
{
    std::array<juce::uint32, numRadii> multiplier {};
    std::array<int, numRadii> shift {};
};

constexpr ScaleTable makeScaleTable()
{
    ScaleTable table;
    for (int r = 0; r < numRadii; ++r)
    {
        const auto scale = stack_blur::scaleFor (r);
        table.multiplier[(size_t) r] = scale.multiplier;
        table.shift[(size_t) r] = scale.shift;
    }
    return table;
}

constexpr ScaleTable scaleTable = makeScaleTable();

// The algorithm's published values at the two radii the panels use and at the largest one.
static_assert (scaleTable.multiplier[12] == 388 && scaleTable.shift[12] == 16);
static_assert (scaleTable.multiplier[14] == 292 && scaleTable.shift[14] == 16);
static_assert (scaleTable.multiplier[254] == 259 && scaleTable.shift[254] == 24);

// One row or column of `length` pixels, `step` bytes apart, blurred in place. Reads run r + 1
// pixels ahead of the write, so the line needs no copy.
template <int numChannels>
void blurLine (juce::uint8* line, int length, std::ptrdiff_t step, int radius, juce::uint8* stack) noexcept
{
    const int stackSize = 2 * radius + 1;
    const int last = length - 1;
    // 255 * (r + 1)^2 * multiplier passes 2^31 at the largest radii.
    const auto multiplier = (juce::uint64) scaleTable.multiplier[(size_t) radius];
    const int shift = scaleTable.shift[(size_t) radius];

    juce::uint32 sum[(size_t) numChannels] {}, inSum[(size_t) numChannels] {}, outSum[(size_t) numChannels] {};

    for (int i = 0; i <= radius; ++i)
    {
        auto* entry = stack + i * numChannels;
        for (int c = 0; c < numChannels; ++c)
        {
            entry[c] = line[c];
            sum[c] += (juce::uint32) line[c] * (juce::uint32) (i + 1);
            outSum[c] += line[c];
        }
    }

    for (int i = 1; i <= radius; ++i)
    {
        const auto* pixel = line + std::min (i, last) * step;
        auto* entry = stack + (i + radius) * numChannels;
        for (int c = 0; c < numChannels; ++c)
        {
            entry[c] = pixel[c];
            sum[c] += (juce::uint32) pixel[c] * (juce::uint32) (radius + 1 - i);
            inSum[c] += pixel[c];
        }
    }

    int centre = radius;
    int incoming = std::min (radius, last);
    const auto* source = line + incoming * step;
    auto* destination = line;

    for (int x = 0; x < length; ++x)
    {
        for (int c = 0; c < numChannels; ++c)
            destination[c] = (juce::uint8) (((juce::uint64) sum[c] * multiplier) >> shift);
        destination += step;

        int oldest = centre + stackSize - radius;
        if (oldest >= stackSize)
            oldest -= stackSize;
        auto* entry = stack + oldest * numChannels;

        if (incoming < last)
        {
            source += step;
            ++incoming;
        }

        for (int c = 0; c < numChannels; ++c)
        {
            sum[c] -= outSum[c];
            outSum[c] -= entry[c];
            entry[c] = source[c];
            inSum[c] += source[c];
            sum[c] += inSum[c];
        }

        if (++centre >= stackSize)
            centre = 0;
        entry = stack + centre * numChannels;

        for (int c = 0; c < numChannels; ++c)
        {
            outSum[c] += entry[c];
            inSum[c] -= entry[c];
        }
    }
}

template <int numChannels>
void blurImage (juce::Image::BitmapData& data, int radius) noexcept
{
    std::array<juce::uint8, (size_t) maxStackEntries * 4> stack;
    const auto pixelStride = (std::ptrdiff_t) data.pixelStride;
    const auto lineStride = (std::ptrdiff_t) data.lineStride;

    for (int y = 0; y < data.height; ++y)
        blurLine<numChannels> (data.getLinePointer (y), data.width, pixelStride, radius, stack.data());

    for (int x = 0; x < data.width; ++x)
        blurLine<numChannels> (data.getPixelPointer (x, 0), data.height, lineStride, radius, stack.data());
}
} // namespace

void applyStackBlur (juce::Image& image, int radius)
{
    if (! image.isValid() || image.getWidth() <= 0 || image.getHeight() <= 0)
        return;

    radius = juce::jlimit (minStackBlurRadius, maxStackBlurRadius, radius);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    switch (image.getFormat())
    {
        case juce::Image::ARGB:          blurImage<4> (data, radius); break;
        case juce::Image::RGB:           blurImage<3> (data, radius); break;
        case juce::Image::SingleChannel: blurImage<1> (data, radius); break;
        case juce::Image::UnknownFormat:
        default:                         break;
    }
}
