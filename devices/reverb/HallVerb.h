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
        syncDampingLanes();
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
        syncDampingLanes();
        clearDampingState();
        updateFlag = true;
        settingsKnown = false;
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
        updateFlag = false;
        // The same settings give the same gain and delays: skip the pow calls.
        if (settingsKnown && roomValue == knownRoomValue && lengthMs == knownLengthMs && hold == knownHold)
            return;
        settingsKnown = true;
        knownRoomValue = roomValue;
        knownLengthMs = lengthMs;
        knownHold = hold;

        const auto p = std::pow (25.0, roomValue / 100.0);
        if (hold)
            feedbackGain = std::min (holdGain, std::pow (0.001, (p * 0.2 * 200.0) / heldDecayMs));
        else if (lengthMs > 0.0)
            feedbackGain = std::pow (0.001, (p * 0.2 * 200.0) / lengthMs);
        else
            feedbackGain = 0.0;
        delayScale = (float) (p * 0.2);
        applyDelayScale();
    }

    void setDampHi (double hz) noexcept
    {
        if (dampHiKnown && hz == dampHiHz)
            return;
        dampHiKnown = true;
        dampHiHz = hz;
        for (auto& f : highDamping)
            f.setCutoff (hz);
        syncDampingLanes();
    }

    void setDampLo (double hz) noexcept
    {
        if (dampLoKnown && hz == dampLoHz)
            return;
        dampLoKnown = true;
        dampLoHz = hz;
        for (auto& f : lowDamping)
            f.setCutoff (hz);
        syncDampingLanes();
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
        clearDampingState();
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

    void syncDampingLanes() noexcept
    {
        for (size_t j = 0; j < (size_t) Stages; ++j)
            for (size_t side = 0; side < 2; ++side)
            {
                const auto& lo = lowDamping[2 * j + side];
                const auto& hi = highDamping[2 * j + side];
                low.b0[j][side] = lo.b0;
                low.b1[j][side] = lo.b1;
                low.a1[j][side] = lo.a1;
                high.b0[j][side] = hi.b0;
                high.b1[j][side] = hi.b1;
                high.a1[j][side] = hi.a1;
            }
    }

    void clearDampingState() noexcept
    {
        for (auto* lanes : { &low, &high })
            for (size_t j = 0; j < (size_t) Stages; ++j)
                lanes->x1[j][0] = lanes->x1[j][1] = lanes->y1[j][0] = lanes->y1[j][1] = 0.0;
    }

    void step (float& left, float& right) noexcept
    {
        const bool ready = allPass.getRingLength() > 0 && delays.getRingLength() > 0;
        if (! ready)
            hold ? run<true, false, false> (left, right) : run<false, false, false> (left, right);
        else if (allPass.isFresh())
            hold ? run<true, true, true> (left, right) : run<false, true, true> (left, right);
        else
            hold ? run<true, true, false> (left, right) : run<false, true, false> (left, right);
    }

    // `ready`: both rings are prepared, so the unchecked ring steps may run. `fresh`: the
    // all-pass ring was cleared less than a ring length ago.
    template <bool held, bool ready, bool fresh>
#if defined(__GNUC__)
    __attribute__ ((always_inline))
#endif
    void run (float& left, float& right) noexcept
    {
#if KV_REVERB_SSE2
        if constexpr (ready)
        {
            runLanes<held, fresh> (left, right);
            return;
        }
#endif
        using RivedAre::ReverbAlgo::Pair;
        const double inL = flushTiny (left), inR = flushTiny (right);
        const auto g = feedbackGain;

        if (! held)
            allPass.getLfo().generateLfos();
        allPass.calcDetunedReadIndices();

        double sumL = 0.0, sumR = 0.0;
        float prevL = 0.0f, prevR = 0.0f;
        for (size_t j = 0; j < (size_t) Stages; ++j)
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

            float dL, dR;
            if constexpr (ready)
            {
                dL = stageL;
                dR = stageR;
                allPass.template stepPair<held, fresh> (4 * j, dL, dR);
                allPass.template stepPair<held, fresh> (4 * j + 2, dL, dR);
                delays.template stepPair<held> ((int) (2 * j), dL, dR);
            }
            else
            {
                auto aL = allPass.process ((int) (4 * j), stageL, held);
                auto aR = allPass.process ((int) (4 * j + 1), stageR, held);
                aL = allPass.process ((int) (4 * j + 2), aL, held);
                aR = allPass.process ((int) (4 * j + 3), aR, held);
                dL = delays.process ((int) (2 * j), aL, held);
                dR = delays.process ((int) (2 * j + 1), aR, held);
            }

            // Damping, high-pass then low-pass, each rounded to float; a held ring bypasses it
            // but the filters keep running.
            const auto x = Pair::ofFloats (dL, dR);
            auto lo = (Pair::load (low.b0[j]) * x + Pair::load (low.b1[j]) * Pair::load (low.x1[j]))
                      - Pair::load (low.a1[j]) * Pair::load (low.y1[j]);
            lo = lo.flushedBelow (1.0e-30);
            x.store (low.x1[j]);
            lo.store (low.y1[j]);
            const auto loF = lo.throughFloat();
            auto hi = (Pair::load (high.b0[j]) * loF + Pair::load (high.b1[j]) * Pair::load (high.x1[j]))
                      - Pair::load (high.a1[j]) * Pair::load (high.y1[j]);
            hi = hi.flushedBelow (1.0e-30);
            loF.store (high.x1[j]);
            hi.store (high.y1[j]);

            if (held)
            {
                prevL = dL;
                prevR = dR;
            }
            else
            {
                float damped[2];
                hi.storeFloats (damped);
                prevL = damped[0];
                prevR = damped[1];
            }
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

#if KV_REVERB_SSE2
    // run() on prepared rings with left in lane 0 and right in lane 1 all the way through.
    template <bool held, bool fresh>
#if defined(__GNUC__)
    __attribute__ ((always_inline))
#endif
    void runLanes (float& left, float& right) noexcept
    {
        using RivedAre::ReverbAlgo::Pair;
        const auto in = Pair::of (flushTiny (left), flushTiny (right));
        const auto g = Pair::both (feedbackGain);

        if (! held)
            allPass.getLfo().generateLfos();
        allPass.calcDetunedReadIndices();

        auto sum = Pair::both (0.0);
        auto prev = Pair::of (feedbackR, feedbackL); // the last stage crosses into the first
        for (size_t j = 0; j < (size_t) Stages; ++j)
        {
            if (j == 2)
                prev = prev.swapped();
            // Like flushTiny: below 1e-30 becomes 0, then rounded to float.
            auto a = (prev * g + in).flushedBelow (1.0e-30).narrowed();
            a = allPass.template stepLanes<held, fresh> (4 * j, a);
            a = allPass.template stepLanes<held, fresh> (4 * j + 2, a);
            a = delays.template stepLanes<held> ((int) (2 * j), a);

            // Damping, high-pass then low-pass, each rounded to float; a held ring bypasses it
            // but the filters keep running.
            const auto x = Pair::widened (a);
            auto lo = (Pair::load (low.b0[j]) * x + Pair::load (low.b1[j]) * Pair::load (low.x1[j]))
                      - Pair::load (low.a1[j]) * Pair::load (low.y1[j]);
            lo = lo.flushedBelow (1.0e-30);
            x.store (low.x1[j]);
            lo.store (low.y1[j]);
            const auto loF = lo.throughFloat();
            auto hi = (Pair::load (high.b0[j]) * loF + Pair::load (high.b1[j]) * Pair::load (high.x1[j]))
                      - Pair::load (high.a1[j]) * Pair::load (high.y1[j]);
            hi = hi.flushedBelow (1.0e-30);
            loF.store (high.x1[j]);
            hi.store (high.y1[j]);

            prev = held ? x : hi.throughFloat();
            sum = sum + prev;
        }
        feedbackL = prev.left();
        feedbackR = prev.right();

        float out[2];
        (Pair::both (0.5) * sum).storeFloats (out);
        left = out[0];
        right = out[1];

        allPass.updateReadIndices();
        allPass.updateWriteIndices();
    }
#endif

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

    // The damping filters' coefficients and state per stage, left in lane 0 and right in lane 1.
    struct alignas (16) DampingLanes
    {
        double b0[(size_t) Stages][2], b1[(size_t) Stages][2], a1[(size_t) Stages][2];
        double x1[(size_t) Stages][2], y1[(size_t) Stages][2];
    };
    DampingLanes low {}, high {};

    // Settings the gain, the delays and the damping were last figured from.
    bool settingsKnown = false, knownHold = false;
    double knownRoomValue = 0.0, knownLengthMs = 0.0;
    bool dampHiKnown = false, dampLoKnown = false;
    double dampHiHz = 0.0, dampLoHz = 0.0;
};
} // namespace Tarsk
