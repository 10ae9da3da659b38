#pragma once

// The built VST3 bundle (KV_VST3_BUNDLE), loaded through JUCE's own VST3 hosting as a host would.
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace host_test
{
inline juce::File bundle()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("KV_VST3_BUNDLE", {}));
}

// Call on the message thread.
inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate = 48000.0, int blockSize = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle().getFullPathName());
    if (found.isEmpty())
        return {};
    juce::String error;
    return format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
}

// The ID a host sees for a product parameter: the hash of its string ID, kept positive.
inline juce::String hostParameterId (const char* id)
{
    return juce::String ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu);
}
// The shipped presets as the plug-in installs them in the test's home.
inline juce::File shippedPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Lumora Audio/Kinora Vastel/Presets/All");
}

// The tests' home keeps an empty welcome preset so that instances start at the defaults. While one of
// these lives, the plug-in installs the shipped one and starts with it; the empty file is put back after.
class WelcomePresetInstalled
{
public:
    WelcomePresetInstalled()
    {
        if (wasEmpty)
            file.deleteFile();
    }
    ~WelcomePresetInstalled()
    {
        if (wasEmpty)
            file.replaceWithText ({});
    }
    WelcomePresetInstalled (const WelcomePresetInstalled&) = delete;
    WelcomePresetInstalled& operator= (const WelcomePresetInstalled&) = delete;

private:
    juce::File file { shippedPresetFolder().getChildFile ("Welcome to Kinora Vastel.kval") };
    bool wasEmpty = file.existsAsFile() && file.getSize() == 0;
};
} // namespace host_test
