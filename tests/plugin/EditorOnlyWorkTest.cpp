// The values that only an editor shows (the eye's animation, the level and modulation meters, the
// delay and reverb graphs' values) are computed on the audio thread only while an editor is open, and
// are right from the first block after one opens, whatever changed while none was.
#include <gtest/gtest.h>

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/ChainSettings.h"
#include "support/DelayMemory.h"
#include "support/MessagePump.h"
#include "support/PluginFactory.h"
#include "support/RealtimeAudioBlocks.h"
#include "support/TimerRegistry.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace
{
constexpr double editorOnlyRate = 48000.0;
constexpr int editorOnlyBlock = 512;

// Every value an editor reads from the processor, by name.
using EditorValues = std::map<std::string, float>;

EditorValues editorValuesOf (PluginAudioProcessor& p)
{
    EditorValues values;
    for (const auto& [key, parameter] : p.getBlobParameters().values)
        values["eye " + key] = parameter.value;

    values["input meter"] = p.inputMeter.value.load();
    values["output meter"] = p.outputMeter.value.load();
    values["follower meter"] = p.followerMeter.value.load();

    auto& modulation = p.getModulationManager();
    for (int d = 0; d < modulation.getConfiguration().numDestinations; ++d)
        values["modulation meter " + std::to_string (d)] = modulation.getDataSource (d)->value.load();

    const auto& graph = p.reverb.getGraphValues();
    values["reverb pre-delay"] = graph.preDelay.load();
    values["reverb size"] = graph.size.load();
    values["reverb length"] = graph.length.load();
    values["reverb wet"] = graph.wet.load();
    for (size_t k = 0; k < graph.lfo.size(); ++k)
        values["reverb LFO " + std::to_string (k)] = graph.lfo[k].load();

    for (auto* delay : { &p.delayA, &p.delayB })
    {
        const auto name = "delay " + std::to_string (delay->index) + " ";
        auto& shown = delay->getDisplayValues();
        values[name + "shown left time"] = shown.shownLeftTime.load();
        values[name + "shown right time"] = shown.shownRightTime.load();
        values[name + "target left time"] = shown.targetLeftTime.load();
        values[name + "target right time"] = shown.targetRightTime.load();
        values[name + "feedback left"] = shown.leftFeedback.load();
        values[name + "feedback right"] = shown.rightFeedback.load();
        values[name + "pan"] = shown.pan.load();
        values[name + "wet level"] = shown.wetLevel.load();
        values[name + "dry level"] = shown.dryLevel.load();
        values[name + "duck level"] = shown.duckLevel.load();
        values[name + "changed"] = shown.changed.load() ? 1.0f : 0.0f;
        values[name + "ping-pong"] = shown.pingPong.load() ? 1.0f : 0.0f;
    }
    return values;
}

bool isLevelMeter (const std::string& name) { return name == "input meter" || name == "output meter" || name == "follower meter"; }
bool isDuckingMeter (const std::string& name) { return name.find ("duck level") != std::string::npos; }
bool isModulationMeter (const std::string& name) { return name.rfind ("modulation meter", 0) == 0; }
bool isGraphLfo (const std::string& name) { return name.rfind ("reverb LFO", 0) == 0; }

// A processor as a host runs it, fed stereo noise at a level of its caller's choosing, with a real
// editor opened and closed on the test thread (the message thread), headless.
struct Session
{
    Session() : processor (test_support::makeProcessor()), buffer (2, editorOnlyBlock)
    {
        processor->setRateAndBufferSizeDetails (editorOnlyRate, editorOnlyBlock);
        processor->prepareToPlay (editorOnlyRate, editorOnlyBlock);
        // A delay's feedback follows hexagon channel 3 from 80 % up, so a modulation meter and the eye
        // read a modulated value.
        set ("assignationAssign5", 3.0f);
        set ("assignationMin5", 0.8f);
    }

    ~Session() { closeEditor(); }

    void set (const juce::String& id, float value)
    {
        if (auto* parameter = chain::findParameter (*processor, id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        else
            ADD_FAILURE() << "no parameter " << id;
    }

    void openEditor() { editor.reset (processor->createEditorIfNeeded()); }
    void closeEditor() { editor.reset(); }

    void blocks (int count, float level)
    {
        juce::MidiBuffer midi;
        for (int b = 0; b < count; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < editorOnlyBlock; ++i)
                    buffer.setSample (ch, i, level * (noise.nextFloat() * 2.0f - 1.0f));
            processor->processBlock (buffer, midi);
            // Two sessions compared must read the same delay memory.
            test_support::waitForDelayMemory (*processor);
        }
    }

    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::AudioBuffer<float> buffer;
    juce::Random noise { 7 };
};
} // namespace

TEST (EditorOnlyWork, NothingIsComputedWithoutAnEditor)
{
    Session session;
    const auto before = editorValuesOf (*session.processor);

    session.blocks (40, 0.5f);
    EXPECT_EQ (editorValuesOf (*session.processor), before);

    // The same blocks with an editor open move every kind of value.
    session.openEditor();
    session.blocks (40, 0.5f);
    const auto shown = editorValuesOf (*session.processor);
    for (const auto* name : { "eye rotation_variation", "eye ring_1_opacity", "input meter", "output meter",
                              "modulation meter 5", "reverb size", "reverb LFO 0", "delay 0 target left time",
                              "delay 1 wet level" })
        EXPECT_NE (shown.at (name), before.at (name)) << name;

    // Closed again, the values stay as they were last shown.
    session.closeEditor();
    session.blocks (40, 0.1f);
    EXPECT_EQ (editorValuesOf (*session.processor), shown);
}

TEST (EditorOnlyWork, ValuesAreRightTheMomentAnEditorOpens)
{
    // The same session twice, fed the same noise and the same changes: one with its editor open
    // throughout, one whose editor is closed while the changes happen and opened again after them.
    Session throughout, reopened;
    throughout.openEditor();
    reopened.openEditor();
    throughout.blocks (60, 0.8f);
    reopened.blocks (60, 0.8f);

    reopened.closeEditor();
    for (auto* session : { &throughout, &reopened })
    {
        session->set ("delaysync0", 0.0f);
        session->set ("delaytimeLeft0", 730.0f);
        session->set ("delayfeedbackRight1", 0.6f);
        session->set ("delayPan1", -0.4f);
        session->set ("reverbSize", 0.3f);
        session->set ("reverbpredelay", 120.0f);
        session->set ("reverblength", 4000.0f);
        // Lower than before: a meter that carried on from before would still be on its way down.
        session->set ("assignationMin5", 0.2f);
        session->set ("assignationMax5", 0.7f);
        // Much quieter, so a level meter that carried on from before would still show the loud part.
        session->blocks (150, 0.02f);
    }

    reopened.openEditor();
    throughout.blocks (1, 0.02f);
    reopened.blocks (1, 0.02f);

    const auto expected = editorValuesOf (*throughout.processor);
    const auto shown = editorValuesOf (*reopened.processor);
    ASSERT_EQ (shown.size(), expected.size());
    for (const auto& [name, value] : expected)
    {
        // The graph's LFOs run free and stood still while no editor was open.
        if (isGraphLfo (name))
            continue;

        // A level meter starts from the new block alone: what the other one still holds of the block
        // before is a third of that block's level at most, 10 ms later.
        if (isLevelMeter (name))
        {
            EXPECT_LE (shown.at (name), value) << name;
            EXPECT_GE (shown.at (name), 0.6f * value) << name;
            continue;
        }
        // A meter that has fallen to a level rests a few rounding steps above it; one that starts
        // there is on it.
        if (isModulationMeter (name))
        {
            EXPECT_NEAR (shown.at (name), value, 1.0e-4f) << name;
            continue;
        }

        // The ducking meter moves over most of a second: opened, it starts from the gain that ducks
        // now, where the other still remembers the louder noise a second and a half ago.
        if (isDuckingMeter (name))
        {
            EXPECT_NEAR (shown.at (name), value, 1.0e-3f) << name;
            continue;
        }
        EXPECT_EQ (shown.at (name), value) << name;
    }
}

// Named for the real-time test set (./kv rtsan). Editors open and close while blocks of the heaviest
// settings run, every destination modulated: each opening restarts the editor-only work on the
// audio thread, which must neither allocate nor wait.
TEST (EditorOnlyWork, RealtimeWhileEditorsOpenAndClose)
{
    auto processor = test_support::makeProcessor();
    chain::applyHeaviestSettings (*processor);
    constexpr int blockSize = 64;
    processor->setRateAndBufferSizeDetails (editorOnlyRate, blockSize);
    processor->prepareToPlay (editorOnlyRate, blockSize);

    test_support::RealtimeAudioBlocks audio (*processor, blockSize, editorOnlyRate);
    for (int i = 0; i < 30; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        const auto opened = audio.blocks.load();
        EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return audio.blocks.load() >= opened + 1 + i % 4; }, 5000));
        editor.reset();
        const auto closed = audio.blocks.load();
        EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return audio.blocks.load() >= closed + 1 + i % 3; }, 5000));
    }
    audio.stop();

    EXPECT_GT (audio.blocks.load(), 60);
    EXPECT_EQ (audio.allocations.load(), 0u);
    EXPECT_EQ (audio.posts.load(), 0u);
}

namespace
{
// The value of every knob, menu and toggle in the editor, in the order of the component tree.
std::vector<double> widgetValues (juce::Component& root)
{
    std::vector<double> values;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (&c))
            values.push_back (slider->getValue());
        else if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
            values.push_back (box->getSelectedItemIndex());
        else if (auto* button = dynamic_cast<juce::Button*> (&c))
            values.push_back (button->getToggleState() ? 1.0 : 0.0);
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (root);
    return values;
}
} // namespace

// A host's automation arrives on the audio thread, as a VST3 host sets parameters inside its process
// call: every automatable parameter moves while editors open and close, and what the editor's knobs,
// menus and toggles do to follow must neither allocate nor post to the message thread (which takes
// the queue's lock) on that thread. Once the automation stops, they show the values it left. (Not in
// the real-time sanitizer's set: JUCE's own parameter takes its listener lock to notify anyone.)
TEST (EditorOnlyWork, HostAutomationOnTheAudioThreadNeitherAllocatesNorPosts)
{
    auto processor = test_support::makeProcessor();
    constexpr int blockSize = 64;
    processor->setRateAndBufferSizeDetails (editorOnlyRate, blockSize);
    processor->prepareToPlay (editorOnlyRate, blockSize);

    std::vector<juce::AudioProcessorParameter*> automatable;
    for (auto* parameter : processor->getParameters())
        if (parameter->isAutomatable())
            automatable.push_back (parameter);
    ASSERT_FALSE (automatable.empty());

    // Each block moves a few parameters, in turn, the way the VST3 wrapper applies a host's change.
    const auto automate = [&automatable] (int block)
    {
        for (int k = 0; k < 4; ++k)
        {
            const auto index = (size_t) (block * 4 + k);
            auto* parameter = automatable[index % automatable.size()];
            const auto value = 0.5f + 0.5f * std::sin (0.37f * (float) index);
            parameter->setValue (value);
            parameter->sendValueChangedMessageToListeners (value);
        }
    };

    test_support::RealtimeAudioBlocks audio (*processor, blockSize, editorOnlyRate, automate);
    for (int i = 0; i < 8; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        const auto opened = audio.blocks.load();
        EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return audio.blocks.load() >= opened + 8 + i % 4; }, 5000));
        if (i + 1 < 8)
        {
            editor.reset();
            const auto closed = audio.blocks.load();
            EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return audio.blocks.load() >= closed + 1 + i % 3; }, 5000));
            continue;
        }

        audio.stop();
        // The knobs and menus that followed show what a fresh editor reads from the parameters.
        const std::unique_ptr<juce::AudioProcessorEditor> fresh (processor->createEditor());
        EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return widgetValues (*editor) == widgetValues (*fresh); }, 5000));
        EXPECT_EQ (widgetValues (*editor), widgetValues (*fresh));
        editor.reset();
    }

    EXPECT_GT (audio.blocks.load(), 64);
    EXPECT_EQ (audio.allocations.load(), 0u);
    EXPECT_EQ (audio.posts.load(), 0u);
}

// The delays' display timers keep a graph's switch current while no block runs, and a thread reads the
// settings file and the preset folder again as other instances change them: they run while some editor
// shows, and not at all while none does (hidden, minimised or closed), so a plug-in with no editor wakes
// nobody for them.
TEST (EditorOnlyWork, TheDisplayTimersAndTheFileWatcherRunOnlyWhileAnEditorShows)
{
    Session session;
    auto& processor = *session.processor;
    // Both display timers and the watcher thread: 3 while an editor shows, none otherwise.
    const auto running = [&]
    {
        int count = processor.isWatchingFiles() ? 1 : 0;
        for (const auto& timer : test_support::timers::running())
            count += timer.timer == &processor.delayA || timer.timer == &processor.delayB ? 1 : 0;
        return count;
    };
    EXPECT_EQ (running(), 0) << "with no editor";

    auto first = std::make_unique<EditorPresence> (processor);
    EXPECT_EQ (running(), 3) << "an editor shows";

    // Shown again with its switch moved while no block ran: the graph reads the new state at once.
    for (const float on : { 1.0f, 0.0f })
    {
        first->setShown (false);
        EXPECT_EQ (running(), 0) << "its window hidden";
        session.set ("delayindividualBypass0", on);
        first->setShown (true);
        EXPECT_EQ (running(), 3) << "shown again";
        EXPECT_EQ (processor.delayA.getDisplayValues().on.load(), on > 0.5f);
    }

    EditorPresence second (processor);
    second.setShown (false);
    first.reset();
    EXPECT_EQ (running(), 0) << "one editor closed, the other hidden";
    second.setShown (true);
    EXPECT_EQ (running(), 3) << "the other shown";
}

// The movement engine's timer hands paths to an editor within a quarter of a second while one follows
// it; with none, what waits for it (the host's parameter writes, paths to free) can wait a second.
TEST (EditorOnlyWork, TheMovementEnginesTimerRunsAtItsEditorRateOnlyWhileAnEditorFollowsIt)
{
    Session session;
    const auto engineInterval = [&session]
    {
        for (const auto& timer : test_support::timers::running())
            if (timer.timer == session.processor->virodudiProcessor.get())
                return timer.intervalMs;
        return 0;
    };
    EXPECT_EQ (engineInterval(), 1000) << "with no editor";

    session.openEditor();
    EXPECT_EQ (engineInterval(), 250) << "an editor opened";

    session.closeEditor();
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return engineInterval() == 1000; }, 5000)) << "the editor closed";
}
