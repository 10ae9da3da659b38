#pragma once

#include <JuceHeader.h>

#include "engine/Config.h"
#include "framework/zod_dsp/Ballistics.h"
#include "framework/zod_parameters/ProcessorParametersLite.h"

#include <limits>

// Envelope follower of the modulation source: turns a block of input into a level in decibels and
// then into a modulation value of 0 at or below the threshold, 1 at 0 dB, linear in decibels between.
// The steps are separate so that the level in decibels can be copied for the meter in between, and so
// that the envelope can run every block while its levels are taken only when read.
class FollowerProcessor
{
public:
    explicit FollowerProcessor (juce::AudioProcessorValueTreeState& tree);

    void prepare (const juce::dsp::ProcessSpec& spec);

    // The envelope's recursion alone: each channel's magnitude in place. It runs every block, so the
    // levels a later block reads are the same whether or not this block's were taken.
    void processEnvelope (const juce::dsp::ProcessContextReplacing<float>& context);
    // Magnitudes in place to decibels (floor -200) plus "followgain".
    void envelopeToDecibels (const juce::dsp::ProcessContextReplacing<float>& context);
    // Decibels in place to the 0 .. 1 modulation value.
    void processAfterMeter (const juce::dsp::ProcessContextReplacing<float>& context);

    zod::parameters::ProcessorParametersLite<KinoraConfiguration::Sidechain> parameters;
    zod::dsp::Ballistics<float> filter;

private:
    int numFilterChannels = 0;
    // The times the filter's coefficients were last computed for.
    float appliedAttackMs = std::numeric_limits<float>::quiet_NaN();
    float appliedReleaseMs = std::numeric_limits<float>::quiet_NaN();

    JUCE_DECLARE_NON_COPYABLE (FollowerProcessor)
};
