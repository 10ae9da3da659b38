#pragma once

// In-place stack blur of ARGB (premultiplied), RGB and single-channel images.

#include <JuceHeader.h>

inline constexpr int minStackBlurRadius = 2;
inline constexpr int maxStackBlurRadius = 254;

// Blurs every row, then every column, with a triangular kernel of the given radius (clamped to
// 2..254). ARGB works on the stored premultiplied values. Allocates nothing.
void applyStackBlur (juce::Image& image, int radius);

namespace stack_blur
{
// Multiplier and shift that turn a kernel sum into sum / (r + 1)^2: the multiplier is the
// smallest one above 256 that rounds up, so a uniform image stays exactly as it was.
struct Scale
{
    juce::uint32 multiplier;
    int shift;
};

constexpr Scale scaleFor (int radius) noexcept
{
    const auto weight = (juce::uint64) (radius + 1) * (juce::uint64) (radius + 1);
    int shift = 0;
    while ((juce::uint64 { 1 } << shift) <= 256 * weight)
        ++shift;
    const auto multiplier = ((juce::uint64 { 1 } << shift) + weight - 1) / weight;
    return { (juce::uint32) multiplier, shift };
}
} // namespace stack_blur
