/*
 * Blurs an image in place with a stack blur: each row, then each column, passes through a window
 * of 2r + 1 pixels whose triangle-weighted sum is kept current with two running half sums, so the
 * cost per pixel does not grow with the radius. The division by (r + 1)^2 is a multiply and shift
 * from a table built at compile time with stack_blur::scaleFor. applyStackBlur clamps the radius
 * and picks the channel count from the format. Four-channel images use SSE2 registers where
 * available.
 */
#include "panels/StackBlur.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define KV_STACK_BLUR_SSE2 1
#endif

namespace
{
constexpr int numRadii = maxStackBlurRadius + 1;
// Slots in the largest window; the stack buffers take this size, so no radius allocates.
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
        // For r = 12 the weight is 13^2 = 169; the first power of two above 256 * 169 = 43264 is
        // 2^16, and ceil (65536 / 169) = 388.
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

    // The window's left half, centre included, lies before the line's start, so it holds r + 1
    // copies of the first pixel, weighted 1 to r + 1.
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

    // The right half takes the next r pixels, weighted r down to 1, repeating the last pixel on a
    // line shorter than the radius.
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

        // The slot r + 1 after the centre, wrapping, holds the pixel leaving on the left; the
        // entering pixel takes it over.
        int oldest = centre + stackSize - radius;
        if (oldest >= stackSize)
            oldest -= stackSize;
        auto* entry = stack + oldest * numChannels;

        // Past the end the source stays on the last pixel, extending the line with copies.
        if (incoming < last)
        {
            source += step;
            ++incoming;
        }

        // Sliding one pixel lowers every left weight by one (minus outSum) and, once inSum has the
        // new pixel, raises every right weight by one (plus inSum).
        for (int c = 0; c < numChannels; ++c)
        {
            sum[c] -= outSum[c];
            outSum[c] -= entry[c];
            entry[c] = source[c];
            inSum[c] += source[c];
            sum[c] += inSum[c];
        }

        // The new centre crosses from the right half to the left, so it moves from inSum to
        // outSum.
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

#if KV_STACK_BLUR_SSE2
// The same line for four-channel pixels, the channels side by side in one register: the image
// that the reverb graph blurs at 30 Hz is ARGB.
inline __m128i loadPixel (const juce::uint8* pixel) noexcept
{
    std::uint32_t value;
    std::memcpy (&value, pixel, sizeof (value));
    const auto zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16 (_mm_unpacklo_epi8 (_mm_cvtsi32_si128 ((int) value), zero), zero);
}

inline void storeScaledPixel (juce::uint8* pixel, __m128i sum, __m128i multiplier, __m128i shift) noexcept
{
    // 64-bit products, two lanes at a time.
    const auto even = _mm_srl_epi64 (_mm_mul_epu32 (sum, multiplier), shift);
    // _mm_mul_epu32 multiplies only lanes 0 and 2, so lanes 1 and 3 are shifted into those places
    // for a second multiply.
    const auto odd = _mm_srl_epi64 (_mm_mul_epu32 (_mm_srli_epi64 (sum, 32), multiplier), shift);
    // Each result is at most 255 after the shift, so the odd ones can move back up into lanes 1
    // and 3.
    const auto lanes = _mm_or_si128 (even, _mm_slli_epi64 (odd, 32));
    // Saturating narrows to 16 then 8 bits; the low four bytes are the channels in their stored
    // order.
    const auto bytes = _mm_packus_epi16 (_mm_packs_epi32 (lanes, lanes), lanes);
    const auto value = (std::uint32_t) _mm_cvtsi128_si32 (bytes);
    std::memcpy (pixel, &value, sizeof (value));
}

// Weights and pixels are both below 256, so a 16-bit multiply gives the whole product.
inline __m128i weighted (__m128i pixel, int weight) noexcept
{
    // The weight sits in each 32-bit lane's low 16 bits with zero above, so each lane gets the
    // product in its low half and zero in its high half.
    return _mm_mullo_epi16 (pixel, _mm_set1_epi32 (weight));
}

void blurLineOfFourChannels (juce::uint8* line, int length, std::ptrdiff_t step, int radius, __m128i* stack) noexcept
{
    const int stackSize = 2 * radius + 1;
    const int last = length - 1;
    const auto multiplier = _mm_set1_epi32 ((int) scaleTable.multiplier[(size_t) radius]);
    const auto shift = _mm_cvtsi32_si128 (scaleTable.shift[(size_t) radius]);

    auto sum = _mm_setzero_si128(), inSum = sum, outSum = sum;

    const auto first = loadPixel (line);
    for (int i = 0; i <= radius; ++i)
    {
        stack[i] = first;
        sum = _mm_add_epi32 (sum, weighted (first, i + 1));
        outSum = _mm_add_epi32 (outSum, first);
    }

    for (int i = 1; i <= radius; ++i)
    {
        const auto pixel = loadPixel (line + std::min (i, last) * step);
        stack[i + radius] = pixel;
        sum = _mm_add_epi32 (sum, weighted (pixel, radius + 1 - i));
        inSum = _mm_add_epi32 (inSum, pixel);
    }

    int centre = radius;
    int incoming = std::min (radius, last);
    const auto* source = line + incoming * step;
    auto* destination = line;

    for (int x = 0; x < length; ++x)
    {
        storeScaledPixel (destination, sum, multiplier, shift);
        destination += step;

        int oldest = centre + stackSize - radius;
        if (oldest >= stackSize)
            oldest -= stackSize;

        if (incoming < last)
        {
            source += step;
            ++incoming;
        }

        const auto pixel = loadPixel (source);
        sum = _mm_sub_epi32 (sum, outSum);
        outSum = _mm_sub_epi32 (outSum, stack[oldest]);
        stack[oldest] = pixel;
        inSum = _mm_add_epi32 (inSum, pixel);
        sum = _mm_add_epi32 (sum, inSum);

        if (++centre >= stackSize)
            centre = 0;
        outSum = _mm_add_epi32 (outSum, stack[centre]);
        inSum = _mm_sub_epi32 (inSum, stack[centre]);
    }
}
#endif

// Rows step by pixelStride, then columns start at each pixel of row 0 and step by lineStride; each
// line refills the shared stack before reading it.
template <int numChannels>
void blurImage (juce::Image::BitmapData& data, int radius) noexcept
{
    const auto pixelStride = (std::ptrdiff_t) data.pixelStride;
    const auto lineStride = (std::ptrdiff_t) data.lineStride;

   #if KV_STACK_BLUR_SSE2
    if constexpr (numChannels == 4)
    {
        __m128i stack[maxStackEntries];

        for (int y = 0; y < data.height; ++y)
            blurLineOfFourChannels (data.getLinePointer (y), data.width, pixelStride, radius, stack);

        for (int x = 0; x < data.width; ++x)
            blurLineOfFourChannels (data.getPixelPointer (x, 0), data.height, lineStride, radius, stack);
        return;
    }
   #endif

    std::array<juce::uint8, (size_t) maxStackEntries * numChannels> stack;

    for (int y = 0; y < data.height; ++y)
        blurLine<numChannels> (data.getLinePointer (y), data.width, pixelStride, radius, stack.data());

    for (int x = 0; x < data.width; ++x)
        blurLine<numChannels> (data.getPixelPointer (x, 0), data.height, lineStride, radius, stack.data());
}
} // namespace

void applyStackBlur (juce::Image& image, int radius)
{
    // An invalid or empty image, or an unknown format, is left unchanged.
    if (! image.isValid() || image.getWidth() <= 0 || image.getHeight() <= 0)
        return;

    // Keeps the radius a valid table index and within the stack buffers' size.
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
