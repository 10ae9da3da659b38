#include "devices/reverb/ReverbFDN8.h"

#include <algorithm>
#include <cmath>

namespace Tarsk
{
namespace
{
    // In-place Sylvester-Hadamard transform scaled to be orthogonal.
    void hadamard8 (double* x) noexcept
    {
        for (int span = 1; span < 8; span <<= 1)
            for (int i = 0; i < 8; i += span << 1)
                for (int j = i; j < i + span; ++j)
                {
                    const auto a = x[j], b = x[j + span];
                    x[j] = a + b;
                    x[j + span] = a - b;
                }
        for (int k = 0; k < 8; ++k)
            x[k] *= 0.35355339059327373;
    }

    float flushTiny (float x) noexcept { return std::abs (x) < 1.0e-30f ? 0.0f : x; }
} // namespace

void ReverbFDN8::Line::setDelay (double ms) noexcept
{
    delayMs = ms;
    if (length == 0)
        return;
    auto d = ms * 0.001 * sampleRate;
    if (! (d > 0.0))
        d = 0.0;
    d = std::min (d, (double) (length - 1));
    const auto whole = (int) d;
    fraction = d - whole;
    read = write - whole;
    if (read < 0)
        read += length;
}

float ReverbFDN8::Line::read_ (float input, bool nearest) const noexcept
{
    if (length == 0)
        return input;
    const auto newer = read == write ? input : ring[(size_t) read];
    const auto older = ring[(size_t) (read == 0 ? length - 1 : read - 1)];
    if (nearest)
        return fraction < 0.5 ? newer : older;
    return (float) (older * fraction + newer * (1.0 - fraction));
}

void ReverbFDN8::Line::write_ (float value) noexcept
{
    if (length == 0)
        return;
    ring[(size_t) write] = value;
    if (++write >= length)
        write = 0;
    if (++read >= length)
        read = 0;
}

ReverbFDN8::ReverbFDN8()
{
    for (int k = 0; k < numPairs; ++k)
    {
        leftLines[(size_t) k].delayMs = leftBaseMs[(size_t) k];
        rightLines[(size_t) k].delayMs = rightBaseMs[(size_t) k];
        auto& detune = detunes[(size_t) k];
        detune.setDepth (0.0);
        detune.setSpeed (1.0f);
        detune.setPhaseOffset ((float) k * RivedAre::ReverbAlgo::pi / 4.0f);
    }
    for (auto& f : highDamping)
        f = OnePoleFilter (OnePoleFilter::Type::lowPass, 1000.0);
    for (auto& f : lowDamping)
        f = OnePoleFilter (OnePoleFilter::Type::highPass, 1000.0);
}

void ReverbFDN8::setLength (double percent)
{
    setLengthMs (percent / 100.0 * 6500.0);
    updateFlag = true;
}

void ReverbFDN8::setRoomSize (double percent)
{
    if (! std::isfinite (percent))
        return;
    setRoomScale (std::pow (25.0, percent / 100.0) * 0.2);
    setHoldGain (std::min (percent / 100.0 * 12.0, 1.0) * 0.006 + 1.016);
    updateFlag = true;
}

void ReverbFDN8::setDampHi (double hz)
{
    for (auto& f : highDamping)
        f.setCutoff (hz);
}

void ReverbFDN8::setDampLo (double hz)
{
    for (auto& f : lowDamping)
        f.setCutoff (hz);
}

void ReverbFDN8::setDetuneDepth (double ms)
{
    for (auto& d : detunes)
        d.setDepth (ms);
}

void ReverbFDN8::setDetuneSpeed (double hz)
{
    for (auto& d : detunes)
        d.setSpeed ((float) hz);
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
    for (auto* lines : { &leftLines, &rightLines })
        for (auto& line : *lines)
        {
            line.sampleRate = spec.sampleRate;
            line.length = std::max (2, (int) spec.sampleRate);
            line.ring.assign ((size_t) line.length, 0.0f);
            line.write = 0;
            line.setDelay (line.delayMs);
        }
    for (auto* filters : { &highDamping, &lowDamping })
        for (auto& f : *filters)
        {
            f.setSampleRate (spec.sampleRate);
            f.reset();
        }
    for (auto& d : detunes)
        d.prepare ({ spec.sampleRate, 4096, 2 });
}

void ReverbFDN8::processBuffer (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() == 0)
        return;
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (std::min (1, buffer.getNumChannels() - 1));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        float l = left[i], r = right[i];
        processSample (l, r);
        left[i] = l;
        right[i] = r;
    }
}

void ReverbFDN8::processSample (double& left, double& right) { run (left, right); }

void ReverbFDN8::processSample (float& left, float& right) noexcept { run (left, right); }

template <typename T>
void ReverbFDN8::run (T& left, T& right) noexcept
{
    const auto inL = flushTiny ((float) left);
    const auto inR = flushTiny ((float) right);

    std::array<double, numPairs> a {}, b {};
    for (size_t k = 0; k < (size_t) numPairs; ++k)
    {
        float pair[2] = { leftLines[k].read_ (inL, hold), rightLines[k].read_ (inR, hold) };
        detunes[k].process (pair, hold);
        const auto dampedL = lowDamping[k].process (highDamping[k].process (pair[0]));
        const auto dampedR = lowDamping[k + numPairs].process (highDamping[k + numPairs].process (pair[1]));
        a[k] = hold ? (double) pair[0] : dampedL;
        b[k] = hold ? (double) pair[1] : dampedR;
    }

    double x[numPairs], u[numPairs];
    for (size_t k = 0; k < (size_t) numPairs; ++k)
    {
        const bool even = (k & 1) == 0;
        x[k] = even ? a[k] : b[k];
        u[k] = even ? b[k] : a[k];
    }
    hadamard8 (x);
    hadamard8 (u);

    if (updateFlag)
        updateDelayTimes();

    for (size_t k = 0; k < (size_t) numPairs; ++k)
    {
        leftLines[k].write_ (flushTiny ((float) (x[k] * leftGains[k] + inL)));
        rightLines[k].write_ (flushTiny ((float) (u[k] * rightGains[k] + inR)));
    }

    double sumL = 0.0, sumR = 0.0;
    for (size_t k = 0; k < (size_t) numPairs; ++k)
    {
        sumL += a[k];
        sumR += b[k];
    }
    left = (T) (0.35 * sumL);
    right = (T) (0.35 * sumR);
}

void ReverbFDN8::updateDelayTimes() noexcept
{
    updateFlag = roomSmoother.step (roomScale);
    const auto s = roomSmoother.getCurrentValue();

    for (size_t k = 0; k < (size_t) numPairs; ++k)
    {
        leftLines[k].setDelay (leftBaseMs[k] * s);
        rightLines[k].setDelay (rightBaseMs[k] * s);
    }

    for (size_t k = 0; k < (size_t) numPairs; ++k)
    {
        if (! (lengthMs > 0.0))
        {
            leftGains[k] = rightGains[k] = 0.0;
        }
        else if (hold)
        {
            // A held loop never gains: the configured hold gain is capped by a very slow decay.
            leftGains[k] = std::clamp (holdGain, 0.0, std::pow (0.001, s * leftBaseMs[k] / heldDecayMs));
            rightGains[k] = std::clamp (holdGain, 0.0, std::pow (0.001, s * rightBaseMs[k] / heldDecayMs));
        }
        else
        {
            leftGains[k] = std::pow (0.001, s * leftBaseMs[k] / lengthMs);
            rightGains[k] = std::pow (0.001, s * rightBaseMs[k] / lengthMs);
        }
    }
}

void ReverbFDN8::reset() noexcept
{
    for (auto* lines : { &leftLines, &rightLines })
        for (auto& line : *lines)
            std::fill (line.ring.begin(), line.ring.end(), 0.0f);
    for (auto* filters : { &highDamping, &lowDamping })
        for (auto& f : *filters)
            f.reset();
    for (auto& d : detunes)
        d.clear();
}
} // namespace Tarsk
