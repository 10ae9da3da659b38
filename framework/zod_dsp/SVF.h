#pragma once

#include <JuceHeader.h>

#include "framework/zod_dsp/ForkFreeMemory.h"

#include <atomic>
#include <complex>
#include <cstdint>
#include <type_traits>
#include <vector>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

class FilterCascade;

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
    // Silences the filter's memory; the settings and coefficients stay. Allocates nothing.
    void resetState() noexcept
    {
        std::fill (s1.begin(), s1.end(), (SampleType) 0);
        std::fill (s2.begin(), s2.end(), (SampleType) 0);
    }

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

    // Two channels through `first` and then, if given, `second`, as processBlock on each channel would
    // run them. With SSE the two channels share one register; a low-pass into a high-pass and a lone
    // high shelf take that path, other pairs run channel by channel.
    static void processStereo (SVF& first, SVF* second, SampleType* left, SampleType* right, size_t n) noexcept
    {
       #if defined (__SSE2__)
        if constexpr (std::is_same_v<SampleType, float>)
        {
            const bool ready = first.s1.size() >= 2 && (second == nullptr || second->s1.size() >= 2)
                               && left != nullptr && right != nullptr;
            if (ready && second != nullptr && first.currentType == SVFType::lowPass && second->currentType == SVFType::highPass)
                return runStereo<SVFType::lowPass, SVFType::highPass> (first, *second, left, right, n);
            if (ready && second == nullptr && first.currentType == SVFType::highShelf)
                return runStereo<SVFType::highShelf, SVFType::highShelf> (first, first, left, right, n);
        }
       #endif
        first.processBlock (0, left, n);
        first.processBlock (1, right, n);
        if (second != nullptr)
        {
            second->processBlock (0, left, n);
            second->processBlock (1, right, n);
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
    // Runs a following shelf in its own loop.
    friend class ::FilterCascade;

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

   #if defined (__SSE2__)
    // One filter's coefficients in every lane and the states of channels 0 and 1 in lanes 0 and 1.
    struct Lanes
    {
        __m128 g, h, gk, m0, m1, m2, z1, z2;
    };

    Lanes loadLanes() const noexcept
    {
        return { _mm_set1_ps (g), _mm_set1_ps (h), _mm_set1_ps (g + k), _mm_set1_ps (m0), _mm_set1_ps (m1), _mm_set1_ps (m2),
                 _mm_setr_ps (s1[0], s1[1], 0.0f, 0.0f), _mm_setr_ps (s2[0], s2[1], 0.0f, 0.0f) };
    }

    void storeLanes (const Lanes& lanes) noexcept
    {
        alignas (16) float a[4], b[4];
        _mm_store_ps (a, lanes.z1);
        _mm_store_ps (b, lanes.z2);
        s1[0] = a[0]; s1[1] = a[1];
        s2[0] = b[0]; s2[1] = b[1];
    }

    // All bits set in the lanes flushTiny leaves alone: |v| > 1e-15 (never NaN).
    static __m128 keepLanes (__m128 v) noexcept
    {
        return _mm_cmplt_ps (_mm_set1_ps (1.0e-15f), _mm_andnot_ps (_mm_set1_ps (-0.0f), v));
    }

    // processSample's arithmetic, lane by lane.
    template <SVFType outputType>
    static __m128 stepLanes (Lanes& l, __m128 x) noexcept
    {
        const auto hp = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (l.gk, l.z1)), l.z2), l.h);
        const auto ghp = _mm_mul_ps (l.g, hp);
        const auto bp = _mm_add_ps (l.z1, ghp);
        auto z1 = _mm_add_ps (bp, ghp);
        const auto gbp = _mm_mul_ps (l.g, bp);
        const auto lp = _mm_add_ps (l.z2, gbp);
        auto z2 = _mm_add_ps (lp, gbp);
        // The channels' lanes (0 and 1) are hardly ever tiny while a signal runs: a branch the
        // processor predicts keeps the flush out of the recursion, so the next step need not wait for it.
        const auto keep1 = keepLanes (z1), keep2 = keepLanes (z2);
        if (__builtin_expect ((_mm_movemask_ps (_mm_and_ps (keep1, keep2)) & 3) != 3, 0))
        {
            z1 = _mm_and_ps (z1, keep1);
            z2 = _mm_and_ps (z2, keep2);
        }
        l.z1 = z1;
        l.z2 = z2;

        if constexpr (outputType == SVFType::bandPass)       return bp;
        else if constexpr (outputType == SVFType::highPass)  return hp;
        else if constexpr (outputType == SVFType::bell)      return _mm_add_ps (x, _mm_mul_ps (l.m1, bp));
        else if constexpr (outputType == SVFType::lowShelf)  return _mm_add_ps (_mm_add_ps (x, _mm_mul_ps (l.m1, bp)), _mm_mul_ps (l.m2, lp));
        else if constexpr (outputType == SVFType::highShelf) return _mm_add_ps (_mm_add_ps (_mm_mul_ps (l.m0, x), _mm_mul_ps (l.m1, bp)), _mm_mul_ps (l.m2, lp));
        else                                                 return lp;
    }

    // With first and second the same filter, it runs once.
    template <SVFType firstType, SVFType secondType>
    static void runStereo (SVF& first, SVF& second, float* left, float* right, size_t n) noexcept
    {
        const bool cascade = &first != &second;
        auto a = first.loadLanes();
        auto b = second.loadLanes();

        for (size_t i = 0; i < n; ++i)
        {
            auto x = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
            x = stepLanes<firstType> (a, x);
            if (cascade)
                x = stepLanes<secondType> (b, x);
            _mm_store_ss (left + i, x);
            _mm_store_ss (right + i, _mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1)));
        }

        first.storeLanes (a);
        if (cascade)
            second.storeLanes (b);
    }
   #endif

    static void flushTiny (SampleType& v) noexcept
    {
        if (! (v < (SampleType) -1.0e-15 || v > (SampleType) 1.0e-15))
            v = 0;
    }

    // Coefficients and state: audio thread only.
    SampleType g = 0, h = 0, k = 0, A = 1;
    zod::dsp::fork_free::Vector<SampleType> s1 { 0 }, s2 { 0 };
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
    // tan (pi fc / rate) of computedFor's cut-off and rate, before a shelf scales it: a gain change
    // alone leaves it, a cut-off change alone leaves A.
    SampleType tanOfCutoff = 0;

    // Settings.
    std::atomic<float> gain { 0.0f };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<SVFType> type { SVFType::lowPass };
    std::atomic<float> cutoff { 1000.0f };
    std::atomic<float> Q { 0.70710677f };
};

extern template class SVF<float>;

} // namespace zod::dsp
