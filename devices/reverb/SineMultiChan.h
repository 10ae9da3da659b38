#pragma once

#include "devices/reverb/ChannelIndex.h"
#include "devices/reverb/ParabolicSine.h"

#include <array>

namespace RivedAre::ReverbAlgo
{
// A bank of slow sine LFOs. Only every fourth channel runs; its value is shared by the group of
// four channels that starts with it.
template <int N>
class SineMultiChan
{
public:
    static_assert (N > 0 && N % 4 == 0);

    SineMultiChan()
    {
        rate.fill (1.0f);
        calcPhaseInc();
    }

    void setSampleRate (float newSampleRate) noexcept
    {
        if (newSampleRate > 0.0f)
            sampleRate = newSampleRate;
    }
    void setRate (int j, float hz) noexcept
    {
        if (isValidChannel (j, N))
            rate[(size_t) j] = hz;
    }
    void setPhaseOffset (int j, float radians) noexcept
    {
        if (isValidChannel (j, N))
            offset[(size_t) j] = radians;
    }
    void setPhase (int j, float radians) noexcept
    {
        if (isValidChannel (j, N))
            phase[(size_t) j] = wrapPhase (radians);
    }

    void calcPhaseInc() noexcept
    {
        for (size_t j = 0; j < (size_t) N; ++j)
            increment[j] = phaseIncrement (rate[j], sampleRate);
    }

    void generateLfos() noexcept
    {
        for (size_t j = 0; j < (size_t) N; j += 4)
        {
            const auto s = parabolicSine (wrapPhase (phase[j] + offset[j]));
            output[j] = output[j + 1] = output[j + 2] = output[j + 3] = s;
            phase[j] = wrapPhase (phase[j] + increment[j]);
        }
    }

    float getOutput (int j) const noexcept { return isValidChannel (j, N) ? output[(size_t) j] : 0.0f; }
    float getPhase (int j) const noexcept { return isValidChannel (j, N) ? phase[(size_t) j] : 0.0f; }
    float getIncrement (int j) const noexcept { return isValidChannel (j, N) ? increment[(size_t) j] : 0.0f; }
    float getSampleRate() const noexcept { return sampleRate; }

private:
    float sampleRate = 44100.0f;
    std::array<float, (size_t) N> rate {};
    std::array<float, (size_t) N> offset {};
    std::array<float, (size_t) N> phase {};
    std::array<float, (size_t) N> increment {};
    std::array<float, (size_t) N> output {};
};
} // namespace RivedAre::ReverbAlgo
