/*
 * Runs a bank of N sine LFOs in groups of four. Setters store each channel's rate, offset and
 * phase, and calcPhaseInc turns the rates into per-step phase increments at the stored sample
 * rate. Each generateLfos call then advances one step and fills the outputs. Only the first
 * channel of each group is read and advanced, and the other three copy its value. A rate or sample
 * rate set later takes effect only after calcPhaseInc runs again, because neither setter
 * recomputes the increments.
 */
#pragma once

#include "devices/reverb/ChannelIndex.h"
#include "devices/reverb/Lanes.h"
#include "devices/reverb/ParabolicSine.h"

#include <array>

namespace Tarsk
{
template <int, int, int>
class HallVerb;
}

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
        // Every channel starts at 1 Hz, with offset and phase at zero, so the increments are valid
        // before any setter runs.
        rate.fill (1.0f);
        calcPhaseInc();
    }

    void setSampleRate (float newSampleRate) noexcept
    {
        // A zero or negative rate is ignored and the previous sample rate is kept.
        if (newSampleRate > 0.0f)
            sampleRate = newSampleRate;
    }
    void setRate (int j, float hz) noexcept
    {
        // Writes only when isValidChannel accepts j. The value is used only if j leads a group,
        // because the other channels' rates feed increments that generateLfos never reads.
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
        // Computes an increment for every channel, though only each group's first channel is used.
        for (size_t j = 0; j < (size_t) N; ++j)
            increment[j] = phaseIncrement (rate[j], sampleRate);
    }

    void generateLfos() noexcept
    {
        if constexpr (N == 16)
        {
            // The four running channels as one vector.
            alignas (16) float p[4] = { phase[0], phase[4], phase[8], phase[12] };
            alignas (16) const float o[4] = { offset[0], offset[4], offset[8], offset[12] };
            alignas (16) const float inc[4] = { increment[0], increment[4], increment[8], increment[12] };
            alignas (16) float s[4];
            // The phases go in through p and are read back from p below, where they are stored as
            // each leader's new phase.
            quadSine (s, p, o, inc, false);
            for (size_t g = 0; g < 4; ++g)
            {
                // The three followers take the leader's value, while their own phase entries keep
                // whatever was last set.
                output[4 * g] = output[4 * g + 1] = output[4 * g + 2] = output[4 * g + 3] = s[g];
                phase[4 * g] = p[g];
            }
        }
        else
        {
            for (size_t j = 0; j < (size_t) N; j += 4)
            {
                // The offset shifts only the value read. The stored phase advances by the
                // increment alone, so offsets never accumulate.
                const auto s = parabolicSine (wrapPhase (phase[j] + offset[j]));
                output[j] = output[j + 1] = output[j + 2] = output[j + 3] = s;
                phase[j] = wrapPhase (phase[j] + increment[j]);
            }
        }
    }

    const float* getOutputs() const noexcept { return output.data(); }
    // Gives 0 for any channel isValidChannel rejects.
    float getOutput (int j) const noexcept { return isValidChannel (j, N) ? output[(size_t) j] : 0.0f; }
    float getPhase (int j) const noexcept { return isValidChannel (j, N) ? phase[(size_t) j] : 0.0f; }
    float getIncrement (int j) const noexcept { return isValidChannel (j, N) ? increment[(size_t) j] : 0.0f; }
    float getSampleRate() const noexcept { return sampleRate; }

private:
    template <int, int, int>
    friend class Tarsk::HallVerb; // runs the four running channels in a register

    // Read only by calcPhaseInc, so changing it needs another calcPhaseInc call.
    float sampleRate = 44100.0f;
    std::array<float, (size_t) N> rate {};
    std::array<float, (size_t) N> offset {};
    std::array<float, (size_t) N> phase {};
    std::array<float, (size_t) N> increment {};
    std::array<float, (size_t) N> output {};
};
} // namespace RivedAre::ReverbAlgo
