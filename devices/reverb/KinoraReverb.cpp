#include "devices/reverb/KinoraReverb.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "devices/DeviceSections.h"
#include "devices/OnePassMix.h"
#include "framework/ZodPluginProcessor.h"
#include "framework/zod_dsp/Samples.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const ReverbSection& reverbSectionOf (juce::AudioProcessorValueTreeState& tree)
{
    if (auto* sections = DeviceSections::of (tree))
        return sections->getReverbSection();

    jassertfalse;
    static const ReverbSection unbound;
    return unbound;
}

using zod::dsp::finiteOrSilent;

// The tails' size for a "Size" of 0 ... 1: 0 ... 0.72.
float tailSizeOf (float size) noexcept { return size * 0.9f * 0.8f; }

// The network's room scale for a tail size.
double roomScaleOf (double tailSize) noexcept { return std::pow (25.0, tailSize) * 0.2; }

// The network's detune sweep depth in ms for a tail size.
double networkDetuneDepthOf (double tailSize) noexcept { return std::min (tailSize * 2.0, 1.0) * 4.8 + 0.3; }

// The hall's all-passes' sweep depth in ms.
constexpr double hallDetuneDepthMs = 2.5;

juce::dsp::AudioBlock<float> viewOf (juce::AudioBuffer<float>& buffer, size_t numChannels, size_t numSamples) noexcept
{
    return juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, numChannels).getSubBlock (0, numSamples);
}

// values[i] = toValue (values[i]); a run of equal inputs reuses one result.
template <typename Fn>
void mapRuns (float* values, size_t n, Fn&& toValue) noexcept
{
    float lastIn = std::numeric_limits<float>::quiet_NaN(), lastOut = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        if (! (values[i] == lastIn))
        {
            lastIn = values[i];
            lastOut = toValue (lastIn);
        }
        values[i] = lastOut;
    }
}

// The two tails blended by character, the right side widened against the left by stereo, then the
// tail against the reflections by distance (0.3 ... 1): one pass with each step's own arithmetic.
void blendStereoTails (float* __restrict left, float* __restrict right, const float* __restrict networkLeft,
                       const float* __restrict networkRight, const float* __restrict earlyLeft,
                       const float* __restrict earlyRight, const float* __restrict character,
                       const float* __restrict stereo, const float* __restrict distance, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
    {
        const auto a = character[i], w = stereo[i];
        const auto l = left[i] * a + networkLeft[i] * (1.0f - a);
        auto r = right[i] * a + networkRight[i] * (1.0f - a);
        r = r * w + l * (1.0f - w);
        const auto g = distance[i] * 0.7f + 0.3f;
        left[i] = l * g + earlyLeft[i] * (1.0f - g);
        right[i] = r * g + earlyRight[i] * (1.0f - g);
    }
}

// Puts a new T in place of the object: made in zeroed memory, as the members of a new instance are
// (its memory comes zeroed), so that a member its constructor leaves alone starts at 0 here too.
template <typename T>
void makeAnew (T& object)
{
    const auto alignment = juce::jmax (alignof (T), sizeof (void*));
    const auto bytes = (sizeof (T) + alignment - 1) / alignment * alignment;
    auto* raw = std::aligned_alloc (alignment, bytes);
    if (raw == nullptr)
    {
        object = T();
        return;
    }
    std::memset (raw, 0, bytes);
    auto* fresh = new (raw) T();
    object = std::move (*fresh);
    fresh->~T();
    std::free (raw);
}

void copyBlock (juce::dsp::AudioBlock<float> destination, juce::dsp::AudioBlock<const float> source) noexcept
{
    for (size_t ch = 0; ch < destination.getNumChannels(); ++ch)
        juce::FloatVectorOperations::copy (destination.getChannelPointer (ch), source.getChannelPointer (ch),
                                           (int) destination.getNumSamples());
}
} // namespace

KinoraReverb::KinoraReverb (juce::AudioProcessorValueTreeState& tree)
    : parameters (reverbSectionOf (tree), tree, nullptr, {}, zod::ZodPluginProcessor::modulationManagerOf (tree))
{
    inputFade.setCurrentAndTargetValue (1.0f);
    setUpTails();

    shelf.setType (zod::dsp::SVFType::highShelf);

    // The response view may ask before the first block: show the settings the parameters hold.
    auto current = [this] (reverb::Sliders slider, float fallback)
    {
        auto* p = parameters.getSliderParameter (slider);
        return p != nullptr ? p->get() : fallback;
    };
    auto& highCut = outputFilters.getFilter (FilterCascade::Stage::highCut);
    auto& lowCut = outputFilters.getFilter (FilterCascade::Stage::lowCut);
    shelf.setGain (current (reverb::shelfGain, 0.0f));
    shelf.setCutoffFrequency (current (reverb::shelfFreq, 20000.0f));
    highCut.setCutoffFrequency (current (reverb::hiFreq, 22000.0f));
    lowCut.setCutoffFrequency (current (reverb::loFreq, 20.0f));
    for (auto* filter : { &shelf, &highCut, &lowCut })
        filter->update();
}

void KinoraReverb::setUpTails()
{
    hall.setRoomValue (50.0);
    hall.setDampHi (7500.0);
    hall.setDampLo (20.0);
    hall.setDetuneDepth (hallDetuneDepthMs);
    hall.setLongestRoomValue (Tarsk::HallVerb<2, 4, 2>::roomValueOf (tailSizeOf (1.0f)), hallDetuneDepthMs);
    hall.setDetuneSpeed (0.25);

    network.setRoomScale (1.0);
    network.setLongestRoomScale (roomScaleOf ((double) tailSizeOf (1.0f))); // "Size" at its top
    network.setLongestDetuneDepth (networkDetuneDepthOf (tailSizeOf (1.0f)));
    network.setHoldGain (1.022);
    network.requestUpdate();
    network.setDampHi (5000.0);
    network.setDampLo (80.0);
    network.setDetuneDepth (5.0);
    network.setDetuneSpeed (0.25);
}

KinoraReverb::~KinoraReverb() = default;

void KinoraReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    const auto numChannels = (int) spec.numChannels;
    const auto blockSize = (int) spec.maximumBlockSize;

    const juce::dsp::ProcessSpec tailSpec { spec.sampleRate, 4096, 2 };
    hall.prepare (tailSpec);
    network.MixableEffectBase::prepare (tailSpec);

    // Parameter blocks and the input fade are read on their first channel only, whatever the block has.
    const juce::dsp::ProcessSpec controlSpec { spec.sampleRate, spec.maximumBlockSize, 1 };
    parameters.prepare (controlSpec);

    earlyBuffer.setSize (numChannels, blockSize);
    networkBuffer.setSize (numChannels, blockSize);
    tailBuffer.setSize (numChannels, blockSize);
    earlySizeBuffer.setSize (1, blockSize);

    outputFilters.prepare (spec);
    ducker.prepare (spec);
    ducker.setRelease (200.0f);
    ducker.setGainMeterActive (false); // nothing here shows how far the tail is ducked

    duckMix.prepare (spec);
    distanceMix.prepare (spec);

    // "predelay" reaches 500 ms; the line holds that, and a sample for the all-pass.
    preDelay.prepare (numChannels, (int) std::ceil (spec.sampleRate * 0.5) + 2);

    shelf.prepare (spec);

    early.prepare (spec);

    inputFade.prepare (controlSpec);

    freezeFade.prepare ({ spec.sampleRate, spec.maximumBlockSize, 1 });
    freezeFade.setCurrentAndTargetValue (lengthIsAtTop() ? 0.0f : 1.0f);

    graphLfos.clear();
    for (int k = 1; k <= numGraphLfos; ++k)
    {
        auto* lfo = graphLfos.add (new zod::dsp::LfoWrapper<float>());
        lfo->prepare (spec);
        auto& oscillator = lfo->getOscillator();
        oscillator.prepare (spec);
        oscillator.setBipolar (false);
        oscillator.setShape (zod::dsp::MultiLfo<float>::sine);
        const auto rate = (float) k * 0.05f + 0.05f;
        oscillator.getPhase().setFrequency (rate);
        oscillator.getPhase().setIncrement ((float) (rate / spec.sampleRate));
    }

    preparedChannels = numChannels;
    preparedBlockSize = blockSize;
}

void KinoraReverb::reset()
{
    hall.clear();
    network.reset();
}

void KinoraReverb::silence()
{
    reset();
    preDelay.clear();
    early.clear();
    outputFilters.resetState();
    shelf.resetState();
}

void KinoraReverb::startAfresh (const juce::dsp::ProcessSpec& spec)
{
    // The tails and the reflections made anew: their modulation starts at its first phase.
    inputFade.setCurrentAndTargetValue (1.0f);
    makeAnew (hall);
    makeAnew (network);
    makeAnew (early);
    setUpTails();
    networkSize = -1.0;
    networkRoomScale = 1.0;
    prepare (spec);
}

void KinoraReverb::forceUpdate()
{
    parameters.forceUpdate();
}

void KinoraReverb::setInputThrough (bool on) noexcept
{
    inputFade.setTargetValue (on ? 1.0f : 0.0f);
}

void KinoraReverb::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    auto block = context.getOutputBlock();
    if (preparedChannels <= 0 || preparedBlockSize <= 0 || block.getNumChannels() == 0)
        return;

    // Channels beyond the prepared count pass unchanged; longer blocks go in prepared-size pieces.
    block = block.getSubsetChannelBlock (0, juce::jmin (block.getNumChannels(), (size_t) preparedChannels));
    for (size_t start = 0; start < block.getNumSamples(); start += (size_t) preparedBlockSize)
    {
        const auto n = juce::jmin ((size_t) preparedBlockSize, block.getNumSamples() - start);
        processChunk (block.getSubBlock (start, n), (int) start);
    }
}

bool KinoraReverb::lengthIsAtTop() const noexcept
{
    const auto& sliders = parameters.getDescriptor().sliders;
    if ((size_t) reverb::length >= sliders.size())
        return false;
    return parameters.getParameter (reverb::length) >= sliders[(size_t) reverb::length].range.end;
}

void KinoraReverb::processChunk (juce::dsp::AudioBlock<float> input, int startSample) noexcept
{
    const auto n = input.getNumSamples();
    const auto numChannels = input.getNumChannels();

    // Channel 0 of each block carries the modulated values.
    Controls c;
    c.length = parameters.getModulated (reverb::length, n, startSample);
    c.size = parameters.getModulated (reverb::size, n, startSample);
    c.distance = parameters.getModulated (reverb::distance, n, startSample);
    c.loFreq = parameters.getModulated (reverb::loFreq, n, startSample);
    c.hiFreq = parameters.getModulated (reverb::hiFreq, n, startSample);
    c.preDelayMs = parameters.getModulated (reverb::predelay, n, startSample);
    c.tone = parameters.getModulated (reverb::tone, n, startSample);
    c.character = parameters.getModulated (reverb::character, n, startSample);
    c.stereo = parameters.getModulated (reverb::stereo, n, startSample);
    c.shelfGain = parameters.getModulated (reverb::shelfGain, n, startSample);
    c.shelfFreq = parameters.getModulated (reverb::shelfFreq, n, startSample);
    c.duck = parameters.getModulated (reverb::duck, n, startSample);
    c.outputGain = parameters.getModulated (reverb::gain, n, startSample);

    auto fade = inputFade.fillBlock (n);

    if (graphShown)
    {
        graphValues.preDelay.store (c.preDelayMs.getSample (0, 0), std::memory_order_relaxed);
        graphValues.length.store (c.length.getSample (0, 0), std::memory_order_relaxed);
        graphValues.size.store (c.size.getSample (0, 0), std::memory_order_relaxed);
    }

    const bool hold = lengthIsAtTop();
    hall.setHold (hold);
    network.setHold (hold);

    Paths paths { viewOf (networkBuffer, numChannels, n), viewOf (tailBuffer, numChannels, n), viewOf (earlyBuffer, numChannels, n) };
    feedPaths (input, paths, fade.getChannelPointer (0), c.preDelayMs.getChannelPointer (0), hold);
    runTails (paths, c);
    blendTails (paths, c);
    duckAndFilter (input, paths.tail, c);
    const auto wetGain = mixDryAndWet (input, paths.tail, c.outputGain);

    if (graphShown)
        showGraph (n, wetGain);
}

void KinoraReverb::feedPaths (juce::dsp::AudioBlock<float> input, Paths& paths, const float* fadeGains,
                              const float* preDelayMs, bool hold) noexcept
{
    const auto n = input.getNumSamples();
    const auto numChannels = input.getNumChannels();

    // The input, made safe in place, enters the network path through the fade.
    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        auto* in = input.getChannelPointer (ch);
        auto* out = paths.network.getChannelPointer (ch);
        for (size_t i = 0; i < n; ++i)
        {
            const auto x = finiteOrSilent (in[i]);
            in[i] = x;
            out[i] = x * fadeGains[i];
        }
    }

    paths.earlyFed = applyPreDelay (paths.network, preDelayMs);

    copyBlock (paths.tail, paths.network);
    if (! paths.earlyFed) // fed reflections only write their block
        copyBlock (paths.early, paths.network);

    // A held reverb is a freeze: the tails keep what they hold and their input fades out.
    freezeFade.setTargetValue (hold ? 0.0f : 1.0f);
    if (freezeFade.isSmoothing() || freezeFade.getTargetValue() != 1.0f)
    {
        const auto* freeze = freezeFade.fillBlock (n).getChannelPointer (0);
        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            juce::FloatVectorOperations::multiply (paths.network.getChannelPointer (ch), freeze, (int) n);
            juce::FloatVectorOperations::multiply (paths.tail.getChannelPointer (ch), freeze, (int) n);
        }
    }
}

void KinoraReverb::runTails (Paths& paths, Controls& c) noexcept
{
    const auto n = paths.tail.getNumSamples();

    // Room size of the reflections (9 ... 137), then the tails' size (0 ... 0.72) in place.
    auto* sizes = c.size.getChannelPointer (0);
    auto* earlySizes = earlySizeBuffer.getWritePointer (0);
    for (size_t i = 0; i < n; ++i)
    {
        earlySizes[i] = (sizes[i] * 0.8f + 0.05f) * 160.0f + 1.0f;
        sizes[i] = tailSizeOf (sizes[i]);
    }

    early.process (juce::dsp::ProcessContextReplacing<float> (paths.early), viewOf (earlySizeBuffer, 1, n), paths.earlyFed);

    runNetwork (paths.network, sizes, c.length.getChannelPointer (0));

    hall.process (juce::dsp::ProcessContextReplacing<float> (paths.tail), c.size.getSingleChannelBlock (0),
                  c.length.getSingleChannelBlock (0), c.loFreq.getSingleChannelBlock (0), c.hiFreq.getSingleChannelBlock (0));
}

void KinoraReverb::blendTails (Paths& paths, Controls& c) noexcept
{
    const auto n = paths.tail.getNumSamples();
    const auto numChannels = paths.tail.getNumChannels();
    const auto& tail = paths.tail;
    const auto* a = c.character.getChannelPointer (0);
    const auto* w = c.stereo.getChannelPointer (0);
    auto* d = c.distance.getChannelPointer (0);
    if (numChannels == 2 && distanceMix.dryBuffer.getNumChannels() >= 2 && n <= (size_t) distanceMix.dryBuffer.getNumSamples())
    {
        // The reflections stay untouched in their own buffer until here: they are the dry signal.
        blendStereoTails (tail.getChannelPointer (0), tail.getChannelPointer (1), paths.network.getChannelPointer (0),
                          paths.network.getChannelPointer (1), paths.early.getChannelPointer (0), paths.early.getChannelPointer (1),
                          a, w, d, n);
        return;
    }

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        auto* t = tail.getChannelPointer (ch);
        const auto* net = paths.network.getChannelPointer (ch);
        for (size_t i = 0; i < n; ++i)
            t[i] = t[i] * a[i] + net[i] * (1.0f - a[i]);
    }

    if (numChannels >= 2)
    {
        const auto* left = tail.getChannelPointer (0);
        auto* right = tail.getChannelPointer (1);
        for (size_t i = 0; i < n; ++i)
            right[i] = right[i] * w[i] + left[i] * (1.0f - w[i]);
    }

    for (size_t i = 0; i < n; ++i)
        d[i] = d[i] * 0.7f + 0.3f;
    if (! mixInOnePass (distanceMix, tail, paths.early, c.distance.getSingleChannelBlock (0)))
    {
        distanceMix.pushDrySamples (paths.early);
        distanceMix.mixWetSamples (tail, c.distance.getSingleChannelBlock (0), true);
    }
}

void KinoraReverb::duckAndFilter (juce::dsp::AudioBlock<float> input, juce::dsp::AudioBlock<float> tail, Controls& c) noexcept
{
    const auto n = tail.getNumSamples();
    const auto numChannels = tail.getNumChannels();

    // Ducking: the tail gives way to the device's own input. The filters below leave the input alone,
    // so the ducker's gain envelopes step inside their loop, where the recursions overlap.
    auto* amount = c.duck.getChannelPointer (0);
    ducker.setThreshold (amount[0] * -48.0f);
    for (size_t i = 0; i < n; ++i)
        amount[i] = juce::jmin (amount[i] * 10.0f, 1.0f);
    const bool ducking = ducker.beginBlock (tail, juce::dsp::AudioBlock<const float> (input));
    auto* envelopes = ducking ? ducker.pendingEnvelopes() : nullptr;

    // The shelf takes its settings every controlInterval samples; where the cascade's updates fall on
    // the same samples, it runs in the cascade's loop.
    static_assert (controlInterval == FilterCascade::updateInterval);
    if (numChannels != 2
        || ! outputFilters.processThenShelf (tail.getChannelPointer (0), tail.getChannelPointer (1), (int) n,
                                             c.tone.getChannelPointer (0), c.loFreq.getChannelPointer (0), c.hiFreq.getChannelPointer (0),
                                             shelf, c.shelfGain.getChannelPointer (0), c.shelfFreq.getChannelPointer (0), envelopes))
    {
        outputFilters.process (tail.getChannelPointer (0), numChannels >= 2 ? tail.getChannelPointer (1) : nullptr, (int) n,
                               c.tone.getChannelPointer (0), c.loFreq.getChannelPointer (0), c.hiFreq.getChannelPointer (0));
        applyShelf (tail, c.shelfGain.getChannelPointer (0), c.shelfFreq.getChannelPointer (0));
        if (envelopes != nullptr)
            envelopes->run ((int) n);
    }

    duckMix.pushDrySamples (tail);
    if (ducking)
        ducker.endBlock (tail);
    else
        ducker.process (juce::dsp::ProcessContextReplacing<float> (tail), juce::dsp::AudioBlock<const float> (input));
    if (! mixInOnePass (duckMix, tail, viewOf (duckMix.dryBuffer, numChannels, n), c.duck.getSingleChannelBlock (0)))
        duckMix.mixWetSamples (tail, c.duck.getSingleChannelBlock (0), true);
}

float KinoraReverb::mixDryAndWet (juce::dsp::AudioBlock<float> input, juce::dsp::AudioBlock<float> tail,
                                  juce::dsp::AudioBlock<float> outputGain) noexcept
{
    const auto n = input.getNumSamples();
    const auto numChannels = input.getNumChannels();

    // Dry and wet gains, channel 0 only (the one read here): linked, wet = "Mix" and dry = 1 - wet;
    // otherwise each level in decibels, silent at or below offDb.
    const bool linked = parameters.getParameter (reverb::linkDryWet);
    auto wetGain = parameters.getModulated (linked ? reverb::mix : reverb::wet, n, 0);
    auto dryGain = parameters.getModulated (reverb::dry, n, 0); // read when linked too, so its ramp advances
    auto* dry = dryGain.getChannelPointer (0);
    auto* wet = wetGain.getChannelPointer (0);
    if (linked)
    {
        for (size_t i = 0; i < n; ++i)
            dry[i] = 1.0f - wet[i];
    }
    else
    {
        auto toGain = [] (float dB) { return dB > offDb ? std::pow (10.0f, dB * 0.05f) : 0.0f; };
        mapRuns (dry, n, toGain);
        mapRuns (wet, n, toGain);
    }
    // One pass per channel: dry, plus wet, times the output gain when the levels are linked.
    const float* g = nullptr;
    if (linked)
    {
        auto* gains = outputGain.getChannelPointer (0);
        mapRuns (gains, n, [] (float dB) { return dB > -200.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f; });
        g = gains;
    }
    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        auto* out = input.getChannelPointer (ch);
        const auto* t = tail.getChannelPointer (ch);
        if (g != nullptr)
            for (size_t i = 0; i < n; ++i)
                out[i] = (out[i] * dry[i] + t[i] * wet[i]) * g[i];
        else
            for (size_t i = 0; i < n; ++i)
                out[i] = out[i] * dry[i] + t[i] * wet[i];
    }
    return wet[0];
}

void KinoraReverb::showGraph (size_t n, float wetGain) noexcept
{
    // The graph shows each block's first value only: each LFO gives its first sample, then all of them
    // move on over the rest of the block together.
    zod::dsp::Phase<float>* phases[numGraphLfos];
    size_t numPhases = 0;
    for (int k = 0; k < graphLfos.size(); ++k)
    {
        auto* lfo = graphLfos.getUnchecked (k);
        const auto value = lfo->generateFirstValue (n > 0 ? 1 : 0);
        if (lfo->getBuffer().getNumChannels() > 0 && n > 0 && k < numGraphLfos)
            graphValues.lfo[(size_t) k].store (value, std::memory_order_relaxed);
        if (n > 0 && numPhases < (size_t) numGraphLfos)
            phases[numPhases++] = &lfo->getOscillator().getPhase();
    }
    zod::dsp::advancePhasesTogether (phases, numPhases, n > 0 ? n - 1 : 0);
    graphValues.wet.store (wetGain, std::memory_order_relaxed);
}

bool KinoraReverb::applyPreDelay (juce::dsp::AudioBlock<float> path, const float* delayMs) noexcept
{
    const auto toSamples = (float) (sampleRate * 0.001);
    const auto maxDelay = (float) preDelay.getMaximumDelayInSamples();

    const auto numChannels = juce::jmin ((int) path.getNumChannels(), preDelay.getNumChannels());
    const auto n = path.getNumSamples();
    auto delayAt = [&] (size_t i)
    {
        auto delay = delayMs[i] * toSamples;
        if (! (delay > 0.0f))
            delay = 0.0f;
        else if (delay > maxDelay)
            delay = maxDelay;
        return delay;
    };

    // Channels are independent: each runs a whole stretch of one delay setting at a time. In stereo the
    // reflections' input filter takes each frame as it leaves, in the same loop.
    const auto feedEarly = numChannels == 2 && early.takesStereoFeed (n);
    auto feed = feedEarly ? early.beginStereoFeed() : EarlyReflections::StereoFeed {};
    for (size_t start = 0; start < n;)
    {
        const auto delay = delayAt (start);
        auto end = start + 1;
        while (end < n && delayAt (end) == delay)
            ++end;
        preDelay.setDelay (delay);

        auto* left = path.getChannelPointer (0) + start;
        if (feedEarly)
            preDelay.processStereoRun (left, path.getChannelPointer (1) + start, (int) (end - start),
                                       [&feed] (float l, float r) noexcept { feed.push (l, r); });
        else if (numChannels == 2)
            preDelay.processStereoRun (left, path.getChannelPointer (1) + start, (int) (end - start));
        else
            for (int ch = 0; ch < numChannels; ++ch)
                preDelay.processRun (ch, path.getChannelPointer ((size_t) ch) + start, (int) (end - start));
        start = end;
    }
    if (feedEarly)
        early.endStereoFeed (feed);
    return feedEarly;
}

void KinoraReverb::runNetwork (juce::dsp::AudioBlock<float> path, const float* tailSize, const float* lengthMs) noexcept
{
    // A one-channel block feeds both sides and keeps the right output.
    auto* left = path.getChannelPointer (0);
    auto* right = path.getNumChannels() >= 2 ? path.getChannelPointer (1) : left;

    const auto n = path.getNumSamples();
    for (size_t i = 0; i < n; i += (size_t) controlInterval)
    {
        const auto s = (double) tailSize[i];
        if (! (s == networkSize)) // the same size gives the same scale: skip the pow
        {
            networkSize = s;
            networkRoomScale = roomScaleOf (s);
        }
        network.setLengthMs (lengthMs[i]);
        network.setRoomScale (networkRoomScale);
        network.setHoldGain (std::min (s * 12.0, 1.0) * 0.006 + 1.016);
        network.requestUpdate();
        network.setDetuneDepth (networkDetuneDepthOf (s));

        network.process (left + i, right + i, (int) std::min ((size_t) controlInterval, n - i));
    }
}

void KinoraReverb::applyShelf (juce::dsp::AudioBlock<float> tail, const float* gainDb, const float* frequency) noexcept
{
    const auto numChannels = juce::jmin ((int) tail.getNumChannels(), 2);
    const auto n = tail.getNumSamples();

    for (size_t i = 0; i < n; i += (size_t) controlInterval)
    {
        shelf.setGain (gainDb[i]);
        shelf.setCutoffFrequency (frequency[i]);
        shelf.update();

        const auto count = juce::jmin ((size_t) controlInterval, n - i);
        if (numChannels == 2)
            zod::dsp::SVF<float>::processStereo (shelf, nullptr, tail.getChannelPointer (0) + i, tail.getChannelPointer (1) + i, count);
        else
            for (int ch = 0; ch < numChannels; ++ch)
                shelf.processBlock (ch, tail.getChannelPointer ((size_t) ch) + i, count);
    }
}

void KinoraReverb::getFilterMagnitudes (float* magnitudes, std::complex<float>* points, int count)
{
    if (magnitudes == nullptr || count <= 0)
        return;

    if (points == nullptr)
    {
        std::fill (magnitudes, magnitudes + count, 0.0f);
        return;
    }

    magnitudeScratch.resize ((size_t) count);

    // Each filter's settings are atomics; a view drawn mid-update may mix two consecutive updates.
    shelf.computeMagnitudes (magnitudes, points, count);
    using Stage = FilterCascade::Stage;
    const zod::dsp::SVF<float>* others[] = { &outputFilters.getFilter (Stage::highCut), &outputFilters.getFilter (Stage::lowCut),
                                             &outputFilters.getFilter (Stage::tiltLow), &outputFilters.getFilter (Stage::tiltHigh) };
    for (const auto* filter : others)
    {
        filter->computeMagnitudes (magnitudeScratch.data(), points, count);
        juce::FloatVectorOperations::add (magnitudes, magnitudeScratch.data(), count);
    }
}
