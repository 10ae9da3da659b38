// With the global on switch off and settled no block is processed, yet what the editor hands the
// movement engine still reaches it: on the hexagon page's tick once no block has come for 301 ms.
// A state saved then holds the same paths as one saved after the same edit with the audio running.
#include "tests/hexagon/HexagonPageRig.h"
#include "tests/hexagon/DrawingSurfaceRig.h"
#include "tests/hexagon/TimelineRig.h"

#include "engine/movement/MovementPathTrees.h"
#include "hexagon/DrawingSurface.h"
#include "presets/PresetManager.h"
#include "support/TestClock.h"

#include <functional>

using hexagon_test::PageRig;
using test_support::TestClock;

namespace
{
std::vector<TimestampedPosition> bypassedGesture (int count)
{
    std::vector<TimestampedPosition> positions;
    for (int i = 0; i < count; ++i)
        positions.push_back ({ -0.5f + (float) i / (float) count, 0.2f, i * 256, (float) i / (float) count, false });
    return positions;
}

std::unique_ptr<movement::DrawnPath> bypassedLine()
{
    auto path = std::make_unique<movement::DrawnPath>();
    path->points.push_back ({ -0.4f, 0.1f, -0.4f, 0.1f, 0.0f, true });
    path->points.push_back ({ 0.4f, -0.2f, 0.0f, -0.05f, 0.0f, true });
    path->rebuildFromPoints();
    return path;
}

struct BypassRig : public PageRig
{
    // Blocks of 256 at 48 kHz: 20 of them outlast the switch's 50 ms crossfade.
    static constexpr int blocksToSettle = 20;

    explicit BypassRig (bool frozenClock)
    {
        if (frozenClock)
        {
            closeEditor();
            processor->setMillisecondClock (&TestClock::now);
            open();
        }
    }

    void runBlocks (int count)
    {
        for (int i = 0; i < count; ++i)
            processBlock();
    }

    // The engine takes what waits for it and tells the page.
    void settle()
    {
        runBlocks (2);
        engine().timerCallback();
        test_support::pumpMessages (50);
    }

    juce::ValueTree savedPaths()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        const auto tree = xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
        juce::ValueTree paths ("paths");
        for (const auto& type : { movement::trees::recordingType, movement::trees::drawnPathType, movement::trees::timelineType })
            paths.appendChild (tree.getChildWithName (type).createCopy(), nullptr);
        return paths;
    }

    void showPathPage()
    {
        if (! pageToggle (general::hexPanel).getToggleState())
            clickPageToggle (general::hexPanel);
    }

    Timeline& timeline() { return *movementPage().getTimeline(); }
    int timelinePoints() { return engine().serializeTimelinePath().getNumChildren(); }
};

// A processor holding a recording and a drawn path, with its global switch off.
std::unique_ptr<PluginAudioProcessor> processorWithPaths()
{
    auto source = test_support::makeProcessor();
    source->virodudiProcessor->loadRecording (bypassedGesture (30), PageRig::sampleRate);
    source->virodudiProcessor->loadDrawnPath (bypassedLine());
    source->processBypassed(); // no block has run: the engine takes the paths over here
    auto* globalSwitch = source->parameters.getParameter ("generalbypass");
    globalSwitch->setValueNotifyingHost (0.0f);
    return source;
}

juce::File presetWithPaths()
{
    static const auto file = []
    {
        auto source = processorWithPaths();
        auto target = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("kinora-bypassed-engine-" + juce::String (juce::Time::currentTimeMillis()))
                          .getChildFile ("Paths.kva");
        const auto saved = source->getPresetManager()->savePreset (target);
        EXPECT_TRUE (saved) << target.getFullPathName();
        return target;
    }();
    return file;
}

struct BypassCase
{
    const char* what;
    std::function<void (BypassRig&)> prepare; // while the audio runs
    std::function<void (BypassRig&)> edit;    // through the editor, as the user or the host would
    std::function<bool (BypassRig&)> arrived; // whether the engine holds the edit
};

const BypassCase bypassCases[] = {
    { "Delete Path of the drawn path",
      [] (BypassRig& rig) { rig.engine().loadDrawnPath (bypassedLine()); },
      [] (BypassRig& rig) { rig.movementPage().deleteDrawnPathButton.triggerClick(); },
      [] (BypassRig& rig) { return ! rig.engine().hasDrawPath(); } },
    { "Delete Path of the recording",
      [] (BypassRig& rig) { rig.engine().loadRecording (bypassedGesture (40), PageRig::sampleRate); },
      [] (BypassRig& rig) { rig.movementPage().deleteRecordedPathButton.triggerClick(); },
      [] (BypassRig& rig) { return ! rig.engine().hasRecordedPath(); } },
    { "Cut Recording",
      [] (BypassRig& rig)
      {
          rig.engine().loadRecording (bypassedGesture (40), PageRig::sampleRate);
          rig.settle();
          rig.set ("timelinetrimRecordingStart", 0.25f);
          rig.set ("timelinetrimRecordingEnd", 0.75f);
      },
      [] (BypassRig& rig) { rig.movementPage().cutRecordingButton.triggerClick(); },
      [] (BypassRig& rig) { return rig.engine().getRecording().positions.size() < 40u; } },
    { "a path drawn with the Add tool",
      [] (BypassRig& rig)
      {
          rig.showPathPage();
          rig.chooseRecord (false);
          rig.chooseTool (timeline::drawToolAdd);
      },
      [] (BypassRig& rig)
      {
          for (auto p : { juce::Point<float> (300, 300), { 500, 320 }, { 480, 520 } })
              drawing_test::click (*rig.page().drawingSurface, p);
      },
      [] (BypassRig& rig) { return rig.engine().hasDrawPath(); } },
    { "a breakpoint added to the timeline",
      [] (BypassRig& rig)
      {
          // Draw mode with a drawn path to play: the speed curve takes edits.
          rig.engine().loadDrawnPath (bypassedLine());
          rig.showPathPage();
          rig.chooseRecord (false);
      },
      [] (BypassRig& rig)
      {
          auto& timeline = rig.timeline();
          // Play, and with it the curve, is enabled once the page sees the drawn path.
          ASSERT_TRUE (test_support::pumpMessagesUntil ([&timeline] { return timeline.isEnabled(); }, 30000));
          timeline_test::doubleClick (timeline, { timeline.getWidth() / 2, timeline.getHeight() / 3 });
      },
      [] (BypassRig& rig) { return rig.timelinePoints() > 2; } },
    { "a preset load",
      [] (BypassRig&) {},
      [] (BypassRig& rig)
      {
          auto& presets = *rig.processor->getPresetManager();
          ASSERT_TRUE (presets.loadPreset (presets.createPresetFromFile (presetWithPaths())));
      },
      [] (BypassRig& rig) { return rig.engine().hasDrawPath() && rig.engine().hasRecordedPath(); } },
    { "a state load",
      [] (BypassRig&) {},
      [] (BypassRig& rig)
      {
          juce::MemoryBlock state;
          processorWithPaths()->getStateInformation (state);
          rig.processor->setStateInformation (state.getData(), (int) state.getSize());
      },
      [] (BypassRig& rig) { return rig.engine().hasDrawPath() && rig.engine().hasRecordedPath(); } },
};
} // namespace

TEST (BypassedEngine, EditsReachTheEngineWhileTheGlobalSwitchIsOffAndASaveHoldsThem)
{
    for (const auto& c : bypassCases)
    {
        SCOPED_TRACE (c.what);

        // The same edit with the audio running: what a save must hold.
        juce::ValueTree expected;
        {
            BypassRig running (false);
            c.prepare (running);
            running.settle();
            c.edit (running);
            test_support::pumpMessages (100);
            running.settle();
            ASSERT_TRUE (c.arrived (running));
            expected = running.savedPaths();
        }

        BypassRig rig (true);
        c.prepare (rig);
        rig.settle();
        rig.set ("generalbypass", 0.0f);
        rig.runBlocks (BypassRig::blocksToSettle);
        ASSERT_TRUE (test_support::pumpMessagesUntil ([&rig] { return rig.page().isBypassShown(); }, 30000));
        const auto before = rig.savedPaths();

        c.edit (rig);
        // Ticks pass (four of the page's, counted by a timer of its period), but the last block was
        // processed just now: the engine may still be mid-block.
        test_support::pumpMessagesForTurns (1000 / VirodudiComponent::timerHz, 4);
        EXPECT_FALSE (c.arrived (rig)) << "taken over with a block less than 301 ms ago";

        TestClock::advance (301);
        EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return c.arrived (rig); }, 30000));

        const auto saved = rig.savedPaths();
        EXPECT_FALSE (saved.isEquivalentTo (before)) << "the save holds the edit";
        EXPECT_TRUE (saved.isEquivalentTo (expected)) << saved.toXmlString() << "\nexpected\n" << expected.toXmlString();
    }
}
