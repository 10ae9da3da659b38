#pragma once

#include <JuceHeader.h>

#include "engine/Config.h"
#include "framework/zod_dsp/LinearSmoothedBuffer.h"
#include "framework/zod_parameters/ProcessorParametersLite.h"

#include <complex>

// The reverb device, as far as the processor drives it: its binding of the Reverb section and the
// input fade that the processor steers. The audio passes through unchanged and the output filters
// are flat.
class KinoraReverb
{
public:
    explicit KinoraReverb (juce::AudioProcessorValueTreeState& tree);
    ~KinoraReverb();

    void prepare (const juce::dsp::ProcessSpec& spec);
    // Clears the tails.
    void reset();
    void process (const juce::dsp::ProcessContextReplacing<float>& context);
    void forceUpdate();
    // Target of the fade on the device input.
    void setInputThrough (bool on) noexcept;

    // Message thread: the summed response of the output filters in decibels at `count` s-plane points.
    void getFilterMagnitudes (float* magnitudes, std::complex<float>* points, int count);

    zod::parameters::ProcessorParametersLite<KinoraConfiguration::Reverb> parameters;

private:
    zod::dsp::LinearSmoothedBuffer<float> inputFade;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KinoraReverb)
};
