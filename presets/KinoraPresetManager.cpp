#include "presets/KinoraPresetManager.h"
#include "engine/StateNumber.h"
#include "engine/movement/MovementPathTrees.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace
{
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
const juce::Identifier parameterType ("PARAM");
const juce::Identifier nonAudioParametersType ("NonAudioParameters");
const juce::Identifier pathTreeTypes[] = { "magnetPath", "magnetDrawnPath", "timelinePath" };

const char* const playId = "timelineplay";
const char* const pathAndCursorPrefixes[] = { "hex", "timeline" };
const char* const effectMappingPrefixes[] = { "delay", "reverb", "assign", "general" };
const char* const unprefixedGeneralIds[] = { "inputGain", "outputGain", "mix", "limiter", "inputThrough",
                                             "delayBypass", "reverbBypass", "routing", "deviceOrder" };

template <size_t N>
void removeByPrefixes (juce::ValueTree& tree, const char* const (&prefixes)[N])
{
    std::vector<juce::ValueTree> doomed;
    for (const auto& child : tree)
    {
        if (! child.hasProperty (idProperty))
            continue;

        const auto id = child.getProperty (idProperty).toString();
        for (auto* prefix : prefixes)
            if (id.startsWith (prefix))
            {
                doomed.push_back (child);
                break;
            }
    }

    for (auto& child : doomed)
        tree.removeChild (child, nullptr);
}

void removeChildrenOfType (juce::ValueTree& tree, const juce::Identifier& type)
{
    for (auto child = tree.getChildWithName (type); child.isValid(); child = tree.getChildWithName (type))
        tree.removeChild (child, nullptr);
}

// A value the parameters cannot hold (malformed text, NaN, infinite, beyond float) would reach them
// unchecked, and malformed text would reach the framework's number parser; such a record is dropped
// and the parameter keeps its current value, as when the preset lacks it. So is a record of another
// type that names a parameter: the parameter tree finds a parameter's record by its "id" alone, so it
// would read that record's value unchecked, and the merge would keep it beside the parameter's own.
void removeUnusableValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    std::vector<juce::ValueTree> doomed;
    for (const auto& child : tree)
        if (child.hasType (parameterType) ? child.hasProperty (valueProperty)
                                                && ! restored::isParameterValue (child.getProperty (valueProperty))
                                          : child.hasProperty (idProperty)
                                                && parameters.getParameter (child.getProperty (idProperty).toString()) != nullptr)
            doomed.push_back (child);

    for (auto& child : doomed)
        tree.removeChild (child, nullptr);
}

struct ScopedFlag
{
    explicit ScopedFlag (std::atomic<bool>& f) : flag (f) { flag = true; }
    ~ScopedFlag() { flag = false; }
    std::atomic<bool>& flag;
};
} // namespace

//==============================================================================
KinoraPresetManager::KinoraPresetManager (juce::AudioProcessor& p,
                                          juce::AudioProcessorValueTreeState& s,
                                          Preferences& preferences,
                                          const juce::File& folder,
                                          juce::TimeSliceThread* watcherThread)
    : PresetManager (p, s, preferences, folder, watcherThread),
      kinoraProcessor (dynamic_cast<StateOwner*> (&p))
{
    search();
}

KinoraPresetManager::~KinoraPresetManager() = default;

juce::String KinoraPresetManager::getPresetExtension (bool wildcard)
{
    if (wildcard)
        return ".kv*";

    switch (saveFlags.load() & allTypes)
    {
        case pathAndCursor: return ".kvp";
        case effectMapping: return ".kve";
        default:            return ".kva";
    }
}

void KinoraPresetManager::getState (juce::MemoryBlock& destination)
{
    // copyState takes the latest parameter values, not the last ones the tree was told of.
    auto copy = state.copyState();

    if (kinoraProcessor != nullptr)
        kinoraProcessor->addKinoraPathsToTree (copy);

    removeTargetParamsFromValueTree (copy, saveFlags.load());
    removeChildrenOfType (copy, nonAudioParametersType);

    if (auto xml = copy.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

void KinoraPresetManager::replaceState (juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    auto copy = state.copyState();

    replaceOldPresets (tree);
    removeUnusableValues (tree, state);
    removeTargetParamsFromValueTree (tree, loadFlags.load());
    addPlayValue (tree);

    // The live tree never holds a path, whoever takes them.
    auto paths = movement::trees::takePathTrees (tree);

    removeChildrenOfType (tree, nonAudioParametersType);

    partiallyReplaceTree (tree, copy, nullptr);
    state.replaceState (copy);

    // The paths go to the movement engine after the parameters they come with: handed over first,
    // they could be taken over by a block that still runs with the parameters of before the load,
    // and a gesture still being recorded would add its points to a loaded recording.
    if (kinoraProcessor != nullptr)
        kinoraProcessor->setNewKinoraPathsFromValueTree (paths);
}

void KinoraPresetManager::startLoadingPreset()
{
    if (kinoraProcessor != nullptr)
        kinoraProcessor->stateChangeStarting();
}

void KinoraPresetManager::loadingPresetComplete()
{
    if (kinoraProcessor != nullptr)
    {
        kinoraProcessor->forceUpdate();
        kinoraProcessor->stateChangeComplete();
    }
}

void KinoraPresetManager::loadingPresetAbandoned() noexcept
{
    if (kinoraProcessor != nullptr)
        kinoraProcessor->stateChangeComplete();
}

bool KinoraPresetManager::initState()
{
    const ScopedFlag flag (saving);

    const auto preset = kinoraProcessor != nullptr
                            ? kinoraProcessor->getInitPreset()
                            : createPresetFromFile (presetFolder.getChildFile ("./All/-Default-.kval"));
    const auto& file = preset.getPresetFile();

    juce::MemoryBlock data;
    if (! file.existsAsFile() || file.getSize() > maximumPresetFileSize || ! file.loadFileAsData (data) || data.isEmpty())
        return false;

    juce::ValueTree tree;
    getValueTreeFromFile (data.getData(), data.getSize(), tree);
    if (! tree.isValid() || ! tree.hasType (state.state.getType()))
        return false;

    const auto current = state.state.getChildWithName (CurrPresetTreeId);
    if (current.isValid())
    {
        auto node = tree.getOrCreateChildWithName (CurrPresetTreeId, nullptr);
        node.setProperty (CurrPresetCatId, current.getProperty (CurrPresetCatId), nullptr);

        const auto flags = loadFlags.load() & allTypes;
        // Clearing one part keeps the current preset; clearing everything makes the initial preset
        // current, named by where it lies rather than by where it was once saved.
        node.setProperty (CurrPresetFileId,
                          flags == 0 || flags == allTypes ? juce::var (file.getFullPathName())
                                                          : current.getProperty (CurrPresetFileId),
                          nullptr);
    }

    // A load like any other: the sound changes once, in the processor's fade.
    PresetLoad load (*this);
    replaceState (tree);
    load.complete();
    return true;
}

//==============================================================================
void KinoraPresetManager::removeTargetParamsFromValueTree (juce::ValueTree& tree, const PresetTypeFlags& flags)
{
    const char* const play[] = { playId };
    removeByPrefixes (tree, play);

    const auto bits = flags & allTypes;
    if (bits == 0)
        return;

    if ((bits & pathAndCursor) == 0)
    {
        for (const auto& type : pathTreeTypes)
            removeChildrenOfType (tree, type);
        removeByPrefixes (tree, pathAndCursorPrefixes);
    }

    if ((bits & effectMapping) == 0)
        removeByPrefixes (tree, effectMappingPrefixes);
}

void KinoraPresetManager::replaceOldPresets (juce::ValueTree& tree)
{
    for (auto child : tree)
    {
        const auto id = child.getProperty (idProperty).toString();
        for (auto* old : unprefixedGeneralIds)
            if (id == old)
            {
                child.setProperty (idProperty, "general" + id, nullptr);
                break;
            }
    }
}

void KinoraPresetManager::addPlayValue (juce::ValueTree& tree)
{
    for (const auto& child : tree)
        if (child.getProperty (idProperty).toString().startsWith ("timeline"))
        {
            juce::ValueTree play (parameterType);
            play.setProperty (idProperty, playId, nullptr);
            play.setProperty (valueProperty, true, nullptr);
            tree.appendChild (play, nullptr);
            return;
        }
}

void KinoraPresetManager::partiallyReplaceTree (juce::ValueTree& source, juce::ValueTree& destination, juce::UndoManager*)
{
    removeChildrenOfType (destination, CurrPresetTreeId);
    auto currentPresetNode = source.getChildWithName (CurrPresetTreeId);
    if (currentPresetNode.isValid())
    {
        source.removeChild (currentPresetNode, nullptr);
        destination.appendChild (currentPresetNode, nullptr);
    }

    // Each record of the preset replaces the state's records of its type and "id" (an absent "id" reads as
    // empty; records without one are never replaced), and a later record of the preset an earlier one.
    // The keys are gathered once: a search of the state per record would cost the product of their sizes,
    // minutes for a file of a hundred thousand records.
    using Key = std::pair<juce::String, juce::String>;
    const auto keyOf = [] (const juce::ValueTree& child)
    {
        return Key (child.getType().toString(), child.getProperty (idProperty).toString());
    };

    std::set<Key> incoming;
    for (const auto& child : source)
        incoming.insert (keyOf (child));

    std::vector<juce::ValueTree> result;
    for (const auto& existing : destination)
        if (! (existing.hasProperty (idProperty) && incoming.count (keyOf (existing)) != 0))
            result.push_back (existing);
    const auto numKeptFromState = result.size();

    std::set<Key> later;
    for (int i = source.getNumChildren(); --i >= 0;)
    {
        const auto child = source.getChild (i);
        const auto key = keyOf (child);
        if (! (child.hasProperty (idProperty) && later.count (key) != 0))
            result.push_back (child);
        later.insert (key);
    }
    std::reverse (result.begin() + (std::ptrdiff_t) numKeptFromState, result.end());

    // Rebuilt in one go: removing records one by one would move the rest of the list each time.
    source.removeAllChildren (nullptr);
    destination.removeAllChildren (nullptr);
    for (auto& child : result)
        destination.appendChild (child, nullptr);
}
