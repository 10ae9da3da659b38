#include "engine/movement/VirodudiProcessor.h"

#include "engine/movement/VirodudiAxisProcessor.h"
#include "framework/ZodPluginProcessor.h"

#include <utility>

#if KV_RTSAN
 #include <sanitizer/rtsan_interface.h>
#endif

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
    // Prepare gives the recording what the rate and block size need.
    recordingRoom = initialRecordingRoom;
    recording.reserve (initialRecordingRoom + 1);
    armRecordParameter = timelineParameters.getBooleanParameter (timeline::armRecord);
    trimStartParameter = timelineParameters.getSliderParameter (timeline::trimRecordingStart);
    trimEndParameter = timelineParameters.getSliderParameter (timeline::trimRecordingEnd);

    for (int i = 0; i < 6; ++i)
        axes.add (new VirodudiAxisProcessor (i));

    timelinePath = std::make_unique<movement::TimelineCurve> (movement::makeDefaultTimelineCurve());

    followEditorRate();
}

void VirodudiProcessor::followEditorRate (bool editorArrived)
{
    const int hz = editorArrived || ! listeners.isEmpty() ? editorHz : idleHz;
    if (getTimerInterval() != 1000 / hz)
        startTimerHz (hz);
}

VirodudiProcessor::~VirodudiProcessor()
{
    stopTimer();
}

void VirodudiProcessor::setSampleRate (double newSampleRate)
{
    // Preparing runs beside the message thread, which carries pending work out under the main lock
    // while no block runs; it never runs beside a block.
    const ScopedEngineLock mainScope (mainLock);
    sampleRate = newSampleRate;
    samplesToGridPoint = 0;
    transportStartPending = false;
}

VirodudiProcessor::ScopedBlockLock::ScopedBlockLock (juce::SpinLock& lockToTake, bool wait) noexcept
    : lock (lockToTake)
{
    if (! wait)
    {
        locked = lock.tryEnter();
        return;
    }

    // Offline the host's render thread is no real-time thread: it may wait, outside the sanitizer's checks.
#if KV_RTSAN
    __rtsan::ScopedDisabler disabler;
#endif
    lock.enter();
    locked = true;
}

VirodudiProcessor::ScopedBlockLock::~ScopedBlockLock() noexcept
{
    if (locked)
        lock.exit();
}

bool VirodudiProcessor::hostIsOffline() const noexcept
{
    return host != nullptr && host->isNonRealtime();
}

void VirodudiProcessor::enterBlock (bool offline) noexcept
{
    // The editor's pointer and mode are read once, as the render goes offline, and held until it ends.
    if (offline && ! offlineBlock)
    {
        offlinePointer = mousePosition.load();
        offlinePointerPressed = mouseState.load();
        offlineSlidersActive = slidersActive.load();
    }

    offlineBlock = offline;
}

void VirodudiProcessor::update (int numSamples, int offsetInBlock)
{
    // The grid points inside this block: firstPoint, firstPoint + gridStep, ... before n. The grid moves on
    // also when the block's steps are skipped.
    constexpr auto gridStep = movement::gridStep;
    const auto n = juce::jmax (0, numSamples);
    const auto firstPoint = samplesToGridPoint;
    const auto numPoints = firstPoint < n ? (n - 1 - firstPoint) / gridStep + 1 : 0;
    samplesToGridPoint = firstPoint + numPoints * gridStep - n;

    // In real time the message thread holds the main lock only while no block runs; should a block start
    // meanwhile it skips its movement steps rather than wait. Offline it waits.
    const auto offline = hostIsOffline();
    const ScopedBlockLock mainScope (mainLock, offline);

    if (! mainScope.isLocked() || ! (sampleRate > 0.0))
        return;

    enterBlock (offline);
    const ScopedBlockLock editorScope (drawingSurfaceLock, offline);
    EditorLinks editors;

    if (editorScope.isLocked())
        editors = { drawingSurface.get(), timelineSurface.get() };

    processPendingOperationsLocked (editors);

    // The host's transport start holds for the block it was seen in; the next step may come in a later one.
    if (host != nullptr && host->transportStarted.exchange (false))
        transportStartPending = true;

    for (int i = 0; i < numPoints; ++i)
    {
        const auto offset = firstPoint + i * gridStep;
        step (offset, offsetInBlock + offset, editors);
    }
}

void VirodudiProcessor::step (int offset, int offsetInBlock, const EditorLinks& editors)
{
    stepOffsetInBlock = offsetInBlock;
    updateMagnetPosition (movement::gridStep, editors);

    // While the hexagon's own sliders drive the channels, the grid point takes the values they set.
    if (! slidersHeld())
    {
        const auto magnet = magnetPosition.load();
        const auto on = magnetOn.load();

        for (auto* axis : axes)
        {
            const auto v = axis->update (magnet, movement::gridStep, on);

            if (channels != nullptr)
                channels->setChannelValue (axis->index, v);
        }
    }

    if (channels != nullptr)
        channels->gridPointReached (offset);
}

void VirodudiProcessor::sendPendingHostParameters()
{
    const std::lock_guard<std::mutex> sending (hostWriteLock);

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

void VirodudiProcessor::startAfresh()
{
    {
        const ScopedBlockLock mainScope (mainLock, true);

        startPoint = endPoint = {};
        startClicked = endClicked = false;
        pendulumReturning = false;
        playing = false;
        magnetOn = false;
        magnetPosition = juce::Point<float>();
        resyncRequest = false;
        timelineShaped = drawnMode = freeDuration = sync = loop = false;
        position = 0.0f;
        startIndex = endIndex = -1;
        startSample = endSample = -1;
        rate = -1.0f;
        syncFactor = -1.0f;
        length = 0.0f;
        loopLength = 0;
        direction = forward;
        retrigger = retriggerOff;
        loopTempo = 0.0;
        loopSampleRate = -1.0;

        for (auto* axis : axes)
            *axis = VirodudiAxisProcessor (axis->index);

        samplesToGridPoint = 0;
        transportStartPending = false;
    }

    forceUpdate();
}

void VirodudiProcessor::forceUpdate()
{
    timelineParameters.forceUpdate();
    virodudiParameters.forceUpdate();
}
