// Replace-mode meters and modulated values against a plain reference: each destination generated into
// a block (clear, copy, scale, sanitise), metered sample by sample through JUCE's ballistics filter and
// converted into its range with the block conversion. Levels and values must match bit for bit, for
// constant, moving, partial and hostile sources, over many blocks.
#include <gtest/gtest.h>

#include "tests/support/TestProduct.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using namespace test_product;

namespace
{
constexpr int referenceBlockSize = 128;
constexpr int numSources = 3;

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

// Each source's sample i of block b comes from a function the test sets.
class ScriptedModulator : public zod::synth::ModulatorInterface
{
public:
    using Script = std::function<float (int block, int sample)>;

    ScriptedModulator() : scripts ((size_t) numSources, [] (int, int) { return 0.0f; }) { buffers.resize ((size_t) numSources); }

    juce::dsp::AudioBlock<float> getModulationBlock (int m, int numSamples, int startSample) override
    {
        return juce::dsp::AudioBlock<float> (buffers[(size_t) m]).getSubBlock ((size_t) startSample, (size_t) numSamples);
    }

    void generate (int numSamples) override
    {
        for (size_t m = 0; m < buffers.size(); ++m)
            for (int ch = 0; ch < buffers[m].getNumChannels(); ++ch)
                for (int i = 0; i < numSamples; ++i)
                    buffers[m].setSample (ch, i, scripts[m] (blockIndex, i));
        ++blockIndex;
    }

    void prepare (juce::dsp::ProcessSpec const& spec) override
    {
        for (auto& b : buffers)
            b.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    }

    std::vector<Script> scripts;
    std::vector<juce::AudioBuffer<float>> buffers;
    int blockIndex = 0;
};

// The replace generation and meter as plain block operations.
struct Reference
{
    explicit Reference (int numDestinations)
    {
        for (int d = 0; d < numDestinations; ++d)
        {
            auto* f = filters.add (new juce::dsp::BallisticsFilter<float>());
            f->prepare ({ 48000.0, (juce::uint32) referenceBlockSize, 1 });
            f->setAttackTime (0.0f);
            f->setReleaseTime (10.0f);
        }
        work.setSize (1, referenceBlockSize);
    }

    static void sanitise (juce::dsp::AudioBlock<float> block)
    {
        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            auto& v = block.getChannelPointer (0)[i];
            if (! (std::abs (v) <= 1.0e6f))
                v = v > 0.0f ? 1.0e6f : (v < 0.0f ? -1.0e6f : 0.0f);
        }
    }

    juce::dsp::AudioBlock<float> generate (ScriptedModulator& source, int a, float min, float max, size_t n, size_t start)
    {
        auto block = juce::dsp::AudioBlock<float> (work).getSubBlock (start, n);
        block.clear();
        if (a < 0)
            return block;
        auto from = source.getModulationBlock (a, (int) n, (int) start);
        juce::FloatVectorOperations::copy (block.getChannelPointer (0), from.getChannelPointer (0), (int) n);
        block.multiplyBy (max - min).add (min);
        sanitise (block);
        return block;
    }

    float meter (int d, juce::dsp::AudioBlock<float> block)
    {
        block.add (1.0f).multiplyBy (0.5f);
        float last = 0.0f;
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            last = filters[d]->processSample (0, block.getSample (0, (int) i));
        return last;
    }

    juce::OwnedArray<juce::dsp::BallisticsFilter<float>> filters;
    juce::AudioBuffer<float> work;
};

struct Destination
{
    fx::Sliders slider;
    int source; // -1: none
    float min, max;
};

struct Fixture
{
    Fixture()
    {
        auto scripted = std::make_unique<ScriptedModulator>();
        source = scripted.get();
        manager.replaceModulationProcessor (std::move (scripted));
        manager.prepare ({ 48000.0, (juce::uint32) referenceBlockSize, 2 });
        manager.setModulationReplaceParameter (true);
    }

    void assign (const Destination& d)
    {
        const auto i = juce::String ((int) d.slider);
        setValue (tree, "assignationAssign" + i, (float) (d.source + 1));
        setValue (tree, "assignationMin" + i, d.min);
        setValue (tree, "assignationMax" + i, d.max);
    }

    const juce::NormalisableRange<float>& rangeOf (fx::Sliders slider)
    {
        return processor.getTestConfiguration().fxSection.sliders[(size_t) slider].range;
    }

    TestProcessor processor;
    juce::AudioProcessorValueTreeState& tree = processor.parameters;
    zod::synth::ModulationManager& manager = processor.modulationManager;
    ScriptedModulator* source = nullptr;
};

TEST (ReplaceModulationReference, MetersAndValuesMatchThePlainBlockComputation)
{
    Fixture f;
    const auto numDestinations = f.processor.getConfigurationDescriptor().modulationsConfiguration->numDestinations;
    Reference reference (numDestinations);

    // Source 0 holds a value that changes now and then (and goes out of range); source 1 ramps up and
    // down across blocks; source 2 is noise with a NaN, an infinity and a huge value mixed in.
    f.source->scripts[0] = [] (int b, int) { return b < 5 ? 0.3f : (b < 9 ? 0.9f : (b < 14 ? -0.4f : 1.7f)); };
    f.source->scripts[1] = [] (int b, int i) { return (b % 4 < 2 ? 1.0f : -1.0f) * (float) i / referenceBlockSize + (float) (b % 3) * 0.2f; };
    juce::Random random (5);
    std::vector<float> noise (4096);
    for (auto& v : noise)
        v = random.nextFloat();
    noise[17] = std::numeric_limits<float>::quiet_NaN();
    noise[301] = std::numeric_limits<float>::infinity();
    noise[555] = 3.0e9f;
    f.source->scripts[2] = [&noise] (int b, int i) { return noise[(size_t) (b * referenceBlockSize + i) % noise.size()]; };

    const std::vector<Destination> destinations {
        { fx::mix, 0, 0.0f, 1.0f },
        { fx::wet, 1, 0.8f, 0.2f },
        { fx::freeTime, 2, 0.25f, 0.75f },
        { (fx::Sliders) 3, 0, 1.0f, 0.0f },
    };
    for (const auto& d : destinations)
        f.assign (d);

    // Full blocks, short blocks, a one-sample block; the assignment of one destination changes midway.
    const std::vector<int> lengths { 128, 128, 64, 128, 1, 128, 100, 128, 128, 128, 128, 128, 128, 7, 128, 128, 128, 128, 128, 128 };
    juce::AudioBuffer<float> parameter (2, referenceBlockSize), expected (1, referenceBlockSize);

    for (size_t b = 0; b < lengths.size(); ++b)
    {
        const auto n = (size_t) lengths[b];
        if (b == 10)
            f.assign ({ fx::mix, -1, 0.0f, 1.0f });

        f.manager.generateModulations ((int) n);

        for (int d = 0; d < numDestinations; ++d)
        {
            const auto assignation = f.manager.getAssignationManager()->getAssignation (d);
            const auto min = f.manager.getAssignationManager()->getMin (d);
            const auto max = f.manager.getAssignationManager()->getMax (d);
            const auto level = reference.meter (d, reference.generate (*f.source, assignation, min, max, n, 0));
            ASSERT_TRUE (sameBits (f.manager.getDataSource (d)->value.load(), level)) << "block " << b << " destination " << d;
        }

        for (const auto& d : destinations)
        {
            const auto dest = (int) d.slider;
            const auto assignation = f.manager.getAssignationManager()->getAssignation (dest);
            if (assignation < 0)
                continue;

            // The whole block, and a part of it that starts later.
            for (auto [start, length] : { std::pair<size_t, size_t> { 0, n }, std::pair<size_t, size_t> { n / 3, n - n / 3 } })
            {
                if (length == 0)
                    continue;
                auto modulation = reference.generate (*f.source, assignation, f.manager.getAssignationManager()->getMin (dest),
                                                      f.manager.getAssignationManager()->getMax (dest), length, start);
                zod::parameters::convertFrom0To1 (modulation, f.rangeOf (d.slider), true);

                parameter.clear();
                auto block = juce::dsp::AudioBlock<float> (parameter).getSubBlock (0, length);
                ASSERT_TRUE (f.manager.modulateSmoothParameter (block, (int) start, dest, f.rangeOf (d.slider)));
                for (int ch = 0; ch < 2; ++ch)
                    for (size_t i = 0; i < length; ++i)
                        ASSERT_TRUE (sameBits (parameter.getSample (ch, (int) i), modulation.getSample (0, (int) i)))
                            << "block " << b << " destination " << dest << " start " << start << " sample " << i << " channel " << ch;
            }
        }
    }
}
} // namespace

namespace
{
// The replace conversion of one sample as the plain block operations give it.
float plainConversion (float x, float min, float max, const juce::NormalisableRange<float>& range)
{
    auto p = x * (max - min) + min;
    if (! (std::abs (p) <= 1.0e6f))
        p = p > 0.0f ? 1.0e6f : (p < 0.0f ? -1.0e6f : 0.0f);
    return range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p));
}
} // namespace

// Moving sources: plain ranges and power-skewed ones (times) are converted exactly on every sample;
// ranges with their own conversion functions (frequencies, which the filters take every 16 samples)
// exactly every 16 samples and at the block's last, with straight lines between that keep close to
// the curve at the pace the hexagon moves.
TEST (ReplaceModulationReference, FrequenciesAtControlRateTimesAndPlainRangesOnEverySample)
{
    Fixture f;
    // Ramps across each block, up for two blocks, then down, a little faster than the hexagon's
    // fastest paths (0.02 of the range in 128 samples).
    f.source->scripts[1] = [] (int b, int i)
    { return 0.3f + (b % 4 < 2 ? 1.0f : -1.0f) * 0.02f * ((float) (b % 2) + (float) i / referenceBlockSize); };
    const Destination destination { fx::cutoff, 1, 0.1f, 0.9f };
    f.assign (destination);
    const auto dest = (int) destination.slider;

    struct RangeCase
    {
        const char* name;
        juce::NormalisableRange<float> range;
        bool everySample;
    };
    const RangeCase ranges[] = {
        { "plain", f.rangeOf (fx::mix), true },
        { "power-skewed time", juce::NormalisableRange<float> (1.0f, 5000.0f, 0.0f, 0.3f), true },
        { "frequency", f.rangeOf (fx::cutoff), false },
    };

    juce::AudioBuffer<float> parameter (2, referenceBlockSize);
    double worst = 0.0;
    for (const int n : { 128, 100, 7, 128, 1, 128, 128, 64 })
    {
        f.manager.generateModulations (n);
        const auto* x = f.source->getModulationBlock (1, n, 0).getChannelPointer (0);
        const auto min = f.manager.getAssignationManager()->getMin (dest);
        const auto max = f.manager.getAssignationManager()->getMax (dest);
        for (const auto& r : ranges)
        {
            parameter.clear();
            auto block = juce::dsp::AudioBlock<float> (parameter).getSubBlock (0, (size_t) n);
            ASSERT_TRUE (f.manager.modulateSmoothParameter (block, 0, dest, r.range));
            for (int i = 0; i < n; ++i)
            {
                const auto exact = plainConversion (x[i], min, max, r.range);
                const auto value = parameter.getSample (0, i);
                if (r.everySample || i % zod::synth::ModulationManager::controlInterval == 0 || i == n - 1)
                    ASSERT_TRUE (sameBits (value, exact)) << r.name << ", block of " << n << ", sample " << i;
                else
                    worst = std::max (worst, std::abs ((double) value / exact - 1.0));
                ASSERT_TRUE (sameBits (parameter.getSample (1, i), value)) << r.name;
            }
        }
    }
    EXPECT_LT (worst, 1.0e-4);
}
