// The shipped presets at sensible levels: on the same input, each one's output stays within 3 dB RMS
// of the welcome preset's, and none reaches full scale. Each is loaded as a user loads it, over the
// welcome preset that a first start loads or over each of the others (a partial preset keeps the rest
// of the one before), and the path it brings plays while it renders.
#include <gtest/gtest.h>

#include "presets/FactoryPresets.h"
#include "tests/presets/KinoraPresetRig.h"
#include "support/PluginFactory.h"
#include "support/RealtimeContext.h"

#include <cmath>
#include <vector>

using namespace kinora_preset_test;

namespace factory_preset_levels_test
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// Long enough for the slowest path to move its controls through most of their range and the longest
// tail to build up; measured after the first seconds, where echoes and tails have not yet built up.
constexpr double renderSeconds = 12.0;
constexpr double measuredFromSeconds = 2.0;

const juce::String welcomeName ("Welcome to Kinora Vastel.kval");
const juce::String initialName ("-Default-.kval");

// -12 dBFS peak, 440 Hz.
std::vector<float> sine()
{
    std::vector<float> signal ((size_t) (renderSeconds * sampleRate));
    const double amplitude = std::pow (10.0, -12.0 / 20.0);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) i / sampleRate));
    return signal;
}

// Pink noise (Paul Kellet's filter over a fixed white sequence) at the sine's RMS, -15 dBFS.
std::vector<float> pinkNoise()
{
    std::vector<float> signal ((size_t) (renderSeconds * sampleRate));
    juce::Random random (73);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, sum = 0;
    for (auto& sample : signal)
    {
        const double white = random.nextDouble() * 2.0 - 1.0;
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        sample = (float) (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362);
        b6 = white * 0.115926;
        sum += (double) sample * sample;
    }
    const double gain = std::pow (10.0, -15.0 / 20.0) / std::sqrt (sum / (double) signal.size());
    for (auto& sample : signal)
        sample = (float) (sample * gain);
    return signal;
}

struct Levels
{
    double rmsDb = -200.0;
    float peak = 0.0f;
};

// A fresh processor as a first start makes it (the welcome preset loaded), the named presets loaded
// over it in turn (a partial preset keeps what the one before brought), the input rendered through
// both channels.
Levels render (const std::vector<juce::String>& presetNames, const std::vector<float>& input)
{
    ScratchFolder home;
    const ScopedHome scopedHome (home.root);
    auto processor = test_support::makeProcessor();
    auto& manager = dynamic_cast<KinoraPresetManager&> (*processor->getPresetManager());
    for (const auto& presetName : presetNames)
    {
        const auto file = PluginAudioProcessor::getPresetRootDirectory().getChildFile ("All").getChildFile (presetName);
        if (presetName != welcomeName && ! manager.loadPreset (manager.createPresetFromFile (file)))
            return {};
    }

    processor->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto measuredFrom = (size_t) (measuredFromSeconds * sampleRate);
    double sum = 0.0;
    size_t counted = 0;
    Levels levels;
    for (size_t start = 0; start + blockSize <= input.size(); start += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data() + start, blockSize);
        test_support::runRealtime ([&] { processor->processBlock (buffer, midi); });
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = buffer.getSample (ch, i);
                levels.peak = std::max (levels.peak, std::abs (x));
                if (start + (size_t) i >= measuredFrom)
                {
                    sum += (double) x * x;
                    ++counted;
                }
            }
        }
    }
    processor->releaseResources();
    levels.rmsDb = counted > 0 && sum > 0.0 ? 10.0 * std::log10 (sum / (double) counted) : -200.0;
    return levels;
}

struct Input
{
    const char* name;
    std::vector<float> signal;
};

const std::vector<Input>& inputs()
{
    static const std::vector<Input> all { { "-12 dBFS sine at 440 Hz", sine() }, { "pink noise at -15 dBFS RMS", pinkNoise() } };
    return all;
}

void expectNearTheWelcomePreset (const Levels& levels, const Levels& welcome, const juce::String& what, const char* inputName)
{
    std::printf ("%s: %-64s %6.1f dBFS RMS, peak %6.1f dBFS\n", inputName, what.toRawUTF8(), levels.rmsDb,
                 juce::Decibels::gainToDecibels (levels.peak, -200.0f));
    EXPECT_NEAR (levels.rmsDb, welcome.rmsDb, 3.0) << what;
    EXPECT_LT (levels.peak, 1.0f) << what << " reaches full scale";
}

// Each shipped preset, the initial one too, as a fresh state (over the welcome preset a first start
// loads).
TEST (FactoryPresetChainOutput, EachShippedPresetStaysNearTheWelcomePresetsLevel)
{
    for (const auto& input : inputs())
    {
        SCOPED_TRACE (input.name);
        const auto welcome = render ({ welcomeName }, input.signal);
        std::printf ("%s: %-64s %6.1f dBFS RMS, peak %6.1f dBFS\n", input.name, welcomeName.toRawUTF8(), welcome.rmsDb,
                     juce::Decibels::gainToDecibels (welcome.peak, -200.0f));
        EXPECT_LT (welcome.peak, 1.0f);

        for (const auto& preset : factory_presets::getAll())
            if (preset.fileName != welcomeName)
                expectNearTheWelcomePreset (render ({ preset.fileName }, input.signal), welcome, preset.fileName, input.name);
    }
}

// Each shipped preset loaded after each of the others: a partial preset plays with the path or the
// effects and mapping that the one before left in place.
TEST (FactoryPresetChainOutput, EachShippedPresetLoadedAfterEachOtherStaysNearTheWelcomePresetsLevel)
{
    for (const auto& input : inputs())
    {
        SCOPED_TRACE (input.name);
        const auto welcome = render ({ welcomeName }, input.signal);

        for (const auto& before : factory_presets::getAll())
            for (const auto& preset : factory_presets::getAll())
                if (preset.fileName != before.fileName)
                    expectNearTheWelcomePreset (render ({ before.fileName, preset.fileName }, input.signal), welcome,
                                                before.fileName + " then " + preset.fileName, input.name);
    }
}
} // namespace
} // namespace factory_preset_levels_test
