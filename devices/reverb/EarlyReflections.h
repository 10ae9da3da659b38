#pragma once

#include <JuceHeader.h>
#include <array>

// The reverb's first echoes: 46 delayed, sign-flipped copies of the input over two delay stages,
// spaced by the room size. The second channel shifts every tap by its own offset.
class EarlyReflections
{
public:
    struct Tap
    {
        float time;   // scaled by the room size
        float offset; // added on the second channel
        float sign;
    };

    static constexpr int numFirstStageTaps = 16;
    static constexpr int numSecondStageFeeds = 12; // first-stage taps that also feed the second stage
    static constexpr int numSecondStageTaps = 30;
    static constexpr double firstStageLeadMs = 1.5;

    EarlyReflections();

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Replaces the block with the reflections; `size` holds one room size per sample in channel 0
    // (the reverb passes 9 ... 137).
    void process (const juce::dsp::ProcessContextReplacing<float>& context, juce::dsp::AudioBlock<float> size) noexcept;

    static float firstStageGain() noexcept;
    const std::array<Tap, numFirstStageTaps>& getFirstStageTaps() const noexcept { return firstStage; }
    const std::array<Tap, numSecondStageTaps>& getSecondStageTaps() const noexcept { return secondStage; }

private:
    void processChunk (juce::dsp::AudioBlock<float> block, const float* sizes) noexcept;
    int clampDelay (double samples) const noexcept;

    juce::AudioBuffer<float> tapSum;
    juce::AudioBuffer<float> secondStageInput;
    double sampleRate = 44100.0;
    int maxDelay = 0;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> firstStageDelay;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> secondStageDelay;
    juce::dsp::StateVariableTPTFilter<float> inputFilter;
    std::array<Tap, numFirstStageTaps> firstStage;
    std::array<Tap, numSecondStageTaps> secondStage; // groups 2, 3, 4 and 5 in that order
};
