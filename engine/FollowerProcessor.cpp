#include "engine/FollowerProcessor.h"

#include "engine/PluginProcessor.h"
#include "framework/zod_dsp/Log10.h"

#include <cmath>
#include <limits>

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

// juce::Decibels::gainToDecibels (gain, -200) with the cheaper logarithm of the same result.
inline float toDecibels (float gain) noexcept
{
    return gain > 0.0f ? juce::jmax (-200.0f, zod::dsp::log10Positive (gain) * 20.0f) : -200.0f;
}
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

void FollowerProcessor::processBeforeMeter (const juce::dsp::ProcessContextReplacing<float>& context)
{
    auto block = context.getOutputBlock();
    const auto numChannels = juce::jmin (block.getNumChannels(), (size_t) numFilterChannels);
    const auto numSamples = block.getNumSamples();

    filter.setAttackTime (parameters.getParameter (sidechain::attack));
    filter.setReleaseTime (parameters.getParameter (sidechain::followrelease));

    const auto gainDb = parameters.getParameter (sidechain::followgain);

    const bool rms = filter.isRms();
    const auto attack = filter.getAttackCoefficient(), release = filter.getReleaseCoefficient();

    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* samples = block.getChannelPointer (ch);

        // First the envelope in place (channels the filter was not prepared for have none of their own:
        // their magnitude stands for it), then its level: the recursion runs free of the logarithm's calls.
        if (ch < numChannels)
        {
            // The filter's step inline, its state in a register.
            auto state = filter.getState ((int) ch);
            for (size_t i = 0; i < numSamples; ++i)
            {
                // A non-finite input sample would stick in the envelope for good.
                const auto x = std::isfinite (samples[i]) ? samples[i] : 0.0f;
                state = zod::dsp::Ballistics<float>::step (state, rms ? x * x : std::abs (x), attack, release);
                samples[i] = rms ? std::sqrt (state) : state;
            }
            filter.setState ((int) ch, state);
        }
        else
        {
            for (size_t i = 0; i < numSamples; ++i)
                samples[i] = std::isfinite (samples[i]) ? std::abs (samples[i]) : 0.0f;
        }

        // A steady envelope repeats its level: only a new value needs the logarithm.
        float lastEnvelope = std::numeric_limits<float>::quiet_NaN(), lastDb = 0.0f;
        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto envelope = samples[i];
            if (! (envelope == lastEnvelope))
            {
                lastEnvelope = envelope;
                lastDb = toDecibels (std::abs (envelope));
            }
            samples[i] = lastDb + gainDb;
        }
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
