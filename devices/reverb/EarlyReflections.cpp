#include "devices/reverb/EarlyReflections.h"

#include "framework/zod_dsp/ProcessorFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
using Tap = EarlyReflections::Tap;

constexpr std::array<Tap, EarlyReflections::numFirstStageTaps> firstStageTable { {
    { 0.0f, 0.0f, -1.0f },
    { 156.01f, -1.62f, 1.0f },
    { 205.45f, -10.4f, 1.0f },
    { 270.61f, -24.22f, -1.0f },
    { 361.46f, -12.05f, 1.0f },
    { 367.85f, 32.92f, -1.0f },
    { 426.6f, -22.46f, 1.0f },
    { 476.04f, -34.6f, 1.0f },
    { 523.88f, 34.61f, -1.0f },
    { 573.3f, 22.51f, 1.0f },
    { 632.05f, -32.9f, 1.0f },
    { 638.44f, 12.07f, 1.0f },
    { 729.32f, 24.21f, -1.0f },
    { 794.45f, 10.42f, 1.0f },
    { 843.89f, 1.65f, -1.0f },
    { 999.89f, 0.03f, 1.0f },
} };

// groups 2, 3, 4 and 5 in that order
constexpr std::array<Tap, EarlyReflections::numSecondStageTaps> secondStageTable { {
    // group 2
    { 39.37f, 8.63f, 1.0f },
    { 91.22f, 17.38f, 1.0f },
    { 118.44f, 3.78f, -1.0f },
    { 159.48f, 25.7f, 1.0f },
    { 208.36f, 10.58f, -1.0f },
    { 249.41f, 32.51f, 1.0f },
    { 276.66f, 19.09f, -1.0f },
    { 328.48f, 0.0f, -1.0f },
    // group 3
    { 51.83f, -8.78f, -1.0f },
    { 68.28f, 8.29f, -1.0f },
    { 89.93f, 6.8f, -1.0f },
    { 120.12f, 17.06f, -1.0f },
    { 157.8f, 12.38f, -1.0f },
    { 158.21f, 15.12f, -1.0f },
    { 209.63f, 21.16f, -1.0f },
    { 210.04f, 23.89f, -1.0f },
    { 247.73f, 19.19f, -1.0f },
    { 277.91f, 29.46f, -1.0f },
    { 299.56f, 27.97f, -1.0f },
    { 316.0f, 27.5f, -1.0f },
    // group 4
    { 107.63f, -16.97f, -1.0f },
    { 129.3f, 15.42f, -1.0f },
    { 170.27f, 12.54f, 1.0f },
    { 181.14f, 17.64f, -1.0f },
    { 186.7f, 18.64f, 1.0f },
    { 197.57f, 23.34f, -1.0f },
    { 238.55f, 20.85f, 1.0f },
    { 260.19f, 19.37f, 1.0f },
    // group 5
    { 141.79f, -15.36f, 1.0f },
    { 226.09f, 20.78f, 1.0f },
} };

constexpr bool signsAreUnit()
{
    for (const auto& tap : secondStageTable)
        if (tap.sign != 1.0f && tap.sign != -1.0f)
            return false;
    return true;
}
static_assert (signsAreUnit(), "second-stage taps add or subtract their sample");

template <size_t size>
constexpr bool timesAreNonNegative (const std::array<Tap, size>& table)
{
    for (const auto& tap : table)
        if (tap.time < 0.0f || tap.time + tap.offset < 0.0f)
            return false;
    return true;
}
// Whole-stretch delays rely on every delay growing with the room size.
static_assert (timesAreNonNegative (firstStageTable) && timesAreNonNegative (secondStageTable),
               "tap delays never shrink as the room grows");
} // namespace

EarlyReflections::EarlyReflections()
    : firstStage (firstStageTable), secondStage (secondStageTable)
{
    for (int ch = 0; ch < maxChannels; ++ch)
    {
        for (int k = 0; k < numTaps; ++k)
        {
            const auto& tap = k < numFirstStageTaps ? firstStage[(size_t) k] : secondStage[(size_t) (k - numFirstStageTaps)];
            tapTimes[ch][k] = ch >= 1 ? tap.time + tap.offset : tap.time;
        }
    }
    for (int k = 0; k < numTaps; ++k)
        for (auto& factor : tapFactors[k])
            factor = k < numFirstStageTaps ? firstStage[(size_t) k].sign * firstStageGain()
                                           : secondStage[(size_t) (k - numFirstStageTaps)].sign;
    setWidePath (true);
}

bool EarlyReflections::setWidePath (bool allowed) noexcept
{
#if KV_ER_WIDE
    wide = allowed && zod::dsp::processorHasAvx();
#else
    (void) allowed;
    wide = false;
#endif
    return wide;
}

float EarlyReflections::firstStageGain() noexcept
{
    static const float gain = std::pow (10.0f, -23.0f / 20.0f);
    return gain;
}

void EarlyReflections::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    lead = sampleRate * firstStageLeadMs * 0.001;
    perMicro = sampleRate * 1.0e-6;
    // The first stage reaches furthest: its lead plus the longest tap time at the largest room, a
    // couple of samples over for the single-precision scaling.
    float longestTime = 0.0f;
    for (const auto& channelTimes : tapTimes)
        for (int k = 0; k < numFirstStageTaps; ++k)
            longestTime = std::max (longestTime, channelTimes[k]);
    maxDelay = std::max (0, (int) std::ceil (lead + (double) (longestTime * scaleOf (largestRoomSize))) + 2);
    capacity = (int) spec.maximumBlockSize;
    numChannels = std::min ((int) spec.numChannels, maxChannels);
    lineLength = maxDelay + capacity;
    lines.assign ((size_t) (2 * numChannels) * (size_t) lineLength, 0.0f);
    firstWrite.fill (0);
    secondWrite.fill (0);

    // Held below Nyquist: at 22.05 kHz a 15 kHz cut-off would make the filter unstable.
    const auto cutoff = std::min (15000.0f, (float) (0.499 * spec.sampleRate));
    const auto resonance = 0.70710677f;
    const auto g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoff / spec.sampleRate));
    const auto r2 = static_cast<float> (1.0 / resonance);
    inputFilter = {};
    inputFilter.g = g;
    inputFilter.h = static_cast<float> (1.0 / (1.0 + r2 * g + g * g));
    inputFilter.damping = g + r2;
}

void EarlyReflections::clear() noexcept
{
    std::fill (lines.begin(), lines.end(), 0.0f);
    for (int ch = 0; ch < maxChannels; ++ch)
        inputFilter.s1[ch] = inputFilter.s2[ch] = 0.0f;
}

void EarlyReflections::filterIntoLines (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto n = (int) block.getNumSamples();
    const auto g = inputFilter.g, h = inputFilter.h, damping = inputFilter.damping;
    int ch = 0;
#if KV_ER_SSE2
    // Both channels side by side in one register.
    if (block.getNumChannels() == 2)
    {
        const auto* left = block.getChannelPointer (0);
        const auto* right = block.getChannelPointer (1);
        auto* leftLine = firstLine (0);
        auto* rightLine = firstLine (1);
        const auto vg = _mm_set1_ps (g), vh = _mm_set1_ps (h), vdamping = _mm_set1_ps (damping);
        auto s1 = _mm_setr_ps (inputFilter.s1[0], inputFilter.s1[1], 0.0f, 0.0f);
        auto s2 = _mm_setr_ps (inputFilter.s2[0], inputFilter.s2[1], 0.0f, 0.0f);
        auto atLeft = firstWrite[0], atRight = firstWrite[1];
        for (int i = 0; i < n; ++i)
        {
            const auto x = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
            const auto out = inputFilterStep (x, s1, s2, vg, vh, vdamping);
            _mm_store_ss (leftLine + atLeft, out);
            _mm_store_ss (rightLine + atRight, _mm_shuffle_ps (out, out, 1));
            if (++atLeft == lineLength)
                atLeft = 0;
            if (++atRight == lineLength)
                atRight = 0;
        }
        alignas (16) float state[4];
        _mm_store_ps (state, s1);
        inputFilter.s1[0] = state[0];
        inputFilter.s1[1] = state[1];
        _mm_store_ps (state, s2);
        inputFilter.s2[0] = state[0];
        inputFilter.s2[1] = state[1];
        ch = 2;
    }
#endif
    for (; ch < (int) block.getNumChannels(); ++ch)
    {
        const auto* in = block.getChannelPointer ((size_t) ch);
        auto* line = firstLine (ch);
        auto s1 = inputFilter.s1[ch], s2 = inputFilter.s2[ch];
        auto at = firstWrite[(size_t) ch];
        for (int i = 0; i < n; ++i)
        {
            const auto high = h * (in[i] - s1 * damping - s2);
            const auto band = high * g + s1;
            s1 = high * g + band;
            const auto low = band * g + s2;
            s2 = band * g + low;
            line[at] = std::abs (low) < 1.0e-30f ? 0.0f : low;
            if (++at == lineLength)
                at = 0;
        }
        inputFilter.s1[ch] = s1;
        inputFilter.s2[ch] = s2;
    }
}

EarlyReflections::StereoFeed EarlyReflections::beginStereoFeed() noexcept
{
    StereoFeed feed;
#if KV_ER_SSE2
    feed.g = _mm_set1_ps (inputFilter.g);
    feed.h = _mm_set1_ps (inputFilter.h);
    feed.damping = _mm_set1_ps (inputFilter.damping);
    feed.s1 = _mm_setr_ps (inputFilter.s1[0], inputFilter.s1[1], 0.0f, 0.0f);
    feed.s2 = _mm_setr_ps (inputFilter.s2[0], inputFilter.s2[1], 0.0f, 0.0f);
#else
    feed.g = inputFilter.g;
    feed.h = inputFilter.h;
    feed.damping = inputFilter.damping;
    for (int ch = 0; ch < 2; ++ch)
    {
        feed.s1[ch] = inputFilter.s1[ch];
        feed.s2[ch] = inputFilter.s2[ch];
    }
#endif
    feed.leftLine = firstLine (0);
    feed.rightLine = firstLine (1);
    feed.at = firstWrite[0];
    feed.length = lineLength;
    return feed;
}

void EarlyReflections::endStereoFeed (const StereoFeed& feed) noexcept
{
#if KV_ER_SSE2
    alignas (16) float state[4];
    _mm_store_ps (state, feed.s1);
    inputFilter.s1[0] = state[0];
    inputFilter.s1[1] = state[1];
    _mm_store_ps (state, feed.s2);
    inputFilter.s2[0] = state[0];
    inputFilter.s2[1] = state[1];
#else
    for (int ch = 0; ch < 2; ++ch)
    {
        inputFilter.s1[ch] = feed.s1[ch];
        inputFilter.s2[ch] = feed.s2[ch];
    }
#endif
}

void EarlyReflections::process (const juce::dsp::ProcessContextReplacing<float>& context,
                                juce::dsp::AudioBlock<float> size, bool inputFed) noexcept
{
    auto block = context.getOutputBlock();
    const auto channels = std::min (block.getNumChannels(), (size_t) numChannels);
    if (capacity == 0 || channels == 0 || size.getNumChannels() == 0)
        return;

    const auto total = std::min (block.getNumSamples(), size.getNumSamples());
    block = block.getSubsetChannelBlock (0, channels);
    // Blocks longer than prepared run in prepared-size chunks.
    for (size_t start = 0; start < total; start += (size_t) capacity)
    {
        const auto n = std::min ((size_t) capacity, total - start);
        processChunk (block.getSubBlock (start, n), size.getChannelPointer (0) + start, inputFed);
    }
}

int EarlyReflections::clampDelay (double samples) const noexcept
{
    if (! (samples > 0.0))
        return 0;
    return (int) std::min (samples, (double) maxDelay);
}

// Each tap's delay is clampDelay (lead + (double) (t * scale)) on the first stage and
// clampDelay ((double) (t * scale)) on the second.
template <bool readIndices>
void EarlyReflections::computeDelays (int channel, float scale, Delays& out, int firstNow, int secondNow) const noexcept
{
    const auto* times = tapTimes[channel];
#if KV_ER_SSE2
    const auto f = _mm_set1_ps (scale);
    const auto zero = _mm_setzero_pd();
    const auto top = _mm_set1_pd ((double) maxDelay);
    const auto first = _mm_set1_pd (lead);
    #pragma GCC unroll 12
    for (int k = 0; k < numPaddedTaps; k += 4)
    {
        const auto scaled = _mm_mul_ps (_mm_load_ps (times + k), f);
        const auto offset = k < numFirstStageTaps ? first : zero;
        auto low = _mm_add_pd (_mm_cvtps_pd (scaled), offset);
        auto high = _mm_add_pd (_mm_cvtps_pd (_mm_movehl_ps (scaled, scaled)), offset);
        // maxpd returns its second operand for NaN, so NaN and anything not above 0 become 0.
        low = _mm_min_pd (_mm_max_pd (low, zero), top);
        high = _mm_min_pd (_mm_max_pd (high, zero), top);
        auto result = _mm_unpacklo_epi64 (_mm_cvttpd_epi32 (low), _mm_cvttpd_epi32 (high));
        if constexpr (readIndices)
        {
            result = _mm_sub_epi32 (_mm_set1_epi32 (k < numFirstStageTaps ? firstNow : secondNow), result);
            result = _mm_add_epi32 (result, _mm_and_si128 (_mm_srai_epi32 (result, 31), _mm_set1_epi32 (lineLength)));
        }
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out.data() + k), result);
    }
#else
    for (int k = 0; k < numPaddedTaps; ++k)
    {
        const auto delay = clampDelay ((k < numFirstStageTaps ? lead : 0.0) + (double) (times[k] * scale));
        out[(size_t) k] = readIndices ? wrap ((k < numFirstStageTaps ? firstNow : secondNow) - delay) : delay;
    }
#endif
}

// Every delay is a non-decreasing function of the scale, so when the smallest and the largest scale
// of a stretch give the same delays, so does every sample in between.
bool EarlyReflections::findSteadyDelays (const float* sizes, int start, int end, int channels, Delays* delays) const noexcept
{
    // With no sample rate every delay is 0; otherwise the scale never falls as the size grows.
    float smallest = sizes[start], largest = smallest;
    bool unordered = smallest != smallest;
    int i = start + 1;
#if KV_ER_SSE2
    if (end - i >= 4)
    {
        auto low = _mm_set1_ps (smallest), high = low, nan = _mm_cmpunord_ps (low, low);
        for (; i + 4 <= end; i += 4)
        {
            const auto v = _mm_loadu_ps (sizes + i);
            nan = _mm_or_ps (nan, _mm_cmpunord_ps (v, v));
            low = _mm_min_ps (low, v);
            high = _mm_max_ps (high, v);
        }
        alignas (16) float lows[4], highs[4];
        _mm_store_ps (lows, low);
        _mm_store_ps (highs, high);
        unordered = _mm_movemask_ps (nan) != 0;
        smallest = std::min ({ lows[0], lows[1], lows[2], lows[3] });
        largest = std::max ({ highs[0], highs[1], highs[2], highs[3] });
    }
#endif
    for (; i < end; ++i)
    {
        unordered |= sizes[i] != sizes[i];
        smallest = std::min (smallest, sizes[i]);
        largest = std::max (largest, sizes[i]);
    }
    if (unordered)
        return false;

    const auto lowest = scaleOf (smallest), highest = scaleOf (largest);

    for (int ch = 0; ch < channels; ++ch)
    {
        computeDelays<false> (ch, lowest, delays[ch]);
        if (highest != lowest)
        {
            Delays other;
            computeDelays<false> (ch, highest, other);
            if (std::memcmp (delays[ch].data(), other.data(), sizeof (int) * (size_t) numTaps) != 0)
                return false;
        }
    }
    return true;
}

namespace
{
using Factors = float[4];

#if KV_ER_WIDE
 #define KV_ER_AVX __attribute__ ((target ("avx")))
 #define KV_ER_AVX_INLINE __attribute__ ((target ("avx"), always_inline)) inline

// The kernels' loops below on eight samples a register, where the processor has AVX: the same sums in
// the same order, lane for lane. Each returns how many samples it took, a multiple of eight.
KV_ER_AVX int firstStageRunWide (const float* const* taps, const Factors* factors, float* out, float* feed, int n) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        auto sum = _mm256_setzero_ps(), fed = sum;
        #pragma GCC unroll 16
        for (int k = 0; k < EarlyReflections::numSecondStageFeeds; ++k)
        {
            const auto v = _mm256_mul_ps (_mm256_loadu_ps (taps[k] + i), _mm256_broadcast_ss (factors[k]));
            sum = _mm256_add_ps (sum, v);
            fed = _mm256_add_ps (fed, v);
        }
        #pragma GCC unroll 16
        for (int k = EarlyReflections::numSecondStageFeeds; k < EarlyReflections::numFirstStageTaps; ++k)
            sum = _mm256_add_ps (sum, _mm256_mul_ps (_mm256_loadu_ps (taps[k] + i), _mm256_broadcast_ss (factors[k])));
        _mm256_storeu_ps (out + i, sum);
        _mm256_storeu_ps (feed + i, fed);
    }
    return i;
}

template <size_t k>
KV_ER_AVX_INLINE void addSecondStageTapWide (__m256& sum, const float* tap) noexcept
{
    if constexpr (secondStageTable[k].sign > 0.0f)
        sum = _mm256_add_ps (sum, _mm256_loadu_ps (tap));
    else
        sum = _mm256_sub_ps (sum, _mm256_loadu_ps (tap));
}

template <size_t... k>
KV_ER_AVX_INLINE void addSecondStageTapsWide (__m256& sum, const float* const* taps, int i, std::index_sequence<k...>) noexcept
{
    (addSecondStageTapWide<k> (sum, taps[k] + i), ...);
}

KV_ER_AVX int secondStageRunWide (const float* const* taps, float* out, int n) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        auto sum = _mm256_loadu_ps (out + i);
        addSecondStageTapsWide (sum, taps, i, std::make_index_sequence<EarlyReflections::numSecondStageTaps>());
        _mm256_storeu_ps (out + i, sum);
    }
    return i;
}
#endif

// out[i] = 0 + v0 + ... + v15 and feed[i] = 0 + v0 + ... + v11 with v_k = taps[k][i] * factors[k]:
// the per-sample order of the additions is the straightforward loop's.
// Both kernels stay inlined into their two callers, where the taps' loads keep to registers.
#if defined(__GNUC__)
 #define KV_ER_KERNEL inline __attribute__ ((always_inline))
#else
 #define KV_ER_KERNEL inline
#endif

KV_ER_KERNEL void firstStageRun (const float* const* taps, const Factors* factors, float* out, float* feed, int n, bool wide) noexcept
{
    int i = 0;
#if KV_ER_WIDE
    if (wide)
        i = firstStageRunWide (taps, factors, out, feed, n);
#else
    (void) wide;
#endif
#if KV_ER_SSE2
    for (; i + 8 <= n; i += 8)
    {
        auto sum = _mm_setzero_ps(), sum2 = sum, fed = sum, fed2 = sum;
        #pragma GCC unroll 16
        for (int k = 0; k < EarlyReflections::numSecondStageFeeds; ++k)
        {
            const auto factor = _mm_load_ps (factors[k]);
            const auto v = _mm_mul_ps (_mm_loadu_ps (taps[k] + i), factor);
            const auto v2 = _mm_mul_ps (_mm_loadu_ps (taps[k] + i + 4), factor);
            sum = _mm_add_ps (sum, v);
            sum2 = _mm_add_ps (sum2, v2);
            fed = _mm_add_ps (fed, v);
            fed2 = _mm_add_ps (fed2, v2);
        }
        #pragma GCC unroll 16
        for (int k = EarlyReflections::numSecondStageFeeds; k < EarlyReflections::numFirstStageTaps; ++k)
        {
            const auto factor = _mm_load_ps (factors[k]);
            sum = _mm_add_ps (sum, _mm_mul_ps (_mm_loadu_ps (taps[k] + i), factor));
            sum2 = _mm_add_ps (sum2, _mm_mul_ps (_mm_loadu_ps (taps[k] + i + 4), factor));
        }
        _mm_storeu_ps (out + i, sum);
        _mm_storeu_ps (out + i + 4, sum2);
        _mm_storeu_ps (feed + i, fed);
        _mm_storeu_ps (feed + i + 4, fed2);
    }
    // A run cut short by a ring's end leaves a few samples: four more at once where they are.
    if (i + 4 <= n)
    {
        auto sum = _mm_setzero_ps(), fed = sum;
        #pragma GCC unroll 16
        for (int k = 0; k < EarlyReflections::numSecondStageFeeds; ++k)
        {
            const auto v = _mm_mul_ps (_mm_loadu_ps (taps[k] + i), _mm_load_ps (factors[k]));
            sum = _mm_add_ps (sum, v);
            fed = _mm_add_ps (fed, v);
        }
        #pragma GCC unroll 16
        for (int k = EarlyReflections::numSecondStageFeeds; k < EarlyReflections::numFirstStageTaps; ++k)
            sum = _mm_add_ps (sum, _mm_mul_ps (_mm_loadu_ps (taps[k] + i), _mm_load_ps (factors[k])));
        _mm_storeu_ps (out + i, sum);
        _mm_storeu_ps (feed + i, fed);
        i += 4;
    }
#endif
    for (; i < n; ++i)
    {
        float sum = 0.0f, fed = 0.0f;
        for (int k = 0; k < EarlyReflections::numSecondStageFeeds; ++k)
        {
            const auto v = taps[k][i] * factors[k][0];
            sum += v;
            fed += v;
        }
        for (int k = EarlyReflections::numSecondStageFeeds; k < EarlyReflections::numFirstStageTaps; ++k)
            sum += taps[k][i] * factors[k][0];
        out[i] = sum;
        feed[i] = fed;
    }
}

#if KV_ER_SSE2
// Adding x * -1 is subtracting x, exactly.
template <size_t k>
KV_ER_KERNEL void addSecondStageTap (__m128& sum, __m128& sum2, const float* tap) noexcept
{
    if constexpr (secondStageTable[k].sign > 0.0f)
    {
        sum = _mm_add_ps (sum, _mm_loadu_ps (tap));
        sum2 = _mm_add_ps (sum2, _mm_loadu_ps (tap + 4));
    }
    else
    {
        sum = _mm_sub_ps (sum, _mm_loadu_ps (tap));
        sum2 = _mm_sub_ps (sum2, _mm_loadu_ps (tap + 4));
    }
}

template <size_t... k>
KV_ER_KERNEL void addSecondStageTaps (__m128& sum, __m128& sum2, const float* const* taps, int i, std::index_sequence<k...>) noexcept
{
    (addSecondStageTap<k> (sum, sum2, taps[k] + i), ...);
}

// The same on four samples.
template <size_t k>
KV_ER_KERNEL void addSecondStageTap (__m128& sum, const float* tap) noexcept
{
    if constexpr (secondStageTable[k].sign > 0.0f)
        sum = _mm_add_ps (sum, _mm_loadu_ps (tap));
    else
        sum = _mm_sub_ps (sum, _mm_loadu_ps (tap));
}

template <size_t... k>
KV_ER_KERNEL void addSecondStageTaps (__m128& sum, const float* const* taps, int i, std::index_sequence<k...>) noexcept
{
    (addSecondStageTap<k> (sum, taps[k] + i), ...);
}
#endif

// out[i] += taps[k][i] * sign_k for each tap k in turn.
KV_ER_KERNEL void secondStageRun (const float* const* taps, const Factors* factors, float* out, int n, bool wide) noexcept
{
    int i = 0;
#if KV_ER_WIDE
    if (wide)
        i = secondStageRunWide (taps, out, n);
#else
    (void) wide;
#endif
#if KV_ER_SSE2
    for (; i + 8 <= n; i += 8)
    {
        auto sum = _mm_loadu_ps (out + i), sum2 = _mm_loadu_ps (out + i + 4);
        addSecondStageTaps (sum, sum2, taps, i, std::make_index_sequence<EarlyReflections::numSecondStageTaps>());
        _mm_storeu_ps (out + i, sum);
        _mm_storeu_ps (out + i + 4, sum2);
    }
    if (i + 4 <= n)
    {
        auto sum = _mm_loadu_ps (out + i);
        addSecondStageTaps (sum, taps, i, std::make_index_sequence<EarlyReflections::numSecondStageTaps>());
        _mm_storeu_ps (out + i, sum);
        i += 4;
    }
#endif
    for (; i < n; ++i)
    {
        auto sum = out[i];
        for (int k = 0; k < EarlyReflections::numSecondStageTaps; ++k)
            sum += taps[k][i] * factors[k][0];
        out[i] = sum;
    }
}
} // namespace

namespace
{
// Each tap's window in `line` for a stretch whose first sample sits at `base` (inside the ring): the read
// index wrap (base - delay) for every delay, and the fewest samples any window has before its ring's end,
// at most `run`.
int tapWindows (const float* line, int lineLength, int base, const int* delays, int count, const float** taps, int run) noexcept
{
    alignas (16) int index[EarlyReflections::numSecondStageTaps + 3];
    int k = 0;
#if KV_ER_SSE2
    const auto length = _mm_set1_epi32 (lineLength), last = _mm_set1_epi32 (lineLength - 1), bases = _mm_set1_epi32 (base);
    auto room = _mm_set1_epi32 (run);
    for (; k + 4 <= count; k += 4)
    {
        auto x = _mm_sub_epi32 (bases, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (delays + k)));
        x = _mm_add_epi32 (x, _mm_and_si128 (_mm_cmplt_epi32 (x, _mm_setzero_si128()), length));
        x = _mm_sub_epi32 (x, _mm_and_si128 (_mm_cmpgt_epi32 (x, last), length));
        _mm_store_si128 (reinterpret_cast<__m128i*> (index + k), x);
        const auto left = _mm_sub_epi32 (length, x);
        const auto smaller = _mm_cmplt_epi32 (left, room);
        room = _mm_or_si128 (_mm_and_si128 (smaller, left), _mm_andnot_si128 (smaller, room));
    }
    alignas (16) int rooms[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (rooms), room);
    run = std::min (std::min (rooms[0], rooms[1]), std::min (rooms[2], rooms[3]));
#endif
    for (; k < count; ++k)
    {
        const auto x = base - delays[k];
        index[k] = x < 0 ? x + lineLength : (x >= lineLength ? x - lineLength : x);
        run = std::min (run, lineLength - index[k]);
    }
    for (k = 0; k < count; ++k)
        taps[k] = line + index[k];
    return run;
}
} // namespace

void EarlyReflections::runSteady (int channel, int start, int end, const Delays& delays, float* out) noexcept
{
    auto* first = firstLine (channel);
    auto* second = secondLine (channel);
    const float* taps[numSecondStageTaps];

    // Stretches end where any read or write window reaches the end of its ring.
    for (int i = start; i < end;)
    {
        const auto feedIndex = wrap (secondWrite[(size_t) channel] + i);
        const auto run = tapWindows (first, lineLength, wrap (firstWrite[(size_t) channel] + i), delays.data(), numFirstStageTaps,
                                     taps, std::min (end - i, lineLength - feedIndex));
        firstStageRun (taps, tapFactors, out + i, second + feedIndex, run, wide);
        i += run;
    }

    for (int i = start; i < end;)
    {
        const auto run = tapWindows (second, lineLength, wrap (secondWrite[(size_t) channel] + i), delays.data() + numFirstStageTaps,
                                     numSecondStageTaps, taps, end - i);
        secondStageRun (taps, tapFactors + numFirstStageTaps, out + i, run, wide);
        i += run;
    }
}

int EarlyReflections::delayOf (int channel, int tap, float size) const noexcept
{
    const auto scaled = tapTimes[channel][tap] * scaleOf (size);
    return clampDelay ((tap < numFirstStageTaps ? lead : 0.0) + (double) scaled);
}

namespace
{
// Whether the values never fall, or never rise, over the stretch; a NaN anywhere counts as neither.
bool sizesMoveOneWay (const float* values, int start, int end) noexcept
{
    bool rising = values[start] == values[start], falling = rising;
    for (int i = start + 1; i < end; ++i)
    {
        rising = rising && values[i] >= values[i - 1];
        falling = falling && values[i] <= values[i - 1];
    }
    return rising || falling;
}
} // namespace

// The sizes move one way over the stretch, so each tap's delay does too (it never falls as the size
// grows) and changes at a few samples only. Taps whose delay holds read the line where they are; the
// others are gathered for the stretch, run by run of one delay. Then both stages add their taps as
// runSteady does, in tap order: the same sums as runPerSample's.
void EarlyReflections::runMoving (int channel, int start, int end, const float* sizes, float* out) noexcept
{
    jassert (end - start <= stretchLength);
    Delays atStart, atEnd;
    computeDelays<false> (channel, scaleOf (sizes[start]), atStart);
    computeDelays<false> (channel, scaleOf (sizes[end - 1]), atEnd);

    // Each change of a delay costs a search and a gather; beyond about one change a sample, computing
    // every sample's delays costs less.
    int changes = 0;
    for (int k = 0; k < numTaps; ++k)
        changes += std::abs (atEnd[(size_t) k] - atStart[(size_t) k]);
    if (changes > end - start)
    {
        runPerSample (channel, start, end, sizes, out);
        return;
    }

    const auto* first = firstLine (channel);
    auto* second = secondLine (channel);
    const auto firstNow = firstWrite[(size_t) channel], secondNow = secondWrite[(size_t) channel];
    const auto n = end - start;
    const float* taps[numSecondStageTaps];

    // Most taps keep their delay over a stretch: their windows are found here, without the call.
    const auto firstBase = wrap (firstNow + start), secondBase = wrap (secondNow + start);
    auto heldWindow = [this, n] (const float* line, int base, int delay) -> const float*
    {
        const auto index = wrap (base - delay);
        return index + n <= lineLength ? line + index : nullptr;
    };

    for (int k = 0; k < numFirstStageTaps; ++k)
    {
        const auto delay = atStart[(size_t) k];
        const float* window = delay == atEnd[(size_t) k] ? heldWindow (first, firstBase, delay) : nullptr;
        taps[k] = window != nullptr ? window
                                    : tapWindow (channel, k, first, firstNow, start, end, sizes, delay, atEnd[(size_t) k], movingTaps[k]);
    }
    firstStageRun (taps, tapFactors, out + start, movingFeed, n, wide);

    for (int i = 0; i < n;)
    {
        const auto index = wrap (secondNow + start + i);
        const auto count = std::min (n - i, lineLength - index);
        std::copy (movingFeed + i, movingFeed + i + count, second + index);
        i += count;
    }

    for (int k = 0; k < numSecondStageTaps; ++k)
    {
        const auto tap = numFirstStageTaps + k;
        const auto delay = atStart[(size_t) tap];
        const float* window = delay == atEnd[(size_t) tap] ? heldWindow (second, secondBase, delay) : nullptr;
        taps[k] = window != nullptr ? window
                                    : tapWindow (channel, tap, second, secondNow, start, end, sizes, delay, atEnd[(size_t) tap], movingTaps[k]);
    }
    secondStageRun (taps, tapFactors + numFirstStageTaps, out + start, n, wide);
}
#undef KV_ER_KERNEL
#if KV_ER_WIDE
 #undef KV_ER_AVX
 #undef KV_ER_AVX_INLINE
#endif

const float* EarlyReflections::tapWindow (int channel, int tap, const float* line, int now, int start, int end,
                                          const float* sizes, int delayAtStart, int delayAtEnd, float* scratch) const noexcept
{
    if (delayAtStart == delayAtEnd)
    {
        const auto index = wrap (wrap (now + start) - delayAtStart);
        if (index + (end - start) <= lineLength)
            return line + index;
    }

    auto delay = delayAtStart;
    for (int i = start; i < end;)
    {
        // Where the delay next changes: delays move one way, so a binary search finds it.
        auto runEnd = end;
        if (delay != delayAtEnd)
        {
            // The halving takes no branch on the comparison: its outcome is a coin toss to a predictor.
            int same = i, other = end - 1;
            while (other - same > 1)
            {
                const auto middle = same + (other - same) / 2;
                const auto keep = -(int) (delayOf (channel, tap, sizes[middle]) == delay);
                same = (middle & keep) | (same & ~keep);
                other = (other & keep) | (middle & ~keep);
            }
            runEnd = other;
        }

        for (int j = i; j < runEnd;)
        {
            const auto index = wrap (wrap (now + j) - delay);
            const auto count = std::min (runEnd - j, lineLength - index);
            std::copy (line + index, line + index + count, scratch + (j - start));
            j += count;
        }

        if (runEnd < end)
            delay = delayOf (channel, tap, sizes[runEnd]);
        i = runEnd;
    }
    return scratch;
}

void EarlyReflections::runPerSample (int channel, int start, int end, const float* sizes, float* out) noexcept
{
    const auto* first = firstLine (channel);
    auto* second = secondLine (channel);
    Delays index;
    for (int i = start; i < end; ++i)
    {
        const auto feedNow = wrap (secondWrite[(size_t) channel] + i);
        computeDelays<true> (channel, scaleOf (sizes[i]), index, wrap (firstWrite[(size_t) channel] + i), feedNow);

        float sum = 0.0f, fed = 0.0f;
        #pragma GCC unroll 16
        for (int k = 0; k < numSecondStageFeeds; ++k)
        {
            const auto v = first[index[(size_t) k]] * tapFactors[k][0];
            sum += v;
            fed += v;
        }
        #pragma GCC unroll 16
        for (int k = numSecondStageFeeds; k < numFirstStageTaps; ++k)
            sum += first[index[(size_t) k]] * tapFactors[k][0];

        second[feedNow] = fed;
        #pragma GCC unroll 32
        for (int k = numFirstStageTaps; k < numTaps; ++k)
            sum += second[index[(size_t) k]] * tapFactors[k][0];
        out[i] = sum;
    }
}

void EarlyReflections::processChunk (juce::dsp::AudioBlock<float> block, const float* sizes, bool inputFed) noexcept
{
    const auto n = (int) block.getNumSamples();
    const auto channels = (int) block.getNumChannels();

    if (! inputFed)
        filterIntoLines (block);
    // The input filter's state is left as it is at the chunk's end: a snap of small states to 0 there
    // would fall where the host's blocks end, and the reflections would follow its block sizes. Its decay
    // ends in 0 where the audio thread flushes subnormals.

    // The block now only collects the taps. A room size that holds still over the chunk (the usual case)
    // gives fixed delays and whole-stretch loops; otherwise each short stretch is checked on its own, and
    // one whose size moves one way runs each tap in runs of one delay. Only a stretch whose size turns
    // (or is not a number) falls back to computing every sample's delays.
    Delays delays[maxChannels];
    if (findSteadyDelays (sizes, 0, n, channels, delays))
    {
        for (int ch = 0; ch < channels; ++ch)
            runSteady (ch, 0, n, delays[ch], block.getChannelPointer ((size_t) ch));
    }
    else
    {
        for (int start = 0; start < n; start += stretchLength)
        {
            const auto end = std::min (n, start + stretchLength);
            const auto steady = findSteadyDelays (sizes, start, end, channels, delays);
            const auto oneWay = ! steady && sizesMoveOneWay (sizes, start, end);
            for (int ch = 0; ch < channels; ++ch)
            {
                auto* out = block.getChannelPointer ((size_t) ch);
                if (steady)
                    runSteady (ch, start, end, delays[ch], out);
                else if (oneWay)
                    runMoving (ch, start, end, sizes, out);
                else
                    runPerSample (ch, start, end, sizes, out);
            }
        }
    }

    for (int ch = 0; ch < channels; ++ch)
    {
        firstWrite[(size_t) ch] = wrap (firstWrite[(size_t) ch] + n);
        secondWrite[(size_t) ch] = wrap (secondWrite[(size_t) ch] + n);
    }
}
