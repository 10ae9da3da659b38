#pragma once

// Shared pieces of the preset and preferences tests: a scratch folder per test, a small
// processor with a parameter tree, a preset manager over it, a message pump and a way to make
// every file write of this process fail.

#include "support/NullAudioProcessor.h"
#include <JuceHeader.h>
#include "presets/PresetManager.h"
#include "presets/Preferences.h"

#include <atomic>
#include <functional>
#include <csignal>
#include <sys/resource.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace presets_test
{

// How long a test waits for the file watcher to notice a change. It polls every 500 or 1000 ms and the
// wait ends as soon as the change is seen, so the bound only has to be generous enough for a busy machine.
constexpr int fileWatcherWaitMilliseconds = 30000;

// Runs the message loop until the condition holds; false when it did not within the time.
inline bool pumpUntil (const std::function<bool()>& condition, int maxMilliseconds = fileWatcherWaitMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) maxMilliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }
    return true;
}

// Runs every message posted so far, and what those post in turn, until none is left: the library's
// and the favourites' asynchronous calls are posted before the call that starts them returns.
inline void runPostedMessages()
{
    pumpUntil ([] { return ! juce::dispatchNextMessageOnSystemQueue (true); });
}

// A fresh folder below the test run's private home, removed afterwards.
struct ScratchFolder
{
    ScratchFolder()
        : root (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                    .getChildFile ("scratch-" + juce::Uuid().toString()))
    {
        root.createDirectory();
    }
    ~ScratchFolder() { root.deleteRecursively(); }

    juce::File root;
};

// While alive, every write of this process beyond zero bytes fails (as on a full disk).
struct ScopedWritesFail
{
    ScopedWritesFail()
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit none = previous;
        none.rlim_cur = 0;
        setrlimit (RLIMIT_FSIZE, &none);
    }
    ~ScopedWritesFail()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    rlimit previous {};
    void (*previousHandler) (int) = SIG_DFL;
};

inline juce::StringArray listFilesBelow (const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
        paths.add (entry.getFile().getRelativePathFrom (folder));
    paths.sort (false);
    return paths;
}

// A processor whose whole state is one parameter tree of type "KinoraVastel".
class TestProcessor : public NullAudioProcessor
{
public:
    TestProcessor()
        : NullAudioProcessor (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
          tree (*this, nullptr, "KinoraVastel", createLayout())
    {
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain",
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        return layout;
    }

    float getGain() const { return tree.getRawParameterValue ("gain")->load(); }
    void setGain (float value)
    {
        auto* parameter = tree.getParameter ("gain");
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void getStateInformation (juce::MemoryBlock& destination) override
    {
        if (auto xml = tree.copyState().createXml())
            copyXmlToBinary (*xml, destination);
    }

    const juce::String getName() const override { return "Test"; }

    juce::AudioProcessorValueTreeState tree;
};

// The library with one save extension and the scan that subclasses run when they are built.
class TestPresetManager : public PresetManager
{
public:
    TestPresetManager (TestProcessor& p, Preferences& prefs, const juce::File& folder,
                       juce::TimeSliceThread* watcher = nullptr)
        : PresetManager (p, p.tree, prefs, folder, watcher)
    {
        search();
    }

    juce::String getPresetExtension (bool wildcard) override { return wildcard ? ".kv*" : extension; }
    void startLoadingPreset() override { ++loadsStarted; }
    void loadingPresetComplete() override { ++loadsCompleted; }

    using PresetManager::savePreset;

    juce::String extension { ".kva" };
    int loadsStarted = 0;
    int loadsCompleted = 0;
};

// Records what a library tells its listeners, and on which thread.
struct RecordingPresetListener : PresetManager::PresetManagerListener
{
    void presetChanged (const PresetManager::Preset& preset) override
    {
        offMessageThread = offMessageThread || ! juce::MessageManager::existsAndIsCurrentThread();
        changes.add (preset);
    }
    void presetListChanged() override
    {
        offMessageThread = offMessageThread || ! juce::MessageManager::existsAndIsCurrentThread();
        ++listChanges;
    }

    juce::Array<PresetManager::Preset> changes;
    int listChanges = 0;
    bool offMessageThread = false;
};

// Writes a preset file as a save would: the state's container around a "KinoraVastel" tree.
inline void writePresetFile (const juce::File& file, float gain)
{
    juce::ValueTree tree ("KinoraVastel");
    tree.appendChild (juce::ValueTree ("PARAM").setProperty ("id", "gain", nullptr).setProperty ("value", gain, nullptr), nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (block.getData(), block.getSize());
}

} // namespace presets_test
