/*
 * Turns channel values, written from any thread, into six per-sample ramp buffers. setInputBlock
 * copies the input into the follower's buffer. gridPointReached snapshots the values at offsets of
 * the coming block. generate writes the ramps and runs the envelope. The first read of buffer 6 or
 * 7 through blockOf then completes the follower's decibel levels and values. The ramp state
 * carries over between calls, so a grid step may span a block boundary. Only channel 0 of each
 * ramp is computed, and the other channels copy it.
 */
#include "engine/KinoraProcessor.h"

#include "framework/zod_dsp/VectorFill.h"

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

    // A block holds at most one grid point every gridStep samples.
    gridPoints.resize ((size_t) spec.maximumBlockSize / (size_t) movement::gridStep + 2);
    numGridPoints = 0;
    // Any ramp in flight is ended at its target, so the first block after prepare starts flat.
    rampFrom = rampTo;
    rampSamplesDone = movement::gridStep;
}

void KinoraProcessor::startAfresh() noexcept
{
    for (auto& v : channelValues)
        v.store (0.0f);
    rampFrom.fill (0.0f);
    rampTo.fill (0.0f);
    rampSamplesDone = movement::gridStep;
    numGridPoints = 0;
    numInputSamples = 0;
    followerSamplesPending = 0;
}

void KinoraProcessor::setInputBlock (juce::dsp::AudioBlock<const float> block)
{
    auto& input = outputBuffers[followerIndex];
    followerSamplesPending = 0;
    // Input longer than the buffer is cut to the buffer's length, and input channels beyond the
    // buffer's count are not copied.
    numInputSamples = (int) juce::jmin (block.getNumSamples(), (size_t) input.getNumSamples());

    const auto numCopied = juce::jmin ((size_t) input.getNumChannels(), block.getNumChannels());

    for (size_t ch = 0; ch < numCopied; ++ch)
        juce::FloatVectorOperations::copy (input.getWritePointer ((int) ch), block.getChannelPointer (ch), numInputSamples);
}

void KinoraProcessor::generate (int numSamples)
{
    // A request above the buffers' size fills only that many samples.
    const auto n = juce::jlimit (0, outputBuffers[0].getNumSamples(), numSamples);

    // From each grid point on, the channels move towards that point's values; a sample's value depends
    // only on where it lies on the grid, never on how the blocks cut it.
    int done = 0;
    for (int j = 0; j < numGridPoints; ++j)
    {
        const auto& point = gridPoints[(size_t) j];
        // Offsets outside 0 .. n are clamped. A point at or past n breaks out before its values
        // become the target, and numGridPoints is cleared after the loop.
        const auto at = juce::jlimit (done, n, point.offset);
        fillRamps (done, at);
        done = at;
        if (at >= n)
            break;

        rampFrom = rampTo;
        rampTo = point.values;
        rampSamplesDone = 0;
    }
    fillRamps (done, n);
    numGridPoints = 0;

    for (int i = 0; i < numChannels; ++i)
    {
        auto& output = outputBuffers[(size_t) i];
        for (int ch = 1; ch < output.getNumChannels(); ++ch)
            juce::FloatVectorOperations::copy (output.getWritePointer (ch), output.getReadPointer (0), n);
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
    // The exchange clears the pending count first, so the conversion runs once per generated block
    // however many reads follow.
    const auto n = std::exchange (followerSamplesPending, 0);
    if (n == 0)
        return;

    auto& followerBuffer = outputBuffers[followerIndex];
    auto& levelBuffer = outputBuffers[followerLevelIndex];
    juce::dsp::AudioBlock<float> followerBlock (followerBuffer);
    followerBlock = followerBlock.getSubBlock (0, (size_t) n);
    const juce::dsp::ProcessContextReplacing<float> context (followerBlock);

    // Order matters here. The decibels are copied into buffer 7 before processAfterMeter maps
    // buffer 6 in place to 0 .. 1.
    follower.envelopeToDecibels (context);

    const auto numLevelChannels = juce::jmin (followerBuffer.getNumChannels(), levelBuffer.getNumChannels());
    for (int ch = 0; ch < numLevelChannels; ++ch)
        levelBuffer.copyFrom (ch, 0, followerBuffer, ch, 0, juce::jmin (n, levelBuffer.getNumSamples()));

    follower.processAfterMeter (context);
}

void KinoraProcessor::fillRamps (int start, int end)
{
    const auto count = end - start;
    if (count <= 0)
        return;

    constexpr auto step = movement::gridStep;
    const auto alreadyDone = rampSamplesDone;
    // For example, gridStep 64 with 60 samples done and a count of 10 gives 4 ramp samples that
    // reach the target; the other 6 hold it.
    const auto ramped = juce::jmin (count, step - alreadyDone);

    for (int i = 0; i < numChannels; ++i)
    {
        auto* out = outputBuffers[(size_t) i].getWritePointer (0) + start;
        const auto from = rampFrom[(size_t) i], to = rampTo[(size_t) i];
        int k = 0;

        // The k-th sample of a grid step is from + (to - from) * k / gridStep; the step's last one is to.
        if (from != to && ramped > 0)
        {
            const auto delta = (to - from) / (float) step;
            for (; k < ramped; ++k)
            {
                // position counts from 1, so the step's first sample already moves away from
                // 'from' and the last lands exactly on 'to'.
                const auto position = alreadyDone + k + 1;
                out[k] = position == step ? to : from + delta * (float) position;
            }
        }

        zod::dsp::fillValues (out + k, to, (size_t) (count - k));
    }

    // Capped at gridStep to mark a finished step, so later calls only hold the target.
    rampSamplesDone = juce::jmin (step, alreadyDone + count);
}

void KinoraProcessor::gridPointReached (int offset)
{
    if ((size_t) numGridPoints >= gridPoints.size())
        return;

    auto& point = gridPoints[(size_t) numGridPoints++];
    point.offset = offset;
    // The values are snapshotted now, so later setChannelValue writes only affect later points.
    for (size_t i = 0; i < point.values.size(); ++i)
        point.values[i] = channelValues[i].load();
}

juce::dsp::AudioBlock<float> KinoraProcessor::blockOf (int bufferIndex, int numSamples, int startSample)
{
    const bool valid = bufferIndex >= 0 && (size_t) bufferIndex < outputBuffers.size();
    jassert (valid);
    if (! valid)
        return {};

    // Indexes 6 and 7 read the follower, which must first be finished for this block.
    if (bufferIndex >= followerIndex)
        finishFollower();

    auto& buffer = outputBuffers[(size_t) bufferIndex];
    const auto start = juce::jlimit (0, buffer.getNumSamples(), startSample);
    const auto length = juce::jlimit (0, buffer.getNumSamples() - start, numSamples);
    // In release builds the range is clamped; debug builds assert that the request fit.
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
    // Non-finite values are ignored, so a NaN or infinity never enters a ramp.
    if (valid && std::isfinite (value))
        channelValues[(size_t) channel].store (value);
}

float KinoraProcessor::getChannelValue (int channel) const
{
    const bool valid = channel >= 0 && channel < numChannels;
    jassert (valid);
    return valid ? channelValues[(size_t) channel].load() : 0.0f;
}
