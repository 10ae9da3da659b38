#pragma once

#include <JuceHeader.h>

#include "framework/zod_dsp/ForkFreeMemory.h"

#include <cmath>
#include <limits>
#include <vector>

namespace zod::dsp
{

// The envelope of juce::dsp::BallisticsFilter with the very same arithmetic (coefficients, order of
// operations, float types), so its output is identical sample for sample; processSample is inline
// and the state and coefficients are visible, so callers can skip work whose result they know.
template <typename SampleType>
class Ballistics
{
public:
    using LevelCalculationType = juce::dsp::BallisticsFilterLevelCalculationType;

    Ballistics()
    {
        setAttackTime (attackTime);
        setReleaseTime (releaseTime);
    }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        jassert (spec.sampleRate > 0);
        jassert (spec.numChannels > 0);

        sampleRate = spec.sampleRate;
        expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;

        setAttackTime (attackTime);
        setReleaseTime (releaseTime);

        state.resize (spec.numChannels);
        reset();
    }

    void setAttackTime (SampleType attackTimeMs) noexcept
    {
        attackTime = attackTimeMs;
        attackCoefficient = limitedCoefficient (attackTime);
    }

    void setReleaseTime (SampleType releaseTimeMs) noexcept
    {
        releaseTime = releaseTimeMs;
        releaseCoefficient = limitedCoefficient (releaseTime);
    }

    void setLevelCalculationType (LevelCalculationType newType) noexcept
    {
        rms = newType == LevelCalculationType::RMS;
        reset();
    }

    LevelCalculationType getLevelCalculationType() const noexcept
    {
        return rms ? LevelCalculationType::RMS : LevelCalculationType::peak;
    }

    void reset() noexcept { reset (0); }

    void reset (SampleType initialValue) noexcept
    {
        for (auto& s : state)
            s = initialValue;
    }

    SampleType processSample (int channel, SampleType input) noexcept
    {
        jassert (juce::isPositiveAndBelow (channel, state.size()));
        auto& y = state[(size_t) channel];

        if (rms)
            input *= input;
        else
            input = std::abs (input);

        const auto result = step (y, input, attackCoefficient, releaseCoefficient);
        y = result;
        return rms ? std::sqrt (result) : result;
    }

    // One step of the envelope for a rectified (peak) or squared (RMS) input.
    static SampleType step (SampleType previous, SampleType input, SampleType attack, SampleType release) noexcept
    {
        const auto coefficient = input > previous ? attack : release;
        return input + coefficient * (previous - input);
    }

    // step over a run of non-negative finite inputs with an attack coefficient of 0 and a release in
    // [0, 1], from a non-negative finite state: out[i] is the state after input i (in and out may be
    // the same). With an instant attack a rising input is taken as it is, and a falling one releases
    // to at least itself, so each step is the larger of the input and its release, the same bits as
    // step gives. Returns the last state. Callers check the conditions (instantAttackRunFits).
    static SampleType runInstantAttack (SampleType state, const SampleType* in, SampleType* out, int n, SampleType release) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const auto input = in[i];
            const auto released = input + release * (state - input);
            state = input > released ? input : released;
            out[i] = state;
        }
        return state;
    }

    // runInstantAttack in place over two channels at once, so that their recursions overlap; the same
    // bits as two runs. Updates both states.
    static void runInstantAttackPair (SampleType& state0, SampleType& state1, SampleType* g0, SampleType* g1, int n,
                                      SampleType release) noexcept
    {
        InstantAttackPair pair { g0, g1, state0, state1, release };
        pair.run (n);
        state0 = pair.held0;
        state1 = pair.held1;
    }

    // runInstantAttackPair a sample at a time, for a caller that steps it inside a loop of its own
    // (its recursions then overlap the caller's); held0 and held1 are the states.
    struct InstantAttackPair
    {
        SampleType* g0;
        SampleType* g1;
        SampleType held0, held1, release;

        #if defined(__GNUC__)
        __attribute__ ((always_inline))
        #endif
        void step (int i) noexcept
        {
            const auto input0 = g0[i], input1 = g1[i];
            const auto released0 = input0 + release * (held0 - input0);
            const auto released1 = input1 + release * (held1 - input1);
            held0 = input0 > released0 ? input0 : released0;
            held1 = input1 > released1 ? input1 : released1;
            g0[i] = held0;
            g1[i] = held1;
        }

        // Every step from 0 to n - 1, for a caller with no loop of its own to step it in.
        void run (int n) noexcept
        {
            for (int i = 0; i < n; ++i)
                step (i);
        }
    };

    static bool instantAttackRunFits (SampleType state, SampleType attack, SampleType release) noexcept
    {
        return attack == SampleType (0) && release >= SampleType (0) && release <= SampleType (1)
               && state >= SampleType (0) && state <= std::numeric_limits<SampleType>::max();
    }

    // numSamples calls of processSample with one input value, returning the last output. Once the
    // state equals the (rectified or squared) input every further step returns it unchanged, so the
    // loop stops there.
    SampleType processConstant (int channel, SampleType input, size_t numSamples) noexcept
    {
        jassert (juce::isPositiveAndBelow (channel, state.size()));
        if (numSamples == 0)
            return 0;

        input = rms ? input * input : std::abs (input);
        auto y = state[(size_t) channel];
        // A NaN coefficient (NaN time) turns even a settled step into NaN: no shortcut then.
        const bool canSettle = std::isfinite (attackCoefficient) && std::isfinite (releaseCoefficient);

        for (size_t i = 0; i < numSamples; ++i)
        {
            if (canSettle && y == input)
            {
                y = input;
                break;
            }
            y = step (y, input, attackCoefficient, releaseCoefficient);
        }

        state[(size_t) channel] = y;
        return rms ? std::sqrt (y) : y;
    }

    void snapToZero() noexcept
    {
        for (auto& s : state)
            juce::dsp::util::snapToZero (s);
    }

    SampleType getState (int channel) const noexcept { return state[(size_t) channel]; }
    void setState (int channel, SampleType value) noexcept { state[(size_t) channel] = value; }
    int getNumChannels() const noexcept { return (int) state.size(); }
    SampleType getAttackCoefficient() const noexcept { return attackCoefficient; }
    SampleType getReleaseCoefficient() const noexcept { return releaseCoefficient; }
    bool isRms() const noexcept { return rms; }

private:
    SampleType limitedCoefficient (SampleType timeMs) const noexcept
    {
        return timeMs < static_cast<SampleType> (1.0e-3) ? 0 : static_cast<SampleType> (std::exp (expFactor / timeMs));
    }

    zod::dsp::fork_free::Vector<SampleType> state;
    double sampleRate = 44100.0, expFactor = -0.142;
    SampleType attackTime = 1.0, releaseTime = 100.0;
    SampleType attackCoefficient = 0, releaseCoefficient = 0;
    bool rms = false;
};

} // namespace zod::dsp
