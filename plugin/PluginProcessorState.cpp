// The plug-in's state: what a host or a preset saves and restores, read defensively.
#include "plugin/PluginProcessor.h"

#include "engine/StateNumber.h"
#include "engine/movement/MovementPathTrees.h"
#include "framework/BinaryXml.h"

#include <algorithm>
#include <cmath>

// A restored value passes through the parameter's normalised range and can come back a float step or
// more off on skewed or stepped ranges; round trip after round trip it can keep drifting the same way.
// A value that comes back as itself restores exactly, and saves again as itself; one lies within a few
// tens of float steps of any value (the nearest one, the lower on a tie, is saved).
float PluginAudioProcessor::restorableValue (const juce::RangedAudioParameter& parameter, float value)
{
    const auto comesBack = [&parameter] (float v) { return parameter.convertFrom0to1 (parameter.convertTo0to1 (v)) == v; };
    if (! std::isfinite (value) || comesBack (value))
        return value;

    auto below = value, above = value;
    for (int step = 0; step < 4096; ++step)
    {
        below = std::nextafter (below, -std::numeric_limits<float>::infinity());
        above = std::nextafter (above, std::numeric_limits<float>::infinity());
        if (comesBack (below))
            return below;
        if (comesBack (above))
            return above;
    }
    return value;
}

void PluginAudioProcessor::writeRestorableValues (juce::ValueTree& tree)
{
    static const juce::Identifier idKey ("id"), valueKey ("value");

    for (auto child : tree)
    {
        if (! child.hasProperty (idKey) || ! child.hasProperty (valueKey))
            continue;

        if (const auto* indexed = findParameter (child[idKey].toString()))
            child.setProperty (valueKey, restorableValue (*indexed->parameter, (float) child[valueKey]), nullptr);
    }
}

void PluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The engine's own writes still on their way go in; copyState flushes the latest parameter
    // values; the paths go only into this copy.
    if (virodudiProcessor != nullptr)
        virodudiProcessor->sendPendingHostParameters();
    auto tree = parameters.copyState();
    writeRestorableValues (tree);
    addKinoraPathsToTree (tree);

    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void PluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;

    auto xml = zod::parseBinaryXml (data, (size_t) sizeInBytes);
    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    removeUnreadableNonAudioValues (tree);
    configuration->addNonAudioParameters (tree);
    auto paths = movement::trees::takePathTrees (tree);
    removeUnreadableParameterValues (tree);
    addMissingParameterDefaults (tree);
    const KinoraPresetManager::ScopedStateChange change (this);
    parameters.replaceState (tree);
    forceUpdate();

    // The paths go to the movement engine after the parameters they come with: handed over first,
    // they could be taken over by a block that still runs with the parameters of before, and a
    // gesture still being recorded would add its points to a restored recording.
    setNewKinoraPathsFromValueTree (paths);
}

void PluginAudioProcessor::removeUnreadableParameterValues (juce::ValueTree& tree)
{
    // The parameter tree would hand the text to the framework's number parser, which overflows on a
    // long exponent; a record whose value is not a plain number a float can hold counts as missing.
    static const juce::Identifier idProperty ("id"), valueProperty ("value");

    std::vector<juce::ValueTree> unreadable;
    for (const auto& child : tree)
        if (child.hasProperty (valueProperty) && ! restored::isParameterValue (child.getProperty (valueProperty))
            && findParameter (child.getProperty (idProperty).toString()) != nullptr)
            unreadable.push_back (child);

    for (auto& child : unreadable)
        tree.removeChild (child, nullptr);
}

void PluginAudioProcessor::removeUnreadableNonAudioValues (juce::ValueTree& tree)
{
    // The non-automatable values are flags and whole numbers that the widgets convert from text the
    // same way; an unreadable one counts as missing and takes its default.
    static const juce::Identifier nonAudioType ("NonAudioParameters");

    auto values = tree.getChildWithName (nonAudioType);
    for (int i = values.getNumProperties(); --i >= 0;)
    {
        const auto name = values.getPropertyName (i);
        const auto number = restored::readNumber (values.getProperty (name));
        if (! number.has_value() || ! (std::abs (*number) <= (double) std::numeric_limits<int>::max()))
            values.removeProperty (name, nullptr);
    }
}

void PluginAudioProcessor::addMissingParameterDefaults (juce::ValueTree& tree)
{
    // The parameter tree keeps the current value of a parameter the state lacks; a record with the
    // default makes it take the default instead.
    static const juce::Identifier parameterType ("PARAM"), idProperty ("id"), valueProperty ("value");

    // One pass over the records, each looked up by its id: a search per parameter would cost
    // parameters times records.
    std::vector<bool> recorded ((size_t) getParameters().size());
    for (const auto& child : tree)
        if (const auto* id = child.getPropertyPointer (idProperty))
            if (const auto* indexed = findParameter (id->toString()))
                recorded[(size_t) indexed->index] = true;

    for (const auto& [parameter, index] : rangedParameters)
    {
        if (recorded[(size_t) index])
            continue;

        juce::ValueTree record (parameterType);
        record.setProperty (idProperty, parameter->paramID, nullptr);
        record.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
        tree.appendChild (record, nullptr);
    }
}

void PluginAudioProcessor::indexParameters()
{
    const auto& all = getParameters();
    for (int i = 0; i < all.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        if (parameter == nullptr)
            continue;

        rangedParameters.push_back ({ parameter, i });
        if (parameters.getParameter (parameter->paramID) == parameter)
            parametersById.emplace (parameter->paramID, IndexedParameter { parameter, i });
    }
}

const PluginAudioProcessor::IndexedParameter* PluginAudioProcessor::findParameter (const juce::String& id) const
{
    const auto found = parametersById.find (id);
    return found != parametersById.end() ? &found->second : nullptr;
}

void PluginAudioProcessor::addKinoraPathsToTree (juce::ValueTree& tree) const
{
    if (virodudiProcessor == nullptr)
        return;

    tree.appendChild (virodudiProcessor->serializeRecordedPath(), nullptr);
    tree.appendChild (virodudiProcessor->serializeDrawnPath(), nullptr);
    tree.appendChild (virodudiProcessor->serializeTimelinePath(), nullptr);
}

void PluginAudioProcessor::setNewKinoraPathsFromValueTree (juce::ValueTree& tree) const
{
    using Setter = bool (VirodudiProcessor::*) (const juce::ValueTree&);
    const std::pair<juce::Identifier, Setter> kinds[] = {
        { movement::trees::recordingType, &VirodudiProcessor::setNewRecordedPath },
        { movement::trees::drawnPathType, &VirodudiProcessor::setNewDrawnPath },
        { movement::trees::timelineType, &VirodudiProcessor::setNewTimelinePath },
    };

    for (const auto& [type, setter] : kinds)
    {
        auto child = tree.getChildWithName (type);
        if (! child.isValid())
            continue;

        // Any duplicates leave too: the live tree never holds a path.
        for (auto extra = child; extra.isValid(); extra = tree.getChildWithName (type))
            tree.removeChild (extra, nullptr);

        if (virodudiProcessor != nullptr)
            ((*virodudiProcessor).*setter) (child);
    }
}
