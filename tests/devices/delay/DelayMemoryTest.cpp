// A delay holds the memory its times in use reach, not the longest any setting could: the knobs,
// their modulation ranges, the tempo that counts, ping-pong's sums and reverse chunks. When a time
// outgrows it while the delay runs, the delay moves into longer memory and sounds exactly as one that
// had it from the start; the reverse heads exist only while reverse is on.
#include <gtest/gtest.h>

#include "devices/delay/DelayRig.h"

#include <functional>

using delay_test::DelayRig;
using delay_test::onsetIndex;

namespace
{
namespace sd = zod::parameters::sync_divisions;

double capacityMs (int samples, const DelayRig& rig) { return samples * 1000.0 / rig.sampleRate; }

// Settings as a preset or a restored state brings them: the smoothers rest on them from the first block.
void settle (DelayRig& rig) { rig.device().parameters.forceUpdate(); }

// Runs `blocks` blocks of the input from `from` on, calling `event` with each block's index first.
delay_test::Stereo renderBlocks (DelayRig& rig, const std::vector<float>& input, const std::function<void (int)>& event)
{
    delay_test::Stereo out;
    const auto block = (size_t) rig.blockSize;
    for (size_t from = 0, b = 0; from < input.size(); from += block, ++b)
    {
        event ((int) b);
        const std::vector<float> part (input.begin() + (long) from, input.begin() + (long) juce::jmin (input.size(), from + block));
        const auto result = rig.run (part);
        out.left.insert (out.left.end(), result.left.begin(), result.left.end());
        out.right.insert (out.right.end(), result.right.begin(), result.right.end());
    }
    return out;
}

std::vector<float> noiseBursts (size_t length, std::uint32_t seed)
{
    std::vector<float> x (length, 0.0f);
    for (size_t i = 0; i < length; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        // 100 ms of noise every 700 ms.
        x[i] = i % 33600 < 4800 ? ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.6f : 0.0f;
    }
    return x;
}
} // namespace

TEST (DelayMemory, HoldsWhatTheTimesInUseReach)
{
    const auto normalisedTime = [] (DelayRig& rig, float ms)
    { return rig.processor->parameters.getParameter ("delaytimeLeft0")->convertTo0to1 (ms); };

    struct ReachCase
    {
        const char* name;
        double hostBpm; // 0: none reported
        std::function<void (DelayRig&)> settings;
        // What every line and tape holds: at least the time, the tape modulation (50 ms times the depth
        // squared) and, with linked times, the offset either way; at most a tenth more, a tenth of a second
        // and a step of 1024 samples (21.3 ms).
        double lowestMs, highestMs;
        double lowestChunkMs, highestChunkMs; // what the reverse heads hold (0: none)
    };
    const ReachCase cases[] {
        { "synced 1/8, no host tempo: 250 ms at 120 bpm", 0.0,
          [] (DelayRig& rig) { rig.setDelay ("sync", 1.0f); rig.setDelay ("timeLeftSync", (float) sd::k1_8); },
          250.0, 397.0, 0.0, 0.0 },
        { "1/8, full modulation depth and the right side 40 ms later", 0.0,
          [] (DelayRig& rig)
          {
              rig.setDelay ("sync", 1.0f);
              rig.setDelay ("timeLeftSync", (float) sd::k1_8);
              rig.setDelay ("modDepth", 1.0f);
              rig.setDelay ("timeOffset", 40.0f);
          },
          340.0, 496.0, 0.0, 0.0 },
        { "1/8, half the depth and the left side 20 ms later", 0.0,
          [] (DelayRig& rig)
          {
              rig.setDelay ("sync", 1.0f);
              rig.setDelay ("timeLeftSync", (float) sd::k1_8);
              rig.setDelay ("modDepth", 0.5f);
              rig.setDelay ("timeOffset", -20.0f);
          },
          282.5, 433.0, 0.0, 0.0 },
        { "1/8 with the depth modulated up to full", 0.0,
          [] (DelayRig& rig)
          {
              rig.setDelay ("sync", 1.0f);
              rig.setDelay ("timeLeftSync", (float) sd::k1_8);
              const auto destination = juce::String ((int) delay::modDepth);
              rig.set ("assignationAssign" + destination, 1.0f);
              rig.set ("assignationMin" + destination, 0.0f);
              rig.set ("assignationMax" + destination, 1.0f);
          },
          300.0, 452.0, 0.0, 0.0 },
        { "free 5 s", 0.0,
          [] (DelayRig& rig) { rig.setDelay ("sync", 0.0f); rig.setDelay ("timeLeft", 5000.0f); rig.setDelay ("timeRight", 5000.0f); },
          5000.0, 5622.0, 0.0, 0.0 },
        { "synced 1/1 at 60 bpm: 4 s", 60.0,
          [] (DelayRig& rig) { rig.setDelay ("sync", 1.0f); rig.setDelay ("timeLeftSync", (float) sd::k1_1); },
          4000.0, 4522.0, 0.0, 0.0 },
        { "synced 1/1 at a host's 10 bpm: the free 700 ms", 10.0,
          [] (DelayRig& rig) { rig.setDelay ("sync", 1.0f); rig.setDelay ("timeLeftSync", (float) sd::k1_1); rig.setDelay ("timeLeft", 700.0f); rig.setDelay ("timeRight", 700.0f); },
          700.0, 892.0, 0.0, 0.0 },
        { "separate times and ping-pong: 2 s and 1 s", 0.0,
          [] (DelayRig& rig)
          {
              rig.setDelay ("sync", 0.0f);
              rig.setDelay ("linkTime", 0.0f);
              rig.setDelay ("pingpong", 1.0f);
              rig.setDelay ("timeLeft", 2000.0f);
              rig.setDelay ("timeRight", 1000.0f);
          },
          3000.0, 4522.0, 0.0, 0.0 },
        { "reversed 1.2 s", 0.0,
          [] (DelayRig& rig) { rig.setDelay ("sync", 0.0f); rig.setDelay ("reverse", 1.0f); rig.setDelay ("timeLeft", 1200.0f); rig.setDelay ("timeRight", 1200.0f); },
          1250.0, 1740.0, 1200.0, 1625.0 },
        { "a 200 ms knob with a modulation range up to 4 s", 0.0,
          [normalisedTime] (DelayRig& rig)
          {
              rig.setDelay ("sync", 0.0f);
              rig.setDelay ("timeLeft", 200.0f);
              rig.setDelay ("timeRight", 200.0f);
              const auto destination = juce::String ((int) delay::timeLeft);
              rig.set ("assignationAssign" + destination, 1.0f);
              rig.set ("assignationMin" + destination, 0.0f);
              rig.set ("assignationMax" + destination, normalisedTime (rig, 4000.0f));
          },
          4050.0, 5230.0, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DelayRig rig;
        c.settings (rig);
        settle (rig);
        if (c.hostBpm > 0.0)
        {
            // A host that has reported its tempo before.
            rig.playHead.setBpm (c.hostBpm);
            rig.processor->bpm.store (c.hostBpm);
        }
        else
        {
            rig.playHead.info.setBpm (juce::nullopt);
        }
        rig.playHead.setPlaying (true);
        rig.prepare();
        rig.warmUp (0.2);

        EXPECT_FALSE (rig.device().isMemoryChanging()) << "nothing grows for the times set before prepare";
        const auto held = capacityMs (rig.device().getDelayCapacity(), rig);
        EXPECT_GE (held, c.lowestMs);
        EXPECT_LE (held, c.highestMs);
        const auto chunk = capacityMs (rig.device().getChunkCapacity(), rig);
        EXPECT_GE (chunk, c.lowestChunkMs);
        EXPECT_LE (chunk, c.highestChunkMs);
    }
}

TEST (DelayMemory, SettingsChangedWhileRunningAreReachedThoughTheTimesPlayedStay)
{
    // The time is driven by a modulation source held at the bottom of its range (silent input), so the
    // times each block plays stay short; what the settings could reach grows, block after block
    // unchanged otherwise, and the memory follows it.
    const auto normalised = [] (DelayRig& rig, const juce::String& id, float value)
    { return rig.processor->parameters.getParameter (id)->convertTo0to1 (value); };
    const auto assign = [normalised] (DelayRig& rig, delay::Sliders slider, float highest)
    {
        const auto destination = juce::String ((int) slider);
        rig.set ("assignationAssign" + destination, 1.0f);
        rig.set ("assignationMin" + destination, 0.0f);
        rig.set ("assignationMax" + destination, normalised (rig, "delay" + juce::String (slider == delay::timeLeft ? "timeLeft0" : "timeLeftSync0"), highest));
    };

    struct ChangeCase
    {
        const char* name;
        bool synced;
        std::function<void (DelayRig&)> change;
        double lowestMs; // what the memory holds at least after the change
    };
    const ChangeCase cases[] {
        { "the range's end turned up to 4 s", false,
          [normalised] (DelayRig& rig)
          { rig.set ("assignationMax" + juce::String ((int) delay::timeLeft), normalised (rig, "delaytimeLeft0", 4000.0f)); },
          4000.0 },
        { "the range's start turned up to 2 s", false,
          [normalised] (DelayRig& rig)
          { rig.set ("assignationMin" + juce::String ((int) delay::timeLeft), normalised (rig, "delaytimeLeft0", 2000.0f)); },
          2000.0 },
        { "the knob turned up to 3 s", false, [] (DelayRig& rig) { rig.setDelay ("timeLeft", 3000.0f); }, 3000.0 },
        { "the host's tempo down from 120 to 30 bpm at 1/8", true, [] (DelayRig& rig) { rig.playHead.setBpm (30.0); }, 1000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DelayRig rig;
        rig.setDelay ("sync", c.synced ? 1.0f : 0.0f);
        rig.setDelay ("timeLeft", 200.0f);
        rig.setDelay ("timeRight", 200.0f);
        rig.setDelay ("timeLeftSync", (float) sd::k1_8);
        assign (rig, c.synced ? delay::timeLeftSync : delay::timeLeft, c.synced ? (float) sd::k1_8 : 200.0f);
        settle (rig);
        rig.playHead.setBpm (120.0).setPlaying (true);
        rig.processor->bpm.store (120.0);
        rig.prepare();
        rig.warmUp (0.2);
        ASSERT_LT (capacityMs (rig.device().getDelayCapacity(), rig), 900.0) << "short memory for the settings before";

        c.change (rig);
        rig.warmUp (0.2);
        EXPECT_GE (capacityMs (rig.device().getDelayCapacity(), rig), c.lowestMs);
    }
}

TEST (DelayMemory, TurningTheDepthAndOffsetUpFitsTheSpare)
{
    // A delay sized without modulation or offset keeps room for both in its spare: turned to full depth
    // (50 ms) and a 40 ms offset, a re-pitched read reaches 90 ms further, within the tenth of a second
    // to spare; ping-pong's 2 x 90 ms, from 450 ms on, within that and a tenth of its sum. Nothing waits
    // for memory, so no read is held or stops short. (Shorter ping-pong times move into longer memory,
    // their glides held meanwhile, as a time turned up does.)
    struct FitCase
    {
        bool pingPong;
        float time;
    };
    const FitCase cases[] { { false, 1.0f }, { false, 250.0f }, { false, 1000.0f }, { false, 5000.0f },
                            { true, 450.0f }, { true, 1000.0f }, { true, 5000.0f } };
    for (const auto& [pingPong, time] : cases)
    {
        SCOPED_TRACE (juce::String (time) + " ms" + (pingPong ? ", ping-pong" : ""));
        DelayRig rig;
        rig.setDelay ("sync", 0.0f);
        rig.setDelay ("repitch", 1.0f);
        rig.setDelay ("pingpong", pingPong ? 1.0f : 0.0f);
        rig.setDelay ("timeLeft", time);
        rig.setDelay ("modDepth", 0.0f);
        rig.setDelay ("timeOffset", 0.0f);
        settle (rig);
        rig.playHead.setPlaying (true);
        rig.prepare();
        rig.warmUp (0.1);
        const auto before = rig.device().getDelayCapacity();

        rig.setDelay ("modDepth", 1.0f);
        rig.setDelay ("timeOffset", 40.0f);
        bool moved = false;
        for (int b = 0; b < 40; ++b)
        {
            rig.run (std::vector<float> ((size_t) rig.blockSize, 0.1f));
            moved = moved || rig.device().isMemoryChanging();
        }
        EXPECT_FALSE (moved);
        EXPECT_EQ (rig.device().getDelayCapacity(), before);
    }
}

TEST (DelayMemory, MovingIntoLongerMemoryChangesNothingThatPlays)
{
    // Mono, so the right time plays no part in the sound, but it counts for the memory: turning it up
    // makes every line, tape and reverse head move into longer memory while the left time plays on.
    // The output must be exactly that of a delay whose right time stays, at every phase of the grains,
    // the tape's glide and the reversed chunks' captures, with feedback carrying the history along.
    struct MoveCase
    {
        const char* name;
        bool repitch, reverse;
    };
    const MoveCase cases[] {
        { "crossfading", false, false },
        { "re-pitched", true, false },
        { "reversed", false, true },
    };
    // Each past the memory the one before it left (a tenth more and a tenth of a second).
    const float rightTimes[] { 600.0f, 1000.0f, 1500.0f, 2200.0f, 3000.0f, 4000.0f, 5000.0f };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::array<delay_test::Stereo, 2> outputs;
        int moves = 0;

        for (int growing = 0; growing < 2; ++growing)
        {
            DelayRig rig (48000.0, 256, 1);
            rig.setDelay ("sync", 0.0f);
            rig.setDelay ("linkTime", 0.0f);
            rig.setDelay ("repitch", c.repitch ? 1.0f : 0.0f);
            rig.setDelay ("reverse", c.reverse ? 1.0f : 0.0f);
            rig.setDelay ("timeLeft", 430.0f);
            rig.setDelay ("timeRight", 300.0f);
            rig.setDelay ("feedbackLeft", 0.6f);
            rig.setDelay ("modDepth", 0.3f);
            settle (rig);
            rig.playHead.setPlaying (true).setTimeInSamples (0);
            rig.prepare();
            const auto before = rig.device().getDelayCapacity();

            // A move every 0.35 s, each into memory for a longer right time.
            outputs[(size_t) growing] = renderBlocks (rig, noiseBursts (48000 * 5, 11), [&] (int b)
            {
                if (growing == 1 && b > 0 && b % 67 == 0 && b / 67 <= (int) std::size (rightTimes))
                    rig.setDelay ("timeRight", rightTimes[b / 67 - 1]);
                if (growing == 1 && rig.device().isMemoryChanging())
                    ++moves;
            });

            if (growing == 1)
            {
                EXPECT_GT (rig.device().getDelayCapacity(), before);
                EXPECT_GE (rig.device().getDelayCapacity(), rig.samplesForMs (5000.0));
                if (c.reverse)
                    EXPECT_GE (rig.device().getChunkCapacity(), rig.samplesForMs (5000.0));
            }
        }

        EXPECT_GE (moves, (int) std::size (rightTimes)) << "each turn of the right time moved the memory";
        ASSERT_EQ (outputs[0].size(), outputs[1].size());
        size_t differing = 0, first = outputs[0].size();
        for (size_t i = 0; i < outputs[0].size(); ++i)
            if (std::memcmp (&outputs[0].left[i], &outputs[1].left[i], sizeof (float)) != 0)
            {
                ++differing;
                first = juce::jmin (first, i);
            }
        EXPECT_EQ (differing, 0u) << "first at sample " << first;
        EXPECT_GT (delay_test::peakMagnitude (outputs[0].left, 48000 * 4, outputs[0].size()), 0.01f);
    }
}

TEST (DelayMemory, ALongerTimeHearsTheHistoryTheMemoryHeld)
{
    // The host's tempo falls from 120 to 30 bpm: a crossfading delay at 1/8 goes from 250 ms to 1 s at
    // its next grain, past the 0.38 s its memory held. What it heard in that time is still there: the
    // output is that of a delay that had memory for 2 s from the start (a mono one's right time at
    // 1/1), given input that starts within that time.
    std::array<delay_test::Stereo, 2> outputs;
    std::array<int, 2> capacitiesBefore {}, capacitiesAfter {};
    for (int reference = 0; reference < 2; ++reference)
    {
        DelayRig rig (48000.0, 256, 1);
        rig.setDelay ("sync", 1.0f);
        rig.setDelay ("linkTime", 0.0f);
        rig.setDelay ("repitch", 0.0f);
        rig.setDelay ("timeLeftSync", (float) sd::k1_8);
        rig.setDelay ("timeRightSync", reference == 1 ? (float) sd::k1_1 : (float) sd::k1_8);
        rig.setDelay ("feedbackLeft", 0.6f);
        settle (rig);
        rig.playHead.setBpm (120.0).setPlaying (true);
        rig.processor->bpm.store (120.0);
        rig.prepare();
        capacitiesBefore[(size_t) reference] = rig.device().getDelayCapacity();

        // Input from 0.85 s on; the tempo falls at block 196 (1.045 s), a few blocks before the next
        // grain boundary at 1.114 s (grains of 4458 samples from the start).
        auto input = noiseBursts (48000 * 5, 13);
        std::fill (input.begin(), input.begin() + 33600, 0.0f);
        input.insert (input.begin(), 7200, 0.0f);
        input.resize (48000 * 5);
        outputs[(size_t) reference] = renderBlocks (rig, input, [&] (int b) { if (b == 196) rig.playHead.setBpm (30.0); });
        capacitiesAfter[(size_t) reference] = rig.device().getDelayCapacity();
    }

    EXPECT_LT (capacitiesBefore[0], 48000) << "less than the new 1 s at first";
    EXPECT_GE (capacitiesBefore[1], 96000);
    EXPECT_GE (capacitiesAfter[0], 48000);
    for (size_t i = 0; i < outputs[0].size(); ++i)
        ASSERT_EQ (outputs[0].left[i], outputs[1].left[i]) << "sample " << i;
    EXPECT_GT (delay_test::peakMagnitude (outputs[0].left, 48000 * 2, 48000 * 3), 0.01f);
}

TEST (DelayMemory, PingPongKeepsWhatItHeardWhileItsSumsGrow)
{
    // Crossfading ping-pong at 1/8 and 1/8 (250 ms each at 120 bpm): an impulse, and 600 ms later the
    // host's tempo falls to 30 bpm. Line B, which holds the input for both sides, grows past 2 s and
    // still holds the impulse: it comes back on the left after the new 1 s and on the right after both
    // times, 2 s.
    DelayRig rig (48000.0, 256, 2);
    rig.setDelay ("sync", 1.0f);
    rig.setDelay ("linkTime", 0.0f);
    rig.setDelay ("pingpong", 1.0f);
    rig.setDelay ("repitch", 0.0f);
    rig.setDelay ("timeLeftSync", (float) sd::k1_8);
    rig.setDelay ("timeRightSync", (float) sd::k1_8);
    rig.setDelay ("feedbackLeft", 0.0f);
    rig.setDelay ("feedbackRight", 0.0f);
    settle (rig);
    rig.playHead.setBpm (120.0).setPlaying (true);
    rig.prepare();
    rig.warmUp (0.5);
    EXPECT_LT (rig.device().getDelayCapacity(), 96000);

    std::vector<float> input ((size_t) rig.samplesFor (3.0), 0.0f);
    input[0] = 1.0f;
    const auto change = (size_t) rig.samplesFor (0.6) / 256;
    const auto out = renderBlocks (rig, input, [&] (int b) { if ((size_t) b == change) rig.playHead.setBpm (30.0); });

    EXPECT_GE (rig.device().getDelayCapacity(), 96000);
    const auto after = (size_t) rig.samplesFor (0.7);
    EXPECT_EQ (onsetIndex (out.left, after, out.size()), (size_t) rig.samplesFor (1.0));
    EXPECT_EQ (onsetIndex (out.right, after, out.size()), (size_t) rig.samplesFor (2.0));
}

TEST (DelayMemory, ReverseHeadsExistOnlyWhileReverseIsOn)
{
    DelayRig rig (48000.0, 512, 2);
    rig.setDelay ("sync", 0.0f);
    rig.setDelay ("timeLeft", 400.0f);
    rig.setDelay ("timeRight", 400.0f);
    settle (rig);
    rig.playHead.setPlaying (true);
    rig.prepare();
    EXPECT_EQ (rig.device().getChunkCapacity(), 0) << "no heads with reverse off";

    const auto waitUntilSettled = [&rig]
    {
        // Memory handed back goes to the worker with the next block, and the worker frees it in its own time.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        while (rig.device().isMemoryChanging() && juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            rig.warmUp (0.01);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        EXPECT_FALSE (rig.device().isMemoryChanging());
    };

    for (int round = 0; round < 2; ++round)
    {
        rig.setDelay ("reverse", 1.0f);
        rig.warmUp (0.05);
        EXPECT_GE (rig.device().getChunkCapacity(), rig.samplesForMs (400.0));

        // The reversed chunks play: an impulse comes back mirrored in the next chunk.
        const auto out = rig.run (rig.impulse (1.0));
        EXPECT_GT (delay_test::peakMagnitude (out.left, 1, out.size()), 0.1f);

        rig.setDelay ("reverse", 0.0f);
        rig.warmUp (0.05);
        EXPECT_EQ (rig.device().getChunkCapacity(), 0);
        waitUntilSettled();
    }
}
