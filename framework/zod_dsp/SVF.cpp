/*
 * Turns the filter's atomic settings into coefficients and computes its analogue magnitude
 * response in decibels. update() maps gain, cut-off, Q, type and sample rate to g, h, k, A and the
 * output mixes m0 to m2, and reruns pow or tan only for whichever of gain or cut-off has changed.
 * prepare() sizes the per-channel states before calling update(). getFilterInfo() rebuilds A from
 * the settings alone, so computeMagnitudes() can run on a viewing thread without reading the audio
 * thread's coefficients; the results are clamped to plus or minus 200 dB.
 */
#include "framework/zod_dsp/SVF.h"

#include <cmath>
#include <cstring>

namespace zod::dsp
{

namespace
{
constexpr float twoPi = 6.2831855f;

// Keeps a gain that came in non-finite or absurd from turning the coefficients into inf or NaN.
float usableGain (float dB) noexcept
{
    // A non-finite gain reads as 0 dB, which makes A exactly 1; the clamp keeps A between 10^-5
    // and 10^5.
    return std::isfinite (dB) ? juce::jlimit (-200.0f, 200.0f, dB) : 0.0f;
}

float toDecibels (float magnitude) noexcept
{
    // Zero, negative and NaN magnitudes all give the -200 dB floor; an infinite one reaches the
    // 200 dB ceiling below.
    if (! (magnitude > 0.0f))
        return -200.0f;

    const auto dB = 20.0f * std::log10 (magnitude);
    return dB > 200.0f ? 200.0f : juce::jmax (dB, -200.0f);
}
} // namespace

template <typename SampleType>
SVF<SampleType>::SVF()
{
    update();
}

template <typename SampleType>
SVF<SampleType>::SVF (const SVF& other)
{
    *this = other;
}

template <typename SampleType>
SVF<SampleType>& SVF<SampleType>::operator= (const SVF& other)
{
    if (this != &other)
    {
        g = other.g; h = other.h; k = other.k; A = other.A;
        s1 = other.s1; s2 = other.s2;
        m0 = other.m0; m1 = other.m1; m2 = other.m2;
        currentType = other.currentType;
        computedFor = other.computedFor;
        hasComputed = other.hasComputed;
        tanOfCutoff = other.tanOfCutoff;
        // The settings are copied with relaxed loads and stores, like the setters; the
        // coefficients and the cache come across with them, so the copy matches its source without
        // calling update().
        gain.store (other.getGain(), std::memory_order_relaxed);
        sampleRate.store (other.getSampleRate(), std::memory_order_relaxed);
        type.store (other.getType(), std::memory_order_relaxed);
        cutoff.store (other.getCutoffFrequency(), std::memory_order_relaxed);
        Q.store (other.getQ(), std::memory_order_relaxed);
    }
    return *this;
}

template <typename SampleType>
void SVF<SampleType>::update() noexcept
{
    const auto rate = getSampleRate();
    const auto q = getQ();
    const auto newType = getType();
    // Bitwise comparison lets a NaN setting that stays NaN count as unchanged, and tells +0 from
    // -0.
    const Settings settings { getGain(), getCutoffFrequency(), q, newType, rate };

    // The coefficients are a function of the settings alone: unchanged settings, unchanged coefficients.
    if (hasComputed && std::memcmp (&settings, &computedFor, sizeof (Settings)) == 0)
        return;
    // Both flags are false on the first call, so pow and tan both run once.
    const auto sameGain = hasComputed && std::memcmp (&settings.gain, &computedFor.gain, sizeof (float)) == 0;
    const auto sameCutoff = hasComputed && std::memcmp (&settings.cutoff, &computedFor.cutoff, sizeof (float)) == 0
                            && std::memcmp (&settings.sampleRate, &computedFor.sampleRate, sizeof (double)) == 0;
    computedFor = settings;
    hasComputed = true;

    currentType = newType;

    // A is the square root of the linear gain: 12 dB gives 10^(12 x 0.025) ≈ 1.995, whose square ≈
    // 3.98 is the full 12 dB in amplitude.
    if (! sameGain)
        A = (SampleType) std::pow (10.0f, usableGain (settings.gain) * 0.025f);

    if (! sameCutoff)
    {
        // Held below half the sample rate so the filter stays stable; a NaN cut-off reads as 0 Hz.
        auto fc = settings.cutoff;
        if (! (fc > 0.0f))
            fc = 0.0f;
        // At 48 kHz this caps the cut-off at 23952 Hz, where tan(pi x 0.499) is about 318.
        const auto maxFc = (float) (rate * maxCutoffRatio);
        if (! (fc < maxFc))
            fc = maxFc;

        const float piFc = juce::MathConstants<float>::pi * fc;
        tanOfCutoff = (SampleType) std::tan ((double) piFc / rate);
    }
    // g starts from the unscaled tangent on every call, so a shelf's sqrt(A) scaling is never
    // applied twice.
    g = tanOfCutoff;

    switch (currentType)
    {
        case SVFType::bell:
            // At 0 dB, A is 1, so m1 is 0 and the bell returns its input unchanged.
            k = 1 / (q * A);
            m1 = (A * A - 1) * k;
            break;
        case SVFType::highShelf:
            k = 1 / q;
            g = g * std::sqrt (A);
            m0 = A * A;
            m1 = (1 - A) * k * A;
            m2 = 1 - A * A;
            break;
        case SVFType::lowShelf:
            k = 1 / q;
            g = g / std::sqrt (A);
            m0 = 1;
            m1 = (A - 1) * k;
            m2 = A * A - 1;
            break;
        case SVFType::lowPass:
        case SVFType::bandPass:
        case SVFType::highPass:
        default:
            k = 1 / q;
            m0 = m1 = m2 = 0;
            break;
    }

    // h normalises the high-pass output; with g at 0 (a 0 Hz cut-off) it is 1.
    h = 1 / (g * g + g * k + 1);
}

template <typename SampleType>
void SVF<SampleType>::prepare (const juce::dsp::ProcessSpec& spec)
{
    jassert (spec.sampleRate > 0.0);
    // A non-positive or non-finite rate keeps the previous one, so the tan() in update() never
    // divides by zero.
    if (spec.sampleRate > 0.0 && std::isfinite (spec.sampleRate))
        sampleRate.store (spec.sampleRate, std::memory_order_relaxed);

    // At least one channel, so channel 0 always has state; every state starts at zero here.
    const auto channels = (size_t) juce::jmax (1u, spec.numChannels);
    s1.assign (channels, 0);
    s2.assign (channels, 0);
    update();
}

template <typename SampleType>
typename SVF<SampleType>::FilterInfo SVF<SampleType>::getFilterInfo() const noexcept
{
    FilterInfo info;
    info.cutoff = getCutoffFrequency();
    info.Q = getQ();
    // Computed from the atomic settings rather than from A, so this reads nothing that the audio
    // thread writes.
    info.A = std::pow (10.0f, usableGain (getGain()) * 0.025f);
    info.type = getType();

    const auto a = info.A;
    const auto kk = 1.0f / info.Q;
    switch (info.type)
    {
        case SVFType::bell:      info.m0 = 1.0f; info.m1 = (a * a - 1.0f) / (info.Q * a); info.m2 = 0.0f; break;
        case SVFType::highShelf: info.m0 = a * a; info.m1 = (1.0f - a) * kk * a; info.m2 = 1.0f - a * a; break;
        case SVFType::lowShelf:  info.m0 = 1.0f; info.m1 = (a - 1.0f) * kk; info.m2 = a * a - 1.0f; break;
        case SVFType::lowPass:
        case SVFType::bandPass:
        case SVFType::highPass:
        default:                 break;
    }
    return info;
}

template <typename SampleType>
void SVF<SampleType>::computeMagnitudeForLaplaceArray (float* magnitudesDb, const std::complex<float>* points, int count,
                                                       const FilterInfo& info) noexcept
{
    if (count <= 0 || magnitudesDb == nullptr || points == nullptr)
        return;

    using C = std::complex<float>;
    // Points are in rad/s: a low-pass at s = j x w0 with A equal to 1 gives den = j x w0²/q and
    // |H| = q, about -3 dB at the default Q.
    const float w0 = twoPi * info.cutoff;
    const float w0sq = w0 * w0;
    const float a = info.A;
    const float q = info.Q;
    const float sqrtA = std::sqrt (a);

    for (int i = 0; i < count; ++i)
    {
        const C s = points[i];
        const C s2 = s * s;
        C num, den;

        switch (info.type)
        {
            case SVFType::bandPass:
                num = w0 * s;
                den = a * s2 + (w0 / q) * s + w0sq;
                break;
            case SVFType::highPass:
                num = s2;
                den = a * s2 + (w0 / q) * s + w0sq;
                break;
            case SVFType::bell:
                num = s2 + (a * w0 / q) * s + w0sq;
                den = s2 + (w0 / (q * a)) * s + w0sq;
                break;
            case SVFType::lowShelf:
                num = a * (s2 + (sqrtA * w0 / q) * s + a * w0sq);
                den = a * s2 + (sqrtA * w0 / q) * s + w0sq;
                break;
            case SVFType::highShelf:
                num = a * (a * s2 + (sqrtA * w0 / q) * s + w0sq);
                den = s2 + (sqrtA * w0 / q) * s + a * w0sq;
                break;
            case SVFType::lowPass:
            default:
                num = C (w0sq, 0.0f);
                den = a * s2 + (w0 / q) * s + w0sq;
                break;
        }

        const C H = num / den;
        // hypot of the real and imaginary parts keeps a large response from overflowing when it is
        // squared.
        magnitudesDb[i] = toDecibels (std::hypot (H.real(), H.imag()));
    }
}

template <typename SampleType>
void SVF<SampleType>::computeMagnitudes (float* magnitudesDb, const std::complex<float>* points, int count) const noexcept
{
    if (count <= 0 || magnitudesDb == nullptr)
        return;

    const auto info = getFilterInfo();

    // An open filter is reported as flat at 0 dB whatever the points are; points is not read on
    // this path.
    if ((info.type == SVFType::lowPass && info.cutoff >= 22000.0f) || (info.type == SVFType::highPass && info.cutoff <= 20.0f))
    {
        std::fill (magnitudesDb, magnitudesDb + count, 0.0f);
        return;
    }

    computeMagnitudeForLaplaceArray (magnitudesDb, points, count, info);
}

// Explicit instantiation for float, matching the extern template in the header, so other files
// link against these definitions.
template class SVF<float>;

} // namespace zod::dsp
