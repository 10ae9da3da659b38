#include "devices/delay/TapeDelay.h"

#include <algorithm>
#include <cstring>

void TapeDelay::layOut (RingMemory& memory, int channels, int tapeLength, double*& positions, float*& samples) noexcept
{
    positions = static_cast<double*> (memory.data());
    samples = reinterpret_cast<float*> (positions + (size_t) channels * (size_t) tapeLength);
}

void TapeDelay::prepare (const juce::dsp::ProcessSpec& newSpec, int maximumDelayInSamples)
{
    spec = newSpec;
    growth.reset();
    if (spareGrowth == nullptr)
        spareGrowth = std::make_unique<Growth>();

    numChannels = juce::jlimit (0, (int) channels.size(), (int) spec.numChannels);
    length = juce::jmax ((int) minimumDelay, maximumDelayInSamples) + slotsBeyondLongestDelay;

    memory.reset();
    if (numChannels > 0)
        memory = std::make_unique<RingMemory> ((size_t) length, bytesPerSlot());
    if (memory == nullptr || memory->isEmpty())
        numChannels = 0;

    channels = {};
    if (numChannels > 0)
    {
        double* positions = nullptr;
        float* samples = nullptr;
        layOut (*memory, numChannels, length, positions, samples);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            channels[(size_t) ch].samples = samplesOf (samples, ch, length);
            channels[(size_t) ch].positions = positions + (size_t) ch * (size_t) length;
            channels[(size_t) ch].length = length;
            channels[(size_t) ch].maximumDelay = getMaximumDelay();
        }
    }

    clear();
}

void TapeDelay::clear() noexcept
{
    // Slots 0 and 1 frame the start of the tape: a read point before the first recorded sample falls
    // between them and reads silence. Everything a read can reach after this is recorded afresh.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& state = channels[(size_t) ch];
        state.positions[0] = -1.0;
        state.positions[1] = 0.0;
        state.samples[0] = 0.0f;
        state.samples[1] = 0.0f;

        state.position = 0.0;
        state.write = 2;
        state.read = 0;
    }

    lockstep = numChannels >= 2;
    ++clears;
    ++moves;
}

int TapeDelay::followingFaults (const TapeDelay& leader) const noexcept
{
    if (numChannels < 2 || leader.numChannels < 1)
        return -1;

    const auto& own = channels[1];
    const auto& led = leader.channels[0];
    if (own.read != led.read || own.write != led.write || own.length != led.length
        || std::memcmp (&own.position, &led.position, sizeof (double)) != 0)
        return -1;

    // The slots from the read index up to the one before the write index; the write index's is
    // recorded by the next read.
    int faults = 0;
    const auto compare = [&] (int from, int to)
    {
        if (to > from && std::memcmp (own.positions + from, led.positions + from, sizeof (double) * (size_t) (to - from)) != 0)
            for (int i = from; i < to; ++i)
                faults += std::memcmp (own.positions + i, led.positions + i, sizeof (double)) != 0 ? 1 : 0;
    };
    if (own.read <= own.write)
    {
        compare (own.read, own.write);
    }
    else
    {
        compare (own.read, own.length);
        compare (0, own.write);
    }
    return faults;
}

//==============================================================================
namespace
{
int wrapSlot (long long index, int size) noexcept
{
    const auto r = index % size;
    return (int) (r < 0 ? r + size : r);
}

// Copies the slots of ages [from, to) of a tape whose age a sits at index (newestIndex - a) mod length,
// into another tape laid out alike. Both runs fall with the age and wrap at most once.
template <typename Value>
void copyTapeAges (const Value* source, int sourceLength, int sourceNewest, Value* target, int targetLength,
                   int targetNewest, int from, int to) noexcept
{
    // From the oldest of the run up, where the indices climb.
    for (auto age = to - 1; age >= from;)
    {
        const auto s = wrapSlot ((long long) sourceNewest - age, sourceLength);
        const auto t = wrapSlot ((long long) targetNewest - age, targetLength);
        // In pieces of 1 kB, which the C library copies with vector loops (see LagrangeDelayLine).
        const auto run = juce::jmin (age - from + 1, sourceLength - s, targetLength - t, (int) (1024 / sizeof (Value)));
        std::copy (source + s, source + s + run, target + t);
        age -= run;
    }
}
} // namespace

void TapeDelay::beginGrowth (std::unique_ptr<RingMemory>& newMemory, bool shorter) noexcept
{
    if (newMemory == nullptr || growth != nullptr || spareGrowth == nullptr || numChannels == 0)
        return;

    const auto newLength = (int) juce::jmin ((size_t) std::numeric_limits<int>::max() / 2,
                                             newMemory->getSizeInBytes() / bytesPerSlot());
    if (shorter ? (newLength >= length || newLength < (int) minimumDelay + 2 * slotsBeyondLongestDelay) : newLength <= length)
        return;

    growth = std::move (spareGrowth);
    growth->memory = std::move (newMemory);
    growth->length = newLength;
    growth->clears = clears;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto& state = channels[(size_t) ch];
        auto& g = growth->channels[(size_t) ch];
        g.newWrite = state.write;
        g.lastWrite = state.write;
        g.uncopied = wrapSlot ((long long) state.write - state.read, length);
        if (shorter)
            g.uncopied = juce::jmin (g.uncopied, newLength - slotsBeyondLongestDelay);
    }
}

double TapeDelay::getGrowthMaximumDelay() const noexcept
{
    return growth != nullptr ? (double) (growth->length - slotsBeyondLongestDelay) : getMaximumDelay();
}

bool TapeDelay::continueGrowth (int slots) noexcept
{
    if (growth == nullptr)
        return false;

    const bool cleared = growth->clears != clears;
    growth->clears = clears;
    double* newPositions = nullptr;
    float* newSamples = nullptr;
    layOut (*growth->memory, numChannels, growth->length, newPositions, newSamples);
    bool done = true;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto& state = channels[(size_t) ch];
        auto& g = growth->channels[(size_t) ch];
        // Reads reach the slots from the read index up to the newest. A shorter tape holds only those
        // of its longest delay.
        const auto reachable = wrapSlot ((long long) state.write - state.read, length);
        const auto held = growth->length < length ? growth->length - slotsBeyondLongestDelay : growth->length;

        if (cleared)
        {
            g.uncopied = juce::jmin (reachable, held);
        }
        else
        {
            // Each write moved every age on by one: the new tape's write index follows, and the newest
            // slots join the ones still to copy.
            const auto writes = wrapSlot ((long long) state.write - g.lastWrite, length);
            g.newWrite = wrapSlot ((long long) g.newWrite + writes, growth->length);
            g.uncopied = juce::jmin (g.uncopied + writes, reachable, held);
        }
        g.lastWrite = state.write;

        // Writes overwrite only slots that reads no longer reach, so any order would do; oldest first
        // keeps the copy in step with the lines'.
        const auto count = juce::jmin (juce::jmax (0, slots), g.uncopied);
        const auto sourceNewest = state.write - 1, targetNewest = g.newWrite - 1;
        // Channels that share their samples copy the ones each reaches into the one array.
        copyTapeAges (state.samples, length, sourceNewest, samplesOf (newSamples, ch, growth->length),
                      growth->length, targetNewest, g.uncopied - count, g.uncopied);
        copyTapeAges (state.positions, length, sourceNewest, newPositions + (size_t) ch * (size_t) growth->length,
                      growth->length, targetNewest, g.uncopied - count, g.uncopied);
        g.uncopied -= count;
        done = done && g.uncopied == 0 && reachable <= held;
    }

    return done;
}

std::unique_ptr<RingMemory> TapeDelay::finishGrowth() noexcept
{
    if (growth == nullptr)
        return {};

    double* newPositions = nullptr;
    float* newSamples = nullptr;
    layOut (*growth->memory, numChannels, growth->length, newPositions, newSamples);
    const auto newMaximumDelay = (double) (growth->length - slotsBeyondLongestDelay);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& state = channels[(size_t) ch];
        const auto& g = growth->channels[(size_t) ch];
        const auto reachable = wrapSlot ((long long) state.write - state.read, length);

        state.samples = samplesOf (newSamples, ch, growth->length);
        state.positions = newPositions + (size_t) ch * (size_t) growth->length;
        state.write = g.newWrite;
        state.read = wrapSlot ((long long) g.newWrite - reachable, growth->length);
        state.length = growth->length;
        state.maximumDelay = newMaximumDelay;
    }

    length = growth->length;
    ++moves;
    auto old = std::move (memory);
    memory = std::move (growth->memory);
    spareGrowth = std::move (growth);
    return old;
}

std::unique_ptr<RingMemory> TapeDelay::abandonGrowth() noexcept
{
    if (growth == nullptr)
        return {};

    auto unused = std::move (growth->memory);
    spareGrowth = std::move (growth);
    return unused;
}
