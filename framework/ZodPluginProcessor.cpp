#include "framework/ZodPluginProcessor.h"

#include "framework/BinaryXml.h"

#include <cmath>

namespace zod
{

namespace
{
    juce::AudioProcessorValueTreeState::ParameterLayout buildLayout (ConfigurationDescriptor* configuration)
    {
        jassert (configuration != nullptr);
        return configuration != nullptr ? configuration->createParameterLayout()
                                        : juce::AudioProcessorValueTreeState::ParameterLayout();
    }

    // The parameter tree keeps the current value of a parameter that a restored state lacks;
    // a record with the default makes it take its default instead.
    void addMissingParameterDefaults (juce::ValueTree& tree, juce::AudioProcessor& processor)
    {
        static const juce::Identifier parameterType ("PARAM"), idProperty ("id"), valueProperty ("value");

        for (auto* p : processor.getParameters())
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (parameter == nullptr)
                continue;

            if (tree.getChildWithProperty (idProperty, parameter->paramID).isValid())
                continue;

            juce::ValueTree record (parameterType);
            record.setProperty (idProperty, parameter->paramID, nullptr);
            record.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
            tree.appendChild (record, nullptr);
        }
    }

    bool differs (double a, double b) noexcept
    {
        return std::isnan (a) || std::isnan (b) || a != b;
    }
} // namespace

ZodPluginProcessor::ZodPluginProcessor (juce::Identifier stateType, std::unique_ptr<ConfigurationDescriptor> configuration)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      configurationDescriptor (std::move (configuration)),
      parameters (*this, nullptr, stateType, buildLayout (configurationDescriptor.get())),
      modulationManager (parameters, *configurationDescriptor->modulationsConfiguration)
{
    for (auto* descriptor : configurationDescriptor->registeredDescriptors)
        if (descriptor != nullptr)
            descriptor->addNonAudioParameters (parameters.state);
}

ZodPluginProcessor::~ZodPluginProcessor() = default;

const juce::String ZodPluginProcessor::getName() const
{
    return "Kinora Vastel";
}

void ZodPluginProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto channels = (juce::uint32) juce::jmax (getMainBusNumInputChannels(), getMainBusNumOutputChannels(), 0);
    const auto blockSize = (juce::uint32) juce::jmax (0, samplesPerBlock);

    // A host that prepares again with unchanged settings does not cause a second preparation.
    if (sampleRate == requestedSpec.sampleRate && blockSize == requestedSpec.maximumBlockSize
        && channels == requestedSpec.numChannels)
        return;

    requestedSpec = { sampleRate, blockSize, channels };

    auto spec = requestedSpec;
    setSpecRequirements (spec);
    preparedSpec = spec;
    prepare (preparedSpec);
}

void ZodPluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes the latest parameter values into the tree first.
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void ZodPluginProcessor::setStateInformation (void const* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto xml = parseBinaryXml (data, (size_t) sizeInBytes);
    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    addMissingParameterDefaults (tree, *this);
    parameters.replaceState (tree);
}

void ZodPluginProcessor::forgetTransport() noexcept
{
    bpm = 0.0;
    timeSigNumerator = 0;
    timeSigDenominator = 0;
    timeInSeconds = 0.0;
    timeInSamples = 0;
    isPlaying = false;
    isRecording = false;
    isLooping = false;
    ppqPosition = 0.0;
    positionJumped = false;
    transportStarted = false;
    transportStopped = false;
    tempoChanged = false;
    wasPlaying = false;
    storedBlockSamples = -1;
}

void ZodPluginProcessor::storePlayheadInformation (int numSamples, bool fromTimelineStart)
{
    auto* playHead = getPlayHead();
    if (playHead == nullptr)
        return;

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return;

    if (const auto tempo = position->getBpm())
    {
        if (differs (*tempo, bpm.load()))
            tempoChanged.exchange (true);
        bpm.exchange (*tempo);
    }

    const auto atStart = [fromTimelineStart] (auto value) { return fromTimelineStart && value < 0 ? decltype (value) {} : value; };

    if (const auto seconds = position->getTimeInSeconds())
        timeInSeconds.exchange (atStart (*seconds));

    if (auto samples = position->getTimeInSamples())
    {
        *samples = atStart (*samples);
        const auto previous = timeInSamples.load();
        // Where the previous block said the transport would be (its position and length), against where it
        // is. Positions so far apart that the distance overflows count as a jump.
        const auto previousLength = storedBlockSamples < 0 ? numSamples : storedBlockSamples;
        juce::int64 predicted = 0, distance = 0;
        const bool overflow = __builtin_add_overflow (previous, (juce::int64) previousLength, &predicted)
                              || __builtin_sub_overflow (predicted, *samples, &distance);

        if ((overflow || distance >= 3 || distance <= -3) && *samples != previous)
            positionJumped.exchange (true);

        timeInSamples.exchange (*samples);
    }

    if (const auto ppq = position->getPpqPosition())
        ppqPosition.exchange (atStart (*ppq));

    if (const auto signature = position->getTimeSignature())
    {
        timeSigNumerator.exchange (signature->numerator);
        timeSigDenominator.exchange (signature->denominator);
    }

    const bool playing = position->getIsPlaying();
    isPlaying.exchange (playing);
    isRecording.exchange (position->getIsRecording());
    isLooping.exchange (position->getIsLooping());

    transportStarted.exchange (playing && ! wasPlaying);
    transportStopped.exchange (! playing && wasPlaying);
    wasPlaying = playing;
    storedBlockSamples = numSamples;
}

} // namespace zod
