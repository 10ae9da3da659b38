#include "devices/delay/KinoraDelay.h"
#include "devices/delay/KinoraDelayLimits.h"

#include "devices/DeviceSections.h"
#include "framework/HostTempo.h"
#include "framework/zod_dsp/ProcessorFeatures.h"
#include "framework/zod_dsp/Samples.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#if KV_RTSAN
 #include <sanitizer/rtsan_interface.h>
#endif

namespace
{
using kinora_delay_limits::longestOffsetSeconds;
using kinora_delay_limits::longestReadSeconds;
using kinora_delay_limits::longestTimeSeconds;
using kinora_delay_limits::samplesFor;

const DelaySection& delaySectionOf (juce::AudioProcessorValueTreeState& tree)
{
    if (auto* sections = DeviceSections::of (tree))
        return sections->getDelaySection();

    jassertfalse;
    static const DelaySection unbound;
    return unbound;
}

// Held in lo ... hi; NaN lands on lo.
float clampTime (float value, float lo, float hi) noexcept
{
    return value > lo ? (value < hi ? value : hi) : lo;
}

using zod::dsp::finiteOrSilent;

// The per-sample passes over a block's times and ducking amounts, written once and built twice: for the
// processor the library targets and, where the processor has it, eight lanes wide with AVX (the same
// operations on each value, so the same values).
#define KV_TIME_PASS __attribute__ ((always_inline)) inline
struct TimePasses
{
    // Linked times: the offset moves one channel later.
    static KV_TIME_PASS void offset (float* leftMs, float* rightMs, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const auto offset = rightMs[i];
            const auto time = leftMs[i];
            leftMs[i] = time + juce::jmax (-offset, 0.0f);
            rightMs[i] = time + juce::jmax (offset, 0.0f);
        }
    }

    // Times in ms to samples, held in 1 ... longest.
    static KV_TIME_PASS void toSamples (float* leftMs, float* rightMs, int n, float samplesPerMs, float longest) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            leftMs[i] = clampTime (leftMs[i] * samplesPerMs, 1.0f, longest);
            rightMs[i] = clampTime (rightMs[i] * samplesPerMs, 1.0f, longest);
        }
    }

    // The duck knob to the amount of ducking: full from a tenth of its range on.
    static KV_TIME_PASS void duckAmounts (float* a, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            a[i] = juce::jmin (10.0f * a[i], 1.0f);
    }
};

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
__attribute__ ((target ("avx"))) void offsetWide (float* l, float* r, int n) noexcept { TimePasses::offset (l, r, n); }
__attribute__ ((target ("avx"))) void toSamplesWide (float* l, float* r, int n, float perMs, float longest) noexcept
{
    TimePasses::toSamples (l, r, n, perMs, longest);
}
__attribute__ ((target ("avx"))) void duckAmountsWide (float* a, int n) noexcept { TimePasses::duckAmounts (a, n); }
const bool timesWide = zod::dsp::processorHasAvx();
#else
void offsetWide (float* l, float* r, int n) noexcept { TimePasses::offset (l, r, n); }
void toSamplesWide (float* l, float* r, int n, float perMs, float longest) noexcept { TimePasses::toSamples (l, r, n, perMs, longest); }
void duckAmountsWide (float* a, int n) noexcept { TimePasses::duckAmounts (a, n); }
constexpr bool timesWide = false;
#endif
void offsetPlain (float* l, float* r, int n) noexcept { TimePasses::offset (l, r, n); }
void toSamplesPlain (float* l, float* r, int n, float perMs, float longest) noexcept { TimePasses::toSamples (l, r, n, perMs, longest); }
void duckAmountsPlain (float* a, int n) noexcept { TimePasses::duckAmounts (a, n); }
#undef KV_TIME_PASS

// Offline a block may map memory and wait for the worker: in a RealtimeSanitizer build its real-time
// checks stand aside for that step, as the host's render thread is no real-time thread then.
struct OfflineMemoryStep
{
#if KV_RTSAN
    __rtsan::ScopedDisabler disabler;
#endif
};

// Whether any value differs from 0 (NaN does), tested four at a time without an early exit.
bool anyNonZero (const float* values, int numSamples) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const auto zero = _mm_setzero_ps();
    auto differs = zero;
    for (; i + 4 <= numSamples; i += 4)
        differs = _mm_or_ps (differs, _mm_cmpneq_ps (_mm_loadu_ps (values + i), zero));
    if (_mm_movemask_ps (differs) != 0)
        return true;
#endif
    for (; i < numSamples; ++i)
        if (values[i] != 0.0f)
            return true;
    return false;
}

float barsFor (float milliseconds, double tempo) noexcept
{
    // A 4/4 bar lasts 240000 / tempo ms.
    const auto bars = (double) milliseconds * tempo / 240000.0;
    return std::isfinite (bars) ? (float) bars : 0.0f;
}
} // namespace

//==============================================================================
bool KinoraDelay::Parameters::consumeChanged (delay::Booleans i) noexcept
{
    const auto index = (size_t) i;
    return index < booleanFlags.size() && takeForcedValues() && takeFlag (booleanFlags[index]);
}

//==============================================================================
KinoraDelay::KinoraDelay (juce::AudioProcessorValueTreeState& tree, int indexToUse)
    : parameters (delaySectionOf (tree), tree, nullptr, juce::String (indexToUse), zod::ZodPluginProcessor::modulationManagerOf (tree)),
      processor (zod::ZodPluginProcessor::of (tree)),
      index (indexToUse),
      lineA (0),
      lineB (0)
{
}

KinoraDelay::~KinoraDelay()
{
    stopTimer();
}

//==============================================================================
bool KinoraDelay::isWaitingForMemory() const noexcept
{
    for (const auto* request : { &lineARequest, &lineBRequest, &tapeARequest, &tapeBRequest, &headRequest })
        if (request->isAwaited())
            return true;
    return false;
}

bool KinoraDelay::isMemoryChanging() const noexcept
{
    if (lineA.isGrowing() || lineB.isGrowing() || tapeA.isGrowing() || tapeB.isGrowing() || headGrowth != nullptr)
        return true;

    for (const auto& memory : toFree)
        if (memory != nullptr)
            return true;

    for (const auto* request : { &lineARequest, &lineBRequest, &tapeARequest, &tapeBRequest, &headRequest })
        if (request->isBusy())
            return true;

    return false;
}

void KinoraDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 && std::isfinite (spec.sampleRate) ? spec.sampleRate : 44100.0;
    preparedChannels = juce::jlimit (0, 2, (int) spec.numChannels);
    preparedBlockSize = (int) spec.maximumBlockSize;
    keptReach.valid = false;

    // The per-channel state of the lines exists for two channels at most.
    auto lineSpec = spec;
    lineSpec.sampleRate = sampleRate;
    lineSpec.numChannels = (juce::uint32) juce::jmax (1, preparedChannels);

    // Parameter blocks and the LFO are read on their first channel only, whatever the block has.
    auto controlSpec = spec;
    controlSpec.numChannels = 1;

    parameters.prepare (controlSpec);

    // The limits at this rate: what the longest times need.
    maximumLineDelay = samplesFor (longestReadSeconds, sampleRate);
    longestChunk = samplesFor (longestTimeSeconds + longestOffsetSeconds, sampleRate);

    // The memory of the last run goes; the lines and tapes hold what the settings reach now.
    for (auto* request : { &lineARequest, &lineBRequest, &tapeARequest, &tapeBRequest, &headRequest })
        request->reset();
    for (auto& memory : toFree)
        memory.reset();
    headGrowth.reset();
    headGrowthStride = 0;
    headCopied = 0;
    memoryMoving = false;
    plans = {};
    // About 4 s of audio.
    shrinkAfter = samplesFor (4.0, sampleRate);

    // The ramps the first blocks play count too: a time set before this prepare glides in from the old one.
    const auto reach = reachOfSettings (zod::tempoOrDefault (processor != nullptr ? processor->bpm.load() : 0.0), true);
    // A chunk is captured from line A, which must still hold twice the chunk's length: a capture
    // reads it at delays below two chunks. The rings the mode does not read start idle.
    const auto capacities = ringCapacitiesFor (reach);
    lineA.setMaximumDelayInSamples (capacities[0]);
    lineB.setMaximumDelayInSamples (capacities[1]);
    playedRepitch = parameters.getParameter (delay::repitch);
    playedPingPong = parameters.getParameter (delay::pingpong);
    playedCrossed = reach.tapeB || reach.lineB;
    pendingPingPongClear = pendingRepitchClear = false;
    lastRingReach = reach.ring;
    heldModulation = modulationReach();

    lineA.prepare (lineSpec);
    wetBuffer.setSize ((int) spec.numChannels, preparedBlockSize);
    panBuffer.setSize ((int) spec.numChannels, preparedBlockSize);
    wetBuffer.clear();
    panBuffer.clear();

    filters.prepare (lineSpec);

    grainLength = (float) (sampleRate * 4096.0 / 44100.0);
    inverseGrainLength = 1.0f / grainLength;

    lfo.prepare (controlSpec);
    lfo.getOscillator().setShape (zod::dsp::MultiLfo<float>::sine);
    lfo.getOscillator().setBipolar (false);
    lfo.getOscillator().prepare (lineSpec);

    // Each head holds two chunks.
    headMemory.reset();
    headStride = 0;
    if (reach.chunk > 0)
    {
        const auto stride = chunkCapacityFor (reach.chunk);
        auto memory = std::make_unique<RingMemory> ((size_t) 8 * (size_t) stride, sizeof (float));
        if (! memory->isEmpty())
        {
            headMemory = std::move (memory);
            headStride = stride;
        }
    }
    for (auto& filled : headFilled)
        filled.fill (0);
    for (auto& channelCaptures : pendingCaptures)
        for (auto& pending : channelCaptures)
            pending = {};
    for (auto& channelCaptures : previousCaptures)
        for (auto& previous : channelCaptures)
            previous = {};
    for (auto& halves : headHalves)
        halves.fill (0);
    reverseTimeBuffer.setSize ((int) spec.numChannels, preparedBlockSize);
    reverseTimeBuffer.clear();
    fadeLength = (int) (sampleRate * 5.0 * 0.001);

    ducker.prepare (spec);

    inputThrough.setRampLength (0.020000001f);
    inputThrough.prepare (controlSpec);

    smootherSampleRate = sampleRate;
    smootherInverseSampleRate = 1.0 / sampleRate;
    const auto m = std::exp (-juce::MathConstants<double>::twoPi * 3.0 / sampleRate);
    smootherM = m;
    smootherOneMinusM = 1.0 - m;

    headRampSteps = (int) std::floor (sampleRate * 0.005);
    for (auto& channelRamps : headRamps)
        for (auto& ramp : channelRamps)
            ramp = {};

    tapeA.prepare (lineSpec, capacities[2]);
    tapeB.prepare (lineSpec, capacities[3]);
    lineB.prepare (lineSpec);
    for (auto* line : { &lineA, &lineB })
        line->setLostHistoryFade ((int) grainLength);
    publishCapacities();
}

void KinoraDelay::reset()
{
    tapeA.clear();
    tapeB.clear();
    // Head buffers keep playing what they captured; a pending capture still reads line A's old samples.
    lineA.forget();
    lineB.reset();
}

void KinoraDelay::silence()
{
    reset();
    // The tone stage would ring on with the old signal, and a device after this one would echo it.
    filters.resetState();
    // The tapes' times must not glide from the old settings' into the new ones either.
    glideRestsOnNextTimes = true;
}

void KinoraDelay::startAfresh()
{
    if (preparedBlockSize <= 0)
        return;

    const juce::dsp::ProcessSpec lineSpec { sampleRate, (juce::uint32) preparedBlockSize, (juce::uint32) juce::jmax (1, preparedChannels) };
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) preparedBlockSize, (juce::uint32) preparedChannels };

    // Emptied as prepare empties them: reads after this are a new line's and a new tape's.
    tapeA.clear();
    tapeB.clear();
    lineA.reset();
    lineB.reset();
    wetBuffer.clear();
    panBuffer.clear();
    reverseTimeBuffer.clear();
    filters.prepare (lineSpec);

    lfo.getOscillator().restart();
    smootherState = {};
    glideRestsOnNextTimes = false;
    grains = {};

    clearHeads();
    for (auto& channelCaptures : pendingCaptures)
        for (auto& pending : channelCaptures)
            pending = {};
    for (auto& channelCaptures : previousCaptures)
        for (auto& previous : channelCaptures)
            previous = {};
    for (auto& halves : headHalves)
        halves.fill (0);
    for (auto& channelRamps : headRamps)
        for (auto& ramp : channelRamps)
            ramp = {};
    for (auto& lengths : storedChunkLength)
        lengths.fill (100);

    ducker.prepare (spec);
    // A new device's input ramp rests at 0 until the owner sets its target.
    inputThrough.setCurrentAndTargetValue (0.0f);
}

bool KinoraDelay::isBypassed()
{
    if (parameters.getParameter (delay::individualBypass))
        return false;

    parameters.updateSmoothParameterBuffer (delay::individualBypass);
    return ! parameters.getSmoothBooleanBuffer (delay::individualBypass).isSmoothing();
}

void KinoraDelay::setInputThrough (bool on) noexcept
{
    inputThrough.setTargetValue (on ? 1.0f : 0.0f);
}

void KinoraDelay::timerCallback()
{
    displayValues.on.exchange (parameters.getParameter (delay::individualBypass));
}

void KinoraDelay::followEditorShown (bool shown)
{
    if (! shown)
    {
        stopTimer();
        return;
    }

    timerCallback();
    startTimer (100);
}

//==============================================================================
KinoraDelay::Block KinoraDelay::chunkableBlock (Block block) const noexcept
{
    const auto numChannels = juce::jmin ((int) block.getNumChannels(), preparedChannels);
    if (numChannels <= 0 || preparedBlockSize <= 0 || block.getNumSamples() == 0)
        return {};
    return block.getSubsetChannelBlock (0, (size_t) numChannels);
}

void KinoraDelay::processPair (KinoraDelay& first, Block firstBlock, KinoraDelay& second, Block secondBlock)
{
    const auto a = first.chunkableBlock (firstBlock), b = second.chunkableBlock (secondBlock);
    const auto n = a.getNumSamples();
    const bool together = &first != &second && n > 0 && b.getNumSamples() == n && a.getNumChannels() == 2
                          && b.getNumChannels() == 2 && (int) n <= first.preparedBlockSize && (int) n <= second.preparedBlockSize;
    if (! together)
    {
        first.process (juce::dsp::ProcessContextReplacing<float> (firstBlock));
        second.process (juce::dsp::ProcessContextReplacing<float> (secondBlock));
        return;
    }

    // Each device's work stays its own and in its own order; only the tone stages meet.
    auto begin = [] (KinoraDelay& d, Block block, ChunkInProgress& chunk)
    {
        const auto tempo = zod::tempoOrDefault (d.processor != nullptr ? d.processor->bpm.load() : 0.0);
        const bool playing = d.processor != nullptr && d.processor->isPlaying.load();
        const auto hostPosition = d.processor != nullptr ? d.processor->timeInSamples.load() : (juce::int64) 0;
        return d.beginChunk (block, hostPosition, tempo, playing, chunk);
    };
    ChunkInProgress firstChunk, secondChunk;
    const bool firstRuns = begin (first, a, firstChunk);
    const bool secondRuns = begin (second, b, secondChunk);

    auto runOf = [] (KinoraDelay& d, ChunkInProgress& chunk)
    {
        return FilterCascade::StereoRun { chunk.wet.getChannelPointer (0), chunk.wet.getChannelPointer (1),
                                          chunk.tone.getChannelPointer (0), chunk.lowFrequency.getChannelPointer (0),
                                          chunk.highFrequency.getChannelPointer (0), d.ducker.pendingEnvelopes() };
    };
    const bool paired = firstRuns && secondRuns
                        && FilterCascade::processPair (first.filters, runOf (first, firstChunk), second.filters,
                                                       runOf (second, secondChunk), (int) n);
    if (firstRuns)
    {
        if (! paired)
            first.runToneStage (firstChunk);
        first.finishChunk (firstChunk);
    }
    if (secondRuns)
    {
        if (! paired)
            second.runToneStage (secondChunk);
        second.finishChunk (secondChunk);
    }
}

void KinoraDelay::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    auto block = chunkableBlock (context.getOutputBlock());
    const auto numChannels = (int) block.getNumChannels();

    if (numChannels == 0)
        return;

    // Synced times and the graph's bars count at the host's tempo, or at 120 bpm where it reports none.
    const auto tempo = zod::tempoOrDefault (processor != nullptr ? processor->bpm.load() : 0.0);
    const bool playing = processor != nullptr && processor->isPlaying.load();
    const auto hostPosition = processor != nullptr ? processor->timeInSamples.load() : (juce::int64) 0;

    // Everything is sized for the prepared block; a longer one runs in pieces.
    const auto total = block.getNumSamples();
    for (size_t start = 0; start < total; start += (size_t) preparedBlockSize)
    {
        const auto n = juce::jmin ((size_t) preparedBlockSize, total - start);
        processChunk (block.getSubBlock (start, n).getSubsetChannelBlock (0, (size_t) numChannels),
                      hostPosition + (juce::int64) start, tempo, playing);
    }
}

void KinoraDelay::processChunk (Block block, juce::int64 hostPosition, double tempo, bool playing)
{
    ChunkInProgress chunk;
    if (! beginChunk (block, hostPosition, tempo, playing, chunk))
        return;
    runToneStage (chunk);
    finishChunk (chunk);
}

bool KinoraDelay::beginChunk (Block block, juce::int64 hostPosition, double tempo, bool playing, ChunkInProgress& chunk)
{
    const auto n = (int) block.getNumSamples();
    const auto numChannels = (int) block.getNumChannels();
    const bool stereo = numChannels > 1;
    const bool reverse = parameters.getParameter (delay::reverse);
    const bool linkTime = parameters.getParameter (delay::linkTime);
    const bool linkDryWet = parameters.getParameter (delay::linkDryWet);
    const bool repitch = parameters.getParameter (delay::repitch);
    const bool on = parameters.getParameter (delay::individualBypass);

    auto left = parameters.getTimeBuffer (delay::sync, delay::timeLeft, delay::timeLeftSync, tempo, n, ! reverse);
    auto right = linkTime ? parameters.getModulated (delay::timeOffset, (size_t) n, 0)
                          : parameters.getTimeBuffer (delay::sync, delay::timeRight, delay::timeRightSync, tempo, n, ! reverse);
    auto* leftMs = left.getChannelPointer (0);
    auto* rightMs = right.getChannelPointer (0);

    const auto samplesPerMs = (float) (sampleRate * 0.001);

    if (reverse)
    {
        auto* times0 = reverseTimeBuffer.getWritePointer (0);
        for (int i = 0; i < n; ++i)
            times0[i] = leftMs[i] * samplesPerMs;

        if (stereo && reverseTimeBuffer.getNumChannels() > 1)
        {
            auto* times1 = reverseTimeBuffer.getWritePointer (1);
            for (int i = 0; i < n; ++i)
                times1[i] = rightMs[i] * samplesPerMs;
        }
    }

    // A negative offset delays the left channel, a positive one the right channel.
    if (linkTime && stereo)
        timesWide ? offsetWide (leftMs, rightMs, n) : offsetPlain (leftMs, rightMs, n);

    auto leftFeedback = parameters.getModulated (delay::feedbackLeft, (size_t) n, 0);
    auto rightFeedback = parameters.getParameter (delay::linkFeedback) ? leftFeedback
                                                                        : parameters.getModulated (delay::feedbackRight, (size_t) n, 0);

    parameters.updateSmoothParameterBuffer (delay::individualBypass);
    const bool settledOff = ! on && ! parameters.getSmoothBooleanBuffer (delay::individualBypass).isSmoothing();

    // Below 20 bpm the times above are the free ones; the graph still shows them in bars of that tempo.
    const auto barTempo = tempo;
    if (displayShown)
    {
        const auto targetLeft = barsFor (leftMs[0], barTempo);
        const auto targetRight = barsFor (rightMs[0], barTempo);
        displayValues.targetLeftTime.exchange (targetLeft);
        displayValues.targetRightTime.exchange (targetRight);
        if (! repitch || (! playing && reverse) || settledOff)
        {
            displayValues.shownLeftTime.exchange (targetLeft);
            displayValues.shownRightTime.exchange (targetRight);
        }
        displayValues.leftFeedback.exchange (leftFeedback.getSample (0, 0));
        displayValues.rightFeedback.exchange (rightFeedback.getSample (0, 0));
        displayValues.changed.exchange (true);
        displayValues.pingPong.exchange (parameters.getParameter (delay::pingpong));
        displayValues.on.exchange (on);
    }

    // Bad times (NaN, absurd tempos) end up as the nearest usable delay.
    timesWide ? toSamplesWide (leftMs, rightMs, n, samplesPerMs, (float) maximumLineDelay)
              : toSamplesPlain (leftMs, rightMs, n, samplesPerMs, (float) maximumLineDelay);

    trackMemory (leftMs, rightMs, n, stereo, reverse, tempo);

    if (settledOff)
        return false;

    auto wet = Block (wetBuffer).getSubBlock (0, (size_t) n).getSubsetChannelBlock (0, (size_t) numChannels);
    auto reverseTimes = Block (reverseTimeBuffer).getSubBlock (0, (size_t) n)
                            .getSubsetChannelBlock (0, (size_t) juce::jmin (numChannels, reverseTimeBuffer.getNumChannels()));

    processDelay (block, wet, left, right, leftFeedback, rightFeedback, reverseTimes, hostPosition, barTempo, playing);

    if (stereo)
        processPan (n, wet, Block (panBuffer).getSubBlock (0, (size_t) n).getSubsetChannelBlock (0, 2));

    // Modulation reaches channel 0 of a parameter's block only, so every per-sample gain after the
    // tone stage is channel 0, applied to all channels.
    // Ducking keyed by the device input: the amount blends fully ducked and unducked wet signal.
    auto amount = parameters.getModulated (delay::duck, (size_t) n, 0);
    auto* a = amount.getChannelPointer (0);
    ducker.setThreshold (a[0] * offDecibels);
    ducker.setRelease (120.0f);
    timesWide ? duckAmountsWide (a, n) : duckAmountsPlain (a, n);

    // The ducker's key is the input, which the wet path leaves alone: its gain envelopes step inside
    // the tone stage's loop, where the two recursions overlap.
    ducker.beginGains (block, n, numChannels);

    chunk.block = block;
    chunk.wet = wet;
    chunk.amount = a;
    chunk.numChannels = numChannels;
    chunk.linkDryWet = linkDryWet;
    chunk.tone = parameters.getModulated (delay::tone, (size_t) n, 0);
    chunk.lowFrequency = parameters.getModulated (delay::loFreq, (size_t) n, 0);
    chunk.highFrequency = parameters.getModulated (delay::hiFreq, (size_t) n, 0);
    return true;
}

void KinoraDelay::trackMemory (const float* left, const float* right, int n, bool stereo, bool reverse, double tempo) noexcept
{
    // What this block reads, beside what the settings can reach: a switch or a tempo that changed since
    // the settings were read still gets its memory. A ramp is longest at one of its ends, and
    // modulation stays within the range the settings count.
    heldModulation = modulationReach();
    auto reach = reachWith (keptSettingsReach (tempo), heldModulation);
    const auto longest = (int) std::ceil (juce::jmax (left[0], left[n - 1], right[0], right[n - 1]));
    const bool pingPong = stereo && parameters.getParameter (delay::pingpong);
    reach.ring = juce::jmax (reach.ring, (pingPong ? 2 * longest : longest) + heldModulation);
    reach = withRingsFor (reach, parameters.getParameter (delay::repitch), pingPong && ! reverse);
    if (reverse)
    {
        // The reverse times are not held in range yet: NaN counts as nothing, anything huge as the limit.
        const auto* times0 = reverseTimeBuffer.getReadPointer (0);
        auto chunk = juce::jmax (times0[0], times0[n - 1]);
        if (stereo && reverseTimeBuffer.getNumChannels() > 1)
            chunk = juce::jmax (chunk, reverseTimeBuffer.getSample (1, 0), reverseTimeBuffer.getSample (1, n - 1));
        reach.chunk = juce::jmax (reach.chunk, chunk > 0.0f ? (chunk < (float) longestChunk ? (int) chunk : longestChunk) : 0);
    }
    if (processor != nullptr && processor->isNonRealtime())
    {
        [[maybe_unused]] const OfflineMemoryStep offline;
        updateMemory (reach, reverse, n, true);
        return;
    }
    updateMemory (reach, reverse, n, false);
}

void KinoraDelay::processDelay (Block input, Block wet, Block leftTime, Block rightTime, Block leftFeedback,
                                Block rightFeedback, Block reverseTimes, juce::int64 hostPosition, double barTempo,
                                bool playing)
{
    const auto n = (int) input.getNumSamples();
    const auto numChannels = (int) input.getNumChannels();
    const bool stereo = numChannels > 1;

    const bool reverseChanged = parameters.consumeChanged (delay::reverse);
    pendingPingPongClear = parameters.consumeChanged (delay::pingpong) || pendingPingPongClear;
    pendingRepitchClear = parameters.consumeChanged (delay::repitch) || pendingRepitchClear;
    const bool linkTime = parameters.getParameter (delay::linkTime);
    const bool reverse = parameters.getParameter (delay::reverse);
    bool repitch = parameters.getParameter (delay::repitch);
    bool pingPong = parameters.getParameter (delay::pingpong);

    // A switch to rings the last block did not read waits for them to hold what it reads (a ring no
    // mode reads is cleared before it is read again, so it holds little meanwhile): the last mode plays
    // on, without ping-pong where that too would read rings that are not there yet.
    if ((repitch != playedRepitch || (pingPong && stereo && ! reverse) != playedCrossed)
        && ! ringsHoldReachFor (repitch, pingPong && stereo && ! reverse, numChannels))
    {
        repitch = playedRepitch;
        pingPong = playedPingPong && ringsHoldReachFor (repitch, stereo && ! reverse, numChannels);
    }
    const bool pingPongChanged = pendingPingPongClear && pingPong == (bool) parameters.getParameter (delay::pingpong);
    const bool repitchChanged = pendingRepitchClear && repitch == (bool) parameters.getParameter (delay::repitch);
    if (pingPongChanged)
        pendingPingPongClear = false;
    if (repitchChanged)
        pendingRepitchClear = false;
    playedRepitch = repitch;
    playedPingPong = pingPong;
    playedCrossed = pingPong && stereo && ! reverse;

    auto through = inputThrough.fillBlock ((size_t) n);
    const auto* gain = through.getChannelPointer (0);

    const bool pp = pingPong && stereo;
    const bool crossed = pp && ! reverse;
    const float factor = pp ? 2.0f : 1.0f;

    wet.clear();

    // Every clear here is constant time, so a mode change or a preset load costs no long block.
    if (pingPongChanged || reverseChanged)
    {
        tapeB.clear();
        lineB.reset();
        clearHeads();
    }
    if (repitchChanged)
    {
        tapeB.clear();
        tapeA.clear();
        lineB.reset();
    }

    auto depth = parameters.getModulated (delay::modDepth, (size_t) n, 0);
    auto rate = parameters.getModulated (delay::modRate, (size_t) n, 0);
    const bool passThrough = ! playing && reverse;
    const auto* d = depth.getChannelPointer (0);

    // The modulation is heard only by the tape reads, and a depth of 0 makes it exactly 0 whatever
    // the LFO says: then the LFO only moves its phase on.
    const bool modulated = repitch && ! passThrough && anyNonZero (d, n);

    float* mod = nullptr;
    if (modulated)
    {
        auto lfoBlock = lfo.generate ((size_t) n, rate);
        mod = lfoBlock.getChannelPointer (0);
        const auto scale = (float) (50.0 * sampleRate * 0.001);
        for (int i = 0; i < n; ++i)
            mod[i] = finiteOrSilent (mod[i] * d[i] * d[i] * scale);
    }
    else
    {
        advanceLfoPhase (rate.getChannelPointer (0), n);
        mod = panBuffer.getWritePointer (0);
        std::fill (mod, mod + n, 0.0f);
    }

    if (passThrough)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            wet.getSingleChannelBlock ((size_t) ch).copyFrom (input.getSingleChannelBlock ((size_t) ch));
        return;
    }

    // Silenced for new settings: the tapes read at the new times from the first sample, as far as the
    // memory reaches. A glide from the old times would bend the first echoes of the new settings.
    if (glideRestsOnNextTimes && n > 0)
    {
        glideRestsOnNextTimes = false;
        auto x = (double) leftTime.getChannelPointer (0)[0], y = (double) rightTime.getChannelPointer (0)[0];
        const auto hold = tapeHoldFor (crossed, (double) factor);
        if (crossed)
            holdGlide<true> (x, y, smootherState[0], smootherState[1], hold);
        else
            holdGlide<false> (x, y, smootherState[0], smootherState[1], hold);
        smootherState = { x, y };
    }

    DelayLoop loop;
    loop.in0 = input.getChannelPointer (0);
    loop.in1 = stereo ? input.getChannelPointer (1) : nullptr;
    loop.wet0 = wet.getChannelPointer (0);
    loop.wet1 = stereo ? wet.getChannelPointer (1) : nullptr;
    loop.leftTime = leftTime.getChannelPointer (0);
    loop.rightTime = rightTime.getChannelPointer (0);
    loop.leftFeedback = leftFeedback.getChannelPointer (0);
    loop.rightFeedback = rightFeedback.getChannelPointer (0);
    loop.gain = gain;
    loop.mod = mod;
    loop.reverseTimes = reverseTimes;
    loop.hostPosition = hostPosition;
    loop.barTempo = barTempo;
    loop.factor = factor;
    loop.numSamples = n;
    loop.numChannels = numChannels;
    loop.linkTime = linkTime;
    loop.pingPong = pp;

    // One loop per mode, so no per-sample test of the mode is left in it. The tape loops keep the
    // line and tape state in registers; the reverse heads read line A as they go, so they need the
    // line itself.
    const bool tapesReady = tapeA.getNumChannels() >= numChannels && lineA.getNumChannels() >= numChannels
                         && (! crossed || tapeB.getNumChannels() >= 2);
    // Only the reverse loop moves pending captures on as line A advances.
    if (! reverse)
        finishCaptures();

    if (repitch && ! reverse && tapesReady)
    {
        if (crossed)
            runTapeLoop<true, true> (loop);
        else if (stereo)
            runTapeLoop<false, true> (loop);
        else
            runTapeLoop<false, false> (loop);
        return;
    }

    if (crossed)
    {
        if (repitch)
            runDelayLoop<true, true, true, false> (loop);
        else
            runDelayLoop<false, true, true, false> (loop);
        return;
    }

    const auto select = (repitch ? 4 : 0) + (stereo ? 2 : 0) + (reverse ? 1 : 0);
    switch (select)
    {
        case 0: runDelayLoop<false, false, false, false> (loop); break;
        case 1: runDelayLoop<false, false, false, true> (loop); break;
        case 2: runDelayLoop<false, false, true, false> (loop); break;
        case 3: runDelayLoop<false, false, true, true> (loop); break;
        case 4: runDelayLoop<true, false, false, false> (loop); break;
        case 5: runDelayLoop<true, false, false, true> (loop); break;
        case 6: runDelayLoop<true, false, true, false> (loop); break;
        default: runDelayLoop<true, false, true, true> (loop); break;
    }
}

void KinoraDelay::advanceLfoPhase (const float* rate, int numSamples) noexcept
{
    // What the oscillator's phase does while it renders a block with a per-sample rate.
    auto& phase = lfo.getOscillator().getPhase();
    const auto frequency = phase.getFrequency();
    const auto inverseSampleRate = phase.getInverseSampleRate();
    auto p = phase.getPhase();
    auto increment = phase.getIncrement();

    // A rate held over the block gives the same increment at every sample.
    if (numSamples > 0 && zod::dsp::heldOver (rate, numSamples))
    {
        const auto next = rate[0] * frequency * inverseSampleRate;
        increment = std::isfinite (next) ? next : 0.0f;
        int i = 0;
#if defined(__SSE2__)
        // From a phase in [0, 1) an increment in [0, 0.5) never takes a sum to 1.5, so the wrap only
        // ever takes off one whole: the same values, the wrap's one subtraction picked by a mask.
        if (p >= 0.0f && p < 1.0f && increment >= 0.0f && increment < 0.5f)
        {
            // Lane 0 carries the phase, the others zeros: whole-register operations need no merging.
            const auto one = _mm_set1_ps (1.0f), step = _mm_set_ss (increment);
            auto v = _mm_set_ss (p);
            auto advance = [&]
            {
                v = _mm_add_ps (v, step);
                v = _mm_sub_ps (v, _mm_and_ps (_mm_cmple_ps (one, v), one));
            };
            for (; i + 4 <= numSamples; i += 4)
            {
                advance();
                advance();
                advance();
                advance();
            }
            for (; i < numSamples; ++i)
                advance();
            p = _mm_cvtss_f32 (v);
        }
#endif
        for (; i < numSamples; ++i)
            p = zod::dsp::Phase<float>::wrap (p + increment);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto next = rate[i] * frequency * inverseSampleRate;
            increment = std::isfinite (next) ? next : 0.0f;
            p = zod::dsp::Phase<float>::wrap (p + increment);
        }
    }

    phase.setIncrement (increment);
    phase.setPhase (p);
}
