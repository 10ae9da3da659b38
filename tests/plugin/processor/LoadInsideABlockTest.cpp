// A host's state load runs on its own thread, beside the audio thread's blocks: it can begin while a
// block is half done. That block must play to its end as it would have had the load come just after
// it, and every block after must sound the same too: the load's fade starts cleanly at the next block.
// Here the load is made from inside the block on purpose, by a device standing in for delay A (the
// first device of the chain), after the block's modulations were made and before the other devices
// read their settings; and from another thread, started while the block runs.
#include <gtest/gtest.h>

#include "plugin/processor/ProcessorRig.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

using processor_test::ProcessorRig;

namespace load_inside_a_block_test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Passes the block through; once given a load, makes it in the middle of the next block.
struct LoadingDevice : public PluginAudioProcessor::Device
{
    void process (const juce::dsp::ProcessContextReplacing<float>&) override
    {
        if (auto load = std::exchange (loadInsideTheBlock, nullptr))
            load();
    }
    bool isBypassed() override { return false; }
    void reset() override {}

    std::function<void()> loadInsideTheBlock;
};

// The reverb's mix, the destination the cases assign: the reverb runs after the stand-in.
const juce::String reverbMix ("36");

struct Assignment
{
    int macro; // -1: none
    float minimum, maximum;
};

struct LoadCase
{
    const char* name;
    Assignment before, after;
    float reverbMixBefore, reverbMixAfter;
};

const LoadCase loadCases[] = {
    // A minimum and maximum of 0 hold the mix at 0 whatever the macro does; without the assignment it is 1.
    { "the assignment goes", { 0, 0.0f, 0.0f }, { -1, 0.0f, 0.0f }, 1.0f, 1.0f },
    { "its minimum and maximum move", { 0, 0.0f, 0.0f }, { 0, 1.0f, 1.0f }, 1.0f, 1.0f },
    { "another macro takes it", { 0, 0.0f, 0.0f }, { 3, 0.7f, 0.7f }, 1.0f, 1.0f },
    { "the mix's own value changes", { -1, 0.0f, 0.0f }, { -1, 0.0f, 0.0f }, 1.0f, 0.0f },
};

void applySettings (ProcessorRig& rig, const Assignment& assignment, float mix)
{
    rig.set ("reverbMix", mix);
    rig.set ("reverblength", 3000.0f);
    rig.set ("assignationAssign" + reverbMix, (float) (assignment.macro + 1));
    rig.set ("assignationMin" + reverbMix, assignment.minimum);
    rig.set ("assignationMax" + reverbMix, assignment.maximum);
}

// A processor playing the old settings, with the stand-in in delay A's place and the new state at hand.
struct Player
{
    explicit Player (const LoadCase& c)
    {
        applySettings (rig, c.after, c.reverbMixAfter);
        rig.processor->getStateInformation (newState);
        applySettings (rig, c.before, c.reverbMixBefore);
        rig.processor->substituteDevice (0, &device);
        rig.prepare();
    }

    void load() { rig.processor->setStateInformation (newState.getData(), (int) newState.getSize()); }

    void play (int blocks)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i, ++sample)
            {
                const auto x = (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) sample / rate));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            rig.processor->processBlock (buffer, midi);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
    }

    ProcessorRig rig { rate, blockSize };
    LoadingDevice device;
    juce::MemoryBlock newState;
    std::vector<float> output;
    long sample = 0;
};

// The block of a load from another thread: the load starts once the block has looked for one (the
// processor's hook, before it keeps the values), after a random delay, while the hook holds the block
// there for a random time; the block then runs on, and the next waits for the load to end.
struct LoadFromAnotherThread
{
    static void hook (void* context)
    {
        auto& self = *static_cast<LoadFromAnotherThread*> (context);
        if (! self.armed.exchange (false))
            return;
        self.go = true;
        const auto until = std::chrono::steady_clock::now() + self.blockHeld;
        while (std::chrono::steady_clock::now() < until)
        {
        }
    }

    void play (Player& player, std::chrono::microseconds loadDelay, std::chrono::microseconds held)
    {
        blockHeld = held;
        go = false;
        armed = true;
        player.rig.processor->setValuesKeptHook (&hook, this);
        std::thread loader ([&]
        {
            // A block that never reaches the hook gets its load late rather than never.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (2);
            while (! go.load() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            std::this_thread::sleep_for (loadDelay);
            player.load();
        });
        player.play (1);
        loader.join();
        player.rig.processor->setValuesKeptHook (nullptr, nullptr);
    }

    std::atomic<bool> armed { false }, go { false };
    std::chrono::microseconds blockHeld {};
};

float levelOf (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return (float) std::sqrt (sum / (double) (to - from));
}
} // namespace

TEST (LoadInsideABlock, TheBlockAndEveryOneAfterSoundAsWithTheLoadJustAfterTheBlock)
{
    for (const auto& c : loadCases)
    {
        SCOPED_TRACE (c.name);
        Player inside (c), after (c);
        const int settle = (int) (0.5 * rate) / blockSize, fadeAndMore = (int) (0.5 * rate) / blockSize;
        inside.play (settle);
        after.play (settle);

        inside.device.loadInsideTheBlock = [&inside] { inside.load(); };
        inside.play (1);
        after.play (1);
        after.load();
        inside.play (fadeAndMore);
        after.play (fadeAndMore);

        ASSERT_EQ (inside.output.size(), after.output.size());
        // The old settings sound different from the new ones, so a leak would be heard.
        const auto loadAt = (size_t) settle * blockSize;
        const auto tenth = (size_t) (0.1 * rate);
        EXPECT_GT (std::abs (juce::Decibels::gainToDecibels (levelOf (after.output, loadAt - tenth, loadAt))
                             - juce::Decibels::gainToDecibels (levelOf (after.output, after.output.size() - tenth, after.output.size()))),
                   1.0f);
        size_t firstDifference = inside.output.size();
        for (size_t i = 0; i < inside.output.size() && firstDifference == inside.output.size(); ++i)
            if (inside.output[i] != after.output[i])
                firstDifference = i;
        EXPECT_EQ (firstDifference, inside.output.size())
            << "the outputs part " << ((long) firstDifference - (long) loadAt) << " samples after the block with the load began";
    }
}
// A host's load on its own thread, started while a block runs, at random moments from where the block
// has looked for a load on: the block and every one after sound as with the load just after the block.
// The block is held after its look for a random time up to the load's own length, so that the load's
// first values are written before, while and after the block keeps the values in many of the runs.
TEST (LoadInsideABlock, ALoadFromAnotherThreadSoundsAsJustAfterTheBlock)
{
    constexpr int runsPerCase = 60;
    const int settle = (int) (0.1 * rate) / blockSize, fadeAndMore = (int) (0.3 * rate) / blockSize;
    std::mt19937 random (20261218);

    for (const auto& c : loadCases)
    {
        SCOPED_TRACE (c.name);
        Player after (c);
        after.play (settle + 1);
        const auto started = std::chrono::steady_clock::now();
        after.load();
        const auto loadLength = std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now() - started);
        after.play (fadeAndMore);
        std::uniform_int_distribution<long> upToALoad (0, 2 * loadLength.count() + 100);

        int differing = 0;
        for (int run = 0; run < runsPerCase; ++run)
        {
            Player inside (c);
            inside.play (settle);
            LoadFromAnotherThread loading;
            const auto delay = std::chrono::microseconds (upToALoad (random) / 2);
            loading.play (inside, delay, std::chrono::microseconds (upToALoad (random)));
            ASSERT_TRUE (loading.go.load()) << "the block never reached the hook";
            inside.play (fadeAndMore);

            ASSERT_EQ (inside.output.size(), after.output.size());
            size_t firstDifference = inside.output.size();
            for (size_t i = 0; i < inside.output.size() && firstDifference == inside.output.size(); ++i)
                if (inside.output[i] != after.output[i])
                    firstDifference = i;
            if (firstDifference != inside.output.size())
            {
                ++differing;
                ADD_FAILURE() << "run " << run << ", load " << delay.count() << " us after the look: the outputs part "
                              << ((long) firstDifference - (long) settle * blockSize) << " samples after the block with the load began";
            }
            if (differing >= 3)
                break;
        }
    }
}
} // namespace load_inside_a_block_test
