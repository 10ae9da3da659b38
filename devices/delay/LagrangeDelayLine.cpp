#include "devices/delay/LagrangeDelayLine.h"

#include <algorithm>
#include <cmath>

LagrangeDelayLine::LagrangeDelayLine (int maximumDelayInSamples)
    : totalSize (juce::jmax (4, maximumDelayInSamples + 1))
{
}

void LagrangeDelayLine::setMaximumDelayInSamples (int maximumDelayInSamples) noexcept
{
    totalSize = juce::jmax (4, maximumDelayInSamples + 1);
}

void LagrangeDelayLine::setLostHistoryFade (int samples) noexcept
{
    lostHistoryFade = juce::jmax (1, samples);
    inverseLostHistoryFade = 1.0f / (float) lostHistoryFade;
}

void LagrangeDelayLine::prepare (const juce::dsp::ProcessSpec& spec)
{
    growth.reset();
    if (spareGrowth == nullptr)
        spareGrowth = std::make_unique<Growth>();

    numChannels = juce::jlimit (0, (int) channels.size(), (int) spec.numChannels);
    memory.reset();
    if (numChannels > 0)
        memory = std::make_unique<RingMemory> ((size_t) numChannels * (size_t) totalSize, slotBytes);
    if (memory == nullptr || memory->isEmpty())
        numChannels = 0;

    channels = {};
    for (int ch = 0; ch < numChannels; ++ch)
    {
        channels[(size_t) ch].data = static_cast<float*> (memory->data()) + (size_t) ch * (size_t) totalSize;
        channels[(size_t) ch].size = totalSize;
    }
    ++clears;
}

void LagrangeDelayLine::reset() noexcept
{
    for (auto& state : channels)
    {
        state.write = 0;
        state.read = 0;
        state.written = 0;
        state.lost = false;
    }
    ++clears;
}

void LagrangeDelayLine::forget() noexcept
{
    // A read pointer level with the write position, as after reset().
    for (auto& state : channels)
    {
        state.read = state.write;
        state.written = 0;
        state.lost = false;
    }
    ++clears;
}

float LagrangeDelayLine::slot (const Writer& state, int index) const noexcept
{
    // Age 0 is the newest push; the write position sits one slot below it.
    auto age = index - state.write - 1;
    if (age < 0)
        age += totalSize;

    return age < state.written ? state.data[index] : 0.0f;
}

float LagrangeDelayLine::fadedSlot (const Writer& state, int index) const noexcept
{
    auto age = index - state.write - 1;
    if (age < 0)
        age += totalSize;

    const auto kept = state.written - age;
    if (kept <= 0)
        return 0.0f;
    return kept < lostHistoryFade ? state.data[index] * ((float) kept * inverseLostHistoryFade) : state.data[index];
}

float LagrangeDelayLine::popSample (int channel, float delayInSamples, bool updateReadPointer) noexcept
{
    if (! isValidChannel (channel))
        return 0.0f;

    const auto& state = channels[(size_t) channel];
    const auto upper = (float) getMaximumDelayInSamples();
    // NaN fails both comparisons and reads at delay 0.
    const auto delay = delayInSamples > 0.0f ? (delayInSamples < upper ? delayInSamples : upper) : 0.0f;

    auto delayInt = (int) std::floor (delay);
    auto delayFrac = delay - (float) delayInt;

    // Keep the fraction in 1 ... 2, where third-order Lagrange interpolation is best behaved.
    if (delayInt >= 1)
    {
        delayFrac += 1.0f;
        --delayInt;
    }

    auto index1 = state.read + delayInt;
    auto index2 = index1 + 1;
    auto index3 = index2 + 1;
    auto index4 = index3 + 1;

    if (index4 >= totalSize)
    {
        index1 %= totalSize;
        index2 %= totalSize;
        index3 %= totalSize;
        index4 %= totalSize;
    }

    // Once the line has filled since it moved, nothing lost is within reach any more.
    const bool faded = state.lost && state.written < totalSize;
    const auto value1 = faded ? fadedSlot (state, index1) : slot (state, index1);
    const auto value2 = faded ? fadedSlot (state, index2) : slot (state, index2);
    const auto value3 = faded ? fadedSlot (state, index3) : slot (state, index3);
    const auto value4 = faded ? fadedSlot (state, index4) : slot (state, index4);

    const auto d1 = delayFrac - 1.0f;
    const auto d2 = delayFrac - 2.0f;
    const auto d3 = delayFrac - 3.0f;

    const auto c1 = -d1 * d2 * d3 / 6.0f;
    const auto c2 = d2 * d3 * 0.5f;
    const auto c3 = -d1 * d3 * 0.5f;
    const auto c4 = d1 * d2 / 6.0f;

    if (updateReadPointer)
        channels[(size_t) channel].advance();

    return value1 * c1 + delayFrac * (value2 * c2 + value3 * c3 + value4 * c4);
}

float LagrangeDelayLine::peekSample (int channel, int delayInSamples) const noexcept
{
    if (! isValidChannel (channel))
        return 0.0f;

    const auto& state = channels[(size_t) channel];
    const auto delay = juce::jlimit (0, getMaximumDelayInSamples(), delayInSamples);
    // The slot an interpolated pop at this whole delay weighs by exactly 1.
    auto index = state.read + delay;
    if (index >= totalSize)
        index -= totalSize;

    return slot (state, index);
}

//==============================================================================
namespace
{
constexpr int copyPiece = 1024 / (int) sizeof (float);

int wrapIndex (long long index, int size) noexcept
{
    const auto r = index % size;
    return (int) (r < 0 ? r + size : r);
}

// Copies the slots of ages [from, to) of a ring whose age a sits at index (newestIndex + a) mod size,
// into another ring laid out alike. Both runs climb with the age and wrap at most once.
void copyAges (const float* source, int sourceSize, int sourceNewest, float* target, int targetSize, int targetNewest,
               int from, int to) noexcept
{
    for (auto age = from; age < to;)
    {
        const auto s = wrapIndex ((long long) sourceNewest + age, sourceSize);
        const auto t = wrapIndex ((long long) targetNewest + age, targetSize);
        // In pieces the C library copies with vector loops: its string instructions for long copies
        // are no faster here and skew instruction counts.
        const auto run = juce::jmin (to - age, sourceSize - s, targetSize - t, copyPiece);
        std::copy (source + s, source + s + run, target + t);
        age += run;
    }
}
} // namespace

void LagrangeDelayLine::beginGrowth (std::unique_ptr<RingMemory>& newMemory, bool shorter) noexcept
{
    if (newMemory == nullptr || growth != nullptr || spareGrowth == nullptr || numChannels == 0)
        return;

    const auto size = (int) juce::jmin ((size_t) std::numeric_limits<int>::max() / 2, newMemory->getNumSlots() / (size_t) numChannels);
    if (shorter ? (size >= totalSize || size < 4) : size <= totalSize)
        return;

    growth = std::move (spareGrowth);
    growth->memory = std::move (newMemory);
    growth->size = size;
    growth->clears = clears;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto& state = channels[(size_t) ch];
        auto& g = growth->channels[(size_t) ch];
        g.newWrite = state.write;
        g.lastWrite = state.write;
        g.uncopied = juce::jmin (state.written, size);
        g.written = g.uncopied;
        // A full line held less than its pushes: what it overwrote is lost to the longer memory too.
        g.lost = state.lost || state.written >= totalSize;
    }
}

int LagrangeDelayLine::getGrowthMaximumDelay() const noexcept
{
    return growth != nullptr ? growth->size - 1 : getMaximumDelayInSamples();
}

bool LagrangeDelayLine::continueGrowth (int slots) noexcept
{
    if (growth == nullptr)
        return false;

    const bool cleared = growth->clears != clears;
    growth->clears = clears;
    bool done = true;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto& state = channels[(size_t) ch];
        auto& g = growth->channels[(size_t) ch];

        if (cleared)
        {
            // The history copied so far is gone; what was pushed since is all there is.
            g.uncopied = juce::jmin (state.written, growth->size);
            g.written = g.uncopied;
            g.lost = false;
        }
        else
        {
            // Each push moved every age on by one: the new memory's write index follows, and the
            // newest slots join the ones still to copy. The new memory keeps every slot it has once
            // taken, also those the old one has since overwritten. Shorter memory holds only the
            // newest ages.
            const auto pushes = wrapIndex ((long long) g.lastWrite - state.write, totalSize);
            g.newWrite = wrapIndex ((long long) g.newWrite - pushes, growth->size);
            g.uncopied = juce::jmin (g.uncopied + pushes, state.written, growth->size);
            g.written = juce::jmin (g.written + pushes, growth->size);
        }
        g.lastWrite = state.write;

        // The oldest uncopied slots first: the pushes of the next block overwrite the oldest ages,
        // which are then copied already.
        const auto count = juce::jmin (juce::jmax (0, slots), g.uncopied);
        auto* target = static_cast<float*> (growth->memory->data()) + (size_t) ch * (size_t) growth->size;
        copyAges (state.data, totalSize, state.write + 1, target, growth->size, g.newWrite + 1, g.uncopied - count, g.uncopied);
        g.uncopied -= count;
        done = done && g.uncopied == 0;
    }

    return done;
}

std::unique_ptr<RingMemory> LagrangeDelayLine::finishGrowth() noexcept
{
    if (growth == nullptr)
        return {};

    auto* base = static_cast<float*> (growth->memory->data());
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& state = channels[(size_t) ch];
        const auto& g = growth->channels[(size_t) ch];

        // The read pointer keeps its distance to the write position.
        auto offset = wrapIndex ((long long) state.read - state.write, totalSize);
        if (offset > totalSize / 2)
            offset -= totalSize;

        state.data = base + (size_t) ch * (size_t) growth->size;
        state.written = g.written;
        state.lost = g.lost && g.written < growth->size;
        state.write = g.newWrite;
        state.read = wrapIndex ((long long) g.newWrite + offset, growth->size);
        state.size = growth->size;
    }

    totalSize = growth->size;
    auto old = std::move (memory);
    memory = std::move (growth->memory);
    spareGrowth = std::move (growth);
    return old;
}

std::unique_ptr<RingMemory> LagrangeDelayLine::abandonGrowth() noexcept
{
    if (growth == nullptr)
        return {};

    auto unused = std::move (growth->memory);
    spareGrowth = std::move (growth);
    return unused;
}

int LagrangeDelayLine::ageOfIndex (int channel, int index) const noexcept
{
    if (! isValidChannel (channel))
        return 0;
    return wrapIndex ((long long) index - channels[(size_t) channel].write - 1, totalSize);
}

int LagrangeDelayLine::indexOfAge (int channel, int age) const noexcept
{
    if (! isValidChannel (channel))
        return 0;
    return wrapIndex ((long long) channels[(size_t) channel].write + 1 + age, totalSize);
}

int LagrangeDelayLine::pushesSince (int channel, int writeIndex) const noexcept
{
    if (! isValidChannel (channel))
        return 0;
    // The write index moves down by one per push.
    return wrapIndex ((long long) writeIndex - channels[(size_t) channel].write, totalSize);
}
