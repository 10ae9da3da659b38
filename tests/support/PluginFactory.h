#pragma once

// The plug-in's processor as a host builds it, typed as the product's processor.

#include <JuceHeader.h>

#include "plugin/PluginProcessor.h"

#include <memory>

namespace test_support
{
inline std::unique_ptr<PluginAudioProcessor> makeProcessor()
{
    return std::unique_ptr<PluginAudioProcessor> (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
}
} // namespace test_support
