#include "devices/delay/KinoraDelay.h"

#include "framework/zod_dsp/LevelBlocks.h"
#include "framework/zod_dsp/Samples.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
#endif

#include "framework/zod_dsp/ProcessorFeatures.h"

// The output stage's passes over the block, written once and built twice: for the processor the
// library targets and, where the processor has it, eight lanes wide with AVX (the same operations on
// each value, so the same output).
namespace
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #define KV_OUTPUT_WIDE 1
#else
 #define KV_OUTPUT_WIDE 0
#endif
#define KV_OUTPUT_PASS __attribute__ ((always_inline)) inline

struct OutputPasses
{
    // The wet signal faded by the ducking amount, ducked (or at unity, duck null) where it is on.
    static KV_OUTPUT_PASS void duck (float* w, const float* duck, const float* a, int n) noexcept
    {
        if (duck == nullptr)
            for (int i = 0; i < n; ++i)
                w[i] = w[i] * a[i] + w[i] * (-a[i] + 1.0f);
        else
            for (int i = 0; i < n; ++i)
                w[i] = (w[i] * duck[i]) * a[i] + w[i] * (-a[i] + 1.0f);
    }

    // The wet gain faded by the on ramp, the dry gain moved to unity as it falls.
    static KV_OUTPUT_PASS void gains (float* wg, const float* dryGain, const float* r, float* dg, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            wg[i] *= r[i];
            const auto off = -r[i] + 1.0f;
            dg[i] = 1.0f * off + dryGain[i] * (-off + 1.0f);
        }
    }

    // The dry and wet signals at their gains, and the output gain (or none, og null).
    static KV_OUTPUT_PASS void mix (float* out, const float* w, const float* dg, const float* wg, const float* og, int n) noexcept
    {
        if (og != nullptr)
            for (int i = 0; i < n; ++i)
                out[i] = (out[i] * dg[i] + w[i] * wg[i]) * og[i];
        else
            for (int i = 0; i < n; ++i)
                out[i] = out[i] * dg[i] + w[i] * wg[i];
    }
};

void duckPlain (float* w, const float* duck, const float* a, int n) noexcept { OutputPasses::duck (w, duck, a, n); }
void gainsPlain (float* wg, const float* dryGain, const float* r, float* dg, int n) noexcept { OutputPasses::gains (wg, dryGain, r, dg, n); }
void mixPlain (float* out, const float* w, const float* dg, const float* wg, const float* og, int n) noexcept
{
    OutputPasses::mix (out, w, dg, wg, og, n);
}

#if KV_OUTPUT_WIDE
__attribute__ ((target ("avx"))) void duckWide (float* w, const float* duck, const float* a, int n) noexcept
{
    OutputPasses::duck (w, duck, a, n);
}
__attribute__ ((target ("avx"))) void gainsWide (float* wg, const float* dryGain, const float* r, float* dg, int n) noexcept
{
    OutputPasses::gains (wg, dryGain, r, dg, n);
}
__attribute__ ((target ("avx"))) void mixWide (float* out, const float* w, const float* dg, const float* wg, const float* og,
                                               int n) noexcept
{
    OutputPasses::mix (out, w, dg, wg, og, n);
}
// The pan's pass below eight samples at a time; returns how many it did.
__attribute__ ((target ("avx"))) int panWide (float* left, float* right, const float* p, int numSamples) noexcept
{
    const auto zero = _mm256_setzero_ps();
    const auto one = _mm256_set1_ps (1.0f);
    const auto sign = _mm256_set1_ps (-0.0f);
    int i = 0;
    for (; i + 8 <= numSamples; i += 8)
    {
        const auto pan8 = _mm256_loadu_ps (p + i);
        const auto a = _mm256_max_ps (zero, pan8);
        const auto b = _mm256_max_ps (zero, _mm256_xor_ps (pan8, sign));
        const auto l = _mm256_loadu_ps (left + i);
        const auto r = _mm256_loadu_ps (right + i);
        const auto toRight = _mm256_mul_ps (l, a);
        const auto toLeft = _mm256_mul_ps (r, b);
        _mm256_storeu_ps (left + i, _mm256_add_ps (_mm256_mul_ps (l, _mm256_sub_ps (one, a)), toLeft));
        _mm256_storeu_ps (right + i, _mm256_add_ps (_mm256_mul_ps (r, _mm256_sub_ps (one, b)), toRight));
    }
    return i;
}
const bool outputWide = zod::dsp::processorHasAvx();
#else
int panWide (float*, float*, const float*, int) noexcept { return 0; }
constexpr bool outputWide = false;
void duckWide (float* w, const float* duck, const float* a, int n) noexcept { duckPlain (w, duck, a, n); }
void gainsWide (float* wg, const float* dryGain, const float* r, float* dg, int n) noexcept { gainsPlain (wg, dryGain, r, dg, n); }
void mixWide (float* out, const float* w, const float* dg, const float* wg, const float* og, int n) noexcept
{
    mixPlain (out, w, dg, wg, og, n);
}
#endif

#undef KV_OUTPUT_PASS
#undef KV_OUTPUT_WIDE
} // namespace

void KinoraDelay::decibelsToGains (float* values, int numSamples, float floorDb, delay::Sliders slider) noexcept
{
    if (numSamples <= 0)
        return;

    // A level held over many samples converts once: the same level gives the same gain.
    const auto first = values[0];
    if (zod::dsp::heldOver (values, numSamples))
    {
        std::fill (values, values + numSamples, first > floorDb ? std::pow (10.0f, first * 0.05f) : 0.0f);
        return;
    }

    if (parameters.isModulatedNow (slider))
    {
        // A level that a source keeps moving converts a run at a time through the block conversion,
        // within a few float rounding steps of the power; silent at or below the floor.
        constexpr int run = 64;
        for (int start = 0; start < numSamples; start += run)
        {
            const auto count = juce::jmin (run, numSamples - start);
            auto* v = values + start;
            float levels[run];
            std::copy (v, v + count, levels);
            zod::dsp::levels::decibelsToGains (levels, v, (size_t) count);
            for (int i = 0; i < count; ++i)
                v[i] = levels[i] > floorDb ? v[i] : 0.0f;
        }
        return;
    }

    // The knob's own ramp: the power of every new level.
    float lastLevel = 0.0f, lastGain = 0.0f;
    bool known = false;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto level = values[i];
        if (! known || level != lastLevel)
        {
            lastLevel = level;
            lastGain = level > floorDb ? std::pow (10.0f, level * 0.05f) : 0.0f;
            known = true;
        }
        values[i] = lastGain;
    }
}

void KinoraDelay::finishChunk (const ChunkInProgress& chunk)
{
    auto block = chunk.block;
    auto wet = chunk.wet;
    const auto numChannels = chunk.numChannels;
    const auto linkDryWet = chunk.linkDryWet;
    const auto n = (int) block.getNumSamples();
    const auto* a = chunk.amount;
    const auto lastAmount = a[n - 1];

    ducker.endGains();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* w = wet.getChannelPointer ((size_t) ch);
        const auto* duck = ducker.getGains (ch);

        // x × 1 is x, so a unity gain needs no multiply.
        const auto* gains = ducker.isUnity (ch) ? nullptr : duck;
        outputWide ? duckWide (w, gains, a, n) : duckPlain (w, gains, a, n);
    }

    // Dry and wet gains: with the link on, wet = mix and dry = 1 - mix; otherwise the dry and wet
    // levels in decibels, silent at or below the off level.
    const bool linked = parameters.getParameter (delay::linkDryWet);
    auto wetGains = parameters.getModulated (linked ? delay::mix : delay::wet, (size_t) n, 0);
    auto dryGains = parameters.getModulated (delay::dry, (size_t) n, 0);
    auto* wg = wetGains.getChannelPointer (0);
    auto* dryGain = dryGains.getChannelPointer (0);

    if (linked)
    {
        for (int i = 0; i < n; ++i)
            dryGain[i] = 1.0f - wg[i];
    }
    else
    {
        decibelsToGains (dryGain, n, offDecibels, delay::dry);
        decibelsToGains (wg, n, offDecibels, delay::wet);
    }

    // While the device switches off the wet part fades out and the dry gain moves to unity.
    auto onRamp = parameters.getSmoothBooleanBuffer (delay::individualBypass).fillBlock ((size_t) n);
    const auto* r = onRamp.getChannelPointer (0);
    auto* dg = panBuffer.getWritePointer (0);
    outputWide ? gainsWide (wg, dryGain, r, dg, n) : gainsPlain (wg, dryGain, r, dg, n);

    float outputGain = 1.0f;
    const float* og = nullptr;
    if (linkDryWet)
    {
        auto gain = parameters.getModulated (delay::gain, (size_t) n, 0);
        auto* g = gain.getChannelPointer (0);
        decibelsToGains (g, n, -200.0f, delay::gain);
        og = g;
        outputGain = g[0];
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* out = block.getChannelPointer ((size_t) ch);
        const auto* w = wet.getChannelPointer ((size_t) ch);

        outputWide ? mixWide (out, w, dg, wg, og, n) : mixPlain (out, w, dg, wg, og, n);
    }

    if (displayShown)
    {
        displayValues.wetLevel.exchange (wg[0] * outputGain);
        displayValues.dryLevel.exchange (dg[0] * outputGain);
        displayValues.duckLevel.exchange (lastAmount * ducker.getGainMeter() + (1.0f - lastAmount));
    }
}

void KinoraDelay::processPan (int numSamples, Block wet, Block)
{
    auto pan = parameters.getModulated (delay::pan, (size_t) numSamples, 0);
    const auto* p = pan.getChannelPointer (0);
    if (displayShown)
        displayValues.pan.exchange (p[0]);

    auto* left = wet.getChannelPointer (0);
    auto* right = wet.getChannelPointer (1);

    // Positive values move the left signal into the right channel, negative ones the other way.
    int i = outputWide ? panWide (left, right, p, numSamples) : 0;
#if defined(__SSE2__)
    // Four samples at a time with the same operations; max (0, x) is (0 > x ? 0 : x), as jmax (x, 0).
    const auto zero = _mm_setzero_ps();
    const auto one = _mm_set1_ps (1.0f);
    const auto sign = _mm_set1_ps (-0.0f);
    for (; i + 4 <= numSamples; i += 4)
    {
        const auto pan4 = _mm_loadu_ps (p + i);
        const auto a = _mm_max_ps (zero, pan4);
        const auto b = _mm_max_ps (zero, _mm_xor_ps (pan4, sign));
        const auto l = _mm_loadu_ps (left + i);
        const auto r = _mm_loadu_ps (right + i);
        const auto toRight = _mm_mul_ps (l, a);
        const auto toLeft = _mm_mul_ps (r, b);
        _mm_storeu_ps (left + i, _mm_add_ps (_mm_mul_ps (l, _mm_sub_ps (one, a)), toLeft));
        _mm_storeu_ps (right + i, _mm_add_ps (_mm_mul_ps (r, _mm_sub_ps (one, b)), toRight));
    }
#endif
    for (; i < numSamples; ++i)
    {
        const auto a = juce::jmax (p[i], 0.0f);
        const auto b = juce::jmax (-p[i], 0.0f);
        const auto toRight = left[i] * a;
        const auto toLeft = right[i] * b;
        left[i] = left[i] * (1.0f - a) + toLeft;
        right[i] = right[i] * (1.0f - b) + toRight;
    }
}

void KinoraDelay::runToneStage (ChunkInProgress& chunk)
{
    const auto numSamples = (int) chunk.block.getNumSamples();
    auto* left = chunk.wet.getChannelPointer (0);
    auto* right = chunk.numChannels > 1 ? chunk.wet.getChannelPointer (1) : nullptr;
    const auto* tone = chunk.tone.getChannelPointer (0);
    const auto* lowFrequency = chunk.lowFrequency.getChannelPointer (0);
    const auto* highFrequency = chunk.highFrequency.getChannelPointer (0);
    auto* envelopes = ducker.pendingEnvelopes();

    if (envelopes != nullptr && filters.processAlongside (left, right, numSamples, tone, lowFrequency, highFrequency, *envelopes))
        return;

    filters.process (left, right, numSamples, tone, lowFrequency, highFrequency);
    if (envelopes != nullptr)
        envelopes->run (numSamples);
}
