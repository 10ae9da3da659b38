// A time turned past the memory a delay holds, or a synced one whose host slows down, while the
// background worker is late (held here for 32 blocks of 64 samples): nothing steps. A crossfading delay keeps its old time until the memory is
// there, then crossfades into the new one; history the old memory could not keep is silence, and the
// echo fades in where the kept history begins. A re-pitched delay's glide holds where the memory ends
// and goes on once it is there. Measured on a 220 Hz sine: the largest second difference of the
// output stays within 1.5 times that of the steady echoes before the change.
#include <gtest/gtest.h>

#include "devices/delay/DelayRig.h"

#include <cmath>
#include <cstring>

using delay_test::DelayRig;

namespace
{
constexpr int lateBlockSize = 64;
constexpr int lateBlocks = 32;

// A 220 Hz sine at 0.5 that fades in over its first 0.1 s, so that its own start makes no edge.
float lateSine (int i, double rate)
{
    const auto fade = juce::jmin (1.0, (double) i / (0.1 * rate));
    return (float) (0.5 * fade * std::sin (juce::MathConstants<double>::twoPi * 220.0 * (double) i / rate));
}

struct LateRig
{
    // Free times of 300 ms, or a synced 1/8 at 120 bpm (250 ms).
    LateRig (bool repitch, bool synced) : rig (48000.0, lateBlockSize, 2)
    {
        rig.setDelay ("sync", synced ? 1.0f : 0.0f);
        rig.setDelay ("timeLeftSync", (float) zod::parameters::sync_divisions::k1_8);
        rig.setDelay ("repitch", repitch ? 1.0f : 0.0f);
        rig.setDelay ("timeLeft", 300.0f);
        rig.setDelay ("timeRight", 300.0f);
        rig.setDelay ("feedbackLeft", 0.5f);
        rig.setDelay ("modDepth", 0.0f);
        rig.device().parameters.forceUpdate();
        rig.playHead.setBpm (120.0).setPlaying (true);
        rig.processor->bpm.store (120.0);
        rig.prepare();
    }

    // One block of the sine through processBlock, without waiting for the worker.
    void block()
    {
        juce::AudioBuffer<float> buffer (2, lateBlockSize);
        for (int i = 0; i < lateBlockSize; ++i)
            buffer.setSample (0, i, lateSine (played + i, rig.sampleRate));
        buffer.copyFrom (1, 0, buffer, 0, 0, lateBlockSize);
        juce::MidiBuffer midi;
        rig.processor->processBlock (buffer, midi);
        rig.playHead.advance (lateBlockSize);
        played += lateBlockSize;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < lateBlockSize; ++i)
                out[(size_t) ch].push_back (buffer.getSample (ch, i));
    }

    DelayRig rig;
    int played = 0;
    std::array<std::vector<float>, 2> out;
};

double largestSecondDifference (const std::vector<float>& x, size_t from, size_t to)
{
    double largest = 0.0;
    for (size_t i = juce::jmax ((size_t) 1, from); i + 1 < juce::jmin (to, x.size()); ++i)
        largest = juce::jmax (largest, std::abs ((double) x[i + 1] - 2.0 * x[i] + x[i - 1]));
    return largest;
}
} // namespace

TEST (DelayLateMemory, ATimeBeyondTheMemoryNeverSteps)
{
    struct LateCase
    {
        const char* name;
        bool repitch, synced;
        double newMs; // the time after the change
    };
    const LateCase cases[] {
        { "crossfading, 300 ms turned to 3 s", false, false, 3000.0 },
        { "crossfading, synced 1/8 as the host's tempo falls from 120 to 30 bpm", false, true, 1000.0 },
        { "re-pitched, 300 ms turned to 3 s", true, false, 3000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // `late` changes the time one block before a grain boundary; `steady` keeps it.
        LateRig late (c.repitch, c.synced), steady (c.repitch, c.synced);
        const auto grain = (int) (late.rig.sampleRate * 4096.0 / 44100.0);
        const auto change = (grain * 9) / lateBlockSize * lateBlockSize - lateBlockSize; // about 0.83 s in
        while (late.played < change)
        {
            late.block();
            steady.block();
        }
        ASSERT_LT (late.rig.device().getDelayCapacity(), late.rig.samplesForMs (c.newMs));

        if (c.synced)
        {
            late.rig.playHead.setBpm (30.0);
        }
        else
        {
            late.rig.setDelay ("timeLeft", (float) c.newMs);
            late.rig.setDelay ("timeRight", (float) c.newMs);
        }
        juce::SharedResourcePointer<RingMemoryWorker> worker;
        worker->whileIdle ([&]
        {
            for (int b = 0; b < lateBlocks; ++b)
            {
                late.block();
                steady.block();
            }
        });

        if (! c.repitch)
        {
            // Until the memory is there the first grain plays the old time, exactly.
            for (int ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < late.out[(size_t) ch].size(); ++i)
                    ASSERT_EQ (std::memcmp (&late.out[(size_t) ch][i], &steady.out[(size_t) ch][i], sizeof (float)), 0)
                        << "channel " << ch << " sample " << i << ": " << late.out[(size_t) ch][i] << " against "
                        << steady.out[(size_t) ch][i];
        }

        // The worker in its own time again; long enough for the 3 s echoes of kept history to return.
        while (late.played < change + late.rig.samplesFor (4.5))
        {
            late.block();
            late.rig.waitForMemory();
        }
        EXPECT_GE (late.rig.device().getDelayCapacity(), late.rig.samplesForMs (c.newMs));

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& x = late.out[(size_t) ch];
            const auto steadyLargest = largestSecondDifference (x, (size_t) late.rig.samplesFor (0.5), (size_t) change);
            const auto afterLargest = largestSecondDifference (x, (size_t) change, x.size());
            EXPECT_GT (steadyLargest, 1.0e-4);
            EXPECT_LE (afterLargest, 1.5 * steadyLargest) << "channel " << ch;
            // The echoes of the new time came back.
            EXPECT_GT (delay_test::peakMagnitude (x, x.size() - (size_t) late.rig.samplesFor (0.5), x.size()), 0.05f);
        }
    }
}
