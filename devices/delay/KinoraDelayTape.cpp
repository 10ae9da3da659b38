#include "devices/delay/KinoraDelay.h"
#include "devices/delay/TapeLoopStretches.h"

#include "framework/zod_dsp/ProcessorFeatures.h"
#include "framework/zod_dsp/Samples.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>


namespace tape_loop
{
namespace
{
std::atomic<bool> apart { true }, follow { true };
}

void setStretchesApart (bool allowed) noexcept { apart.store (allowed, std::memory_order_relaxed); }
bool stretchesApart() noexcept { return apart.load (std::memory_order_relaxed); }
void setFollowing (bool allowed) noexcept { follow.store (allowed, std::memory_order_relaxed); }
bool following() noexcept { return follow.load (std::memory_order_relaxed); }
} // namespace tape_loop

// The re-pitch loops: both channels read their tapes at smoothed, modulated times, one stretch
// between write wraps at a time, with the line and tape state held in locals.

namespace
{
using zod::dsp::finiteOrSilent;
using zod::dsp::sameBits;
using Cursor = TapeDelay::Cursor;
using Writer = LagrangeDelayLine::Writer;

// The cursors and writers live in the loop's locals, so that they stay in registers; these steps
// take them by reference and are always inlined into it.
#define KV_TAPE_STEP __attribute__ ((always_inline)) inline

// The end of the stretch from sample i on in which no write index wraps, so none is tested per sample.
template <bool crossed, bool stereo>
KV_TAPE_STEP int segmentEnd (const Cursor& a0, const Cursor& a1, const Cursor& b0, const Cursor& b1, const Writer& l0,
                             const Writer& l1, int i, int n) noexcept
{
    auto end = juce::jmin (n, i + (a0.length - a0.write), i + l0.write + 1);
    if constexpr (stereo)
        end = juce::jmin (end, i + (a1.length - a1.write), i + l1.write + 1);
    if constexpr (crossed)
        end = juce::jmin (end, i + (b0.length - b0.write), i + (b1.length - b1.write));
    return end;
}

template <bool crossed, bool stereo>
KV_TAPE_STEP void wrapWrites (Cursor& a0, Cursor& a1, Cursor& b0, Cursor& b1, Writer& l0, Writer& l1) noexcept
{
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

// A read's step, 1 / the held delay, kept while the delay stays: a settled time divides once, not
// once a sample. The same delay gives the same quotient, so the reads are the same.
struct StepCache
{
    double delay = -1.0, step = 0.0;

    KV_TAPE_STEP double stepFor (const Cursor& cursor, double delayInSamples) noexcept
    {
        const auto held = cursor.heldDelay (delayInSamples);
        if (held != delay)
        {
            delay = held;
            step = 1.0 / held;
        }
        return step;
    }
};

struct StepCaches
{
    StepCache a0, a1, b0, b1;
};

// How a loop finds its reads' steps: a division each read (while the delays move every sample), through
// the caches (while they may hold), or from caches that hold the step of the one delay every read of the
// block is handed already. All three give the same quotient for the same delay.
enum class Steps
{
    divided,
    cached,
    fixed
};

template <Steps mode>
KV_TAPE_STEP double stepOf (StepCache& cache, const Cursor& cursor, double delayInSamples) noexcept
{
    if constexpr (mode == Steps::fixed)
        return cache.step;
    else if constexpr (mode == Steps::cached)
        return cache.stepFor (cursor, delayInSamples);
    else
        return 1.0 / cursor.heldDelay (delayInSamples);
}

template <Steps mode>
KV_TAPE_STEP float readWithStep (Cursor& cursor, StepCache& cache, double delayInSamples, Cursor::Point& point) noexcept
{
    point = cursor.advance (stepOf<mode> (cache, cursor, delayInSamples));
    return cursor.interpolate (point.read, point.next, point.fraction);
}

template <Steps mode>
KV_TAPE_STEP float readWithStep (Cursor& cursor, StepCache& cache, double delayInSamples) noexcept
{
    Cursor::Point point;
    return readWithStep<mode> (cursor, cache, delayInSamples, point);
}

// One sample of the tape reads at delays dL and dR. Channels in lockstep share one search of the tape
// (tape A is read at equal delays in the ping-pong topology, so only tape B needs watching there).
// With `followsA`, tape B's right channel lands where tape A's left does.
template <bool crossed, bool stereo, bool twin, Steps mode, bool followsA = false>
KV_TAPE_STEP void readTapes (Cursor& a0, Cursor& a1, Cursor& b0, Cursor& b1, bool& aInStep, bool& bInStep, bool sameTapeLengths,
                             StepCaches& steps, double dL, double dR, float factor, float& acc0, float& acc1) noexcept
{
    acc1 = 0.0f;
    static_assert (! (crossed && mode == Steps::fixed));
    if constexpr (crossed)
    {
        // Tape A's channels and tape B's right channel all read at dL + dR: one division serves the
        // tapes of one length, one search both channels of tape A in lockstep.
        const auto both = dL + dR;
        const auto stepA = stepOf<mode> (steps.a0, a0, both);
        const auto pointA = a0.advance (stepA);
        float fromA0, fromA1;
        if (aInStep)
        {
            a1.follow (pointA);
            Cursor::interpolatePair (a0, a1, pointA, fromA0, fromA1);
        }
        else
        {
            fromA0 = a0.interpolate (pointA.read, pointA.next, pointA.fraction);
            fromA1 = readWithStep<mode> (a1, steps.a1, both);
        }
        Cursor::Point pointB1;
        if constexpr (followsA)
        {
            b1.follow (pointA);
            pointB1 = pointA;
        }
        else
        {
            pointB1 = b1.advance (sameTapeLengths ? stepA : stepOf<mode> (steps.b1, b1, both));
        }
        acc0 = readWithStep<mode> (b0, steps.b0, dL) + fromA0;
        acc1 = b1.interpolate (pointB1.read, pointB1.next, pointB1.fraction) + fromA1;
        bInStep = bInStep && sameBits (dL, both);
    }
    else if constexpr (twin)
    {
        const auto point = a0.advance (stepOf<mode> (steps.a0, a0, factor * dL));
        a1.follow (point);
        Cursor::interpolatePair (a0, a1, point, acc0, acc1);
    }
    else if constexpr (stereo)
    {
        const auto left = factor * dL;
        const auto right = factor * dR;
        Cursor::Point point;
        acc0 = readWithStep<mode> (a0, steps.a0, left, point);

        if (aInStep && sameBits (left, right))
        {
            acc1 = a1.readAt (point);
        }
        else
        {
            aInStep = false;
            acc1 = readWithStep<mode> (a1, steps.a1, right);
        }
    }
    else
    {
        acc0 = readWithStep<mode> (a0, steps.a0, factor * dL);
    }
}

// One sample of what the tapes record: the input with the feedback, and ping-pong's mono input into
// tape B. Line A is only written here, never read, so its pushes run as plain stores; its read
// pointer moves one slot per sample and is set once at the end.
template <bool crossed, bool stereo>
KV_TAPE_STEP void recordTapes (Cursor& a0, Cursor& a1, Cursor& b0, Cursor& b1, Writer& l0, Writer& l1, float in0, float in1,
                               float acc0, float acc1, float feedback0, float feedback1) noexcept
{
    if constexpr (crossed)
    {
        const auto mono = finiteOrSilent ((in0 + in1) * 0.5f);
        b0.appendSample (mono);
        b1.appendSample (mono);
    }

    const auto w0 = finiteOrSilent (crossed ? acc0 * feedback0 : in0 + acc0 * feedback0);
    a0.appendSample (w0);
    l0.data[l0.write--] = w0;

    if constexpr (stereo)
    {
        const auto w1 = finiteOrSilent (crossed ? acc1 * feedback1 : in1 + acc1 * feedback1);
        a1.appendSample (w1);
        l1.data[l1.write--] = w1;
    }
}

// Line A's read pointer moved one slot per sample pushed.
void settleLine (Writer& line, int numSamples) noexcept
{
    line.read = (int) ((((juce::int64) line.read - numSamples) % line.size + line.size) % line.size);
    line.written = (int) juce::jmin ((juce::int64) line.size, (juce::int64) line.written + numSamples);
}

// Whether all n values have the same bits.
bool holdsOneValue (const float* values, int n) noexcept
{
    return n <= 1 || std::memcmp (values, values + 1, sizeof (float) * (size_t) (n - 1)) == 0;
}

// What the tapes and line A record over a stretch whose reads are done already: the values recordTapes
// gives, sample by sample, in one pass over the stretch. Written once and built twice: for the
// processor the library targets and, where the processor has it, eight lanes wide with AVX (the same
// operations on each value, so the same bits).
struct RecordStretch
{
    const float* in0;
    const float* in1;
    const float* gain;
    const float* feedback0;
    const float* feedback1;
    const float* wet0;
    const float* wet1;
    float* a0;
    float* a1;
    float* b;    // tape B's samples (ping-pong only)
    float* l0;   // line A's slot for the stretch's first sample; the later ones go downwards
    float* l1;
    int count;
};

#define KV_RECORD_PASS __attribute__ ((always_inline)) inline

// From sample `from` of the stretch on, one sample at a time, as recordTapes records.
template <bool crossed, bool stereo>
KV_RECORD_PASS void recordSamples (const RecordStretch& s, int from) noexcept
{
    for (int k = from; k < s.count; ++k)
    {
        const auto g = s.gain[k];
        const auto x0 = s.in0[k] * g;
        if constexpr (crossed)
            s.b[k] = finiteOrSilent ((x0 + s.in1[k] * g) * 0.5f);

        const auto w0 = finiteOrSilent (crossed ? s.wet0[k] * s.feedback0[k] : x0 + s.wet0[k] * s.feedback0[k]);
        s.a0[k] = w0;
        s.l0[-k] = w0;

        if constexpr (stereo)
        {
            const auto w1 = finiteOrSilent (crossed ? s.wet1[k] * s.feedback1[k] : s.in1[k] * g + s.wet1[k] * s.feedback1[k]);
            s.a1[k] = w1;
            s.l1[-k] = w1;
        }
    }
}

// The vector types of recordLanes.
template <int width>
struct RecordLanes;
template <>
struct RecordLanes<4>
{
    typedef float V __attribute__ ((vector_size (16)));
    typedef std::int32_t Mask __attribute__ ((vector_size (16)));
};
template <>
struct RecordLanes<8>
{
    typedef float V __attribute__ ((vector_size (32)));
    typedef std::int32_t Mask __attribute__ ((vector_size (32)));
};

// The same, `width` samples at a time in GCC's vector types, which take the instructions of the
// function they are inlined into: SSE2 four lanes wide, AVX eight. Lane-wise operations round as the
// scalar ones. finiteOrSilent keeps a value whose magnitude compares at most the largest float and
// gives +0 otherwise, NaN included, as the mask below does.
template <int width, bool crossed, bool stereo>
KV_RECORD_PASS void recordLanes (const RecordStretch& s) noexcept
{
    using V = typename RecordLanes<width>::V;
    using Mask = typename RecordLanes<width>::Mask;

    const auto load = [] (const float* p) __attribute__ ((always_inline))
    {
        V v;
        std::memcpy (&v, p, sizeof (V));
        return v;
    };
    const auto store = [] (float* p, V v) __attribute__ ((always_inline)) { std::memcpy (p, &v, sizeof (V)); };
    const auto finite = [] (V x) __attribute__ ((always_inline))
    {
        const auto magnitude = (V) ((Mask) x & 0x7fffffff);
        return (V) ((Mask) x & (Mask) (magnitude <= std::numeric_limits<float>::max()));
    };
    const auto reversed = [] (V x) __attribute__ ((always_inline))
    {
        if constexpr (width == 8)
            return __builtin_shufflevector (x, x, 7, 6, 5, 4, 3, 2, 1, 0);
        else
            return __builtin_shufflevector (x, x, 3, 2, 1, 0);
    };

    // In locals: the stores could otherwise change the stretch's pointers, as far as the compiler knows.
    const auto* __restrict in0 = s.in0;
    const auto* __restrict in1 = s.in1;
    const auto* __restrict gain = s.gain;
    const auto* __restrict feedback0 = s.feedback0;
    const auto* __restrict feedback1 = s.feedback1;
    const auto* __restrict wet0 = s.wet0;
    const auto* __restrict wet1 = s.wet1;
    auto* __restrict a0 = s.a0;
    auto* __restrict a1 = s.a1;
    auto* __restrict b = s.b;
    auto* __restrict l0 = s.l0;
    auto* __restrict l1 = s.l1;
    const auto count = s.count;

    int k = 0;
    for (; k + width <= count; k += width)
    {
        const auto g = load (gain + k);
        const auto x0 = load (in0 + k) * g;
        if constexpr (crossed)
            store (b + k, finite ((x0 + load (in1 + k) * g) * 0.5f));

        const auto fed0 = load (wet0 + k) * load (feedback0 + k);
        const auto w0 = finite (crossed ? fed0 : x0 + fed0);
        store (a0 + k, w0);
        store (l0 - k - (width - 1), reversed (w0));

        if constexpr (stereo)
        {
            const auto fed1 = load (wet1 + k) * load (feedback1 + k);
            const auto w1 = finite (crossed ? fed1 : load (in1 + k) * g + fed1);
            store (a1 + k, w1);
            store (l1 - k - (width - 1), reversed (w1));
        }
    }
    recordSamples<crossed, stereo> (s, k);
}

template <bool crossed, bool stereo>
__attribute__ ((noinline)) void recordPlain (const RecordStretch& s) noexcept
{
    recordLanes<4, crossed, stereo> (s);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
template <bool crossed, bool stereo>
__attribute__ ((target ("avx"), noinline)) void recordWide (const RecordStretch& s) noexcept
{
    recordLanes<8, crossed, stereo> (s);
}
const bool recordsWide = zod::dsp::processorHasAvx();
#else
template <bool crossed, bool stereo>
void recordWide (const RecordStretch& s) noexcept
{
    recordPlain<crossed, stereo> (s);
}
constexpr bool recordsWide = false;
#endif

#undef KV_RECORD_PASS

// Whether a cursor's reads since `before` stayed on slots recorded before it: the read point only
// moves forward, so the last read's far slot is the furthest any of them reached.
bool readsStayedBehind (const Cursor& before, const Cursor& after) noexcept
{
    const auto next = after.read + 1 < after.length ? after.read + 1 : 0;
    const auto reached = next >= before.read ? next - before.read : next + before.length - before.read;
    const auto recorded = before.write >= before.read ? before.write - before.read : before.write + before.length - before.read;
    return reached < recorded;
}

// Whether two cursors stand alike: the same indices, tape length and running position.
bool standAlike (const Cursor& a, const Cursor& b) noexcept
{
    return a.read == b.read && a.write == b.write && a.length == b.length && sameBits (a.position, b.position);
}

// Slots from the read point up to the write index: a read moves about one slot a sample.
int slotsAhead (const Cursor& c) noexcept
{
    return c.write >= c.read ? c.write - c.read : c.write + c.length - c.read;
}
} // namespace

// One step of the 3 Hz smoothing of both re-pitch times, held short of `hold` while longer tapes are
// on their way, plus the tape modulation: the delays the sample reads at.
template <bool crossed, bool twin, bool holding>
KV_TAPE_STEP void KinoraDelay::smoothTimes (float left, float right, float modulation, double oneMinusM, double m, double hold,
                                            double& state0, double& state1, double& dL, double& dR) noexcept
{
    auto x = oneMinusM * (double) left + m * state0;
    if constexpr (twin)
    {
        if constexpr (holding)
            x = std::min (x, std::max (hold, state0));
        state0 = x;
        dL = x + (double) modulation;
        dR = dL;
    }
    else
    {
        auto y = oneMinusM * (double) right + m * state1;
        if constexpr (holding)
            holdGlide<crossed> (x, y, state0, state1, hold);
        state0 = x;
        state1 = y;
        dL = x + (double) modulation;
        dR = y + (double) modulation;
    }
}

double KinoraDelay::tapeHoldFor (bool crossed, double factor) const noexcept
{
    // With nothing on its way the tapes hold every time the settings reach. Beyond the limits at this
    // rate nothing longer comes: reads stop there as they always have.
    auto room = tapeA.getMaximumDelay();
    if (crossed)
        room = juce::jmin (room, tapeB.getMaximumDelay());
    if (! memoryMoving || room >= (double) maximumLineDelay)
        return std::numeric_limits<double>::infinity();

    // The modulation adds up to this much to each smoothed time.
    const auto modulation = (double) heldModulation;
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

// Flattened: the reads' steps stay inline in both of the loops below that take them.
template <bool crossed, bool stereo, bool twin, bool holding>
__attribute__ ((flatten)) void KinoraDelay::runTapeSegments (const DelayLoop& loop) noexcept
{
    const auto n = loop.numSamples;
    const auto* lt = loop.leftTime;
    const auto* rt = loop.rightTime;
    const auto* mod = loop.mod;
    // In locals: the stores through them could otherwise change the loop's fields, as far as the
    // compiler knows, and every sample would load them again.
    auto* const wet0 = loop.wet0;
    auto* const wet1 = loop.wet1;
    const auto factor = loop.factor;
    const auto oneMinusM = smootherOneMinusM;
    const auto m = smootherM;
    const auto hold = holding ? tapeHoldFor (crossed, (double) factor) : 0.0;
    auto state0 = smootherState[0];
    auto state1 = smootherState[1];

    auto a0 = tapeA.getCursor (0);
    auto a1 = stereo ? tapeA.getCursor (1) : Cursor {};
    auto b0 = crossed ? tapeB.getCursor (0) : Cursor {};
    auto b1 = crossed ? tapeB.getCursor (1) : Cursor {};
    auto l0 = lineA.getWriter (0);
    auto l1 = stereo ? lineA.getWriter (1) : Writer {};
    bool aInStep = stereo && tapeA.isLockstep();
    bool bInStep = crossed;
    const bool sameTapeLengths = crossed && sameBits (a0.maximumDelay, b1.maximumDelay);
    // Tape B's right channel reads at tape A's times with tape A's steps: from a clear of both, or from a
    // block that left them so with nothing moving either since, it records the positions of tape A's
    // left channel slot for slot, and its reads land where those do.
    const bool bFollowsA = crossed && tape_loop::following() && standAlike (a0, b1)
                           && (tapeB.followsLeader (tapeA) || (a0.position == 0.0 && a0.write == 2 && a0.read == 0));
    if (bFollowsA)
        tapeB.checkFollowing (tapeA);
    StepCaches steps;

    // The times shown for the block are those of its first sample, as the loop works them out.
    double firstLeft = 0.0, firstRight = 0.0;
    if (n > 0)
    {
        auto first0 = state0, first1 = state1;
        smoothTimes<crossed, twin, holding> (lt[0], rt[0], mod[0], oneMinusM, m, hold, first0, first1, firstLeft, firstRight);
    }

    // Times or modulation that move within the block move the delays every sample: the caches would miss.
    const bool inputsHold = n > 0 && holdsOneValue (lt, n) && holdsOneValue (mod, n) && (twin || holdsOneValue (rt, n));

    // Times and modulation that hold one value through the block, with the smoothing at its fixed point,
    // read at one delay: every step of the smoothing would give back the state it starts from, so the
    // loop leaves the steps out and reads with steps worked out once.
    bool steady = false;
    if constexpr (! crossed && ! holding)
    {
        if (inputsHold)
        {
            auto next0 = state0, next1 = state1;
            double dL, dR;
            smoothTimes<crossed, twin, holding> (lt[0], rt[0], mod[0], oneMinusM, m, hold, next0, next1, dL, dR);
            steady = sameBits (next0, state0) && (twin || sameBits (next1, state1));
            if (steady)
            {
                steps.a0.stepFor (a0, factor * dL);
                if constexpr (stereo && ! twin)
                    steps.a1.stepFor (a1, factor * dR);
            }
        }
    }

    // The records of a stretch can wait for its reads only where the wet signal has a buffer of its own.
    const bool recordsApart = tape_loop::stretchesApart() && loop.wet0 != loop.in0
                              && (! stereo || (loop.wet0 != loop.in1 && loop.wet1 != loop.in0 && loop.wet1 != loop.in1));
    // Shorter stretches (between write wraps) run sample by sample.
    constexpr int minimumStretch = 16;

    // Ping-pong's loop takes tape A's channels in lockstep with tapes of one length, the usual case, as a
    // constant: neither changes within the block; so does tape B's right channel following tape A's left.
    const auto runSamples = [&] (auto stepMode, auto alike, auto follows) __attribute__ ((always_inline))
    {
        constexpr auto mode = decltype (stepMode)::value;
        constexpr bool fixed = mode == Steps::fixed;
        constexpr bool followsA = crossed && decltype (follows)::value;
        const auto fixedLeft = firstLeft, fixedRight = firstRight;
        auto inStep = aInStep;
        auto lengthsAlike = sameTapeLengths;
        if constexpr (crossed && decltype (alike)::value)
        {
            inStep = true;
            lengthsAlike = true;
        }
        const auto readSample = [&] (int i, float& acc0, float& acc1) __attribute__ ((always_inline))
        {
            double dL = fixedLeft, dR = fixedRight;
            if constexpr (! fixed)
                smoothTimes<crossed, twin, holding> (lt[i], rt[i], mod[i], oneMinusM, m, hold, state0, state1, dL, dR);
            readTapes<crossed, stereo, twin, mode, followsA> (a0, a1, b0, b1, inStep, bInStep, lengthsAlike, steps, dL, dR, factor, acc0,
                                                              acc1);
        };

        for (int i = 0; i < n;)
        {
            const auto end = segmentEnd<crossed, stereo> (a0, a1, b0, b1, l0, l1, i, n);

            // Reads that stay behind the slots the stretch records do not wait for its records: the
            // stretch reads first and records after, in one pass. A read point close behind the write
            // index may reach into the stretch; if one did, the stretch runs again sample by sample.
            const auto count = end - i;
            if (recordsApart && count >= minimumStretch && slotsAhead (a0) > 2 * count + 8
                && (! stereo || twin || slotsAhead (a1) > 2 * count + 8)
                && (! crossed || (slotsAhead (b0) > 2 * count + 8 && slotsAhead (b1) > 2 * count + 8)))
            {
                const auto before0 = a0, before1 = a1, beforeB0 = b0, beforeB1 = b1;
                const auto smoothed0 = state0, smoothed1 = state1;
                const auto wasInStep = inStep, wasBInStep = bInStep;

                for (int j = i; j < end; ++j)
                {
                    float acc0, acc1;
                    readSample (j, acc0, acc1);
                    ++a0.write;
                    if constexpr (stereo)
                        ++a1.write;
                    if constexpr (crossed)
                    {
                        ++b0.write;
                        ++b1.write;
                    }
                    wet0[j] = acc0;
                    if constexpr (stereo)
                        wet1[j] = acc1;
                }

                if (readsStayedBehind (before0, a0) && (! stereo || readsStayedBehind (before1, a1))
                    && (! crossed || (readsStayedBehind (beforeB0, b0) && readsStayedBehind (beforeB1, b1))))
                {
                    const RecordStretch stretch { loop.in0 + i,
                                                  stereo ? loop.in1 + i : nullptr,
                                                  loop.gain + i,
                                                  loop.leftFeedback + i,
                                                  stereo ? loop.rightFeedback + i : nullptr,
                                                  loop.wet0 + i,
                                                  stereo ? loop.wet1 + i : nullptr,
                                                  before0.samples + before0.write,
                                                  stereo ? before1.samples + before1.write : nullptr,
                                                  crossed ? beforeB0.samples + beforeB0.write : nullptr,
                                                  l0.data + l0.write,
                                                  stereo ? l1.data + l1.write : nullptr,
                                                  count };
                    recordsWide ? recordWide<crossed, stereo> (stretch) : recordPlain<crossed, stereo> (stretch);
                    // Tape B's channels record the same samples: one array keeps them where they share it.
                    if constexpr (crossed)
                        if (beforeB1.samples + beforeB1.write != stretch.b)
                            std::memcpy (beforeB1.samples + beforeB1.write, stretch.b, sizeof (float) * (size_t) count);
                    l0.write -= count;
                    if constexpr (stereo)
                        l1.write -= count;
                    i = end;
                }
                else
                {
                    a0 = before0;
                    a1 = before1;
                    b0 = beforeB0;
                    b1 = beforeB1;
                    state0 = smoothed0;
                    state1 = smoothed1;
                    inStep = wasInStep;
                    bInStep = wasBInStep;
                }
            }

            for (; i < end; ++i)
            {
                float acc0, acc1;
                readSample (i, acc0, acc1);

                const auto g = loop.gain[i];
                const auto in0 = loop.in0[i] * g;
                const auto in1 = stereo ? loop.in1[i] * g : 0.0f;
                recordTapes<crossed, stereo> (a0, a1, b0, b1, l0, l1, in0, in1, acc0, acc1, loop.leftFeedback[i],
                                              stereo ? loop.rightFeedback[i] : 0.0f);

                wet0[i] = acc0;
                if constexpr (stereo)
                    wet1[i] = acc1;
            }
            wrapWrites<crossed, stereo> (a0, a1, b0, b1, l0, l1);
        }
        aInStep = inStep;
    };

    using divided = std::integral_constant<Steps, Steps::divided>;
    using cached = std::integral_constant<Steps, Steps::cached>;
    using fixedSteps = std::integral_constant<Steps, Steps::fixed>;
    using yes = std::true_type;
    using no = std::false_type;
    // A glide held short of its target holds its delays too: that one keeps the caches.
    const bool mayRepeat = holding || inputsHold;
    if constexpr (crossed)
    {
        if (aInStep && bFollowsA)
            mayRepeat ? runSamples (cached {}, yes {}, yes {}) : runSamples (divided {}, yes {}, yes {});
        else if (aInStep && sameTapeLengths)
            mayRepeat ? runSamples (cached {}, yes {}, no {}) : runSamples (divided {}, yes {}, no {});
        else
            mayRepeat ? runSamples (cached {}, no {}, no {}) : runSamples (divided {}, no {}, no {});
    }
    else if constexpr (! holding)
    {
        if (steady)
            runSamples (fixedSteps {}, no {}, no {});
        else
            inputsHold ? runSamples (cached {}, no {}, no {}) : runSamples (divided {}, no {}, no {});
    }
    else
    {
        runSamples (cached {}, no {}, no {});
    }

    settleLine (l0, n);
    if constexpr (stereo)
        settleLine (l1, n);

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
        tapeB.setFollowsLeader (tapeA, bFollowsA && aInStep);
    }

    if (n > 0 && displayShown)
    {
        displayValues.shownLeftTime.exchange ((float) (firstLeft * loop.barTempo / (sampleRate * 240.0)));
        if (stereo)
            displayValues.shownRightTime.exchange ((float) (firstRight * loop.barTempo / (sampleRate * 240.0)));
    }
}

#undef KV_TAPE_STEP

template void KinoraDelay::runTapeLoop<true, true> (const DelayLoop&) noexcept;
template void KinoraDelay::runTapeLoop<false, true> (const DelayLoop&) noexcept;
template void KinoraDelay::runTapeLoop<false, false> (const DelayLoop&) noexcept;
