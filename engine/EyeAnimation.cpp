/*
 * Turns the delay and reverb slider states into the eye's animated values and carries them from
 * the audio thread to the message thread. process reads each active device with readDelay or
 * readReverb, and computeFrame maps the summed readings onto eye ranges using the slider ranges
 * that rangesOf caches at construction. The resulting frame is written into the Exchange's
 * producer slot and published. On the message thread, getParameters consumes the newest frame and
 * writes its produced keys, or their defaults, into an EyeParameters set. Exchange rotates three
 * frames through one atomic word: an index in the low two bits, plus a flag bit for a fresh
 * publish.
 */
#include "engine/EyeAnimation.h"

#include "framework/HostTempo.h"

#include <cmath>
#include <string>

namespace
{
// readDelay treats a wet level at or below this as silence, so it gives a gain of exactly 0.
constexpr float offLevelDb = -200.0f;
// ringLevelDb clamps into [-48, 0] dB, so (level + 48) / 48 in computeFrame always lies in [0, 1].
constexpr float lowestRingDb = -48.0f;

juce::Range<float> rangeOf (const zod::parameters::ProcessorDescriptor& descriptor, int slider)
{
    // A slider index outside the descriptor falls back to [0, 1] instead of indexing past the
    // vector.
    if (slider < 0 || (size_t) slider >= descriptor.sliders.size())
        return { 0.0f, 1.0f };

    const auto& range = descriptor.sliders[(size_t) slider].range;
    return { range.start, range.end };
}

// a + (v - k start) (b - a) / (k end - k start); an empty range yields its nearer end.
float mapSum (float sum, juce::Range<float> range, float k, float a, float b) noexcept
{
    // k is how many values were summed: 4 for both delays' left and right times, 2 for one value
    // per delay, 1 for the reverb. The range is scaled to match. With a [0, 2000] time range and k
    // = 4, lo = 0 and span = 8000, so times = 4000 gives 0.28 + 4000 * 1.8 / 8000 = 1.18. When one
    // delay is inactive, its terms are absent and the sum sits lower in the scaled range.
    const float lo = k * range.getStart();
    const float span = k * range.getEnd() - lo;

    // NaN or infinite sums land on the start of the output range.
    if (! std::isfinite (sum))
        return a;
    if (span == 0.0f)
        return sum <= lo ? a : b;
    return a + (sum - lo) * (b - a) / span;
}

// Gain to dB, clamped into [-48, 0]. A gain of 0.5 gives about -6.02 dB; zero or negative gain
// gives -48 without taking a logarithm.
float ringLevelDb (float wetGain) noexcept
{
    const float level = wetGain > 0.0f ? juce::jmax (20.0f * std::log10 (wetGain), lowestRingDb) : lowestRingDb;
    return juce::jmin (level, 0.0f);
}
} // namespace

const char* EyeAnimation::keyName (Key key) noexcept
{
    static const char* const names[numKeys] = {
        "rotation_variation", "chroma_angle",         "chroma_intensity",   "wave_amplitude",
        "wave_speed",         "gradient_position",    "ring_1_opacity",     "ring_2_opacity",
        "wave_shift_variation", "torus_outer_radius", "color_hue_shift",    "line_blur_intensity",
        "line_width_variation", "noise_color_intensity"
    };

    // The names follow the Key enum order. A key outside it yields an empty string.
    return key >= 0 && key < numKeys ? names[key] : "";
}

//==============================================================================
void EyeAnimation::Exchange::publish() noexcept
{
    // Stores the producer's index with newBit set and takes back whatever index was in the slot.
    // That is either the previous frame the consumer never took, or the consumer's old frame after
    // a swap. Each of the three frames therefore has exactly one holder.
    const auto previous = published.exchange (producerIndex | newBit, std::memory_order_acq_rel);
    producerIndex = previous & indexMask;
}

const EyeAnimation::Frame& EyeAnimation::Exchange::consume() noexcept
{
    // Only the consumer clears the bit, so once seen it is still there at the exchange.
    if ((published.load (std::memory_order_acquire) & newBit) != 0)
        consumerIndex = published.exchange (consumerIndex, std::memory_order_acq_rel) & indexMask;

    // With nothing new, this returns the same frame as the last call. The producer never writes
    // the consumer's index, so the reference stays intact until the next consume.
    return frames[consumerIndex];
}

//==============================================================================
EyeAnimation::EyeAnimation (const KinoraConfiguration& configuration)
    : ranges (rangesOf (configuration))
{
}

EyeAnimation::Ranges EyeAnimation::rangesOf (const KinoraConfiguration& configuration)
{
    const auto& d = configuration.delay;
    const auto& r = configuration.reverb;

    Ranges result;
    // The left time's range serves for the sum of both sides' times; the right time's range is not
    // read.
    result.delayTime = rangeOf (d, delay::timeLeft);
    result.modDepth = rangeOf (d, delay::modDepth);
    result.modRate = rangeOf (d, delay::modRate);
    result.delayTone = rangeOf (d, delay::tone);
    result.size = rangeOf (r, reverb::size);
    result.length = rangeOf (r, reverb::length);
    result.character = rangeOf (r, reverb::character);
    result.distance = rangeOf (r, reverb::distance);
    result.stereo = rangeOf (r, reverb::stereo);
    result.reverbTone = rangeOf (r, reverb::tone);
    return result;
}

EyeAnimation::Frame EyeAnimation::computeFrame (const DelayReading* delayA,
                                                const DelayReading* delayB,
                                                const ReverbReading* reverb,
                                                const Ranges& ranges) noexcept
{
    // produced starts all false, so keys of inactive devices, and reverb keys without a reverb,
    // fall back to defaults.
    Frame frame;
    // A reading gone non-finite leaves its key at the default rather than passing NaN to the eye.
    auto produce = [&frame] (Key key, float value)
    {
        frame.values[(size_t) key] = value;
        frame.produced[(size_t) key] = std::isfinite (value);
    };

    // Sums over the active delays; a null reading adds nothing.
    float times = 0.0f, pans = 0.0f, feedbacks = 0.0f, depths = 0.0f, rates = 0.0f, tones = 0.0f;

    for (const auto* reading : { delayA, delayB })
    {
        if (reading == nullptr)
            continue;

        times += reading->leftMs + reading->rightMs;
        pans += reading->pan;
        feedbacks += reading->feedbackLeft + reading->feedbackRight;
        depths += reading->modDepth;
        rates += reading->modRate;
        tones += reading->tone;
    }

    // The two spans are single-precision differences on purpose (0.38 and 0.34999996).
    const float ring1Span = 0.88f - 0.5f;
    const float ring2Span = 0.65f - 0.3f;

    // Wet gain 1 gives 0 dB and opacity 0.5 + 0.38 = 0.88; gain 0 gives -48 dB and 0.5. Ring 2
    // likewise runs from 0.3 to 0.65.
    if (delayA != nullptr)
        produce (ring1Opacity, 0.5f + (ringLevelDb (delayA->wetGain) + 48.0f) / 48.0f * ring1Span);
    if (delayB != nullptr)
        produce (ring2Opacity, 0.3f + (ringLevelDb (delayB->wetGain) + 48.0f) / 48.0f * ring2Span);

    produce (rotationVariation, mapSum (times, ranges.delayTime, 4.0f, 0.28f, 2.08f));
    // Not range-mapped: pans summing to 0 give 2 * 2.7 * 0.25 + 1.3 = 2.65, and feedbacks summing
    // to 0 give chroma intensity 0.5.
    produce (chromaAngle, (pans + 2.0f) * 2.7f * 0.25f + 1.3f);
    produce (chromaIntensity, feedbacks * 2.75f * 0.25f + 0.5f);
    produce (waveAmplitude, mapSum (depths, ranges.modDepth, 2.0f, 0.0f, 0.08f));
    produce (waveSpeed, mapSum (rates, ranges.modRate, 2.0f, 0.0f, 0.44f));
    // The output range runs downwards: a tone sum at the range start gives 0.65 and at the end
    // 0.25. colorHueShift below falls the same way, from 0.9 to 0.78.
    produce (gradientPosition, mapSum (tones, ranges.delayTone, 2.0f, 0.65f, 0.25f));

    if (reverb != nullptr)
    {
        produce (waveShiftVariation, mapSum (reverb->size, ranges.size, 1.0f, 0.0f, 3.0f));
        produce (torusOuterRadius, mapSum (reverb->length, ranges.length, 1.0f, 0.24f, 0.48f));
        produce (colorHueShift, mapSum (reverb->character, ranges.character, 1.0f, 0.9f, 0.78f));
        produce (lineBlurIntensity, mapSum (reverb->distance, ranges.distance, 1.0f, 3.0f, 10.0f));
        produce (lineWidthVariation, mapSum (reverb->stereo, ranges.stereo, 1.0f, 0.02f, 0.045f));
        produce (noiseColorIntensity, mapSum (reverb->tone, ranges.reverbTone, 1.0f, 0.05f, 0.65f));
    }

    return frame;
}

namespace
{
// The first sample of a delay time in ms as the binding's time buffer gives it (interpolated sync
// lengths); the sliders involved move on by the whole block.
float firstTime (EyeAnimation::DelayBinding& binding, delay::Booleans syncOn, delay::Sliders freeTime,
                 delay::Sliders syncDivision, double bpm, int numSamples) noexcept
{
    // A negative block size is read as an empty block.
    const auto n = (size_t) juce::jmax (0, numSamples);

    // The free time is used when sync is off, or when the tempo is non-finite or below 20 bpm.
    if (! (std::isfinite (bpm) && bpm >= 20.0) || ! binding.getParameter (syncOn))
        return binding.getModulatedFirst (freeTime, n, 0);

    // A synced time in an empty block is 0 ms.
    if (n == 0)
        return 0.0f;

    const auto& factors = zod::parameters::sync_divisions::factors;
    const auto v = zod::parameters::detail::clampToFactorIndex (binding.getModulatedFirst (syncDivision, n, 0));
    const auto k = (size_t) std::floor (v);
    // Interpolates between adjacent factors: v = 2.5 gives factors[2] plus half the gap to
    // factors[3]. The last index takes its factor alone.
    const auto quarters = k + 1 < factors.size() ? factors[k] + (factors[k + 1] - factors[k]) * (v - (float) k) : factors[k];
    // 60000 / bpm is milliseconds per beat: 500 at 120 bpm, so a factor of 0.5 gives 250 ms.
    return quarters * (float) (60000.0 / bpm);
}
} // namespace

EyeAnimation::DelayReading EyeAnimation::readDelay (DelayBinding& binding, int numSamples, double hostBpm) noexcept
{
    const auto n = (size_t) juce::jmax (0, numSamples);
    const double bpm = zod::tempoOrDefault (hostBpm);

    auto read = [&binding, n] (delay::Sliders slider) { return binding.getModulatedFirst (slider, n, 0); };

    DelayReading reading;
    // The left time is read first, because a linked right time is built from it.
    reading.leftMs = firstTime (binding, delay::sync, delay::timeLeft, delay::timeLeftSync, bpm, numSamples);

    // Linked: the right time is the left time plus the offset slider.
    if (binding.getParameter (delay::linkTime))
        reading.rightMs = read (delay::timeOffset) + reading.leftMs;
    else
        reading.rightMs = firstTime (binding, delay::sync, delay::timeRight, delay::timeRightSync, bpm, numSamples);

    reading.pan = read (delay::pan);
    reading.feedbackLeft = read (delay::feedbackLeft);
    reading.feedbackRight = read (delay::feedbackRight);
    reading.modDepth = read (delay::modDepth);
    reading.modRate = read (delay::modRate);
    reading.tone = read (delay::tone);

    // The wet gain as the binding's dry/wet gains give it: the mix when linked, else the wet level
    // in dB as a gain, silent at or below the off level. The dry level is read too, so its ramp
    // moves on as it does in the device.
    const bool linked = binding.getParameter (delay::linkDryWet);
    const auto wet = read (linked ? delay::mix : delay::wet);
    read (delay::dry);
    // Unlinked wet levels are dB: -6 gives 10^-0.3 ≈ 0.501. The linked mix, or any reading from an
    // empty block, is used as it stands.
    reading.wetGain = linked || n == 0 ? wet : (wet > offLevelDb ? std::pow (10.0f, wet * 0.05f) : 0.0f);
    return reading;
}

EyeAnimation::ReverbReading EyeAnimation::readReverb (ReverbBinding& binding, int numSamples) noexcept
{
    const auto n = (size_t) juce::jmax (0, numSamples);
    auto read = [&binding, n] (reverb::Sliders slider) { return binding.getModulatedFirst (slider, n, 0); };

    ReverbReading reading;
    reading.size = read (reverb::size);
    reading.length = read (reverb::length);
    reading.character = read (reverb::character);
    reading.distance = read (reverb::distance);
    reading.stereo = read (reverb::stereo);
    reading.tone = read (reverb::tone);
    return reading;
}

void EyeAnimation::process (DelayBinding& delayA,
                            DelayBinding& delayB,
                            ReverbBinding& reverbBinding,
                            bool delaySectionOn,
                            bool reverbSectionOn,
                            int numSamples,
                            double hostBpm) noexcept
{
    DelayReading a, b;
    ReverbReading r;
    // A delay is read only when the section is on and its individualBypass parameter reads true.
    const bool aActive = delaySectionOn && delayA.getParameter (delay::individualBypass);
    const bool bActive = delaySectionOn && delayB.getParameter (delay::individualBypass);

    if (aActive)
        a = readDelay (delayA, numSamples, hostBpm);
    if (bActive)
        b = readDelay (delayB, numSamples, hostBpm);
    if (reverbSectionOn)
        r = readReverb (reverbBinding, numSamples);

    // The consumer never reads the producer's frame, so it can be overwritten in place before
    // publish.
    exchange.producerFrame() = computeFrame (aActive ? &a : nullptr, bActive ? &b : nullptr,
                                             reverbSectionOn ? &r : nullptr, ranges);
    exchange.publish();
}

Plugin::EyeParameters EyeAnimation::getParameters()
{
    Plugin::EyeParameters parameters;
    // Only produced keys overwrite the fresh defaults; the other keys keep the constructor's
    // values.
    applyFrame (exchange.consume(), parameters);
    return parameters;
}

void EyeAnimation::getParameters (Plugin::EyeParameters& parameters)
{
    struct Defaults
    {
        std::array<std::string, numKeys> names;
        std::array<float, numKeys> values {};
    };
    // The keys as strings made once, so that the look-ups allocate nothing.
    static const Defaults defaults = []
    {
        Defaults d;
        const Plugin::EyeParameters fresh;
        for (size_t k = 0; k < (size_t) numKeys; ++k)
        {
            d.names[k] = keyName ((Key) k);
            // Defaults come from a default-constructed EyeParameters. at throws if a key name were
            // missing from its map.
            d.values[k] = fresh.values.at (d.names[k]).value;
        }
        return d;
    }();

    const auto& frame = exchange.consume();
    // Every animated key is written: a key that stops being produced returns to its default
    // instead of keeping its last value.
    for (size_t k = 0; k < (size_t) numKeys; ++k)
        parameters.values[defaults.names[k]].value = frame.produced[k] ? frame.values[k] : defaults.values[k];
}

void EyeAnimation::applyFrame (const Frame& frame, Plugin::EyeParameters& parameters)
{
    for (int k = 0; k < numKeys; ++k)
        if (frame.produced[(size_t) k])
            parameters.values[keyName ((Key) k)].value = frame.values[(size_t) k];
}
