#include "engine/movement/VirodudiProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

void VirodudiProcessor::reserveRecordingRoom (double rate, int maximumBlockSize)
{
    if (! (rate > 0.0 && std::isfinite (rate)) || maximumBlockSize <= 0)
        return;

    const auto steps = std::ceil (minutesOfRecording * 60.0 * rate / (double) movement::gridStep);
    const auto room = (size_t) juce::jlimit (1.0, (double) std::numeric_limits<int>::max(), steps);
    recordingRoom = room;

    // Never while a block runs; the lock keeps an editor's copy away from the move.
    const ScopedEngineLock recordingScope (recordingLock);
    if (recording.capacity() < room + 1)
        recording.reserve (room + 1);
}

void VirodudiProcessor::applyPendingRecordingClear()
{
    if (! pendingRecordingClear)
        return;

    const ScopedBlockLock recordingScope (recordingLock, offlineBlock);

    if (! recordingScope.isLocked())
        return;

    recording.clear(); // keeps its capacity: nothing is allocated here, which may be the audio thread
    recordingSampleRate = sampleRate;
    recordingInProgress = false;
    pendingRecordingClear = false;
    publishRecordingState();
    computeStartAndEndSamples();
}

void VirodudiProcessor::consolidateRecordingIfNeeded()
{
    if (! consolidateRequest.load())
        return;

    {
        const ScopedBlockLock recordingScope (recordingLock, offlineBlock);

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

    const ScopedBlockLock recordingScope (recordingLock, offlineBlock);

    if (! recordingScope.isLocked() || ! deleteRecordedPathRequest.exchange (false))
        return;

    recording.clear();
    recordingSampleRate = -1.0;
    recordingInProgress = false;
    recordingChangedFlag = true;
    publishRecordingState();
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

    const ScopedBlockLock recordingScope (recordingLock, offlineBlock);

    if (! recordingScope.isLocked())
        return;

    // Never reallocated here: a full recording ends as if the user had stopped it. One slot stays
    // spare for the end point a cut adds.
    if (recording.size() >= recordingRoom.load() || recording.size() + 1 >= recording.capacity())
    {
        endFullRecording();
        return;
    }

    const auto p = pointerPosition();
    const auto clicked = pointerPressed();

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

void VirodudiProcessor::endFullRecording()
{
    // The engine stops now; "armRecord" follows from the host-write thread, where the host may be told.
    record (false);
    recordStopsRequested.fetch_add (1);
    hostWrites.wake();
}

void VirodudiProcessor::publishRecordingState()
{
    recordingSize = (int) recording.size();
}

bool VirodudiProcessor::hasRecordedPath() const
{
    return recordingSize.load() > 0;
}

bool VirodudiProcessor::hasRecordedPathToPlay() const
{
    // Waiting first: the take-over clears it only once the new size is published.
    return waitingRecordingSize.load() > 0 || hasRecordedPath();
}

VirodudiProcessor::Recording VirodudiProcessor::getRecording()
{
    const ScopedEngineTryLock recordingScope (recordingLock);

    if (! recordingScope.isLocked())
    {
        recordingChangedFlag = true;
        return {};
    }

    return { { recording.begin(), recording.end() }, recordingSampleRate };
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
    return loadRecording (std::move (positions), recordingRate, false);
}

bool VirodudiProcessor::loadRecording (std::vector<TimestampedPosition> positions, double recordingRate, bool inProgress)
{
    if (! movement::isPlayableRecording (positions) || ! std::isfinite (recordingRate))
        return false;

    const ScopedEngineLock recordingScope (recordingLock);
    // The taken-over vector becomes the live recording, which the audio thread only appends to
    // within its capacity. A recording still in the pending slot (one not taken over yet, or the one
    // a take-over replaced) has that room already: loads in a row reuse it instead of allocating and
    // freeing the whole room each time.
    const auto room = std::max (positions.size(), recordingRoom.load()) + 1;
    waitingRecordingSize = (int) juce::jmin (positions.size(), (size_t) std::numeric_limits<int>::max());
    if (pendingRecording.capacity() < room)
    {
        RecordingRoom fresh;
        fresh.reserve (room);
        pendingRecording = std::move (fresh);
    }
    pendingRecording.assign (positions.begin(), positions.end());
    retiredRecordingWaiting = false;
    pendingRecordingSampleRate = recordingRate;
    pendingRecordingInProgress = inProgress;
    loadedRecordingPending = true;
    return true;
}
