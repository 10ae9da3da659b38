#pragma once

#include <JuceHeader.h>

#include "engine/Config.h"
#include "framework/zod_dsp/LinearSmoothedBuffer.h"
#include "framework/zod_parameters/ProcessorParametersLite.h"

// One delay device, as far as the processor drives it: its binding of the Delay section (suffix
// "0" or "1"), its own on switch with a 20 ms fade, and the input-through ramp that the processor
// steers. The audio passes through unchanged.
class KinoraDelay
{
public:
    KinoraDelay (juce::AudioProcessorValueTreeState& tree, int index);
    ~KinoraDelay();

    void prepare (const juce::dsp::ProcessSpec& spec);
    // Clears the delayed signal.
    void reset();
    void process (const juce::dsp::ProcessContextReplacing<float>& context);
    // True once "individualBypass" is off and its fade has ended.
    bool isBypassed();
    // Target of the ramp on the signal entering the delay lines.
    void setInputThrough (bool on) noexcept;

    zod::parameters::ProcessorParametersLite<KinoraConfiguration::Delay> parameters;
    const int index;

private:
    zod::dsp::LinearSmoothedBuffer<float> inputThrough;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KinoraDelay)
};
