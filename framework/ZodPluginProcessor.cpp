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
    {
        prepareUnchanged();
        return;
    }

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
    startedFromTimelineStart = false;
    ppqSamplesCounted = -1;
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

    bool samplesJumped = false;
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

        if ((overflow || distance >= 3 || distance <= -3) && *samples != previous && ! startedFromTimelineStart)
        {
            positionJumped.exchange (true);
            samplesJumped = true;
        }

        timeInSamples.exchange (*samples);
    }

    const bool playing = position->getIsPlaying();
    if (const auto ppq = position->getPpqPosition())
        ppqPosition.exchange (steadyQuarters (atStart (*ppq), playing, samplesJumped, numSamples));
    else
        ppqSamplesCounted = -1;

    if (const auto signature = position->getTimeSignature())
    {
        timeSigNumerator.exchange (signature->numerator);
        timeSigDenominator.exchange (signature->denominator);
    }

    isPlaying.exchange (playing);
    isRecording.exchange (position->getIsRecording());
    isLooping.exchange (position->getIsLooping());

    transportStarted.exchange (playing && ! wasPlaying);
    transportStopped.exchange (! playing && wasPlaying);
    wasPlaying = playing;
    storedBlockSamples = numSamples;
    // Where a part from the timeline's start began is the plug-in's reckoning from the host's quarters
    // (its samples held at 0 there), a sample or a few from the host's own: the next block's position
    // is taken as it comes, no jump.
    startedFromTimelineStart = fromTimelineStart;
}

double ZodPluginProcessor::steadyQuarters (double reported, bool playing, bool samplesJumped, int numSamples) noexcept
{
    // Within this many quarters of the count, the host's position is the count's, rounded or cut
    // differently; further off, the host moved (a loop, a locate) and is followed.
    constexpr double tolerance = 1.0 / 256.0;

    const auto tempo = bpm.load();
    const auto rate = getSampleRate();
    const bool counting = ppqSamplesCounted >= 0 && playing && wasPlaying && ! samplesJumped && tempo == ppqAnchorTempo
                          && tempo > 0.0 && rate > 0.0 && std::isfinite (reported);
    auto result = reported;
    if (counting)
    {
        const auto counted = ppqAnchor + (double) ppqSamplesCounted * tempo / (60.0 * rate);
        if (std::abs (counted - reported) <= tolerance)
            result = counted;
        else
            ppqSamplesCounted = 0;
    }
    else
    {
        ppqSamplesCounted = 0;
    }

    if (ppqSamplesCounted == 0)
    {
        ppqAnchor = reported;
        ppqAnchorTempo = tempo;
    }
    ppqSamplesCounted = playing ? ppqSamplesCounted + juce::jmax (0, numSamples) : -1;
    return result;
}

} // namespace zod
