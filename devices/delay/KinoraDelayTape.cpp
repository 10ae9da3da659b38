#include "devices/delay/KinoraDelay.h"

#include "framework/zod_dsp/Samples.h"

#include <cmath>
#include <cstring>
#include <limits>

// The re-pitch loops: both channels read their tapes at smoothed, modulated times, one stretch
// between write wraps at a time, with the line and tape state held in locals.

namespace
{
using zod::dsp::finiteOrSilent;
using zod::dsp::sameBits;
} // namespace

double KinoraDelay::tapeHoldFor (bool crossed, double factor) const noexcept
{
    // With nothing on its way the tapes hold every time the settings reach. Beyond the limits at this
    // rate nothing longer comes: reads stop there as they always have.
    auto room = tapeA.getMaximumDelay();
    if (crossed)
        room = juce::jmin (room, tapeB.getMaximumDelay());
    if (! memoryMoving || room >= (double) maximumLineDelay)
        return std::numeric_limits<double>::infinity();

    // The modulation adds up to 50 ms to each smoothed time.
    const auto modulation = std::ceil (0.05 * sampleRate);
    return crossed ? room - 2.0 * modulation : room / factor - modulation;
}

template <bool crossed, bool stereo>
void KinoraDelay::runTapeLoop (const DelayLoop& loop) noexcept
{
    // Whether the glide could pass the hold within this block: a smoothed time stays between its
    // state and the highest time it is handed.
    const auto n = loop.numSamples;
    const auto hold = tapeHoldFor (crossed, (double) loop.factor);
    bool holding = false;
    if (hold < std::numeric_limits<double>::infinity())
    {
        auto left = smootherState[0], right = stereo ? smootherState[1] : 0.0;
        for (int i = 0; i < n; ++i)
        {
            left = juce::jmax (left, (double) loop.leftTime[i]);
            if constexpr (stereo)
                right = juce::jmax (right, (double) loop.rightTime[i]);
        }
        holding = crossed ? left + right > hold : juce::jmax (left, right) > hold;
    }

    // Stereo channels in lockstep that are handed the same times read alike at every sample: one
    // smoother step and one search serve both, with no per-sample test.
    if constexpr (stereo && ! crossed)
    {
        if (tapeA.isLockstep() && sameBits (smootherState[0], smootherState[1])
            && std::memcmp (loop.leftTime, loop.rightTime, sizeof (float) * (size_t) juce::jmax (0, n)) == 0)
        {
            holding ? runTapeSegments<false, true, true, true> (loop) : runTapeSegments<false, true, true, false> (loop);
            return;
        }
    }

    holding ? runTapeSegments<crossed, stereo, false, true> (loop) : runTapeSegments<crossed, stereo, false, false> (loop);
}

template <bool crossed, bool stereo, bool twin, bool holding>
void KinoraDelay::runTapeSegments (const DelayLoop& loop) noexcept
{
    const auto n = loop.numSamples;
    const auto* lt = loop.leftTime;
    const auto* rt = loop.rightTime;
    const auto* fb0 = loop.leftFeedback;
    const auto* fb1 = loop.rightFeedback;
    const auto* gain = loop.gain;
    const auto* mod = loop.mod;
    const auto factor = loop.factor;
    const auto oneMinusM = smootherOneMinusM;
    const auto m = smootherM;
    auto state0 = smootherState[0];
    auto state1 = smootherState[1];
    const auto hold = holding ? tapeHoldFor (crossed, (double) factor) : 0.0;

    auto a0 = tapeA.getCursor (0);
    auto a1 = stereo ? tapeA.getCursor (1) : TapeDelay::Cursor {};
    auto b0 = crossed ? tapeB.getCursor (0) : TapeDelay::Cursor {};
    auto b1 = crossed ? tapeB.getCursor (1) : TapeDelay::Cursor {};
    auto l0 = lineA.getWriter (0);
    auto l1 = stereo ? lineA.getWriter (1) : LagrangeDelayLine::Writer {};
    double firstLeft = 0.0, firstRight = 0.0;
    // Channels in lockstep share one search of the tape (tape A is read at equal delays in the
    // ping-pong topology, so only tape B needs watching there).
    bool aInStep = stereo && tapeA.isLockstep();
    bool bInStep = crossed;
    const bool sameTapeLengths = crossed && sameBits (a0.maximumDelay, b1.maximumDelay);

    // The times shown for the block are those of its first sample, as the loop works them out.
    if (n > 0)
    {
        auto x = oneMinusM * (double) lt[0] + m * state0;
        auto y = twin ? x : oneMinusM * (double) rt[0] + m * state1;
        if constexpr (holding)
            holdGlide<crossed> (x, y, state0, twin ? state0 : state1, hold);
        firstLeft = x + (double) mod[0];
        firstRight = twin ? firstLeft : y + (double) mod[0];
    }

    // Line A is only written here, never read, so its pushes run as plain stores; its read pointer
    // moves one slot per sample and is set once at the end.
    for (int i = 0; i < n;)
    {
        // Up to the next wrap of any write index, so none is tested per sample.
        auto end = juce::jmin (n, i + (a0.length - a0.write), i + l0.write + 1);
        if constexpr (stereo)
            end = juce::jmin (end, i + (a1.length - a1.write), i + l1.write + 1);
        if constexpr (crossed)
            end = juce::jmin (end, i + (b0.length - b0.write), i + (b1.length - b1.write));

        for (; i < end; ++i)
        {
            auto x = oneMinusM * (double) lt[i] + m * state0;
            double dL, dR;
            if constexpr (twin)
            {
                if constexpr (holding)
                    x = std::min (x, std::max (hold, state0));
                state0 = x;
                dL = x + (double) mod[i];
                dR = dL;
            }
            else
            {
                auto y = oneMinusM * (double) rt[i] + m * state1;
                if constexpr (holding)
                    holdGlide<crossed> (x, y, state0, state1, hold);
                state0 = x;
                state1 = y;
                dL = x + (double) mod[i];
                dR = y + (double) mod[i];
            }

            float acc0, acc1 = 0.0f;
            if constexpr (crossed)
            {
                // Tape A's channels and tape B's right channel all read at dL + dR: one division
                // serves the tapes of one length, one search both channels of tape A in lockstep.
                const auto both = dL + dR;
                const auto stepA = 1.0 / a0.heldDelay (both);
                const auto pointA = a0.advance (stepA);
                float fromA0, fromA1;
                if (aInStep)
                {
                    a1.follow (pointA);
                    TapeDelay::Cursor::interpolatePair (a0, a1, pointA, fromA0, fromA1);
                }
                else
                {
                    fromA0 = a0.interpolate (pointA.read, pointA.next, pointA.fraction);
                    fromA1 = a1.readAt (both);
                }
                const auto pointB1 = b1.advance (sameTapeLengths ? stepA : 1.0 / b1.heldDelay (both));
                acc0 = b0.readAt (dL) + fromA0;
                acc1 = b1.interpolate (pointB1.read, pointB1.next, pointB1.fraction) + fromA1;
                bInStep = bInStep && sameBits (dL, both);
            }
            else if constexpr (twin)
            {
                const auto point = a0.locate (factor * dL);
                a1.follow (point);
                TapeDelay::Cursor::interpolatePair (a0, a1, point, acc0, acc1);
            }
            else if constexpr (stereo)
            {
                const auto left = factor * dL;
                const auto right = factor * dR;
                TapeDelay::Cursor::Point point;
                acc0 = a0.readAt (left, point);

                if (aInStep && sameBits (left, right))
                {
                    acc1 = a1.readAt (point);
                }
                else
                {
                    aInStep = false;
                    acc1 = a1.readAt (right);
                }
            }
            else
            {
                acc0 = a0.readAt (factor * dL);
            }

            const auto g = gain[i];
            const auto in0 = loop.in0[i] * g;
            const auto in1 = stereo ? loop.in1[i] * g : 0.0f;

            if constexpr (crossed)
            {
                const auto mono = finiteOrSilent ((in0 + in1) * 0.5f);
                b0.appendSample (mono);
                b1.appendSample (mono);
            }

            const auto w0 = finiteOrSilent (crossed ? acc0 * fb0[i] : in0 + acc0 * fb0[i]);
            a0.appendSample (w0);
            l0.data[l0.write--] = w0;

            if constexpr (stereo)
            {
                const auto w1 = finiteOrSilent (crossed ? acc1 * fb1[i] : in1 + acc1 * fb1[i]);
                a1.appendSample (w1);
                l1.data[l1.write--] = w1;
            }

            loop.wet0[i] = acc0;
            if constexpr (stereo)
                loop.wet1[i] = acc1;
        }

        a0.wrapWrite();
        if (l0.write < 0)
            l0.write = l0.size - 1;
        if constexpr (stereo)
        {
            a1.wrapWrite();
            if (l1.write < 0)
                l1.write = l1.size - 1;
        }
        if constexpr (crossed)
        {
            b0.wrapWrite();
            b1.wrapWrite();
        }
    }

    const auto settleLine = [n] (LagrangeDelayLine::Writer& line)
    {
        line.read = (int) ((((juce::int64) line.read - n) % line.size + line.size) % line.size);
        line.written = (int) juce::jmin ((juce::int64) line.size, (juce::int64) line.written + n);
    };
    settleLine (l0);
    if constexpr (stereo)
        settleLine (l1);

    smootherState[0] = state0;
    smootherState[1] = twin ? state0 : state1;
    tapeA.setLockstep (crossed || aInStep);
    if constexpr (crossed)
        tapeB.setLockstep (bInStep);
    tapeA.setCursor (0, a0);
    lineA.setWriter (0, l0);
    if constexpr (stereo)
    {
        tapeA.setCursor (1, a1);
        lineA.setWriter (1, l1);
    }
    if constexpr (crossed)
    {
        tapeB.setCursor (0, b0);
        tapeB.setCursor (1, b1);
    }

    if (n > 0 && displayShown)
    {
        displayValues.shownLeftTime.exchange ((float) (firstLeft * loop.barTempo / (sampleRate * 240.0)));
        if (stereo)
            displayValues.shownRightTime.exchange ((float) (firstRight * loop.barTempo / (sampleRate * 240.0)));
    }
}

template void KinoraDelay::runTapeLoop<true, true> (const DelayLoop&) noexcept;
template void KinoraDelay::runTapeLoop<false, true> (const DelayLoop&) noexcept;
template void KinoraDelay::runTapeLoop<false, false> (const DelayLoop&) noexcept;
