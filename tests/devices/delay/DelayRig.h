#pragma once

// The product's processor with only delay A running (delay B and the reverb off, global mix fully
// wet), a test play head, parameter setters by ID and helpers that record both output channels.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "support/DelayMemory.h"
#include "support/TestPlayHead.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace delay_test
{
struct Stereo
{
    std::vector<float> left, right;

    const std::vector<float>& channel (int ch) const { return ch == 0 ? left : right; }
    size_t size() const { return left.size(); }
};

// Index of the largest magnitude in [from, to).
inline size_t peakIndex (const std::vector<float>& x, size_t from, size_t to)
{
    size_t best = from;
    for (size_t i = from; i < to && i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}

// First index in [from, to) whose magnitude exceeds the threshold: where an echo starts, whatever
// the filters after the delay do to its shape.
inline size_t onsetIndex (const std::vector<float>& x, size_t from, size_t to, float threshold = 0.01f)
{
    for (size_t i = from; i < to && i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            return i;
    return to;
}

inline float peakMagnitude (const std::vector<float>& x, size_t from, size_t to)
{
    float best = 0.0f;
    for (size_t i = from; i < to && i < x.size(); ++i)
        best = juce::jmax (best, std::abs (x[i]));
    return best;
}

// Sum over a window around a sample: interpolation and filtering move an echo's energy between
// neighbouring samples but keep the sum of the window in proportion to the echo's gain.
inline double windowSum (const std::vector<float>& x, size_t centre, size_t halfWidth = 48)
{
    double sum = 0.0;
    for (size_t i = centre >= halfWidth ? centre - halfWidth : 0; i < centre + halfWidth && i < x.size(); ++i)
        sum += x[i];
    return sum;
}

struct DelayRig
{
    explicit DelayRig (double sampleRateToUse = 48000.0, int blockSizeToUse = 256, int channelsToUse = 2)
        : processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter())),
          sampleRate (sampleRateToUse), blockSize (blockSizeToUse), channels (channelsToUse)
    {
        const auto layoutSet = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (layoutSet);
        layout.outputBuses.add (layoutSet);
        processor->setBusesLayout (layout);
        processor->setPlayHead (&playHead);
        playHead.setBpm (120.0).setTimeInSamples (0).setPlaying (false);

        set ("generalreverbBypass", 0.0f);
        set ("delayindividualBypass1", 0.0f);
        // The wet signal alone, unducked: echoes are then exactly what the delay stage produced.
        setDelay ("Dry", -48.0f);
        setDelay ("duck", 0.0f);
    }

    void prepare()
    {
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    void set (const juce::String& id, float value)
    {
        auto* parameter = processor->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float get (const juce::String& id) const
    {
        auto* parameter = processor->parameters.getParameter (id);
        return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
    }

    // A parameter of delay A by its descriptor ID.
    void setDelay (const juce::String& id, float value) { set ("delay" + id + "0", value); }
    float getDelay (const juce::String& id) const { return get ("delay" + id + "0"); }

    KinoraDelay& device() { return processor->delayA; }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        playHead.advance (buffer.getNumSamples());
        waitForMemory();
    }

    void waitForMemory() { test_support::waitForDelayMemory (*processor); }

    // Runs the input (one vector per channel, the same length) through in blocks; returns the output.
    Stereo run (const std::vector<float>& left, const std::vector<float>& right)
    {
        Stereo out;
        out.left.reserve (left.size());
        out.right.reserve (left.size());
        juce::AudioBuffer<float> buffer (channels, blockSize);

        for (size_t done = 0; done < left.size(); done += (size_t) blockSize)
        {
            const auto n = (int) juce::jmin ((size_t) blockSize, left.size() - done);
            buffer.setSize (channels, n, false, false, true);
            std::copy (left.begin() + (long) done, left.begin() + (long) done + n, buffer.getWritePointer (0));
            if (channels > 1)
                std::copy (right.begin() + (long) done, right.begin() + (long) done + n, buffer.getWritePointer (1));
            process (buffer);
            out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            if (channels > 1)
                out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
        }
        return out;
    }

    Stereo run (const std::vector<float>& both) { return run (both, both); }

    // Silence long enough for every ramp and the 3 Hz time smoother to settle.
    void warmUp (double seconds = 1.5) { run (std::vector<float> ((size_t) samplesFor (seconds), 0.0f)); }

    int samplesFor (double seconds) const { return (int) std::ceil (seconds * sampleRate); }
    int samplesForMs (double ms) const { return (int) std::lround (ms * sampleRate * 0.001); }

    std::vector<float> impulse (double seconds) const
    {
        std::vector<float> x ((size_t) samplesFor (seconds), 0.0f);
        x[0] = 1.0f;
        return x;
    }

    std::unique_ptr<PluginAudioProcessor> processor;
    TestPlayHead playHead;
    double sampleRate;
    int blockSize;
    int channels;
};
} // namespace delay_test
