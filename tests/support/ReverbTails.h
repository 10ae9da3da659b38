/*
 * Drives the two reverb tails through a shared block loop: each wrapper fixes its voicing at
 * construction and takes length, hold and size per block, the network refreshing its controls
 * every 16 samples and the hall receiving them as constant per-sample parameter blocks. render
 * feeds a noise burst then silence through either one, and windowLevelsDb turns the output into a
 * dB decay curve.
 */
#pragma once

#include "devices/reverb/HallVerb.h"
#include "devices/reverb/ReverbFDN8.h"

#include <JuceHeader.h>
#include <algorithm>
#include <cmath>
#include <vector>

// Drives the two reverb tails the way the reverb device does: the device's fixed settings at
// construction, per-16-sample control of the network, per-block parameter blocks for the hall.
namespace reverbtails
{
constexpr int blockSize = 512;
constexpr float defaultSize = 0.77f; // the "Size" control's default
constexpr float topLengthMs = 25000.0f;

// "Size" 0 ... 1 as the tails see it.
inline float tailSize (float sizeControl) { return sizeControl * 0.9f * 0.8f; }

struct Network
{
    Tarsk::ReverbFDN8 fdn;

    // Fixed voicing; process later overwrites room scale, hold gain and detune depth from the size
    // control, while the damping and detune speed stay.
    explicit Network (double sampleRate)
    {
        fdn.setRoomScale (1.0);
        fdn.setHoldGain (1.022);
        fdn.requestUpdate();
        fdn.setDampHi (5000.0);
        fdn.setDampLo (80.0);
        fdn.setDetuneDepth (5.0);
        fdn.setDetuneSpeed (0.25);
        // Qualified so the base-class prepare runs, with a 4096-sample maximum block and two
        // channels.
        fdn.MixableEffectBase::prepare ({ sampleRate, 4096, 2 });
    }

    void process (juce::AudioBuffer<float>& buffer, float lengthMs, bool hold, float sizeControl = defaultSize)
    {
        const auto s = tailSize (sizeControl);
        fdn.setHold (hold);
        auto* l = buffer.getWritePointer (0);
        auto* r = buffer.getWritePointer (std::min (1, buffer.getNumChannels() - 1));
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // i counts from each buffer's start, so a 512-sample block makes 32 control updates.
            if (i % 16 == 0)
            {
                fdn.setLengthMs (lengthMs);
                // With the default control, s = 0.77 × 0.72 ≈ 0.554: room scale 25^0.554 × 0.2 ≈
                // 1.19, hold gain min(6.65, 1) × 0.006 + 1.016 = 1.022, detune depth min(1.11, 1)
                // × 4.8 + 0.3 = 5.1; at s = 0 they are 0.2, 1.016 and 0.3.
                fdn.setRoomScale (std::pow (25.0, (double) s) * 0.2);
                fdn.setHoldGain (std::min (12.0 * s, 1.0) * 0.006 + 1.016);
                fdn.requestUpdate();
                fdn.setDetuneDepth (std::min (2.0 * s, 1.0) * 4.8 + 0.3);
            }
            auto left = l[i], right = r[i];
            fdn.processSample (left, right);
            l[i] = left;
            r[i] = right;
        }
    }
};

struct Hall
{
    Tarsk::HallVerb<2, 4, 2> hall;
    std::vector<float> size, length, low, high;

    explicit Hall (double sampleRate)
    {
        hall.setRoomValue (50.0);
        hall.setDampHi (7500.0);
        hall.setDampLo (20.0);
        hall.setDetuneDepth (2.5);
        hall.setDetuneSpeed (0.25);
        hall.prepare ({ sampleRate, 4096, 2 });
    }

    void process (juce::AudioBuffer<float>& buffer, float lengthMs, bool hold, float sizeControl = defaultSize,
                  float lowCut = 20.0f, float highCut = 22000.0f)
    {
        const auto n = (size_t) buffer.getNumSamples();
        // Member vectors are refilled with one constant each, reusing their storage across blocks;
        // each reaches the hall as a one-channel block of n samples.
        size.assign (n, tailSize (sizeControl));
        length.assign (n, lengthMs);
        low.assign (n, lowCut);
        high.assign (n, highCut);
        hall.setHold (hold);
        juce::dsp::AudioBlock<float> block (buffer);
        float* p[] = { size.data(), length.data(), low.data(), high.data() };
        hall.process (juce::dsp::ProcessContextReplacing<float> (block),
                      juce::dsp::AudioBlock<float> (p, 1, n),
                      juce::dsp::AudioBlock<float> (p + 1, 1, n),
                      juce::dsp::AudioBlock<float> (p + 2, 1, n),
                      juce::dsp::AudioBlock<float> (p + 3, 1, n));
    }
};

// Mean-square level of both channels, in dB, per window of `window` samples.
inline std::vector<double> windowLevelsDb (const std::vector<float>& left, const std::vector<float>& right, int window)
{
    std::vector<double> levels;
    // Only whole windows are measured: a trailing partial window is dropped.
    for (size_t start = 0; start + (size_t) window <= left.size(); start += (size_t) window)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + (size_t) window; ++i)
            sum += (double) left[i] * left[i] + (double) right[i] * right[i];
        // Averaged over both channels; the 1e-30 floor makes silence -300 dB rather than minus
        // infinity. Two channels of 0.5 give 0.25, about -6.02 dB.
        levels.push_back (10.0 * std::log10 (sum / (2.0 * window) + 1.0e-30));
    }
    return levels;
}

// Runs `seconds` of audio through a tail: white noise for the first `burstSeconds`, then silence.
// Calls `control(seconds elapsed)` -> (length ms, hold) before every block.
template <typename Tail, typename Control>
void render (Tail& tail, double sampleRate, double seconds, double burstSeconds, Control control,
             std::vector<float>& left, std::vector<float>& right, juce::uint32 seed = 1)
{
    juce::Random random ((juce::int64) seed);
    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto total = (int) (seconds * sampleRate);
    const auto burst = (int) (burstSeconds * sampleRate);
    left.clear();
    right.clear();
    left.reserve ((size_t) total);
    right.reserve ((size_t) total);
    for (int start = 0; start < total; start += blockSize)
    {
        // The last block is shorter: 1.3 s at 48 kHz is 62400 samples, leaving 448 after 121 full
        // blocks.
        const auto n = std::min (blockSize, total - start);
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, start + i < burst ? random.nextFloat() * 0.5f - 0.25f : 0.0f);
        // Tails run with their default size (and, for the hall, default cuts); only length and
        // hold come from control, read at the block's start time.
        const auto [lengthMs, hold] = control (start / sampleRate);
        tail.process (buffer, lengthMs, hold);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
    }
}
} // namespace reverbtails
