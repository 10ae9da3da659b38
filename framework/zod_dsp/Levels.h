#pragma once

#include <cmath>

namespace zod::dsp::levels
{

// -200 dB stands for silence; NaN reads as silence too and the top is held at +200 dB, so an envelope
// fed from these never picks up inf or NaN.
template <typename SampleType>
inline SampleType gainToDecibels (SampleType gain) noexcept
{
    const auto magnitude = std::abs (gain);
    if (! (magnitude > SampleType (0)))
        return SampleType (-200);

    const auto dB = SampleType (20) * std::log10 (magnitude);
    if (dB > SampleType (200))
        return SampleType (200);
    return dB > SampleType (-200) ? dB : SampleType (-200);
}

template <typename SampleType>
inline SampleType decibelsToGain (SampleType dB) noexcept
{
    return dB > SampleType (-200) ? std::pow (SampleType (10), dB * SampleType (0.05)) : SampleType (0);
}

} // namespace zod::dsp::levels
