// States saved while a gesture is being recorded, and around it: each restores and saves to the same bytes,
// and a recording that has finished is always saved with its points.
#include <gtest/gtest.h>

#include "plugin/state/StateRig.h"

#include <cmath>
#include <functional>

// Named, not anonymous: the test files compile in batches.
namespace saved_while_recording
{
using namespace state_test;
namespace trees = movement::trees;

constexpr double recordingRate = 48000.0;
constexpr int announcedBlock = 65536;
// One movement step a block.
constexpr int recordingBlock = movement::gridStep;

// The room a recording has, in steps: the room is the recording's length in minutes at the rate given.
void reserveRoom (PluginAudioProcessor& processor, int steps)
{
    processor.virodudiProcessor->reserveRecordingRoom (steps * (double) movement::gridStep / (VirodudiProcessor::minutesOfRecording * 60.0), announcedBlock);
}

// Prepared with a recording room of a few hundred steps.
std::unique_ptr<PluginAudioProcessor> preparedProcessor()
{
    auto processor = makeProcessor();
    processor->setRateAndBufferSizeDetails (recordingRate, announcedBlock);
    processor->prepareToPlay (recordingRate, announcedBlock);
    reserveRoom (*processor, 300);
    return processor;
}

// One step a block, the mouse somewhere new each time, so each block adds a sample while recording.
void runBlocks (PluginAudioProcessor& processor, int count)
{
    static int step = 0;
    juce::AudioBuffer<float> buffer (2, recordingBlock);
    juce::MidiBuffer midi;

    for (int i = 0; i < count; ++i, ++step)
    {
        const auto angle = 0.05f * (float) step;
        processor.virodudiProcessor->setMousePosition ({ 0.5f * std::cos (angle), 0.5f * std::sin (angle) });
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
}

void setRecord (PluginAudioProcessor& processor, bool on)
{
    setNormalised (processor, "timelinearmRecord", on ? 1.0f : 0.0f);
}

std::unique_ptr<PluginAudioProcessor> recording()
{
    auto processor = preparedProcessor();
    setRecord (*processor, true);
    runBlocks (*processor, 20);
    return processor;
}

std::unique_ptr<PluginAudioProcessor> restoredFrom (const juce::MemoryBlock& bytes, bool prepared)
{
    auto processor = prepared ? preparedProcessor() : makeProcessor();
    restore (*processor, bytes);
    return processor;
}

juce::ValueTree savedRecording (PluginAudioProcessor& processor)
{
    return unwrapTree (save (processor)).getChildWithName (trees::recordingType);
}

void expectFinishedRecording (const juce::ValueTree& tree, const char* what)
{
    ASSERT_TRUE (tree.isValid()) << what;
    EXPECT_TRUE (tree.hasProperty (trees::sampleRateId)) << what << ": " << tree.toXmlString();
    EXPECT_GT (tree.getNumChildren(), 1) << what;
}

TEST (SavedWhileRecording, EveryMomentRestoresAndSavesTheSameBytes)
{
    const auto midRecording = save (*recording());

    const std::pair<const char*, std::function<std::unique_ptr<PluginAudioProcessor>()>> moments[] = {
        { "fresh instance", [] { return makeProcessor(); } },
        { "recording", [] { return recording(); } },
        { "restored mid-recording, not taken over yet", [&] { return restoredFrom (midRecording, true); } },
        { "restored mid-recording, taken over by the message thread",
          [&] {
              auto p = restoredFrom (midRecording, false);
              p->processBypassed();
              return p;
          } },
        { "restored mid-recording, taken over by a block that records again",
          [&] {
              auto p = restoredFrom (midRecording, true);
              runBlocks (*p, 3);
              return p;
          } },
        { "Record switched off before the block that would stop it",
          [] {
              auto p = recording();
              setRecord (*p, false);
              return p;
          } },
        { "restored from that, taken over by a block that does not record",
          [] {
              auto source = recording();
              setRecord (*source, false);
              auto p = restoredFrom (save (*source), true);
              runBlocks (*p, 3);
              return p;
          } },
        { "restored mid-recording, restored again",
          [&] {
              auto p = restoredFrom (midRecording, false);
              auto bytes = save (*p);
              p->processBypassed();
              restore (*p, bytes);
              return p;
          } },
        { "recording stopped",
          [] {
              auto p = recording();
              setRecord (*p, false);
              runBlocks (*p, 1);
              return p;
          } },
        { "recording full, Record switched off by the engine",
          [] {
              auto p = recording();
              for (int i = 0; i < 2000 && p->virodudiProcessor->isRecording(); ++i)
                  runBlocks (*p, 1);
              EXPECT_FALSE (p->virodudiProcessor->isRecording());
              // The host-write thread switches Record off at once; a save does it first in any case.
              save (*p);
              EXPECT_EQ (p->parameters.getRawParameterValue ("timelinearmRecord")->load(), 0.0f);
              return p;
          } },
    };

    for (const auto& [name, makeMoment] : moments)
    {
        SCOPED_TRACE (name);
        auto source = makeMoment();
        const auto bytes = save (*source);

        auto target = makeProcessor();
        restore (*target, bytes);
        EXPECT_EQ (save (*target), bytes) << savedRecording (*source).toXmlString() << " came back as "
                                          << savedRecording (*target).toXmlString();

        target->processBypassed();
        EXPECT_EQ (save (*target), bytes) << "after the take-over";
    }
}

TEST (SavedWhileRecording, AFinishedRecordingIsNeverSavedEmpty)
{
    const auto midRecording = save (*recording());
    ASSERT_EQ (savedRecording (*restoredFrom (midRecording, false)).getNumProperties(), 0);

    {
        // A new recording over the restored one, ended by Record.
        auto p = restoredFrom (midRecording, true);
        runBlocks (*p, 10);
        setRecord (*p, false);
        runBlocks (*p, 1);
        expectFinishedRecording (savedRecording (*p), "stopped");
    }
    {
        // Ended by a full room, Record still armed on the host's side.
        auto p = restoredFrom (midRecording, true);
        for (int i = 0; i < 2000 && (i == 0 || p->virodudiProcessor->isRecording()); ++i)
            runBlocks (*p, 1);
        ASSERT_FALSE (p->virodudiProcessor->isRecording());
        expectFinishedRecording (savedRecording (*p), "full");
    }
    {
        // Restored into an instance that was recording already: its recording goes on into the restored one.
        auto p = recording();
        restore (*p, midRecording);
        runBlocks (*p, 10);
        setRecord (*p, false);
        runBlocks (*p, 1);
        expectFinishedRecording (savedRecording (*p), "restored while recording");
    }
}

TEST (SavedWhileRecording, WhatReplacesTheRestoredRecordingIsSavedAsItIs)
{
    const auto midRecording = save (*recording());
    const auto freshRecording = savedRecording (*makeProcessor());

    {
        auto p = restoredFrom (midRecording, false);
        p->processBypassed();
        p->virodudiProcessor->deleteRecordedPath();
        p->processBypassed();
        EXPECT_TRUE (savedRecording (*p).isEquivalentTo (freshRecording)) << "deleted";
    }
    {
        auto p = restoredFrom (midRecording, false);
        restore (*p, save (*makeProcessor()));
        EXPECT_TRUE (savedRecording (*p).isEquivalentTo (freshRecording)) << "restored over, still pending";
        p->processBypassed();
        EXPECT_TRUE (savedRecording (*p).isEquivalentTo (freshRecording)) << "restored over, taken";
    }
}

// The engine's own parameter writes are in a state saved right after the block that made them: the
// trims that arming resets, and "armRecord" switched off by a recording that filled its room.
float savedValue (const juce::MemoryBlock& state, const char* id)
{
    return (float) unwrapTree (state).getChildWithProperty ("id", id).getProperty ("value", -1.0f);
}

TEST (SavedWhileRecording, AStateSavedRightAfterArmingHoldsTheResetTrims)
{
    auto processor = preparedProcessor();
    setNormalised (*processor, "timelinetrimRecordingStart", 0.3f);
    setNormalised (*processor, "timelinetrimRecordingEnd", 0.6f);
    runBlocks (*processor, 1);

    setRecord (*processor, true);
    runBlocks (*processor, 1);
    const auto state = save (*processor);

    EXPECT_EQ (savedValue (state, "timelinearmRecord"), 1.0f);
    EXPECT_EQ (savedValue (state, "timelinetrimRecordingStart"), 0.0f);
    EXPECT_EQ (savedValue (state, "timelinetrimRecordingEnd"), 1.0f);
}

TEST (SavedWhileRecording, AStateSavedRightAfterARecordingFilledUpHoldsTheRecordSwitchOff)
{
    auto processor = preparedProcessor();
    reserveRoom (*processor, 10);

    setRecord (*processor, true);
    runBlocks (*processor, 1);
    ASSERT_TRUE (processor->virodudiProcessor->isRecording());
    for (int block = 0; block < 100 && processor->virodudiProcessor->isRecording(); ++block)
        runBlocks (*processor, 1);
    ASSERT_FALSE (processor->virodudiProcessor->isRecording()) << "the recording never filled up";

    const auto state = save (*processor);
    EXPECT_EQ (savedValue (state, "timelinearmRecord"), 0.0f);
    EXPECT_EQ (processor->parameters.getParameter ("timelinearmRecord")->getValue(), 0.0f);
}
} // namespace saved_while_recording
