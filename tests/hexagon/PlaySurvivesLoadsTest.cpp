// A preset or a state that brings Play on with a path, loaded while the audio runs: Play stays on in
// the plug-in and in what the plug-in tells the host, however long the next block takes to come.
// Until that block the path waits for the audio thread, and the page's tick, which switches Play
// off where there is no path to play, runs meanwhile.
#include "tests/hexagon/HexagonPageRig.h"

#include "hexagon/HexagonParametersPanel.h"
#include "presets/PresetManager.h"
#include "support/TestClock.h"

#include <functional>
#include <vector>

using hexagon_test::PageRig;
using test_support::TestClock;

namespace
{
enum class Brought
{
    drawnPath, // in Draw mode
    recording  // in Record mode
};

enum class PlayLoad
{
    state,
    preset
};

std::unique_ptr<movement::DrawnPath> loadedLine()
{
    auto path = std::make_unique<movement::DrawnPath>();
    path->points.push_back ({ -0.5f, 0.2f, -0.5f, 0.2f, 0.0f, true });
    path->points.push_back ({ 0.5f, -0.3f, 0.0f, -0.05f, 0.0f, true });
    path->rebuildFromPoints();
    return path;
}

std::vector<TimestampedPosition> loadedGesture()
{
    std::vector<TimestampedPosition> positions;
    for (int i = 0; i < 40; ++i)
        positions.push_back ({ -0.5f + (float) i / 40.0f, 0.2f, i * 512, (float) i / 40.0f, false });
    return positions;
}

void setSessionParameter (PluginAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A session holding only the path it brings, in the mode that plays it, with Play on.
std::unique_ptr<PluginAudioProcessor> sessionBringing (Brought brought)
{
    auto source = test_support::makeProcessor();
    auto& engine = *source->virodudiProcessor;
    // The welcome preset's path goes first. No block has run: the engine carries requests and loads
    // out when the processor finds it bypassed.
    engine.deleteDrawPath();
    engine.deleteRecordedPath();
    source->processBypassed();
    if (brought == Brought::drawnPath)
        EXPECT_TRUE (engine.loadDrawnPath (loadedLine()));
    else
        EXPECT_TRUE (engine.loadRecording (loadedGesture(), PageRig::sampleRate));
    source->processBypassed();
    setSessionParameter (*source, "timelinedraw", brought == Brought::recording ? 1.0f : 0.0f);
    setSessionParameter (*source, "timelineplay", 1.0f);
    return source;
}

juce::File presetBringing (Brought brought)
{
    static const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getChildFile ("kinora-play-survives-" + juce::String (juce::Time::currentTimeMillis()));
    const auto file = folder.getChildFile (brought == Brought::drawnPath ? "Drawn.kva" : "Recorded.kva");
    if (! file.existsAsFile())
        EXPECT_TRUE (sessionBringing (brought)->getPresetManager()->savePreset (file)) << file.getFullPathName();
    return file;
}

// What the plug-in reports to its host about one parameter.
struct HostSide : public juce::AudioProcessorListener
{
    HostSide (PluginAudioProcessor& p, const char* id) : processor (p), index (p.parameters.getParameter (id)->getParameterIndex())
    {
        processor.addListener (this);
    }

    ~HostSide() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override
    {
        if (parameterIndex == index)
            told.push_back (newValue);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    PluginAudioProcessor& processor;
    const int index;
    std::vector<float> told;
};

struct PlayRig : public PageRig
{
    PlayRig()
    {
        // Blocks keep coming for as long as the test says: the clock moves only when the test moves it.
        closeEditor();
        processor->setMillisecondClock (&TestClock::now);
        open();
    }

    // The audio runs and the editor's timers with it: a block on every turn of a 10 ms timer, for
    // `milliseconds` counted in such turns, so a loaded machine gives the timers as many chances.
    void audioFlows (int milliseconds)
    {
        for (int turn = 0; turn < juce::jmax (1, milliseconds / 10); ++turn)
        {
            processBlock();
            test_support::pumpMessagesForTurns (10, 1);
        }
    }

    // The page's 30 Hz tick, run now as its timer runs it at some moment of any gap of 20 ms or more.
    void tickPage() { ((juce::Timer&) page()).timerCallback(); }

    bool playOnEverywhere()
    {
        auto& pagePlay = timelineButton (timeline::play);
        return get ("timelineplay") == 1.0f && page().playButton.getToggleState() && page().playButton.isEnabled()
               && pagePlay.getToggleState() && pagePlay.isEnabled();
    }
};

struct PlayCase
{
    PlayLoad load;
    Brought brought;
    int gapMilliseconds;
};

juce::String describePlayCase (const PlayCase& c)
{
    return juce::String (c.load == PlayLoad::state ? "a state" : "a preset") + " bringing "
           + (c.brought == Brought::drawnPath ? "a drawn path" : "a recording") + ", the next block "
           + juce::String (c.gapMilliseconds) + " ms later";
}
} // namespace

TEST (PlaySurvivesLoads, PlayStaysOnInThePluginAndForTheHostWhateverTheGapToTheNextBlock)
{
    std::vector<PlayCase> cases;
    for (const auto load : { PlayLoad::state, PlayLoad::preset })
        for (const auto brought : { Brought::drawnPath, Brought::recording })
            for (const int gap : { 0, 20, 100, 200 })
                cases.push_back ({ load, brought, gap });

    juce::MemoryBlock drawnState, recordedState;
    sessionBringing (Brought::drawnPath)->getStateInformation (drawnState);
    sessionBringing (Brought::recording)->getStateInformation (recordedState);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (describePlayCase (c));
        PlayRig rig;

        // Before: no path of either kind, Draw chosen, Play off and disabled, the audio running.
        rig.engine().deleteDrawPath();
        rig.engine().deleteRecordedPath();
        rig.set ("timelinedraw", 0.0f);
        rig.set ("timelineplay", 0.0f);
        rig.audioFlows (50);
        ASSERT_TRUE (test_support::pumpMessagesUntil (
            [&]
            {
                rig.processBlock();
                return ! rig.engine().hasDrawPath() && ! rig.engine().hasRecordedPath() && ! rig.page().playButton.isEnabled();
            },
            30000));

        HostSide host (*rig.processor, "timelineplay");
        if (c.load == PlayLoad::state)
        {
            const auto& state = c.brought == Brought::drawnPath ? drawnState : recordedState;
            rig.processor->setStateInformation (state.getData(), (int) state.getSize());
        }
        else
        {
            auto& presets = *rig.processor->getPresetManager();
            ASSERT_TRUE (presets.loadPreset (presets.createPresetFromFile (presetBringing (c.brought))));
        }
        ASSERT_EQ (rig.get ("timelineplay"), 1.0f) << "the load brings Play on";

        // The host's next block comes this much later; the editor's timers run meanwhile, and at
        // least one tick of the page falls into the gap.
        if (c.gapMilliseconds > 0)
        {
            TestClock::advance (c.gapMilliseconds);
            test_support::pumpMessagesForTurns (10, c.gapMilliseconds / 10);
            rig.tickPage();
        }

        // The audio thread takes the path over, and the page follows what the load brought.
        rig.processBlock();
        EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { rig.processBlock(); return rig.playOnEverywhere(); }, 30000));
        // And it stays so while the audio goes on.
        rig.audioFlows (200);
        EXPECT_TRUE (rig.playOnEverywhere()) << "Play " << rig.get ("timelineplay");
        EXPECT_TRUE (c.brought == Brought::drawnPath ? rig.engine().hasDrawPath() : rig.engine().hasRecordedPath());

        ASSERT_FALSE (host.told.empty());
        for (const auto value : host.told)
            EXPECT_EQ (value, 1.0f) << "the host was told Play " << value;
    }
}

TEST (PlaySurvivesLoads, PlayGoesOffOnceTheLoadedPathIsReallyGone)
{
    // A load's path counts only while it waits: deleted, or with the mode left for one without a
    // path, Play goes off and the host hears of it.
    struct GoneCase
    {
        const char* what;
        std::function<void (PlayRig&)> removePath;
    };
    const GoneCase cases[] = {
        { "Delete Path",
          [] (PlayRig& rig)
          {
              auto& button = rig.movementPage().deleteDrawnPathButton;
              // The engine tells the page of the path on its own timer.
              ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return button.isEnabled(); }, 30000));
              button.triggerClick();
          } },
        { "Record chosen, with no recording", [] (PlayRig& rig) { rig.chooseRecord (true); } },
    };

    juce::MemoryBlock state;
    sessionBringing (Brought::drawnPath)->getStateInformation (state);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PlayRig rig;
        rig.processor->setStateInformation (state.getData(), (int) state.getSize());
        rig.audioFlows (50);
        ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { rig.processBlock(); return rig.playOnEverywhere(); }, 30000));

        HostSide host (*rig.processor, "timelineplay");
        c.removePath (rig);
        EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { rig.processBlock(); return rig.get ("timelineplay") == 0.0f; }, 30000));
        EXPECT_FALSE (rig.page().playButton.getToggleState());
        ASSERT_FALSE (host.told.empty());
        EXPECT_EQ (host.told.back(), 0.0f);
    }
}
