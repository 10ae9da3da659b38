/*
 * Times the early reflections per frame while the room size is fed as a per-sample signal. The
 * size follows one of three curves, chosen by Motion. A running sample position carries the curve
 * across blocks, and building the curve and the input is kept out of the timing. The result is
 * reported per frame.
 */
#include "BenchSettings.h"
#include "devices/reverb/EarlyReflections.h"

#include <benchmark/benchmark.h>
#include <JuceHeader.h>
#include <cmath>
#include <vector>

// The early reflections alone per stereo frame at 48 kHz in 512-sample blocks: with a room size that
// holds still (the usual case), one that wobbles slowly (most stretches keep their delays) and one
// swept fast enough to move some tap every sample.
namespace
{
enum class Motion
{
    steady,
    wobble,
    sweep
};

float sizeAt (Motion motion, long i)
{
    // The size that holds still: (0.77 × 0.8 + 0.05) × 160 + 1 = 0.666 × 160 + 1 ≈ 107.56.
    const auto steady = (0.77f * 0.8f + 0.05f) * 160.0f + 1.0f;
    switch (motion)
    {
        // Moves ±0.5 around the steady size. One period is 2π / 2e-5 ≈ 314,159 samples, about 6.5
        // s at 48 kHz.
        case Motion::wobble: return steady + 0.5f * (float) std::sin ((double) i * 2.0e-5);
        // Moves between 9 and 137. One period is 2π / 1e-4 ≈ 62,832 samples, about 1.3 s, so the
        // size changes a little on every sample.
        case Motion::sweep: return 73.0f + 64.0f * (float) std::sin ((double) i * 1.0e-4);
        case Motion::steady: break;
    }
    return steady;
}

void run (benchmark::State& state, Motion motion)
{
    EarlyReflections er;
    er.prepare ({ bench::sampleRate, bench::blockSize, 2 });
    juce::AudioBuffer<float> noise (2, bench::blockSize), buffer (2, bench::blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < bench::blockSize; ++i)
            noise.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
    std::vector<float> sizes (bench::blockSize);
    // The position is not reset between iterations, so each block carries on the curve exactly
    // where the previous block stopped.
    long position = 0;
    for (auto _ : state)
    {
        // Copying the noise and computing the sizes are not timed, so only process is measured.
        state.PauseTiming();
        buffer.makeCopyOf (noise, true);
        for (int i = 0; i < bench::blockSize; ++i)
            sizes[(size_t) i] = sizeAt (motion, position + i);
        position += bench::blockSize;
        state.ResumeTiming();
        juce::dsp::AudioBlock<float> block (buffer);
        float* p = sizes.data();
        // The sizes are wrapped as a one-channel block over the vector's storage, one value per
        // sample of the audio block.
        er.process (juce::dsp::ProcessContextReplacing<float> (block), juce::dsp::AudioBlock<float> (&p, 1, sizes.size()));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * bench::blockSize);
    state.counters["ns_per_frame"] = benchmark::Counter (
        (double) state.iterations() * bench::blockSize, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_EarlyReflectionsSteadySize (benchmark::State& state) { run (state, Motion::steady); }
static void BM_EarlyReflectionsWobblingSize (benchmark::State& state) { run (state, Motion::wobble); }
static void BM_EarlyReflectionsSweptSize (benchmark::State& state) { run (state, Motion::sweep); }
BENCHMARK (BM_EarlyReflectionsSteadySize)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EarlyReflectionsWobblingSize)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EarlyReflectionsSweptSize)->Unit (benchmark::kMicrosecond);
