#pragma once

#include <JuceHeader.h>

#include "framework/zod_dsp/Ballistics.h"
#include "framework/zod_dsp/ForkFreeMemory.h"

#include <atomic>

// A level computed on one thread and read by meters on another. The producer prepares, tunes and
// runs the ballistics filter it derives from and publishes the latest output in `value`; meters
// only read `value`. The editor's MeterManager exposes this type as MeterManager::DataSource.
//
// The filter's operations are shadowed by an inline envelope with identical arithmetic, which
// meters run per sample for dozens of sources; use them through this type, not the base class.
struct MeterDataSource : public juce::dsp::BallisticsFilter<float>
{
    using Base = juce::dsp::BallisticsFilter<float>;

    MeterDataSource() { reset(); }

    // Meters run on the audio thread at every block, also from arrays that own them.
    ZOD_FORK_FREE_NEW

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        Base::prepare (spec);
        envelope.prepare (spec);
    }

    void setAttackTime (float attackTimeMs)
    {
        Base::setAttackTime (attackTimeMs);
        envelope.setAttackTime (attackTimeMs);
    }

    void setReleaseTime (float releaseTimeMs)
    {
        Base::setReleaseTime (releaseTimeMs);
        envelope.setReleaseTime (releaseTimeMs);
    }

    void setLevelCalculationType (LevelCalculationType newType)
    {
        Base::setLevelCalculationType (newType);
        envelope.setLevelCalculationType (newType);
    }

    void reset()
    {
        Base::reset();
        envelope.reset();
    }

    void reset (float initialValue)
    {
        Base::reset (initialValue);
        envelope.reset (initialValue);
    }

    float processSample (int channel, float inputValue) noexcept { return envelope.processSample (channel, inputValue); }

    template <typename ProcessContext>
    void process (const ProcessContext& context) noexcept
    {
        const auto& input = context.getInputBlock();
        auto& output = context.getOutputBlock();
        if (context.isBypassed)
        {
            output.copyFrom (input);
            return;
        }

        for (size_t ch = 0; ch < output.getNumChannels(); ++ch)
        {
            const auto* in = input.getChannelPointer (ch);
            auto* out = output.getChannelPointer (ch);
            for (size_t i = 0; i < output.getNumSamples(); ++i)
                out[i] = envelope.processSample ((int) ch, in[i]);
        }
       #if JUCE_DSP_ENABLE_SNAP_TO_ZERO
        envelope.snapToZero();
       #endif
    }

    void snapToZero() noexcept { envelope.snapToZero(); }

    zod::dsp::Ballistics<float>& getEnvelope() noexcept { return envelope; }
    const zod::dsp::Ballistics<float>& getEnvelope() const noexcept { return envelope; }

    std::atomic<float> value { 0.0f };

private:
    zod::dsp::Ballistics<float> envelope;
};
