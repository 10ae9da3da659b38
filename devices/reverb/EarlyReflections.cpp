#include "devices/reverb/EarlyReflections.h"

#include <algorithm>
#include <cmath>

EarlyReflections::EarlyReflections()
    : firstStage { { { 0.0f, 0.0f, -1.0f },
                     { 156.01f, -1.62f, 1.0f },
                     { 205.45f, -10.4f, 1.0f },
                     { 270.61f, -24.22f, -1.0f },
                     { 361.46f, -12.05f, 1.0f },
                     { 367.85f, 32.92f, -1.0f },
                     { 426.6f, -22.46f, 1.0f },
                     { 476.04f, -34.6f, 1.0f },
                     { 523.88f, 34.61f, -1.0f },
                     { 573.3f, 22.51f, 1.0f },
                     { 632.05f, -32.9f, 1.0f },
                     { 638.44f, 12.07f, 1.0f },
                     { 729.32f, 24.21f, -1.0f },
                     { 794.45f, 10.42f, 1.0f },
                     { 843.89f, 1.65f, -1.0f },
                     { 999.89f, 0.03f, 1.0f } } },
      secondStage { { // group 2
                      { 39.37f, 8.63f, 1.0f },
                      { 91.22f, 17.38f, 1.0f },
                      { 118.44f, 3.78f, -1.0f },
                      { 159.48f, 25.7f, 1.0f },
                      { 208.36f, 10.58f, -1.0f },
                      { 249.41f, 32.51f, 1.0f },
                      { 276.66f, 19.09f, -1.0f },
                      { 328.48f, 0.0f, -1.0f },
                      // group 3
                      { 51.83f, -8.78f, -1.0f },
                      { 68.28f, 8.29f, -1.0f },
                      { 89.93f, 6.8f, -1.0f },
                      { 120.12f, 17.06f, -1.0f },
                      { 157.8f, 12.38f, -1.0f },
                      { 158.21f, 15.12f, -1.0f },
                      { 209.63f, 21.16f, -1.0f },
                      { 210.04f, 23.89f, -1.0f },
                      { 247.73f, 19.19f, -1.0f },
                      { 277.91f, 29.46f, -1.0f },
                      { 299.56f, 27.97f, -1.0f },
                      { 316.0f, 27.5f, -1.0f },
                      // group 4
                      { 107.63f, -16.97f, -1.0f },
                      { 129.3f, 15.42f, -1.0f },
                      { 170.27f, 12.54f, 1.0f },
                      { 181.14f, 17.64f, -1.0f },
                      { 186.7f, 18.64f, 1.0f },
                      { 197.57f, 23.34f, -1.0f },
                      { 238.55f, 20.85f, 1.0f },
                      { 260.19f, 19.37f, 1.0f },
                      // group 5
                      { 141.79f, -15.36f, 1.0f },
                      { 226.09f, 20.78f, 1.0f } } }
{
}

float EarlyReflections::firstStageGain() noexcept
{
    static const float gain = std::pow (10.0f, -23.0f / 20.0f);
    return gain;
}

void EarlyReflections::prepare (const juce::dsp::ProcessSpec& spec)
{
    maxDelay = (int) (11.0 * spec.sampleRate);
    for (auto* line : { &firstStageDelay, &secondStageDelay })
    {
        line->prepare (spec);
        line->setMaximumDelayInSamples (maxDelay);
        line->reset();
    }
    tapSum.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    secondStageInput.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    sampleRate = spec.sampleRate;
    inputFilter.prepare (spec);
    inputFilter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    // Held below Nyquist: at 22.05 kHz a 15 kHz cut-off would make the filter unstable.
    inputFilter.setCutoffFrequency (std::min (15000.0f, (float) (0.499 * spec.sampleRate)));
    inputFilter.setResonance (0.70710677f);
}

void EarlyReflections::process (const juce::dsp::ProcessContextReplacing<float>& context,
                                juce::dsp::AudioBlock<float> size) noexcept
{
    auto block = context.getOutputBlock();
    const auto capacity = (size_t) tapSum.getNumSamples();
    const auto channels = std::min ({ block.getNumChannels(), (size_t) tapSum.getNumChannels(), (size_t) 2 });
    if (capacity == 0 || channels == 0 || size.getNumChannels() == 0)
        return;

    const auto total = std::min (block.getNumSamples(), size.getNumSamples());
    block = block.getSubsetChannelBlock (0, channels);
    // Blocks longer than prepared run in prepared-size chunks.
    for (size_t start = 0; start < total; start += capacity)
    {
        const auto n = std::min (capacity, total - start);
        processChunk (block.getSubBlock (start, n), size.getChannelPointer (0) + start);
    }
}

int EarlyReflections::clampDelay (double samples) const noexcept
{
    if (! (samples > 0.0))
        return 0;
    return (int) std::min (samples, (double) maxDelay);
}

void EarlyReflections::processChunk (juce::dsp::AudioBlock<float> block, const float* sizes) noexcept
{
    const auto n = (int) block.getNumSamples();
    const auto channels = (int) block.getNumChannels();
    for (int ch = 0; ch < channels; ++ch)
    {
        tapSum.clear (ch, 0, n);
        secondStageInput.clear (ch, 0, n);
    }

    inputFilter.process (juce::dsp::ProcessContextReplacing<float> (block));

    const auto lead = sampleRate * firstStageLeadMs * 0.001;
    const auto perMicro = sampleRate * 1.0e-6;
    const auto gain = firstStageGain();

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* in = block.getChannelPointer ((size_t) ch);
        auto* sum = tapSum.getWritePointer (ch);
        auto* feed = secondStageInput.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
        {
            const auto f = (float) (sizes[i] * perMicro);
            // The input filter's state decays through subnormals until its end-of-block snap.
            firstStageDelay.pushSample (ch, std::abs (in[i]) < 1.0e-30f ? 0.0f : in[i]);
            for (int k = 0; k < numFirstStageTaps; ++k)
            {
                const auto& tap = firstStage[(size_t) k];
                const auto t = ch >= 1 ? tap.time + tap.offset : tap.time;
                const auto delay = clampDelay (lead + (double) (t * f));
                const auto v = firstStageDelay.popSample (ch, (float) delay, k == numFirstStageTaps - 1) * tap.sign * gain;
                sum[i] += v;
                if (k < numSecondStageFeeds)
                    feed[i] += v;
            }
        }
    }

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* feed = secondStageInput.getReadPointer (ch);
        auto* sum = tapSum.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
        {
            const auto f = (float) (sizes[i] * perMicro);
            secondStageDelay.pushSample (ch, feed[i]);
            for (int k = 0; k < numSecondStageTaps; ++k)
            {
                const auto& tap = secondStage[(size_t) k];
                const auto t = ch >= 1 ? tap.time + tap.offset : tap.time;
                const auto delay = clampDelay ((double) (t * f));
                sum[i] += secondStageDelay.popSample (ch, (float) delay, false) * tap.sign;
            }
            secondStageDelay.popSample (ch, 0.0f, true); // only advances the read pointer
        }
    }

    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::copy (block.getChannelPointer ((size_t) ch), tapSum.getReadPointer (ch), n);
}
