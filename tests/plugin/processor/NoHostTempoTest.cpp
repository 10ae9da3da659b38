// Without a host tempo (a standalone program, a host without a transport) everything counted in beats
// counts at 120 bpm: the synced timeline, the delays' synced times, the delay graph and the conversion
// of the times when a delay's sync is switched.
#include <gtest/gtest.h>

#include "devices/delay/DelayRig.h"
#include "panels/AudioPageRig.h"
#include "panels/DelayGraphs.h"
#include "plugin/EditorPresence.h"
#include "support/PluginFactory.h"
#include "support/TestPlayHead.h"
#include "tests/presets/KinoraPresetRig.h"

#include <functional>
#include <utility>

namespace
{
constexpr double noTempoRate = 48000.0;
constexpr int noTempoBlock = 480;

// How a play head without a tempo is given to the processor.
struct TempoLessHost
{
    const char* name;
    std::function<void (PluginAudioProcessor&, TestPlayHead&)> attach;
};

const TempoLessHost tempoLessHosts[] {
    { "no play head", [] (PluginAudioProcessor& p, TestPlayHead&) { p.setPlayHead (nullptr); } },
    // What JUCE's standalone player reports: a running sample count, no tempo, no musical position.
    { "a position without a tempo", [] (PluginAudioProcessor& p, TestPlayHead& h)
      {
          h.setTimeInSamples (0).setTimeInSeconds (0.0).setPlaying (false);
          p.setPlayHead (&h);
      } },
    { "a tempo of 0", [] (PluginAudioProcessor& p, TestPlayHead& h)
      {
          h.setBpm (0.0).setTimeInSamples (0).setPlaying (true);
          p.setPlayHead (&h);
      } },
};

void processSilence (PluginAudioProcessor& processor, TestPlayHead& playHead, int numBlocks)
{
    juce::AudioBuffer<float> buffer (2, noTempoBlock);
    juce::MidiBuffer midi;
    for (int i = 0; i < numBlocks; ++i)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        playHead.advance (noTempoBlock);
    }
}
} // namespace

TEST (PlayWithoutHostTempo, TheWelcomePathPlaysAtOnceAndOnePassOfItsFourBarsLastsEightSeconds)
{
    // A first start: the welcome preset, whose drawn path plays along a synced 4/1 timeline.
    kinora_preset_test::ScratchFolder home;
    const kinora_preset_test::ScopedHome scopedHome (home.root);

    for (const auto& host : tempoLessHosts)
    {
        SCOPED_TRACE (host.name);
        auto processor = test_support::makeProcessor();
        TestPlayHead playHead;
        host.attach (*processor, playHead);
        processor->setRateAndBufferSizeDetails (noTempoRate, noTempoBlock);
        processor->prepareToPlay (noTempoRate, noTempoBlock);

        ASSERT_EQ (processor->parameters.getRawParameterValue ("timelineplay")->load(), 1.0f);
        ASSERT_EQ (processor->parameters.getRawParameterValue ("timelinesync")->load(), 1.0f);
        ASSERT_EQ ((int) processor->parameters.getRawParameterValue ("timelinesyncValue")->load(),
                   (int) zod::parameters::sync_divisions::k4_1);

        // The loaded path and timeline settings are taken over in the first blocks, each re-aligning the
        // path to its start; from the fourth block (30 ms) on it plays.
        auto& engine = *processor->virodudiProcessor;
        processSilence (*processor, playHead, 3);
        ASSERT_TRUE (engine.hasDrawPath());
        const auto first = engine.getMagnetPosition().first;

        // 8 s at 120 bpm: 800 blocks of 480 samples. The cursor moves on every block until it is back
        // where the pass began.
        constexpr int blocksPerPass = (int) (8.0 * noTempoRate) / noTempoBlock;
        auto previous = first;
        int firstReturn = -1, stillBlocks = 0;
        for (int k = 1; k <= blocksPerPass + 10 && firstReturn < 0; ++k)
        {
            processSilence (*processor, playHead, 1);
            const auto now = engine.getMagnetPosition().first;
            stillBlocks += now == previous ? 1 : 0;
            if (now == first)
                firstReturn = k;
            previous = now;
        }

        EXPECT_EQ (stillBlocks, 0) << "the cursor moves on every block";
        EXPECT_EQ (firstReturn, blocksPerPass) << "one pass lasts 8 s";
    }
}

TEST (PlayWithoutHostTempo, SyncedDelayTimesPlayAt120BpmAndTheGraphAndTheSyncSwitchAgree)
{
    namespace sd = zod::parameters::sync_divisions;
    struct Division
    {
        const char* name;
        int index;
        double ms; // at 120 bpm
    };
    const Division divisions[] {
        { "1/8", sd::k1_8, 250.0 },
        { "1/4 dotted", sd::k1_4d, 750.0 },
        { "1/1", sd::k1_1, 2000.0 },
    };

    for (const auto& host : tempoLessHosts)
        for (const auto& d : divisions)
        {
            SCOPED_TRACE (testing::Message() << host.name << ", " << d.name);

            // The audio: the echo of an impulse arrives where 120 bpm puts the division.
            delay_test::DelayRig rig;
            // The graph is part of an editor, which is open while the blocks run.
            const EditorPresence editor (*rig.processor);
            rig.playHead.info.setBpm (juce::nullopt);
            host.attach (*rig.processor, rig.playHead);
            rig.setDelay ("sync", 1.0f);
            rig.setDelay ("timeLeftSync", (float) d.index);
            rig.setDelay ("linkTime", 1.0f);
            rig.setDelay ("timeOffset", 0.0f);
            rig.setDelay ("timeLeft", 1000.0f); // the free time, which must not play
            rig.setDelay ("repitch", 0.0f);
            rig.setDelay ("feedbackLeft", 0.0f);
            rig.prepare();
            rig.warmUp();

            const auto out = rig.run (rig.impulse (d.ms * 0.001 + 0.2));
            const auto expected = (size_t) rig.samplesForMs (d.ms);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (delay_test::onsetIndex (out.channel (ch), 0, out.size()), expected) << "channel " << ch;

            // The graph: the echoes' bars at the division's multiples in bars of 120 bpm (with some
            // feedback, so the span grows past the first echo and shows it inside).
            rig.setDelay ("feedbackLeft", 0.5f);
            rig.warmUp (0.1);
            DelayGraph graph (*rig.processor);
            graph.setBounds (0, 0, 428, 341);
            auto image = editor_test::blankImage (graph.getWidth(), graph.getHeight(), juce::Colour (0xff2c2e37));
            {
                juce::Graphics g (image);
                graph.paintEntireComponent (g, false);
            }
            if (&host == &tempoLessHosts[0])
                editor_test::writePng (image, juce::String ("delay-graph-without-host-tempo-") + (d.index == sd::k1_8 ? "1-8" : d.index == sd::k1_4d ? "1-4d" : "1-1"));
            const auto& taps = graph.getTaps (0, 0);
            ASSERT_GE (taps.size(), 3u);
            const auto bars = (float) (d.ms / 2000.0);
            const auto width = graph.getLeftArea().getWidth();
            EXPECT_NEAR (taps[1].left, width * bars / graph.getSpan() - 1.0f, 1.0f);
            EXPECT_NEAR (taps[2].left, width * 2.0f * bars / graph.getSpan() - 1.0f, 1.0f);
        }

    // The sync switch, with no tempo reported: switching sync off gives the division's length at
    // 120 bpm, and switching it back on finds the division again.
    for (const auto& d : divisions)
    {
        SCOPED_TRACE (d.name);
        audio_page_test::PageRig page ({ { "delaysync0", 1.0f }, { "delaylinkTime0", 1.0f },
                                         { "delaytimeLeftSync0", (float) d.index }, { "delaytimeLeft0", 1000.0f } });
        ASSERT_EQ (page.rig.processor->bpm.load(), 0.0);
        auto& syncSwitch = *page.page().delayOneGui.buttonWidgets[delay::sync];

        // The converted time reaches the parameter through an asynchronous slider write.
        audio_page_test::PageRig::click (syncSwitch);
        test_support::pumpMessagesUntil ([&] { return page.get ("delaytimeLeft0") != 1000.0f; });
        EXPECT_EQ (page.get ("delaysync0"), 0.0f);
        EXPECT_NEAR (page.get ("delaytimeLeft0"), d.ms, 0.01);

        page.set ("delaytimeLeftSync0", 1.0f);
        audio_page_test::PageRig::click (syncSwitch);
        test_support::pumpMessagesUntil ([&] { return page.get ("delaytimeLeftSync0") != 1.0f; });
        EXPECT_EQ (page.get ("delaysync0"), 1.0f);
        EXPECT_EQ (page.get ("delaytimeLeftSync0"), (float) d.index);
    }
}
