#pragma once

#include "devices/reverb/AllPass3DetunedMultiStage.h"
#include "devices/reverb/DelayMultiChan.h"
#include "devices/reverb/MixableEffectBase.h"
#include "devices/reverb/OnePoleFilter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Tarsk
{
// A ring of stages, each two modulated all-passes per side, a delay and damping, with the dry
// input added at every stage and the last stage fed back, crossed, into the first.
template <int Channels, int Stages, int PerStage>
class HallVerb : public MixableEffectBase
{
public:
    static_assert (Channels == 2 && Stages == 4 && PerStage == 2, "the delay tables are laid out for this shape");
    static constexpr int numAllPasses = Channels * Stages * PerStage;
    static constexpr int numDelays = Channels * Stages;

    // Per stage: first all-pass left, first right, second left, second right.
    static constexpr std::array<float, (size_t) numAllPasses> allPassBaseMs {
        13.3f, 15.1f, 23.1f, 21.9f, 17.7f, 19.9f, 31.3f, 29.1f, 21.9f, 23.7f, 33.1f, 31.7f, 27.1f, 29.9f, 37.3f, 33.7f
    };
    // Per stage: left, right.
    static constexpr std::array<float, (size_t) numDelays> delayBaseMs { 49.7f, 51.3f, 53.3f, 57.3f, 63.3f, 67.3f, 71.3f, 73.7f };

    // While holding, the gain is figured as if length were this long (a stage takes well under
    // the 200 ms the gain formula assumes, so the held ring still loses about 1 dB a minute); the
    // damping leaves the loop, the all-pass sweep stops and every read takes whole samples.
    static constexpr double heldDecayMs = 7200000.0;
    static constexpr double holdGain = 1.002;

    HallVerb()
    {
        for (int j = 0; j < numAllPasses; ++j)
            allPass.setGain (j, -0.71f);
        auto& lfo = allPass.getLfo();
        for (int g = 0; g < numAllPasses / 4; ++g)
            lfo.setPhaseOffset (4 * g, (float) g * RivedAre::ReverbAlgo::pi / 2.0f);
        for (auto& f : highDamping)
            f = OnePoleFilter (OnePoleFilter::Type::lowPass, 20000.0);
        for (auto& f : lowDamping)
            f = OnePoleFilter (OnePoleFilter::Type::highPass, 20.0);
        applyDelayScale();
    }

    void initialize (const juce::dsp::ProcessSpec& spec) override
    {
        delays.prepare (spec);
        allPass.prepare (spec);
        for (auto* filters : { &highDamping, &lowDamping })
            for (auto& f : *filters)
            {
                f.setSampleRate (spec.sampleRate);
                f.reset();
            }
        updateFlag = true;
    }

    // Runs with the stored settings on channels 0 and 1.
    void processBuffer (juce::AudioBuffer<float>& buffer) override
    {
        if (buffer.getNumChannels() == 0)
            return;
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (std::min (1, buffer.getNumChannels() - 1));
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            if (updateFlag)
                updateDelayTimes();
            float l = left[i], r = right[i];
            step (l, r);
            left[i] = l;
            right[i] = r;
        }
    }

    // Channel 0 of each parameter block is read: size 0 ... 1, length in ms, cut-offs in Hz.
    void process (const juce::dsp::ProcessContextReplacing<float>& context,
                  juce::dsp::AudioBlock<float> size,
                  juce::dsp::AudioBlock<float> length,
                  juce::dsp::AudioBlock<float> lowCut,
                  juce::dsp::AudioBlock<float> highCut) noexcept
    {
        auto& block = context.getOutputBlock();
        if (block.getNumChannels() == 0)
            return;
        const auto n = std::min ({ block.getNumSamples(), size.getNumSamples(), length.getNumSamples(),
                                   lowCut.getNumSamples(), highCut.getNumSamples() });
        auto* left = block.getChannelPointer (0);
        auto* right = block.getChannelPointer (std::min ((size_t) 1, block.getNumChannels() - 1));
        const auto* sizes = size.getChannelPointer (0);
        const auto* lengths = length.getChannelPointer (0);
        const auto* lows = lowCut.getChannelPointer (0);
        const auto* highs = highCut.getChannelPointer (0);

        for (size_t i = 0; i < n; ++i)
        {
            if (i % 16 == 0)
            {
                setRoomValue (((sizes[i] * 0.8f) * 65.0f) / 0.8f + 15.0f);
                setLengthMs (lengths[i]);
                setDampLo (lows[i]);
                setDampHi (highs[i]);
                updateDelayTimes();
            }
            else if (updateFlag)
            {
                updateDelayTimes();
            }
            float l = left[i], r = right[i];
            step (l, r);
            left[i] = l;
            right[i] = r;
        }
    }

    void updateDelayTimes() noexcept
    {
        const auto p = std::pow (25.0, roomValue / 100.0);
        if (hold)
            feedbackGain = std::min (holdGain, std::pow (0.001, (p * 0.2 * 200.0) / heldDecayMs));
        else if (lengthMs > 0.0)
            feedbackGain = std::pow (0.001, (p * 0.2 * 200.0) / lengthMs);
        else
            feedbackGain = 0.0;
        delayScale = (float) (p * 0.2);
        applyDelayScale();
        updateFlag = false;
    }

    void setDampHi (double hz) noexcept
    {
        for (auto& f : highDamping)
            f.setCutoff (hz);
    }

    void setDampLo (double hz) noexcept
    {
        for (auto& f : lowDamping)
            f.setCutoff (hz);
    }

    void setDetuneSpeed (double hz) noexcept
    {
        auto& lfo = allPass.getLfo();
        for (int j = 0; j < numAllPasses; ++j)
            lfo.setRate (j, (float) hz);
        lfo.calcPhaseInc();
    }

    void setDetuneDepth (double ms) noexcept
    {
        for (int j = 0; j < numAllPasses; ++j)
            allPass.setDetuneDepth (j, (float) ms);
    }

    void setRoomValue (double value) noexcept
    {
        if (std::isfinite (value))
            roomValue = std::clamp (value, -100.0, 200.0);
        updateFlag = true;
    }

    void setLengthMs (double ms) noexcept
    {
        if (! std::isnan (ms))
            lengthMs = ms;
        updateFlag = true;
    }

    void setHold (bool shouldHold) noexcept
    {
        if (hold != shouldHold)
            updateFlag = true;
        hold = shouldHold;
    }

    // Clears the tail: feedback pair, both rings and the damping state.
    void clear() noexcept
    {
        feedbackL = feedbackR = 0.0;
        allPass.clear();
        delays.clear();
        for (auto* filters : { &highDamping, &lowDamping })
            for (auto& f : *filters)
                f.reset();
    }

    bool isHolding() const noexcept { return hold; }
    bool needsUpdate() const noexcept { return updateFlag; }
    double getFeedbackGain() const noexcept { return feedbackGain; }
    double getRoomValue() const noexcept { return roomValue; }
    double getLengthMs() const noexcept { return lengthMs; }
    float getDelayScale() const noexcept { return delayScale; }
    const AllPass3DetunedMultiStage<250, Channels, Stages, PerStage>& getAllPasses() const noexcept { return allPass; }
    const RivedAre::ReverbAlgo::DelayMultiChan<250, numDelays>& getDelays() const noexcept { return delays; }

private:
    void applyDelayScale() noexcept
    {
        for (int j = 0; j < numAllPasses; ++j)
            allPass.setBaseDelay (j, allPassBaseMs[(size_t) j] * delayScale);
        for (int j = 0; j < numDelays; ++j)
            delays.setDelayMs (j, delayBaseMs[(size_t) j] * delayScale);
    }

    static float flushTiny (double x) noexcept { return std::abs (x) < 1.0e-30 ? 0.0f : (float) x; }

    void step (float& left, float& right) noexcept
    {
        const double inL = flushTiny (left), inR = flushTiny (right);
        const auto g = feedbackGain;

        if (! hold)
            allPass.getLfo().generateLfos();
        allPass.calcDetunedReadIndices();

        double sumL = 0.0, sumR = 0.0;
        float prevL = 0.0f, prevR = 0.0f;
        for (int j = 0; j < Stages; ++j)
        {
            float stageL, stageR;
            if (j == 0)
            {
                stageL = flushTiny (feedbackR * g + inL);
                stageR = flushTiny (feedbackL * g + inR);
            }
            else if (j == 2)
            {
                stageL = flushTiny (prevR * g + inL);
                stageR = flushTiny (prevL * g + inR);
            }
            else
            {
                stageL = flushTiny (prevL * g + inL);
                stageR = flushTiny (prevR * g + inR);
            }

            auto aL = allPass.process (4 * j, stageL, hold);
            auto aR = allPass.process (4 * j + 1, stageR, hold);
            aL = allPass.process (4 * j + 2, aL, hold);
            aR = allPass.process (4 * j + 3, aR, hold);

            const auto dL = delays.process (2 * j, aL, hold);
            const auto dR = delays.process (2 * j + 1, aR, hold);

            const auto dampedL = (float) highDamping[(size_t) (2 * j)].process ((float) lowDamping[(size_t) (2 * j)].process (dL));
            const auto dampedR = (float) highDamping[(size_t) (2 * j + 1)].process ((float) lowDamping[(size_t) (2 * j + 1)].process (dR));
            prevL = hold ? dL : dampedL;
            prevR = hold ? dR : dampedR;
            sumL += prevL;
            sumR += prevR;
        }
        feedbackL = prevL;
        feedbackR = prevR;

        left = (float) (0.5 * sumL);
        right = (float) (0.5 * sumR);

        allPass.updateReadIndices();
        allPass.updateWriteIndices();
    }

    double feedbackL = 0.0, feedbackR = 0.0;
    double lengthMs = 0.0;
    double feedbackGain = 0.0;
    double roomValue = 50.0;
    bool hold = false;
    bool updateFlag = true;
    float delayScale = 1.0f;
    AllPass3DetunedMultiStage<250, Channels, Stages, PerStage> allPass;
    RivedAre::ReverbAlgo::DelayMultiChan<250, numDelays> delays;
    std::array<OnePoleFilter, (size_t) numDelays> highDamping; // low-passes, numbered like the delay channels
    std::array<OnePoleFilter, (size_t) numDelays> lowDamping;  // high-passes
};
} // namespace Tarsk
