// A libFuzzer entry point for the plug-in state: arbitrary bytes go to setStateInformation of one long-lived
// processor, which then saves, processes a block and must keep its invariants. The same entry is driven by a
// bounded GoogleTest run; with clang it links against -fsanitize=fuzzer as it stands.
#include <JuceHeader.h>

#include "engine/movement/MovementPathTrees.h"
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace
{
struct FuzzedInstance
{
    FuzzedInstance() : processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter())), buffer (2, blockSize)
    {
        processor->setRateAndBufferSizeDetails (48000.0, blockSize);
        processor->prepareToPlay (48000.0, blockSize);
    }

    static constexpr int blockSize = 64;
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PluginAudioProcessor> processor;
    juce::AudioBuffer<float> buffer;
};

std::unique_ptr<FuzzedInstance>& instance()
{
    static std::unique_ptr<FuzzedInstance> fuzzed;
    return fuzzed;
}

void check (bool condition, const char* what)
{
    if (condition)
        return;
    std::fputs (what, stderr);
    std::fputc ('\n', stderr);
    __builtin_trap();
}
} // namespace

// Frees the instance, so that a driver ends without leaks.
extern "C" void kinoraStateFuzzRelease()
{
    instance().reset();
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& fuzzed = instance();
    if (fuzzed == nullptr)
        fuzzed = std::make_unique<FuzzedInstance>();

    auto& processor = *fuzzed->processor;
    processor.setStateInformation (data, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));

    // Restored paths never stay in the live tree.
    for (const auto& type : { movement::trees::recordingType, movement::trees::drawnPathType, movement::trees::timelineType })
        check (! processor.parameters.state.getChildWithName (type).isValid(), "a path child stayed in the live tree");

    // The engine plays whatever was accepted; the output stays finite.
    processor.processBypassed();
    for (int b = 0; b < 2; ++b)
    {
        for (int ch = 0; ch < fuzzed->buffer.getNumChannels(); ++ch)
            for (int i = 0; i < FuzzedInstance::blockSize; ++i)
                fuzzed->buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) i));

        juce::MidiBuffer midi;
        processor.processBlock (fuzzed->buffer, midi);

        for (int ch = 0; ch < fuzzed->buffer.getNumChannels(); ++ch)
            for (int i = 0; i < FuzzedInstance::blockSize; ++i)
                check (std::isfinite (fuzzed->buffer.getSample (ch, i)), "non-finite output");
    }

    for (const auto& [key, value] : processor.getBlobParameters().values)
        check (std::isfinite (value.value), "non-finite eye value");

    // What was accepted saves, and from then on save and restore are stable. (The first round may
    // normalise: a state saved mid-recording holds an empty recording without a sample rate.)
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    check (saved.getSize() > 0, "nothing saved");
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    processor.getStateInformation (again);
    processor.setStateInformation (again.getData(), (int) again.getSize());
    juce::MemoryBlock third;
    processor.getStateInformation (third);
    check (third == again, "a restored state saves different bytes");
    return 0;
}
