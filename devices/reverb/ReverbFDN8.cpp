/*
 * The setters turn percentages, milliseconds and hertz into delays, damping coefficients, LFO
 * increments and gains, and raise updateFlag where the room must be reworked. initialize sizes the
 * line ring from the longest room asked for and the detune ring from the deepest sweep, then
 * replays each line's stored delay. setLineDelay and wrapLineReads keep every read offset tied to
 * the write position, while extendDetuneMirror widens the detune ring's copied region as the sweep
 * deepens.
 */
#include "devices/reverb/ReverbFDN8.h"
#include "devices/reverb/ReverbFDN8Wide.h"
#include "framework/zod_dsp/ProcessorFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The network's settings, its rings and their mirrors. The frame it runs is in ReverbFDN8Frame.cpp,
// the delays and gains that follow the room in ReverbFDN8Room.cpp.

namespace Tarsk
{
// Each pair's LFO starts a quarter pi further on; pair 4 lands on pi, which wrapPhase turns into
// -pi. The damping filters run at the default rate until initialize.
ReverbFDN8::ReverbFDN8()
{
    using namespace RivedAre::ReverbAlgo;
    for (size_t k = 0; k < (size_t) numPairs; ++k)
    {
        lineDelayMs[k][0] = leftBaseMs[k];
        lineDelayMs[k][1] = rightBaseMs[k];
        detuneOffset[k] = wrapPhase ((float) k * pi / 4.0f);
    }
    setDetuneDepth (0.0);
    setDetuneSpeed (1.0);
    for (auto& f : highDamping)
        f = OnePoleFilter (OnePoleFilter::Type::lowPass, 1000.0);
    for (auto& f : lowDamping)
        f = OnePoleFilter (OnePoleFilter::Type::highPass, 1000.0);
    syncDampingLanes();
    setWideKernelAllowed (true);
}

void ReverbFDN8::setWideKernelAllowed (bool allowed) noexcept
{
#if KV_FDN_WIDE
    // The wide kernel runs only where the build enables it and the processor reports AVX.
    wideKernel = allowed && zod::dsp::processorHasAvx();
#else
    juce::ignoreUnused (allowed);
    wideKernel = false;
#endif
}

bool ReverbFDN8::fitsSteadyState() const noexcept
{
    std::uint64_t underOne;
    static_assert (sizeof (lineUnderOneSample) == sizeof (underOne));
    // The flags are read as one 64-bit word, zero only when no pair has a side whose whole delay
    // is 0.
    std::memcpy (&underOne, lineUnderOneSample, sizeof (underOne));
    return lineLength > 0 && detuneLength > 0 && underOne == 0;
}

void ReverbFDN8::setLineDelay (size_t k, size_t side, double ms) noexcept
{
    lineDelayMs[k][side] = ms;
    // Before initialize only the milliseconds are kept; initialize replays them.
    if (lineLength == 0)
        return;
    // Example at 48 kHz: 10.3 ms gives d = 494.4, so whole 494 and fraction 0.4. NaN or negative
    // gives 0, and longer delays are held at lineLength - 1.
    auto d = ms * 0.001 * lineSampleRate;
    if (! (d > 0.0))
        d = 0.0;
    d = std::min (d, (double) (lineLength - 1));
    const auto whole = (int) d;
    lineWhole[k][side] = whole;
    lineWholeDouble[k][side] = (double) whole;
    lineReadOffset[k][side] = (std::ptrdiff_t) ((2 * k + side) * lineSpan()) - whole - 1;
    lineUnderOneSample[k] = lineWhole[k][0] == 0 || lineWhole[k][1] == 0;
    // One line's whole delay can move the shared wrap point, so every line's read position is
    // recomputed.
    wrapLineReads();
    lineFraction[k][side] = d - whole;
    lineOneMinusFraction[k][side] = 1.0 - lineFraction[k][side];
}

void ReverbFDN8::wrapLineReads() noexcept
{
    // The next write position at which a line stops reaching past slot 0 (its whole delay + 1), or 0,
    // where every line starts again.
    int next = lineLength;
    for (size_t k = 0; k < (size_t) numPairs; ++k)
        for (size_t side = 0; side < 2; ++side)
        {
            const auto whole = lineWhole[k][side];
            // Example: lineLength 100, whole 10, lineWrite 5: the offset gains 100 and next
            // becomes 11; at lineWrite 11 this line adds nothing.
            lineReadAt[k][side] = lineReadOffset[k][side] + (lineWrite <= whole ? lineLength : 0);
            if (whole >= lineWrite && whole + 1 < next)
                next = whole + 1;
        }
    lineWrapsChange = next < lineLength ? next : 0;
}

void ReverbFDN8::extendDetuneMirror() noexcept
{
    detuneDepthChanged = false;
    if (detuneLength == 0)
        return;
    float deepest = 0.0f;
    for (const auto depth : detuneDepthF)
        deepest = std::max (deepest, depth);
    // The sweep's sine stays within -1 ... 1, so no whole delay passes depth x samples per ms; two
    // frames more cover the single-precision rounding.
    const auto maxDetune = std::max (0, detuneLength / 2 - 1);
    const auto reach = (double) deepest * (double) detuneSamplesPerMs;
    // Example at 48 kHz with a 9600-float ring: a 2 ms depth reaches 96 frames, longest is 98, so
    // from = 9600 - 198 = 9402.
    const auto longest = reach + 2.0 < (double) maxDetune ? (int) reach + 2 : maxDetune;
    const auto from = std::max (0, detuneLength - 2 * longest - 2);
    // The mirrored region only widens; a shallower depth returns here and keeps the wider copy.
    if (from >= detuneMirrorFrom)
        return;

    const auto detuneSpan = 2 * (size_t) detuneLength;
    const auto count = (size_t) (detuneMirrorFrom - from);
    for (size_t k = 0; k < (size_t) numPairs; ++k)
    {
        auto* ring = detuneRing.data() + k * detuneSpan;
        // Only the newly covered span is copied, from the ring's second copy onto the same offsets
        // of the first.
        std::memcpy (ring + from, ring + detuneLength + from, count * sizeof (float));
    }
    detuneMirrorFrom = from;
}

void ReverbFDN8::syncDampingLanes() noexcept
{
    for (size_t k = 0; k < (size_t) numPairs; ++k)
        for (size_t side = 0; side < 2; ++side)
        {
            // Left lines take the first numPairs filters, right lines the next; only coefficients
            // are copied, since the lanes keep their own state.
            const auto j = k + side * (size_t) numPairs;
            high.b0[k][side] = highDamping[j].b0;
            high.b1[k][side] = highDamping[j].b1;
            high.a1[k][side] = highDamping[j].a1;
            low.b0[k][side] = lowDamping[j].b0;
            low.b1[k][side] = lowDamping[j].b1;
            low.a1[k][side] = lowDamping[j].a1;
        }
}

void ReverbFDN8::setLength (double percent)
{
    // Example: 50 % gives 3250 ms.
    setLengthMs (percent / 100.0 * 6500.0);
    updateFlag = true;
}

void ReverbFDN8::setRoomSize (double percent)
{
    if (! std::isfinite (percent))
        return;
    // Room scale is 0.2 at 0 %, 1.0 at 50 % and 5.0 at 100 %. The hold gain climbs from 1.016 to
    // 1.022, which it reaches at about 8.3 %. A non-finite percent changes nothing, updateFlag
    // included.
    setRoomScale (std::pow (25.0, percent / 100.0) * 0.2);
    setHoldGain (std::min (percent / 100.0 * 12.0, 1.0) * 0.006 + 1.016);
    updateFlag = true;
}

void ReverbFDN8::setDampHi (double hz)
{
    for (auto& f : highDamping)
        f.setCutoff (hz);
    syncDampingLanes();
}

void ReverbFDN8::setDampLo (double hz)
{
    for (auto& f : lowDamping)
        f.setCutoff (hz);
    syncDampingLanes();
}

void ReverbFDN8::setDetuneDepth (double ms)
{
    if (! std::isfinite (ms))
        return;
    for (size_t k = 0; k < (size_t) numPairs; ++k)
    {
        detuneDepthMs[k] = ms;
        detuneDepthF[k] = (float) ms;
    }
    // extendDetuneMirror clears this flag and widens the mirror for the new depth.
    detuneDepthChanged = true;
}

void ReverbFDN8::setDetuneSpeed (double hz)
{
    // Kept so initialize can recompute the increment at a new rate; phaseIncrement turns unusable
    // rates into 0, stopping the sweep.
    detuneSpeed = (float) hz;
    const auto increment = RivedAre::ReverbAlgo::phaseIncrement (detuneSpeed, detuneSampleRate);
    for (auto& inc : detuneIncrement)
        inc = increment;
}

void ReverbFDN8::setLengthMs (double ms) noexcept
{
    if (! std::isnan (ms))
        lengthMs = ms;
}

void ReverbFDN8::setRoomScale (double scale) noexcept
{
    if (std::isfinite (scale) && scale >= 0.0)
        roomScale = scale;
}

void ReverbFDN8::setHoldGain (double gain) noexcept
{
    if (std::isfinite (gain))
        holdGain = gain;
}

void ReverbFDN8::setHold (bool shouldHold) noexcept
{
    if (hold != shouldHold)
        updateFlag = true;
    hold = shouldHold;
}

void ReverbFDN8::initialize (const juce::dsp::ProcessSpec& spec)
{
    roomSmoother.init (spec.sampleRate);
    // One step takes the smoother's own coefficient, so single-sample spans step exactly as it does.
    glideCoefficients[1] = roomSmoother.getCoefficient();
    // glideCoefficients[m] is the smoother's step over m samples, for m from 1 to glideInterval.
    for (int m = 2; m <= glideInterval; ++m)
        glideCoefficients[m] = roomSmoother.coefficientOver (m);
    glideDecayPerStep = 1.0 - roomSmoother.getCoefficient();
    glideStep = glideSteps = 0;
    roomInEffect = roomSmoother.getCurrentValue();

    lineSampleRate = spec.sampleRate;
    // A second, or what the longest line needs at the longest room the owner asked for, two samples
    // over for the rounding of the delays.
    const auto longestBaseMs = std::max (*std::max_element (leftBaseMs.begin(), leftBaseMs.end()),
                                         *std::max_element (rightBaseMs.begin(), rightBaseMs.end()));
    // Example: a longest base of 100 ms at room scale 5 and 48 kHz needs ceil (24000) + 2 = 24002
    // samples, under the one-second cap.
    const auto longestLine = longestRoomScale > 0.0 ? std::ceil (longestBaseMs * longestRoomScale * 0.001 * spec.sampleRate) + 2.0
                                                    : spec.sampleRate;
    lineLength = std::max (2, (int) std::min (longestLine, spec.sampleRate));
    lineRing.assign ((size_t) (2 * numPairs) * lineSpan(), 0.0f);
    lineWrite = 0;
    lineFilled = lineLength;
    for (size_t k = 0; k < (size_t) numPairs; ++k)
        for (size_t side = 0; side < 2; ++side)
        {
            lineReadStart[k][side] = (std::ptrdiff_t) ((2 * k + side) * lineSpan()) - 1;
            // Delays set before lineLength was known get their whole, fraction and read offsets
            // only now.
            setLineDelay (k, side, lineDelayMs[k][side]);
        }

    for (auto* filters : { &highDamping, &lowDamping })
        for (auto& f : *filters)
        {
            f.setSampleRate (spec.sampleRate);
            f.reset();
        }
    syncDampingLanes();
    for (auto* lanes : { &high, &low })
        for (size_t k = 0; k < (size_t) numPairs; ++k)
            lanes->x1[k][0] = lanes->x1[k][1] = lanes->y1[k][0] = lanes->y1[k][1] = 0.0;

    // 100 ms of left/right frames per pair, or four times what the deepest sweep reaches: the first
    // copy takes the writes of the reach's share of the ring, which stays small.
    const auto rateF = (float) spec.sampleRate;
    detuneSamplesPerMs = rateF * 0.001f;
    // Example at 48 kHz: a 5 ms sweep gives 21 ms, 1008 frames, 2016 floats, kept even and at
    // least 4.
    const auto detuneMs = longestDetuneMs > 0.0 && longestDetuneMs < 24.0 ? 4.0 * longestDetuneMs + 1.0 : 100.0;
    auto length = (int) ((double) rateF * (detuneMs / 1000.0) * 2);
    length -= length % 2;
    detuneLength = std::max (length, 4);
    detuneRing.assign ((size_t) (2 * numPairs) * (size_t) detuneLength, 0.0f);
    detuneWrite = 0;
    // No mirror yet; the depth flag makes the next extendDetuneMirror copy what the sweep needs.
    detuneMirrorFrom = detuneLength;
    detuneDepthChanged = true;
    detuneFilled = detuneLength / 2;
    ringsFresh = false;
    detuneSampleRate = spec.sampleRate;
    setDetuneSpeed (detuneSpeed);

    gainsKnown = delaysKnown = false;
}

void ReverbFDN8::processBuffer (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() == 0)
        return;
    // A mono buffer passes channel 0 as both left and right.
    process (buffer.getWritePointer (0), buffer.getWritePointer (std::min (1, buffer.getNumChannels() - 1)),
             buffer.getNumSamples());
}

void ReverbFDN8::reset() noexcept
{
    // The rings are neither freed nor cleared: the filled counts drop to zero, and ringsFresh is
    // set only if a ring has been sized.
    lineFilled = 0;
    detuneFilled = 0;
    ringsFresh = lineLength > 0 || detuneLength > 0;
    for (auto* filters : { &highDamping, &lowDamping })
        for (auto& f : *filters)
            f.reset();
    for (auto* lanes : { &high, &low })
        for (size_t k = 0; k < (size_t) numPairs; ++k)
            lanes->x1[k][0] = lanes->x1[k][1] = lanes->y1[k][0] = lanes->y1[k][1] = 0.0;
}
} // namespace Tarsk
