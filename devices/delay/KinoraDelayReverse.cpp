#include "devices/delay/KinoraDelay.h"

#include <algorithm>

// Reverse playback: two heads per channel play captured chunks of line A backwards, locked to the
// host position; each chunk is copied into its head buffer a few slots per sample.

namespace
{
// Slots of a pending capture copied per processed sample.
constexpr int slotsPerSample = 4;

// Whole samples of a time, NaN as 0, never beyond the reach of an int.
int wholeSamples (float value, int limit) noexcept
{
    return value > 0.0f ? (value < (float) limit ? (int) value : limit) : 0;
}

// Floored modulo: a negative host position (pre-roll) still gives a phase in 0 ... divisor - 1.
int flooredModulo (juce::int64 value, int divisor) noexcept
{
    const auto r = value % (juce::int64) divisor;
    return (int) (r < 0 ? r + divisor : r);
}
} // namespace

//==============================================================================
float KinoraDelay::HeadRamp::advance() noexcept
{
    if (countdown > 0)
    {
        --countdown;
        current = countdown == 0 ? target : current + step;
    }
    return current;
}

void KinoraDelay::HeadRamp::silence() noexcept
{
    current = target = 0.0f;
    countdown = 0;
}

void KinoraDelay::HeadRamp::rampTo (float newTarget, int steps) noexcept
{
    target = newTarget;

    if (steps <= 0)
    {
        current = target;
        countdown = 0;
        return;
    }

    countdown = steps;
    step = (target - current) / (float) steps;
}

void KinoraDelay::clearHeads() noexcept
{
    for (auto& filled : headFilled)
        filled.fill (0);
    for (auto& channelCaptures : pendingCaptures)
        for (auto& pending : channelCaptures)
            pending.length = 0;
    for (auto& channelCaptures : previousCaptures)
        for (auto& previous : channelCaptures)
            previous.length = 0;
}

void KinoraDelay::finishCaptures() noexcept
{
    if (headMemory == nullptr)
        return;

    // Finishing a capture drops the previous one its tail reads.
    for (int ch = 0; ch < 2; ++ch)
        for (int head = 0; head < 2; ++head)
            if (pendingCaptures[(size_t) ch][(size_t) head].length > 0)
            {
                finishOpenTail (ch, head);
                copyCaptured (ch, head, 2 * headStride);
            }
}

void KinoraDelay::processReverseHeads (Block reverseTimes, int channel, int i, bool pingPong, bool linkTime,
                                       juce::int64 hostPosition)
{
    // Without heads (reverse just switched on, its memory still being mapped) the chunks pass unheard.
    if (headMemory == nullptr)
        return;

    const bool stereo = reverseTimes.getNumChannels() > 1;
    const auto offset = stereo ? reverseTimes.getSample (1, i) : 0.0f;
    // A chunk is held to what the heads and line A hold now.
    const auto longestNow = juce::jmax (4, juce::jmin (headStride, lineA.getMaximumDelayInSamples() / 2));
    const auto chunk = juce::jlimit (4, longestNow, wholeSamples (reverseTimes.getSample (linkTime ? 0 : channel, i), longestChunk));

    int extra = 0;
    if (linkTime)
    {
        if (channel == 0 && offset <= 0.0f)
            extra = wholeSamples (-offset, longestChunk);
        else if (channel == 1 && offset > 0.0f)
            extra = wholeSamples (offset, longestChunk);
    }

    auto* wet = wetBuffer.getWritePointer (channel);
    const auto firstHead = pingPong ? channel : 0;
    const auto lastHead = pingPong ? channel : 1;

    // Copies move on for heads not in use too, as line A moves on under them. A block's share goes
    // at its first sample: line A read early holds the same samples.
    const auto slotsDue = slotsPerSample * ((int) reverseTimes.getNumSamples() - i);
    if (i == 0)
        advanceCaptures (channel, slotsDue);

    for (int head = firstHead; head <= lastHead; ++head)
    {
        auto& ramp = headRamps[(size_t) channel][(size_t) head];
        auto& stored = storedChunkLength[(size_t) channel][(size_t) head];
        const auto* buffer = headHalf (channel, head, headHalves[(size_t) channel][(size_t) head]);
        const auto filled = headFilled[(size_t) channel][(size_t) head];

        const auto newStart = flooredModulo ((juce::int64) (head * (chunk / 2)) + flooredModulo (hostPosition, chunk), chunk) + extra;
        const auto oldStart = flooredModulo ((juce::int64) (head * (stored / 2)) + flooredModulo (hostPosition, stored), stored) + extra;
        const auto oldRemaining = stored - oldStart;
        const auto newRemaining = chunk - newStart;

        const auto readIndex = (oldStart + i) % stored;
        auto x = readIndex < filled ? buffer[readIndex] : 0.0f;
        if (const auto& pending = pendingCaptures[(size_t) channel][(size_t) head]; pending.length > 0 && readIndex < filled)
        {
            // A host jump can ask for a slot the copy has not reached yet: its line A sample is
            // still in place, so it reads as the copy will write it.
            const auto order = readIndex >= pending.firstSlot ? readIndex - pending.firstSlot
                                                              : readIndex + pending.length - pending.firstSlot;
            if (order >= pending.copied && order < pending.backFrom)
                x = capturedSlot (channel, head, readIndex);
        }
        wet[i] += x * ramp.advance();

        if (oldRemaining - i == fadeLength && ramp.target != 0.0f)
            ramp.rampTo (0.0f, headRampSteps);

        const bool oldBoundary = i == oldRemaining - 2;
        if (oldBoundary || i == newRemaining - 2)
        {
            ramp.silence();
            captureChunk (channel, head, i, chunk, readIndex, oldRemaining, oldBoundary, newStart, slotsDue);
            stored = chunk;
            ramp.rampTo (1.0f, headRampSteps);
        }
    }
}

namespace
{
// Whether a run of consecutive slots, whose first one is copied at position `order` of a copy that
// goes slotsPerSample slots per push in read order, is copied before a push overwrites the line slot
// it comes from. Slot t's line slot has the age firstAge + t (modulo the line size) at the capture,
// and push number size - age overwrites it.
bool runCopiedInTime (int order, int slot, int count, int firstAge, int size) noexcept
{
    // Ages climb by one per slot and wrap to 0 once at most: the last slot before the wrap and the
    // last of the run are the tightest.
    if (count <= 0)
        return true;

    auto age = firstAge + slot;
    if (age >= size)
        age -= size;

    const auto beforeWrap = size - age;
    if (beforeWrap < count)
    {
        if ((order + beforeWrap - 1) / slotsPerSample > 0)
            return false;
        return (order + count - 1) / slotsPerSample + (count - beforeWrap - 1) < size;
    }
    return (order + count - 1) / slotsPerSample + (age + count - 1) < size;
}

// Whether copying slotsPerSample slots per push in read order, from firstSlot on, reaches every slot
// in time.
bool copiesInTime (int length, int firstSlot, int firstAge, int size) noexcept
{
    return runCopiedInTime (0, firstSlot, length - firstSlot, firstAge, size)
        && runCopiedInTime (length - firstSlot, 0, firstSlot, firstAge, size);
}

// The same with a second copy going one slot per push from the last order down, which takes the
// slots read after the wrap, the oldest ones, first. Slot t below firstSlot is reached after
// firstSlot - 1 - t pushes from the end, or by the forward copy at order length - firstSlot + t.
bool copiesInTimeFromBothEnds (int length, int firstSlot, int firstAge, int size) noexcept
{
    if (! runCopiedInTime (0, firstSlot, length - firstSlot, firstAge, size))
        return false;

    // Push + age only grows with t until the age wraps: check the last slot before the wrap and the
    // last one.
    const auto fitsAt = [=] (int t)
    {
        auto age = firstAge + t;
        if (age >= size)
            age -= size;
        const auto push = juce::jmin (firstSlot - 1 - t, (length - firstSlot + t) / slotsPerSample);
        return push + age < size;
    };
    const auto lastBeforeWrap = size - firstAge - 1;
    if (lastBeforeWrap >= 0 && lastBeforeWrap < firstSlot - 1 && ! fitsAt (lastBeforeWrap))
        return false;
    return firstSlot == 0 || fitsAt (firstSlot - 1);
}
} // namespace

namespace
{
// The order after the last slot of a capture's tail: all of the copy where the tail is not read in
// one stretch.
template <typename Capture>
int tailEndOf (const Capture& capture) noexcept
{
    return capture.firstSlot >= capture.kept ? capture.length - capture.firstSlot + capture.kept : capture.length;
}
} // namespace

void KinoraDelay::captureChunk (int channel, int head, int i, int chunkLength, int readIndex, int oldRemaining,
                                bool oldBoundary, int newStart, int slotsDue)
{
    auto& filled = headFilled[(size_t) channel][(size_t) head];
    auto& pending = pendingCaptures[(size_t) channel][(size_t) head];
    auto& previous = previousCaptures[(size_t) channel][(size_t) head];
    auto& half = headHalves[(size_t) channel][(size_t) head];
    const auto stored = storedChunkLength[(size_t) channel][(size_t) head];

    // At a boundary of the new chunk grid the old chunk has not finished: what it had left to play
    // fades out under the new chunk. It starts right after the read index and, as the old chunk's
    // boundary is still ahead, ends before the chunk's end.
    int kept = 0;
    if (! oldBoundary)
        kept = juce::jmin (stored, juce::jmax (oldRemaining - 2 - i, 0));
    jassert (kept == 0 || readIndex + kept < stored);

    // Line A's history, newest first: reading the chunk forwards plays it backwards. Slot t is line A
    // at delay start + t now; the head reads slot start - 1 next.
    const auto start = (newStart + i + 2) % chunkLength;
    const auto firstSlot = start > 0 ? start - 1 : chunkLength - 1;
    const bool hasLine = channel < lineA.getNumChannels();
    int lineIndex = 0, age = 0, written = 0;
    enum class Copy { inReadOrder, fromBothEnds, whole } copy = Copy::whole;
    if (hasLine)
    {
        const auto line = lineA.getWriter (channel);
        lineIndex = line.read + start;
        if (lineIndex >= line.size)
            lineIndex -= line.size;
        auto wrappedAge = lineIndex - line.write - 1;
        if (wrappedAge < 0)
            wrappedAge += line.size;
        // Slot 0 of a chunk that starts at delay 0 is the sample still to come, the slot the next
        // push writes: it is silence, not the oldest sample the line holds.
        age = wrappedAge == line.size - 1 ? -1 : wrappedAge;
        written = line.written;

        if (copiesInTime (chunkLength, firstSlot, wrappedAge, line.size))
            copy = Copy::inReadOrder;
        else if (copiesInTimeFromBothEnds (chunkLength, firstSlot, wrappedAge, line.size))
            copy = Copy::fromBothEnds;
    }

    if (kept > 0)
    {
        // The old chunk stays in its half; the new one takes the other half, which a tail of the
        // old chunk's own may still read.
        if (pending.length > 0 && pending.kept > 0 && pending.copied < tailEndOf (pending))
        {
            // The new chunk's copy writes slot chunkLength - 1 first, then slots 0, 1, 2... at the
            // old copy's pace. The old tail reads the half at tailStart + s for its slots s not yet
            // copied, which stay ahead of those writes, so it may stay open where the chunk before
            // it is all copied; the one slot written first is saved.
            // The chunk before, if not all copied yet, is finished first where that is less work than
            // the old tail: its slots come from line A alone, at about a third of the cost of a tail's.
            const bool staysAhead = pending.tailStart + pending.copied - (pending.length - pending.firstSlot) > slotsDue - 2;
            const bool mayStayOpen = ! pending.fromBothEnds && pending.firstSlot >= pending.kept
                                  && copy == Copy::inReadOrder && firstSlot == chunkLength - 1 && staysAhead;
            if (mayStayOpen && previous.length > 0
                && previous.backFrom - previous.copied < 3 * (tailEndOf (pending) - pending.copied))
                copyPrevious (channel, head, previous.backFrom - previous.copied);

            if (mayStayOpen && previous.length == 0)
            {
                previous = pending;
                previous.tailOpen = true;
                previous.savedIndex = chunkLength - 1;
                previous.savedValue = headHalf (channel, head, 1 - half)[chunkLength - 1];
            }
            else
            {
                // Otherwise the old tail is copied first, after the open tail it may read itself.
                finishOpenTail (channel, head);
                copyCaptured (channel, head, tailEndOf (pending) - pending.copied);
                previous = pending;
            }
        }
        else
        {
            previous = pending;
        }
        half = 1 - half;
    }
    else
    {
        // Otherwise what is left of the old copy is dropped.
        previous.length = 0;
    }

    pending.length = chunkLength;
    pending.copied = 0;
    pending.backFrom = chunkLength;
    pending.fromBothEnds = copy == Copy::fromBothEnds;
    pending.tailOpen = false;
    pending.savedIndex = -1;
    pending.firstSlot = firstSlot;
    pending.kept = juce::jmin (kept, chunkLength);
    pending.tailStart = readIndex + 1;
    pending.tailFilled = filled;
    pending.inverseLength = 1.0f / (float) chunkLength;
    pending.fade = 4 * fadeLength > chunkLength ? chunkLength / 4 : fadeLength;
    pending.fadeStart = chunkLength - pending.fade;
    pending.lineIndex = lineIndex;
    pending.age = age;
    pending.written = written;
    filled = chunkLength;

    switch (copy)
    {
        case Copy::inReadOrder: copyCaptured (channel, head, slotsDue); break;
        case Copy::fromBothEnds: copyCaptured (channel, head, slotsDue, slotsDue / slotsPerSample); break;
        case Copy::whole: copyCaptured (channel, head, chunkLength); break;
    }
}

void KinoraDelay::finishOpenTail (int channel, int head) noexcept
{
    // The pending copy is about to write ahead of its pace: the open tail it would overwrite is
    // copied first.
    const auto& previous = previousCaptures[(size_t) channel][(size_t) head];
    if (previous.length > 0 && previous.tailOpen && previous.copied < tailEndOf (previous))
        copyPrevious (channel, head, tailEndOf (previous) - previous.copied);
}

namespace
{
// Where slot t comes in a capture's copy order.
int copyOrder (int t, int firstSlot, int length) noexcept
{
    return t >= firstSlot ? t - firstSlot : t + length - firstSlot;
}
} // namespace

float* KinoraDelay::headHalf (int channel, int head, int half) noexcept
{
    return static_cast<float*> (headMemory->data()) + (size_t) ((channel * 2 + head) * 2 + half) * (size_t) headStride;
}

const float* KinoraDelay::headHalf (int channel, int head, int half) const noexcept
{
    return static_cast<const float*> (headMemory->data()) + (size_t) ((channel * 2 + head) * 2 + half) * (size_t) headStride;
}

namespace
{
// Line A as a capture reads it; no channel reads as silence.
struct CaptureLine
{
    const float* data = nullptr;
    int size = 1;

    // The sample of line slot lineIndex + t, whose age was age + t at the capture (below 0: the sample
    // still to come, silence).
    float slot (int age, int lineIndex, int written, int t) const noexcept
    {
        age += t;
        if (age >= size)
            age -= size;
        lineIndex += t;
        if (lineIndex >= size)
            lineIndex -= size;
        return age >= 0 && age < written ? data[lineIndex] : 0.0f;
    }
};

CaptureLine captureLineOf (const LagrangeDelayLine& line, int channel) noexcept
{
    if (channel >= line.getNumChannels())
        return {};

    const auto writer = line.getWriter (channel);
    return { writer.data, writer.size };
}

float fadedEnd (float value, int t, int fadeStart, int fade) noexcept
{
    if (t >= fadeStart)
        value *= 1.0f - (float) (t - fadeStart) / (float) fade;
    return value;
}
// Slot u of a capture without a tail: line A's sample, faded at the chunk's end.
template <typename Capture>
float untailedSlot (const Capture& capture, const CaptureLine& line, int u) noexcept
{
    return fadedEnd (0.0f + line.slot (capture.age, capture.lineIndex, capture.written, u), u, capture.fadeStart, capture.fade);
}

// A chunk's slots in a head buffer half, with one slot whose value was saved before the half was
// written over.
struct HalfView
{
    const float* data = nullptr;
    int savedIndex = -1;
    float savedValue = 0.0f;

    float at (int u) const noexcept { return u == savedIndex ? savedValue : data[u]; }

    void copy (int u, int count, float* out) const noexcept
    {
        std::copy (data + u, data + u + count, out);
        if (savedIndex >= u && savedIndex < u + count)
            out[savedIndex - u] = savedValue;
    }
};

// A capture with nothing pending, as the previous one of a chunk whose own previous one is done.
template <typename Capture>
const Capture& noCapture() noexcept
{
    static constexpr Capture none {};
    return none;
}

// The half of the chunk before `previous`, which an open tail of `previous` still reads.
template <typename Capture>
HalfView earlierHalfOf (const Capture& previous, const float* pendingHalf) noexcept
{
    return { pendingHalf, previous.savedIndex, previous.savedValue };
}

// Slot t of a capture: the faded tail of the previous chunk (its slots in `previousHalf`, or still in
// line A where `previous` has not copied them yet, with its own open tail from `earlierHalf`) plus
// line A's sample, faded at the chunk's end.
template <typename Capture>
float tailedSlot (const Capture& pending, const Capture& previous, const HalfView& previousHalf, const HalfView& earlierHalf,
                  const CaptureLine& line, int t) noexcept
{
    float moved = 0.0f;
    if (t < pending.kept)
    {
        const auto u = pending.tailStart + t;
        if (u < pending.tailFilled)
        {
            const auto order = copyOrder (u, previous.firstSlot, previous.length);
            if (previous.length > 0 && order >= previous.copied && order < previous.backFrom)
                moved = previous.tailOpen ? tailedSlot (previous, noCapture<Capture>(), earlierHalf, HalfView {}, line, u)
                                          : untailedSlot (previous, line, u);
            else
                moved = previousHalf.at (u);
        }
        moved = moved * (1.0f - (float) t * pending.inverseLength);
    }
    return fadedEnd (moved + line.slot (pending.age, pending.lineIndex, pending.written, t), t, pending.fadeStart,
                     pending.fade);
}
} // namespace

namespace
{
// Line A's samples under slots [t0, t1) of a capture, as they were at the capture, into out[0...].
void readLineRun (const CaptureLine& line, int age, int lineIndex, int written, int t0, int t1, float* out) noexcept
{
    if (line.data == nullptr)
    {
        std::fill (out, out + (t1 - t0), 0.0f);
        return;
    }

    for (int t = t0; t < t1;)
    {
        auto a = age + t;
        if (a < 0)
        {
            // The sample still to come.
            out[t - t0] = 0.0f;
            ++t;
            continue;
        }
        if (a >= line.size)
            a -= line.size;
        auto index = lineIndex + t;
        if (index >= line.size)
            index -= line.size;

        // Neither the age nor the line slot wraps inside the run; ages below `written` held audio.
        // Copies go in pieces small enough for the C library's vector loops: its string
        // instructions for long copies are no faster here and skew instruction counts.
        constexpr int piece = 256;
        const auto run = juce::jmin (t1 - t, line.size - a, line.size - index, piece);
        const auto audible = juce::jlimit (0, run, written - a);
        auto* o = out + (t - t0);
        std::copy (line.data + index, line.data + index + audible, o);
        std::fill (o + audible, o + run, 0.0f);
        t += run;
    }
}

// Fades slots [t0, t1) of a chunk, held from out[0] on, as fadedEnd does.
void fadeRun (float* out, int t0, int t1, int fadeStart, int fade) noexcept
{
    for (int t = juce::jmax (t0, fadeStart); t < t1; ++t)
        out[t - t0] *= 1.0f - (float) (t - fadeStart) / (float) fade;
}

// Slots [t0, t1) of a capture without a tail, as untailedSlot gives them, into out[0...].
template <typename Capture>
void untailedRun (const Capture& capture, const CaptureLine& line, int t0, int t1, float* out) noexcept
{
    readLineRun (line, capture.age, capture.lineIndex, capture.written, t0, t1, out);
    for (int k = 0; k < t1 - t0; ++k)
        out[k] = 0.0f + out[k];
    fadeRun (out, t0, t1, capture.fadeStart, capture.fade);
}

// Slots [t0, t1) of a capture, as tailedSlot gives them, into out[0...].
template <typename Capture>
void tailedRun (const Capture& pending, const Capture& previous, const HalfView& previousHalf, const HalfView& earlierHalf,
                const CaptureLine& line, int t0, int t1, float* out) noexcept
{
    readLineRun (line, pending.age, pending.lineIndex, pending.written, t0, t1, out);

    const auto tailEnd = juce::jlimit (t0, t1, pending.kept);
    for (int t = tailEnd; t < t1; ++t)
        out[t - t0] = 0.0f + out[t - t0];

    // The tail, a stretch at a time: the previous chunk's slots from its half, from line A where its
    // copy has not reached them, or silence past its end.
    constexpr int stretch = 256;
    float moved[(size_t) stretch];
    for (int t = t0; t < tailEnd;)
    {
        const auto count = juce::jmin (stretch, tailEnd - t);
        for (int k = 0; k < count;)
        {
            const auto u = pending.tailStart + t + k;
            if (u >= pending.tailFilled)
            {
                std::fill (moved + k, moved + count, 0.0f);
                break;
            }

            auto end = juce::jmin (count, k + pending.tailFilled - u);
            bool fromLine = false;
            if (previous.length > 0)
            {
                // Orders climb with u inside [0, firstSlot) and inside [firstSlot, length); the copy
                // has done the orders below `copied` and from `backFrom` on.
                jassert (u < previous.length);
                const auto order = copyOrder (u, previous.firstSlot, previous.length);
                const auto segmentEnd = u < previous.firstSlot ? previous.firstSlot : previous.length;
                fromLine = order >= previous.copied && order < previous.backFrom;
                auto sameUntil = segmentEnd;
                if (order < previous.copied)
                    sameUntil = juce::jmin (segmentEnd, u + previous.copied - order);
                else if (fromLine)
                    sameUntil = juce::jmin (segmentEnd, u + previous.backFrom - order);
                end = juce::jmin (end, k + sameUntil - u);
            }

            if (fromLine && previous.tailOpen)
                tailedRun (previous, noCapture<Capture>(), earlierHalf, HalfView {}, line, u, u + end - k, moved + k);
            else if (fromLine)
                untailedRun (previous, line, u, u + end - k, moved + k);
            else
                previousHalf.copy (u, end - k, moved + k);
            k = end;
        }

        for (int k = 0; k < count; ++k)
            out[t - t0 + k] = moved[k] * (1.0f - (float) (t + k) * pending.inverseLength) + out[t - t0 + k];
        t += count;
    }

    fadeRun (out, t0, t1, pending.fadeStart, pending.fade);
}
} // namespace

float KinoraDelay::capturedSlot (int channel, int head, int t) const noexcept
{
    const auto half = headHalves[(size_t) channel][(size_t) head];
    const auto& previous = previousCaptures[(size_t) channel][(size_t) head];
    return tailedSlot (pendingCaptures[(size_t) channel][(size_t) head], previous, HalfView { headHalf (channel, head, 1 - half) },
                       earlierHalfOf (previous, headHalf (channel, head, half)), captureLineOf (lineA, channel), t);
}

namespace
{
// Calls write (t0, t1) for the slots of orders [from, to) of a capture: from firstSlot + from on,
// wrapping once at the chunk's end.
template <typename Write>
void forEachSlotRun (int firstSlot, int length, int from, int to, Write&& write)
{
    auto first = firstSlot + from;
    if (first >= length)
        first -= length;
    for (auto remaining = to - from; remaining > 0; first = 0)
    {
        const auto run = juce::jmin (remaining, length - first);
        write (first, first + run);
        remaining -= run;
    }
}

// The orders a copy of `count` slots forwards and `backCount` from the end down takes next.
struct CopyRange
{
    int forwardEnd, backStart;
};

template <typename Capture>
CopyRange nextCopy (const Capture& capture, int count, int backCount) noexcept
{
    const auto forwardEnd = juce::jmin (capture.backFrom, capture.copied + count);
    return { forwardEnd, juce::jmax (forwardEnd, capture.backFrom - backCount) };
}
} // namespace

void KinoraDelay::copyCaptured (int channel, int head, int count, int backCount) noexcept
{
    auto& pending = pendingCaptures[(size_t) channel][(size_t) head];
    const auto half = headHalves[(size_t) channel][(size_t) head];
    auto* h = headHalf (channel, head, half);
    const auto* previousHalf = headHalf (channel, head, 1 - half);
    const auto line = captureLineOf (lineA, channel);
    const auto& previous = previousCaptures[(size_t) channel][(size_t) head];
    const auto next = nextCopy (pending, count, backCount);

    const HalfView previousView { previousHalf };
    const auto earlierView = earlierHalfOf (previous, h);
    const auto write = [&] (int t0, int t1)
    {
        tailedRun (pending, previous, previousView, earlierView, line, t0, t1, h + t0);
        mirrorHeadWrite (channel, head, half, t0, t1);
    };
    forEachSlotRun (pending.firstSlot, pending.length, pending.copied, next.forwardEnd, write);
    forEachSlotRun (pending.firstSlot, pending.length, next.backStart, pending.backFrom, write);

    pending.copied = next.forwardEnd;
    pending.backFrom = next.backStart;
    if (pending.copied == pending.backFrom)
    {
        pending.length = 0;
        // Its tail is all copied: the previous chunk is no longer read.
        previousCaptures[(size_t) channel][(size_t) head].length = 0;
    }
}

void KinoraDelay::advanceCaptures (int channel, int count) noexcept
{
    for (int head = 0; head < 2; ++head)
        if (const auto& pending = pendingCaptures[(size_t) channel][(size_t) head]; pending.length > 0)
        {
            if (const auto& previous = previousCaptures[(size_t) channel][(size_t) head]; previous.length > 0)
                copyPrevious (channel, head, count, previous.fromBothEnds ? count / slotsPerSample : 0);
            copyCaptured (channel, head, count, pending.fromBothEnds ? count / slotsPerSample : 0);
        }
}

void KinoraDelay::copyPrevious (int channel, int head, int count, int backCount) noexcept
{
    auto& previous = previousCaptures[(size_t) channel][(size_t) head];
    const auto half = headHalves[(size_t) channel][(size_t) head];
    auto* h = headHalf (channel, head, 1 - half);
    const auto line = captureLineOf (lineA, channel);
    const auto next = nextCopy (previous, count, backCount);
    const auto earlierView = earlierHalfOf (previous, headHalf (channel, head, half));

    const auto write = [&] (int t0, int t1)
    {
        if (previous.tailOpen)
            tailedRun (previous, noCapture<PendingCapture>(), earlierView, HalfView {}, line, t0, t1, h + t0);
        else
            untailedRun (previous, line, t0, t1, h + t0);
        mirrorHeadWrite (channel, head, 1 - half, t0, t1);
    };
    forEachSlotRun (previous.firstSlot, previous.length, previous.copied, next.forwardEnd, write);
    forEachSlotRun (previous.firstSlot, previous.length, next.backStart, previous.backFrom, write);

    previous.copied = next.forwardEnd;
    previous.backFrom = next.backStart;
    if (previous.copied == previous.backFrom)
        previous.length = 0;
}
