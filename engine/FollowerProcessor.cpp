#include "engine/FollowerProcessor.h"

#include "engine/Config.h"
#include "framework/zod_dsp/Log10.h"

#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace
{
const KinoraConfiguration::Sidechain& sidechainOf (const juce::AudioProcessorValueTreeState& tree)
{
    if (auto* configuration = getKinoraConfiguration (tree))
        return configuration->sidechain;

    jassertfalse; // the follower belongs to a processor built on the product's configuration
    static const KinoraConfiguration::Sidechain unbound;
    return unbound;
}

#if defined(__SSE2__) || defined(_M_X64)
// The envelope over one channel in place, the same operations as Ballistics::step with no branch on
// the signal (whether it rises or falls is a coin toss to a predictor): a non-finite input is 0, the
// input is squared (RMS) or rectified, the coefficient is the attack where it rises above the state,
// else the release. Returns the last state.
template <bool rms>
float runEnvelope (float* samples, size_t numSamples, float state, float attack, float release) noexcept
{
    const auto signBit = _mm_set_ss (-0.0f);
    const auto largest = _mm_set_ss (std::numeric_limits<float>::max());
    const auto attacks = _mm_set_ss (attack), releases = _mm_set_ss (release);
    auto y = _mm_set_ss (state);
    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto raw = _mm_load_ss (samples + i);
        const auto x = _mm_and_ps (raw, _mm_cmple_ss (_mm_andnot_ps (signBit, raw), largest));
        const auto input = rms ? _mm_mul_ss (x, x) : _mm_andnot_ps (signBit, x);
        const auto rising = _mm_cmpgt_ss (input, y);
        const auto coefficient = _mm_or_ps (_mm_and_ps (rising, attacks), _mm_andnot_ps (rising, releases));
        y = _mm_add_ss (input, _mm_mul_ss (coefficient, _mm_sub_ss (y, input)));
        _mm_store_ss (samples + i, _mm_andnot_ps (signBit, rms ? _mm_sqrt_ss (y) : y));
    }
    return _mm_cvtss_f32 (y);
}
#endif

} // namespace

FollowerProcessor::FollowerProcessor (juce::AudioProcessorValueTreeState& tree)
    : parameters (sidechainOf (tree), tree, nullptr, {}, nullptr)
{
}

void FollowerProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    filter.prepare (spec);
    numFilterChannels = (int) spec.numChannels;
}

void FollowerProcessor::processEnvelope (const juce::dsp::ProcessContextReplacing<float>& context)
{
    auto block = context.getOutputBlock();
    const auto numChannels = juce::jmin (block.getNumChannels(), (size_t) numFilterChannels);
    const auto numSamples = block.getNumSamples();

    // The coefficients cost an exponential each: they are recomputed only when a time moves.
    const auto attackMs = parameters.getParameter (sidechain::attack);
    const auto releaseMs = parameters.getParameter (sidechain::followrelease);
    if (attackMs != appliedAttackMs)
    {
        filter.setAttackTime (attackMs);
        appliedAttackMs = attackMs;
    }
    if (releaseMs != appliedReleaseMs)
    {
        filter.setReleaseTime (releaseMs);
        appliedReleaseMs = releaseMs;
    }

    const bool rms = filter.isRms();
    const auto attack = filter.getAttackCoefficient(), release = filter.getReleaseCoefficient();

    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* samples = block.getChannelPointer (ch);

        // Channels the filter was not prepared for have no envelope of their own: the input's magnitude
        // stands for it.
        if (ch < numChannels)
        {
            // The filter's step inline, its state in a register.
            auto state = filter.getState ((int) ch);
#if defined(__SSE2__) || defined(_M_X64)
            state = rms ? runEnvelope<true> (samples, numSamples, state, attack, release)
                        : runEnvelope<false> (samples, numSamples, state, attack, release);
#else
            for (size_t i = 0; i < numSamples; ++i)
            {
                // A non-finite input sample would stick in the envelope for good.
                const auto x = std::isfinite (samples[i]) ? samples[i] : 0.0f;
                state = zod::dsp::Ballistics<float>::step (state, rms ? x * x : std::abs (x), attack, release);
                samples[i] = std::abs (rms ? std::sqrt (state) : state);
            }
#endif
            filter.setState ((int) ch, state);
        }
        else
        {
            for (size_t i = 0; i < numSamples; ++i)
                samples[i] = std::isfinite (samples[i]) ? std::abs (samples[i]) : 0.0f;
        }
    }
}


void FollowerProcessor::envelopeToDecibels (const juce::dsp::ProcessContextReplacing<float>& context)
{
    auto block = context.getOutputBlock();
    const auto numSamples = block.getNumSamples();
    const auto gainDb = parameters.getParameter (sidechain::followgain);

    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* samples = block.getChannelPointer (ch);

        // juce::Decibels::gainToDecibels (magnitude, -200): zero gives -inf and NaN stays NaN from the
        // logarithm, and both end at the floor as the comparison there has them.
        zod::dsp::log10PositiveBlock (samples, samples, numSamples);
        for (size_t i = 0; i < numSamples; ++i)
            samples[i] = juce::jmax (-200.0f, samples[i] * 20.0f) + gainDb;
    }
}

void FollowerProcessor::processAfterMeter (const juce::dsp::ProcessContextReplacing<float>& context)
{
    auto block = context.getOutputBlock();
    const auto threshold = juce::jmin (parameters.getParameter (sidechain::threshold), -6.0f);
    const auto scale = -1.0f / threshold;

    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* samples = block.getChannelPointer (ch);

        for (size_t i = 0; i < block.getNumSamples(); ++i)
            samples[i] = (juce::jmin (juce::jmax (samples[i], threshold), 0.0f) - threshold) * scale;
    }
}
