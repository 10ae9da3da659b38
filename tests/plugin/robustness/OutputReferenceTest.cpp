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
// Each case's exact bits are held too, as a hash per build (support/OutputReference.h).
//
//   KV_WRITE_OUTPUT_REFERENCE=1   records this build's figures and bits in tests/data/chain-output-reference.txt
//   KV_OUTPUT_RAW_DIR=<folder>    also keeps every output sample there on the first run and, on later
//                                 runs, requires bit-identical output and names the first differing sample
#include "plugin/robustness/WholeProcessorRig.h"
#include "support/ChainSettings.h"
#include "support/OutputReference.h"
#include "support/TestPlayHead.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

namespace
{
constexpr int window = 512;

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

void PrintTo (const OutputCase& c, std::ostream* os) { *os << c.name; }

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
    output_reference::checkAgainstReference (juce::File (KV_TEST_DATA_DIR).getChildFile ("chain-output-reference.txt"),
                                             c.name, out, window);
}

INSTANTIATE_TEST_SUITE_P (Settings, ChainOutput, ::testing::ValuesIn (outputCases()),
                          [] (const auto& info) { return info.param.name; });
} // namespace
