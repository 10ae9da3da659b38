/*
 * Helpers for tests that treat the plug-in as a plain juce::AudioProcessor. They build an
 * instance, set parameters by plain value or at random, switch devices on, fill buffers with
 * noise, check output samples, and save and compare states. randomiseParameters never touches the
 * on switches, so a test picks their values itself, for example with switchEveryDeviceOn.
 * sameState checks bytes and uses XML only to explain a mismatch.
 */
#pragma once

// The whole plug-in driven only through juce::AudioProcessor: it covers whatever devices the
// processor holds, without knowing their classes.
#include <JuceHeader.h>

#include "support/ChainSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>


namespace robustness
{
inline std::unique_ptr<juce::AudioProcessor> makeProcessor()
{
    // createPluginFilter is the plug-in's own factory, and the returned unique_ptr owns the
    // instance, so each call gives an independent processor.
    return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
}

// The switches that keep every device running: the global one, the delay pair, the reverb and
// each delay's own.
inline bool isOnSwitch (const juce::String& id)
{
    // Three ids are matched exactly and the rest by prefix, so one check covers every per-delay
    // switch, whatever follows the prefix.
    return id == "generalbypass" || id == "generaldelayBypass" || id == "generalreverbBypass"
        || id.startsWith ("delayindividualBypass");
}

using chain::findParameter;

// Takes the value in the parameter's own units and maps it through the parameter's range to a
// normalised position before setting it, so listeners and the host hear the change.
inline void setPlain (juce::AudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = findParameter (p, id);
    // ASSERT_NE in a void helper only returns from the helper: the calling test records the
    // failure for a missing id and keeps running.
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline void switchEveryDeviceOn (juce::AudioProcessor& p)
{
    // Normalised 1 is the top of each switch's range, which isOnSwitch's switches take as on.
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (isOnSwitch (ranged->paramID))
                ranged->setValueNotifyingHost (1.0f);
}

// Every parameter except the on switches, uniformly over its normalised range.
inline void randomiseParameters (juce::AudioProcessor& p, juce::Random& random)
{
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // A parameter that is not a RangedAudioParameter has no paramID to check, so it is always
        // randomised.
        if (ranged != nullptr && isOnSwitch (ranged->paramID))
            continue;
        parameter->setValueNotifyingHost (random.nextFloat());
    }
}

inline void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = random.nextFloat() * 1.6f - 0.8f;
    }
}

inline ::testing::AssertionResult finiteAndNormal (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* samples = buffer.getReadPointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = samples[i];
            // Subnormal samples fail just as NaN and infinity do, and the first bad sample ends
            // the scan with its value, channel and index in the message.
            if (! std::isfinite (x) || std::fpclassify (x) == FP_SUBNORMAL)
                return ::testing::AssertionFailure() << "sample " << x << " in channel " << ch << " at " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

inline juce::MemoryBlock stateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    // Each call saves into a new block and returns it, so two calls can be compared byte for byte.
    p.getStateInformation (block);
    return block;
}
} // namespace robustness

namespace robustness
{
// Equal bytes, or the first few lines where the two states' XML texts part.
inline ::testing::AssertionResult sameState (const juce::MemoryBlock& actual, const juce::MemoryBlock& expected)
{
    // Byte equality decides the result; the XML below is built only to describe a failure.
    if (actual == expected)
        return ::testing::AssertionSuccess();

    auto text = [] (const juce::MemoryBlock& block)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        // A block that does not parse as binary XML becomes the single line "<not a state>", so a
        // broken state still shows up in the message.
        return xml != nullptr ? xml->toString() : juce::String ("<not a state>");
    };
    juce::StringArray a, e;
    a.addLines (text (actual));
    e.addLines (text (expected));
    auto failure = ::testing::AssertionFailure() << "states differ";
    int shown = 0;
    // Runs to the longer line count, where StringArray's operator[] gives an empty string past the
    // end, and stops after four differing lines.
    for (int i = 0; i < juce::jmax (a.size(), e.size()) && shown < 4; ++i)
        if (a[i] != e[i])
        {
            failure << "\n  line " << i << ": got " << a[i].trim() << "\n  expected " << e[i].trim();
            ++shown;
        }
    // Identical texts with different bytes report only the two sizes.
    if (shown == 0)
        failure << " in bytes only (" << actual.getSize() << " vs " << expected.getSize() << ")";
    return failure;
}
} // namespace robustness
