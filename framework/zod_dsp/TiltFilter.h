#pragma once

#include "framework/zod_dsp/SVF.h"

#include <JuceHeader.h>

namespace zod::dsp
{

// Tilt equaliser: a low and a high shelf at one pivot, steered per sample by a tilt of -1..1
// (+1: maxGain dB down below the pivot and up above it).
class TiltFilter
{
public:
    TiltFilter (float maxGainDb, float pivotHz);

    // Prepares the shelves; processes the first two channels of a block only.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (const juce::dsp::ProcessContextReplacing<float>& context, juce::dsp::AudioBlock<const float> tilt) noexcept;
    // Silences both shelves' memory.
    void resetState() noexcept
    {
        highShelf.resetState();
        lowShelf.resetState();
    }

    const SVF<float>& getHighShelf() const noexcept { return highShelf; }
    const SVF<float>& getLowShelf() const noexcept { return lowShelf; }
    float getMaxGain() const noexcept { return maxGain; }
    float getPivot() const noexcept { return pivot; }

    // Shelf coefficients follow the tilt once every this many samples.
    static constexpr int updateInterval = 16;

private:
    SVF<float> highShelf;
    SVF<float> lowShelf;
    float maxGain;
    float pivot;
};

} // namespace zod::dsp
