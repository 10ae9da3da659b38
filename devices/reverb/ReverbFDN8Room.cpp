#include "devices/reverb/ReverbFDN8.h"
#include "devices/reverb/ReverbFDN8Wide.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

// The lines' delays and feedback gains for a room scale, and the glide of the room between them:
// each two-lane step with its AVX twin beside it, the same double operations, so the same bits.

namespace Tarsk
{
#if KV_FDN_WIDE
// setLineDelays on two pairs at a time, with the same double operations.
__attribute__ ((target ("avx"))) void ReverbFDN8::setLineDelaysWide (double scale) noexcept
{
    const auto s = _mm256_set1_pd (scale);
    const auto toSamples = _mm256_set1_pd (lineSampleRate);
    const auto longest = _mm256_set1_pd ((double) (lineLength - 1));
    const auto thousandth = _mm256_set1_pd (0.001);
    const auto one = _mm256_set1_pd (1.0);
    std::uint64_t underOne = 0;
    for (size_t k = 0; k < (size_t) numPairs; k += 2)
    {
        const auto ms = _mm256_mul_pd (_mm256_load_pd (fdnInterleavedBaseMs + 2 * k), s);
        _mm256_storeu_pd (lineDelayMs[k], ms);
        auto d = _mm256_mul_pd (_mm256_mul_pd (ms, thousandth), toSamples);
        d = _mm256_and_pd (d, _mm256_cmp_pd (d, _mm256_setzero_pd(), _CMP_GT_OQ));
        d = _mm256_min_pd (d, longest);
        const auto whole = _mm256_cvttpd_epi32 (d);
        const auto wholeDouble = _mm256_cvtepi32_pd (whole);
        _mm256_storeu_pd (lineWholeDouble[k], wholeDouble);
        const auto fraction = _mm256_sub_pd (d, wholeDouble);
        _mm256_storeu_pd (lineFraction[k], fraction);
        _mm256_storeu_pd (lineOneMinusFraction[k], _mm256_sub_pd (one, fraction));
        _mm_store_si128 (reinterpret_cast<__m128i*> (lineWhole[k]), whole);

        const auto* starts = reinterpret_cast<const __m128i*> (lineReadStart[k]);
        _mm_store_si128 (reinterpret_cast<__m128i*> (lineReadOffset[k]), _mm_sub_epi64 (starts[0], _mm_cvtepi32_epi64 (whole)));
        _mm_store_si128 (reinterpret_cast<__m128i*> (lineReadOffset[k + 1]),
                         _mm_sub_epi64 (starts[1], _mm_cvtepi32_epi64 (_mm_srli_si128 (whole, 8))));

        // A pair is under one sample when either side's whole delay is 0: one flag byte per pair.
        const auto zero = (std::uint64_t) _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (whole, _mm_setzero_si128())));
        underOne |= (((zero & 3) + 3) >> 2 | (((zero >> 2) + 3) >> 2) << 8) << (8 * k);
    }
    static_assert (sizeof (lineUnderOneSample) == sizeof (underOne));
    std::memcpy (lineUnderOneSample, &underOne, sizeof (underOne));
    wrapLineReads();
}

__attribute__ ((target ("avx"))) void ReverbFDN8::stepGlideWide (double scale, double moved) noexcept
{
    glideAlongWide (scale, moved);
}

__attribute__ ((target ("avx"))) void ReverbFDN8::glideOnWide() noexcept
{
    const auto scale = nextGlideScale();
    glideAlongWide (scale, scale - glideFrom);
}
#endif

void ReverbFDN8::setLineDelays (double scale) noexcept
{
#if KV_FDN_WIDE
    static_assert (sizeof (std::ptrdiff_t) == sizeof (std::int64_t));
    if (wideKernel && lineLength > 0)
    {
        setLineDelaysWide (scale);
        return;
    }
#endif
#if KV_REVERB_SSE2
    if (lineLength > 0)
    {
        // setLineDelay for both sides of a pair at once, with the same double operations.
        const auto s = _mm_set1_pd (scale);
        const auto toSamples = _mm_set1_pd (lineSampleRate);
        const auto longest = _mm_set1_pd ((double) (lineLength - 1));
        const auto thousandth = _mm_set1_pd (0.001);
        const auto one = _mm_set1_pd (1.0);
        for (size_t k = 0; k < (size_t) numPairs; ++k)
        {
            const auto ms = _mm_mul_pd (_mm_set_pd (rightBaseMs[k], leftBaseMs[k]), s);
            _mm_store_pd (lineDelayMs[k], ms);
            auto d = _mm_mul_pd (_mm_mul_pd (ms, thousandth), toSamples);
            d = _mm_and_pd (d, _mm_cmpgt_pd (d, _mm_setzero_pd()));
            d = _mm_min_pd (d, longest);
            const auto whole = _mm_cvttpd_epi32 (d);
            const auto wholeDouble = _mm_cvtepi32_pd (whole);
            _mm_store_pd (lineWholeDouble[k], wholeDouble);
            const auto fraction = _mm_sub_pd (d, wholeDouble);
            _mm_store_pd (lineFraction[k], fraction);
            _mm_store_pd (lineOneMinusFraction[k], _mm_sub_pd (one, fraction));
            const auto w0 = _mm_cvtsi128_si32 (whole), w1 = _mm_cvtsi128_si32 (_mm_srli_si128 (whole, 4));
            lineWhole[k][0] = w0;
            lineWhole[k][1] = w1;
            const auto base = (std::ptrdiff_t) (2 * k * lineSpan()) - 1;
            lineReadOffset[k][0] = base - w0;
            lineReadOffset[k][1] = base + (std::ptrdiff_t) lineSpan() - w1;
            lineUnderOneSample[k] = w0 == 0 || w1 == 0;
        }
        wrapLineReads();
        return;
    }
#endif
    for (size_t k = 0; k < (size_t) numPairs; ++k)
    {
        setLineDelay (k, 0, leftBaseMs[k] * scale);
        setLineDelay (k, 1, rightBaseMs[k] * scale);
    }
}

namespace
{
#if KV_FDN_WIDE
    // e^x = 2^n e^r with x = n ln 2 + r: log2(e), ln 2 in two parts (the first short enough that n times
    // it is exact), and the series' coefficients from 1/13! down to 1/2.
    constexpr double fdnExpLog2e = 1.4426950408889634;
    constexpr double fdnExpLn2High = 6.93145751953125e-1;
    constexpr double fdnExpLn2Low = 1.42860682030941723212e-6;
    constexpr double fdnExpInverseFactorials[] = { 1.0 / 6227020800.0, 1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0,
                                                   1.0 / 362880.0,     1.0 / 40320.0,     1.0 / 5040.0,     1.0 / 720.0,
                                                   1.0 / 120.0,        1.0 / 24.0,        1.0 / 6.0,        0.5 };
#endif

    // e^x for both lanes, within about an ulp of std::exp: x = n ln 2 + r with |r| <= ln 2 / 2, e^r by
    // its series to r^13 (the next term is below 1e-17 of the result), times 2^n. Lanes outside
    // -700 ... 700 or NaN take std::exp itself.
    void fdnExpPair (const double* x, double* out) noexcept
    {
#if KV_FDN_WIDE
        const auto v = _mm_loadu_pd (x);
        const auto inside = _mm_and_pd (_mm_cmpge_pd (v, _mm_set1_pd (-700.0)), _mm_cmple_pd (v, _mm_set1_pd (700.0)));
        if (_mm_movemask_pd (inside) == 3)
        {
            const auto n = _mm_cvtpd_epi32 (_mm_mul_pd (v, _mm_set1_pd (fdnExpLog2e))); // to nearest
            const auto nd = _mm_cvtepi32_pd (n);
            auto r = _mm_sub_pd (v, _mm_mul_pd (nd, _mm_set1_pd (fdnExpLn2High)));
            r = _mm_sub_pd (r, _mm_mul_pd (nd, _mm_set1_pd (fdnExpLn2Low)));

            auto p = _mm_set1_pd (fdnExpInverseFactorials[0]);
            for (size_t k = 1; k < std::size (fdnExpInverseFactorials); ++k)
                p = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (fdnExpInverseFactorials[k]));
            // 1 + r + r^2 (1/2 + ...): the small terms added first.
            p = _mm_add_pd (_mm_mul_pd (_mm_mul_pd (p, r), r), r);
            p = _mm_add_pd (p, _mm_set1_pd (1.0));

            const auto biased = _mm_add_epi32 (n, _mm_set1_epi32 (1023));
            const auto scale = _mm_castsi128_pd (_mm_slli_epi64 (_mm_unpacklo_epi32 (biased, _mm_setzero_si128()), 52));
            _mm_storeu_pd (out, _mm_mul_pd (p, scale));
            return;
        }
#endif
        out[0] = std::exp (x[0]);
        out[1] = std::exp (x[1]);
    }

#if KV_FDN_WIDE
    // fdnExpPair on two pairs at once, with the same double operations, so the same bits. Four lanes
    // that are not all inside -700 ... 700 go through fdnExpPair two at a time.
    __attribute__ ((target ("avx"))) void fdnExpQuad (const double* x, double* out) noexcept
    {
        const auto v = _mm256_loadu_pd (x);
        const auto inside = _mm256_and_pd (_mm256_cmp_pd (v, _mm256_set1_pd (-700.0), _CMP_GE_OS),
                                           _mm256_cmp_pd (v, _mm256_set1_pd (700.0), _CMP_LE_OS));
        if (_mm256_movemask_pd (inside) != 15)
        {
            fdnExpPair (x, out);
            fdnExpPair (x + 2, out + 2);
            return;
        }

        const auto n = _mm256_cvtpd_epi32 (_mm256_mul_pd (v, _mm256_set1_pd (fdnExpLog2e))); // to nearest
        const auto nd = _mm256_cvtepi32_pd (n);
        auto r = _mm256_sub_pd (v, _mm256_mul_pd (nd, _mm256_set1_pd (fdnExpLn2High)));
        r = _mm256_sub_pd (r, _mm256_mul_pd (nd, _mm256_set1_pd (fdnExpLn2Low)));

        auto p = _mm256_set1_pd (fdnExpInverseFactorials[0]);
        for (size_t k = 1; k < std::size (fdnExpInverseFactorials); ++k)
            p = _mm256_add_pd (_mm256_mul_pd (p, r), _mm256_set1_pd (fdnExpInverseFactorials[k]));
        p = _mm256_add_pd (_mm256_mul_pd (_mm256_mul_pd (p, r), r), r);
        p = _mm256_add_pd (p, _mm256_set1_pd (1.0));

        const auto biased = _mm_add_epi32 (n, _mm_set1_epi32 (1023));
        const auto low = _mm_slli_epi64 (_mm_unpacklo_epi32 (biased, _mm_setzero_si128()), 52);
        const auto high = _mm_slli_epi64 (_mm_unpackhi_epi32 (biased, _mm_setzero_si128()), 52);
        const auto scale = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_castsi128_pd (low)), _mm_castsi128_pd (high), 1);
        _mm256_storeu_pd (out, _mm256_mul_pd (p, scale));
    }
#endif
} // namespace

#if KV_FDN_WIDE
// figureGains' loop two pairs at a time: the exponents (the same operations in the same order, on
// fdnInterleavedBaseMs), their exponentials, then the clamp of a held loop.
__attribute__ ((target ("avx"))) void ReverbFDN8::figureGainsWide (double s, double decayMs, double (&out)[numPairs][2]) const noexcept
{
    constexpr double lnOneThousandth = -6.907755278982137;
    const auto scale = _mm256_set1_pd (s), decay = _mm256_set1_pd (decayMs), ln = _mm256_set1_pd (lnOneThousandth);
    for (size_t k = 0; k < (size_t) numPairs; k += 2)
    {
        alignas (32) double exponents[4];
        _mm256_store_pd (exponents, _mm256_mul_pd (_mm256_div_pd (_mm256_mul_pd (scale, _mm256_load_pd (fdnInterleavedBaseMs + 2 * k)), decay), ln));
        fdnExpQuad (exponents, out[k]);
    }
    if (hold)
        for (auto& pair : out)
            for (auto& g : pair)
                g = std::clamp (holdGain, 0.0, g);
}
#endif

void ReverbFDN8::figureGains (double s, double (&out)[numPairs][2]) const noexcept
{
    // 0.001^x as exp (x ln 0.001): the same gain to within rounding, at a fraction of pow's cost.
    constexpr double lnOneThousandth = -6.907755278982137;
    if (! (lengthMs > 0.0))
    {
        for (auto& g : out)
            g[0] = g[1] = 0.0;
        return;
    }

    // A held loop never gains: the configured hold gain is capped by a very slow decay.
    const auto decayMs = hold ? heldDecayMs : lengthMs;
#if KV_FDN_WIDE
    if (wideKernel)
    {
        figureGainsWide (s, decayMs, out);
        return;
    }
#endif
    for (size_t k = 0; k < (size_t) numPairs; ++k)
    {
        const double exponents[2] = { s * leftBaseMs[k] / decayMs * lnOneThousandth, s * rightBaseMs[k] / decayMs * lnOneThousandth };
        fdnExpPair (exponents, out[k]);
        if (hold)
            for (auto& g : out[k])
                g = std::clamp (holdGain, 0.0, g);
    }
}

void ReverbFDN8::updateDelayTimes() noexcept
{
    const auto from = roomInEffect;
    const auto span = std::clamp (callLeft, 1, glideInterval);
    const auto coefficient = glideCoefficients[span] > 0.0 ? glideCoefficients[span] : roomSmoother.getCoefficient();
    updateFlag = roomSmoother.step (roomScale, coefficient);
    const auto s = roomSmoother.getCurrentValue();

    if (updateFlag && span > 1 && lineLength > 0 && s != from)
    {
        // The gains at the span's start, for the settings that hold from now on: those in effect when
        // nothing changed since they were figured.
        const auto gainsStillHold = gainsKnown && from == gainsScale && lengthMs == gainsLengthMs && hold == gainsHeld
                                    && holdGain == gainsHoldGain;
        if (! gainsStillHold)
            figureGains (from, gains);
        figureGains (s, glideToGains);
        const auto spanOfScale = s - from;
        for (size_t k = 0; k < (size_t) numPairs; ++k)
            for (size_t side = 0; side < 2; ++side)
            {
                glideFromGains[k][side] = gains[k][side];
                glideGainSlopes[k][side] = (glideToGains[k][side] - gains[k][side]) / spanOfScale;
            }
        glideFrom = from;
        glideTo = s;
        glideTarget = roomScale;
        glideDistance = from - roomScale;
        glideDecay = 1.0;
        glideStep = 0;
        glideSteps = span;
        // What the caches describe holds again at the span's end.
        gainsKnown = true;
        gainsScale = s;
        gainsLengthMs = lengthMs;
        gainsHeld = hold;
        gainsHoldGain = holdGain;
        delaysKnown = true;
        delaysScale = s;
        stepGlide();
        return;
    }

    // Settled, or a single step: the new values hold at once.
    glideStep = glideSteps = 0;
    roomInEffect = s;
    if (! delaysKnown || s != delaysScale)
    {
        setLineDelays (s);
        delaysKnown = true;
        delaysScale = s;
    }

    if (gainsKnown && s == gainsScale && lengthMs == gainsLengthMs && hold == gainsHeld && holdGain == gainsHoldGain)
        return;
    gainsKnown = true;
    gainsScale = s;
    gainsLengthMs = lengthMs;
    gainsHeld = hold;
    gainsHoldGain = holdGain;
    figureGains (s, gains);
}

void ReverbFDN8::stepGlide() noexcept
{
    if (glideStep + 1 >= glideSteps)
    {
        roomInEffect = glideTo;
        std::memcpy (gains, glideToGains, sizeof (gains));
        glideStep = glideSteps = 0;
    }
    else
    {
        // The smoother's curve towards the span's target, one step a sample.
        const auto moved = nextGlideScale() - glideFrom;
#if KV_FDN_WIDE
        if (wideKernel && lineLength > 0)
        {
            stepGlideWide (roomInEffect, moved);
            return;
        }
#endif
        for (size_t k = 0; k < (size_t) numPairs; ++k)
            for (size_t side = 0; side < 2; ++side)
                gains[k][side] = glideFromGains[k][side] + glideGainSlopes[k][side] * moved;
    }
    setLineDelays (roomInEffect);
}

} // namespace Tarsk
