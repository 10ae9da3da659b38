#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <complex>
#include <cstdint>
#include <vector>

namespace zod::dsp
{

enum class SVFType : std::int32_t
{
    lowPass = 0,
    bandPass = 1,
    highPass = 2,
    bell = 3,
    lowShelf = 4,
    highShelf = 5
};

class TiltFilter;

// Two-integrator state-variable filter in trapezoidal form. Setters only store; update() (or prepare())
// makes the coefficients follow, so owners can refresh them at a sub-rate while settings move.
// Coefficients are shared by all channels, the integrator states are per channel.
template <typename SampleType>
class SVF
{
public:
    // Describes one filter for the analogue magnitude computation.
    struct FilterInfo
    {
        float cutoff = 1000.0f;
        float Q = 0.70710677f;
        float A = 1.0f;
        float m0 = 0.0f, m1 = 0.0f, m2 = 0.0f; // carried along; the magnitude does not read them
        SVFType type = SVFType::lowPass;
    };

    struct Coefficients
    {
        SampleType g, h, k, A, m0, m1, m2;
    };

    SVF();
    SVF (const SVF& other);
    SVF& operator= (const SVF& other);

    // The settings may be read from another thread (a response view) while the audio thread sets them.
    void setType (SVFType newType) noexcept { type.store (newType, std::memory_order_relaxed); }
    void setCutoffFrequency (float hz) noexcept { cutoff.store (hz, std::memory_order_relaxed); }
    void setGain (float dB) noexcept { gain.store (dB, std::memory_order_relaxed); }

    SVFType getType() const noexcept { return type.load (std::memory_order_relaxed); }
    float getCutoffFrequency() const noexcept { return cutoff.load (std::memory_order_relaxed); }
    float getGain() const noexcept { return gain.load (std::memory_order_relaxed); }
    float getQ() const noexcept { return Q.load (std::memory_order_relaxed); }
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }

    void update() noexcept;
    void prepare (const juce::dsp::ProcessSpec& spec);

    SampleType processSample (int channel, SampleType x) noexcept
    {
        jassert (juce::isPositiveAndBelow (channel, (int) s1.size()));
        if (! juce::isPositiveAndBelow (channel, (int) s1.size()))
            return x;

        auto& z1 = s1[(size_t) channel];
        auto& z2 = s2[(size_t) channel];

        const auto hp = (x - (g + k) * z1 - z2) * h;
        const auto bp = z1 + g * hp;
        z1 = bp + g * hp;
        const auto lp = z2 + g * bp;
        z2 = lp + g * bp;

        // A decaying tail would otherwise sink into subnormal numbers after the input stops.
        flushTiny (z1);
        flushTiny (z2);

        switch (currentType)
        {
            case SVFType::bandPass:  return bp;
            case SVFType::highPass:  return hp;
            case SVFType::bell:      return x + m1 * bp;
            case SVFType::lowShelf:  return x + m1 * bp + m2 * lp;
            case SVFType::highShelf: return m0 * x + m1 * bp + m2 * lp;
            case SVFType::lowPass:
            default:                 return lp;
        }
    }

    // processSample over n samples of one channel in place, with the type's output chosen once.
    void processBlock (int channel, SampleType* samples, size_t n) noexcept
    {
        jassert (juce::isPositiveAndBelow (channel, (int) s1.size()));
        if (! juce::isPositiveAndBelow (channel, (int) s1.size()) || samples == nullptr)
            return;

        switch (currentType)
        {
            case SVFType::bandPass:  run<SVFType::bandPass> (channel, samples, n); break;
            case SVFType::highPass:  run<SVFType::highPass> (channel, samples, n); break;
            case SVFType::bell:      run<SVFType::bell> (channel, samples, n); break;
            case SVFType::lowShelf:  run<SVFType::lowShelf> (channel, samples, n); break;
            case SVFType::highShelf: run<SVFType::highShelf> (channel, samples, n); break;
            case SVFType::lowPass:
            default:                 run<SVFType::lowPass> (channel, samples, n); break;
        }
    }

    Coefficients getCoefficients() const noexcept { return { g, h, k, A, m0, m1, m2 }; }

    // This filter's settings as a record for the magnitude computation; safe from any thread.
    FilterInfo getFilterInfo() const noexcept;

    static void computeMagnitudeForLaplaceArray (float* magnitudesDb, const std::complex<float>* points, int count,
                                                 const FilterInfo& info) noexcept;

    // As above for the current settings; an open low-pass (>= 22 kHz) or high-pass (<= 20 Hz) is flat 0 dB.
    void computeMagnitudes (float* magnitudesDb, const std::complex<float>* points, int count) const noexcept;

    // The highest cut-off the digital filter runs at, as a fraction of the sample rate: tan() diverges at
    // one half, and beyond it the integrator gain turns negative and the filter blows up.
    static constexpr double maxCutoffRatio = 0.499;

private:
    // Runs both shelves over whole chunks with the coefficients and states held in registers.
    friend class TiltFilter;

    template <SVFType outputType>
    void run (int channel, SampleType* samples, size_t n) noexcept
    {
        // Locals keep the state and coefficients in registers; stores through samples cannot alias them.
        auto z1 = s1[(size_t) channel], z2 = s2[(size_t) channel];
        const auto cg = g, ch = h, gk = g + k, c0 = m0, c1 = m1, c2 = m2;

        for (size_t i = 0; i < n; ++i)
        {
            const auto x = samples[i];
            const auto hp = (x - gk * z1 - z2) * ch;
            const auto bp = z1 + cg * hp;
            z1 = bp + cg * hp;
            const auto lp = z2 + cg * bp;
            z2 = lp + cg * bp;
            flushTiny (z1);
            flushTiny (z2);

            if constexpr (outputType == SVFType::bandPass)       samples[i] = bp;
            else if constexpr (outputType == SVFType::highPass)  samples[i] = hp;
            else if constexpr (outputType == SVFType::bell)      samples[i] = x + c1 * bp;
            else if constexpr (outputType == SVFType::lowShelf)  samples[i] = x + c1 * bp + c2 * lp;
            else if constexpr (outputType == SVFType::highShelf) samples[i] = c0 * x + c1 * bp + c2 * lp;
            else                                                 samples[i] = lp;
        }

        s1[(size_t) channel] = z1;
        s2[(size_t) channel] = z2;
    }

    static void flushTiny (SampleType& v) noexcept
    {
        if (! (v < (SampleType) -1.0e-15 || v > (SampleType) 1.0e-15))
            v = 0;
    }

    // Coefficients and state: audio thread only.
    SampleType g = 0, h = 0, k = 0, A = 1;
    std::vector<SampleType> s1 { 0 }, s2 { 0 };
    SampleType m0 = 0, m1 = 0, m2 = 0;
    SVFType currentType = SVFType::lowPass; // the type the coefficients were computed for

    // The settings the coefficients were last computed from, compared bit for bit.
    struct Settings
    {
        float gain, cutoff, q;
        SVFType type;
        double sampleRate;
    };
    Settings computedFor {};
    bool hasComputed = false;

    // Settings.
    std::atomic<float> gain { 0.0f };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<SVFType> type { SVFType::lowPass };
    std::atomic<float> cutoff { 1000.0f };
    std::atomic<float> Q { 0.70710677f };
};

extern template class SVF<float>;

} // namespace zod::dsp
