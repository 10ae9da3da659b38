#include "engine/FollowerProcessor.h"

#include "engine/Config.h"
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

    filter.setAttackTime (parameters.getParameter (sidechain::attack));
    filter.setReleaseTime (parameters.getParameter (sidechain::followrelease));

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
            for (size_t i = 0; i < numSamples; ++i)
            {
                // A non-finite input sample would stick in the envelope for good.
                const auto x = std::isfinite (samples[i]) ? samples[i] : 0.0f;
                state = zod::dsp::Ballistics<float>::step (state, rms ? x * x : std::abs (x), attack, release);
                samples[i] = std::abs (rms ? std::sqrt (state) : state);
            }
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
