#pragma once

#include "framework/zod_dsp/SimpleDryWet.h"

#include <JuceHeader.h>

namespace zod::dsp
{

// Runs a processor behind an on/off switch that crossfades in 50 ms; off and settled, the block passes
// untouched and the processor does not run at all.
template <typename Processor>
class ProcessorWithBypass
{
public:
    using SampleType = float;

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        auto& mix = mixer.getMix();
        mix.setRampLength (0.05f);
        mixer.prepare (spec);
        mix.setCurrentAndTargetValue (0);
        processor.prepare (spec);
        maximumBlockSize = (size_t) spec.maximumBlockSize;
    }

    void process (const juce::dsp::ProcessContextReplacing<SampleType>& context, bool on) noexcept
    {
        auto& mix = mixer.getMix();
        mix.setTargetValue (on ? SampleType (1) : SampleType (0));

        if (! mix.isSmoothing() && mix.getTargetValue() == SampleType (0))
            return;

        auto block = context.getOutputBlock();
        if (maximumBlockSize == 0)
            return;

        for (size_t start = 0; start < block.getNumSamples(); start += maximumBlockSize)
        {
            auto part = block.getSubBlock (start, juce::jmin (maximumBlockSize, block.getNumSamples() - start));
            mixer.pushDrySamples (part);
            processor.process (juce::dsp::ProcessContextReplacing<SampleType> (part));
            mixer.mixWetSamples (part);
        }
    }

    Processor& getProcessor() noexcept { return processor; }
    SimpleDryWet<SampleType>& getMixer() noexcept { return mixer; }

private:
    Processor processor;
    SimpleDryWet<SampleType> mixer;
    size_t maximumBlockSize = 0;
};

} // namespace zod::dsp
