/*
 * Times convertFrom0To1 on one block of random proportions for three ranges: the bipolar
 * normalised range, 10 to 5000 with skew 0.5, and a 20 to 20000 frequency range. The conversion
 * writes in place, so each iteration restores the same proportions first. The cost is reported per
 * sample.
 */
#include "BenchSettings.h"
#include "framework/zod_parameters/ValueText.h"

#include <benchmark/benchmark.h>

// Cost of turning one block of modulation proportions into parameter units, per sample, for the
// range kinds the modulated sliders use (linear, skewed, exponential frequency).
namespace
{
void convertBlock (benchmark::State& state, const juce::NormalisableRange<float>& range)
{
    juce::AudioBuffer<float> buffer (1, bench::blockSize);
    juce::Random random (3);
    std::vector<float> proportions ((size_t) bench::blockSize);
    for (auto& p : proportions)
        p = random.nextFloat() * 1.2f - 0.1f;

    for (auto _ : state)
    {
        // This copy is inside the timing and restores the inputs that the previous conversion
        // overwrote.
        juce::FloatVectorOperations::copy (buffer.getWritePointer (0), proportions.data(), bench::blockSize);
        zod::parameters::convertFrom0To1<float> (juce::dsp::AudioBlock<float> (buffer), range, true);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Items are samples of the single mono channel, 512 per iteration.
    state.SetItemsProcessed (state.iterations() * bench::blockSize);
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * bench::blockSize,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ConvertLinear (benchmark::State& state) { convertBlock (state, zod::parameters::sBipolarNormalisedRange); }
void BM_ConvertSkewed (benchmark::State& state) { convertBlock (state, juce::NormalisableRange<float> (10.0f, 5000.0f, 0.0f, 0.5f)); }
void BM_ConvertFrequency (benchmark::State& state) { convertBlock (state, zod::parameters::makeFrequencyRange<float> (20.0f, 20000.0f)); }
} // namespace

BENCHMARK (BM_ConvertLinear);
BENCHMARK (BM_ConvertSkewed);
BENCHMARK (BM_ConvertFrequency);
