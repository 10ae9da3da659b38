// The plug-in state as a host hands it back: arbitrary bytes go to setStateInformation of one long-lived,
// prepared processor, which then processes two short blocks, saves, and must keep its invariants. Bytes
// that are not a state change nothing. No fade is waited for: a restore's settings reach the devices once
// the chain has faded out, which the blocks of later inputs carry on.
#include <JuceHeader.h>

#include "engine/movement/MovementPathTrees.h"
#include "framework/BinaryXml.h"
#include "fuzz/FuzzTarget.h"
#include "plugin/PluginProcessor.h"
#include "plugin/state/StateRig.h"
#include "support/ChainSettings.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace state_fuzz
{
namespace
{
struct Instance
{
    Instance() : processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter())), buffer (2, blockSize)
    {
        processor->setRateAndBufferSizeDetails (48000.0, blockSize);
        processor->prepareToPlay (48000.0, blockSize);
    }

    static constexpr int blockSize = 64;
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PluginAudioProcessor> processor;
    juce::AudioBuffer<float> buffer;
};

std::unique_ptr<Instance>& instance()
{
    static std::unique_ptr<Instance> prepared;
    return prepared;
}

juce::MemoryBlock save (PluginAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Everything a restore changes, without the cost of writing it as text: the live tree and the paths.
juce::ValueTree fingerprint (PluginAudioProcessor& processor)
{
    juce::ValueTree tree ("fingerprint");
    tree.appendChild (processor.parameters.copyState(), nullptr);
    processor.addKinoraPathsToTree (tree);
    return tree;
}

// What the program itself reads as a state: a whole container holding a value tree.
bool isReadableState (const std::uint8_t* data, std::size_t size)
{
    const auto xml = zod::parseBinaryXml (data, size);
    return xml != nullptr && juce::ValueTree::fromXml (*xml).isValid();
}

const char* run (const std::uint8_t* data, std::size_t size)
{
    auto& prepared = instance();
    if (prepared == nullptr)
        prepared = std::make_unique<Instance>();

    auto& processor = *prepared->processor;
    const auto sizeInBytes = (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max());

    // Only bytes the program reads as a state may change it. Parsing them here as well costs as much as the
    // restore, so it is done only when something changed.
    const auto before = fingerprint (processor);
    processor.setStateInformation (data, sizeInBytes);
    const auto changed = ! fuzzing::sameTree (fingerprint (processor), before);
    if (changed && ! isReadableState (data, size))
        return "bytes that are not a state changed the state";
    fuzzing::deliverPendingMessages();

    // Restored paths never stay in the live tree.
    for (const auto& type : { movement::trees::recordingType, movement::trees::drawnPathType, movement::trees::timelineType })
        if (processor.parameters.state.getChildWithName (type).isValid())
            return "a path child stayed in the live tree";

    // The engine plays whatever was accepted; the output stays finite.
    processor.processBypassed();
    auto& buffer = prepared->buffer;
    for (int b = 0; b < 2; ++b)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < Instance::blockSize; ++i)
                buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) i));

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < Instance::blockSize; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    return "non-finite output";
    }

    for (const auto& [key, value] : processor.getBlobParameters().values)
        if (! std::isfinite (value.value))
            return "non-finite eye value";

    // A restore that changed nothing (bytes refused, or the state it already had) left the state as an
    // earlier input's check found it: another save and restore round would cost as much as three inputs.
    if (! changed)
    {
        fuzzing::deliverPendingMessages();
        return nullptr;
    }

    // What was accepted saves, and from then on save and restore are stable. The first round may
    // normalise (a state saved mid-recording holds an empty recording without a sample rate), so a
    // difference gets one more round.
    const auto saved = save (processor);
    if (saved.isEmpty())
        return "nothing saved";

    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto again = save (processor);
    if (again != saved)
    {
        processor.setStateInformation (again.getData(), (int) again.getSize());
        if (save (processor) != again)
            return "a restored state saves different bytes";
    }

    fuzzing::deliverPendingMessages();
    return nullptr;
}

void release()
{
    instance().reset();
}

void writeSeeds (const juce::File& folder)
{
    auto processor = state_test::makeProcessor();
    fuzzing::writeSeed (folder, save (*processor));

    state_test::moveEverythingAwayFromDefaults (*processor);
    state_test::loadSamplePaths (*processor);
    fuzzing::writeSeed (folder, save (*processor));

    auto heaviest = state_test::makeProcessor();
    chain::applyHeaviestSettings (*heaviest);
    fuzzing::writeSeed (folder, save (*heaviest));
}
} // namespace
} // namespace state_fuzz

namespace fuzzing
{
const Target stateTarget { "state", Format::binaryXml, &state_fuzz::run, &state_fuzz::release, &state_fuzz::writeSeeds };
}
