/*
 * The per-sample loop for plain delay lines and repitching tapes, compiled as ten fixed
 * combinations of repitch, crossed, stereo and reverse. Tapes read each sample at a
 * one-pole-smoothed time. Lines read each sample twice, at the grain's new and old times, and
 * crossfade the two reads; beginGrains swaps those times whenever a grain's counter runs out. In
 * crossed mode a mono sum of the input goes to line B or tape B, and line A takes only the
 * feedback. Reverse mode passes each sample to processReverseHeads instead of writing the wet
 * buffers.
 */
#include "devices/delay/KinoraDelay.h"

#include "framework/zod_dsp/Samples.h"

#include <limits>

// The per-sample loop of the modes the tape loops do not take: plain lines crossfading at grain
// boundaries, tapes read one sample at a time, and line A feeding the reverse heads.

namespace
{
using zod::dsp::finiteOrSilent;
} // namespace

void KinoraDelay::beginGrains (float left, float right, bool crossed, bool stereo, float factor) noexcept
{
    // A grain is done once its counter reaches this truncated length.
    const auto grainSamples = (int) grainLength;
    const bool first = grains[0].counter >= grainSamples;
    // In mono the second counter never advances, so it restarts only if it was already at or past
    // the length.
    const bool second = stereo && grains[1].counter >= grainSamples;

    // Where longer lines are on their way, a time they cannot reach yet waits for them: a read there
    // would stop at the end of the memory and jump once it moved. Beyond the limits at this rate
    // nothing longer comes, and reads stop there as they always have.
    auto room = (float) lineA.getMaximumDelayInSamples();
    if (crossed)
        room = juce::jmin (room, (float) lineB.getMaximumDelayInSamples());
    // The check only applies while memory is moving and the lines are still shorter than the
    // longest delay allowed at this rate.
    const bool bounded = memoryMoving && room < (float) maximumLineDelay;
    const auto candidate0 = first ? left : grains[0].newTime;
    const auto candidate1 = second ? right : grains[1].newTime;
    // Ping-pong reads both times added together on both sides.
    const bool fits0 = ! bounded || (crossed ? candidate0 + candidate1 <= room : factor * candidate0 <= room);
    const bool fits1 = ! bounded || (crossed ? fits0 : factor * candidate1 <= room);

    if (first)
    {
        // If a time does not fit, newTime stays as it is, so this grain fades between two equal
        // reads. The counter still resets, so the check runs again at the next grain.
        grains[0].oldTime = grains[0].newTime;
        if (fits0)
            grains[0].newTime = left;
        grains[0].counter = 0;
    }
    if (second)
    {
        grains[1].oldTime = grains[1].newTime;
        if (fits1)
            grains[1].newTime = right;
        grains[1].counter = 0;
    }
}

float KinoraDelay::crossfadedPop (LagrangeDelayLine& line, int channel, float newTime, float oldTime, float q) noexcept
{
    const auto fresh = line.popSample (channel, newTime, false);
    const auto old = line.popSample (channel, oldTime, true);
    // q rises from 0 toward 1 over the grain. For example, with a 1024-sample grain and the
    // counter at 256, q is 0.25: a quarter of the new read and three quarters of the old.
    return fresh * q + old * (1.0f - q);
}

template <bool repitch, bool crossed, bool stereo, bool reverse>
void KinoraDelay::runDelayLoop (const DelayLoop& loop) noexcept
{
    const auto n = loop.numSamples;
    const auto* lt = loop.leftTime;
    const auto* rt = loop.rightTime;
    const auto* fb0 = loop.leftFeedback;
    const auto* fb1 = loop.rightFeedback;
    const auto* gain = loop.gain;
    const auto* mod = loop.mod;
    const auto factor = loop.factor;
    const auto grainSamples = (int) grainLength;
    // An infinite hold turns holdGlide off, and it always is infinite outside repitch.
    const auto hold = repitch ? tapeHoldFor (crossed, (double) factor) : std::numeric_limits<double>::infinity();
    const bool holding = hold < std::numeric_limits<double>::infinity();

    for (int i = 0; i < n; ++i)
    {
        float acc0 = 0.0f, acc1 = 0.0f;

        if constexpr (repitch)
        {
            // One-pole smoothing: each step moves a fraction (1 - m) of the way from the stored
            // state toward the control time.
            auto x = smootherOneMinusM * (double) lt[i] + smootherM * smootherState[0];
            auto y = smootherOneMinusM * (double) rt[i] + smootherM * smootherState[1];
            if (holding)
                holdGlide<crossed> (x, y, smootherState[0], smootherState[1], hold);
            smootherState[0] = x;
            smootherState[1] = y;
            // Both channels get the same modulation sample.
            const auto dL = x + (double) mod[i];
            const auto dR = y + (double) mod[i];

            if (i == 0 && displayShown)
            {
                // Only the loop's first sample is published. Samples times tempo over rate times
                // 240 gives bars of four beats. For example, 48000 samples at 120 bpm and 48 kHz
                // shows 0.5.
                displayValues.shownLeftTime.exchange ((float) (dL * loop.barTempo / (sampleRate * 240.0)));
                if (stereo)
                    displayValues.shownRightTime.exchange ((float) (dR * loop.barTempo / (sampleRate * 240.0)));
            }

            if constexpr (crossed)
            {
                // The left channel reads tape B at its own time plus tape A at the sum of both
                // times; the right channel reads both tapes at the sum.
                acc0 = tapeB.read (0, dL) + tapeA.read (0, dL + dR);
                acc1 = tapeB.read (1, dL + dR) + tapeA.read (1, dL + dR);
            }
            else
            {
                acc0 = tapeA.read (0, factor * dL);
                if constexpr (stereo)
                    acc1 = tapeA.read (1, factor * dR);
            }
        }
        else
        {
            // This runs when either grain ends. beginGrains restarts only the grains whose
            // counters have run out.
            if (grains[0].counter >= grainSamples || (stereo && grains[1].counter >= grainSamples))
                beginGrains (lt[i], rt[i], crossed, stereo, factor);

            const auto q0 = (float) grains[0].counter * inverseGrainLength;
            // The counter is read before it is incremented, so the first sample of a grain has q =
            // 0 and plays only the old read.
            const auto q1 = (float) grains[1].counter * inverseGrainLength;
            ++grains[0].counter;
            if constexpr (stereo)
                ++grains[1].counter;

            if constexpr (crossed)
            {
                const auto newSum = grains[0].newTime + grains[1].newTime;
                const auto oldSum = grains[0].oldTime + grains[1].oldTime;
                acc0 = crossfadedPop (lineA, 0, newSum, oldSum, q0)
                     + crossfadedPop (lineB, 0, grains[0].newTime, grains[0].oldTime, q0);
                acc1 = crossfadedPop (lineA, 1, newSum, oldSum, q1) + crossfadedPop (lineB, 1, newSum, oldSum, q1);
            }
            else
            {
                acc0 = crossfadedPop (lineA, 0, factor * grains[0].newTime, factor * grains[0].oldTime, q0);
                if constexpr (stereo)
                    acc1 = crossfadedPop (lineA, 1, factor * grains[1].newTime, factor * grains[1].oldTime, q1);
            }
        }

        const auto g = gain[i];
        const auto in0 = loop.in0[i] * g;
        const auto in1 = stereo ? loop.in1[i] * g : 0.0f;

        if constexpr (crossed)
        {
            // The input is averaged to mono and written to both channels of B.
            const auto mono = finiteOrSilent ((in0 + in1) * 0.5f);
            for (int ch = 0; ch < 2; ++ch)
            {
                if constexpr (repitch)
                    tapeB.write (ch, mono);
                else
                    lineB.pushSample (ch, mono);
            }
        }

        // In crossed mode line A is fed only by the feedback, with no direct input.
        const auto w0 = finiteOrSilent (crossed ? acc0 * fb0[i] : in0 + acc0 * fb0[i]);
        if constexpr (repitch)
        {
            tapeA.write (0, w0);
            lineA.advanceReadPointer (0);
        }
        // Line A is written in every mode, repitching included.
        lineA.pushSample (0, w0);

        if constexpr (stereo)
        {
            const auto w1 = finiteOrSilent (crossed ? acc1 * fb1[i] : in1 + acc1 * fb1[i]);
            if constexpr (repitch)
            {
                tapeA.write (1, w1);
                lineA.advanceReadPointer (1);
            }
            lineA.pushSample (1, w1);
        }

        if constexpr (! reverse)
        {
            loop.wet0[i] = acc0;
            if constexpr (stereo)
                loop.wet1[i] = acc1;
        }
        else
        {
            // In reverse mode the wet buffers are not written here; the heads are processed once
            // per channel for each sample.
            processReverseHeads (loop.reverseTimes, 0, i, loop.pingPong, loop.linkTime, loop.hostPosition);
            if constexpr (stereo)
                processReverseHeads (loop.reverseTimes, 1, i, loop.pingPong, loop.linkTime, loop.hostPosition);
        }
    }
}

// Crossed appears only with stereo and never with reverse.
template void KinoraDelay::runDelayLoop<true, true, true, false> (const DelayLoop&) noexcept;
template void KinoraDelay::runDelayLoop<true, false, true, true> (const DelayLoop&) noexcept;
template void KinoraDelay::runDelayLoop<true, false, true, false> (const DelayLoop&) noexcept;
template void KinoraDelay::runDelayLoop<true, false, false, true> (const DelayLoop&) noexcept;
template void KinoraDelay::runDelayLoop<true, false, false, false> (const DelayLoop&) noexcept;
template void KinoraDelay::runDelayLoop<false, true, true, false> (const DelayLoop&) noexcept;
template void KinoraDelay::runDelayLoop<false, false, true, true> (const DelayLoop&) noexcept;
template void KinoraDelay::runDelayLoop<false, false, true, false> (const DelayLoop&) noexcept;
template void KinoraDelay::runDelayLoop<false, false, false, true> (const DelayLoop&) noexcept;
template void KinoraDelay::runDelayLoop<false, false, false, false> (const DelayLoop&) noexcept;
