#include "engine/KinoraProcessor.h"

#include <cmath>
#include <utility>

KinoraProcessor::KinoraProcessor (juce::AudioProcessorValueTreeState& tree,
                                  const zod::synth::ModulationsConfiguration& configuration)
    : follower (tree)
{
    for (auto& v : channelValues)
        v.store (0.0f);

    // Never fewer buffers than the seven modulators and the level copy that the block step reads.
    outputBuffers.resize ((size_t) juce::jmax (configuration.numModulators + 1, followerLevelIndex + 1));
}

KinoraProcessor::~KinoraProcessor() = default;

void KinoraProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    for (auto& buffer : outputBuffers)
        buffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);

    follower.prepare (spec);

    for (auto& ramp : channelRamps)
        ramp.prepare (spec);
}

void KinoraProcessor::startAfresh() noexcept
{
    for (auto& v : channelValues)
        v.store (0.0f);
    for (auto& ramp : channelRamps)
        ramp.setCurrentAndTargetValue (0.0f);
    numInputSamples = 0;
    followerSamplesPending = 0;
}

void KinoraProcessor::setInputBlock (juce::dsp::AudioBlock<const float> block)
{
    auto& input = outputBuffers[followerIndex];
    followerSamplesPending = 0;
    numInputSamples = (int) juce::jmin (block.getNumSamples(), (size_t) input.getNumSamples());

    const auto numCopied = juce::jmin ((size_t) input.getNumChannels(), block.getNumChannels());

    for (size_t ch = 0; ch < numCopied; ++ch)
        juce::FloatVectorOperations::copy (input.getWritePointer ((int) ch), block.getChannelPointer (ch), numInputSamples);
}

void KinoraProcessor::generate (int numSamples)
{
    const auto n = juce::jlimit (0, outputBuffers[0].getNumSamples(), numSamples);

    for (int i = 0; i < numChannels; ++i)
    {
        auto& ramp = channelRamps[(size_t) i];
        auto& output = outputBuffers[(size_t) i];

        // One block long: the channel moves across this block from its previous value to the latest one.
        // An unfinished ramp of the previous block ends at its target here.
        if (ramp.getSampleRate() > 0.0)
            ramp.setRampLength ((float) ((double) n / ramp.getSampleRate()));
        ramp.reset();
        ramp.setTargetValue (channelValues[(size_t) i].load());

        auto values = ramp.fillBlock ((size_t) n);
        const auto numCopied = juce::jmin ((int) values.getNumChannels(), output.getNumChannels());

        for (int ch = 0; ch < numCopied; ++ch)
            juce::FloatVectorOperations::copy (output.getWritePointer (ch), values.getChannelPointer ((size_t) ch), n);
    }

    // The envelope runs every block; its levels and values only once something reads them (a destination
    // the follower moves, or the meter), since most sessions read neither.
    juce::dsp::AudioBlock<float> followerBlock (outputBuffers[followerIndex]);
    followerBlock = followerBlock.getSubBlock (0, (size_t) n);
    follower.processEnvelope (juce::dsp::ProcessContextReplacing<float> (followerBlock));
    followerSamplesPending = n;
}

void KinoraProcessor::finishFollower()
{
    const auto n = std::exchange (followerSamplesPending, 0);
    if (n == 0)
        return;

    auto& followerBuffer = outputBuffers[followerIndex];
    auto& levelBuffer = outputBuffers[followerLevelIndex];
    juce::dsp::AudioBlock<float> followerBlock (followerBuffer);
    followerBlock = followerBlock.getSubBlock (0, (size_t) n);
    const juce::dsp::ProcessContextReplacing<float> context (followerBlock);

    follower.envelopeToDecibels (context);

    const auto numLevelChannels = juce::jmin (followerBuffer.getNumChannels(), levelBuffer.getNumChannels());
    for (int ch = 0; ch < numLevelChannels; ++ch)
        levelBuffer.copyFrom (ch, 0, followerBuffer, ch, 0, juce::jmin (n, levelBuffer.getNumSamples()));

    follower.processAfterMeter (context);
}

juce::dsp::AudioBlock<float> KinoraProcessor::blockOf (int bufferIndex, int numSamples, int startSample)
{
    const bool valid = bufferIndex >= 0 && (size_t) bufferIndex < outputBuffers.size();
    jassert (valid);
    if (! valid)
        return {};

    if (bufferIndex >= followerIndex)
        finishFollower();

    auto& buffer = outputBuffers[(size_t) bufferIndex];
    const auto start = juce::jlimit (0, buffer.getNumSamples(), startSample);
    const auto length = juce::jlimit (0, buffer.getNumSamples() - start, numSamples);
    jassert (start == startSample && length == numSamples);

    return juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) start, (size_t) length);
}

juce::dsp::AudioBlock<float> KinoraProcessor::getModulationBlock (int modulatorIndex, int numSamples, int startSample)
{
    auto block = blockOf (modulatorIndex, numSamples, startSample);
    if (modulatorIndex >= 0 && (size_t) modulatorIndex < outputBuffers.size())
        outputBuffers[(size_t) modulatorIndex].setNotClear();
    return block;
}

juce::dsp::AudioBlock<float> KinoraProcessor::getFollowerLevelBlock (int numSamples)
{
    return blockOf (followerLevelIndex, numSamples, 0);
}

void KinoraProcessor::setChannelValue (int channel, float value)
{
    const bool valid = channel >= 0 && channel < numChannels;
    jassert (valid);
    if (valid && std::isfinite (value))
        channelValues[(size_t) channel].store (value);
}

float KinoraProcessor::getChannelValue (int channel) const
{
    const bool valid = channel >= 0 && channel < numChannels;
    jassert (valid);
    return valid ? channelValues[(size_t) channel].load() : 0.0f;
}
