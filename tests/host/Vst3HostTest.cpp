// Loads the built VST3 bundle through JUCE's own VST3 hosting, as a host would.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <cmath>
#include <memory>

namespace
{
juce::File bundle()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("KV_VST3_BUNDLE", {}));
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate = 48000.0, int blockSize = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle().getFullPathName());
    if (found.isEmpty())
        return {};
    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    return instance;
}
} // namespace

TEST (Vst3Host, BundleDescribesThePlugin)
{
    ASSERT_TRUE (bundle().exists()) << bundle().getFullPathName();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle().getFullPathName());
    ASSERT_EQ (found.size(), 1);
    const auto& d = *found[0];
    EXPECT_EQ (d.name, juce::String ("Kinora Vastel"));
    EXPECT_EQ (d.manufacturerName, juce::String ("Lumora Audio"));
    EXPECT_EQ (d.version, juce::String ("1.0.0"));
    EXPECT_FALSE (d.isInstrument);
    EXPECT_TRUE (d.category.contains ("Fx"));
}

TEST (Vst3Host, StereoLayoutAndAudioPasses)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE (plugin->acceptsMidi());

    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double energyIn = 0.0, energyOut = 0.0;
    for (int block = 0; block < 40; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) (block * 512 + i)));
        if (block >= 30)
            energyIn += buffer.getRMSLevel (0, 0, 512);
        plugin->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
        if (block >= 30)
            energyOut += buffer.getRMSLevel (0, 0, 512);
    }
    EXPECT_GT (energyOut, 0.1 * energyIn);
    plugin->releaseResources();
}

TEST (Vst3Host, StateRoundTripsThroughTheHostInterface)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    auto other = loadPlugin();
    ASSERT_NE (other, nullptr);
    other->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    other->getStateInformation (again);
    EXPECT_EQ (saved, again);
}
