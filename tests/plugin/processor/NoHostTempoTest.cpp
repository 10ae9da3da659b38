// Without a host tempo (a standalone program, a host without a transport) the synced timeline plays at
// 120 bpm, and the delay graph shows the times that play in bars of 120 bpm.
#include <gtest/gtest.h>

#include "panels/DelayGraphs.h"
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

TEST (PlayWithoutHostTempo, DelayGraphDrawsTheFreeTimesInBarsOf120Bpm)
{
    // Delay A synced (its default) with a free time of 500 ms: without a tempo the free time plays, a
    // quarter of a 2-second bar at 120 bpm.
    for (const auto& host : tempoLessHosts)
    {
        SCOPED_TRACE (host.name);
        auto processor = test_support::makeProcessor();
        // The graph is part of an editor, which is open while the blocks run.
        const EditorPresence editor (*processor);
        TestPlayHead playHead;
        host.attach (*processor, playHead);
        for (const auto& [id, value] : { std::pair<const char*, float> { "delaytimeLeft0", 500.0f },
                                         { "delayrepitch0", 0.0f },
                                         { "delayfeedbackLeft0", 0.5f },
                                         { "delayindividualBypass1", 0.0f } })
        {
            auto* parameter = processor->parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        ASSERT_EQ (processor->parameters.getRawParameterValue ("delaysync0")->load(), 1.0f);
        processor->setRateAndBufferSizeDetails (noTempoRate, noTempoBlock);
        processor->prepareToPlay (noTempoRate, noTempoBlock);
        processSilence (*processor, playHead, 20);

        DelayGraph graph (*processor);
        graph.setBounds (0, 0, 428, 341);
        juce::Image image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
        juce::Graphics g (image);
        graph.paint (g);

        // Echoes at 1/4, 2/4, 3/4 ... bar: the span grows to hold those louder than -48 dB.
        const auto& taps = graph.getTaps (0, 0);
        ASSERT_GE (taps.size(), 3u);
        const auto width = graph.getLeftArea().getWidth();
        EXPECT_NEAR (taps[1].left, width * 0.25f / graph.getSpan() - 1.0f, 1.0f);
        EXPECT_NEAR (taps[2].left, width * 0.5f / graph.getSpan() - 1.0f, 1.0f);
        EXPECT_TRUE (graph.getTaps (1, 0).empty()) << "delay B is off";
    }
}
