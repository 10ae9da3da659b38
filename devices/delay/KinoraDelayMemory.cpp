#include "devices/delay/KinoraDelay.h"

#include "framework/HostTempo.h"

#include <algorithm>
#include <limits>
#include <type_traits>

// Memory by use: the lines and tapes grow into longer memory while the device runs, and the reverse
// heads come and go with reverse. All of it on the audio thread at block boundaries, without waiting,
// locking or allocating: the worker maps and frees.

bool KinoraDelay::hasRoomToFree() const noexcept
{
    return std::any_of (toFree.begin(), toFree.end(), [] (const auto& memory) { return memory == nullptr; });
}

void KinoraDelay::giveUp (std::unique_ptr<RingMemory> memory) noexcept
{
    if (memory == nullptr)
        return;

    for (auto& slot : toFree)
        if (slot == nullptr)
        {
            slot = std::move (memory);
            return;
        }

    // Callers make sure of room first; a full list keeps the memory rather than free it here.
    jassertfalse;
    memory.release();
}

namespace
{
// Moves a line or a tape on: takes mapped memory, copies history, and changes over once it is all
// there. Returns what the ring leaves. `shorter`: a shrink is under way, and the memory taken is for it.
template <typename Ring>
std::unique_ptr<RingMemory> stepRing (Ring& ring, RingMemoryRequest& request, int budget, bool shorter) noexcept
{
    if (! ring.isGrowing())
    {
        auto memory = request.take();
        if (memory == nullptr)
            return {};

        ring.beginGrowth (memory, shorter);
        // Not what the ring moves into (a prepare came in between, or a shrink was called off): straight back.
        if (memory != nullptr)
            return memory;
    }

    return ring.continueGrowth (budget) ? ring.finishGrowth() : nullptr;
}
} // namespace

namespace
{
// A line's longest delay leaves one slot beyond it, a tape's a few.
int longestDelay (const LagrangeDelayLine& line) noexcept { return line.getMaximumDelayInSamples(); }
int longestDelay (const TapeDelay& tape) noexcept { return (int) tape.getMaximumDelay(); }
int longestGrowthDelay (const LagrangeDelayLine& line) noexcept { return line.getGrowthMaximumDelay(); }
int longestGrowthDelay (const TapeDelay& tape) noexcept { return (int) tape.getGrowthMaximumDelay(); }
constexpr int slotsBeyond (const LagrangeDelayLine&) noexcept { return 1; }
constexpr int slotsBeyond (const TapeDelay&) noexcept { return TapeDelay::slotsBeyondLongestDelay; }
void clearRing (LagrangeDelayLine& line) noexcept { line.reset(); }
void clearRing (TapeDelay& tape) noexcept { tape.clear(); }
} // namespace

int KinoraDelay::Ring::capacity() const noexcept
{
    return visit ([] (const auto& ring) { return longestDelay (ring); });
}

int KinoraDelay::Ring::growthCapacity() const noexcept
{
    return visit ([] (const auto& ring) { return longestGrowthDelay (ring); });
}

int KinoraDelay::Ring::getNumChannels() const noexcept
{
    return visit ([] (const auto& ring) { return ring.getNumChannels(); });
}

bool KinoraDelay::Ring::isGrowing() const noexcept
{
    return visit ([] (const auto& ring) { return ring.isGrowing(); });
}

namespace
{
// A line asks for slots of each channel; a tape for bytes, its channels' slots sharing what they can.
size_t slotsOf (const LagrangeDelayLine& line, int slots) noexcept { return (size_t) line.getNumChannels() * (size_t) slots; }
size_t slotsOf (const TapeDelay& tape, int slots) noexcept { return tape.bytesPerSlot() * (size_t) slots; }
} // namespace

size_t KinoraDelay::Ring::slotsFor (int capacity) const noexcept
{
    return visit ([capacity] (const auto& ring) { return slotsOf (ring, capacity + slotsBeyond (ring)); });
}

size_t KinoraDelay::Ring::slotBytes() const noexcept
{
    return visit ([] (const auto& ring) { return std::is_same_v<std::decay_t<decltype (ring)>, TapeDelay> ? (size_t) 1 : LagrangeDelayLine::slotBytes; });
}

KinoraDelay::Reach KinoraDelay::withRingsFor (Reach reach, bool repitch, bool crossed) noexcept
{
    reach.lineB = crossed && ! repitch;
    reach.tapeA = repitch;
    reach.tapeB = crossed && repitch;
    return reach;
}

std::array<int, 4> KinoraDelay::ringReaches (Reach reach) noexcept
{
    const auto ringFor = [&reach] (bool read) { return read ? reach.ring : 0; };
    return { juce::jmax (reach.ring, 2 * reach.chunk), ringFor (reach.lineB), ringFor (reach.tapeA), ringFor (reach.tapeB) };
}

std::array<int, 4> KinoraDelay::ringCapacitiesFor (Reach reach) const noexcept
{
    const auto ring = ringCapacityFor (reach.ring);
    const auto capacityFor = [ring] (bool read) { return read ? ring : idleCapacity; };
    return { lineACapacityFor (reach.ring, reach.chunk), capacityFor (reach.lineB), capacityFor (reach.tapeA), capacityFor (reach.tapeB) };
}

std::array<int, 4> KinoraDelay::getRingCapacities() const noexcept
{
    std::array<int, 4> capacities {};
    for (size_t r = 0; r < rings.size(); ++r)
        capacities[r] = rings[r].capacity();
    return capacities;
}

bool KinoraDelay::playedModeReads (size_t ring) const noexcept
{
    const auto reaches = ringReaches (withRingsFor ({ 1, 0 }, playedRepitch, playedCrossed));
    return reaches[ring] > 0;
}

bool KinoraDelay::ringsHoldReachFor (bool repitch, bool crossed, int numChannels) const noexcept
{
    const auto reaches = ringReaches (withRingsFor ({ lastRingReach, 0 }, repitch, crossed));
    for (size_t r = 1; r < rings.size(); ++r)
        if (reaches[r] > 0 && (rings[r].getNumChannels() < (crossed ? 2 : numChannels) || rings[r].capacity() < reaches[r]))
            return false;
    return true;
}

bool KinoraDelay::capturesFitLineA (int size) const noexcept
{
    for (int ch = 0; ch < juce::jmin (2, lineA.getNumChannels()); ++ch)
        for (int head = 0; head < 2; ++head)
            for (const auto* capture : { &pendingCaptures[(size_t) ch][(size_t) head], &previousCaptures[(size_t) ch][(size_t) head] })
                if (capture->length > 0)
                {
                    // Slot 0's age now, as growth keeps it; the slots after it are older by their order.
                    const auto writeAtCapture = capture->lineIndex - 1 - capture->age;
                    const auto age = capture->age + lineA.pushesSince (ch, writeAtCapture);
                    if ((long long) age + capture->length >= size)
                        return false;
                }
    return true;
}

void KinoraDelay::updateMemory (Reach reach, bool reverse, int numSamples, bool offline) noexcept
{
    // Beyond the limits at this rate reads stop at them, as they always have.
    reach.ring = juce::jmin (reach.ring, maximumLineDelay);
    reach.chunk = juce::jmin (reach.chunk, longestChunk);
    lastRingReach = reach.ring;

    // What growth would ask for now, per ring.
    const auto wanted = ringCapacitiesFor (reach);
    bool shrinking = false;
    for (size_t r = 0; r < plans.size(); ++r)
        shrinking = plans[r].observe (wanted[r], rings[r].capacity(), keepsGrownMemory, numSamples, shrinkAfter) || shrinking;

    // Most blocks: nothing on its way, and the reach within what is there.
    const auto reaches = ringReaches (reach);
    bool fits = reverse ? headMemory != nullptr && reach.chunk <= headStride : headMemory == nullptr;
    for (size_t r = 0; r < rings.size(); ++r)
        fits = fits && reaches[r] <= rings[r].capacity();
    if (fits && ! memoryMoving && ! shrinking)
        return;

    // Offline the whole history moves within the block, and memory asked for by an earlier block and
    // not mapped yet is mapped now: what a block takes never depends on when the worker ran.
    const auto budget = offline ? std::numeric_limits<int>::max() / 4 : copySlotsPerSample * juce::jmax (1, numSamples);
    const auto held = callOffOutgrownShrinks (wanted);
    if (offline)
        serveRequestsNow();
    stepRings (budget, held);
    endSettledShrinks (held);

    const auto askedForMore = askForMoreMemory (reach, wanted, held);
    const auto askedForLess = askForLessMemory();
    // Offline, what was just asked for is mapped and taken before the block plays.
    if (offline && (askedForMore || askedForLess))
    {
        serveRequestsNow();
        stepRings (budget, held);
    }

    updateHeads (reach, reverse, budget, offline);
    handBackMemory (offline);
    memoryMoving = isMemoryChanging();
    publishCapacities();
}

void KinoraDelay::serveRequestsNow() noexcept
{
    for (const auto& ring : rings)
        ring.request.serveNow();
    headRequest.serveNow();
}

std::array<bool, 4> KinoraDelay::callOffOutgrownShrinks (const std::array<int, 4>& wanted) noexcept
{
    // Growth takes over. Until the memory the shrink moves into is handed back the ring does not move on.
    std::array<bool, 4> held {};
    for (size_t r = 0; r < plans.size(); ++r)
    {
        if (! plans[r].isOutgrownBy (wanted[r]))
            continue;
        if (rings[r].isGrowing())
        {
            if (! hasRoomToFree())
            {
                held[r] = true;
                continue;
            }
            giveUp (rings[r].visit ([] (auto& ring) { return ring.abandonGrowth(); }));
        }
        rings[r].request.forget();
        plans[r].endShrink();
    }
    return held;
}

void KinoraDelay::endSettledShrinks (const std::array<bool, 4>& held) noexcept
{
    // The next ask of any size counts again.
    for (size_t r = 0; r < plans.size(); ++r)
        if (plans[r].isShrinking() && ! held[r] && ! rings[r].isGrowing() && ! rings[r].request.isBusy())
        {
            plans[r].endShrink();
            rings[r].request.forget();
        }
}

bool KinoraDelay::askForMoreMemory (Reach reach, const std::array<int, 4>& wanted, const std::array<bool, 4>& held) noexcept
{
    const auto reaches = ringReaches (reach);
    bool asked = false;
    for (size_t r = 0; r < rings.size(); ++r)
        if (rings[r].getNumChannels() > 0 && ! held[r] && reaches[r] > rings[r].growthCapacity())
        {
            rings[r].request.ask (rings[r].slotsFor (wanted[r]));
            asked = true;
        }
    return asked;
}

bool KinoraDelay::askForLessMemory() noexcept
{
    // Only where nothing else moves the ring.
    bool asked = false;
    for (size_t r = 0; r < plans.size(); ++r)
    {
        if (plans[r].getPhase() != RingMemoryPlan::Phase::shrinkDue || rings[r].slotsFor (1) == 0 || rings[r].isGrowing()
            || rings[r].request.isBusy())
            continue;
        if (const auto target = plans[r].beginShrink (rings[r].capacity()); target > 0)
        {
            // A ring going idle is emptied first: nothing reads it any more (a shrink waits for the
            // reads to leave the slots it drops), and the mode that reads it again clears it anyway.
            if (target == idleCapacity && ! playedModeReads (r))
                rings[r].visit ([] (auto& ring) { clearRing (ring); });
            rings[r].request.ask (rings[r].slotsFor (target));
            asked = true;
        }
    }
    return asked;
}

void KinoraDelay::updateHeads (Reach reach, bool reverse, int budget, bool offline) noexcept
{
    if (! reverse)
    {
        retireHeads();
        return;
    }

    growHeads (budget);
    const auto has = headGrowth != nullptr ? headGrowthStride : headStride;
    if (reach.chunk > has)
    {
        headRequest.ask ((size_t) 8 * (size_t) chunkCapacityFor (reach.chunk));
        if (offline)
        {
            headRequest.serveNow();
            growHeads (budget);
        }
    }
}

void KinoraDelay::handBackMemory (bool offline) noexcept
{
    for (auto& memory : toFree)
        if (memory != nullptr)
            headRequest.retire (memory);
    for (auto& memory : toFree)
        if (memory != nullptr)
            lineARequest.retire (memory);
    // Offline the hand-back slots are free again for the next block, whenever the worker runs.
    if (offline)
        serveRequestsNow();
}

void KinoraDelay::stepRings (int budget, const std::array<bool, 4>& held) noexcept
{
    const auto forEachStep = [&] (auto&& step)
    {
        // A ring that changed over takes the next memory waiting for it at once: a restore may have
        // mapped it while the ring still moved into what it asked for before.
        for (int round = 0; round < 2 && hasRoomToFree(); ++round)
            if (! step())
                break;
    };

    // Line B and the tapes; each step gives up one piece of memory at most.
    for (size_t r = 1; r < rings.size(); ++r)
        if (! held[r])
            forEachStep ([&]
            {
                auto left = rings[r].visit ([&] (auto& ring) { return stepRing (ring, rings[r].request, budget, plans[r].isShrinking()); });
                const bool moved = left != nullptr;
                giveUp (std::move (left));
                return moved;
            });

    // Line A also feeds the reverse captures, which read it by slot: across the change they keep
    // their place as an age, and shorter memory waits until every slot they read fits in it.
    if (held[0])
        return;
    forEachStep ([&]
    {
        if (! lineA.isGrowing())
        {
            auto memory = lineARequest.take();
            if (memory != nullptr)
                lineA.beginGrowth (memory, plans[0].isShrinking());
            if (memory != nullptr)
                giveUp (std::move (memory));
        }

        if (! (hasRoomToFree() && lineA.continueGrowth (budget)
               && (lineA.getGrowthMaximumDelay() > lineA.getMaximumDelayInSamples() || capturesFitLineA (lineA.getGrowthMaximumDelay() + 1))))
            return false;

        const auto forEachCapture = [this] (auto&& f)
        {
            for (int ch = 0; ch < juce::jmin (2, lineA.getNumChannels()); ++ch)
                for (int head = 0; head < 2; ++head)
                    for (auto* capture : { &pendingCaptures[(size_t) ch][(size_t) head], &previousCaptures[(size_t) ch][(size_t) head] })
                        if (capture->length > 0)
                            f (ch, *capture);
        };
        // Slot 0 of a capture had the age `age` when it lay at `lineIndex`; the pushes since made it older.
        forEachCapture ([this] (int ch, PendingCapture& capture)
        {
            const auto writeAtCapture = capture.lineIndex - 1 - capture.age;
            capture.lineIndex = capture.age + lineA.pushesSince (ch, writeAtCapture);
        });
        giveUp (lineA.finishGrowth());
        forEachCapture ([this] (int ch, PendingCapture& capture) { capture.lineIndex = lineA.indexOfAge (ch, capture.lineIndex); });
        return true;
    });
}

void KinoraDelay::publishCapacities() noexcept
{
    for (size_t r = 0; r < rings.size(); ++r)
        publishedCapacities[r].store (rings[r].growthCapacity(), std::memory_order_relaxed);
    publishedCapacities[rings.size()].store (headGrowth != nullptr ? headGrowthStride : headStride, std::memory_order_relaxed);
}

void KinoraDelay::reserveMemoryForSettings()
{
    if (lineA.getNumChannels() == 0)
        return; // not prepared: prepare sizes the memory for the settings

    auto reach = reachOfSettings (zod::tempoOrDefault (processor != nullptr ? processor->bpm.load() : 0.0), true);
    reach.ring = juce::jmin (reach.ring, maximumLineDelay);
    reach.chunk = juce::jmin (reach.chunk, longestChunk);
    const auto chunk = reach.chunk;
    const auto has = [this] (size_t r) { return publishedCapacities[r].load (std::memory_order_relaxed); };

    const auto reaches = ringReaches (reach);
    const auto wanted = ringCapacitiesFor (reach);
    for (size_t r = 0; r < rings.size(); ++r)
        if (reaches[r] > has (r))
            rings[r].request.provide (std::make_unique<RingMemory> (rings[r].slotsFor (wanted[r]), rings[r].slotBytes()));
    if (chunk > has (4))
        headRequest.provide (std::make_unique<RingMemory> ((size_t) 8 * (size_t) chunkCapacityFor (chunk), sizeof (float)));
}

void KinoraDelay::growHeads (int budget) noexcept
{
    if (! hasRoomToFree())
        return;

    if (headMemory == nullptr)
    {
        // Fresh heads: nothing captured yet, so nothing to move.
        if (auto memory = headRequest.take())
        {
            clearHeads();
            for (auto& channelRamps : headRamps)
                for (auto& ramp : channelRamps)
                    ramp.silence();
            headStride = (int) (memory->getNumSlots() / 8);
            headMemory = std::move (memory);
        }
        return;
    }

    if (headGrowth == nullptr)
    {
        auto memory = headRequest.take();
        if (memory == nullptr)
            return;
        const auto stride = (int) (memory->getNumSlots() / 8);
        if (stride <= headStride)
        {
            giveUp (std::move (memory));
            return;
        }
        headGrowth = std::move (memory);
        headGrowthStride = stride;
        headCopied = 0;
    }

    // Every half in turn, a piece per block; writes meanwhile go to both (mirrorHeadWrite).
    const auto total = 8 * headStride;
    const auto* from = static_cast<const float*> (headMemory->data());
    auto* to = static_cast<float*> (headGrowth->data());
    while (budget > 0 && headCopied < total)
    {
        // In pieces the C library copies with vector loops (see LagrangeDelayLine).
        const auto half = headCopied / headStride, at = headCopied % headStride;
        const auto count = juce::jmin (budget, headStride - at, 256);
        const auto* source = from + (size_t) half * (size_t) headStride + (size_t) at;
        std::copy (source, source + count, to + (size_t) half * (size_t) headGrowthStride + (size_t) at);
        headCopied += count;
        budget -= count;
    }

    if (headCopied == total)
    {
        giveUp (std::move (headMemory));
        headMemory = std::move (headGrowth);
        headStride = headGrowthStride;
        headGrowthStride = 0;
    }
}

void KinoraDelay::retireHeads() noexcept
{
    if (headGrowth != nullptr && hasRoomToFree())
    {
        giveUp (std::move (headGrowth));
        headGrowthStride = 0;
    }
    if (headMemory != nullptr && headGrowth == nullptr && hasRoomToFree())
    {
        // Nothing reads the heads with reverse off, and switching it on again starts them empty.
        clearHeads();
        giveUp (std::move (headMemory));
        headStride = 0;
    }
    // Memory mapped for heads no longer wanted goes straight back, and switching reverse on again asks anew.
    if (hasRoomToFree())
        if (auto memory = headRequest.take())
            giveUp (std::move (memory));
    headRequest.forget();
}

void KinoraDelay::mirrorHeadWrite (int channel, int head, int half, int t0, int t1) noexcept
{
    if (headGrowth == nullptr || t1 <= t0)
        return;

    const auto offset = (size_t) ((channel * 2 + head) * 2 + half);
    auto* to = static_cast<float*> (headGrowth->data()) + offset * (size_t) headGrowthStride;
    const auto* from = headHalf (channel, head, half);
    for (auto t = t0; t < t1; t += 256)
        std::copy (from + t, from + juce::jmin (t1, t + 256), to + t);
}
