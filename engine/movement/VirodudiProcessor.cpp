#include "engine/movement/VirodudiProcessor.h"

#include "framework/HostTempo.h"
#include "framework/ZodPluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The magnet follows the mouse only inside this square (1 / 0.7); outside it the magnet is off.
constexpr float magnetBound = 1.4285715f;
constexpr float minimumHandle = 0.1f;
constexpr float maximumStep = 0.05f;
constexpr float minimumDrawnLength = 0.001f;
// Room for a recording before the first prepare says how much the rate and block size need.
constexpr size_t initialRecordingRoom = 1 << 16;
// Blocks shorter than this are counted as this long when the room is figured: a host announcing
// blocks of a few samples would otherwise ask for gigabytes.
constexpr int shortestBlockForRoom = 16;

int addSaturating (int counter, int amount) noexcept
{
    if (amount <= 0)
        return counter;
    return counter > std::numeric_limits<int>::max() - amount ? std::numeric_limits<int>::max() : counter + amount;
}

int truncateToInt (double v) noexcept
{
    if (! std::isfinite (v))
        return 0;
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), v);
}

bool isFinitePoint (juce::Point<float> p) noexcept { return std::isfinite (p.x) && std::isfinite (p.y); }

// Built when the library loads: a function-local static would be built, and its destructor
// registered with an allocation, on the audio thread's first call.
const juce::NormalisableRange<float> gravityRangeValues (0.00017f, 0.1f, 0.0f, 0.35f);

const juce::NormalisableRange<float>& gravityRange() noexcept { return gravityRangeValues; }

// Floored modulo, so a position before the host's zero still lands inside the loop.
double flooredModulo (double value, double divisor) noexcept
{
    const auto r = std::fmod (value, divisor);
    return r < 0.0 ? r + divisor : r;
}
} // namespace

//==============================================================================
VirodudiAxisProcessor::VirodudiAxisProcessor (int axisIndex) : index (axisIndex)
{
    const auto angle = (float) axisIndex * 1.0471976f - 2.0943952f;
    direction = { std::cos (angle), std::sin (angle) };
}

float VirodudiAxisProcessor::update (juce::Point<float> magnet, int numSamples, bool magnetOn)
{
    auto handle = direction * value;
    auto distance = std::hypot (magnet.x - handle.x, magnet.y - handle.y);
    bool returnToRest = true;

    if (distance < radius && magnetOn)
    {
        const auto proximity = 1.0f - distance / radius;
        samplesSinceAttraction = addSaturating (samplesSinceAttraction, numSamples);

        if (! held)
        {
            attractionStep (magnet, handle, distance, proximity);
            returnToRest = false;
        }
        else if ((float) samplesSinceAttraction < hold)
        {
            returnToRest = false;
        }
    }
    else
    {
        samplesSinceAttraction = addSaturating (samplesSinceAttraction, numSamples);

        if ((float) samplesSinceAttraction < hold)
            returnToRest = false;
    }

    if (returnToRest && numSamples > 0)
    {
        value = release > 0.0f ? rest + (value - rest) * std::exp (-(float) numSamples / release) : rest;

        handle = direction * value;
        distance = std::hypot (magnet.x - handle.x, magnet.y - handle.y);

        if (distance < radius && magnetOn && ! held)
            attractionStep (magnet, handle, distance, 1.0f - distance / radius);
    }

    return (value - minimumHandle) / (1.0f - minimumHandle);
}

void VirodudiAxisProcessor::attractionStep (juce::Point<float> magnet, juce::Point<float> handle, float distance,
                                           float proximity)
{
    samplesSinceAttraction = 0;

    const auto magnetLength = std::hypot (magnet.x, magnet.y);
    const auto handleLength = std::hypot (handle.x, handle.y);
    auto alignment = 1.0f;

    if (magnetLength > 0.0f && handleLength > 0.0f)
        alignment = std::abs (magnet.x * handle.x + magnet.y * handle.y) / (magnetLength * handleLength);

    const auto s2 = strength * strength;
    const auto gravity = gravityRange().convertFrom0to1 (s2 * s2);
    const auto projection = magnet.x * direction.x + magnet.y * direction.y;
    const auto near = juce::jmax (distance, 0.04f);
    const auto k = alignment * std::pow (proximity, 0.2f) * (1.0f / (near * near / gravity + 1.0f));

    float offset;
    if (attract)
        offset = projection - value;
    else
        offset = value < projection ? -value : 1.0f - value;

    const auto step = juce::jlimit (-maximumStep, maximumStep, offset * k);
    auto newValue = juce::jlimit (value - radius, value + radius, value + step);
    newValue = juce::jlimit (minimumHandle, 1.0f, newValue);

    if (std::isfinite (newValue))
        value = newValue;
}

//==============================================================================
VirodudiProcessor::VirodudiProcessor (juce::AudioProcessorValueTreeState& stateToUse,
                                      movement::ChannelValueTarget* channelTarget)
    : state (stateToUse),
      host (dynamic_cast<zod::ZodPluginProcessor*> (&stateToUse.processor)),
      channels (channelTarget),
      virodudiParameters (
          [this]() -> const KinoraConfiguration::Virodudi& {
              if (host != nullptr)
                  if (auto* configuration = dynamic_cast<KinoraConfiguration*> (&host->getConfigurationDescriptor()))
                      return configuration->virodudi;
              static const KinoraConfiguration::Virodudi fallback;
              return fallback;
          }(),
          stateToUse),
      timelineParameters (
          [this]() -> const KinoraConfiguration::Timeline& {
              if (host != nullptr)
                  if (auto* configuration = dynamic_cast<KinoraConfiguration*> (&host->getConfigurationDescriptor()))
                      return configuration->timeline;
              static const KinoraConfiguration::Timeline fallback;
              return fallback;
          }(),
          stateToUse)
{
    recordingRoom = initialRecordingRoom;
    recording.reserve (initialRecordingRoom + 1);
    armRecordParameter = timelineParameters.getBooleanParameter (timeline::armRecord);
    trimStartParameter = timelineParameters.getSliderParameter (timeline::trimRecordingStart);
    trimEndParameter = timelineParameters.getSliderParameter (timeline::trimRecordingEnd);

    for (int i = 0; i < 6; ++i)
        axes.add (new VirodudiAxisProcessor (i));

    timelinePath = std::make_unique<movement::TimelineCurve> (movement::makeDefaultTimelineCurve());

    startTimerHz (4);
}

VirodudiProcessor::~VirodudiProcessor()
{
    stopTimer();
}

//==============================================================================
void VirodudiProcessor::setSampleRate (double newSampleRate)
{
    sampleRate = newSampleRate;
}

void VirodudiProcessor::reserveRecordingRoom (double rate, int maximumBlockSize)
{
    if (! (rate > 0.0 && std::isfinite (rate)) || maximumBlockSize <= 0)
        return;

    const auto blocks = std::ceil (minutesOfRecording * 60.0 * rate / (double) juce::jmax (maximumBlockSize, shortestBlockForRoom));
    const auto room = (size_t) juce::jlimit (1.0, (double) std::numeric_limits<int>::max(), blocks);
    recordingRoom = room;

    // Never while a block runs; the lock keeps an editor's copy away from the move.
    const ScopedEngineLock recordingScope (recordingLock);
    if (recording.capacity() < room + 1)
        recording.reserve (room + 1);
}

void VirodudiProcessor::update (int numSamples)
{
    if (! (sampleRate > 0.0))
        return;

    // The message thread holds the main lock only while no block runs; should a block start meanwhile it skips
    // its movement step rather than wait.
    const ScopedEngineTryLock mainScope (mainLock);

    if (! mainScope.isLocked())
        return;

    const ScopedEngineTryLock editorScope (drawingSurfaceLock);
    EditorLinks editors;

    if (editorScope.isLocked())
        editors = { drawingSurface.get(), timelineSurface.get() };

    processPendingOperationsLocked (editors);
    updateMagnetPosition (juce::jmax (0, numSamples), editors);

    if (slidersActive.load())
        return;

    const auto magnet = magnetPosition.load();
    const auto on = magnetOn.load();

    for (auto* axis : axes)
    {
        const auto v = axis->update (magnet, juce::jmax (0, numSamples), on);

        if (channels != nullptr)
            channels->setChannelValue (axis->index, v);
    }
}

void VirodudiProcessor::processPendingOperations()
{
    {
        const ScopedEngineLock mainScope (mainLock);
        const ScopedEngineLock editorScope (drawingSurfaceLock);
        processPendingOperationsLocked ({ drawingSurface.get(), timelineSurface.get() });
    }

    sendPendingHostParameters();
}

void VirodudiProcessor::processPendingOperationsLocked (const EditorLinks& editors)
{
    applyPendingRecordingClear();
    updateDrawnPath (editors);
    updateTimelinePathFromEditor (editors);
    takeOverLoadedPaths();
    consolidateRecordingIfNeeded();
    deleteRecordingIfRequested();
    updateVirodudiParameters();
    updateTimelineParameters (editors);
}

void VirodudiProcessor::updateDrawnPath (const EditorLinks& editors)
{
    // Every change of the current drawn path happens under its lock, so the timer never reads a path being freed.
    if (editors.surface != nullptr)
    {
        const ScopedEngineTryLock pathScope (drawnPathLock);

        // The path an edit replaces goes back to the message thread; with no room for it the edit waits.
        if (pathScope.isLocked() && retiredDrawnPaths.hasRoom())
        {
            if (auto edited = editors.surface->getPath())
            {
                if (! edited->isPreparedForPlayback())
                    edited->prepareForPlayback();

                retiredDrawnPaths.add (std::exchange (drawnPath, std::move (edited)));
                publishDrawnPathState();
            }
        }
    }

    if (deleteDrawnPathRequest.load())
    {
        const ScopedEngineTryLock pathScope (drawnPathLock);

        if (pathScope.isLocked() && deleteDrawnPathRequest.exchange (false) && drawnPath != nullptr)
        {
            drawnPath->clear();
            drawnPathToEditor = true;
            publishDrawnPathState();
        }
    }
}

void VirodudiProcessor::updateTimelinePathFromEditor (const EditorLinks& editors)
{
    if (editors.timeline == nullptr)
        return;

    const ScopedEngineTryLock pathScope (timelinePathLock);

    if (! pathScope.isLocked() || ! retiredTimelinePaths.hasRoom())
        return;

    if (auto edited = editors.timeline->getPath())
    {
        // Either the replaced curve or a refused one goes back to the message thread. A curve with no area
        // plays as the flat one, rewritten in its own storage; fewer than two points have no room for that and
        // are refused. Either way the editor is then shown the curve that plays.
        auto replacedByDefault = false;

        if (edited->size() >= 2 && movement::sanitiseTimelineCurve (*edited, &replacedByDefault))
        {
            retiredTimelinePaths.add (std::exchange (timelinePath, std::move (edited)));

            if (replacedByDefault)
                timelinePathToEditor = true;
        }
        else
        {
            retiredTimelinePaths.add (std::move (edited));
            timelinePathToEditor = true;
        }
    }
}

void VirodudiProcessor::takeOverLoadedPaths()
{
    {
        const ScopedEngineTryLock recordingScope (recordingLock);

        if (recordingScope.isLocked() && loadedRecordingPending.exchange (false))
        {
            // The replaced recording stays in the pending slot for the message thread to free.
            recording.swap (pendingRecording);
            recordingSampleRate = pendingRecordingSampleRate;
            pendingRecordingSampleRate = -1.0;
            retiredRecordingWaiting = true;
            pendingRecordingClear = false;
            recordingChangedFlag = true;
            publishRecordingState();
            // The trim edges of the previous recording mean nothing for this one.
            computeStartAndEndSamples();
        }
    }

    {
        const ScopedEngineTryLock pathScope (drawnPathLock);

        if (pathScope.isLocked() && retiredDrawnPaths.hasRoom() && loadedDrawnPathPending.exchange (false)
            && pendingDrawnPath != nullptr)
        {
            retiredDrawnPaths.add (std::exchange (drawnPath, std::move (pendingDrawnPath)));
            drawnPathToEditor = true;
            publishDrawnPathState();
        }
    }

    {
        const ScopedEngineTryLock pathScope (timelinePathLock);

        if (pathScope.isLocked() && retiredTimelinePaths.hasRoom() && loadedTimelinePathPending.exchange (false)
            && pendingTimelinePath != nullptr)
        {
            retiredTimelinePaths.add (std::exchange (timelinePath, std::move (pendingTimelinePath)));
            timelinePathToEditor = true;
        }
    }
}

void VirodudiProcessor::applyPendingRecordingClear()
{
    if (! pendingRecordingClear)
        return;

    const ScopedEngineTryLock recordingScope (recordingLock);

    if (! recordingScope.isLocked())
        return;

    recording.clear(); // keeps its capacity: nothing is allocated here, which may be the audio thread
    recordingSampleRate = sampleRate;
    pendingRecordingClear = false;
    publishRecordingState();
    computeStartAndEndSamples();
}

void VirodudiProcessor::consolidateRecordingIfNeeded()
{
    if (! consolidateRequest.load())
        return;

    {
        const ScopedEngineTryLock recordingScope (recordingLock);

        if (! recordingScope.isLocked() || ! consolidateRequest.exchange (false))
            return;

        const auto size = (int) recording.size();

        // Nothing to cut with fewer than two samples or an empty or inverted trim range.
        if (size < 2 || endSample <= startSample)
            return;

        const auto first = juce::jlimit (0, size - 1, startIndex);
        const auto last = juce::jlimit (first, size - 1, endIndex);
        const auto kept = last - first;

        TimestampedPosition head { startPoint.x, startPoint.y, startSample, 0.0f, startClicked };
        TimestampedPosition tail { endPoint.x, endPoint.y, endSample, 0.0f, endClicked };

        // In place: the kept samples move to the front, behind the interpolated start point.
        if (kept > 0)
            std::move (recording.begin() + first + 1, recording.begin() + last + 1, recording.begin() + 1);

        recording[0] = head;
        recording.resize ((size_t) kept + 1);
        recording.push_back (tail);

        const auto origin = recording.front().samplePosition;
        auto distance = 0.0f;

        for (size_t i = 0; i < recording.size(); ++i)
        {
            auto& p = recording[i];
            p.samplePosition -= origin;

            if (i > 0)
                distance += juce::Point<float> (p.x, p.y).getDistanceFrom ({ recording[i - 1].x, recording[i - 1].y });

            p.distanceFromStart = distance;
        }

        publishRecordingState();
    }

    requestTrimReset();
    recordingChangedFlag = true;
}

void VirodudiProcessor::deleteRecordingIfRequested()
{
    if (! deleteRecordedPathRequest.load())
        return;

    const ScopedEngineTryLock recordingScope (recordingLock);

    if (! recordingScope.isLocked() || ! deleteRecordedPathRequest.exchange (false))
        return;

    recording.clear();
    recordingSampleRate = -1.0;
    recordingChangedFlag = true;
    publishRecordingState();
    computeStartAndEndSamples();
}

void VirodudiProcessor::updateVirodudiParameters()
{
    const auto& p = virodudiParameters;
    const auto radius = p.getParameter (virodudi::range) * 0.66f * 2.0f / 0.7f;
    const auto strength = p.getParameter (virodudi::strength);
    const auto select = p.getParameter (virodudi::select);
    const auto attract = p.getParameter (virodudi::attract);
    const auto held = slidersActive.load();
    const auto hold = (float) ((double) p.getParameter (virodudi::hold) * sampleRate * (double) 0.001f);
    const auto release = (float) ((double) p.getParameter (virodudi::release) * sampleRate * (double) 0.001f);

    for (auto* axis : axes)
    {
        const auto idle = p.getParameter ((virodudi::Sliders) (virodudi::idleValue0 + axis->index));
        axis->rest = idle * 0.9f + 0.1f;
        axis->radius = radius;
        axis->strength = strength;

        if (! select)
            axis->attract = attract;

        axis->held = held;
        axis->hold = hold;
        axis->release = release;
    }
}

void VirodudiProcessor::updateTimelineParameters (const EditorLinks& editors)
{
    if (recordingActive.load())
        return;

    auto& p = timelineParameters;
    bool timingChanged = false;
    timingChanged |= p.consumeChanged (timeline::sync);
    timingChanged |= p.consumeChanged (timeline::syncValue);
    timingChanged |= p.consumeChanged (timeline::lengthValue);
    timingChanged |= p.consumeChanged (timeline::multiplier);

    auto trimChanged = p.consumeChanged (timeline::trimRecordingStart);
    if (! trimChanged)
        trimChanged = p.consumeChanged (timeline::trimRecordingEnd);

    // A trim written after a reset supersedes it, also in the host; a flag left from before it does not.
    if (trimChanged && isTrimResetOutstanding()
        && (p.getParameter (timeline::trimRecordingStart) != trimsAtReset.first
            || p.getParameter (timeline::trimRecordingEnd) != trimsAtReset.second))
        trimResetsSent = trimResetsRequested.load();

    trimChanged = std::exchange (trimResetToEngine, false) || trimChanged;

    retrigger = juce::jlimit ((int) retriggerOff, (int) retriggerSync, p.getParameter (timeline::retrigger));

    if (timingChanged || trimChanged)
        resyncRequest = retrigger == retriggerSync;
    else
        resyncRequest = p.consumeChanged (timeline::offset) ? retrigger == retriggerSync : false;

    if (trimChanged)
        trimmed (editors);

    if (timingChanged)
        syncChanged();
}

//==============================================================================
void VirodudiProcessor::updateMagnetPosition (int n, const EditorLinks& editors)
{
    auto& p = timelineParameters;

    if (p.consumeChanged (timeline::play))
    {
        const auto play = p.getParameter (timeline::play);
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
        drawnMode = ! p.getParameter (timeline::draw);

        if (editors.timeline != nullptr)
            editors.timeline->setDraw (drawnMode);

        computeLoopLengthAndRate();
        freeDuration = freeDuration && ! drawnMode;
        computeLoopLengthAndRate();
    }

    if (p.consumeChanged (timeline::freeDuration))
    {
        freeDuration = p.getParameter (timeline::freeDuration) && ! drawnMode;
        computeLoopLengthAndRate();
    }

    timelineShaped = drawnMode ? true : ! p.getParameter (timeline::speed);

    // The loop length in samples follows a new sample rate and, when synced, the tempo (including the first host
    // tempo that arrives).
    if (sampleRate != loopSampleRate || (sync && getTempo() != loopTempo))
        computeLoopLengthAndRate();

    // Re-alignment: each host flag is taken only when the test reaches it.
    auto realign = resyncRequest;
    resyncRequest = false;

    if (host != nullptr)
    {
        if (! realign && retrigger != retriggerOff)
            realign = host->transportStarted.exchange (false);

        if (! realign && retrigger == retriggerSync)
        {
            realign = host->positionJumped.exchange (false);

            if (! realign)
                realign = host->tempoChanged.exchange (false);
        }
    }

    if (realign)
    {
        const auto play = p.getParameter (timeline::play);

        if (editors.timeline != nullptr)
            editors.timeline->playing = play;

        playing = play;
        position = (float) getOffsetSamples();
    }

    const auto isPlaying = playing.load();
    const auto isRecording = recordingActive.load();
    direction = juce::jlimit ((int) forward, (int) pendulum, p.getParameter (timeline::direction));

    if (isPlaying || isRecording || retrigger == retriggerOff)
    {
        auto step = direction == backwards ? -(float) n : (float) n;

        if (direction == pendulum && pendulumReturning)
            step = -step;

        position += step * rate;

        if (! std::isfinite (position))
            position = 0.0f;
    }

    if (! isPlaying)
    {
        setIsMagnetOn (false);
        setMagnet (mousePosition.load());

        if (isRecording)
        {
            recordMousePosition();
            recordCounter = addSaturating (recordCounter, n);
        }

        return;
    }

    if (drawnMode)
    {
        if (drawnPath == nullptr || drawnPath->getLength() < minimumDrawnLength || loopLength <= 0)
            return;

        const auto loopSamples = (float) loopLength;
        wrapPosition (loopSamples);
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

    if (size < 2 || isRecording)
        return;

    const auto span = (int) (float) (endSample - startSample);

    if (span <= 0 || startIndex + 1 >= endIndex || startIndex < 0 || endIndex >= size)
        return;

    wrapPosition ((float) span);
    movement::RecordedPoint point;

    if (timelineShaped)
    {
        const auto ts = trimStart.load();
        const auto te = trimEnd.load();
        auto u = position / (float) span;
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
        point = movement::getRecordedPointAtSamplePosition (recording, startIndex, endIndex,
                                                            (double) position + (double) startSample);
    }

    setMagnet (point.position);
    setIsMagnetOn (point.clicked);
}

void VirodudiProcessor::setIsMagnetOn (bool clicked)
{
    const auto& p = virodudiParameters;
    const auto isPlaying = playing.load();
    const auto pressed = isPlaying ? clicked : mouseState.load();
    const auto on = p.getParameter (virodudi::constantMagnet)
                    || (pressed ? p.getParameter (virodudi::clickOnMagnet) : p.getParameter (virodudi::clickOffMagnet));

    if (isPlaying)
    {
        magnetOn = on;
        return;
    }

    const auto mouse = mousePosition.load();
    magnetOn = on && mouse.x >= -magnetBound && mouse.x <= magnetBound && mouse.y >= -magnetBound
               && mouse.y <= magnetBound;
}

void VirodudiProcessor::setMagnet (juce::Point<float> p)
{
    if (isFinitePoint (p))
        magnetPosition = p;
}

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
                position = position > 0.0f ? 2.0f * span - position : -position;
                pendulumReturning = ! pendulumReturning;
            }
        }
        else
        {
            if (std::abs (position) > 4.0f * span)
                position = std::fmod (position, span);

            for (int i = 0; i < 8 && (position < 0.0f || position > span); ++i)
                position = position > 0.0f ? position - span : position + span;
        }

        position = juce::jlimit (0.0f, span, position);
        return;
    }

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

//==============================================================================
void VirodudiProcessor::syncChanged()
{
    sync = timelineParameters.getParameter (timeline::sync);

    if (sync)
        syncFactor = getSyncFactor();
    else
        length = timelineParameters.getParameter (timeline::lengthValue);

    computeLoopLengthAndRate();
}

void VirodudiProcessor::trimmed (const EditorLinks& editors)
{
    const auto reset = isTrimResetOutstanding();
    trimStart = reset ? 0.0f : timelineParameters.getParameter (timeline::trimRecordingStart);
    trimEnd = reset ? 1.0f : timelineParameters.getParameter (timeline::trimRecordingEnd);

    if (editors.timeline != nullptr)
        editors.timeline->setStartAndEndPoints (trimStart.load(), trimEnd.load());

    computeStartAndEndSamples();
}

void VirodudiProcessor::record (bool on)
{
    recordingActive = on;

    if (on)
    {
        requestTrimReset();
        // Cleared under the recording lock, now or at the first free moment.
        pendingRecordingClear = true;
        applyPendingRecordingClear();
        recordCounter = 0;
        return;
    }

    computeStartAndEndSamples();
    recordingChangedFlag = true;
}

void VirodudiProcessor::recordMousePosition()
{
    applyPendingRecordingClear();

    if (pendingRecordingClear)
        return;

    const ScopedEngineTryLock recordingScope (recordingLock);

    if (! recordingScope.isLocked())
        return;

    // Never reallocated here: a full recording ends as if the user had stopped it. One slot stays
    // spare for the end point a cut adds.
    if (recording.size() >= recordingRoom.load() || recording.size() + 1 >= recording.capacity())
    {
        endFullRecording();
        return;
    }

    const auto p = mousePosition.load();
    const auto clicked = mouseState.load();

    if (! recording.empty())
    {
        const auto& last = recording.back();

        if (last.x == p.x && last.y == p.y && last.mouseClicked == clicked)
            return;

        const auto distance = last.distanceFromStart + p.getDistanceFrom ({ last.x, last.y });
        recording.push_back ({ p.x, p.y, recordCounter, distance, clicked });
    }
    else
    {
        recording.push_back ({ p.x, p.y, recordCounter, 0.0f, clicked });
    }

    publishRecordingState();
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

        samples = (double) syncFactor * (1.0 / tempo * 60.0) * sampleRate;
    }
    else
    {
        samples = (double) length * sampleRate * (double) 0.001f;
    }

    loopLength = truncateToInt (samples);
    loopLength = truncateToInt ((double) ((float) loopLength * getMultiplierFactor()));
}

void VirodudiProcessor::computeLoopLengthAndRate()
{
    bool failed = false;
    computeLoopLengthInSamples (failed);

    if (failed)
        return;

    if (loopLength == 0 || freeDuration || drawnMode)
        rate = 1.0f;
    else if (recording.empty())
        rate = -1.0f / (float) loopLength;
    else
        rate = (float) (int) (float) (endSample - startSample) / (float) loopLength;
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
        startSample = (int) (last * ts);
        endSample = (int) (last * te);

        const auto firstAtOrAfter = [this, size] (int sample) {
            const auto it = std::partition_point (recording.begin(), recording.end(),
                                                  [sample] (const TimestampedPosition& p) { return p.samplePosition < sample; });
            return juce::jmin ((int) (it - recording.begin()), size);
        };

        const auto s = firstAtOrAfter (startSample);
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

    auto offset = (double) timelineParameters.getParameter (timeline::offset) * loopQuarters;

    if (retrigger == retriggerSync && loopQuarters > 0.0)
    {
        const auto hostPosition = host != nullptr ? host->ppqPosition.load() : 0.0;

        if (std::isfinite (hostPosition))
            offset = flooredModulo (offset + hostPosition, loopQuarters);
    }

    const auto result = (double) rate * (samplesPerBeat * offset);
    return std::isfinite (result) ? result : 0.0;
}

float VirodudiProcessor::getMultiplierFactor() const
{
    const auto multiplier = timelineParameters.getParameter (timeline::multiplier);
    return std::isfinite (multiplier) ? std::exp2 (std::floor (juce::jlimit (-30.0f, 30.0f, multiplier))) : 1.0f;
}

float VirodudiProcessor::getSyncFactor() const
{
    const auto& factors = zod::parameters::sync_divisions::factors;
    const auto v = timelineParameters.getParameter (timeline::syncValue);
    const auto index = std::isfinite (v) ? juce::jlimit (0, (int) factors.size() - 1, (int) juce::jmax (0.0f, v)) : 0;
    return factors[(size_t) index];
}

void VirodudiProcessor::requestTrimReset()
{
    // Writing the values the parameters already hold would raise no change flag.
    const auto& p = timelineParameters;
    trimsAtReset = { p.getParameter (timeline::trimRecordingStart), p.getParameter (timeline::trimRecordingEnd) };

    if (trimsAtReset.first != 0.0f || trimsAtReset.second != 1.0f)
        trimResetToEngine = true;

    trimResetsRequested.fetch_add (1);
}

void VirodudiProcessor::endFullRecording()
{
    // The engine stops now; "armRecord" follows from the message thread, where the host may be told.
    record (false);
    recordStopsRequested.fetch_add (1);
}

bool VirodudiProcessor::isTrimResetOutstanding() const noexcept
{
    return trimResetsRequested.load() != trimResetsSent.load();
}

void VirodudiProcessor::sendPendingHostParameters()
{
    const auto stops = recordStopsRequested.load();
    if (stops != recordStopsSent.load())
    {
        jassert (armRecordParameter != nullptr);
        if (armRecordParameter != nullptr)
            armRecordParameter->setValueNotifyingHost (0.0f);
        recordStopsSent = stops;
    }

    const auto requested = trimResetsRequested.load();

    if (requested == trimResetsSent.load())
        return;

    for (const auto& [parameter, value] : { std::pair (trimStartParameter, 0.0f), std::pair (trimEndParameter, 1.0f) })
    {
        jassert (parameter != nullptr);

        if (parameter != nullptr)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    trimResetsSent = requested;
}

void VirodudiProcessor::releaseRetiredObjects()
{
    // Taken under the locks, freed after them.
    std::vector<TimestampedPosition> oldRecording;
    decltype (retiredDrawnPaths.takeAll()) oldDrawnPaths;
    decltype (retiredTimelinePaths.takeAll()) oldTimelinePaths;

    if (retiredRecordingWaiting.load())
    {
        const ScopedEngineTryLock recordingScope (recordingLock);

        if (recordingScope.isLocked() && ! loadedRecordingPending.load() && retiredRecordingWaiting.exchange (false))
        {
            oldRecording.swap (pendingRecording);
            pendingRecordingSampleRate = -1.0;
        }
    }

    {
        const ScopedEngineTryLock pathScope (drawnPathLock);

        if (pathScope.isLocked())
            oldDrawnPaths = retiredDrawnPaths.takeAll();
    }

    {
        const ScopedEngineTryLock pathScope (timelinePathLock);

        if (pathScope.isLocked())
            oldTimelinePaths = retiredTimelinePaths.takeAll();
    }
}

void VirodudiProcessor::publishRecordingState()
{
    recordingSize = (int) recording.size();
}

void VirodudiProcessor::publishDrawnPathState()
{
    drawnPointCount = drawnPath != nullptr ? (int) drawnPath->points.size() : 0;
}

double VirodudiProcessor::getTempo() const
{
    return zod::tempoOrDefault (host != nullptr ? host->bpm.load() : 0.0);
}

//==============================================================================
void VirodudiProcessor::forceUpdate()
{
    timelineParameters.forceUpdate();
    virodudiParameters.forceUpdate();
}

void VirodudiProcessor::setMousePosition (juce::Point<float> p)
{
    if (isFinitePoint (p))
        mousePosition = p;
}

void VirodudiProcessor::setMouseState (bool pressed)
{
    mouseState = pressed;
}

std::pair<juce::Point<float>, bool> VirodudiProcessor::getMagnetPosition() const
{
    return { magnetPosition.load(), magnetOn.load() };
}

bool VirodudiProcessor::hasRecordedPath() const
{
    return recordingSize.load() > 0;
}

bool VirodudiProcessor::hasDrawPath() const
{
    return drawnPointCount.load() > 0;
}

VirodudiProcessor::Recording VirodudiProcessor::getRecording()
{
    const ScopedEngineTryLock recordingScope (recordingLock);

    if (! recordingScope.isLocked())
    {
        recordingChangedFlag = true;
        return {};
    }

    return { recording, recordingSampleRate };
}

bool VirodudiProcessor::recordingChanged()
{
    return recordingChangedFlag.exchange (false);
}

bool VirodudiProcessor::isRecording() const
{
    return recordingActive.load();
}

VirodudiProcessor::EdgePointsInfo VirodudiProcessor::getRecordingEdgePointsInfo() const
{
    return { publishedStartPoint.load(), publishedEndPoint.load(), publishedStartIndex.load(), publishedEndIndex.load() };
}

void VirodudiProcessor::deleteDrawPath()
{
    deleteDrawnPathRequest = true;
}

void VirodudiProcessor::deleteRecordedPath()
{
    deleteRecordedPathRequest = true;
}

void VirodudiProcessor::consolidateRecordingRequest()
{
    consolidateRequest = true;
}

bool VirodudiProcessor::loadRecording (std::vector<TimestampedPosition> positions, double recordingRate)
{
    if (! movement::isPlayableRecording (positions) || ! std::isfinite (recordingRate))
        return false;

    const ScopedEngineLock recordingScope (recordingLock);
    // The taken-over vector becomes the live recording, which the audio thread only appends to
    // within its capacity.
    positions.reserve (std::max (positions.size(), recordingRoom.load()) + 1);
    pendingRecording = std::move (positions);
    retiredRecordingWaiting = false;
    pendingRecordingSampleRate = recordingRate;
    loadedRecordingPending = true;
    return true;
}

bool VirodudiProcessor::loadDrawnPath (std::unique_ptr<movement::DrawnPath> path)
{
    if (path == nullptr)
        return false;

    for (const auto& p : path->points)
        if (! (std::isfinite (p.x) && std::isfinite (p.y) && std::isfinite (p.handleX) && std::isfinite (p.handleY)))
            return false;

    // The curve and its distances always come from the points.
    path->rebuildFromPoints();

    const ScopedEngineLock pathScope (drawnPathLock);
    pendingDrawnPath = std::move (path);
    loadedDrawnPathPending = true;
    return true;
}

bool VirodudiProcessor::loadTimelinePath (std::unique_ptr<movement::TimelineCurve> curve)
{
    if (curve == nullptr || ! movement::sanitiseTimelineCurve (*curve))
        return false;

    const ScopedEngineLock pathScope (timelinePathLock);
    pendingTimelinePath = std::move (curve);
    loadedTimelinePathPending = true;
    return true;
}

void VirodudiProcessor::setDrawingSurface (const std::shared_ptr<movement::DrawingSurfaceLink>& surface)
{
    if (surface == nullptr)
        return;

    const ScopedEngineLock editorScope (drawingSurfaceLock);
    drawingSurface = surface;
    drawnPathToEditor = true;
}

void VirodudiProcessor::setTimelineSurface (const std::shared_ptr<movement::TimelineLink>& timeline)
{
    if (timeline == nullptr)
        return;

    const ScopedEngineLock editorScope (drawingSurfaceLock);
    timelineSurface = timeline;
    timeline->setStartAndEndPoints (trimStart.load(), trimEnd.load());
    timeline->playing = playing.load();
    timelinePathToEditor = true;
}

void VirodudiProcessor::timerCallback()
{
    sendPendingHostParameters();
    releaseRetiredObjects();

    const auto hasRecording = hasRecordedPath();
    const auto hasDrawn = hasDrawPath();

    if (hasRecording != lastHadRecording || hasDrawn != lastHadDrawnPath)
    {
        lastHadRecording = hasRecording;
        lastHadDrawnPath = hasDrawn;
        listeners.call ([] (Listener& l) { l.pathDeletedOrCreated(); });
    }

    // Editors are replaced on this thread only, so they can be used here without the editor lock.
    if (drawingSurface != nullptr)
    {
        const ScopedEngineTryLock pathScope (drawnPathLock);

        if (pathScope.isLocked() && drawnPath != nullptr && drawnPathToEditor.exchange (false))
            if (! drawingSurface->loadPath (*drawnPath))
                drawnPathToEditor = true;
    }

    if (timelineSurface != nullptr)
    {
        const ScopedEngineTryLock pathScope (timelinePathLock);

        if (pathScope.isLocked() && timelinePath != nullptr && timelinePathToEditor.exchange (false))
            if (! timelineSurface->loadPath (*timelinePath))
                timelinePathToEditor = true;
    }
}
