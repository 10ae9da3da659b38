// Loads the built VST3 bundle through JUCE's own VST3 hosting, as a host would.
#include <gtest/gtest.h>
#include "host/HostedPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <cmath>

using host_test::bundle;
using host_test::loadPlugin;

// Scanning the bundle must yield exactly one description, one for each class its factory exposes,
// so a second class fails the size check before any field is read.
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
    // The factory's sub-categories, from which hosts file and tag the plug-in: every word one of the
    // VST3 category names.
    EXPECT_EQ (d.category, juce::String ("Fx|Delay|Reverb"));
}

TEST (Vst3Host, HostSeesTheParameterCatalogueAndOneBypass)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    // The product's 276 parameters, then the bypass that every VST3 plug-in must offer: none of the
    // product's switches means "bypassed" in the host's sense.
    const auto& parameters = plugin->getParameters();
    // The product's 276 parameters come first and the bypass last, so the bypass sits at index
    // 276.
    ASSERT_EQ (parameters.size(), 276 + 1);
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (parameters.getLast(), bypass);
    EXPECT_EQ (bypass->getName (100), juce::String ("Bypass"));

    const auto hostId = host_test::hostParameterId;

    struct Spot { int index; const char* id; const char* name; };
    // Fixed indices pin the catalogue's order: indices 53 and 79 share the name "Delay - Time
    // Left" and differ only in id, so a shift in the order shows in the id check.
    for (const auto& s : { Spot { 0, "Channel 0", "Kinora - Channel 0" },
                           Spot { 41, "generalinputGain", "General - Input Gain" },
                           Spot { 53, "delaytimeLeft0", "Delay - Time Left" },
                           Spot { 79, "delaytimeLeft1", "Delay - Time Left" },
                           Spot { 103, "reverblength", "Reverb - Length" } })
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[s.index]);
        ASSERT_NE (hosted, nullptr) << s.index;
        EXPECT_EQ (hosted->getParameterID(), hostId (s.id)) << s.id;
        EXPECT_EQ (hosted->getName (100), juce::String (s.name)) << s.id;
    }

    // Index 120 is checked by id alone.
    auto* assignment = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[120]);
    ASSERT_NE (assignment, nullptr);
    EXPECT_EQ (assignment->getParameterID(), hostId ("assignationMin0"));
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
        // The phase counts from block * 512 + i, so the sine runs on unbroken across blocks.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) (block * 512 + i)));
        // The input level is read before processBlock because the buffer is processed in place.
        // Only channel 0 of blocks 30 to 39 counts, which leaves out the first 15360 samples (0.32
        // s at 48 kHz).
        if (block >= 30)
            energyIn += buffer.getRMSLevel (0, 0, 512);
        plugin->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
        if (block >= 30)
            energyOut += buffer.getRMSLevel (0, 0, 512);
    }
    // A 0.25 sine has an RMS of about 0.177 per block, so ten blocks sum to about 1.77 and the
    // output's sum must pass about 0.177.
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

    // A second instance, loaded fresh, takes the first one's state through the host interface and
    // must hand back exactly the same bytes.
    auto other = loadPlugin();
    ASSERT_NE (other, nullptr);
    other->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    other->getStateInformation (again);
    EXPECT_EQ (saved, again);
}
