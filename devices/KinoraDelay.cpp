#include "devices/KinoraDelay.h"

#include "engine/PluginProcessor.h"

namespace
{
const KinoraConfiguration::Delay& delaySectionOf (const juce::AudioProcessorValueTreeState& tree)
{
    if (auto* configuration = getKinoraConfiguration (tree))
        return configuration->delay;

    jassertfalse;
    static const KinoraConfiguration::Delay unbound;
    return unbound;
}

zod::parameters::ModulationManagerInterface* modulationOf (juce::AudioProcessorValueTreeState& tree)
{
    auto* processor = dynamic_cast<zod::ZodPluginProcessor*> (&tree.processor);
    return processor != nullptr ? &processor->getModulationManager() : nullptr;
}
} // namespace

KinoraDelay::KinoraDelay (juce::AudioProcessorValueTreeState& tree, int indexToUse)
    : parameters (delaySectionOf (tree), tree, nullptr, juce::String (indexToUse), modulationOf (tree)),
      index (indexToUse)
{
}

KinoraDelay::~KinoraDelay() = default;

void KinoraDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    parameters.prepare (spec);
    inputThrough.prepare (spec);
}

void KinoraDelay::reset() {}

void KinoraDelay::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    const auto n = context.getOutputBlock().getNumSamples();

    parameters.updateSmoothParameterBuffer (delay::individualBypass);
    parameters.getSmoothBooleanBuffer (delay::individualBypass).fillBlock (n);
    inputThrough.fillBlock (n);
}

bool KinoraDelay::isBypassed()
{
    if (parameters.getParameter (delay::individualBypass))
        return false;

    parameters.updateSmoothParameterBuffer (delay::individualBypass);
    return ! parameters.getSmoothBooleanBuffer (delay::individualBypass).isSmoothing();
}

void KinoraDelay::setInputThrough (bool on) noexcept
{
    inputThrough.setTargetValue (on ? 1.0f : 0.0f);
}
