#pragma once

#include "framework/zod_dsp/SimpleDryWet.h"

#include <JuceHeader.h>

#include <type_traits>
#include <utility>

namespace zod::dsp
{
namespace detail
{
    // Whether a processor can tell that a block would pass it unchanged.
    template <typename Processor, typename = void>
    struct CanPassUnchanged : std::false_type {};

    template <typename Processor>
    struct CanPassUnchanged<Processor, std::void_t<decltype (std::declval<const Processor&>().passesUnchanged (
                                           std::declval<juce::dsp::AudioBlock<const float>>()))>> : std::true_type {};
} // namespace detail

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

        // Fully on, a block the processor would leave as it is stays as it is: the crossfade at 1 gives
        // wet x 1 + dry x 0, which is the wet sample itself for finite samples.
        const bool fullyOn = ! mix.isSmoothing() && mix.getTargetValue() == SampleType (1);

        for (size_t start = 0; start < block.getNumSamples(); start += maximumBlockSize)
        {
            auto part = block.getSubBlock (start, juce::jmin (maximumBlockSize, block.getNumSamples() - start));
            if constexpr (detail::CanPassUnchanged<Processor>::value)
                if (fullyOn && processor.passesUnchanged (part))
                    continue;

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
