#pragma once

#include <JuceHeader.h>

class DelaySection;
class ReverbSection;

// The tables the devices bind to, as the parameter catalogue of their processor holds them.
class DeviceSections
{
public:
    virtual ~DeviceSections() = default;

    virtual const DelaySection& getDelaySection() const noexcept = 0;
    virtual const ReverbSection& getReverbSection() const noexcept = 0;

    // Those of the processor that owns the tree; null when that processor's catalogue holds none.
    static const DeviceSections* of (juce::AudioProcessorValueTreeState& tree) noexcept;
};
