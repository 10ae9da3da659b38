#include "framework/zod_dsp/TiltFilter.h"

namespace zod::dsp
{

TiltFilter::TiltFilter (float maxGainDb, float pivotHz)
    : maxGain (maxGainDb), pivot (pivotHz)
{
    highShelf.setType (SVFType::highShelf);
    highShelf.setCutoffFrequency (pivotHz);
    lowShelf.setType (SVFType::lowShelf);
    lowShelf.setCutoffFrequency (pivotHz);
}

void TiltFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    highShelf.prepare (spec);
    lowShelf.prepare (spec);
}

void TiltFilter::process (const juce::dsp::ProcessContextReplacing<float>& context, juce::dsp::AudioBlock<const float> tilt) noexcept
{
    auto block = context.getOutputBlock();
    const auto n = block.getNumSamples();
    const auto numChannels = block.getNumChannels();
    if (n == 0 || numChannels == 0)
        return;

    const auto* t = tilt.getNumChannels() > 0 && tilt.getNumSamples() > 0 ? tilt.getChannelPointer (0) : nullptr;
    const auto lastTilt = t != nullptr ? tilt.getNumSamples() - 1 : 0;
    auto* left = block.getChannelPointer (0);
    auto* right = numChannels >= 2 ? block.getChannelPointer (1) : nullptr;

    for (size_t i = 0; i < n; ++i)
    {
        if (i % (size_t) updateInterval == 0)
        {
            const auto amount = t != nullptr ? t[juce::jmin (i, lastTilt)] : 0.0f;
            lowShelf.setGain (-maxGain * amount);
            highShelf.setGain (maxGain * amount);
            lowShelf.update();
            highShelf.update();
        }

        left[i] = highShelf.processSample (0, lowShelf.processSample (0, left[i]));
        if (right != nullptr)
            right[i] = highShelf.processSample (1, lowShelf.processSample (1, right[i]));
    }
}

} // namespace zod::dsp
