// The delays' memory changes while blocks run in a real-time context: times that outgrow it, reverse
// switched on and off, preset loads that jump the times, and short times held until memory goes back. Nothing on the audio thread allocates,
// locks or waits for it (counted here, and checked by the RealtimeSanitizer build): the worker maps
// and frees, and the history moves a piece per block.
#include <gtest/gtest.h>

#include "devices/delay/DelayRig.h"
#include "support/AllocationCounter.h"
#include "support/ChainSettings.h"
#include "support/RealtimeContext.h"

#include <functional>

namespace
{
struct RealtimeBlocks
{
    explicit RealtimeBlocks (delay_test::DelayRig& rigToUse) : rig (rigToUse), buffer (2, rigToUse.blockSize) {}

    // Blocks of noise, each processed in a real-time context; between blocks the memory a block asked
    // for is mapped, as it is within a block's time in a session.
    void run (int blocks)
    {
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < rig.blockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
            {
                const ScopedAllocationCounter counter;
                test_support::runRealtime ([&] { rig.processor->processBlock (buffer, midi); });
                allocations += counter.getAllocations();
            }
            rig.playHead.advance (rig.blockSize);
            rig.waitForMemory();
        }
    }

    // Until both delays have moved into what they asked for and the worker has freed what they left:
    // blocks carry the moves, the worker's own time the freeing.
    void runUntilSettled()
    {
        const auto changing = [this] { return rig.processor->delayA.isMemoryChanging() || rig.processor->delayB.isMemoryChanging(); };
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        while (changing() && juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            run (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        EXPECT_FALSE (changing());
    }

    delay_test::DelayRig& rig;
    juce::AudioBuffer<float> buffer;
    juce::Random random { 5 };
    size_t allocations = 0;
};

// A preset holding the whole state of a processor set up by `settings`.
juce::MemoryBlock stateWith (const std::function<void (juce::AudioProcessor&)>& settings)
{
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    settings (*p);
    juce::MemoryBlock state;
    p->getStateInformation (state);
    return state;
}
} // namespace

TEST (DelayMemoryRealtime, GrowthReverseAndPresetLoadsChangeTheMemoryWithoutTheAudioThreadAllocating)
{
    delay_test::DelayRig rig (48000.0, 256, 2);
    rig.set ("delayindividualBypass1", 1.0f);
    rig.playHead.setBpm (120.0).setPlaying (true);
    rig.prepare();
    RealtimeBlocks blocks (rig);
    blocks.run (40);
    auto& a = rig.processor->delayA;
    auto& b = rig.processor->delayB;
    const auto startA = a.getDelayCapacity();

    // A free time turned far past the memory, and a synced one whose host slows down.
    rig.setDelay ("sync", 0.0f);
    rig.setDelay ("timeLeft", 4000.0f);
    rig.setDelay ("timeRight", 3000.0f);
    rig.playHead.setBpm (30.0);
    blocks.run (4);
    blocks.runUntilSettled();
    EXPECT_GE (a.getDelayCapacity(), rig.samplesForMs (4000.0));
    EXPECT_GT (a.getDelayCapacity(), startA);
    EXPECT_GE (b.getDelayCapacity(), rig.samplesForMs (1000.0)) << "1/8 at 30 bpm";

    // Reverse on (the heads come), its time lengthened while it plays (they grow), and off (they go).
    rig.setDelay ("reverse", 1.0f);
    rig.setDelay ("timeLeft", 600.0f);
    blocks.run (4);
    blocks.runUntilSettled();
    EXPECT_GE (a.getChunkCapacity(), rig.samplesForMs (600.0));
    blocks.run (100);
    rig.setDelay ("timeLeft", 4900.0f);
    blocks.run (4);
    blocks.runUntilSettled();
    EXPECT_GE (a.getChunkCapacity(), rig.samplesForMs (4900.0));
    blocks.run (20);
    rig.setDelay ("reverse", 0.0f);
    blocks.run (4);
    blocks.runUntilSettled();
    EXPECT_EQ (a.getChunkCapacity(), 0);

    // Preset loads that jump the times: long ping-pong reversed times, then the defaults.
    const auto longState = stateWith ([] (juce::AudioProcessor& p)
    {
        for (const juce::String d : { "0", "1" })
        {
            chain::setPlain (p, "delayindividualBypass" + d, 1.0f);
            chain::setPlain (p, "delaysync" + d, 0.0f);
            chain::setPlain (p, "delaypingpong" + d, 1.0f);
            chain::setPlain (p, "delayreverse" + d, 1.0f);
            chain::setPlain (p, "delaylinkTime" + d, 0.0f);
            chain::setPlain (p, "delaytimeLeft" + d, 5000.0f);
            chain::setPlain (p, "delaytimeRight" + d, 4500.0f);
        }
    });
    const auto defaultState = stateWith ([] (juce::AudioProcessor&) {});
    for (const auto* state : { &longState, &defaultState, &longState })
    {
        const juce::TemporaryFile file (".kva");
        file.getFile().replaceWithData (state->getData(), state->getSize());
        ASSERT_TRUE (rig.processor->getPresetManager()->loadPreset (PresetManager::Preset (file.getFile(), "User")));
        blocks.run (8);
        blocks.runUntilSettled();
        blocks.run (40);
    }
    EXPECT_GE (a.getDelayCapacity(), 2 * rig.samplesForMs (5000.0)) << "ping-pong reads both times added";
    EXPECT_GE (b.getChunkCapacity(), rig.samplesForMs (5000.0));

    // The defaults again, held for longer than the quiet period: both delays give memory back, moved
    // and freed the way growth does it.
    const auto grownA = a.getDelayCapacity(), grownB = b.getDelayCapacity();
    {
        const juce::TemporaryFile file (".kva");
        file.getFile().replaceWithData (defaultState.getData(), defaultState.getSize());
        ASSERT_TRUE (rig.processor->getPresetManager()->loadPreset (PresetManager::Preset (file.getFile(), "User")));
    }
    blocks.run (rig.samplesFor (4.5) / rig.blockSize);
    blocks.runUntilSettled();
    EXPECT_LT (a.getDelayCapacity(), grownA / 2);
    EXPECT_LT (b.getDelayCapacity(), grownB / 2);

    EXPECT_EQ (blocks.allocations, 0u);
}
