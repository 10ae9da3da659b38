// The main page's Play and the movement page's Play show one state: on or off, enabled or not, whichever
// way the state changes (either button, host automation from any thread, Record, a mode without a path).
#include <gtest/gtest.h>

#include "tests/hexagon/HexagonPageRig.h"

#include <functional>
#include <thread>

namespace
{
using hexagon_test::PageRig;

std::unique_ptr<movement::DrawnPath> playButtonsLine()
{
    auto path = std::make_unique<movement::DrawnPath>();
    path->points.push_back ({ -0.5f, 0.0f, -0.5f, 0.0f, 0.0f, true });
    path->points.push_back ({ 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, true });
    path->rebuildFromPoints();
    return path;
}

struct PlayButtonsRig : public PageRig
{
    PlayButtonsRig()
    {
        EXPECT_TRUE (engine().loadDrawnPath (playButtonsLine()));
        processBlock();
        engine().timerCallback();
        // The Path & Cursor page open, as a user who uses the timeline's Play has it; a few of the
        // page's ticks pass.
        page().displayPaths (true);
        test_support::pumpMessagesForTurns (1000 / VirodudiComponent::timerHz, 4);
    }

    juce::Button& mainPlay() { return page().playButton; }
    juce::Button& pagePlay() { return timelineButton (timeline::play); }
    juce::Button& record() { return timelineButton (timeline::armRecord); }

    // Host automation of "play" from a thread that is not the message thread, as the host's own threads send it.
    void automateFromHostThread (bool on)
    {
        std::thread host ([this, on] { processor->parameters.getParameter ("timelineplay")->setValueNotifyingHost (on ? 1.0f : 0.0f); });
        host.join();
    }
};

struct Shown
{
    bool enabled, on;
};

Shown shownBy (juce::Button& b) { return { b.isEnabled(), b.getToggleState() }; }
} // namespace

TEST (PlayButtons, ShowOneStateWhateverChangesIt)
{
    PlayButtonsRig rig;

    struct Step
    {
        const char* what;
        std::function<void (PlayButtonsRig&)> action;
        bool enabled, on, recording;
    };

    const Step steps[] {
        { "main Play clicked", [] (PlayButtonsRig& r) { r.mainPlay().triggerClick(); }, true, true, false },
        { "main Play clicked again", [] (PlayButtonsRig& r) { r.mainPlay().triggerClick(); }, true, false, false },
        { "timeline Play clicked", [] (PlayButtonsRig& r) { r.pagePlay().triggerClick(); }, true, true, false },
        { "timeline Play clicked again", [] (PlayButtonsRig& r) { r.pagePlay().triggerClick(); }, true, false, false },
        { "host automation on", [] (PlayButtonsRig& r) { r.set ("timelineplay", 1.0f); }, true, true, false },
        { "host automation off", [] (PlayButtonsRig& r) { r.set ("timelineplay", 0.0f); }, true, false, false },
        { "host automation on from its own thread", [] (PlayButtonsRig& r) { r.automateFromHostThread (true); }, true, true, false },
        { "host automation off from its own thread", [] (PlayButtonsRig& r) { r.automateFromHostThread (false); }, true, false, false },
        { "record mode with a recording to play", [] (PlayButtonsRig& r)
          {
              std::vector<TimestampedPosition> gesture;
              for (int i = 0; i < 32; ++i)
                  gesture.push_back ({ -0.5f + (float) i / 32.0f, 0.1f, i * PageRig::blockSize, (float) i / 32.0f, false });
              EXPECT_TRUE (r.engine().loadRecording (gesture, PageRig::sampleRate));
              r.processBlock();
              r.chooseRecord (true);
          }, true, false, false },
        { "main Play in record mode", [] (PlayButtonsRig& r) { r.mainPlay().triggerClick(); }, true, true, false },
        { "Record armed while playing", [] (PlayButtonsRig& r) { r.record().triggerClick(); }, true, false, true },
        { "main Play while recording", [] (PlayButtonsRig& r) { r.mainPlay().triggerClick(); }, true, true, false },
        { "Record armed again", [] (PlayButtonsRig& r) { r.record().triggerClick(); }, true, false, true },
        { "timeline Play while recording", [] (PlayButtonsRig& r) { r.pagePlay().triggerClick(); }, true, true, false },
        { "draw mode", [] (PlayButtonsRig& r) { r.chooseRecord (false); }, true, true, false },
        { "the drawn path deleted", [] (PlayButtonsRig& r)
          {
              r.engine().deleteDrawPath();
              r.processBlock();
              r.engine().timerCallback();
          }, false, false, false },
        { "host automation on with nothing to play", [] (PlayButtonsRig& r) { r.set ("timelineplay", 1.0f); }, false, false, false },
        { "a path again", [] (PlayButtonsRig& r)
          {
              EXPECT_TRUE (r.engine().loadDrawnPath (playButtonsLine()));
              r.processBlock();
              r.engine().timerCallback();
          }, true, false, false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.action (rig);

        // Both change together, from the first message on until the state has settled.
        const auto agree = [&rig]
        {
            const auto main = shownBy (rig.mainPlay()), page = shownBy (rig.pagePlay());
            return main.enabled == page.enabled && main.on == page.on;
        };
        bool alwaysAgreed = agree();
        const auto settled = test_support::pumpMessagesUntil ([&]
        {
            alwaysAgreed = alwaysAgreed && agree();
            const auto main = shownBy (rig.mainPlay());
            return main.enabled == step.enabled && main.on == step.on
                   && rig.record().getToggleState() == step.recording;
        }, 30000);
        // Two ticks of both timers more, counted by a timer of the slower one's period: nothing
        // changes back.
        test_support::TimerTurns ticks (1000 / VirodudiComponent::timerHz);
        while (ticks.count() < 3)
        {
            PageRig::runFor (10);
            alwaysAgreed = alwaysAgreed && agree();
        }

        EXPECT_TRUE (settled);
        EXPECT_TRUE (alwaysAgreed);
        const auto main = shownBy (rig.mainPlay()), page = shownBy (rig.pagePlay());
        EXPECT_EQ (main.enabled, step.enabled);
        EXPECT_EQ (main.on, step.on);
        EXPECT_EQ (page.enabled, step.enabled);
        EXPECT_EQ (page.on, step.on);
        EXPECT_EQ (rig.get ("timelineplay"), step.on ? 1.0f : 0.0f);
        EXPECT_EQ (rig.record().getToggleState(), step.recording);
    }
}

TEST (PlayButtons, APresetLoadedWhileNoAudioFlowsKeepsItsPlay)
{
    // No block has run: the editor's tick hands pending paths to the engine itself.
    PageRig rig;
    test_support::pumpMessagesForTurns (1000 / VirodudiComponent::timerHz, 3);
    ASSERT_FALSE (rig.engine().hasDrawPath());
    ASSERT_FALSE (rig.page().playButton.isEnabled());

    // What a preset load does: a drawn path for the engine, and Play switched on. The tick takes the
    // path over, and two more of its turns (counted by a timer of its period) change nothing back.
    ASSERT_TRUE (rig.engine().loadDrawnPath (playButtonsLine()));
    rig.set ("timelineplay", 1.0f);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return rig.engine().hasDrawPath() && rig.page().playButton.isEnabled(); }, 30000));
    test_support::pumpMessagesForTurns (1000 / VirodudiComponent::timerHz, 2);

    EXPECT_TRUE (rig.engine().hasDrawPath());
    EXPECT_EQ (rig.get ("timelineplay"), 1.0f);
    EXPECT_TRUE (rig.page().playButton.isEnabled());
    EXPECT_TRUE (rig.page().playButton.getToggleState());
    EXPECT_TRUE (rig.timelineButton (timeline::play).getToggleState());
}
