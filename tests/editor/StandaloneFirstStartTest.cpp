// The standalone program on a first start, run by JUCE's own standalone holder and window with an audio
// device that needs no sound card: its player reports no tempo, and the welcome preset's synced path plays
// at 120 bpm from the first block. On screen: the window 5 s after the main Play is pressed.
#include <gtest/gtest.h>
#include <JuceHeader.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <optional>

#include "editor/EditorPictures.h"
#include "editor/EditorRig.h"
#include "framework/gui/GuiTestSupport.h"
#include "support/TestAudioDevice.h"
#include "support/Xdotool.h"
#include "tests/presets/KinoraPresetRig.h"

namespace
{
PluginAudioProcessor& productOf (juce::StandalonePluginHolder& holder)
{
    return *dynamic_cast<PluginAudioProcessor*> (holder.processor.get());
}

juce::Point<float> standaloneMagnet (PluginAudioProcessor& processor)
{
    return processor.virodudiProcessor->getMagnetPosition().first;
}
} // namespace

TEST (StandaloneHolder, TheWelcomePathPlaysAtOnceAndOnePassLastsEightSeconds)
{
    kinora_preset_test::ScratchFolder home;
    const kinora_preset_test::ScopedHome scopedHome (home.root);

    juce::StandalonePluginHolder holder (nullptr, false);
    auto* device = test_support::useTestAudioDevice (holder.deviceManager, false);
    ASSERT_NE (device, nullptr);
    auto& processor = productOf (holder);
    ASSERT_EQ (processor.getSampleRate(), test_support::TestAudioDevice::rate);
    ASSERT_EQ (processor.parameters.getRawParameterValue ("timelineplay")->load(), 1.0f) << "the welcome preset plays";

    // The loaded path and timeline settings are taken over in the first blocks; then the path plays.
    device->deliver (3);
    EXPECT_EQ (processor.bpm.load(), 0.0) << "the standalone's player reports no tempo";
    ASSERT_TRUE (processor.virodudiProcessor->hasDrawPath());

    // 4/1 at 120 bpm: 384000 samples, 750 blocks of 512; the cursor moves on every one of them.
    constexpr int blocksPerPass = 750;
    const auto first = standaloneMagnet (processor);
    auto previous = first;
    int firstReturn = -1, stillBlocks = 0;
    for (int k = 1; k <= blocksPerPass + 10 && firstReturn < 0; ++k)
    {
        device->deliver (1);
        const auto now = standaloneMagnet (processor);
        stillBlocks += now == previous ? 1 : 0;
        if (now == first)
            firstReturn = k;
        previous = now;
    }
    EXPECT_EQ (stillBlocks, 0);
    EXPECT_EQ (firstReturn, blocksPerPass);
}

TEST (StandaloneFirstStartOnScreen, FiveSecondsAfterPlayTheCursorHasMovedAlongThePath)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    if (! test_support::haveXdotool())
        GTEST_SKIP() << "xdotool is not installed (./kv installs it)";

    kinora_preset_test::ScratchFolder home;
    const kinora_preset_test::ScopedHome scopedHome (home.root);

    // As JUCE's standalone application makes its window, with audio at the pace of real time.
    juce::StandaloneFilterWindow window ("Kinora Vastel",
                                         juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                         nullptr, false);
    auto& holder = *window.getPluginHolder();
    auto* device = test_support::useTestAudioDevice (holder.deviceManager, true);
    ASSERT_NE (device, nullptr);
    // Filling the screen, as the test display's window manager shows it in any case.
    window.setBounds (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea);
    window.setVisible (true);
    auto& processor = productOf (holder);
    auto* editor = dynamic_cast<VirodudiAudioProcessorEditor*> (processor.getActiveEditor());
    ASSERT_NE (editor, nullptr);
    auto& hexagon = editor->getEditorComponent().getHexagon();
    auto& play = hexagon.playButton;

    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return play.isShowing() && play.isEnabled(); }, 10000));
    // The Path & Cursor page open, so that the picture shows the path with the cursor on it, and the page's
    // own Play beside the main one.
    auto& inner = editor->getEditorComponent();
    auto& pathPage = inner.getPathCursorPage();
    inner.getGeneralGui().nonAudioToggles[general::hexPanel]->triggerClick();
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return pathPage.isShowing(); }, 10000));
    // Stopped first, so that the click below is the user's Play.
    processor.parameters.getParameter ("timelineplay")->setValueNotifyingHost (0.0f);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return ! play.getToggleState(); }, 30000));
    // The editor may take a new size and scale after it shows: the button is clicked where it is once
    // that has settled: unchanged over 150 turns of a 10 ms timer, as many as the editor's own
    // timers of that period get, however slowly a loaded machine runs them.
    auto lastBounds = play.getScreenBounds();
    test_support::TimerTurns turns (10);
    int stableSince = 0;
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&]
    {
        const auto bounds = play.getScreenBounds();
        if (bounds != lastBounds)
        {
            lastBounds = bounds;
            stableSince = turns.count();
        }
        return turns.count() - stableSince > 150;
    }, 120000));

    // Where the user can click Play: a point of the button that nothing lies over (the first start's
    // tutorial box may cover part of it).
    std::optional<juce::Point<int>> playPoint;
    const auto playArea = play.getScreenBounds();
    for (int r = 0; r < playArea.getWidth() / 2 - 4 && ! playPoint; r += 4)
        for (auto offset : { juce::Point<int> (0, r), { 0, -r }, { r, 0 }, { -r, 0 } })
            if (! playPoint && juce::Desktop::getInstance().findComponentAt (playArea.getCentre() + offset) == &play)
                playPoint = playArea.getCentre() + offset;
    ASSERT_TRUE (playPoint.has_value()) << "nothing of Play can be clicked";
    const auto clickAt = *playPoint;
    ASSERT_TRUE (juce::Desktop::getInstance().getDisplays().getTotalBounds (true).contains (clickAt));
    ASSERT_TRUE (test_support::xdotool ({ "mousemove", juce::String (clickAt.x), juce::String (clickAt.y), "click", "1" }));
    // Software OpenGL (the test display's) can keep the message thread from the click for many seconds.
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return play.getToggleState(); }, 60000));
    EXPECT_TRUE (pathPage.timelineGui.buttonWidgets[timeline::play]->getToggleState());
    // The pointer rests on an empty corner of the main page, where the magnet follows the path, not the pointer.
    test_support::movePointerTo (inner.localPointToGlobal (juce::Point<int> (740, 170)));

    // The cursor moves along the path all the time, for 5 s of audio: looked at after each quarter of
    // a second of audio the device has played since the last look (a loaded machine may hold the
    // device's thread back and let it catch up in a burst, but the cursor moves with the audio, not
    // with the clock on the wall).
    constexpr juce::int64 blocksPerQuarterSecond =
        (juce::int64 (test_support::TestAudioDevice::rate / 4) + test_support::TestAudioDevice::blockSize - 1)
        / test_support::TestAudioDevice::blockSize;
    auto seen = device->blocksDelivered.load();
    auto previous = standaloneMagnet (processor);
    float travelled = 0.0f;
    for (int quarter = 1; quarter <= 20; ++quarter)
    {
        const auto due = seen + blocksPerQuarterSecond;
        ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return device->blocksDelivered.load() >= due; }, 60000))
            << "the device stopped";
        seen = device->blocksDelivered.load();
        const auto now = standaloneMagnet (processor);
        EXPECT_NE (now, previous) << "still after " << quarter << " quarters of a second of audio since Play";
        travelled += now.getDistanceFrom (previous);
        previous = now;
    }
    EXPECT_EQ (processor.bpm.load(), 0.0);
    EXPECT_GT (travelled, 1.0f) << "5 s are more than half of the 8-second pass around the hexagon";
    EXPECT_TRUE (play.getToggleState());

    const auto area = window.getScreenBounds().getIntersection (juce::Desktop::getInstance().getDisplays().getTotalBounds (true));
    const auto screen = editor_test::readScreen (area);
    ASSERT_TRUE (screen.isValid());
    EXPECT_TRUE (editor_test::writePng (screen.toImage(), "standalone-first-start-5s-after-play").existsAsFile());
}

// Started with no audio device, the standalone window's notice bar says so, why the page stands
// still and where to choose a device; once one is chosen it says what it said before.
TEST (StandaloneNoDeviceOnScreen, TheNoticeBarSaysThereIsNoDeviceAndWhereToChooseOne)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    kinora_preset_test::ScratchFolder home;
    const kinora_preset_test::ScopedHome scopedHome (home.root);

    juce::StandaloneFilterWindow window ("Kinora Vastel",
                                         juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                         nullptr, false);
    auto& holder = *window.getPluginHolder();
    // Whatever the machine has, none is open.
    holder.deviceManager.closeAudioDevice();
    window.setVisible (true);
    auto& processor = productOf (holder);
    auto* editor = dynamic_cast<VirodudiAudioProcessorEditor*> (processor.getActiveEditor());
    ASSERT_NE (editor, nullptr);

    juce::Label* notice = nullptr;
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&]
    {
        notice = editor->getDeviceNotice().getNoticeLabel();
        return notice != nullptr && notice->isShowing() && notice->getText() == StandaloneDeviceNotice::noDeviceText;
    }, 10000)) << (notice != nullptr ? notice->getText() : juce::String ("no notice bar"));
    EXPECT_TRUE (notice->getText().contains ("Settings..."));
    // Beside the smallest editor the bar still shows all of it: the label is the bar less 80 pixels
    // (its margins and "Settings..."), and JUCE squeezes a text too long for it to 70 % at most.
    const auto narrowestLabel = (float) VirodudiAudioProcessorEditor::logicalWidthNarrow * VirodudiAudioProcessorEditor::smallestScale - 80.0f;
    EXPECT_LE (notice->getFont().getStringWidthFloat (notice->getText()), narrowestLabel / 0.7f);

    test_support::pumpMessagesForTurns (10, 50);
    const auto bar = notice->getParentComponent()->getScreenBounds().getUnion (editor->getScreenBounds().withHeight (120));
    const auto area = bar.getIntersection (juce::Desktop::getInstance().getDisplays().getTotalBounds (true));
    const auto screen = editor_test::readScreen (area);
    if (screen.isValid())
        editor_test::writePng (screen.toImage(), "standalone-no-audio-device-notice");

    ASSERT_NE (test_support::useTestAudioDevice (holder.deviceManager, false), nullptr);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return notice->getText() == "Audio input is muted to avoid feedback loop"; }, 10000))
        << notice->getText();
}
