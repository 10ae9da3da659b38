#include "engine/FollowerProcessor.h"

#include "engine/Config.h"
#include "framework/zod_dsp/Log10.h"

#include <cmath>
#include <limits>

#if defined(__SSE2__)
 #include <emmintrin.h>
 #include "framework/zod_dsp/ProcessorFeatures.h"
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

#if defined(__SSE2__)
// The envelope over one channel in place, the same operations as Ballistics::step with no branch on
// the signal (whether it rises or falls is a coin toss to a predictor): a non-finite input is 0, the
// input is squared (RMS) or rectified, the coefficient is the attack where it rises above the state,
// else the release. Returns the last state. From a state at or above +0 with coefficients in [0, 1] the
// peak envelope never falls below +0, so its magnitude is itself (`positive` leaves the magnitude out); an
// RMS state may overflow to NaN, whose sign the magnitude clears. Lane 0 carries the envelope; the
// others hold zeros, so whole-register operations need no merging of lanes.
template <bool rms, bool positive>
__attribute__ ((always_inline)) inline float runEnvelopeOn (float* samples, size_t numSamples, float state, float attack,
                                                            float release) noexcept
{
    const auto magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const auto largest = _mm_set1_ps (std::numeric_limits<float>::max());
    // The coefficient picked by bits: release, or release ^ (attack ^ release) = attack.
    const auto releases = _mm_set_ss (release);
    const auto toggle = _mm_xor_ps (_mm_set_ss (attack), releases);
    auto y = _mm_set_ss (state);
    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto magnitude = _mm_and_ps (_mm_load_ss (samples + i), magnitudeMask);
        const auto x = _mm_and_ps (magnitude, _mm_cmple_ps (magnitude, largest));
        const auto input = rms ? _mm_mul_ps (x, x) : x;
        const auto coefficient = _mm_xor_ps (releases, _mm_and_ps (_mm_cmpgt_ps (input, y), toggle));
        y = _mm_add_ps (input, _mm_mul_ps (coefficient, _mm_sub_ps (y, input)));
        const auto out = rms ? _mm_sqrt_ps (y) : y;
        _mm_store_ss (samples + i, positive ? out : _mm_and_ps (out, magnitudeMask));
    }
    return _mm_cvtss_f32 (y);
}

template <bool rms, bool positive>
float runEnvelope (float* samples, size_t numSamples, float state, float attack, float release) noexcept
{
    return runEnvelopeOn<rms, positive> (samples, numSamples, state, attack, release);
}

 #if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The same in VEX encoding where the processor has AVX: three-operand forms need no register copies.
template <bool rms, bool positive>
__attribute__ ((target ("avx"))) float runEnvelopeAvx (float* samples, size_t numSamples, float state, float attack,
                                                       float release) noexcept
{
    return runEnvelopeOn<rms, positive> (samples, numSamples, state, attack, release);
}

const bool envelopeWithAvx = zod::dsp::processorHasAvx();
 #endif

template <bool rms, bool positive>
float envelope (float* samples, size_t numSamples, float state, float attack, float release) noexcept
{
 #if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    if (envelopeWithAvx)
        return runEnvelopeAvx<rms, positive> (samples, numSamples, state, attack, release);
 #endif
    return runEnvelope<rms, positive> (samples, numSamples, state, attack, release);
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
#if defined(__SSE2__)
            const bool positive = ! rms && state >= 0.0f && attack >= 0.0f && attack <= 1.0f && release >= 0.0f && release <= 1.0f;
            state = rms ? envelope<true, false> (samples, numSamples, state, attack, release)
                        : (positive ? envelope<false, true> (samples, numSamples, state, attack, release)
                                    : envelope<false, false> (samples, numSamples, state, attack, release));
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
