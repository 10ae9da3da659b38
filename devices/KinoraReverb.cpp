/*
 * Binds the reverb device to the Reverb section of the configuration found through the tree, and
 * to the modulation manager when the tree belongs to a zod plugin processor; process only advances
 * the input fade by each block's length, and the filter response reads flat.
 */
#include "devices/KinoraReverb.h"

#include "engine/PluginProcessor.h"

namespace
{
const KinoraConfiguration::Reverb& reverbSectionOf (const juce::AudioProcessorValueTreeState& tree)
{
    if (auto* configuration = getKinoraConfiguration (tree))
        return configuration->reverb;

    // Without a configuration, a debug build stops here and the parameters bind to a
    // default-constructed static section that outlives every caller.
    jassertfalse;
    static const KinoraConfiguration::Reverb unbound;
    return unbound;
}

zod::parameters::ModulationManagerInterface* modulationOf (juce::AudioProcessorValueTreeState& tree)
{
    // Another processor type casts to null, leaving the parameters without modulation.
    auto* processor = dynamic_cast<zod::ZodPluginProcessor*> (&tree.processor);
    return processor != nullptr ? &processor->getModulationManager() : nullptr;
}
} // namespace

KinoraReverb::KinoraReverb (juce::AudioProcessorValueTreeState& tree)
    : parameters (reverbSectionOf (tree), tree, nullptr, {}, modulationOf (tree))
{
}

KinoraReverb::~KinoraReverb() = default;

void KinoraReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    parameters.prepare (spec);
    inputFade.prepare (spec);
}

void KinoraReverb::reset() {}

void KinoraReverb::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    inputFade.fillBlock (context.getOutputBlock().getNumSamples());
}

void KinoraReverb::forceUpdate()
{
    parameters.forceUpdate();
}

void KinoraReverb::setInputThrough (bool on) noexcept
{
    inputFade.setTargetValue (on ? 1.0f : 0.0f);
}

void KinoraReverb::getFilterMagnitudes (float* magnitudes, std::complex<float>*, int count)
{
    // Zero decibels at every point is a flat response.
    if (magnitudes != nullptr && count > 0)
        std::fill (magnitudes, magnitudes + count, 0.0f);
}
