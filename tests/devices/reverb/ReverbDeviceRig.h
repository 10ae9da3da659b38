/*
 * Test support that builds a KinoraReverb on the parameter state of a freshly created plugin
 * processor. It sets that reverb's parameters by ID in their own units and renders buffers through
 * it in blocks. It also offers seeded test signals, level and difference measures, and reference
 * renders of the network, hall and early reflections, each run alone. A test constructs a
 * DeviceRig, sets parameters, calls prepare, then calls run. The members are declared processor,
 * tree, device, so the device is destroyed before the processor whose tree it was built on.
 */
#pragma once

// A reverb device of its own on the parameter tree of a real processor, parameter setters by host
// ID, block-wise rendering, and reference chains built from the device's building blocks.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "devices/reverb/KinoraReverb.h"
#include "plugin/PluginProcessor.h"
#include "support/ReverbTails.h"

#include <cmath>
#include <memory>
#include <vector>

// The plugin's factory function, declared here so the rig can call it to get a real processor and
// its parameter tree.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace reverb_device_test
{
struct DeviceRig
{
    // Members initialise in declaration order, which this list relies on: tree reads from the
    // processor, and the device is built on tree. The reference dynamic_cast throws std::bad_cast
    // if the factory returns any other processor type.
    explicit DeviceRig (double sampleRateToUse = 44100.0, int blockSizeToUse = 512, int channelsToUse = 2)
        : processor (createPluginFilter()),
          tree (dynamic_cast<zod::ZodPluginProcessor&> (*processor).parameters),
          device (std::make_unique<KinoraReverb> (tree)),
          sampleRate (sampleRateToUse),
          blockSize (blockSizeToUse),
          channels (channelsToUse)
    {
    }

    // A parameter by its descriptor ID ("length", "Dry" ...), in its own units.
    void set (const juce::String& id, float value)
    {
        // The tree's ID is the descriptor ID prefixed with "reverb", e.g. "length" becomes
        // "reverblength". On a missing ID the ASSERT records a fatal failure and returns from set
        // only, so the calling test keeps running.
        auto* parameter = tree.getParameter ("reverb" + id);
        ASSERT_NE (parameter, nullptr) << id;
        // convertTo0to1 maps the value from the parameter's own units onto its normalised range,
        // which setValueNotifyingHost expects.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float value (const juce::String& id) const
    {
        // Gives 0 when the ID is missing or the parameter is not an AudioParameterFloat, so a
        // wrong ID reads as 0 rather than failing.
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (tree.getParameter ("reverb" + id));
        return parameter != nullptr ? parameter->get() : 0.0f;
    }

    // The tail alone: no dry signal, no ducking, unity wet.
    void isolateTail()
    {
        set ("linkDryWet", 0.0f);
        set ("Dry", -48.0f);
        set ("Wet", 0.0f);
        set ("duck", 0.0f);
    }

    // Prepares and rests every parameter on its value, so nothing ramps in the first block.
    void prepare()
    {
        device->prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) channels });
        device->forceUpdate();
    }

    // Renders the input through the device in blocks of the prepared size.
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input)
    {
        // The output starts as a copy of the input and is processed in place, sub-block by
        // sub-block. The last sub-block is shorter when the length is not a multiple of blockSize,
        // e.g. 1000 samples at 512 give 512 then 488.
        juce::AudioBuffer<float> output (input);
        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            const auto n = juce::jmin (blockSize, output.getNumSamples() - start);
            juce::dsp::AudioBlock<float> block (output);
            auto sub = block.getSubBlock ((size_t) start, (size_t) n);
            device->process (juce::dsp::ProcessContextReplacing<float> (sub));
        }
        return output;
    }

    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioProcessorValueTreeState& tree;
    std::unique_ptr<KinoraReverb> device;
    double sampleRate;
    int blockSize;
    int channels;
};

// Fills the first min(burstSamples, numSamples) samples of each channel with uniform values in
// [-0.5, 0.5) from a seeded juce::Random, so equal seeds give equal buffers, and leaves the rest
// silent. With sameOnAllChannels, every channel above 0 copies channel 0, which is filled
// completely first, and draws no numbers of its own.
inline juce::AudioBuffer<float> noise (int channels, int numSamples, int burstSamples, juce::int64 seed, bool sameOnAllChannels = false)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, numSamples);
    buffer.clear();
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < juce::jmin (burstSamples, numSamples); ++i)
            buffer.setSample (ch, i, (sameOnAllChannels && ch > 0) ? buffer.getSample (0, i) : random.nextFloat() - 0.5f);
    return buffer;
}

inline juce::AudioBuffer<float> silence (int channels, int numSamples)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    buffer.clear();
    return buffer;
}

// Writes 1.0 at the same index on every channel; at must lie in 0 to numSamples - 1.
inline juce::AudioBuffer<float> impulse (int channels, int numSamples, int at = 0)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    buffer.clear();
    for (int ch = 0; ch < channels; ++ch)
        buffer.setSample (ch, at, 1.0f);
    return buffer;
}

// Largest absolute sample over all channels; 0 for a silent buffer or one with no channels.
inline float peak (const juce::AudioBuffer<float>& buffer)
{
    float p = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        p = juce::jmax (p, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
    return p;
}

// Compares one channel over the shorter of the two lengths; the channel must exist in both
// buffers.
inline float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
{
    float d = 0.0f;
    for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
        d = juce::jmax (d, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    return d;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

// The device's high cut, then low cut, at fixed cut-offs.
inline void filterLikeOutput (juce::AudioBuffer<float>& buffer, double sampleRate, float lowCutHz, float highCutHz)
{
    // high is the low-pass that removes content above highCutHz, and low is the high-pass that
    // removes content below lowCutHz.
    zod::dsp::SVF<float> high, low;
    high.setType (zod::dsp::SVFType::lowPass);
    low.setType (zod::dsp::SVFType::highPass);
    high.setCutoffFrequency (highCutHz);
    low.setCutoffFrequency (lowCutHz);
    // Both filters are prepared with the whole buffer as a single block.
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) buffer.getNumSamples(), (juce::uint32) buffer.getNumChannels() };
    high.prepare (spec);
    low.prepare (spec);
    // Only the first two channels are filtered; further channels pass unchanged. Each filter gets
    // the channel index, which keeps per-channel state apart while the loop runs sample by sample.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels()); ++ch)
            buffer.setSample (ch, i, low.processSample (ch, high.processSample (ch, buffer.getSample (ch, i))));
}

// The network, the hall and the early reflections, each run alone on the input.
struct Components
{
    juce::AudioBuffer<float> network, hall, early;
};

// Each component starts as a copy of the input and is processed in chunks of
// reverbtails::blockSize through one shared scratch buffer, so all three renders see the same
// chunk boundaries.
inline Components renderComponents (const juce::AudioBuffer<float>& input, double sampleRate, float lengthMs, float sizeControl,
                                    float lowCutHz, float highCutHz)
{
    Components c { input, input, input };
    reverbtails::Network network (sampleRate);
    reverbtails::Hall hall (sampleRate);
    EarlyReflections early;
    early.prepare ({ sampleRate, (juce::uint32) reverbtails::blockSize, (juce::uint32) input.getNumChannels() });
    // The early reflections get a constant size signal of (sizeControl × 0.8 + 0.05) × 160 + 1,
    // e.g. 0.5 gives 0.45 × 160 + 1 = 73.
    std::vector<float> earlySize ((size_t) reverbtails::blockSize, (sizeControl * 0.8f + 0.05f) * 160.0f + 1.0f);

    juce::AudioBuffer<float> chunk;
    for (int start = 0; start < input.getNumSamples(); start += reverbtails::blockSize)
    {
        const auto n = juce::jmin (reverbtails::blockSize, input.getNumSamples() - start);
        auto runOn = [&] (juce::AudioBuffer<float>& target, auto&& process)
        {
            // avoidReallocating keeps the allocation when the last chunk is shorter; the old
            // content need not be kept because copyFrom overwrites it.
            chunk.setSize (input.getNumChannels(), n, false, false, true);
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                chunk.copyFrom (ch, 0, target, ch, start, n);
            process (chunk);
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                target.copyFrom (ch, start, chunk, ch, 0, n);
        };
        runOn (c.network, [&] (juce::AudioBuffer<float>& b) { network.process (b, lengthMs, false, sizeControl); });
        runOn (c.hall, [&] (juce::AudioBuffer<float>& b) { hall.process (b, lengthMs, false, sizeControl, lowCutHz, highCutHz); });
        runOn (c.early, [&] (juce::AudioBuffer<float>& b)
        {
            juce::dsp::AudioBlock<float> block (b);
            float* p = earlySize.data();
            // The size signal is a one-channel block of n samples over earlySize; its length of
            // blockSize covers every chunk.
            early.process (juce::dsp::ProcessContextReplacing<float> (block), juce::dsp::AudioBlock<float> (&p, 1, (size_t) n));
        });
    }
    return c;
}

// Mean-square level of all channels per window, in dB.
inline std::vector<double> windowLevelsDb (const juce::AudioBuffer<float>& buffer, int window)
{
    // Only whole windows are measured and a trailing partial window is dropped, so a 1000-sample
    // buffer with a window of 300 gives three levels. The 1e-30 floor turns silence into -300 dB
    // instead of minus infinity.
    std::vector<double> levels;
    for (int start = 0; start + window <= buffer.getNumSamples(); start += window)
    {
        double sum = 0.0;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = start; i < start + window; ++i)
                sum += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
        levels.push_back (10.0 * std::log10 (sum / (double) (buffer.getNumChannels() * window) + 1.0e-30));
    }
    return levels;
}
} // namespace reverb_device_test
