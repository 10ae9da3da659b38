#pragma once

#include "devices/reverb/AllPass3DetunedMultiStage.h"
#include "devices/reverb/DelayMultiChan.h"
#include "devices/reverb/MixableEffectBase.h"
#include "devices/reverb/OnePoleFilter.h"
#include "framework/zod_dsp/ProcessorFeatures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if KV_REVERB_SSE2 && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #define KV_HALL_AVX 1
#else
 #define KV_HALL_AVX 0
#endif

// The same kernel in EVEX encoding, where the compiler has 32 vector registers instead of 16 and keeps
// the stages' filter states in them. GCC only: the build keeps products and sums apart there (clang's
// builds keep the AVX kernel).
#if KV_HALL_AVX && ! defined(__clang__)
 #define KV_HALL_EVEX 1
#else
 #define KV_HALL_EVEX 0
#endif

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
        setWideFrameKernelAllowed (true);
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
        const auto n = (size_t) buffer.getNumSamples();
        for (size_t i = 0; i < n;)
        {
            // Nothing sets new values between frames here: the frame kernel runs to the end.
            if (updateFlag)
                updateDelayTimes();
            i += runUpTo (left, right, i, n);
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

        // Every 16 frames the parameters are read again. Where they hold the bits they had, reading
        // them again sets nothing new: the frames up to the first change run as one stretch.
        auto sameAt = [&] (size_t a, size_t b)
        {
            return sameBits (sizes[a], sizes[b]) && sameBits (lengths[a], lengths[b]) && sameBits (lows[a], lows[b])
                   && sameBits (highs[a], highs[b]);
        };
        size_t flatEnd = 0;
        for (size_t i = 0; i < n;)
        {
            if (i % 16 == 0)
            {
                setRoomValue (roomValueOf (sizes[i]));
                setLengthMs (lengths[i]);
                setDampLo (lows[i]);
                setDampHi (highs[i]);
                updateDelayTimes();
                flatEnd = std::min (n, i + 16);
                while (flatEnd < n && sameAt (i, flatEnd))
                    flatEnd = std::min (n, flatEnd + 16);
            }
            else if (updateFlag)
            {
                updateDelayTimes();
            }
            i += runUpTo (left, right, i, flatEnd);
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

    // The room value process() sets for a size.
    static float roomValueOf (float size) noexcept { return ((size * 0.8f) * 65.0f) / 0.8f + 15.0f; }

    // The rings hold twice what the delays and all-passes reach up to this room value with the
    // all-passes swept by up to `detuneDepthMs` (a value that is not finite: 250 ms each); from the
    // next prepare on. A larger room or sweep then reads at the rings' length. The frame kernels take
    // their slower path for the frames whose reads wrap round a ring, the reach's share of it: the
    // slack keeps that share near what 250 ms rings gave.
    void setLongestRoomValue (double value, double detuneDepthMs) noexcept
    {
        if (! (std::isfinite (value) && std::isfinite (detuneDepthMs)))
        {
            delays.setLongestMs (0.0);
            allPass.setLongestMs (0.0);
            return;
        }
        const auto scale = (double) (float) (std::pow (25.0, std::clamp (value, -100.0, 200.0) / 100.0) * 0.2);
        const auto longest = [scale] (const auto& baseMs) { return (double) *std::max_element (baseMs.begin(), baseMs.end()) * scale; };
        delays.setLongestMs (2.0 * longest (delayBaseMs) + 1.0);
        allPass.setLongestMs (2.0 * (longest (allPassBaseMs) + std::abs (detuneDepthMs)) + 1.0);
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

    // Tests: false sends every frame through the one-frame path the frame kernel must match.
    void setFrameKernelAllowed (bool allowed) noexcept { frameKernelAllowed = allowed; }
    // Tests: false keeps the frame kernel's SSE2 build where the processor has AVX.
    void setWideFrameKernelAllowed (bool allowed) noexcept { setFrameKernelBuild (allowed ? evexBuild : sse2Build); }
    // Tests: the widest build of the frame kernel that may run (sse2Build, avxBuild or evexBuild); the
    // processor may allow less.
    void setFrameKernelBuild (int widest) noexcept
    {
        frameKernelBuild = sse2Build;
#if KV_HALL_AVX
        if (widest >= avxBuild && zod::dsp::processorHasAvx())
            frameKernelBuild = avxBuild;
#endif
#if KV_HALL_EVEX
        if (widest >= evexBuild && zod::dsp::processorHasAvx512vl())
            frameKernelBuild = evexBuild;
#endif
    }
    static constexpr int sse2Build = 0, avxBuild = 1, evexBuild = 2;
    int getFrameKernelBuild() const noexcept { return frameKernelBuild; }
    bool usesWideFrameKernel() const noexcept { return frameKernelBuild != sse2Build; }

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

    static bool sameBits (float a, float b) noexcept
    {
        std::uint32_t x, y;
        std::memcpy (&x, &a, sizeof (x));
        std::memcpy (&y, &b, sizeof (y));
        return x == y;
    }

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

    // Frames i ... end - 1 with the current settings if the frame kernel fits, else frame i alone;
    // returns the frames run.
    size_t runUpTo (float* left, float* right, size_t i, size_t end) noexcept
    {
#if KV_REVERB_SSE2
        if (framesKernelFits())
        {
 #if KV_HALL_EVEX
            if (frameKernelBuild == evexBuild)
            {
                hold ? runFramesEvex<true> (left + i, right + i, end - i) : runFramesEvex<false> (left + i, right + i, end - i);
                return end - i;
            }
 #endif
 #if KV_HALL_AVX
            if (frameKernelBuild == avxBuild)
            {
                hold ? runFramesAvx<true> (left + i, right + i, end - i) : runFramesAvx<false> (left + i, right + i, end - i);
                return end - i;
            }
 #endif
            hold ? runFrames<true> (left + i, right + i, end - i) : runFrames<false> (left + i, right + i, end - i);
            return end - i;
        }
#endif
        float l = left[i], r = right[i];
        step (l, r);
        left[i] = l;
        right[i] = r;
        return 1;
    }

    // Damping of stage j, high-pass then low-pass on both channels, each rounded to float.
    RivedAre::ReverbAlgo::Pair damp (size_t j, RivedAre::ReverbAlgo::Pair x) noexcept
    {
        using RivedAre::ReverbAlgo::Pair;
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
        return hi;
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
            const auto hi = damp (j, x);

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
            const auto hi = damp (j, x);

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

    // Four doubles, two stages' left and right; the compiler's generic vectors, so each build takes its
    // own registers (two SSE2 halves, or one AVX register) for the same operations per lane.
    typedef double Quad __attribute__ ((vector_size (32)));
    typedef float QuadF __attribute__ ((vector_size (16)));
    typedef long long QuadBits __attribute__ ((vector_size (32)));
    typedef double QuadUnaligned __attribute__ ((vector_size (32), aligned (8), may_alias));
    typedef double Half __attribute__ ((vector_size (16)));

    // The helpers always inline, so how a 32-byte vector would be passed in the SSE2 build's calls
    // (up to the end of the frame kernel) never applies.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

    __attribute__ ((always_inline)) static Quad loadQuad (const double* p) noexcept { return *reinterpret_cast<const QuadUnaligned*> (p); }
    __attribute__ ((always_inline)) static void storeQuad (double* p, Quad v) noexcept { *reinterpret_cast<QuadUnaligned*> (p) = v; }
    // `vex`: the caller is built with AVX, where GCC 12 splits the generic widening into halves through
    // memory; one vcvtps2pd does the same conversion.
    template <bool vex = false>
    __attribute__ ((always_inline)) static Quad widen (__m128 v) noexcept
    {
 #if ! defined(__clang__)
        if constexpr (vex)
        {
            Quad out;
            asm ("vcvtps2pd %1, %0" : "=v"(out) : "v"(v));
            return out;
        }
 #endif
        return __builtin_convertvector ((QuadF) v, Quad);
    }
    __attribute__ ((always_inline)) static __m128 narrow (Quad v) noexcept { return (__m128) __builtin_convertvector (v, QuadF); }
    template <bool vex = false>
    __attribute__ ((always_inline)) static Quad throughFloat (Quad v) noexcept { return widen<vex> (narrow (v)); }
    // |x| < 1e-30 becomes +0, as Pair::flushedBelow gives it.
    __attribute__ ((always_inline)) static Quad flushed (Quad v) noexcept
    {
        const auto bits = (QuadBits) v;
        const auto magnitude = (Quad) (bits & 0x7fffffffffffffffLL);
        return (Quad) (bits & ~(QuadBits) (magnitude < 1.0e-30));
    }
    __attribute__ ((always_inline)) static Half lowHalf (Quad v) noexcept { return __builtin_shufflevector (v, v, 0, 1); }
    __attribute__ ((always_inline)) static Half highHalf (Quad v) noexcept { return __builtin_shufflevector (v, v, 2, 3); }
    typedef int Ints __attribute__ ((vector_size (16)));
    __attribute__ ((always_inline)) static Ints largestOf (Ints a, Ints b) noexcept { return a > b ? a : b; }
    __attribute__ ((always_inline)) static Ints smallestOf (Ints a, Ints b) noexcept { return a < b ? a : b; }
    __attribute__ ((always_inline)) static int largestLane (Ints v) noexcept
    {
        v = largestOf (v, __builtin_shufflevector (v, v, 2, 3, 0, 1));
        v = largestOf (v, __builtin_shufflevector (v, v, 1, 0, 3, 2));
        return v[0];
    }
    __attribute__ ((always_inline)) static int smallestLane (Ints v) noexcept
    {
        v = smallestOf (v, __builtin_shufflevector (v, v, 2, 3, 0, 1));
        v = smallestOf (v, __builtin_shufflevector (v, v, 1, 0, 3, 2));
        return v[0];
    }
    // The high pair of a, its sides swapped, then the low pair of b.
    __attribute__ ((always_inline)) static Quad crossedThenStraight (Quad a, Quad b) noexcept { return __builtin_shufflevector (a, b, 3, 2, 4, 5); }

    __attribute__ ((always_inline)) static __m128 gather4 (const float* ring, const int* index) noexcept
    {
        const auto a = _mm_unpacklo_ps (_mm_load_ss (ring + index[0]), _mm_load_ss (ring + index[1]));
        const auto b = _mm_unpacklo_ps (_mm_load_ss (ring + index[2]), _mm_load_ss (ring + index[3]));
        return _mm_movelh_ps (a, b);
    }

    // Lane k of v to ring[index[k]].
    __attribute__ ((always_inline)) static void scatter4 (float* ring, const int* index, __m128 v) noexcept
    {
        _mm_store_ss (ring + index[0], v);
        _mm_store_ss (ring + index[1], _mm_shuffle_ps (v, v, 1));
        _mm_store_ss (ring + index[2], _mm_movehl_ps (v, v));
        _mm_store_ss (ring + index[3], _mm_shuffle_ps (v, v, 3));
    }

    // Both rings prepared and rewritten since their last clear, every delay at least one whole
    // sample long: a stage's delay output never waits for this frame's input.
    bool framesKernelFits() const noexcept
    {
        if (! frameKernelAllowed || allPass.ringLength == 0 || delays.ringLength == 0 || allPass.isFresh() || delays.isFresh())
            return false;
        for (size_t j = 0; j < (size_t) numDelays; ++j)
            if (delays.readPos[j] == delays.writePos[j])
                return false;
        return true;
    }

    // run<held, true, false> for n frames with unchanged settings, the same operations per lane.
    // Since no delay output depends on this frame's input, every stage's delay read and damping
    // come first, then the stage inputs, then each all-pass level for all four stages at once.
    // Lane order: left and right of stage 0 and 1 in one vector, stage 2 and 3 in the other.
    template <bool held>
    void runFrames (float* left, float* right, size_t n) noexcept
    {
        runFramesOn<held, false> (left, right, n);
    }

 #if KV_HALL_AVX
    // The same kernel in VEX encoding (no FMA: the roundings stay those of the SSE2 build).
    template <bool held>
    __attribute__ ((target ("avx"))) void runFramesAvx (float* left, float* right, size_t n) noexcept
    {
        runFramesOn<held, true> (left, right, n);
    }
 #endif

 #if KV_HALL_EVEX
    // And in EVEX encoding, products and sums kept apart as in the other builds.
    template <bool held>
    __attribute__ ((target ("avx512f,avx512vl"), optimize ("fp-contract=off"))) void runFramesEvex (float* left, float* right, size_t n) noexcept
    {
        runFramesOn<held, true> (left, right, n);
    }
 #endif

    // `vex`: inlined into a build with AVX.
    template <bool held, bool vex>
    __attribute__ ((always_inline)) void runFramesOn (float* left, float* right, size_t n) noexcept
    {
        using RivedAre::ReverbAlgo::Pair;
        constexpr int apChannels = numAllPasses;
        auto& ap = allPass;
        auto& dl = delays;
        float* const apRing = ap.ring.data();
        float* const dRing = dl.ring.data();
        // Each channel has a ring of its own; all of a ring's channels write the same frame, at
        // their start + apWrite (or dWrite), channel 0 starting at 0.
        const int apFrames = ap.ringFrames, dFrames = dl.ringFrames;
        int apWrite = ap.writePos[0];
        int dWrite = dl.writePos[0];
        alignas (16) int apStart[(size_t) apChannels], dStart[(size_t) numDelays];
        std::copy (ap.channelStart.begin(), ap.channelStart.end(), apStart);
        std::copy (dl.channelStart.begin(), dl.channelStart.end(), dStart);
        jassert (apStart[0] == 0 && dStart[0] == 0);
        // Channel j's ring starts at j times its length: a frame's writes lie a channel's length apart.
        jassert (apStart[1] == apFrames && apStart[apChannels - 1] == (apChannels - 1) * apFrames);
        jassert (dStart[1] == dFrames && dStart[numDelays - 1] == (numDelays - 1) * dFrames);
        const auto apStride = (std::ptrdiff_t) apFrames * (std::ptrdiff_t) sizeof (float);
        const auto apStride3 = 3 * apStride;
        const auto dStride = (std::ptrdiff_t) dFrames * (std::ptrdiff_t) sizeof (float);
        const auto dStride3 = 3 * dStride;

        const auto zero = _mm_setzero_si128();
        const auto signBit = _mm_set1_ps (-0.0f);
        const auto tiny = _mm_set1_ps (1.0e-30f);
        const auto half = _mm_set1_ps (0.5f);
        const auto vMax = _mm_set1_ps ((float) std::max (0, apFrames - 1));
        const auto vSamplesPerMs = _mm_set1_ps (ap.samplesPerMs);
        const auto vApLength = _mm_set1_epi32 (apFrames);
        const auto vDLength = _mm_set1_epi32 (dFrames);
        const auto one = _mm_set1_epi32 (1);
        const __m128i vDStart[2] = { _mm_load_si128 (reinterpret_cast<const __m128i*> (dStart)),
                                     _mm_load_si128 (reinterpret_cast<const __m128i*> (dStart + 4)) };
        const __m128i vDLast[2] = { _mm_add_epi32 (vDStart[0], _mm_set1_epi32 (dFrames - 1)),
                                    _mm_add_epi32 (vDStart[1], _mm_set1_epi32 (dFrames - 1)) };

        // All-pass gains by level: first all-passes (channels 0 1 4 5 | 8 9 12 13), then second.
        __m128 gain1[2], gain2[2];
        for (int h = 0; h < 2; ++h)
        {
            const auto s0 = _mm_load_ps (&ap.gain[(size_t) (8 * h)]), s1 = _mm_load_ps (&ap.gain[(size_t) (8 * h + 4)]);
            gain1[h] = _mm_movelh_ps (s0, s1);
            gain2[h] = _mm_movehl_ps (s1, s0);
        }

        // Delays: fixed for these frames.
        __m128i dRead[2];
        Quad dFrac[2], dRest[2];
        __m128 dTakeNewer[2];
        for (int h = 0; h < 2; ++h)
        {
            dRead[h] = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (&dl.readPos[(size_t) (4 * h)]));
            const auto f = _mm_loadu_ps (&dl.fraction[(size_t) (4 * h)]);
            dTakeNewer[h] = _mm_cmplt_ps (f, half);
            dFrac[h] = widen<vex> (f);
            dRest[h] = 1.0 - dFrac[h];
        }
        // Read positions less the write position; while neither wraps round the ring within these
        // frames, the taps sit at fixed offsets from each frame's slots.
        alignas (16) int dOffset[(size_t) numDelays];
        int dFurthest = 0; // the furthest read into its channel's ring
        for (size_t j = 0; j < (size_t) numDelays; ++j)
        {
            dOffset[j] = dl.readPos[j] - dWrite;
            dFurthest = std::max (dFurthest, dl.readPos[j] - dStart[j]);
        }
        const auto dFlat = dWrite + (int) n - 1 < dFrames && dFurthest + (int) n - 1 < dFrames;
        // Older delay taps: this frame's newer ones are the next frame's older.
        __m128 dOlder[2];
        Quad dOlderWide[2];
        {
            alignas (16) int index[8];
            for (int h = 0; h < 2; ++h)
            {
                auto o = _mm_sub_epi32 (dRead[h], one);
                o = _mm_add_epi32 (o, _mm_and_si128 (_mm_cmplt_epi32 (o, vDStart[h]), vDLength));
                _mm_store_si128 (reinterpret_cast<__m128i*> (index + 4 * h), o);
            }
            for (int h = 0; h < 2; ++h)
            {
                dOlder[h] = gather4 (dRing, index + 4 * h);
                dOlderWide[h] = widen<vex> (dOlder[h]);
            }
        }

        // Damping state and coefficients, stages 2h and 2h + 1 in quad h.
        Quad loX[2], loY[2], hiX[2], hiY[2], loB0[2], loB1[2], loA1[2], hiB0[2], hiB1[2], hiA1[2];
        for (size_t h = 0; h < 2; ++h)
        {
            loX[h] = loadQuad (low.x1[2 * h]);
            loY[h] = loadQuad (low.y1[2 * h]);
            hiX[h] = loadQuad (high.x1[2 * h]);
            hiY[h] = loadQuad (high.y1[2 * h]);
            loB0[h] = loadQuad (low.b0[2 * h]);
            loB1[h] = loadQuad (low.b1[2 * h]);
            loA1[h] = loadQuad (low.a1[2 * h]);
            hiB0[h] = loadQuad (high.b0[2 * h]);
            hiB1[h] = loadQuad (high.b1[2 * h]);
            hiA1[h] = loadQuad (high.a1[2 * h]);
        }
        // The last stage's output of the frame before in lanes 2 and 3.
        Quad feedback { 0.0, 0.0, feedbackL, feedbackR };
        const Quad g { feedbackGain, feedbackGain, feedbackGain, feedbackGain };

        // All-pass taps of the previous frame, per stage.
        __m128 apNewer[(size_t) Stages], apFrac[(size_t) Stages];
        __m128i apWhole[(size_t) Stages], apLanes[(size_t) Stages];
        for (size_t s = 0; s < (size_t) Stages; ++s)
        {
            apNewer[s] = apFrac[s] = _mm_setzero_ps();
            apWhole[s] = _mm_setzero_si128();
            apLanes[s] = _mm_load_si128 (reinterpret_cast<const __m128i*> (apStart + 4 * s));
        }
        bool olderKnown = false;
        // Read positions less the frame's write position, while the whole delays hold. apWrapped adds
        // the ring's length where a lane's read wraps round its ring (write < whole delay); that holds
        // for write positions in [apWrapFrom, apWrapTo), between the whole delays next to the write
        // position (0 and the ring's length at the ends). An empty range: not figured for these delays.
        alignas (16) int apOffset[(size_t) apChannels] {};
        alignas (16) int apWrapped[(size_t) apChannels] {};
        int apWrapFrom = 0, apWrapTo = 0;

        // The running LFO channels 0, 4, 8, 12, one per stage.
        auto& lfo = ap.lfo;
        alignas (16) float lfoPhase[4] = { lfo.phase[0], lfo.phase[4], lfo.phase[8], lfo.phase[12] };
        alignas (16) const float lfoOffset[4] = { lfo.offset[0], lfo.offset[4], lfo.offset[8], lfo.offset[12] };
        alignas (16) const float lfoIncrement[4] = { lfo.increment[0], lfo.increment[4], lfo.increment[8], lfo.increment[12] };
        auto sines = _mm_setr_ps (lfo.output[0], lfo.output[4], lfo.output[8], lfo.output[12]);

        for (size_t i = 0; i < n; ++i)
        {
            // Delay reads and damping.
            alignas (16) int index[(size_t) apChannels];
            __m128 dNewer[2];
            if (dFlat)
            {
                dNewer[0] = gather4 (dRing + dWrite, dOffset);
                dNewer[1] = gather4 (dRing + dWrite, dOffset + 4);
            }
            else
            {
                _mm_store_si128 (reinterpret_cast<__m128i*> (index), dRead[0]);
                _mm_store_si128 (reinterpret_cast<__m128i*> (index + 4), dRead[1]);
                dNewer[0] = gather4 (dRing, index);
                dNewer[1] = gather4 (dRing, index + 4);
            }
            // Stages 2h and 2h + 1 in quad h, left and right each.
            Quad out[2];
            for (int h = 0; h < 2; ++h)
            {
                Quad x;
                if constexpr (held)
                {
                    x = widen<vex> (_mm_or_ps (_mm_and_ps (dTakeNewer[h], dNewer[h]), _mm_andnot_ps (dTakeNewer[h], dOlder[h])));
                }
                else
                {
                    const auto newer = widen<vex> (dNewer[h]);
                    x = throughFloat<vex> (dFrac[h] * dOlderWide[h] + dRest[h] * newer);
                    dOlderWide[h] = newer;
                }
                dOlder[h] = dNewer[h];

                auto lo = flushed ((loB0[h] * x + loB1[h] * loX[h]) - loA1[h] * loY[h]);
                loX[h] = x;
                loY[h] = lo;
                const auto loF = throughFloat<vex> (lo);
                auto hi = flushed ((hiB0[h] * loF + hiB1[h] * hiX[h]) - hiA1[h] * hiY[h]);
                hiX[h] = loF;
                hiY[h] = hi;
                out[h] = held ? x : throughFloat<vex> (hi);
            }
            auto sum = Pair::both (0.0);
            sum = sum + Pair { lowHalf (out[0]) };
            sum = sum + Pair { highHalf (out[0]) };
            sum = sum + Pair { lowHalf (out[1]) };
            sum = sum + Pair { highHalf (out[1]) };

            // Stage inputs; the last stage feeds the first crossed, stage 1 feeds stage 2 crossed.
            const auto inL = (double) flushTiny (left[i]), inR = (double) flushTiny (right[i]);
            const Quad in { inL, inR, inL, inR };
            const __m128 level1In[2] = { narrow (flushed (crossedThenStraight (feedback, out[0]) * g + in)),
                                         narrow (flushed (crossedThenStraight (out[0], out[1]) * g + in)) };
            feedback = out[1];

            // All-pass read positions and fractions for this frame.
            if constexpr (! held)
            {
                alignas (16) float next[4];
                RivedAre::ReverbAlgo::quadSine (next, lfoPhase, lfoOffset, lfoIncrement, false);
                sines = _mm_load_ps (next);
            }
            const __m128 stageSines[(size_t) Stages] = { _mm_shuffle_ps (sines, sines, 0x00), _mm_shuffle_ps (sines, sines, 0x55),
                                                        _mm_shuffle_ps (sines, sines, 0xaa), _mm_shuffle_ps (sines, sines, 0xff) };
            auto anyZero = _mm_setzero_si128();
            auto changed = _mm_setzero_si128();
            for (size_t s = 0; s < (size_t) Stages; ++s)
            {
                const auto j = 4 * s;
                auto d = _mm_mul_ps (_mm_add_ps (_mm_loadu_ps (&ap.baseMs[j]), _mm_mul_ps (stageSines[s], _mm_loadu_ps (&ap.depthMs[j]))),
                                     vSamplesPerMs);
                d = _mm_and_ps (d, _mm_cmpgt_ps (d, _mm_setzero_ps())); // not above 0 (or NaN): 0
                d = _mm_min_ps (d, vMax);
                const auto whole = _mm_cvttps_epi32 (d);
                apFrac[s] = _mm_sub_ps (d, _mm_cvtepi32_ps (whole));
                anyZero = _mm_or_si128 (anyZero, _mm_cmpeq_epi32 (whole, zero));
                changed = _mm_or_si128 (changed, _mm_xor_si128 (whole, apWhole[s]));
                apWhole[s] = whole;
            }
            // Unchanged whole delays read this frame's older taps where the last frame read its newer.
            const bool sameWhole = olderKnown && _mm_movemask_epi8 (_mm_cmpeq_epi32 (changed, zero)) == 0xffff;
            if (! sameWhole)
            {
                for (size_t s = 0; s < (size_t) Stages; ++s)
                    _mm_store_si128 (reinterpret_cast<__m128i*> (apOffset + 4 * s), _mm_sub_epi32 (apLanes[s], apWhole[s]));
                apWrapFrom = apWrapTo = 0;
            }
            __m128 newer[(size_t) Stages], older[(size_t) Stages];
            if (sameWhole)
            {
                if ((unsigned) (apWrite - apWrapFrom) >= (unsigned) (apWrapTo - apWrapFrom))
                {
                    const auto write = _mm_set1_epi32 (apWrite);
                    Ints from {}, to = (Ints) vApLength;
                    for (size_t s = 0; s < (size_t) Stages; ++s)
                    {
                        const auto wraps = _mm_cmpgt_epi32 (apWhole[s], write);
                        const auto offset = _mm_load_si128 (reinterpret_cast<const __m128i*> (apOffset + 4 * s));
                        _mm_store_si128 (reinterpret_cast<__m128i*> (apWrapped + 4 * s), _mm_add_epi32 (offset, _mm_and_si128 (wraps, vApLength)));
                        to = smallestOf (to, (Ints) _mm_or_si128 (_mm_and_si128 (wraps, apWhole[s]), _mm_andnot_si128 (wraps, vApLength)));
                        from = largestOf (from, (Ints) _mm_andnot_si128 (wraps, apWhole[s]));
                    }
                    apWrapFrom = largestLane (from);
                    apWrapTo = smallestLane (to);
                }
                // The taps sit at fixed offsets from this frame's slots.
                const float* frame = apRing + apWrite;
                for (size_t s = 0; s < (size_t) Stages; ++s)
                {
                    newer[s] = gather4 (frame, apWrapped + 4 * s);
                    older[s] = apNewer[s];
                }
            }
            else
            {
                const auto write = _mm_set1_epi32 (apWrite);
                __m128i read[(size_t) Stages];
                for (size_t s = 0; s < (size_t) Stages; ++s)
                {
                    auto r = _mm_add_epi32 (write, _mm_load_si128 (reinterpret_cast<const __m128i*> (apOffset + 4 * s)));
                    r = _mm_add_epi32 (r, _mm_and_si128 (_mm_cmplt_epi32 (r, apLanes[s]), vApLength));
                    read[s] = r;
                    _mm_store_si128 (reinterpret_cast<__m128i*> (index + 4 * s), r);
                }
                for (size_t s = 0; s < (size_t) Stages; ++s)
                    newer[s] = gather4 (apRing, index + 4 * s);
                for (size_t s = 0; s < (size_t) Stages; ++s)
                {
                    auto o = _mm_sub_epi32 (read[s], one);
                    o = _mm_add_epi32 (o, _mm_and_si128 (_mm_cmplt_epi32 (o, apLanes[s]), vApLength));
                    _mm_store_si128 (reinterpret_cast<__m128i*> (index + 4 * s), o);
                }
                for (size_t s = 0; s < (size_t) Stages; ++s)
                    older[s] = gather4 (apRing, index + 4 * s);
            }
            for (size_t s = 0; s < (size_t) Stages; ++s)
                apNewer[s] = newer[s];
            // A read at the write slot takes the all-pass input, and the next frame's older tap is
            // what this one writes there.
            const bool readsInput = _mm_movemask_epi8 (anyZero) != 0;
            olderKnown = ! readsInput;

            auto interpolate = [&] (__m128 nw, __m128 od, __m128 frac)
            {
                if constexpr (held)
                {
                    const auto takeNewer = _mm_cmplt_ps (frac, half);
                    return _mm_or_ps (_mm_and_ps (takeNewer, nw), _mm_andnot_ps (takeNewer, od));
                }
                else
                {
                    return _mm_sub_ps (nw, _mm_mul_ps (_mm_sub_ps (nw, od), frac));
                }
            };
            auto allPassStep = [&] (__m128 a, __m128 d, __m128 gain, __m128& v)
            {
                v = _mm_sub_ps (a, _mm_mul_ps (gain, d));
                v = _mm_andnot_ps (_mm_cmplt_ps (_mm_andnot_ps (signBit, v), tiny), v);
                return _mm_add_ps (_mm_mul_ps (gain, v), d);
            };
            // By level: stage pairs (0, 1) and (2, 3).
            __m128 v1[2], v2[2], level2In[2], level2Out[2];
            if (! readsInput)
            {
                __m128 d[(size_t) Stages];
                for (size_t s = 0; s < (size_t) Stages; ++s)
                    d[s] = interpolate (newer[s], older[s], apFrac[s]);
                for (int h = 0; h < 2; ++h)
                {
                    level2In[h] = allPassStep (level1In[h], _mm_movelh_ps (d[2 * h], d[2 * h + 1]), gain1[h], v1[h]);
                    level2Out[h] = allPassStep (level2In[h], _mm_movehl_ps (d[2 * h + 1], d[2 * h]), gain2[h], v2[h]);
                }
            }
            else
            {
                auto blendInput = [] (__m128 same, __m128 a, __m128 nw) { return _mm_or_ps (_mm_and_ps (same, a), _mm_andnot_ps (same, nw)); };
                for (int h = 0; h < 2; ++h)
                {
                    const auto n0 = newer[2 * h], n1 = newer[2 * h + 1], o0 = older[2 * h], o1 = older[2 * h + 1];
                    const auto f0 = apFrac[2 * h], f1 = apFrac[2 * h + 1];
                    const auto z0 = _mm_castsi128_ps (_mm_cmpeq_epi32 (apWhole[2 * h], zero));
                    const auto z1 = _mm_castsi128_ps (_mm_cmpeq_epi32 (apWhole[2 * h + 1], zero));
                    const auto nw1 = blendInput (_mm_movelh_ps (z0, z1), level1In[h], _mm_movelh_ps (n0, n1));
                    level2In[h] = allPassStep (level1In[h], interpolate (nw1, _mm_movelh_ps (o0, o1), _mm_movelh_ps (f0, f1)), gain1[h], v1[h]);
                    const auto nw2 = blendInput (_mm_movehl_ps (z1, z0), level2In[h], _mm_movehl_ps (n1, n0));
                    level2Out[h] = allPassStep (level2In[h], interpolate (nw2, _mm_movehl_ps (o1, o0), _mm_movehl_ps (f1, f0)), gain2[h], v2[h]);
                }
            }
            float* const frame = apRing + apWrite;
            if constexpr (vex)
            {
                auto* const bytes = reinterpret_cast<char*> (frame);
                for (int h = 0; h < 2; ++h)
                {
                    RivedAre::ReverbAlgo::storeLanesStrided (reinterpret_cast<float*> (bytes + 8 * h * apStride), apStride, apStride3, _mm_movelh_ps (v1[h], v2[h]));
                    RivedAre::ReverbAlgo::storeLanesStrided (reinterpret_cast<float*> (bytes + (8 * h + 4) * apStride), apStride, apStride3, _mm_movehl_ps (v2[h], v1[h]));
                }
                auto* const dBytes = reinterpret_cast<char*> (dRing + dWrite);
                RivedAre::ReverbAlgo::storeLanesStrided (dRing + dWrite, dStride, dStride3, level2Out[0]);
                RivedAre::ReverbAlgo::storeLanesStrided (reinterpret_cast<float*> (dBytes + 4 * dStride), dStride, dStride3, level2Out[1]);
            }
            else
            {
                for (int h = 0; h < 2; ++h)
                {
                    scatter4 (frame, apStart + 8 * h, _mm_movelh_ps (v1[h], v2[h]));
                    scatter4 (frame, apStart + 8 * h + 4, _mm_movehl_ps (v2[h], v1[h]));
                }
                scatter4 (dRing + dWrite, dStart, level2Out[0]);
                scatter4 (dRing + dWrite, dStart + 4, level2Out[1]);
            }

            float o[2];
            (Pair::both (0.5) * sum).storeFloats (o);
            left[i] = o[0];
            right[i] = o[1];

            ++apWrite;
            apWrite -= apWrite >= apFrames ? apFrames : 0;
            ++dWrite;
            dWrite -= dWrite >= dFrames ? dFrames : 0;
            if (! dFlat)
                for (int h = 0; h < 2; ++h)
                {
                    auto& r = dRead[h];
                    r = _mm_add_epi32 (r, one);
                    r = _mm_sub_epi32 (r, _mm_and_si128 (_mm_cmpgt_epi32 (r, vDLast[h]), vDLength));
                }
        }

        for (size_t s = 0; s < (size_t) Stages; ++s)
        {
            const auto j = 4 * s;
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (&ap.writePos[j]), _mm_add_epi32 (_mm_set1_epi32 (apWrite), apLanes[s]));
            // As advanced past the last frame: apWrite + offset, which lies below the channel's end.
            auto r = _mm_add_epi32 (_mm_set1_epi32 (apWrite), _mm_load_si128 (reinterpret_cast<const __m128i*> (apOffset + j)));
            r = _mm_add_epi32 (r, _mm_and_si128 (_mm_cmplt_epi32 (r, apLanes[s]), vApLength));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (&ap.readPos[j]), r);
            _mm_storeu_ps (&ap.fraction[j], apFrac[s]);
        }
        alignas (16) float lastSines[4];
        _mm_store_ps (lastSines, sines);
        for (size_t s = 0; s < (size_t) Stages; ++s)
        {
            lfo.phase[4 * s] = lfoPhase[s];
            std::fill_n (&lfo.output[4 * s], 4, lastSines[s]);
        }
        for (int h = 0; h < 2; ++h)
        {
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (&dl.writePos[(size_t) (4 * h)]), _mm_add_epi32 (_mm_set1_epi32 (dWrite), vDStart[h]));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (&dl.readPos[(size_t) (4 * h)]), dRead[h]);
        }
        if (dFlat)
            for (size_t j = 0; j < (size_t) numDelays; ++j)
            {
                auto r = dWrite + dOffset[j] - dStart[j];
                r += r < 0 ? dFrames : 0;
                r -= r >= dFrames ? dFrames : 0;
                dl.readPos[j] = dStart[j] + r;
            }
        for (size_t h = 0; h < 2; ++h)
        {
            storeQuad (low.x1[2 * h], loX[h]);
            storeQuad (low.y1[2 * h], loY[h]);
            storeQuad (high.x1[2 * h], hiX[h]);
            storeQuad (high.y1[2 * h], hiY[h]);
        }
        feedbackL = feedback[2];
        feedbackR = feedback[3];
    }
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic pop
#endif
#endif

    double feedbackL = 0.0, feedbackR = 0.0;
    double lengthMs = 0.0;
    double feedbackGain = 0.0;
    double roomValue = 50.0;
    bool hold = false;
    bool updateFlag = true;
    bool frameKernelAllowed = true;
    int frameKernelBuild = sse2Build;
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
