#include "devices/KinoraDelay.h"

#include "devices/DeviceSections.h"
#include "framework/HostTempo.h"
#include "framework/zod_dsp/Samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
// The longest time a control reaches: a synced 1/1 at the slowest tempo that still syncs (20 bpm),
// above the 5 s of the free times. The right channel's offset adds up to 40 ms, the tape's
// modulation up to 50 ms, and ping-pong reads two times added together.
constexpr double longestTimeSeconds = 12.0;
constexpr double longestOffsetSeconds = 0.04;
constexpr double longestModulationSeconds = 0.05;
constexpr double longestReadSeconds = 2.0 * (longestTimeSeconds + longestOffsetSeconds + longestModulationSeconds);
// No buffer holds more than the lines do at 192 kHz: longer times land at this many samples.
constexpr int sampleLimit = 1920000;

int samplesFor (double seconds, double sampleRate) noexcept
{
    return (int) juce::jlimit (4.0, (double) sampleLimit, std::ceil (seconds * sampleRate));
}
// Slots of a pending capture copied per processed sample.
constexpr int slotsPerSample = 4;
constexpr float offDecibels = -48.0f;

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

using zod::dsp::finiteOrSilent;
using zod::dsp::sameBits;

// True when every value has the bits of the first.
bool heldOver (const float* values, int numSamples) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    if (numSamples >= 4)
    {
        const auto first = _mm_castps_si128 (_mm_set1_ps (values[0]));
        auto differs = _mm_setzero_si128();
        for (; i + 4 <= numSamples; i += 4)
            differs = _mm_or_si128 (differs, _mm_xor_si128 (_mm_castps_si128 (_mm_loadu_ps (values + i)), first));
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (differs, _mm_setzero_si128())) != 0xffff)
            return false;
    }
#endif
    for (; i < numSamples; ++i)
        if (! sameBits (values[i], values[0]))
            return false;
    return true;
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
    return index < booleanFlags.size() && takeForcedValues() && booleanFlags[index].exchange (false);
}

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

//==============================================================================
KinoraDelay::KinoraDelay (juce::AudioProcessorValueTreeState& tree, int indexToUse)
    : parameters (delaySectionOf (tree), tree, nullptr, juce::String (indexToUse), zod::ZodPluginProcessor::modulationManagerOf (tree)),
      processor (zod::ZodPluginProcessor::of (tree)),
      index (indexToUse),
      lineA (0),
      lineB (0)
{
    startTimer (100);
}

KinoraDelay::~KinoraDelay()
{
    stopTimer();
}

void KinoraDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 && std::isfinite (spec.sampleRate) ? spec.sampleRate : 44100.0;
    preparedChannels = juce::jlimit (0, 2, (int) spec.numChannels);
    preparedBlockSize = (int) spec.maximumBlockSize;

    // The per-channel state of the lines exists for two channels at most.
    auto lineSpec = spec;
    lineSpec.sampleRate = sampleRate;
    lineSpec.numChannels = (juce::uint32) juce::jmax (1, preparedChannels);

    // Parameter blocks and the LFO are read on their first channel only, whatever the block has.
    auto controlSpec = spec;
    controlSpec.numChannels = 1;

    parameters.prepare (controlSpec);

    // Every buffer holds what the longest times need at this rate, and no more.
    maximumLineDelay = samplesFor (longestReadSeconds, sampleRate);
    longestChunk = samplesFor (longestTimeSeconds + longestOffsetSeconds, sampleRate);
    headLength = 2 * longestChunk; // a head buffer holds two chunks
    // A chunk is captured from line A, which must still hold twice the chunk's length: a capture
    // reads it at delays below two chunks.
    lineA.setMaximumDelayInSamples (juce::jmax (maximumLineDelay, 2 * longestChunk));
    lineB.setMaximumDelayInSamples (maximumLineDelay);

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

    for (auto& channelHeads : headBuffers)
        for (auto& head : channelHeads)
        {
            if (head.getNumChannels() != 1 || head.getNumSamples() != headLength)
                head.setSize (1, headLength);
            head.clear();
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

    tapeA.prepare (lineSpec, maximumLineDelay);
    tapeB.prepare (lineSpec, maximumLineDelay);
    lineB.prepare (lineSpec);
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

//==============================================================================
void KinoraDelay::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    auto block = context.getOutputBlock();
    const auto numChannels = juce::jmin ((int) block.getNumChannels(), preparedChannels);

    if (numChannels == 0 || preparedBlockSize <= 0 || block.getNumSamples() == 0)
        return;

    const auto tempo = processor != nullptr ? processor->bpm.load() : 0.0;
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
    {
        for (int i = 0; i < n; ++i)
        {
            const auto offset = rightMs[i];
            const auto time = leftMs[i];
            leftMs[i] = time + juce::jmax (-offset, 0.0f);
            rightMs[i] = time + juce::jmax (offset, 0.0f);
        }
    }

    auto leftFeedback = parameters.getModulated (delay::feedbackLeft, (size_t) n, 0);
    auto rightFeedback = parameters.getParameter (delay::linkFeedback) ? leftFeedback
                                                                        : parameters.getModulated (delay::feedbackRight, (size_t) n, 0);

    parameters.updateSmoothParameterBuffer (delay::individualBypass);
    const bool settledOff = ! on && ! parameters.getSmoothBooleanBuffer (delay::individualBypass).isSmoothing();

    // The times above are free below 20 bpm or without a host tempo; the graph still needs a bar to show them in.
    const auto barTempo = zod::tempoOrDefault (tempo);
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

    // Bad times (NaN, absurd tempos) end up as the nearest usable delay.
    for (int i = 0; i < n; ++i)
    {
        leftMs[i] = clampTime (leftMs[i] * samplesPerMs, 1.0f, (float) maximumLineDelay);
        rightMs[i] = clampTime (rightMs[i] * samplesPerMs, 1.0f, (float) maximumLineDelay);
    }

    if (settledOff)
        return;

    auto wet = Block (wetBuffer).getSubBlock (0, (size_t) n).getSubsetChannelBlock (0, (size_t) numChannels);
    auto reverseTimes = Block (reverseTimeBuffer).getSubBlock (0, (size_t) n)
                            .getSubsetChannelBlock (0, (size_t) juce::jmin (numChannels, reverseTimeBuffer.getNumChannels()));

    processDelay (block, wet, left, right, leftFeedback, rightFeedback, reverseTimes, hostPosition, barTempo, playing);
    processOutput (block, wet, numChannels, linkDryWet);
}

//==============================================================================
float KinoraDelay::crossfadedPop (LagrangeDelayLine& line, int channel, float newTime, float oldTime, float q) noexcept
{
    const auto fresh = line.popSample (channel, newTime, false);
    const auto old = line.popSample (channel, oldTime, true);
    return fresh * q + old * (1.0f - q);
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
    // Finishing a capture drops the previous one its tail reads.
    for (int ch = 0; ch < 2; ++ch)
        for (int head = 0; head < 2; ++head)
            if (pendingCaptures[(size_t) ch][(size_t) head].length > 0)
            {
                finishOpenTail (ch, head);
                copyCaptured (ch, head, headLength);
            }
}

void KinoraDelay::processDelay (Block input, Block wet, Block leftTime, Block rightTime, Block leftFeedback,
                                Block rightFeedback, Block reverseTimes, juce::int64 hostPosition, double barTempo,
                                bool playing)
{
    const auto n = (int) input.getNumSamples();
    const auto numChannels = (int) input.getNumChannels();
    const bool stereo = numChannels > 1;

    const bool reverseChanged = parameters.consumeChanged (delay::reverse);
    const bool pingPongChanged = parameters.consumeChanged (delay::pingpong);
    const bool repitchChanged = parameters.consumeChanged (delay::repitch);
    const bool linkTime = parameters.getParameter (delay::linkTime);
    const bool reverse = parameters.getParameter (delay::reverse);
    const bool repitch = parameters.getParameter (delay::repitch);
    const bool pingPong = parameters.getParameter (delay::pingpong);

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
    bool modulated = false;
    if (repitch && ! passThrough)
        for (int i = 0; i < n && ! modulated; ++i)
            modulated = d[i] != 0.0f;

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
    if (numSamples > 0 && heldOver (rate, numSamples))
    {
        const auto next = rate[0] * frequency * inverseSampleRate;
        increment = std::isfinite (next) ? next : 0.0f;
        for (int i = 0; i < numSamples; ++i)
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

template <bool crossed, bool stereo>
void KinoraDelay::runTapeLoop (const DelayLoop& loop) noexcept
{
    // Stereo channels in lockstep that are handed the same times read alike at every sample: one
    // smoother step and one search serve both, with no per-sample test.
    if constexpr (stereo && ! crossed)
    {
        const auto n = loop.numSamples;
        if (tapeA.isLockstep() && sameBits (smootherState[0], smootherState[1])
            && std::memcmp (loop.leftTime, loop.rightTime, sizeof (float) * (size_t) juce::jmax (0, n)) == 0)
        {
            runTapeSegments<false, true, true> (loop);
            return;
        }
    }

    runTapeSegments<crossed, stereo, false> (loop);
}

template <bool crossed, bool stereo, bool twin>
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

    // The times shown for the block are those of its first sample, as the loop works them out.
    if (n > 0)
    {
        firstLeft = (oneMinusM * (double) lt[0] + m * state0) + (double) mod[0];
        firstRight = twin ? firstLeft : (oneMinusM * (double) rt[0] + m * state1) + (double) mod[0];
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
            const auto x = oneMinusM * (double) lt[i] + m * state0;
            state0 = x;
            const auto dL = x + (double) mod[i];
            double dR;
            if constexpr (twin)
            {
                dR = dL;
            }
            else
            {
                const auto y = oneMinusM * (double) rt[i] + m * state1;
                state1 = y;
                dR = y + (double) mod[i];
            }

            float acc0, acc1 = 0.0f;
            if constexpr (crossed)
            {
                acc0 = b0.readAt (dL) + a0.readAt (dL + dR);
                acc1 = b1.readAt (dL + dR) + a1.readAt (dL + dR);
                bInStep = bInStep && sameBits (dL, dL + dR);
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

    if (n > 0)
    {
        displayValues.shownLeftTime.exchange ((float) (firstLeft * loop.barTempo / (sampleRate * 240.0)));
        if (stereo)
            displayValues.shownRightTime.exchange ((float) (firstRight * loop.barTempo / (sampleRate * 240.0)));
    }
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

    for (int i = 0; i < n; ++i)
    {
        float acc0 = 0.0f, acc1 = 0.0f;

        if constexpr (repitch)
        {
            const auto x = smootherOneMinusM * (double) lt[i] + smootherM * smootherState[0];
            const auto y = smootherOneMinusM * (double) rt[i] + smootherM * smootherState[1];
            smootherState[0] = x;
            smootherState[1] = y;
            const auto dL = x + (double) mod[i];
            const auto dR = y + (double) mod[i];

            if (i == 0)
            {
                displayValues.shownLeftTime.exchange ((float) (dL * loop.barTempo / (sampleRate * 240.0)));
                if (stereo)
                    displayValues.shownRightTime.exchange ((float) (dR * loop.barTempo / (sampleRate * 240.0)));
            }

            if constexpr (crossed)
            {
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
            if (grains[0].counter >= grainSamples)
            {
                grains[0].oldTime = grains[0].newTime;
                grains[0].newTime = lt[i];
                grains[0].counter = 0;
            }
            if constexpr (stereo)
            {
                if (grains[1].counter >= grainSamples)
                {
                    grains[1].oldTime = grains[1].newTime;
                    grains[1].newTime = rt[i];
                    grains[1].counter = 0;
                }
            }

            const auto q0 = (float) grains[0].counter * inverseGrainLength;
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
            const auto mono = finiteOrSilent ((in0 + in1) * 0.5f);
            for (int ch = 0; ch < 2; ++ch)
            {
                if constexpr (repitch)
                    tapeB.write (ch, mono);
                else
                    lineB.pushSample (ch, mono);
            }
        }

        const auto w0 = finiteOrSilent (crossed ? acc0 * fb0[i] : in0 + acc0 * fb0[i]);
        if constexpr (repitch)
        {
            tapeA.write (0, w0);
            lineA.advanceReadPointer (0);
        }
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
            processReverseHeads (loop.reverseTimes, 0, i, loop.pingPong, loop.linkTime, loop.hostPosition);
            if constexpr (stereo)
                processReverseHeads (loop.reverseTimes, 1, i, loop.pingPong, loop.linkTime, loop.hostPosition);
        }
    }
}

void KinoraDelay::processReverseHeads (Block reverseTimes, int channel, int i, bool pingPong, bool linkTime,
                                       juce::int64 hostPosition)
{
    const bool stereo = reverseTimes.getNumChannels() > 1;
    const auto offset = stereo ? reverseTimes.getSample (1, i) : 0.0f;
    const auto chunk = juce::jlimit (4, longestChunk, wholeSamples (reverseTimes.getSample (linkTime ? 0 : channel, i), longestChunk));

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
        age = lineIndex - line.write - 1;
        if (age < 0)
            age += line.size;
        written = line.written;

        if (copiesInTime (chunkLength, firstSlot, age, line.size))
            copy = Copy::inReadOrder;
        else if (copiesInTimeFromBothEnds (chunkLength, firstSlot, age, line.size))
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
    return headBuffers[(size_t) channel][(size_t) head].getWritePointer (0) + half * longestChunk;
}

const float* KinoraDelay::headHalf (int channel, int head, int half) const noexcept
{
    return headBuffers[(size_t) channel][(size_t) head].getReadPointer (0) + half * longestChunk;
}

namespace
{
// Line A as a capture reads it; no channel reads as silence.
struct CaptureLine
{
    const float* data = nullptr;
    int size = 1;

    // The sample of line slot lineIndex + t, whose age was age + t at the capture.
    float slot (int age, int lineIndex, int written, int t) const noexcept
    {
        age += t;
        if (age >= size)
            age -= size;
        lineIndex += t;
        if (lineIndex >= size)
            lineIndex -= size;
        return age < written ? data[lineIndex] : 0.0f;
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
    const auto write = [&] (int t0, int t1) { tailedRun (pending, previous, previousView, earlierView, line, t0, t1, h + t0); };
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
    };
    forEachSlotRun (previous.firstSlot, previous.length, previous.copied, next.forwardEnd, write);
    forEachSlotRun (previous.firstSlot, previous.length, next.backStart, previous.backFrom, write);

    previous.copied = next.forwardEnd;
    previous.backFrom = next.backStart;
    if (previous.copied == previous.backFrom)
        previous.length = 0;
}

//==============================================================================
void KinoraDelay::decibelsToGains (float* values, int numSamples, float floorDb) noexcept
{
    if (numSamples <= 0)
        return;

    // A level held over many samples converts once: the same level gives the same gain.
    const auto first = values[0];
    if (heldOver (values, numSamples))
    {
        std::fill (values, values + numSamples, first > floorDb ? std::pow (10.0f, first * 0.05f) : 0.0f);
        return;
    }

    float lastLevel = 0.0f, lastGain = 0.0f;
    bool known = false;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto level = values[i];
        if (! known || level != lastLevel)
        {
            lastLevel = level;
            lastGain = level > floorDb ? std::pow (10.0f, level * 0.05f) : 0.0f;
            known = true;
        }
        values[i] = lastGain;
    }
}

void KinoraDelay::processOutput (Block block, Block wet, int numChannels, bool linkDryWet)
{
    const auto n = (int) block.getNumSamples();
    const bool stereo = numChannels > 1;

    if (stereo)
        processPan (n, wet, Block (panBuffer).getSubBlock (0, (size_t) n).getSubsetChannelBlock (0, 2));

    processFilters (n, ! stereo, wet);

    // Modulation reaches channel 0 of a parameter's block only, so every per-sample gain below is
    // channel 0, applied to all channels.
    // Ducking keyed by the device input: the amount blends fully ducked and unducked wet signal.
    auto amount = parameters.getModulated (delay::duck, (size_t) n, 0);
    auto* a = amount.getChannelPointer (0);
    ducker.setThreshold (a[0] * offDecibels);
    ducker.setRelease (120.0f);
    for (int i = 0; i < n; ++i)
        a[i] = juce::jmin (10.0f * a[i], 1.0f);
    const auto lastAmount = a[n - 1];

    ducker.computeGains (block, n, numChannels);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* w = wet.getChannelPointer ((size_t) ch);
        const auto* duck = ducker.getGains (ch);

        // x × 1 is x, so a unity gain needs no multiply.
        if (ducker.isUnity (ch))
            for (int i = 0; i < n; ++i)
                w[i] = w[i] * a[i] + w[i] * (-a[i] + 1.0f);
        else
            for (int i = 0; i < n; ++i)
                w[i] = (w[i] * duck[i]) * a[i] + w[i] * (-a[i] + 1.0f);
    }

    // Dry and wet gains: with the link on, wet = mix and dry = 1 - mix; otherwise the dry and wet
    // levels in decibels, silent at or below the off level.
    const bool linked = parameters.getParameter (delay::linkDryWet);
    auto wetGains = parameters.getModulated (linked ? delay::mix : delay::wet, (size_t) n, 0);
    auto dryGains = parameters.getModulated (delay::dry, (size_t) n, 0);
    auto* wg = wetGains.getChannelPointer (0);
    auto* dryGain = dryGains.getChannelPointer (0);

    if (linked)
    {
        for (int i = 0; i < n; ++i)
            dryGain[i] = 1.0f - wg[i];
    }
    else
    {
        decibelsToGains (dryGain, n, offDecibels);
        decibelsToGains (wg, n, offDecibels);
    }

    // While the device switches off the wet part fades out and the dry gain moves to unity.
    auto onRamp = parameters.getSmoothBooleanBuffer (delay::individualBypass).fillBlock ((size_t) n);
    const auto* r = onRamp.getChannelPointer (0);
    auto* dg = panBuffer.getWritePointer (0);
    for (int i = 0; i < n; ++i)
    {
        wg[i] *= r[i];
        const auto off = -r[i] + 1.0f;
        dg[i] = 1.0f * off + dryGain[i] * (-off + 1.0f);
    }

    float outputGain = 1.0f;
    const float* og = nullptr;
    if (linkDryWet)
    {
        auto gain = parameters.getModulated (delay::gain, (size_t) n, 0);
        auto* g = gain.getChannelPointer (0);
        decibelsToGains (g, n, -200.0f);
        og = g;
        outputGain = g[0];
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* out = block.getChannelPointer ((size_t) ch);
        const auto* w = wet.getChannelPointer ((size_t) ch);

        if (og != nullptr)
            for (int i = 0; i < n; ++i)
                out[i] = (out[i] * dg[i] + w[i] * wg[i]) * og[i];
        else
            for (int i = 0; i < n; ++i)
                out[i] = out[i] * dg[i] + w[i] * wg[i];
    }

    displayValues.wetLevel.exchange (wg[0] * outputGain);
    displayValues.dryLevel.exchange (dg[0] * outputGain);
    displayValues.duckLevel.exchange (lastAmount * ducker.getGainMeter() + (1.0f - lastAmount));
}

void KinoraDelay::processPan (int numSamples, Block wet, Block)
{
    auto pan = parameters.getModulated (delay::pan, (size_t) numSamples, 0);
    const auto* p = pan.getChannelPointer (0);
    displayValues.pan.exchange (p[0]);

    auto* left = wet.getChannelPointer (0);
    auto* right = wet.getChannelPointer (1);

    // Positive values move the left signal into the right channel, negative ones the other way.
    int i = 0;
#if defined(__SSE2__)
    // Four samples at a time with the same operations; max (0, x) is (0 > x ? 0 : x), as jmax (x, 0).
    const auto zero = _mm_setzero_ps();
    const auto one = _mm_set1_ps (1.0f);
    const auto sign = _mm_set1_ps (-0.0f);
    for (; i + 4 <= numSamples; i += 4)
    {
        const auto pan4 = _mm_loadu_ps (p + i);
        const auto a = _mm_max_ps (zero, pan4);
        const auto b = _mm_max_ps (zero, _mm_xor_ps (pan4, sign));
        const auto l = _mm_loadu_ps (left + i);
        const auto r = _mm_loadu_ps (right + i);
        const auto toRight = _mm_mul_ps (l, a);
        const auto toLeft = _mm_mul_ps (r, b);
        _mm_storeu_ps (left + i, _mm_add_ps (_mm_mul_ps (l, _mm_sub_ps (one, a)), toLeft));
        _mm_storeu_ps (right + i, _mm_add_ps (_mm_mul_ps (r, _mm_sub_ps (one, b)), toRight));
    }
#endif
    for (; i < numSamples; ++i)
    {
        const auto a = juce::jmax (p[i], 0.0f);
        const auto b = juce::jmax (-p[i], 0.0f);
        const auto toRight = left[i] * a;
        const auto toLeft = right[i] * b;
        left[i] = left[i] * (1.0f - a) + toLeft;
        right[i] = right[i] * (1.0f - b) + toRight;
    }
}

void KinoraDelay::processFilters (int numSamples, bool mono, Block wet)
{
    auto tone = parameters.getModulated (delay::tone, (size_t) numSamples, 0);
    auto lowFrequency = parameters.getModulated (delay::loFreq, (size_t) numSamples, 0);
    auto highFrequency = parameters.getModulated (delay::hiFreq, (size_t) numSamples, 0);

    filters.process (wet.getChannelPointer (0), mono ? nullptr : wet.getChannelPointer (1), numSamples,
                     tone.getChannelPointer (0), lowFrequency.getChannelPointer (0), highFrequency.getChannelPointer (0));
}
