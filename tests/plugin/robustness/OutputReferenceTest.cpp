// The whole processor's output for fixed inputs and settings, held against figures recorded from an
// earlier build: optimisations must not change what the effect sounds like.
//
// Recorded anew when the reverb's room began to glide at control rate and the duckers to convert their
// levels a block at a time. Against every sample of the output before (the raw files below), the
// difference lay 131 dB below the signal for the default settings, 166 dB or more for the others, and
// 81 dB for "synced", whose 44.1 kHz with the delays' high cut at 22 kHz, just under the Nyquist
// frequency, magnifies any last-bit difference about 50 dB (scaling that case's input by 1 + 2^-22
// alone moves its output about 76 dB below the signal).
//
// Recorded anew when the delays' levels that a source moves came to convert a block at a time: against
// every sample of the output before, "random2" differs in 819 of its 220,160 samples, by at most
// 1.5e-8, 166.5 dB below the signal; every other case gives the same bits as before.
//
// The "default" case has no play head and both delays synced at their default 1/8. It was also
// recorded anew when synced times without a host tempo came to count at 120 bpm: its delays now play
// 250 ms, where they played their free time of 1 s before. No other case changed then.
//
//   KV_WRITE_OUTPUT_REFERENCE=1   rewrites tests/data/chain-output-reference.txt from this build
//   KV_OUTPUT_RAW_DIR=<folder>    also keeps every output sample there on the first run and, on later
//                                 runs, requires bit-identical output (for work on one code path)
#include "plugin/robustness/WholeProcessorRig.h"
#include "support/ChainSettings.h"
#include "support/TestPlayHead.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace
{
constexpr int window = 512;
constexpr int valuesPerWindow = 6;

struct OutputCase
{
    std::string name;
    double sampleRate;
    int blockSize;
    int randomSeed; // 0: keep the defaults
    bool heaviest;
    bool synced;
    double seconds = 2.5;
    bool narrowRanges = false; // assignments swing between 30 % and 80 % of their ranges

};

const std::vector<OutputCase>& outputCases()
{
    static const std::vector<OutputCase> cases {
        { "default", 48000.0, 512, 0, false, false },
        { "heaviest", 48000.0, 512, 0, true, false, 6.0 }, // past the 5 s echoes
        { "random1", 48000.0, 512, 1, false, false },
        { "random2", 44100.0, 256, 2, false, false },
        { "random3", 96000.0, 1024, 3, false, false },
        { "synced", 44100.0, 97, 0, false, true },
        { "modulated", 48000.0, 128, 0, true, false, 6.0, true },
    };
    return cases;
}

// Noise bursts with silences between them, so tails and gates are heard too.
float inputSample (juce::Random& random, int index, double sampleRate)
{
    const auto t = std::fmod (index / sampleRate, 1.0);
    const auto envelope = t < 0.3 ? 0.5f : 0.0f;
    return index == 0 ? 0.9f : envelope * (random.nextFloat() * 2.0f - 1.0f);
}

std::vector<float> render (const OutputCase& c)
{
    auto processor = robustness::makeProcessor();
    auto& p = *processor;
    TestPlayHead playHead;
    playHead.setBpm (120.0).setTimeSignature (4, 4).setPlaying (true).setTimeInSamples (0).setPpqPosition (0.0);
    if (c.synced)
    {
        p.setPlayHead (&playHead);
        for (const juce::String d : { "0", "1" })
            chain::setPlain (p, "delaysync" + d, 1.0f);
    }
    if (c.heaviest)
        chain::applyHeaviestSettings (p);
    if (c.narrowRanges)
        for (auto* parameter : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            {
                if (ranged->paramID.startsWith ("assignationMin"))
                    ranged->setValueNotifyingHost (ranged->convertTo0to1 (0.3f));
                else if (ranged->paramID.startsWith ("assignationMax"))
                    ranged->setValueNotifyingHost (ranged->convertTo0to1 (0.8f));
            }
    if (c.randomSeed != 0)
    {
        juce::Random random (c.randomSeed);
        robustness::randomiseParameters (p, random);
        robustness::switchEveryDeviceOn (p);
    }

    p.setPlayConfigDetails (2, 2, c.sampleRate, c.blockSize);
    p.prepareToPlay (c.sampleRate, c.blockSize);

    const int total = (int) (c.seconds * c.sampleRate) / window * window;
    std::vector<float> out ((size_t) total * 2);
    juce::Random random (7);
    juce::AudioBuffer<float> buffer (2, c.blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += c.blockSize)
    {
        const int n = std::min (c.blockSize, total - start);
        buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (0, i, inputSample (random, start + i, c.sampleRate));
            buffer.setSample (1, i, inputSample (random, start + i, c.sampleRate));
        }
        playHead.setTimeInSamples (start).setPpqPosition (start / c.sampleRate * 2.0);
        p.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
        {
            out[(size_t) (start + i) * 2] = buffer.getSample (0, i);
            out[(size_t) (start + i) * 2 + 1] = buffer.getSample (1, i);
        }
    }
    p.releaseResources();
    return out;
}

// Per 512-frame window: the RMS of each channel, then the first and middle samples of each.
std::vector<double> summarise (const std::vector<float>& out)
{
    std::vector<double> figures;
    const auto frames = out.size() / 2;
    for (size_t start = 0; start + window <= frames; start += window)
    {
        double sums[2] {};
        for (size_t i = start; i < start + window; ++i)
            for (int ch = 0; ch < 2; ++ch)
                sums[ch] += (double) out[i * 2 + (size_t) ch] * out[i * 2 + (size_t) ch];
        figures.push_back (std::sqrt (sums[0] / window));
        figures.push_back (std::sqrt (sums[1] / window));
        for (size_t at : { start, start + window / 2 })
        {
            figures.push_back (out[at * 2]);
            figures.push_back (out[at * 2 + 1]);
        }
    }
    return figures;
}

juce::File referenceFile()
{
    return juce::File (KV_TEST_DATA_DIR).getChildFile ("chain-output-reference.txt");
}

std::map<std::string, std::vector<double>> readReference()
{
    std::map<std::string, std::vector<double>> reference;
    std::ifstream in (referenceFile().getFullPathName().toStdString());
    std::string line;
    while (std::getline (in, line))
    {
        std::istringstream fields (line);
        std::string name;
        fields >> name;
        auto& figures = reference[name];
        double value;
        while (fields >> value)
            figures.push_back (value);
    }
    return reference;
}

void writeReference (const std::map<std::string, std::vector<double>>& reference)
{
    std::ofstream out (referenceFile().getFullPathName().toStdString());
    for (const auto& [name, figures] : reference)
    {
        // One line per window keeps diffs of this file readable.
        for (size_t i = 0; i < figures.size(); i += valuesPerWindow)
        {
            out << name;
            char text[32];
            for (size_t k = i; k < std::min (figures.size(), i + valuesPerWindow); ++k)
            {
                std::snprintf (text, sizeof (text), " %.9g", figures[k]);
                out << text;
            }
            out << '\n';
        }
    }
}

void compareRaw (const std::string& name, const std::vector<float>& out)
{
    const auto* dir = std::getenv ("KV_OUTPUT_RAW_DIR");
    if (dir == nullptr)
        return;
    const auto file = juce::File (dir).getChildFile (name + ".f32");
    if (! file.existsAsFile())
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithData (out.data(), out.size() * sizeof (float));
        return;
    }
    juce::MemoryBlock stored;
    ASSERT_TRUE (file.loadFileAsData (stored));
    ASSERT_EQ (stored.getSize(), out.size() * sizeof (float)) << name;
    const auto* expected = static_cast<const float*> (stored.getData());
    double worst = 0.0;
    size_t firstDifference = out.size();
    for (size_t i = 0; i < out.size(); ++i)
        if (std::memcmp (&out[i], &expected[i], sizeof (float)) != 0)
        {
            firstDifference = std::min (firstDifference, i);
            worst = std::max (worst, std::abs ((double) out[i] - expected[i]));
        }
    EXPECT_EQ (firstDifference, out.size()) << name << ": first differing sample at frame " << firstDifference / 2
                                            << " channel " << firstDifference % 2 << ", largest difference " << worst;
}

class ChainOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P (ChainOutput, MatchesTheRecordedReference)
{
    const auto& c = GetParam();
    const auto out = render (c);
    ASSERT_TRUE (std::all_of (out.begin(), out.end(), [] (float x) { return std::isfinite (x); }));
    compareRaw (c.name, out);
    const auto figures = summarise (out);

    if (std::getenv ("KV_WRITE_OUTPUT_REFERENCE") != nullptr)
    {
        auto reference = readReference();
        reference[c.name] = figures;
        writeReference (reference);
        return;
    }

    const auto reference = readReference();
    const auto found = reference.find (c.name);
    ASSERT_NE (found, reference.end()) << "no reference for " << c.name << " in " << referenceFile().getFullPathName();
    const auto& expected = found->second;
    ASSERT_EQ (figures.size(), expected.size());

    int reported = 0;
    for (size_t i = 0; i < figures.size(); ++i)
    {
        // Room for a different order of float operations, far below anything audible.
        const auto tolerance = 2.0e-6 + 1.0e-4 * std::abs (expected[i]);
        if (std::abs (figures[i] - expected[i]) > tolerance && reported++ < 8)
            ADD_FAILURE() << c.name << ": window " << i / valuesPerWindow << ", figure " << i % valuesPerWindow
                          << " is " << figures[i] << ", recorded " << expected[i];
    }
    EXPECT_EQ (reported, 0);
}

INSTANTIATE_TEST_SUITE_P (Settings, ChainOutput, ::testing::ValuesIn (outputCases()),
                          [] (const auto& info) { return info.param.name; });
} // namespace
