#pragma once

#include <JuceHeader.h>

#include "engine/FollowerProcessor.h"
#include "engine/movement/MovementPaths.h"
#include "framework/zod_dsp/LinearSmoothedBuffer.h"
#include "framework/zod_synth/ModulationsConfiguration.h"
#include "framework/zod_synth/ModulatorInterface.h"

#include <array>
#include <atomic>
#include <vector>

// The one modulation source of the program: modulators 0 .. 5 are the six hexagon channels, each
// ramped linearly across a grid step from its value at one grid point of the movement engine to its
// value at the next; modulator 6 is the envelope follower of the gained input. The modulation manager
// owns it and runs it with one channel.
class KinoraProcessor : public zod::synth::ModulatorInterface,
                        public movement::ChannelValueTarget
{
public:
    static constexpr int numChannels = 6;
    static constexpr int followerIndex = 6;
    static constexpr int followerLevelIndex = 7;

    KinoraProcessor (juce::AudioProcessorValueTreeState& tree, const zod::synth::ModulationsConfiguration& configuration);
    ~KinoraProcessor() override;

    // Audio thread.
    juce::dsp::AudioBlock<float> getModulationBlock (int modulatorIndex, int numSamples, int startSample) override;
    void generate (int numSamples) override;
    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void trigger() override {}
    void stop() override {}
    void reset() override {}

    // Audio thread, before the modulation manager generates the block: the follower's input.
    void setInputBlock (juce::dsp::AudioBlock<const float> block);

    // Audio thread, as an offline render starts: the channels' values and ramps where a new source
    // starts; the modulation manager's prepare, next, does the rest.
    void startAfresh() noexcept;

    // The follower's level of the last generated block in decibels, before the threshold mapping.
    juce::dsp::AudioBlock<float> getFollowerLevelBlock (int numSamples);

    // Any thread; the last write wins. Channels outside 0 .. 5 are ignored.
    void setChannelValue (int channel, float value) override;
    float getChannelValue (int channel) const;
    // Audio thread, before generate(): the channels' values now are their values at this grid point
    // of the next generated block. Points come in order; one past the block's room is ignored.
    void gridPointReached (int offset) override;

    FollowerProcessor& getFollower() noexcept { return follower; }

private:
    juce::dsp::AudioBlock<float> blockOf (int bufferIndex, int numSamples, int startSample);
    // The follower's levels and values of the last generated block, on their first read.
    void finishFollower();

    std::array<std::atomic<float>, numChannels> channelValues;

    // The grid points of the block about to be generated, and the ramp that runs from one point's
    // values (rampFrom) to the next one's (rampTo) over movement::gridStep samples.
    struct GridPoint
    {
        int offset = 0;
        std::array<float, numChannels> values {};
    };
    zod::dsp::fork_free::Vector<GridPoint> gridPoints;
    int numGridPoints = 0;
    std::array<float, numChannels> rampFrom {}, rampTo {};
    int rampSamplesDone = movement::gridStep; // of the running grid step; gridStep once it has ended
    void fillRamps (int start, int end);
    int numInputSamples = 0;
    int followerSamplesPending = 0; // generated samples whose envelope is not yet in levels and values
    // Channel ramps 0 .. 5, the follower's input and then its value (6), its level in dB (7).
    zod::dsp::fork_free::Vector<zod::dsp::fork_free::AudioBuffer<float>> outputBuffers;
    FollowerProcessor follower;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KinoraProcessor)
};
