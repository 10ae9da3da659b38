/*
 * Moves the magnet along a recorded or drawn path, one step of n samples at a time.
 * updateTimelineParameters consumes the timing, trim and offset change flags, turns them into a
 * re-alignment request and recomputes the trim edges and the loop length. updateMagnetPosition
 * then applies the transport flags, re-aligns the position from the offset and the host transport,
 * advances it by n times rate, wraps it and looks up the magnet point. rate scales the loop length
 * in samples to the trimmed recording span. Trim resets are tracked by a requested count and a
 * sent count, compared in isTrimResetOutstanding.
 */
#include "engine/movement/VirodudiProcessor.h"

#include "engine/movement/SampleCounter.h"
#include "framework/HostTempo.h"
#include "framework/ZodPluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A drawn path shorter than this counts as empty, and the magnet is left where it is.
constexpr float minimumDrawnLength = 0.001f;

// Non-finite input gives 0, and anything else is clamped to the int range before the cast; e.g.
// 3e9 gives 2147483647 and -2.7 gives -2.
int truncateToInt (double v) noexcept
{
    if (! std::isfinite (v))
        return 0;
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), v);
}

// Floored modulo, so a position before the host's zero still lands inside the loop.
double flooredModulo (double value, double divisor) noexcept
{
    const auto r = std::fmod (value, divisor);
    // For example fmod(-1, 4) is -1, which is shifted to 3.
    return r < 0.0 ? r + divisor : r;
}
} // namespace

void VirodudiProcessor::updateTimelineParameters (const EditorLinks& editors)
{
    // While recording, every flag stays raised and is taken on the first call after recording
    // stops.
    if (recordingActive.load())
        return;

    auto& p = timelineParameters;
    bool timingChanged = false;
    // The flags are combined with |= so each consumeChanged runs even when an earlier flag was
    // already set.
    timingChanged |= p.consumeChanged (timeline::sync);
    timingChanged |= p.consumeChanged (timeline::syncValue);
    timingChanged |= p.consumeChanged (timeline::lengthValue);
    timingChanged |= p.consumeChanged (timeline::multiplier);

    // Every flag is taken in the same pass: changes raised together (a load, a restore) re-align the
    // playhead once, in one block, whether or not the message thread has been through here first.
    auto trimChanged = p.consumeChanged (timeline::trimRecordingStart);
    // The call sits left of || so the end flag is consumed even when the start flag already
    // changed.
    trimChanged = p.consumeChanged (timeline::trimRecordingEnd) || trimChanged;

    // A trim written after a reset supersedes it, also in the host; a flag left from before it does not.
    if (trimChanged && isTrimResetOutstanding()
        && (p.getParameter (timeline::trimRecordingStart) != trimsAtReset.first
            || p.getParameter (timeline::trimRecordingEnd) != trimsAtReset.second))
        trimResetsSent = trimResetsRequested.load();

    // Set by requestTrimReset when the trims were not already 0 and 1, so the engine applies the
    // reset even though no parameter flag was raised.
    trimChanged = std::exchange (trimResetToEngine, false) || trimChanged;

    // Clamped so an out-of-range parameter still selects a mode between retriggerOff and
    // retriggerSync.
    retrigger = juce::jlimit ((int) retriggerOff, (int) retriggerSync, p.getParameter (timeline::retrigger));

    // Combined with a request not yet carried out: while no block runs, the message thread comes
    // through here on every tick, and only a block's playback step takes the request.
    const auto offsetChanged = p.consumeChanged (timeline::offset);

    if (timingChanged || trimChanged || offsetChanged)
        resyncRequest = resyncRequest || retrigger == retriggerSync;

    // Each branch ends in computeLoopLengthAndRate, so the later call sees both the new edges and
    // the new timing.
    if (trimChanged)
        trimmed (editors);

    if (timingChanged)
        syncChanged();
}

// Called for each step of n samples; transport flags are consumed first, then the position
// advances and the magnet is placed.
void VirodudiProcessor::updateMagnetPosition (int n, const EditorLinks& editors)
{
    auto& p = timelineParameters;

    if (p.consumeChanged (timeline::play))
    {
        const auto play = p.getParameter (timeline::play);
        // Turning play off does not cancel a re-alignment already requested.
        resyncRequest = resyncRequest || play;

        if (editors.timeline != nullptr)
            editors.timeline->playing = play;

        playing = play;
    }

    if (p.consumeChanged (timeline::armRecord))
        record (p.getParameter (timeline::armRecord));

    if (p.consumeChanged (timeline::loop))
        loop = p.getParameter (timeline::loop);

    if (p.consumeChanged (timeline::draw))
    {
        // drawnMode is on when the draw parameter reads false.
        drawnMode = ! p.getParameter (timeline::draw);

        if (editors.timeline != nullptr)
            editors.timeline->setDraw (drawnMode);

        computeLoopLengthAndRate();
        // Free duration is never kept in drawn mode; the next call recomputes the rate with the
        // flag cleared.
        freeDuration = freeDuration && ! drawnMode;
        computeLoopLengthAndRate();
    }

    if (p.consumeChanged (timeline::freeDuration))
    {
        freeDuration = p.getParameter (timeline::freeDuration) && ! drawnMode;
        computeLoopLengthAndRate();
    }

    // Drawn mode always follows the timeline shape; otherwise the shape is used when the speed
    // parameter is off.
    timelineShaped = drawnMode ? true : ! p.getParameter (timeline::speed);

    // The loop length in samples follows a new sample rate and, when synced, the tempo (including the first host
    // tempo that arrives).
    if (sampleRate != loopSampleRate || (sync && getTempo() != loopTempo))
        computeLoopLengthAndRate();

    // Re-alignment: each host flag is taken only when the test reaches it.
    auto realign = resyncRequest;
    // Cleared here so one request re-aligns exactly once.
    resyncRequest = false;

    if (host != nullptr)
    {
        if (! realign && retrigger != retriggerOff)
            realign = transportStartPending;

        if (! realign && retrigger == retriggerSync)
        {
            // A tempo change raised together with a jump stays set, and it re-aligns again on the
            // next step.
            realign = host->positionJumped.exchange (false);

            if (! realign)
                realign = host->tempoChanged.exchange (false);
        }
    }

    // Cleared in every case, so a transport start seen while retrigger was off or no host was
    // attached never re-aligns later.
    transportStartPending = false;

    if (realign)
    {
        const auto play = p.getParameter (timeline::play);

        if (editors.timeline != nullptr)
            editors.timeline->playing = play;

        playing = play;
        // The position restarts at the offset, already scaled by rate like the steps added below.
        position = (float) getOffsetSamples();
    }

    const auto isPlaying = playing.load();
    const auto isRecording = recordingActive.load();
    direction = juce::jlimit ((int) forward, (int) pendulum, p.getParameter (timeline::direction));

    // When stopped, the position still runs while recording or when retrigger is off, so the loop
    // keeps its phase.
    if (isPlaying || isRecording || retrigger == retriggerOff)
    {
        // For example n = 512 and rate 0.5 add 256 going forward, and subtract 256 going backwards
        // or on a pendulum's return.
        auto step = direction == backwards ? -(float) n : (float) n;

        if (direction == pendulum && pendulumReturning)
            step = -step;

        position += step * rate;

        // A non-finite rate would otherwise stay in position for good.
        if (! std::isfinite (position))
            position = 0.0f;
    }

    if (! isPlaying)
    {
        setIsMagnetOn (false);
        setMagnet (pointerPosition());

        if (isRecording)
        {
            recordMousePosition();
            // recordMousePosition stamps the point with the counter before it advances, so each
            // point marks the start of its step.
            recordCounter = movement::addSaturating (recordCounter, n);
        }

        return;
    }

    if (drawnMode)
    {
        if (drawnPath == nullptr || drawnPath->getLength() < minimumDrawnLength || loopLength <= 0)
            return;

        const auto loopSamples = (float) loopLength;
        wrapPosition (loopSamples);
        // For example loopLength 48000 and position 12000 give u = 0.25, which timelinePath then
        // reshapes before it is measured along the drawn path.
        auto u = position / loopSamples;

        if (editors.timeline != nullptr)
            editors.timeline->setPlayheadPosition (u);

        u = movement::getTimelineDistance (timelinePath.get(), u);
        const auto distance = drawnPath->getLength() * u;
        setMagnet (drawnPath->getPointAlongPath (distance));
        setIsMagnetOn (drawnPath->isClickedAt (distance));
        return;
    }

    const auto size = (int) recording.size();

    // A take is not played back while it is still being recorded.
    if (size < 2 || isRecording)
        return;

    const auto span = truncateToInt ((float) (endSample - startSample));

    // The edges must be inside the recording and endIndex at least two past startIndex; the -1
    // edges set for a short recording stop here.
    if (span <= 0 || startIndex + 1 >= endIndex || startIndex < 0 || endIndex >= size)
        return;

    wrapPosition ((float) span);
    movement::RecordedPoint point;

    if (timelineShaped)
    {
        const auto ts = trimStart.load();
        const auto te = trimEnd.load();
        auto u = position / (float) span;
        // The fraction of the span maps into the trim range; e.g. ts 0.2, te 0.6 and u 0.5 give t
        // = 0.4.
        const auto t = ts + u * (te - ts);

        if (editors.timeline != nullptr)
            editors.timeline->setPlayheadPosition (t);

        const auto d0 = movement::getTimelineDistance (timelinePath.get(), ts);
        const auto d1 = movement::getTimelineDistance (timelinePath.get(), te);

        if (d0 != d1)
            u = (movement::getTimelineDistance (timelinePath.get(), t) - d0) / (d1 - d0);

        point = movement::getRecordedPointAtDistance (recording, startIndex, endIndex, u);
    }
    else
    {
        // Plain sample timing: the position counts from the trimmed start sample.
        point = movement::getRecordedPointAtSamplePosition (recording, startIndex, endIndex,
                                                            (double) position + (double) startSample);
    }

    setMagnet (point.position);
    setIsMagnetOn (point.clicked);
}

// Keeps position within 0 to span. A loop wraps it, or reflects it in pendulum mode; otherwise it
// stops at an edge.
void VirodudiProcessor::wrapPosition (float span)
{
    if (! std::isfinite (position))
        position = 0.0f;

    if (position >= 0.0f && position <= span)
        return;

    if (loop)
    {
        if (direction == pendulum)
        {
            // Two reflections per 2 x span: far-away positions come back without losing the direction.
            if (std::abs (position) > 4.0f * span)
                position = std::fmod (position, 2.0f * span);

            for (int i = 0; i < 8 && (position < 0.0f || position > span); ++i)
            {
                // For example with span 100, position 130 reflects to 70 and -20 to 20; each
                // reflection flips the pendulum direction.
                position = position > 0.0f ? 2.0f * span - position : -position;
                pendulumReturning = ! pendulumReturning;
            }
        }
        else
        {
            if (std::abs (position) > 4.0f * span)
                position = std::fmod (position, span);

            // Capped at eight passes, with the clamp below as a last resort; e.g. span 100 takes
            // 250 to 150 and then to 50.
            for (int i = 0; i < 8 && (position < 0.0f || position > span); ++i)
                position = position > 0.0f ? position - span : position + span;
        }

        position = juce::jlimit (0.0f, span, position);
        return;
    }

    // Without a loop, forward stops at the end and backwards at 0; a pendulum reflects once, and
    // after it returns past 0 it stops there.
    if (direction == forward)
    {
        position = span;
    }
    else if (direction == backwards)
    {
        position = 0.0f;
    }
    else if (! pendulumReturning)
    {
        position = position > 0.0f ? 2.0f * span - position : -position;
        pendulumReturning = true;

        if (position < 0.0f || position > span)
            position = 0.0f;
    }
    else
    {
        position = 0.0f;
    }
}

void VirodudiProcessor::syncChanged()
{
    sync = timelineParameters.getParameter (timeline::sync);

    // Only the value for the active mode is refreshed; the other keeps its last reading.
    if (sync)
        syncFactor = getSyncFactor();
    else
        length = timelineParameters.getParameter (timeline::lengthValue);

    computeLoopLengthAndRate();
}

void VirodudiProcessor::trimmed (const EditorLinks& editors)
{
    // While a reset is outstanding, the engine plays the full range whatever the parameters still
    // hold.
    const auto reset = isTrimResetOutstanding();
    trimStart = reset ? 0.0f : timelineParameters.getParameter (timeline::trimRecordingStart);
    trimEnd = reset ? 1.0f : timelineParameters.getParameter (timeline::trimRecordingEnd);

    if (editors.timeline != nullptr)
        editors.timeline->setStartAndEndPoints (trimStart.load(), trimEnd.load());

    computeStartAndEndSamples();
}

void VirodudiProcessor::computeLoopLengthInSamples (bool& failed)
{
    failed = false;
    loopLength = 0;
    loopSampleRate = sampleRate;
    double samples;

    if (sync)
    {
        const auto tempo = getTempo();
        loopTempo = tempo;

        if (! (tempo > 0.0) || ! std::isfinite (tempo))
        {
            rate = 1.0f;
            failed = true;
            return;
        }

        // syncFactor counts quarters; e.g. 4 quarters at 120 bpm (0.5 s per beat) and 48000 Hz
        // give 96000 samples.
        samples = (double) syncFactor * (1.0 / tempo * 60.0) * sampleRate;
    }
    else
    {
        // length is in milliseconds; e.g. 500 ms at 48000 Hz give 24000 samples.
        samples = (double) length * sampleRate * (double) 0.001f;
    }

    loopLength = truncateToInt (samples);
    // The multiplier is applied after the first truncation; a factor of 2 turns 96000 into 192000.
    loopLength = truncateToInt ((double) ((float) loopLength * getMultiplierFactor()));
}

void VirodudiProcessor::computeLoopLengthAndRate()
{
    bool failed = false;
    computeLoopLengthInSamples (failed);

    if (failed)
        return;

    // A failed tempo leaves rate at 1 with loopLength 0.
    if (loopLength == 0 || freeDuration || drawnMode)
        rate = 1.0f;
    else if (recording.empty())
        rate = -1.0f / (float) loopLength;
    else
        rate = (float) truncateToInt ((float) (endSample - startSample)) / (float) loopLength;
}

void VirodudiProcessor::computeStartAndEndSamples()
{
    const auto size = (int) recording.size();

    if (size < 2)
    {
        // Edges of an earlier recording would index past this one.
        startIndex = endIndex = -1;
        startSample = endSample = -1;
        startPoint = endPoint = {};
        startClicked = endClicked = false;
    }
    else
    {
        const auto last = (float) recording.back().samplePosition;
        const auto ts = juce::jlimit (0.0f, 1.0f, trimStart.load());
        const auto te = juce::jlimit (0.0f, 1.0f, trimEnd.load());
        // A position near the largest int rounds up past it as a float.
        startSample = truncateToInt (last * ts);
        endSample = truncateToInt (last * te);

        // partition_point needs sample positions that never decrease along the recording.
        const auto firstAtOrAfter = [this, size] (int sample) {
            const auto it = std::partition_point (recording.begin(), recording.end(),
                                                  [sample] (const TimestampedPosition& p) { return p.samplePosition < sample; });
            return juce::jmin ((int) (it - recording.begin()), size);
        };

        const auto s = firstAtOrAfter (startSample);
        // startIndex is the last point below startSample, or 0 when there is none; e.g. positions
        // 0, 100, 200, 300 with startSample 150 give s = 2 and startIndex 1.
        startIndex = (s == 0 || s == size) ? 0 : s - 1;
        const auto e = firstAtOrAfter (endSample);
        endIndex = (e == 0 || e == size) ? size - 1 : e - 1;

        const auto a = movement::getRecordedPointAtSamplePosition (recording, startIndex, endIndex, startSample);
        const auto b = movement::getRecordedPointAtSamplePosition (recording, startIndex, endIndex, endSample);
        startPoint = a.position;
        startClicked = a.clicked;
        endPoint = b.position;
        endClicked = b.clicked;
    }

    // These copies are what getRecordingEdgePointsInfo hands to other threads.
    publishedStartPoint = startPoint;
    publishedEndPoint = endPoint;
    publishedStartIndex = startIndex;
    publishedEndIndex = endIndex;

    computeLoopLengthAndRate();
}

double VirodudiProcessor::getOffsetSamples() const
{
    const auto tempo = getTempo();

    if (! (tempo > 0.0) || ! std::isfinite (tempo))
        return 0.0;

    const auto beat = 60.0 / tempo;
    const auto samplesPerBeat = sampleRate * beat;
    const auto m = (double) getMultiplierFactor();
    const auto loopQuarters = sync ? (double) getSyncFactor() * m
                                   : (double) timelineParameters.getParameter (timeline::lengthValue) * 0.001 * m / beat;

    // The offset is a fraction of the loop length in quarters.
    auto offset = (double) timelineParameters.getParameter (timeline::offset) * loopQuarters;

    if (retrigger == retriggerSync && loopQuarters > 0.0)
    {
        // The host's position at this step: its block's position moved on by the step's offset in the block.
        const auto hostPosition = host != nullptr ? host->ppqPosition.load() + (double) stepOffsetInBlock * tempo / (60.0 * sampleRate)
                                                  : 0.0;

        if (std::isfinite (hostPosition))
            offset = flooredModulo (offset + hostPosition, loopQuarters);
    }

    // 2.5 quarters at 24000 samples per beat give 60000, scaled by rate into position units.
    const auto result = (double) rate * (samplesPerBeat * offset);
    return std::isfinite (result) ? result : 0.0;
}

float VirodudiProcessor::getMultiplierFactor() const
{
    const auto multiplier = timelineParameters.getParameter (timeline::multiplier);
    // Floored powers of two between 2^-30 and 2^30; e.g. 1.7 gives 2 and -1 gives 0.5, while NaN
    // gives 1.
    return std::isfinite (multiplier) ? std::exp2 (std::floor (juce::jlimit (-30.0f, 30.0f, multiplier))) : 1.0f;
}

float VirodudiProcessor::getSyncFactor() const
{
    const auto& factors = zod::parameters::sync_divisions::factors;
    const auto v = timelineParameters.getParameter (timeline::syncValue);
    // The index is clamped to the table, and NaN selects the first entry.
    const auto index = std::isfinite (v) ? juce::jlimit (0, (int) factors.size() - 1, (int) juce::jmax (0.0f, v)) : 0;
    return factors[(size_t) index];
}

void VirodudiProcessor::requestTrimReset()
{
    // Writing the values the parameters already hold would raise no change flag.
    const auto& p = timelineParameters;
    // Kept so that updateTimelineParameters can tell a later trim write from these old values.
    trimsAtReset = { p.getParameter (timeline::trimRecordingStart), p.getParameter (timeline::trimRecordingEnd) };

    if (trimsAtReset.first != 0.0f || trimsAtReset.second != 1.0f)
        trimResetToEngine = true;

    trimResetsRequested.fetch_add (1);
    hostWrites.wake();
}

bool VirodudiProcessor::isTrimResetOutstanding() const noexcept
{
    // Outstanding until the sent count catches up with the requested count.
    return trimResetsRequested.load() != trimResetsSent.load();
}

double VirodudiProcessor::getTempo() const
{
    return zod::tempoOrDefault (host != nullptr ? host->bpm.load() : 0.0);
}
