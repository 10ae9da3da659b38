/*
 * Times each zod_dsp block on one stereo block at 48 kHz, with every case prepared from the same
 * spec and fed from the same seeded noise. Most cases go through runBlocks, which copies that
 * noise into a working buffer at the start of each timed iteration and then hands the block to the
 * case's lambda. The LFO, smoother and detector cases drive their blocks directly. perFrame turns
 * the final iteration count into items processed and an inverted-rate counter, so it runs only
 * after a timing loop has ended.
 */
#include "BenchSettings.h"
#include "framework/zod_dsp/Compressor.h"
#include "framework/zod_dsp/LinearSmoothedBuffer.h"
#include "framework/zod_dsp/Lfo.h"
#include "framework/zod_dsp/Limiter.h"
#include "framework/zod_dsp/ProcessorWithBypass.h"
#include "framework/zod_dsp/SVF.h"
#include "framework/zod_dsp/SimpleDryWet.h"
#include "framework/zod_dsp/TiltFilter.h"
#include "framework/zod_dsp/TransientDetector.h"

#include <benchmark/benchmark.h>

// Cost of each DSP block at 48 kHz, stereo, 512-sample blocks; "ns_per_frame" is per stereo sample frame.
namespace
{
// Shared by every case: the sample rate, a maximum block of bench::blockSize samples and two
// channels. Each block is prepared with it, and runBlocks never feeds more than that many samples.
const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) bench::blockSize, 2 };

// The seed is fixed at 7, so every call returns the same sequence. That holds across cases and
// runs. nextFloat is in [0, 1), so the samples lie in [-0.5, 0.5).
juce::AudioBuffer<float> noise (int channels = 2)
{
    juce::AudioBuffer<float> b (channels, bench::blockSize);
    juce::Random random (7);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < bench::blockSize; ++i)
            b.setSample (ch, i, random.nextFloat() - 0.5f);
    return b;
}

// A mono control block that holds v on every sample. It is passed as the per-sample rate or amount
// input to blocks that take one.
juce::AudioBuffer<float> constant (float v)
{
    juce::AudioBuffer<float> b (1, bench::blockSize);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), v, bench::blockSize);
    return b;
}

void perFrame (benchmark::State& state)
{
    // Called after the loop, when iterations() is final. Each iteration is one block, so the items
    // are stereo frames and not samples times channels: 512 per iteration.
    state.SetItemsProcessed (state.iterations() * bench::blockSize);
    // kIsRate divides the frame count by the elapsed time, and kInvert flips that into time per
    // frame.
    state.counters["ns_per_frame"] = benchmark::Counter ((double) state.iterations() * bench::blockSize,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Input kept bounded: each run starts from a fresh copy of the same noise.
template <typename Body>
void runBlocks (benchmark::State& state, Body&& body)
{
    // Built once, outside the timing. Only the per-iteration copy below falls inside the loop.
    const auto source = noise();
    juce::AudioBuffer<float> buffer (2, bench::blockSize);
    // Denormals are flushed for the whole loop, so decaying tails in the blocks' state do not run
    // into subnormal arithmetic while they are timed.
    juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        // The copy of 2 × 512 floats is timed with each case that uses runBlocks. It also restores
        // the input that the previous body overwrote in place.
        buffer.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> block (buffer);
        body (block);
        // Keeps the compiler from dropping the processing as dead work on an unread buffer.
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    perFrame (state);
}
} // namespace

static void BM_SVF (benchmark::State& state)
{
    zod::dsp::SVF<float> filter;
    // DenseRange (0, 5) below gives the arguments 0 to 5. Each is cast straight to SVFType, so
    // there is one case per enum value.
    filter.setType ((zod::dsp::SVFType) state.range (0));
    filter.setCutoffFrequency (1200.0f);
    // The cut-off and gain are the same for all six types.
    filter.setGain (6.0f);
    filter.prepare (spec);
    runBlocks (state, [&] (juce::dsp::AudioBlock<float>& block) {
        // Runs channel by channel: all of the left channel, then all of the right. The channel
        // index passed to processSample selects which channel's state is used.
        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto* data = block.getChannelPointer (ch);
            for (size_t i = 0; i < block.getNumSamples(); ++i)
                data[i] = filter.processSample ((int) ch, data[i]);
        }
    });
}
BENCHMARK (BM_SVF)->DenseRange (0, 5)->ArgName ("type");

// Both channels of a high shelf in one pass, 16 samples per update, as the reverb's shelf runs.
static void BM_SVFStereoShelf (benchmark::State& state)
{
    zod::dsp::SVF<float> filter;
    filter.setType (zod::dsp::SVFType::highShelf);
    filter.setCutoffFrequency (4000.0f);
    filter.setGain (-3.0f);
    filter.prepare (spec);
    runBlocks (state, [&] (juce::dsp::AudioBlock<float>& block) {
        // runBlocks always builds a two-channel buffer, so this guard never returns here.
        if (block.getNumChannels() < 2)
            return;
        // Steps of 16 give 32 coefficient updates per 512-sample block. count covers a shorter
        // last step if the block size were not a multiple of 16.
        for (size_t i = 0; i < block.getNumSamples(); i += 16)
        {
            filter.update();
            const auto count = std::min ((size_t) 16, block.getNumSamples() - i);
            // Both channel pointers are offset by i, so each call handles the same 16-sample slice
            // of the left and right channels.
            zod::dsp::SVF<float>::processStereo (filter, nullptr, block.getChannelPointer (0) + i, block.getChannelPointer (1) + i, count);
        }
    });
}
BENCHMARK (BM_SVFStereoShelf);

// A moving cut-off, with coefficients refreshed every 16 samples as the devices do.
static void BM_SVFModulated (benchmark::State& state)
{
    zod::dsp::SVF<float> filter;
    filter.prepare (spec);
    float cutoff = 300.0f;
    runBlocks (state, [&] (juce::dsp::AudioBlock<float>& block) {
        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            // i counts within the block, so the refreshes land on samples 0, 16, 32 and so on: 32
            // per block.
            if (i % 16 == 0)
            {
                // The cut-off grows 1 % per refresh and wraps to 300 past 15000. A sweep takes ln
                // 50 / ln 1.01 ≈ 393 refreshes, about 12 blocks. cutoff is captured by reference,
                // so it keeps climbing across iterations.
                cutoff = cutoff > 15000.0f ? 300.0f : cutoff * 1.01f;
                filter.setCutoffFrequency (cutoff);
                filter.update();
            }
            // Unlike BM_SVF this goes sample by sample, with both channels inside, so that a new
            // cut-off applies to both channels at the same sample.
            for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
                block.setSample ((int) ch, (int) i, filter.processSample ((int) ch, block.getSample ((int) ch, (int) i)));
        }
    });
}
BENCHMARK (BM_SVFModulated);

static void BM_LfoSine (benchmark::State& state)
{
    zod::dsp::LfoWrapper<float> lfo;
    lfo.prepare (spec);
    // The wrapper and its oscillator are each prepared with the same spec.
    lfo.getOscillator().prepare (spec);
    lfo.getOscillator().setBipolar (false);
    // The rate input holds 0.7 on every sample and is wrapped in a fresh AudioBlock on each
    // iteration.
    auto rate = constant (0.7f);
    for (auto _ : state)
    {
        // No noise is copied here, so the timed work is only generating one block.
        auto out = lfo.generate (bench::blockSize, juce::dsp::AudioBlock<float> (rate));
        benchmark::DoNotOptimize (out.getChannelPointer (0));
    }
    perFrame (state);
}
BENCHMARK (BM_LfoSine);

static void BM_Smoother (benchmark::State& state)
{
    zod::dsp::LinearSmoothedBuffer<float> smoother;
    smoother.prepare (spec);
    float target = 0.0f;
    for (auto _ : state)
    {
        target = 1.0f - target; // always ramping
        smoother.setTargetValue (target);
        auto out = smoother.fillBlock (bench::blockSize);
        benchmark::DoNotOptimize (out.getChannelPointer (1));
    }
    perFrame (state);
}
BENCHMARK (BM_Smoother);

static void BM_LimiterWithBypassOn (benchmark::State& state)
{
    zod::dsp::ProcessorWithBypass<zod::dsp::Limiter<float>> limiter;
    limiter.prepare (spec);
    runBlocks (state, [&] (juce::dsp::AudioBlock<float>& block) {
        // The ±0.5 noise becomes ±2, so the limiter sees peaks above full scale.
        block.multiplyBy (4.0f);
        limiter.process (juce::dsp::ProcessContextReplacing<float> (block), true);
    });
}
BENCHMARK (BM_LimiterWithBypassOn);

static void BM_Compressor (benchmark::State& state)
{
    zod::dsp::Compressor<float> compressor;
    compressor.setRatio (4.0f);
    compressor.setAttack (5.0f);
    compressor.setRelease (80.0f);
    compressor.prepare (spec);
    // noise() reseeds with 7 on each call, so this key holds the very samples that runBlocks
    // copies into the block.
    const auto key = noise();
    runBlocks (state, [&] (juce::dsp::AudioBlock<float>& block) {
        compressor.process (juce::dsp::ProcessContextReplacing<float> (block), juce::dsp::AudioBlock<const float> (key));
    });
}
BENCHMARK (BM_Compressor);

static void BM_Ducker (benchmark::State& state)
{
    zod::dsp::Ducker ducker;
    ducker.prepare (spec);
    // The same matching key as in BM_Compressor. The ducker runs with no settings beyond prepare.
    const auto key = noise();
    runBlocks (state, [&] (juce::dsp::AudioBlock<float>& block) {
        ducker.process (juce::dsp::ProcessContextReplacing<float> (block), juce::dsp::AudioBlock<const float> (key));
    });
}
BENCHMARK (BM_Ducker);

static void BM_TiltFilter (benchmark::State& state)
{
    zod::dsp::TiltFilter tilt (12.0f, 635.0f);
    tilt.prepare (spec);
    // A mono block holding 0.4 on every sample, used as the tilt amount.
    const auto amount = constant (0.4f);
    runBlocks (state, [&] (juce::dsp::AudioBlock<float>& block) {
        tilt.process (juce::dsp::ProcessContextReplacing<float> (block), juce::dsp::AudioBlock<const float> (amount));
    });
}
BENCHMARK (BM_TiltFilter);

static void BM_SimpleDryWetRamping (benchmark::State& state)
{
    zod::dsp::SimpleDryWet<float> mixer;
    mixer.getMix().setRampLength (0.05f);
    mixer.prepare (spec);
    float target = 0.0f;
    runBlocks (state, [&] (juce::dsp::AudioBlock<float>& block) {
        // The target alternates between 1 and 0 from block to block, starting at 1, so each block
        // begins a new ramp.
        target = 1.0f - target;
        mixer.getMix().setTargetValue (target);
        // The dry samples are pushed before anything alters the block, so the dry and wet signals
        // are identical. Only the cost of mixing is measured, not the sound.
        mixer.pushDrySamples (block);
        mixer.mixWetSamples (block);
    });
}
BENCHMARK (BM_SimpleDryWetRamping);

// The detector only designs on prepare; this is its cost per preparation, not per sample.
static void BM_TransientDetectorPrepare (benchmark::State& state)
{
    zod::dsp::TransientDetector<float> detector;
    // The same detector is prepared again with the same spec on every iteration.
    for (auto _ : state)
        detector.prepare (spec);
}
BENCHMARK (BM_TransientDetectorPrepare)->Unit (benchmark::kMicrosecond);
