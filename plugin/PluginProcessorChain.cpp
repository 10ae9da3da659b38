// The block step: gain staging, metering, the device chain in its routing and order, the fade a
// routing change or a restore makes, dry/wet, output gain and limiter.
#include "plugin/PluginProcessor.h"

#include "devices/OnePassMix.h"
#include "framework/zod_dsp/Levels.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#if KV_RTSAN
 #include <sanitizer/rtsan_interface.h>
#endif

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using zod::dsp::levels::decibelsToGain;

void toGains (juce::dsp::AudioBlock<float> decibels) noexcept
{
    if (decibels.getNumChannels() == 0 || decibels.getNumSamples() == 0)
        return;

    // A settled gain repeats its value: the conversion runs only where the value moves.
    auto* values = decibels.getChannelPointer (0);
    auto lastDecibels = values[0];
    auto lastGain = decibelsToGain (lastDecibels);
    values[0] = lastGain;

    const auto n = decibels.getNumSamples();
    size_t i = 1;
#if defined(__SSE2__)
    // The settled stretch four values at a time, up to the first group where the value moves (or is
    // not a number, which never equals itself); the loop below takes it from there.
    const auto settled = _mm_set1_ps (lastDecibels), gains = _mm_set1_ps (lastGain);
    for (; i + 4 <= n; i += 4)
    {
        if (_mm_movemask_ps (_mm_cmpneq_ps (_mm_loadu_ps (values + i), settled)) != 0)
            break;
        _mm_storeu_ps (values + i, gains);
    }
#endif
    for (; i < n; ++i)
    {
        if (values[i] != lastDecibels)
        {
            lastDecibels = values[i];
            lastGain = decibelsToGain (lastDecibels);
        }
        values[i] = lastGain;
    }
}

// Every channel of the block times channel 0 of the gain block.
void multiplyBy (juce::dsp::AudioBlock<float> block, juce::dsp::AudioBlock<const float> gain) noexcept
{
    if (gain.getNumChannels() == 0)
        return;

    const auto n = (int) juce::jmin (block.getNumSamples(), gain.getNumSamples());


    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        juce::FloatVectorOperations::multiply (block.getChannelPointer (ch), gain.getChannelPointer (0), n);
}

// multiplyBy for a block that comes out of the chain's own arithmetic: such a block holds no subnormal
// number (the audio thread flushes them to zero), so x * 1 is x itself and a settled unity gain, the
// usual case, needs no pass. A block straight from the host must go through multiplyBy.
void multiplyByComputed (juce::dsp::AudioBlock<float> block, juce::dsp::AudioBlock<const float> gain) noexcept
{
    if (gain.getNumChannels() == 0)
        return;

    const auto* g = gain.getChannelPointer (0);
    const auto n = juce::jmin (block.getNumSamples(), gain.getNumSamples());
    int differs = 0;
    for (size_t i = 0; i < n; ++i)
        differs |= g[i] != 1.0f ? 1 : 0;
    if (differs != 0)
        multiplyBy (block, gain);
}

// A host's NaN or infinite sample is silence: it would otherwise stay in every recursive state
// downstream. Finite samples, however loud, pass as they are.
void silenceNonFinite (juce::dsp::AudioBlock<float> block) noexcept
{
    constexpr float largest = std::numeric_limits<float>::max();

    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* samples = block.getChannelPointer (ch);
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            if (! (std::abs (samples[i]) <= largest))
                samples[i] = 0.0f;
    }
}

int routingOf (int value) noexcept { return juce::jlimit (0, 3, value); }

// The eye's parameter sets are read one value a block (getModulatedFirst): their ramps render a
// single sample, whatever the host's block size.
juce::dsp::ProcessSpec oneValueSpec (juce::dsp::ProcessSpec spec) noexcept
{
    spec.maximumBlockSize = 1;
    return spec;
}

int deviceOrderOf (float value) noexcept
{
    return std::isfinite (value) ? juce::jlimit (0, general::numDeviceOrders - 1, (int) value) : 0;
}
} // namespace

void PluginAudioProcessor::prepare (const juce::dsp::ProcessSpec& spec)
{
    sectionDryWet.prepare (spec);

    eyeDelayAParameters.prepare (oneValueSpec (spec));
    eyeDelayBParameters.prepare (oneValueSpec (spec));
    eyeReverbParameters.prepare (oneValueSpec (spec));

    delayA.prepare (spec);
    delayB.prepare (spec);
    reverb.prepare (spec);

    for (auto& buffer : deviceBuffers)
        buffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);

    routingFade.prepare (spec);
    routingFade.setCurrentAndTargetValue (1.0f);

    modulationManager.prepare (spec);
    modulationManager.setModulationReplaceParameter (true);

    for (auto* meter : { &inputMeter, &outputMeter, &followerMeter })
    {
        meter->prepare (spec);
        meter->setAttackTime (0.0f);
        meter->setReleaseTime (10.0f);
    }

    limiter.prepare (spec);

    generalParameters.prepare (spec);
    virodudiProcessor->setSampleRate (spec.sampleRate);
    virodudiProcessor->reserveRecordingRoom (spec.sampleRate, (int) juce::jmin (spec.maximumBlockSize, (juce::uint32) std::numeric_limits<int>::max()));

    globalOnDryWet.prepare (spec);
    chainInputFades = false;
    globalDryWet.prepare (spec);

    compensationGain.prepare (spec);

    // The devices start empty here, so a change still pending (the state set before the first block)
    // needs no fade: the first blocks simply fade in.
    takePendingStateAtOnce();

    preparedChannels = (int) spec.numChannels;
    preparedBlockSize = (int) juce::jmin (spec.maximumBlockSize, (juce::uint32) std::numeric_limits<int>::max());
    offlineRenderDue = offlineRollDue = true;
    prepared = true;
}

PluginAudioProcessor::HostTransport PluginAudioProcessor::hostTransportIn (int numSamples) const
{
    auto* playHead = getPlayHead();
    if (playHead == nullptr)
        return {};
    const auto position = playHead->getPosition();
    if (! position.hasValue() || ! position->getIsPlaying())
        return {};
    // A pre-roll before the timeline's start (Ardour's latency pre-roll, rounded up to its block size)
    // counts as stopped: a render from the start then starts afresh at the timeline's start, whatever the
    // host's block size. The host may hold its sample position at 0 there while its position in quarters
    // runs from below 0.
    const auto ppq = position->getPpqPosition();
    const auto samples = position->getTimeInSamples();
    const auto bpm = position->getBpm();
    double before = 0.0, tick = 0.0;
    if (samples.hasValue() && *samples < 0)
        before = -(double) *samples;
    else if (ppq.hasValue() && *ppq < 0.0)
    {
        const auto rate = getPreparedSpec().sampleRate;
        const bool timed = bpm.hasValue() && *bpm > 0.0 && rate > 0.0;
        before = timed ? -*ppq * 60.0 / *bpm * rate : std::numeric_limits<double>::infinity();
        // A host's quarters come rounded to its ticks: Ardour 7's to 1/1920 of a quarter, up to 6.25
        // samples either way at 120 bpm.
        tick = timed ? 60.0 / *bpm * rate / 1920.0 : 0.0;
    }
    // The timeline's start, to the nearest sample, a half rounded down whatever the rounding of the
    // quarters: at the block's start it rolls; inside it, the part before runs stopped.
    const auto start = std::floor (before + 0.5 - 1.0e-6);
    if (! (start >= 1.0))
        return { true, 0 };
    // Held samples and a start within a tick of the block's end: the block ends at the start, the host
    // having ended its pre-roll there (Ardour 7 ends it with a block of its own, whatever its block size).
    if (start < (double) numSamples && ! (start >= (double) numSamples - tick))
        return { false, (int) start };
    return {};
}

void PluginAudioProcessor::startOfflineRender()
{
    // The host's render thread is no real-time thread offline: this step may allocate and wait, outside
    // the sanitizer's checks.
#if KV_RTSAN
    __rtsan::ScopedDisabler disabler;
#endif
    startAfresh();
}

void PluginAudioProcessor::prepareUnchanged()
{
    if (! prepared.load() || ! (stateChangeStarted.load() || stateChangeFading || heldSettingsWaiting()))
        return;

    startAfresh();
    offlineRenderDue = offlineRollDue = true;
}

void PluginAudioProcessor::startAfresh()
{
    const auto& spec = getPreparedSpec();

    forgetTransport();

    // Every parameter set rests on the values the parameters hold now, as after a state load.
    delayA.parameters.forceUpdate();
    delayB.parameters.forceUpdate();
    reverb.forceUpdate();
    generalParameters.forceUpdate();
    eyeDelayAParameters.forceUpdate();
    eyeDelayBParameters.forceUpdate();
    eyeReverbParameters.forceUpdate();
    kinoraProcessor->getFollower().parameters.forceUpdate();
    if (assignationManager != nullptr)
        for (auto* assignation : assignationManager->assignationParameters)
            if (assignation != nullptr)
                assignation->forceUpdate();
    virodudiProcessor->startAfresh();

    // The rest as a first prepare leaves it.
    sectionDryWet.prepare (spec);
    eyeDelayAParameters.prepare (oneValueSpec (spec));
    eyeDelayBParameters.prepare (oneValueSpec (spec));
    eyeReverbParameters.prepare (oneValueSpec (spec));
    delayA.startAfresh();
    delayB.startAfresh();
    reverb.startAfresh (spec);
    for (auto& buffer : deviceBuffers)
        buffer.clear();

    routingFade.prepare (spec);
    routingFade.setCurrentAndTargetValue (1.0f);

    kinoraProcessor->startAfresh();
    modulationManager.prepare (spec);
    modulationManager.setModulationReplaceParameter (true);

    for (auto* meter : { &inputMeter, &outputMeter, &followerMeter })
    {
        meter->prepare (spec);
        meter->setAttackTime (0.0f);
        meter->setReleaseTime (10.0f);
    }

    limiter.prepare (spec);
    generalParameters.prepare (spec);
    globalOnDryWet.prepare (spec);
    chainInputFades = false;
    globalDryWet.prepare (spec);

    compensationGain.setRampLength (0.1f);
    compensationGain.setCurrentAndTargetValue (0.0f);
    compensationGain.prepare (spec);

    takePendingStateAtOnce();
    editorValuesComputed = true;
}

void PluginAudioProcessor::takePendingStateAtOnce()
{
    stateChangeStarted = false;
    stateChangeFading = false;
    samplesWaitedAtBottom = 0;
    keepOrAnswerWithKeptValues();
    modulationManager.setAssignationsHeld (false);
    takeHeldDeviceSettings();
    generalParameters.takeHeldForcedValues();
    generalParameters.consumeChoiceChanged (general::routing);
    appliedRouting = routingOf (generalParameters.getParameter (general::routing));
    appliedDeviceOrder = deviceOrderOf (generalParameters.getParameter (general::deviceOrder));
}

void PluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudio (buffer, false);
}

void PluginAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudio (buffer, true);
}

void PluginAudioProcessor::processAudio (juce::AudioBuffer<float>& buffer, bool bypassedByHost) noexcept
{
    hostBypassed = bypassedByHost;
    const auto numSamples = buffer.getNumSamples();
    const auto numBufferChannels = buffer.getNumChannels();

    // Outputs without an input hold whatever the host left in them; a mono input feeds both outputs.
    for (int ch = getTotalNumInputChannels(); ch < numBufferChannels; ++ch)
        buffer.clear (ch, 0, numSamples);

    if (getMainBusNumInputChannels() == 1 && getMainBusNumOutputChannels() == 2 && numBufferChannels >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    if (! prepared.load() || preparedBlockSize <= 0)
        return;

    // Only the prepared channels have state and buffers; a host that sends more gets silence there.
    const auto numChannels = juce::jmin (numBufferChannels, preparedChannels);
    for (int ch = numChannels; ch < numBufferChannels; ++ch)
        buffer.clear (ch, 0, numSamples);

    auto whole = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) juce::jmax (0, numChannels));

    if (! isNonRealtime())
    {
        offlineRenderDue = offlineRollDue = true;
        processPart (whole, numSamples, false);
        return;
    }

    // Offline, a rolling block that reaches over the timeline's start runs in two parts: the one before it
    // as stopped, the render starting afresh where the rest begins.
    const auto transport = hostTransportIn (numSamples);
    if (transport.timelineStart > 0)
    {
        const auto before = (size_t) juce::jmin (transport.timelineStart, numSamples);
        startOfflineRenderIfDue (false);
        processPart (whole.getSubBlock (0, before), (int) before, false);
        startOfflineRenderIfDue (true);
        processPart (whole.getSubBlock (before), numSamples - (int) before, true);
        return;
    }

    startOfflineRenderIfDue (transport.rolling);
    processPart (whole, numSamples, false);
}

void PluginAudioProcessor::startOfflineRenderIfDue (bool rolling)
{
    if (offlineRenderDue || (rolling && offlineRollDue))
        startOfflineRender();
    offlineRenderDue = false;
    offlineRollDue = ! rolling;
}

void PluginAudioProcessor::processPart (juce::dsp::AudioBlock<float> part, int numSamples, bool fromTimelineStart)
{
    storePlayheadInformation (numSamples, fromTimelineStart);

    juce::ScopedNoDenormals noDenormals;

    if (part.getNumChannels() == 0 || numSamples <= 0)
        return;

    // A block longer than prepared runs in pieces of at most the prepared size.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
        processChunk (part.getSubBlock ((size_t) start, (size_t) juce::jmin (preparedBlockSize, numSamples - start)), start);
}

void PluginAudioProcessor::processChunk (juce::dsp::AudioBlock<float> block, int offsetInBlock)
{
    const auto n = block.getNumSamples();

    // Off and settled: the block stays exactly as the host gave it.
    auto& globalOn = globalOnDryWet.mix;
    globalOn.setTargetValue (generalParameters.getParameter (general::bypass) && ! hostBypassed ? 1.0f : 0.0f);
    if (globalOn.getTargetValue() == 0.0f)
        chainInputFades = true;
    if (globalOn.getTargetValue() == 0.0f && ! globalOn.isSmoothing())
        return;

    followOpenEditors();
    const bool editorShown = editorValuesComputed;

    // A restore or a preset load: what the chain plays with (the settings the parameters already hold
    // and the assignments) stays as it was until the fade has silenced the chain; the fade's turn, at
    // the bottom, comes before this block's modulations are made. A state change that starts after
    // the look for one writes its values only once the block has kept its copy (keepingValues).
    keepingValues.store (true);
    if (stateChangeStarted.exchange (false) || heldSettingsWaiting())
        stateChangeFading = true;
    if (auto* hook = valuesKeptHook.load (std::memory_order_acquire))
        hook (valuesKeptHookContext.load (std::memory_order_acquire));
    keepOrAnswerWithKeptValues();
    answerKeptWhileChangeStarts (true);
    keepingValues.store (false, std::memory_order_release);
    // The gains read their parameters only now: a restore or a preset load that a host makes while
    // blocks run may already have set them, and until the fade's bottom they answer as they were.
    auto inputGain = generalParameters.getSmoothParameterBuffer (general::inputGain).fillBlock (n);
    auto outputGain = generalParameters.getSmoothParameterBuffer (general::outputGain).fillBlock (n);
    toGains (inputGain);
    toGains (outputGain);
    updateRoutingFade ((int) n);
    modulationManager.setAssignationsHeld (stateChangeFading);
    if (! stateChangeFading)
        appliedDeviceOrder = deviceOrderOf (generalParameters.getParameter (general::deviceOrder));

    silenceNonFinite (block);
    globalOnDryWet.pushDrySamples (block);

    multiplyBy (block, inputGain);
    if (editorShown)
        feedMeter (inputMeter, block);

    // The movement's steps on its grid inside this block, after the fade's bottom and before the
    // modulations they move are made.
    virodudiProcessor->update ((int) n, offsetInBlock);

    kinoraProcessor->setInputBlock (block);
    modulationManager.generateModulations ((int) n);

    // Follower meter: -72 .. 0 dB shown as 0 .. 1, mapped on the fly (the level block is read nowhere else).
    if (editorShown)
        feedMeter (followerMeter, kinoraProcessor->getFollowerLevelBlock ((int) n), [] (float dB)
        {
            // The vector clip's own order: the upper bound first, then the lower.
            const auto upper = dB < 0.0f ? dB : 0.0f;
            return ((upper > -72.0f ? upper : -72.0f) + 72.0f) * (1.0f / 72.0f);
        });

    globalDryWet.pushDrySamples (block);

    // Switched off, the chain stands still where it is; on again, it resumes there. Its input fades with
    // the switch on the way out and back in, so the tapes and the reverb stop and resume on silence and
    // hold no cut to come back as an echo. (The fade-in after a prepare starts from empty tapes.)
    const bool onFading = globalOn.isSmoothing();
    auto onGain = onFading ? globalOn.fillBlock (n) : juce::dsp::AudioBlock<float>();
    if (onFading && chainInputFades)
        multiplyBy (block, onGain);
    if (! globalOn.isSmoothing())
        chainInputFades = false;

    const bool inputThrough = generalParameters.getParameter (general::inputThrough);
    reverb.setInputThrough (inputThrough);
    delayA.setInputThrough (inputThrough);
    delayB.setInputThrough (inputThrough);

    // A section that is switched off still runs while its fade lasts.
    auto sectionIsActive = [this] (general::Booleans sectionSwitch)
    {
        if (generalParameters.getParameter (sectionSwitch))
            return true;
        generalParameters.updateSmoothParameterBuffer (sectionSwitch);
        return generalParameters.getSmoothBooleanBuffer (sectionSwitch).isSmoothing();
    };
    const bool delaySectionActive = sectionIsActive (general::delayBypass);
    const bool reverbSectionActive = sectionIsActive (general::reverbBypass);

    generalParameters.updateSmoothParameterBuffer (general::delayBypass);
    generalParameters.updateSmoothParameterBuffer (general::reverbBypass);
    auto delayGain = generalParameters.getSmoothBooleanBuffer (general::delayBypass).fillBlock (n);
    auto reverbGain = generalParameters.getSmoothBooleanBuffer (general::reverbBypass).fillBlock (n);

    auto fade = routingFade.fillBlock (n);
    multiplyByComputed (block, fade);

    processDeviceGroups (block, delayGain, reverbGain, { delaySectionActive, delaySectionActive, reverbSectionActive });

    multiplyByComputed (block, fade);

    if (onFading)
        globalOnDryWet.mixWetSamples (block, onGain, true);
    else
        globalOnDryWet.mixWetSamples (block);
    auto mixGain = generalParameters.getSmoothParameterBuffer (general::mix).fillBlock (n);
    if (! mixInOnePass (globalDryWet, block, juce::dsp::AudioBlock<const float> (globalDryWet.dryBuffer).getSubBlock (0, (size_t) juce::jmax (0, globalDryWet.numDrySamples)), mixGain))
        globalDryWet.mixWetSamples (block, mixGain, true);
    multiplyByComputed (block, outputGain);

    limiter.process (juce::dsp::ProcessContextReplacing<float> (block), generalParameters.getParameter (general::limiter));

    if (editorShown)
        feedMeter (outputMeter, block);

    if (editorShown)
        eyeAnimation.process (eyeDelayAParameters, eyeDelayBParameters, eyeReverbParameters,
                              generalParameters.getParameter (general::delayBypass),
                              generalParameters.getParameter (general::reverbBypass), (int) n, bpm.load());

    answerKeptWhileChangeStarts (false);
    lastProcessedBlockTime.store (nowMilliseconds());
}

void PluginAudioProcessor::updateRoutingFade (int numSamples)
{
    // The new routing applies only once the chain has faded out completely, so the switch cannot click.
    if (routingFade.getTargetValue() == 0.0f)
    {
        // A restore or a preset load reaches the audio thread in parts: a parameter it changes may
        // start the fade before the settings are handed over, which raise the flag again. What is
        // raised while the chain fades out is applied at the bottom with the rest, in this one fade.
        generalParameters.consumeChoiceChanged (general::routing);
        if (routingFade.isSmoothing())
            return;

        // A state change that started since the block's look is taken in this fade, its values
        // answered as kept from here (the rest of the block is silent anyway).
        keepingValues.store (true);
        if (stateChangeStarted.exchange (false))
        {
            stateChangeFading = true;
            keepOrAnswerWithKeptValues();
        }

        // A host's load runs beside the blocks and can outlast the fade out: the chain waits here,
        // silent, until the whole state is in (every load that overlaps it), rather than fade in on
        // part of it and out again.
        if (stateChangeFading && stateChangesInProgress.load() > 0 && samplesWaitedAtBottom < (int) routingFade.getSampleRate())
        {
            keepingValues.store (false, std::memory_order_release);
            samplesWaitedAtBottom += numSamples;
            return;
        }
        samplesWaitedAtBottom = 0;

        stateChangeFading = false;
        keepOrAnswerWithKeptValues();
        keepingValues.store (false, std::memory_order_release);
        // The General settings of a restore or a preset load ramp to their new values from here (the
        // dry signal still sounds), or rest on them at once without a fade. The routing flag their
        // hand-over raises belongs to this fade.
        const bool generalRestored = generalParameters.takeHeldForcedValues (routingFade.getRampLengthInSamples() > 0);
        generalParameters.consumeChoiceChanged (general::routing);
        appliedRouting = routingOf (generalParameters.getParameter (general::routing));
        appliedDeviceOrder = deviceOrderOf (generalParameters.getParameter (general::deviceOrder));
        // After a restore or a preset load nothing of the old sound may follow the fade; a plain
        // routing change lets pre-delayed and reflected input drain.
        const bool restored = takeHeldDeviceSettings() || generalRestored;
        for (auto* device : devices)
            restored ? device->silence() : device->reset();
        routingFade.setTargetValue (1.0f);
        return;
    }

    // Every raised flag fades, also when the routing stays, and so does every restore and preset load:
    // the devices must not carry the old settings' echoes and tails into the new ones.
    if (! routingFade.isSmoothing() && (generalParameters.consumeChoiceChanged (general::routing) || stateChangeFading))
        routingFade.setTargetValue (0.0f);
}

void PluginAudioProcessor::keepOrAnswerWithKeptValues() noexcept
{
    auto apply = [this] (auto& set)
    {
        set.answerWithKeptValues (stateChangeFading);
        if (! stateChangeFading)
            set.keepValues();
    };
    apply (generalParameters);
    apply (delayA.parameters);
    apply (delayB.parameters);
    apply (reverb.parameters);
    if (assignationManager != nullptr)
        for (auto* assignation : assignationManager->assignationParameters)
            apply (*assignation);
}

void PluginAudioProcessor::answerKeptWhileChangeStarts (bool blockRuns) noexcept
{
    // A restore or a preset load that starts on another thread while this block runs leaves the rest
    // of the block on the values it began with; the next block holds them through the fade. The
    // assignments too: the block's modulations, and those the next block keeps for the fade, come from
    // the sources, minima and maxima of before the load.
    const auto* flag = blockRuns ? &stateChangeStarted : nullptr;
    generalParameters.answerKeptWhileRaised (flag);
    delayA.parameters.answerKeptWhileRaised (flag);
    delayB.parameters.answerKeptWhileRaised (flag);
    reverb.parameters.answerKeptWhileRaised (flag);
    if (assignationManager != nullptr)
        for (auto* assignation : assignationManager->assignationParameters)
            assignation->answerKeptWhileRaised (flag);
}

bool PluginAudioProcessor::heldSettingsWaiting() const noexcept
{
    return generalParameters.hasHeldForcedValues() || delayA.parameters.hasHeldForcedValues()
           || delayB.parameters.hasHeldForcedValues() || reverb.parameters.hasHeldForcedValues();
}

bool PluginAudioProcessor::takeHeldDeviceSettings() noexcept
{
    const bool a = delayA.parameters.takeHeldForcedValues();
    const bool b = delayB.parameters.takeHeldForcedValues();
    const bool c = reverb.parameters.takeHeldForcedValues();
    return a || b || c;
}

void PluginAudioProcessor::processDeviceGroups (juce::dsp::AudioBlock<float> block,
                                                juce::dsp::AudioBlock<float> delayGain,
                                                juce::dsp::AudioBlock<float> reverbGain,
                                                const std::array<bool, 3>& sectionActive)
{
    const auto n = block.getNumSamples();
    const auto numChannels = block.getNumChannels();

    const int b0 = appliedRouting & 1;
    const int b1 = (appliedRouting >> 1) & 1;
    const int groupSizes[3] = { (b1 + 1) * b0 + 1, (1 - b0) * b1 + 1, 1 };
    const int numGroups = (b0 ^ 3) - b1;

    const auto& order = general::sDeviceOrders[(size_t) appliedDeviceOrder];

    int position = 0;
    int largestActiveCount = 0;

    for (int group = 0; group < numGroups; ++group)
    {
        std::array<bool, 3> placeActive {};
        int activeCount = 0;

        // Every device of the group works on its own copy of the block, which itself stays untouched
        // while they run: it is the dry signal.
        std::array<size_t, 3> placeDevice {};
        std::array<juce::dsp::AudioBlock<float>, 3> placeBlock;
        for (int place = 0; place < groupSizes[group]; ++place)
        {
            placeDevice[(size_t) place] = (size_t) order[(size_t) position++];
            auto& work = deviceBuffers[(size_t) place];
            placeBlock[(size_t) place] = juce::dsp::AudioBlock<float> (work)
                                             .getSubsetChannelBlock (0, juce::jmin (numChannels, (size_t) work.getNumChannels()))
                                             .getSubBlock (0, juce::jmin (n, (size_t) work.getNumSamples()));
            placeBlock[(size_t) place].copyFrom (block);
        }

        // The two built-in delays side by side run as a pair: neither's block depends on the other's.
        const bool delayPair = groupSizes[group] == 2 && placeDevice[0] + placeDevice[1] == 1 && sectionActive[0]
                               && sectionActive[1] && devices[0] == builtInDevices[0].get() && devices[1] == builtInDevices[1].get();
        if (delayPair)
            KinoraDelay::processPair (placeDevice[0] == 0 ? delayA : delayB, placeBlock[0],
                                      placeDevice[0] == 0 ? delayB : delayA, placeBlock[1]);

        for (int place = 0; place < groupSizes[group]; ++place)
        {
            const auto d = placeDevice[(size_t) place];
            auto deviceBlock = placeBlock[(size_t) place];

            if (sectionActive[d])
            {
                auto sectionGain = d == 2 ? reverbGain : delayGain;
                if (! delayPair)
                    devices[d]->process (juce::dsp::ProcessContextReplacing<float> (deviceBlock));
                if (! mixInOnePass (sectionDryWet, deviceBlock, block, sectionGain))
                {
                    sectionDryWet.pushDrySamples (block);
                    sectionDryWet.mixWetSamples (deviceBlock, sectionGain, true);
                }
            }

            placeActive[(size_t) place] = sectionActive[d] && (d == 2 || ! devices[d]->isBypassed());
            activeCount += placeActive[(size_t) place] ? 1 : 0;
        }

        if (activeCount == 0)
            continue;

        block.clear();
        for (int place = 0; place < groupSizes[group]; ++place)
        {
            if (! placeActive[(size_t) place])
                continue;

            auto& work = deviceBuffers[(size_t) place];
            block.add (juce::dsp::AudioBlock<float> (work)
                           .getSubsetChannelBlock (0, juce::jmin (numChannels, (size_t) work.getNumChannels()))
                           .getSubBlock (0, juce::jmin (n, (size_t) work.getNumSamples())));
        }

        largestActiveCount = juce::jmax (largestActiveCount, activeCount);
    }

    applyCompensation (block, largestActiveCount);
}

void PluginAudioProcessor::applyCompensation (juce::dsp::AudioBlock<float> block, int largestActiveCount)
{
    const auto gain = compensationGains[(size_t) (juce::jlimit (1, 3, largestActiveCount) - 1)];

    if (gain != compensationGain.getTargetValue())
    {
        compensationGain.setRampLength (0.1f);
        compensationGain.reset();
        compensationGain.setTargetValue (gain);
    }

    multiplyByComputed (block, compensationGain.fillBlock (block.getNumSamples()));
}

void PluginAudioProcessor::feedMeter (MeterDataSource& meter, juce::dsp::AudioBlock<const float> block)
{
    feedMeter (meter, block, [] (float x) { return x; });
}

template <typename Transform>
void PluginAudioProcessor::feedMeter (MeterDataSource& meter, juce::dsp::AudioBlock<const float> block, Transform&& transform)
{
    const auto numChannels = juce::jmin ((int) block.getNumChannels(), preparedChannels);
    const auto numSamples = block.getNumSamples();
    float level = 0.0f;

    // The meter's envelope step inline, its state in a register.
    auto& envelope = meter.getEnvelope();
    const bool rms = envelope.isRms();
    const auto attack = envelope.getAttackCoefficient(), release = envelope.getReleaseCoefficient();

    int firstScalarChannel = 0;
   #if defined(__SSE2__)
    // Two channels run side by side in two lanes: the same operations on each, so the same results.
    if (numChannels == 2 && numSamples > 0)
    {
        const auto* left = block.getChannelPointer (0);
        const auto* right = block.getChannelPointer (1);
        const auto attacks = _mm_set1_ps (attack), releases = _mm_set1_ps (release);
        const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        auto state = _mm_setr_ps (envelope.getState (0), envelope.getState (1), 0.0f, 0.0f);
        for (size_t i = 0; i < numSamples; ++i)
        {
            auto x = _mm_unpacklo_ps (_mm_set_ss (transform (left[i])), _mm_set_ss (transform (right[i])));
            x = rms ? _mm_mul_ps (x, x) : _mm_and_ps (x, magnitude);
            const auto rising = _mm_cmpgt_ps (x, state);
            const auto coefficient = _mm_or_ps (_mm_and_ps (rising, attacks), _mm_andnot_ps (rising, releases));
            state = _mm_add_ps (x, _mm_mul_ps (coefficient, _mm_sub_ps (state, x)));
        }
        float states[4];
        _mm_storeu_ps (states, state);
        envelope.setState (0, states[0]);
        envelope.setState (1, states[1]);
        level = rms ? std::sqrt (states[1]) : states[1];
        firstScalarChannel = 2;
    }
   #endif

    for (int ch = firstScalarChannel; ch < numChannels && numSamples > 0; ++ch)
    {
        const auto* samples = block.getChannelPointer ((size_t) ch);
        auto state = envelope.getState (ch);
        if (rms)
            for (size_t i = 0; i < numSamples; ++i)
            {
                const auto x = transform (samples[i]);
                state = zod::dsp::Ballistics<float>::step (state, x * x, attack, release);
            }
        else
            for (size_t i = 0; i < numSamples; ++i)
                state = zod::dsp::Ballistics<float>::step (state, std::abs (transform (samples[i])), attack, release);
        envelope.setState (ch, state);
        level = rms ? std::sqrt (state) : state;
    }

    meter.value.store (level);
}
