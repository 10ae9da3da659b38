/*
 * Finds the processor owning the tree, then tests whether its configuration descriptor also
 * implements DeviceSections.
 */
#include "devices/DeviceSections.h"

#include "framework/ZodPluginProcessor.h"

const DeviceSections* DeviceSections::of (juce::AudioProcessorValueTreeState& tree) noexcept
{
    auto* processor = zod::ZodPluginProcessor::of (tree);
    return processor != nullptr ? dynamic_cast<const DeviceSections*> (&processor->getConfigurationDescriptor()) : nullptr;
}
