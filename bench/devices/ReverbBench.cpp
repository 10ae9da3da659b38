#include "BenchSettings.h"
#include "devices/reverb/EarlyReflections.h"
#include "devices/reverb/HallVerb.h"
#include "devices/reverb/KinoraReverb.h"
#include "devices/reverb/ReverbFDN8.h"
#include "framework/ZodPluginProcessor.h"

#include <benchmark/benchmark.h>
#include <JuceHeader.h>
#include <cmath>
#include <memory>
#include <vector>

// Cost of each reverb algorithm per stereo frame at 48 kHz in 512-sample blocks, with
// juce::Reverb in the same run as a yardstick. Settings follow what the reverb device passes.
namespace
{
void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
}

void reportPerFrame (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * bench::blockSize);
    state.counters["ns_per_frame"] = benchmark::Counter (
        (double) state.iterations() * bench::blockSize, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The tail size the device derives from "Size" 0.77.
constexpr float tailSize = 0.77f * 0.9f * 0.8f;
} // namespace

static void BM_ReverbEarlyReflections (benchmark::State& state)
{
    EarlyReflections er;
    er.prepare ({ bench::sampleRate, bench::blockSize, 2 });
    juce::AudioBuffer<float> buffer (2, bench::blockSize);
    std::vector<float> sizes (bench::blockSize, (0.77f * 0.8f + 0.05f) * 160.0f + 1.0f);
    juce::Random random (1);
    for (auto _ : state)
    {
        state.PauseTiming();
        fillNoise (buffer, random);
        state.ResumeTiming();
        juce::dsp::AudioBlock<float> block (buffer);
        float* p = sizes.data();
        er.process (juce::dsp::ProcessContextReplacing<float> (block), juce::dsp::AudioBlock<float> (&p, 1, sizes.size()));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportPerFrame (state);
}
BENCHMARK (BM_ReverbEarlyReflections)->Unit (benchmark::kMicrosecond);

// The network's fixed settings, as the reverb device sets them, then prepared.
static void prepareNetwork (Tarsk::ReverbFDN8& fdn)
{
    fdn.setDampHi (5000.0);
    fdn.setDampLo (80.0);
    fdn.setDetuneSpeed (0.25);
    fdn.MixableEffectBase::prepare ({ bench::sampleRate, 4096, 2 });
}

// The settings the reverb device gives the network every 16 frames.
static void setNetworkTail (Tarsk::ReverbFDN8& fdn)
{
    fdn.setLengthMs (2000.0);
    fdn.setRoomScale (std::pow (25.0, (double) tailSize) * 0.2);
    fdn.setHoldGain (std::min (12.0 * tailSize, 1.0) * 0.006 + 1.016);
    fdn.requestUpdate();
    fdn.setDetuneDepth (std::min (2.0 * tailSize, 1.0) * 4.8 + 0.3);
}

static void BM_ReverbFeedbackDelayNetwork (benchmark::State& state)
{
    Tarsk::ReverbFDN8 fdn;
    prepareNetwork (fdn);
    juce::AudioBuffer<float> buffer (2, bench::blockSize);
    juce::Random random (2);
    for (auto _ : state)
    {
        state.PauseTiming();
        fillNoise (buffer, random);
        state.ResumeTiming();
        auto* l = buffer.getWritePointer (0);
        auto* r = buffer.getWritePointer (1);
        for (int i = 0; i < bench::blockSize; ++i)
        {
            if (i % 16 == 0)
            {
                setNetworkTail (fdn);
            }
            fdn.processSample (l[i], r[i]);
        }
        benchmark::DoNotOptimize (l);
    }
    reportPerFrame (state);
}
BENCHMARK (BM_ReverbFeedbackDelayNetwork)->Unit (benchmark::kMicrosecond);

// The network as the reverb device runs it: settings, then 16 frames in place. Argument 1 lets it
// take the wide kernel where the processor has one, 0 keeps the two-lane code.
static void BM_ReverbFeedbackDelayNetworkChunks (benchmark::State& state)
{
    Tarsk::ReverbFDN8 fdn;
    fdn.setWideKernelAllowed (state.range (0) != 0);
    prepareNetwork (fdn);
    juce::AudioBuffer<float> buffer (2, bench::blockSize);
    juce::Random random (2);
    for (auto _ : state)
    {
        state.PauseTiming();
        fillNoise (buffer, random);
        state.ResumeTiming();
        auto* l = buffer.getWritePointer (0);
        auto* r = buffer.getWritePointer (1);
        for (int i = 0; i < bench::blockSize; i += 16)
        {
            setNetworkTail (fdn);
            fdn.process (l + i, r + i, std::min (16, bench::blockSize - i));
        }
        benchmark::DoNotOptimize (l);
    }
    state.counters["wide"] = fdn.usesWideKernel() ? 1.0 : 0.0;
    reportPerFrame (state);
}
BENCHMARK (BM_ReverbFeedbackDelayNetworkChunks)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// Argument 1 lets the hall take its AVX frame kernel where the processor has one, 2 its EVEX build
// where the processor runs AVX-512, 0 keeps SSE2.
static void BM_ReverbHall (benchmark::State& state)
{
    using Hall = Tarsk::HallVerb<2, 4, 2>;
    Hall hall;
    hall.setFrameKernelBuild (state.range (0) == 2 ? Hall::evexBuild : state.range (0) == 1 ? Hall::avxBuild : Hall::sse2Build);
    hall.setDetuneDepth (2.5);
    hall.setDetuneSpeed (0.25);
    hall.prepare ({ bench::sampleRate, 4096, 2 });
    juce::AudioBuffer<float> buffer (2, bench::blockSize);
    std::vector<float> size (bench::blockSize, tailSize), length (bench::blockSize, 2000.0f), low (bench::blockSize, 20.0f), high (bench::blockSize, 22000.0f);
    float* p[] = { size.data(), length.data(), low.data(), high.data() };
    juce::Random random (3);
    for (auto _ : state)
    {
        state.PauseTiming();
        fillNoise (buffer, random);
        state.ResumeTiming();
        juce::dsp::AudioBlock<float> block (buffer);
        hall.process (juce::dsp::ProcessContextReplacing<float> (block),
                      juce::dsp::AudioBlock<float> (p, 1, bench::blockSize), juce::dsp::AudioBlock<float> (p + 1, 1, bench::blockSize),
                      juce::dsp::AudioBlock<float> (p + 2, 1, bench::blockSize), juce::dsp::AudioBlock<float> (p + 3, 1, bench::blockSize));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["wide"] = hall.getFrameKernelBuild();
    reportPerFrame (state);
}
BENCHMARK (BM_ReverbHall)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
// Fixed block counts for instruction counting, as for the whole chain: the difference of the two
// runs is exactly 200 blocks.
BENCHMARK (BM_ReverbHall)->Name ("BM_ReverbHallFixed/100")->Arg (0)->Arg (1)->Arg (2)->Iterations (100);
BENCHMARK (BM_ReverbHall)->Name ("BM_ReverbHallFixed/300")->Arg (0)->Arg (1)->Arg (2)->Iterations (300);

static void BM_ReverbJuceReference (benchmark::State& state)
{
    juce::Reverb reverb;
    reverb.setSampleRate (bench::sampleRate);
    juce::Reverb::Parameters parameters;
    parameters.roomSize = 0.77f;
    reverb.setParameters (parameters);
    juce::AudioBuffer<float> buffer (2, bench::blockSize);
    juce::Random random (4);
    for (auto _ : state)
    {
        state.PauseTiming();
        fillNoise (buffer, random);
        state.ResumeTiming();
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), bench::blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportPerFrame (state);
}
BENCHMARK (BM_ReverbJuceReference)->Unit (benchmark::kMicrosecond);

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// The whole reverb device at its defaults (both tails run, "character" blends them), on the
// parameter tree of a real processor.
static void BM_ReverbDevice (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    auto& tree = dynamic_cast<zod::ZodPluginProcessor&> (*processor).parameters;
    KinoraReverb reverb (tree);
    reverb.prepare ({ bench::sampleRate, bench::blockSize, 2 });
    reverb.forceUpdate();
    juce::AudioBuffer<float> buffer (2, bench::blockSize);
    juce::Random random (5);
    for (auto _ : state)
    {
        state.PauseTiming();
        fillNoise (buffer, random);
        state.ResumeTiming();
        juce::dsp::AudioBlock<float> block (buffer);
        reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportPerFrame (state);
}
BENCHMARK (BM_ReverbDevice)->Unit (benchmark::kMicrosecond);
