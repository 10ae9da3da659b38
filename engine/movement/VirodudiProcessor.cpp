#include "engine/movement/VirodudiProcessor.h"

#include "engine/movement/VirodudiAxisProcessor.h"
#include "framework/ZodPluginProcessor.h"

#include <utility>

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
}

void VirodudiProcessor::update (int numSamples)
{
    // The message thread holds the main lock only while no block runs; should a block start meanwhile it skips
    // its movement step rather than wait.
    const ScopedEngineTryLock mainScope (mainLock);

    if (! mainScope.isLocked() || ! (sampleRate > 0.0))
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

void VirodudiProcessor::forceUpdate()
{
    timelineParameters.forceUpdate();
    virodudiParameters.forceUpdate();
}
