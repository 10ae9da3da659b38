// A load holds the chain silent at its fade's bottom until the whole state is in (a second at most).
// Loads may overlap, a host's restore on one thread beside another load: the hold lasts until every
// one is done. A load that throws midway ends its hold all the same, so the next load fades as usual
// instead of waiting its full second at the bottom.
#include <gtest/gtest.h>

#include "plugin/processor/ProcessorRig.h"
#include "presets/KinoraPresetManager.h"
#include "tests/presets/KinoraPresetRig.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

using processor_test::ProcessorRig;

namespace state_change_hold_test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr float input = 0.01f;
// Far below the chain's output, far above the silence at the fade's bottom.
constexpr float soundingDecibels = -80.0f;

float endDecibels (const std::vector<float>& output)
{
    const auto window = (size_t) (0.01 * rate);
    double sum = 0.0;
    for (auto i = output.size() - window; i < output.size(); ++i)
        sum += (double) output[i] * output[i];
    return juce::Decibels::gainToDecibels ((float) std::sqrt (sum / (double) window), -200.0f);
}

// Unity devices in a wet-only chain: the output sounds unless the chain waits at its fade's bottom.
// Two states that differ in their routing; each load fades.
struct HoldRig
{
    HoldRig()
    {
        rig.useGainDevices (1.0f, 1.0f, 1.0f);
        rig.set ("generalmix", 1.0f);
        rig.set ("generalrouting", 3.0f);
        rig.processor->getStateInformation (parallel);
        rig.set ("generalrouting", 0.0f);
        rig.processor->getStateInformation (serial);
        rig.prepare();
    }

    void load (const juce::MemoryBlock& state) { rig.processor->setStateInformation (state.getData(), (int) state.getSize()); }
    std::vector<float> run (double seconds) { return rig.run (rig.samplesFor (seconds), input); }

    ProcessorRig rig { rate, blockSize };
    juce::MemoryBlock parallel, serial;
};

// Throws at the first parameter change it hears while armed.
struct ThrowingListener : juce::AudioProcessorValueTreeState::Listener
{
    explicit ThrowingListener (PluginAudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                processor.parameters.addParameterListener (ranged->paramID, this);
    }

    ~ThrowingListener() override
    {
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                processor.parameters.removeParameterListener (ranged->paramID, this);
    }

    void parameterChanged (const juce::String&, float) override
    {
        if (std::exchange (armed, false))
            throw std::runtime_error ("a load fails midway");
    }

    PluginAudioProcessor& processor;
    bool armed = false;
};
} // namespace

TEST (StateChangeHold, OverlappingLoadsHoldTheChainUntilEveryOneIsDone)
{
    HoldRig h;
    ASSERT_GT (endDecibels (h.run (0.3)), soundingDecibels);

    // The first load is held open at its start, as one whose hand-over takes long; the second, on
    // another thread, starts and completes meanwhile.
    std::atomic<int> step { 0 };
    std::thread first ([&]
    {
        const KinoraPresetManager::ScopedStateChange change (h.rig.processor.get());
        step = 1;
        while (step.load() < 2)
            std::this_thread::yield();
    });
    while (step.load() < 1)
        std::this_thread::yield();
    std::thread second ([&] { h.load (h.parallel); });
    second.join();

    // Past the fade out, within the second the chain may wait.
    EXPECT_LT (endDecibels (h.run (0.5)), soundingDecibels) << "the chain came back while a load was in progress";

    step = 2;
    first.join();
    EXPECT_GT (endDecibels (h.run (0.3)), soundingDecibels) << "the chain stays at the bottom after both loads";
}

TEST (StateChangeHold, ALoadThatThrowsLeavesNoHold)
{
    // The preset library's loads come from a scratch home's shipped presets.
    kinora_preset_test::ScratchFolder home;
    const kinora_preset_test::ScopedHome scopedHome (home.root);

    struct Case
    {
        const char* name;
        std::function<void (HoldRig&)> load;
    };
    const Case cases[] = {
        { "a host's restore", [] (HoldRig& h) { h.load (h.parallel); } },
        { "a preset load",
          [] (HoldRig& h)
          {
              auto& manager = dynamic_cast<KinoraPresetManager&> (*h.rig.processor->getPresetManager());
              const auto presets = manager.getPresetsInCategory ("All");
              ASSERT_FALSE (presets.isEmpty());
              manager.loadPreset (presets.getReference (0));
          } },
        { "the library's clear",
          [] (HoldRig& h) { dynamic_cast<KinoraPresetManager&> (*h.rig.processor->getPresetManager()).initState(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HoldRig h;
        h.run (0.3);

        {
            ThrowingListener thrower (*h.rig.processor);
            thrower.armed = true;
            EXPECT_THROW (c.load (h), std::runtime_error);
            ASSERT_FALSE (thrower.armed) << "the load changed no parameter";
        }
        // Whatever the failed load left fades in at once; so does a load like any other after it.
        EXPECT_GT (endDecibels (h.run (0.3)), soundingDecibels) << "the failed load's fade waited at its bottom";
        h.run (1.0);
        h.load (h.serial);
        EXPECT_GT (endDecibels (h.run (0.3)), soundingDecibels) << "the next load's fade waited at its bottom";
    }
}
} // namespace state_change_hold_test
