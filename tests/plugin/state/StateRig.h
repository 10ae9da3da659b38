/*
 * Saves and restores a processor through the same byte calls a host uses, and converts those bytes
 * to and from a juce::ValueTree through the framework's binary XML container, so tests can read a
 * saved state or build one. fingerprint gathers, as text, the live tree and the engine's
 * serialised paths, so a restore's effect can be compared before and after.
 * moveEverythingAwayFromDefaults and loadSamplePaths leave a processor in a state unlike a fresh
 * one, so a save holds values that a restore would visibly change.
 */
#pragma once

// Processors as the host builds them, with save and restore helpers for the plug-in state tests.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "engine/movement/MovementPathTrees.h"
#include "plugin/PluginProcessor.h"
#include "support/PluginFactory.h"

#include <memory>

namespace state_test
{
using test_support::makeProcessor;

inline juce::MemoryBlock save (PluginAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restore (PluginAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// The framework's own unwrapping, as a host-side reader sees the bytes.
struct Unwrapper : public juce::AudioProcessor
{
    // Deriving from juce::AudioProcessor is what gives access to its protected static
    // getXmlFromBinary and copyXmlToBinary. Bytes that are not a whole container give a null
    // result.
    static std::unique_ptr<juce::XmlElement> unwrap (const juce::MemoryBlock& block)
    {
        return getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    static juce::MemoryBlock wrap (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        copyXmlToBinary (xml, block);
        return block;
    }
};

inline juce::ValueTree unwrapTree (const juce::MemoryBlock& block)
{
    auto xml = Unwrapper::unwrap (block);
    // An unreadable block yields an invalid tree, so lookups on it, such as getChildWithName, also
    // give invalid trees rather than failing.
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

inline juce::MemoryBlock wrapTree (const juce::ValueTree& tree)
{
    auto xml = tree.createXml();
    // An invalid tree makes no XML, which leaves the block empty.
    return xml != nullptr ? Unwrapper::wrap (*xml) : juce::MemoryBlock();
}

// Everything a restore may change: the live tree as text plus the engine's three paths.
inline juce::String fingerprint (PluginAudioProcessor& processor)
{
    // copyState works on a copy, so appending the paths leaves the live tree untouched.
    auto tree = processor.parameters.copyState();
    auto* engine = processor.virodudiProcessor.get();
    tree.appendChild (engine->serializeRecordedPath(), nullptr);
    tree.appendChild (engine->serializeDrawnPath(), nullptr);
    tree.appendChild (engine->serializeTimelinePath(), nullptr);
    return tree.toXmlString();
}

inline void setNormalised (PluginAudioProcessor& processor, const juce::String& id, float normalised)
{
    auto* parameter = processor.parameters.getParameter (id);
    // In a void helper, ASSERT_NE returns only from this function; the calling test goes on but is
    // marked failed.
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (normalised);
}

inline juce::ValueTree nonAudio (PluginAudioProcessor& processor)
{
    return processor.parameters.state.getChildWithName ("NonAudioParameters");
}

// Gives every host parameter and every non-automatable value of the processor a value away from its default.
inline void moveEverythingAwayFromDefaults (PluginAudioProcessor& processor)
{
    int i = 0;
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr)
            continue;

        const auto d = parameter->getDefaultValue();
        // For example, with i = 3 a default of 0.2 moves to 0.619 and a default of 0.8 moves to
        // 0.361. The i % 50 step keeps neighbouring parameters apart, and two-step parameters flip
        // to the opposite end.
        const auto moved = d < 0.5f ? 0.61f + 0.003f * (float) (i % 50) : 0.37f - 0.003f * (float) (i % 50);
        parameter->setValueNotifyingHost (parameter->getNumSteps() == 2 ? (d < 0.5f ? 1.0f : 0.0f) : moved);
        ++i;
    }

    auto values = nonAudio (processor);
    for (int k = 0; k < values.getNumProperties(); ++k)
    {
        const auto name = values.getPropertyName (k);
        // A value of zero becomes 1, and any non-zero value becomes 0.
        values.setProperty (name, (int) values.getProperty (name) == 0 ? 1 : 0, nullptr);
    }
}

inline std::vector<TimestampedPosition> sampleRecording()
{
    return { { 0.1f, 0.2f, 0, 0.0f, true }, { 0.3f, -0.2f, 480, 0.4472136f, true }, { -0.5f, 0.25f, 960, 1.3f, false } };
}

inline std::unique_ptr<movement::DrawnPath> samplePath()
{
    auto path = std::make_unique<movement::DrawnPath>();
    path->points = { { -0.5f, -0.5f, -0.5f, -0.5f, 0.0f, true },
                     { 0.5f, -0.25f, 0.1f, -0.6f, 0.0f, true },
                     { 0.25f, 0.6f, 0.6f, 0.2f, 0.0f, false } };
    path->rebuildFromPoints();
    return path;
}

inline movement::TimelineCurve sampleCurve()
{
    return { { 0.0f, 0.2f, 0.0f }, { 0.4f, 0.9f, 0.22f }, { 1.0f, 0.3f, 0.58f } };
}

// Hands the sample paths to a processor's movement engine.
inline void loadSamplePaths (PluginAudioProcessor& processor)
{
    auto& engine = *processor.virodudiProcessor;
    // A refused load returns from this helper, so the paths after it are not loaded.
    ASSERT_TRUE (engine.loadRecording (sampleRecording(), 48000.0));
    ASSERT_TRUE (engine.loadDrawnPath (samplePath()));
    ASSERT_TRUE (engine.loadTimelinePath (std::make_unique<movement::TimelineCurve> (sampleCurve())));
}
} // namespace state_test
