// The settings file as the preferences read it when another process has written it: the bytes replace
// the file of one long-lived preferences object, which reloads it. A file that is not a settings tree
// changes nothing; one that is gets adopted as it stands. Then the settings are read as the editor and
// the preset bar read them, one is changed, and the file written must read back as the tree in memory.
#include <JuceHeader.h>

#include "fuzz/FuzzTarget.h"
#include "presets/Preferences.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace settings_fuzz
{
namespace
{
const juce::String tooltipsKey ("TooltipsEnabled"), tutorialKey ("tutorial_shown");

juce::File settingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Fuzzed settings/settings.pref");
}

struct Instance
{
    Instance()
    {
        settingsFile().getParentDirectory().createDirectory();
        preferences = std::make_unique<Preferences> (settingsFile().getFullPathName(), nullptr);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<Preferences> preferences;
};

std::unique_ptr<Instance>& instance()
{
    static std::unique_ptr<Instance> prepared;
    return prepared;
}

juce::ValueTree copyOfTree (Preferences& preferences)
{
    const juce::ScopedReadLock sl (preferences.getLock());
    return preferences.getTree().createCopy();
}

// The file holds exactly the tree in memory.
bool fileHoldsTree (Preferences& preferences)
{
    juce::MemoryBlock data;
    if (! preferences.getFile().loadFileAsData (data) || ! Preferences::isWellFormedTreeData (data.getData(), data.getSize()))
        return false;
    return fuzzing::sameTree (juce::ValueTree::readFromData (data.getData(), data.getSize()), copyOfTree (preferences));
}

const char* run (const std::uint8_t* data, std::size_t size)
{
    auto& prepared = instance();
    if (prepared == nullptr)
        prepared = std::make_unique<Instance>();
    auto& preferences = *prepared->preferences;

    const auto before = copyOfTree (preferences);
    if (! preferences.getFile().replaceWithData (data, size))
        return "the settings file could not be written";

    // No bytes leave no file, which a reload writes anew from memory.
    const bool adopted = preferences.loadFromDisk() && size > 0;
    if (! adopted)
    {
        if (! fuzzing::sameTree (copyOfTree (preferences), before))
            return "a file that is not a settings tree changed the settings";
    }
    else
    {
        if (! Preferences::isWellFormedTreeData (data, size))
            return "a malformed file was adopted";
        const auto tree = copyOfTree (preferences);
        if (! tree.hasType (Preferences::treeType))
            return "a tree of another type was adopted";
        if (! fuzzing::sameTree (tree, juce::ValueTree::readFromData (data, size)))
            return "the adopted settings differ from the file";
    }
    fuzzing::deliverPendingMessages();

    // Read as the editor, the preset bar and the favourites read them.
    preferences.setPropertyDefault (tooltipsKey, "true");
    const bool tooltips = static_cast<bool> (preferences.getProperty (tooltipsKey));
    const bool tutorialShown = static_cast<bool> (preferences.getProperty (tutorialKey));
    preferences.getOrCreateChildWithName ("Favourites");

    // A change writes the whole tree, whatever the file held before.
    preferences.setProperty (tutorialKey, ! tutorialShown);
    if (! fileHoldsTree (preferences))
        return "the written settings file does not read back as the settings";
    preferences.setProperty (tooltipsKey, ! tooltips);
    if (static_cast<bool> (preferences.getProperty (tooltipsKey)) == tooltips)
        return "a setting did not change";
    if (! fileHoldsTree (preferences))
        return "the written settings file does not read back as the settings";
    return nullptr;
}

void release()
{
    instance().reset();
}

void writeSeeds (const juce::File& folder)
{
    const auto file = folder.getChildFile ("settings.pref");
    auto keep = [&]
    {
        juce::MemoryBlock data;
        if (file.loadFileAsData (data) && ! data.isEmpty())
            fuzzing::writeSeed (folder, data);
    };

    {
        Preferences preferences (file.getFullPathName(), nullptr); // a first start: the empty tree
        keep();
        preferences.setPropertyDefault (tooltipsKey, "true");
        preferences.getOrCreateChildWithName ("Favourites");
        keep();
        preferences.setProperty (tooltipsKey, false);
        preferences.setProperty (tutorialKey, true);
        auto favourites = preferences.getOrCreateChildWithName ("Favourites");
        for (const auto* name : { "Welcome to Kinora Vastel", "-Default-", "Slow Drift", "Pad" })
            favourites.appendChild (juce::ValueTree (name), nullptr);
        keep();
    }
    file.deleteFile();
}
} // namespace
} // namespace settings_fuzz

namespace fuzzing
{
const Target settingsTarget { "settings", Format::binaryTree, &settings_fuzz::run, &settings_fuzz::release, &settings_fuzz::writeSeeds };
}
