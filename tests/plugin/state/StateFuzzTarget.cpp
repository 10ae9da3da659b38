// The plug-in state as a host hands it back: arbitrary bytes go to setStateInformation of one long-lived,
// prepared processor, which then processes a short block or two, saves, and must keep its invariants.
// Bytes that are not a state change nothing. The chain's fade around a restore takes no time here, so a
// state's settings reach the devices within its own input: one block fades out and the next plays them.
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
#include <cstring>
#include <limits>
#include <memory>

namespace state_fuzz
{
namespace
{
// Sees every change to the tree it listens to, however small, without walking the tree.
struct ChangeFlag : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { changed = true; }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { changed = true; }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { changed = true; }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { changed = true; }
    void valueTreeParentChanged (juce::ValueTree&) override { changed = true; }
    void valueTreeRedirected (juce::ValueTree&) override { changed = true; }

    bool changed = false;
};

struct Instance
{
    Instance() : processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter())), buffer (2, blockSize)
    {
        processor->setRoutingFadeSeconds (0.0f);
        processor->setRateAndBufferSizeDetails (48000.0, blockSize);
        processor->prepareToPlay (48000.0, blockSize);
        processor->parameters.state.addListener (&liveTree);
    }

    ~Instance()
    {
        processor->parameters.state.removeListener (&liveTree);
    }

    static constexpr int blockSize = 64;
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PluginAudioProcessor> processor;
    juce::AudioBuffer<float> buffer;
    ChangeFlag liveTree;
    juce::MemoryOutputStream before, after;
    // Filled again for each input instead of made anew.
    Plugin::EyeParameters eye;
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

// A tree as bytes that differ wherever the trees differ: types, names and texts as their UTF-8 bytes, a
// number as its bits, any other value as ValueTree::writeToStream writes it (which copies every text
// on the heap first).
void writeTree (const juce::ValueTree& tree, juce::MemoryOutputStream& out)
{
    const auto writeText = [&out] (char kind, const juce::String& text)
    {
        // The stored UTF-8 up to its terminator: counting characters would decode every one twice.
        const auto bytes = text.getCharPointer().sizeInBytes() - 1;
        out.writeByte (kind);
        out.writeCompressedInt ((int) bytes);
        out.write (text.toRawUTF8(), bytes);
    };

    writeText ('t', tree.getType().toString());
    out.writeCompressedInt (tree.getNumProperties());
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        writeText ('n', name.toString());
        const auto& value = *tree.getPropertyPointer (name);
        if (value.isString())
            writeText ('s', value.toString());
        else if (value.isDouble())
        {
            const double number = value;
            out.writeByte ('d');
            out.write (&number, sizeof (number));
        }
        else
        {
            out.writeByte ('v');
            value.writeToStream (out);
        }
    }

    out.writeCompressedInt (tree.getNumChildren());
    for (const auto& child : tree)
        writeTree (child, out);
}

// What a restore changes besides the live tree, as bytes: the parameters' values and the paths.
void fingerprint (PluginAudioProcessor& processor, juce::MemoryOutputStream& out)
{
    out.reset();
    for (const auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        out.write (&value, sizeof (value));
    }

    juce::ValueTree paths ("fingerprint");
    processor.addKinoraPathsToTree (paths);
    writeTree (paths, out);
}

bool sameBytes (const juce::MemoryOutputStream& a, const juce::MemoryOutputStream& b)
{
    return a.getDataSize() == b.getDataSize() && std::memcmp (a.getData(), b.getData(), a.getDataSize()) == 0;
}

// What the program itself reads as a state: a whole container holding a value tree (ValueTree::fromXml
// makes a valid tree of any element but a text element).
bool isReadableState (const std::uint8_t* data, std::size_t size)
{
    const auto xml = zod::parseBinaryXml (data, size);
    return xml != nullptr && ! xml->isTextElement();
}

const char* run (const std::uint8_t* data, std::size_t size)
{
    auto& prepared = instance();
    if (prepared == nullptr)
        prepared = std::make_unique<Instance>();

    auto& processor = *prepared->processor;
    const auto sizeInBytes = (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max());

    // Only bytes the program reads as a state may change it. Parsing them here as well costs as much as the
    // restore, so it is done only when something changed: the live tree (whose listener sees every
    // change), a parameter's value or a path; once the live tree has changed, the rest need no look.
    prepared->liveTree.changed = false;
    fingerprint (processor, prepared->before);
    processor.setStateInformation (data, sizeInBytes);
    auto changed = prepared->liveTree.changed;
    if (! changed)
    {
        fingerprint (processor, prepared->after);
        changed = ! sameBytes (prepared->before, prepared->after);
    }
    if (changed && ! isReadableState (data, size))
        return "bytes that are not a state changed the state";
    fuzzing::deliverPendingMessages();

    // Restored paths never stay in the live tree.
    for (const auto& type : { movement::trees::recordingType, movement::trees::drawnPathType, movement::trees::timelineType })
        if (processor.parameters.state.getChildWithName (type).isValid())
            return "a path child stayed in the live tree";

    // The engine plays whatever was accepted; the output stays finite. A state taken plays in its second
    // block (the first is the fade); otherwise one block carries the engine on with what it has.
    processor.processBypassed();
    auto& buffer = prepared->buffer;
    for (int b = 0; b < (changed ? 2 : 1); ++b)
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

    processor.getBlobParameters (prepared->eye);
    for (const auto& [key, value] : prepared->eye.values)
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
