// The built VST3 through JUCE's host at every common sample rate and block size, and with blocks longer than
// the host announced when preparing: noise in, every device on, every parameter automated between blocks on
// the audio thread while a second thread writes parameters and the message thread delivers the host's
// edit-controller updates. The output stays finite and normal, the plug-in allocates nothing on the audio
// thread, and no run stalls.
#include "host/HostedPlugin.h"
#include "support/AllocationCounter.h"
#include "support/ParameterWriter.h"
#include "support/StressCases.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using HostCase = stress::StressCase;
using stress::caseName;
inline std::vector<HostCase> hostCases() { return stress::stressCases(); }

// About a quarter of a second of audio. Every block carries a change of every parameter through the host's
// parameter queues, which costs far more than the audio of a tiny block: those runs are short.
int blocksFor (const HostCase& c)
{
    return std::clamp ((int) (c.sampleRate * 0.25) / c.hostBlockSize, 24, 120);
}

// What the test drives: the global on switch, the switches that keep every device running, and everything
// else except the host's own bypass.
struct Controls
{
    juce::AudioProcessorParameter* globalSwitch = nullptr;
    std::vector<juce::AudioProcessorParameter*> deviceSwitches;
    std::vector<juce::AudioProcessorParameter*> automated;
};

Controls controlsOf (juce::AudioPluginInstance& plugin)
{
    const auto globalId = host_test::hostParameterId ("generalbypass");
    juce::StringArray deviceSwitchIds;
    for (const char* id : { "generaldelayBypass", "generalreverbBypass", "delayindividualBypass0", "delayindividualBypass1" })
        deviceSwitchIds.add (host_test::hostParameterId (id));

    Controls controls;
    for (auto* parameter : plugin.getParameters())
    {
        if (parameter == plugin.getBypassParameter())
            continue;
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        const auto id = hosted != nullptr ? hosted->getParameterID() : juce::String();
        if (id == globalId)
            controls.globalSwitch = parameter;
        else if (deviceSwitchIds.contains (id))
            controls.deviceSwitches.push_back (parameter);
        else
            controls.automated.push_back (parameter);
    }
    return controls;
}

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = random.nextFloat() * 1.6f - 0.8f;
    }
}

// Empty when every sample is finite and normal (or zero).
std::string firstBadSample (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* samples = buffer.getReadPointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]) || std::fpclassify (samples[i]) == FP_SUBNORMAL)
                return "sample " + std::to_string (samples[i]) + " in channel " + std::to_string (ch) + " at "
                     + std::to_string (i);
    }
    return {};
}


// What the audio thread leaves for the test thread; the strings and counts are read after the join.
struct AudioRun
{
    std::atomic<int> blocksDone { 0 };
    std::atomic<bool> finished { false };
    std::string failure;
    std::size_t idleAllocations = 0;
    std::size_t extraAllocations = 0;
    std::string firstExtraAllocation;
};

// A run that completes no block for this long is taken as blocked.
constexpr auto stallLimit = std::chrono::seconds (30);

// Keeps the message loop running (the host's edit-controller updates arrive on it) until the audio thread is
// done. A stalled audio thread cannot be joined or stopped, so the watchdog ends the whole program.
void superviseUntilFinished (const AudioRun& run, const std::string& what)
{
    auto lastBlocks = run.blocksDone.load();
    auto lastProgress = std::chrono::steady_clock::now();
    while (! run.finished.load())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        const auto now = std::chrono::steady_clock::now();
        if (const auto blocks = run.blocksDone.load(); blocks != lastBlocks)
        {
            lastBlocks = blocks;
            lastProgress = now;
        }
        else if (now - lastProgress > stallLimit)
        {
            std::fprintf (stderr, "\nWatchdog: %s stalled after %d blocks; no block completed for %lld s\n",
                          what.c_str(), blocks, (long long) std::chrono::duration_cast<std::chrono::seconds> (stallLimit).count());
            std::fflush (stderr);
            std::_Exit (EXIT_FAILURE);
        }
    }
}

class Vst3HostStress : public ::testing::TestWithParam<HostCase>
{
};
} // namespace

// The plug-in's operator new binds to the one the host executable defines (the executable exports it and
// comes first in the dynamic linker's search order), so allocations inside the loaded plug-in reach the
// counter. Restoring a state builds a tree with a node per parameter inside the plug-in; the host's own
// part of the call is a handful of allocations.
TEST (Vst3HostAllocations, AllocationsInsideThePluginReachTheCounter)
{
    auto plugin = host_test::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    std::size_t allocations = 0;
    {
        ScopedAllocationCounter counter;
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        allocations = counter.getAllocations();
    }
    EXPECT_GT (allocations, (std::size_t) plugin->getParameters().size());
}

// Allocations inside the loaded plug-in reach the counter, but so do those of JUCE's host around it, which
// grows two vectors on the first block. A plain zero cannot hold, so the first blocks run idle, with the
// product's global switch off (its processBlock returns at once), to measure what JUCE allocates by itself;
// no automated block may allocate more than the last idle one.
TEST_P (Vst3HostStress, NoiseThroughEveryDeviceWithEveryParameterAutomated)
{
    const auto c = GetParam();
    auto plugin = host_test::loadPlugin (c.sampleRate, c.preparedBlockSize);
    ASSERT_NE (plugin, nullptr);

    const auto controls = controlsOf (*plugin);
    ASSERT_NE (controls.globalSwitch, nullptr);
    ASSERT_EQ (controls.deviceSwitches.size(), 4u);
    for (auto* parameter : controls.deviceSwitches)
        parameter->setValueNotifyingHost (1.0f);
    controls.globalSwitch->setValueNotifyingHost (0.0f);

    plugin->setPlayConfigDetails (2, 2, c.sampleRate, c.preparedBlockSize);
    plugin->prepareToPlay (c.sampleRate, c.preparedBlockSize);

    constexpr int idleBlocks = 3;
    const int blocks = blocksFor (c);
    AudioRun run;
    int writes = 0;
    {
        ParameterWriter writer (controls.automated, 77);
        std::thread audio ([&]
        {
            juce::Random random (c.hostBlockSize * 13 + (int) c.sampleRate);
            juce::AudioBuffer<float> buffer (2, c.hostBlockSize);
            juce::MidiBuffer midi;
            auto countedBlock = [&]
            {
                fillNoise (buffer, random);
                ScopedAllocationCounter counter;
                plugin->processBlock (buffer, midi);
                return counter.getAllocations();
            };

            // The first parameter change the audio thread hands the plug-in makes the dynamic loader
            // allocate the plug-in's thread-local storage for this thread (the wrapper keeps a flag
            // there), unless the host's message thread has handed the same value to the edit controller
            // first: a few blocks with a change each, not counted, come first.
            auto* first = controls.automated.front();
            for (int b = 0; b < 8; ++b)
            {
                first->setValue (b % 2 == 0 ? 0.25f : 0.75f);
                fillNoise (buffer, random);
                plugin->processBlock (buffer, midi);
            }

            for (int b = 0; b < idleBlocks; ++b, ++run.blocksDone)
                run.idleAllocations = countedBlock();

            controls.globalSwitch->setValue (1.0f);
            for (int b = 0; b < blocks; ++b, ++run.blocksDone)
            {
                // Automation as a host plays it: plain value changes, taken by the next block.
                for (auto* parameter : controls.automated)
                    parameter->setValue (random.nextFloat());
                if (const auto allocations = countedBlock(); allocations > run.idleAllocations)
                {
                    if (run.extraAllocations == 0)
                        run.firstExtraAllocation = "block " + std::to_string (b) + " allocated " + std::to_string (allocations);
                    run.extraAllocations += allocations - run.idleAllocations;
                }
                if (auto bad = firstBadSample (buffer); ! bad.empty())
                {
                    run.failure = "block " + std::to_string (b) + ": " + bad;
                    break;
                }
            }
            run.finished = true;
        });
        superviseUntilFinished (run, ::testing::PrintToString (c));
        audio.join();
        writes = writer.getWrites();
    }

    EXPECT_TRUE (run.failure.empty()) << run.failure;
    EXPECT_GT (writes, 0);
    EXPECT_EQ (run.extraAllocations, 0u) << run.firstExtraAllocation << ", an idle block " << run.idleAllocations;
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlockSizes, Vst3HostStress, ::testing::ValuesIn (hostCases()), caseName);
