// The movement paths' trees on their own: the bytes are the XML text of one tree, read through the
// program's own reader and handed to the movement engine of one long-lived, prepared processor as the
// recording, the drawn path or the timeline curve its type names (a tree of another type as all three).
// A refused tree leaves that path as it was. The engine then plays the drawn path and the recording along
// the timeline for a few blocks, its six channels staying finite and within 0..1, and what it holds
// writes trees that read back as themselves. No audio is processed: only the engine's own step runs.
#include <JuceHeader.h>

#include "engine/KinoraProcessor.h"
#include "engine/movement/MovementPathTrees.h"
#include "framework/BinaryXml.h"
#include "fuzz/FuzzTarget.h"
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace path_tree_fuzz
{
namespace
{
constexpr int blockSize = 64;

struct Instance
{
    Instance() : processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()))
    {
        processor->setRateAndBufferSizeDetails (48000.0, blockSize);
        processor->prepareToPlay (48000.0, blockSize);
        play = processor->parameters.getParameter ("timelineplay");
        recordingMode = processor->parameters.getParameter ("timelinedraw");
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PluginAudioProcessor> processor;
    juce::RangedAudioParameter* play = nullptr;
    juce::RangedAudioParameter* recordingMode = nullptr;
};

std::unique_ptr<Instance>& instance()
{
    static std::unique_ptr<Instance> prepared;
    return prepared;
}

using Setter = bool (VirodudiProcessor::*) (const juce::ValueTree&);
using Writer = juce::ValueTree (VirodudiProcessor::*)() const;

struct Kind
{
    const juce::Identifier& type;
    Setter read;
    Writer write;
};

const Kind kinds[] = { { movement::trees::recordingType, &VirodudiProcessor::setNewRecordedPath, &VirodudiProcessor::serializeRecordedPath },
                       { movement::trees::drawnPathType, &VirodudiProcessor::setNewDrawnPath, &VirodudiProcessor::serializeDrawnPath },
                       { movement::trees::timelineType, &VirodudiProcessor::setNewTimelinePath, &VirodudiProcessor::serializeTimelinePath } };

juce::ValueTree readTree (const std::uint8_t* data, std::size_t size)
{
    // Wrapped as a state would carry it, so that the text goes through the program's own reader.
    juce::MemoryOutputStream container;
    container.writeInt (0x21324356);
    container.writeInt ((int) size);
    container.write (data, size);
    container.writeByte (0);

    const auto xml = zod::parseBinaryXml (container.getData(), container.getDataSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

const char* play (Instance& prepared, bool recordingMode)
{
    auto& engine = *prepared.processor->virodudiProcessor;
    prepared.recordingMode->setValueNotifyingHost (recordingMode ? 1.0f : 0.0f);

    for (int block = 0; block < 4; ++block)
    {
        engine.update (blockSize);
        for (int channel = 0; channel < KinoraProcessor::numChannels; ++channel)
        {
            // A handle lies 0.1 .. 1 from the centre once it has moved (at 0 before), read as (d - 0.1) / 0.9.
            const auto value = prepared.processor->kinoraProcessor->getChannelValue (channel);
            if (! (value >= -0.1f / 0.9f && value <= 1.0f))
                return "a channel left its range";
        }
    }
    return nullptr;
}

const char* run (const std::uint8_t* data, std::size_t size)
{
    auto& prepared = instance();
    if (prepared == nullptr)
        prepared = std::make_unique<Instance>();
    auto& engine = *prepared->processor->virodudiProcessor;

    const auto tree = readTree (data, size);
    if (! tree.isValid())
        return nullptr;

    const bool anyKind = ! tree.hasType (movement::trees::recordingType) && ! tree.hasType (movement::trees::drawnPathType)
                         && ! tree.hasType (movement::trees::timelineType);
    for (const auto& kind : kinds)
    {
        if (! anyKind && ! tree.hasType (kind.type))
            continue;

        const auto before = (engine.*kind.write)();
        if (! (engine.*kind.read) (tree) && ! fuzzing::sameTree ((engine.*kind.write)(), before))
            return "a refused tree changed a path";
    }

    engine.processPendingOperations();
    prepared->play->setValueNotifyingHost (1.0f);
    if (auto* broken = play (*prepared, false))
        return broken;
    if (auto* broken = play (*prepared, true))
        return broken;

    // What the engine holds reads back as itself.
    for (const auto& kind : kinds)
    {
        const auto written = (engine.*kind.write)();
        if (! (engine.*kind.read) (written))
            return "the engine refused a tree it wrote";
        engine.processPendingOperations();
        if (! fuzzing::sameTree ((engine.*kind.write)(), written))
            return "a written tree reads back different";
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
    auto write = [&] (const juce::ValueTree& tree)
    {
        const auto text = tree.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        fuzzing::writeSeed (folder, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    };

    // A slow loop recorded at 48 kHz, a block a point.
    std::vector<TimestampedPosition> recording;
    float distance = 0.0f;
    for (int i = 0; i < 400; ++i)
    {
        const auto angle = 0.02f * (float) i;
        const juce::Point<float> p (0.6f * std::cos (angle), 0.6f * std::sin (angle));
        if (! recording.empty())
            distance += p.getDistanceFrom ({ recording.back().x, recording.back().y });
        recording.push_back ({ p.x, p.y, i * 64, distance, i % 50 < 40 });
    }
    write (movement::trees::recordingToTree (recording, 48000.0, false));
    write (movement::trees::recordingToTree ({}, 0.0, true)); // written mid-recording

    movement::DrawnPath drawn;
    for (int i = 0; i < 12; ++i)
    {
        const auto angle = 0.5f * (float) i;
        drawn.points.push_back ({ 0.7f * std::cos (angle), 0.7f * std::sin (angle), 0.3f * std::cos (angle + 0.25f),
                                  0.3f * std::sin (angle + 0.25f), 0.0f, i % 3 != 0 });
    }
    drawn.rebuildFromPoints();
    write (movement::trees::drawnPathToTree (&drawn));

    const movement::TimelineCurve curve { { 0.0f, 0.2f, 0.0f }, { 0.3f, 0.9f, 0.165f }, { 0.7f, 0.1f, 0.365f }, { 1.0f, 0.5f, 0.455f } };
    write (movement::trees::timelineCurveToTree (&curve));
    const auto flat = movement::makeDefaultTimelineCurve();
    write (movement::trees::timelineCurveToTree (&flat));
}
} // namespace
} // namespace path_tree_fuzz

namespace fuzzing
{
const Target pathTreeTarget { "paths", Format::xmlText, &path_tree_fuzz::run, &path_tree_fuzz::release, &path_tree_fuzz::writeSeeds };
}
