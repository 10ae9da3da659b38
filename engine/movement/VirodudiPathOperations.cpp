#include "engine/movement/VirodudiProcessor.h"

#include <cmath>
#include <utility>

void VirodudiProcessor::processPendingOperations()
{
    {
        const ScopedEngineLock mainScope (mainLock);
        enterBlock (hostIsOffline());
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
    // An edit waits in the editor while the host renders offline.
    if (editors.surface != nullptr && ! offlineBlock)
    {
        const ScopedBlockLock pathScope (drawnPathLock, offlineBlock);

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
        const ScopedBlockLock pathScope (drawnPathLock, offlineBlock);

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
    if (editors.timeline == nullptr || offlineBlock)
        return;

    const ScopedBlockLock pathScope (timelinePathLock, offlineBlock);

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
        const ScopedBlockLock recordingScope (recordingLock, offlineBlock);

        if (recordingScope.isLocked() && loadedRecordingPending.exchange (false))
        {
            // The replaced recording stays in the pending slot for the message thread to free.
            recording.swap (pendingRecording);
            recordingSampleRate = pendingRecordingSampleRate;
            pendingRecordingSampleRate = -1.0;
            recordingInProgress = std::exchange (pendingRecordingInProgress, false);
            retiredRecordingWaiting = true;
            pendingRecordingClear = false;
            recordingChangedFlag = true;
            publishRecordingState();
            waitingRecordingSize = 0;
            // The trim edges of the previous recording mean nothing for this one.
            computeStartAndEndSamples();
        }
    }

    {
        const ScopedBlockLock pathScope (drawnPathLock, offlineBlock);

        if (pathScope.isLocked() && retiredDrawnPaths.hasRoom() && loadedDrawnPathPending.exchange (false))
        {
            if (pendingDrawnPath != nullptr)
            {
                retiredDrawnPaths.add (std::exchange (drawnPath, std::move (pendingDrawnPath)));
                drawnPathToEditor = true;
                publishDrawnPathState();
            }

            waitingDrawnPointCount = 0;
        }
    }

    {
        const ScopedBlockLock pathScope (timelinePathLock, offlineBlock);

        if (pathScope.isLocked() && retiredTimelinePaths.hasRoom() && loadedTimelinePathPending.exchange (false)
            && pendingTimelinePath != nullptr)
        {
            retiredTimelinePaths.add (std::exchange (timelinePath, std::move (pendingTimelinePath)));
            timelinePathToEditor = true;
        }
    }
}

void VirodudiProcessor::releaseRetiredObjects()
{
    // Taken under the locks, freed after them.
    RecordingRoom oldRecording;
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

void VirodudiProcessor::publishDrawnPathState()
{
    drawnPointCount = drawnPath != nullptr ? (int) drawnPath->points.size() : 0;
}

bool VirodudiProcessor::hasDrawPath() const
{
    return drawnPointCount.load() > 0;
}

bool VirodudiProcessor::hasDrawPathToPlay() const
{
    // Waiting first: the take-over clears it only once the new count is published.
    return waitingDrawnPointCount.load() > 0 || hasDrawPath();
}

void VirodudiProcessor::deleteDrawPath()
{
    deleteDrawnPathRequest = true;
}

bool VirodudiProcessor::loadDrawnPath (std::unique_ptr<movement::DrawnPath> path)
{
    if (path == nullptr)
        return false;

    // A point beyond the drawing cannot be played, and its curve's lengths overflow: a state saved with it
    // would hold distances that are not numbers.
    if (! path->hasDrawableCoordinates())
        return false;

    // The curve and its distances always come from the points.
    path->rebuildFromPoints();

    const ScopedEngineLock pathScope (drawnPathLock);
    waitingDrawnPointCount = (int) path->points.size();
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

    {
        const ScopedEngineLock editorScope (drawingSurfaceLock);
        drawingSurface = surface;
        drawnPathToEditor = true;
    }
    followEditorRate (true);
}

void VirodudiProcessor::setTimelineSurface (const std::shared_ptr<movement::TimelineLink>& timeline)
{
    if (timeline == nullptr)
        return;

    {
        const ScopedEngineLock editorScope (drawingSurfaceLock);
        timelineSurface = timeline;
        timeline->setStartAndEndPoints (trimStart.load(), trimEnd.load());
        timeline->playing = playing.load();
        timelinePathToEditor = true;
    }
    followEditorRate (true);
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

    followEditorRate();
}
