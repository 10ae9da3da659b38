#include "devices/delay/KinoraDelay.h"

#include "devices/DeviceSections.h"
#include "framework/HostTempo.h"
#include "framework/zod_dsp/Samples.h"

#include <algorithm>
#include <cmath>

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
    if (numSamples > 0 && zod::dsp::heldOver (rate, numSamples))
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
