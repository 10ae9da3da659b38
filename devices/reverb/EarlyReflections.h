#pragma once

#include <JuceHeader.h>

#include "framework/zod_dsp/ForkFreeMemory.h"
#include <array>
#include <cmath>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define KV_ER_SSE2 1
#else
 #define KV_ER_SSE2 0
#endif

#if KV_ER_SSE2 && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define KV_ER_WIDE 1
#else
 #define KV_ER_WIDE 0
#endif

// The reverb's first echoes: 46 delayed, sign-flipped copies of the input over two delay stages,
// spaced by the room size. The second channel shifts every tap by its own offset.
class EarlyReflections
{
public:
    struct Tap
    {
        float time;   // scaled by the room size
        float offset; // added on the second channel
        float sign;
    };

    static constexpr int numFirstStageTaps = 16;
    static constexpr int numSecondStageFeeds = 12; // first-stage taps that also feed the second stage
    static constexpr int numSecondStageTaps = 30;
    static constexpr double firstStageLeadMs = 1.5;
    // The largest room size the reverb passes. The lines hold the longest tap at that size; a larger
    // size reads every tap that would reach further at that delay.
    static constexpr float largestRoomSize = 137.0f;

    EarlyReflections();

    void prepare (const juce::dsp::ProcessSpec& spec);
    // Silences the delay lines and the input filter. Allocates nothing.
    void clear() noexcept;

    // Replaces the block with the reflections; `size` holds one room size per sample in channel 0
    // (the reverb passes 9 ... 137). With inputFed, the block's input has already gone through a
    // StereoFeed, frame by frame, and only its length counts.
    void process (const juce::dsp::ProcessContextReplacing<float>& context, juce::dsp::AudioBlock<float> size,
                  bool inputFed = false) noexcept;

#if KV_ER_SSE2
    // One step of the input filter on both channels (lanes 0 and 1): the low-pass output, with values
    // below 1e-30 flushed to zero.
    static __m128 inputFilterStep (__m128 x, __m128& s1, __m128& s2, __m128 g, __m128 h, __m128 damping) noexcept
    {
        const auto high = _mm_mul_ps (h, _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (s1, damping)), s2));
        const auto highG = _mm_mul_ps (high, g);
        const auto band = _mm_add_ps (highG, s1);
        s1 = _mm_add_ps (highG, band);
        const auto bandG = _mm_mul_ps (band, g);
        const auto low = _mm_add_ps (bandG, s2);
        s2 = _mm_add_ps (bandG, low);
        const auto magnitude = _mm_and_ps (low, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
        return _mm_andnot_ps (_mm_cmplt_ps (magnitude, _mm_set1_ps (1.0e-30f)), low);
    }
#endif

    // The input filter, taking a stereo block one frame at a time ahead of process (..., true), so that it
    // can run in the loop that makes those frames. Exactly the block's frames go in, between
    // beginStereoFeed() and endStereoFeed(); only for a block of n frames where takesStereoFeed (n).
    class StereoFeed
    {
    public:
        void push (float left, float right) noexcept
        {
#if KV_ER_SSE2
            const auto out = inputFilterStep (_mm_setr_ps (left, right, 0.0f, 0.0f), s1, s2, g, h, damping);
            _mm_store_ss (leftLine + at, out);
            _mm_store_ss (rightLine + at, _mm_shuffle_ps (out, out, 1));
#else
            leftLine[at] = step (left, 0);
            rightLine[at] = step (right, 1);
#endif
            if (++at == length)
                at = 0;
        }

    private:
        friend class EarlyReflections;
#if KV_ER_SSE2
        __m128 g, h, damping, s1, s2;
#else
        float step (float x, int ch) noexcept
        {
            const auto high = h * (x - s1[ch] * damping - s2[ch]);
            const auto band = high * g + s1[ch];
            s1[ch] = high * g + band;
            const auto low = band * g + s2[ch];
            s2[ch] = band * g + low;
            return std::abs (low) < 1.0e-30f ? 0.0f : low;
        }
        float g, h, damping, s1[2], s2[2];
#endif
        float* leftLine;
        float* rightLine;
        int at, length;
    };

    bool takesStereoFeed (size_t n) const noexcept
    {
        return numChannels == 2 && n > 0 && n <= (size_t) capacity && firstWrite[0] == firstWrite[1];
    }
    StereoFeed beginStereoFeed() noexcept;
    void endStereoFeed (const StereoFeed& feed) noexcept;

    // On a processor with AVX the taps add up eight samples a register (the default), to the same bits;
    // off forces four. Returns whether the eight-sample path is in use.
    bool setWidePath (bool allowed) noexcept;

    static float firstStageGain() noexcept;
    // The longest delay in samples a tap reads at, from prepare() on.
    int getMaximumDelayInSamples() const noexcept { return maxDelay; }
    const std::array<Tap, numFirstStageTaps>& getFirstStageTaps() const noexcept { return firstStage; }
    const std::array<Tap, numSecondStageTaps>& getSecondStageTaps() const noexcept { return secondStage; }

private:
    static constexpr int maxChannels = 2;
    static constexpr int numTaps = numFirstStageTaps + numSecondStageTaps;
    static constexpr int numPaddedTaps = (numTaps + 3) / 4 * 4;
    // Delays of every tap in samples: first stage, then second stage, then padding.
    using Delays = std::array<int, numPaddedTaps>;

    void processChunk (juce::dsp::AudioBlock<float> block, const float* sizes, bool inputFed) noexcept;
    int clampDelay (double samples) const noexcept;
    float scaleOf (float size) const noexcept { return (float) (size * perMicro); }
    // Each tap's delay, or with readIndices where it reads in its ring when the newest samples sit at
    // firstNow and secondNow.
    template <bool readIndices>
    void computeDelays (int channel, float scale, Delays& out, int firstNow = 0, int secondNow = 0) const noexcept;
    void filterIntoLines (juce::dsp::AudioBlock<float> block) noexcept;
    bool findSteadyDelays (const float* sizes, int start, int end, int channels, Delays* delays) const noexcept;
    // One tap's delay at a room size, as computeDelays gives it.
    int delayOf (int channel, int tap, float size) const noexcept;
    void runSteady (int channel, int start, int end, const Delays& delays, float* out) noexcept;
    // A stretch whose sizes move in one direction (see processChunk).
    void runMoving (int channel, int start, int end, const float* sizes, float* out) noexcept;
    // The stretch's samples of one tap that reads `line` (its newest sample at `now`): the line itself
    // where the tap's delay holds and its window does not wrap, else gathered into `scratch`.
    const float* tapWindow (int channel, int tap, const float* line, int now, int start, int end, const float* sizes,
                            int delayAtStart, int delayAtEnd, float* scratch) const noexcept;
    void runPerSample (int channel, int start, int end, const float* sizes, float* out) noexcept;
    float* firstLine (int channel) noexcept { return lines.data() + (size_t) (2 * channel) * (size_t) lineLength; }
    float* secondLine (int channel) noexcept { return firstLine (channel) + lineLength; }
    int wrap (int index) const noexcept { return index < 0 ? index + lineLength : (index >= lineLength ? index - lineLength : index); }

    double sampleRate = 44100.0;
    double lead = 0.0;     // first-stage delay before the scaled tap time, in samples
    double perMicro = 0.0; // samples per microsecond
    int maxDelay = 0;
    int capacity = 0;
    int numChannels = 0;
    bool wide = false;
    // Per channel a first-stage and a second-stage ring, each long enough to take a whole chunk on top of the
    // longest delay, so a chunk's input can be written before any tap reads it.
    zod::dsp::fork_free::Vector<float> lines;
    int lineLength = 0;
    std::array<int, maxChannels> firstWrite {}, secondWrite {}; // where the next chunk starts in each ring
    // Short stretches of a moving room: the gathered windows of the taps whose delays change, and the
    // second stage's input, one stretch long.
    static constexpr int stretchLength = 32;
    float movingTaps[numSecondStageTaps][stretchLength] {};
    float movingFeed[stretchLength] {};
    // The input low-pass: juce::dsp::StateVariableTPTFilter's arithmetic, run inline on the way into the
    // first-stage ring.
    struct InputFilter
    {
        float g = 0.0f, h = 0.0f, damping = 0.0f; // damping = g + R2
        float s1[maxChannels] {}, s2[maxChannels] {};
    } inputFilter;
    std::array<Tap, numFirstStageTaps> firstStage;
    std::array<Tap, numSecondStageTaps> secondStage; // groups 2, 3, 4 and 5 in that order
    // Tap times per channel (with the offsets on the second), and each tap's factor (sign, times the
    // first-stage gain on the first stage), laid out as Delays.
    alignas (16) float tapTimes[maxChannels][numPaddedTaps] {};
    alignas (16) float tapFactors[numPaddedTaps][4] {}; // each repeated four times for whole-register loads
};
