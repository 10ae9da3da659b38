// Null tests of the whole processor while its settings move: the shipped welcome preset playing its
// path, the reverb's room gliding (steps, sweeps, held), and controls with curved ranges (times,
// frequencies) moved by the hexagon. Work that lets the output's last bits differ is held against
// output recorded from an earlier build: the residual, the energy of the difference against the
// recorded output's, in dB, must stay below -80 dB.
//
// Every run holds each case against tests/data/output-residual-reference.txt: a summary per 4096
// frames within a tolerance and the exact bits as a hash per build (support/OutputReference.h).
//
//   KV_WRITE_OUTPUT_REFERENCE=1          records this build's figures and bits in that file
//   KV_RESIDUAL_REFERENCE_DIR=<folder>   keeps every output sample there on a first run; later runs
//                                        print each case's residual and hold it below the limit.
#include "plugin/robustness/WholeProcessorRig.h"
#include "support/ChainSettings.h"
#include "support/OutputReference.h"
#include "support/TestPlayHead.h"
#include "support/WelcomePreset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double residualLimitDb = -80.0;

struct ResidualCase
{
    std::string name;
    double sampleRate;
    int blockSize;
    double seconds;
    bool welcome;      // start from the shipped welcome preset, its path playing
    double hostBpm;    // 0: no play head, as in the standalone program
    std::function<void (PluginAudioProcessor&)> setUp;
    std::function<void (PluginAudioProcessor&, double)> atBlock; // automation at each block's start, in seconds
};

void PrintTo (const ResidualCase& c, std::ostream* os) { *os << c.name; }

void residualSet (PluginAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Destination numbers: delay A's sliders 0 to 17, delay B's 18 to 35, the reverb's 36 to 51.
void residualAssign (PluginAudioProcessor& p, int destination, int channel, float minimum, float maximum)
{
    const juce::String d (destination);
    residualSet (p, "assignationAssign" + d, (float) (channel + 1));
    residualSet (p, "assignationMin" + d, minimum);
    residualSet (p, "assignationMax" + d, maximum);
}

void residualRoomSteps (PluginAudioProcessor& p, double t) { residualSet (p, "reverbSize", std::fmod (t, 1.2) < 0.6 ? 0.05f : 1.0f); }

const std::vector<ResidualCase>& residualCases()
{
    static const std::vector<ResidualCase> cases {
        // One pass of the welcome path's four bars at 120 bpm.
        { "welcome", 48000.0, 512, 8.0, true, 0.0, {}, {} },
        { "welcomeHost", 44100.0, 97, 4.0, true, 100.0, {}, {} },
        { "roomSteps", 48000.0, 512, 3.0, false, 0.0, {}, residualRoomSteps },
        { "roomStepsOddBlocks", 44100.0, 97, 3.0, false, 0.0, {}, residualRoomSteps },
        { "roomSweep", 96000.0, 1024, 3.0, false, 0.0, {},
          [] (PluginAudioProcessor& p, double t) { residualSet (p, "reverbSize", (float) (0.5 + 0.48 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.7 * t))); } },
        { "roomStepsHeld", 48000.0, 64, 3.0, false, 0.0,
          [] (PluginAudioProcessor& p) { residualSet (p, "reverblength", 25000.0f); }, residualRoomSteps },
        { "roomModulatedWide", 48000.0, 256, 8.0, true, 0.0,
          [] (PluginAudioProcessor& p) { residualAssign (p, 36 + (int) reverb::size, 3, 0.0f, 1.0f); }, {} },
        { "curvedRangesModulated", 48000.0, 512, 8.0, true, 0.0,
          [] (PluginAudioProcessor& p)
          {
              // Times, frequencies and rates, whose ranges are skewed or logarithmic.
              residualSet (p, "delaysync1", 0.0f);
              residualAssign (p, 18 + (int) delay::timeLeft, 0, 0.35f, 0.6f);
              residualAssign (p, (int) delay::hiFreq, 1, 0.5f, 0.9f);
              residualAssign (p, (int) delay::modRate, 2, 0.1f, 0.7f);
              residualAssign (p, 36 + (int) reverb::predelay, 3, 0.1f, 0.5f);
              residualAssign (p, 36 + (int) reverb::length, 4, 0.3f, 0.8f);
              residualAssign (p, 36 + (int) reverb::loFreq, 5, 0.05f, 0.4f);
              residualAssign (p, 36 + (int) reverb::hiFreq, 0, 0.6f, 0.95f);
          },
          {} },
    };
    return cases;
}

// Noise bursts with silences between them, so tails are heard too.
float residualInput (juce::Random& random, int index, double sampleRate)
{
    const auto t = std::fmod (index / sampleRate, 1.0);
    return t < 0.3 ? 0.5f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f;
}

std::vector<float> renderResidualCase (const ResidualCase& c)
{
    auto processor = c.welcome ? test_support::makeWelcomeProcessor()
                               : std::unique_ptr<PluginAudioProcessor> (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
    if (processor == nullptr)
    {
        ADD_FAILURE() << c.name << ": no processor";
        return {};
    }
    auto& p = *processor;
    TestPlayHead playHead;
    playHead.setBpm (c.hostBpm).setTimeSignature (4, 4).setPlaying (true).setTimeInSamples (0).setPpqPosition (0.0);
    if (c.hostBpm > 0.0)
        p.setPlayHead (&playHead);
    if (c.setUp)
        c.setUp (p);

    p.setPlayConfigDetails (2, 2, c.sampleRate, c.blockSize);
    p.prepareToPlay (c.sampleRate, c.blockSize);

    const auto total = (int) (c.seconds * c.sampleRate);
    std::vector<float> out ((size_t) total * 2);
    juce::Random random (11);
    juce::AudioBuffer<float> buffer (2, c.blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += c.blockSize)
    {
        const int n = std::min (c.blockSize, total - start);
        buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            const auto x = residualInput (random, start + i, c.sampleRate);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, -0.5f * x);
        }
        if (c.atBlock)
            c.atBlock (p, start / c.sampleRate);
        playHead.setTimeInSamples (start).setPpqPosition (start / c.sampleRate * c.hostBpm / 60.0);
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

class OutputResidual : public ::testing::TestWithParam<ResidualCase> {};

TEST_P (OutputResidual, StaysFarBelowTheRecordedOutput)
{
    const auto& c = GetParam();
    const auto out = renderResidualCase (c);
    ASSERT_FALSE (out.empty());
    ASSERT_TRUE (std::all_of (out.begin(), out.end(), [] (float x) { return std::isfinite (x); }));
    output_reference::checkAgainstReference (juce::File (KV_TEST_DATA_DIR).getChildFile ("output-residual-reference.txt"),
                                             c.name, out, 4096);

    const auto* dir = std::getenv ("KV_RESIDUAL_REFERENCE_DIR");
    if (dir == nullptr)
        return;

    const auto file = juce::File (dir).getChildFile (c.name + ".f32");
    if (! file.existsAsFile())
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (out.data(), out.size() * sizeof (float)));
        std::printf ("%s: recorded %zu frames\n", c.name.c_str(), out.size() / 2);
        return;
    }

    juce::MemoryBlock stored;
    ASSERT_TRUE (file.loadFileAsData (stored));
    ASSERT_EQ (stored.getSize(), out.size() * sizeof (float)) << c.name;
    const auto* recorded = static_cast<const float*> (stored.getData());

    // Over the whole render, and the worst 4096-frame window that holds signal.
    constexpr size_t window = 4096;
    double signal = 0.0, difference = 0.0, worstWindowDb = -400.0;
    size_t differing = 0;
    for (size_t start = 0; start < out.size(); start += 2 * window)
    {
        double s = 0.0, d = 0.0;
        for (size_t i = start; i < std::min (out.size(), start + 2 * window); ++i)
        {
            const auto e = (double) out[i] - (double) recorded[i];
            s += (double) recorded[i] * recorded[i];
            d += e * e;
            differing += out[i] != recorded[i] ? 1 : 0;
        }
        signal += s;
        difference += d;
        if (s > 1.0e-6 * window && d > 0.0)
            worstWindowDb = std::max (worstWindowDb, 10.0 * std::log10 (d / s));
    }
    const auto residualDb = difference > 0.0 ? 10.0 * std::log10 (difference / signal) : -400.0;
    std::printf ("%s: residual %.1f dB (worst window %.1f dB), %zu of %zu samples differ\n", c.name.c_str(), residualDb,
                 worstWindowDb, differing, out.size());
    EXPECT_LT (residualDb, residualLimitDb) << c.name;
}

INSTANTIATE_TEST_SUITE_P (MovingSettings, OutputResidual, ::testing::ValuesIn (residualCases()),
                          [] (const auto& info) { return info.param.name; });
} // namespace
