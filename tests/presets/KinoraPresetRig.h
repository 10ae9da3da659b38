/*
 * Shared fixtures for the preset tests. ScopedHome points HOME at a scratch folder, so the
 * processor creates its data and preset folders there. ProcessorRig builds a full processor under
 * such a home and exposes its preset manager, parameters and engine paths. The free helpers read
 * and write preset files in AudioProcessor's binary XML form and sort parameter ids into the parts
 * that a preset's flags select. ProcessorRig's members are declared in build order: scratch
 * folder, then the HOME redirection, then the processor. This way the processor sees the scratch
 * home and is gone before HOME is restored.
 */
#pragma once

// The program's preset library on a real processor whose data folder lies in a scratch home, with
// helpers that read preset files and classify parameters by the part of a preset they belong to.

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "presets/KinoraPresetManager.h"
#include "support/DefaultStartState.h"
#include "tests/presets/PresetTestSupport.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>

namespace kinora_preset_test
{
using presets_test::ScratchFolder;

// Points HOME (and so the processor's data folder) at a fresh folder while alive.
struct ScopedHome
{
    // Creates ".config" under the new home before HOME points at it, so the data folder's parent
    // already exists when the processor looks for it. The last argument 1 to setenv overwrites any
    // value already set.
    explicit ScopedHome (const juce::File& home)
    {
        if (const char* old = std::getenv ("HOME"))
            previous = old;
        home.getChildFile (".config").createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }
    // Each instance restores only the value it saw, so nested instances come out right only when
    // destroyed in reverse order of construction.
    ~ScopedHome() { setenv ("HOME", previous.toRawUTF8(), 1); }

    juce::String previous;
};

// Which flag bit selects a parameter for a preset. "never" is the play switch, which no preset
// holds.
enum class Part { pathAndCursor, effectMapping, alwaysKept, never };

// The order of tests matters. "timelineplay" also starts with "timeline", so it is checked first;
// otherwise it would count as pathAndCursor. Examples: "hexrange" gives pathAndCursor, "delayMix0"
// gives effectMapping, "Channel 2" gives alwaysKept.
inline Part partOf (const juce::String& id)
{
    if (id.startsWith ("timelineplay"))
        return Part::never;
    if (id.startsWith ("hex") || id.startsWith ("timeline"))
        return Part::pathAndCursor;
    for (auto* prefix : { "delay", "reverb", "assign", "general" })
        if (id.startsWith (prefix))
            return Part::effectMapping;
    return Part::alwaysKept;
}

// Bit 2 selects the path-and-cursor part and bit 4 the effect-and-mapping part. Flags 0 keeps
// both, like 6. For flags 2, pathAndCursor is kept, but effectMapping is not, since 2 & 4 is 0.
inline bool keeps (int flags, Part part)
{
    switch (part)
    {
        case Part::pathAndCursor: return flags == 0 || (flags & 2) != 0;
        case Part::effectMapping: return flags == 0 || (flags & 4) != 0;
        case Part::alwaysKept:    return true;
        case Part::never:         return false;
    }
    // Reached only for a value outside the enum.
    return false;
}

// The three path tree types, in the order a saved preset is expected to end with them.
inline const juce::Identifier pathTypes[] = { "magnetPath", "magnetDrawnPath", "timelinePath" };

// Returns an invalid tree when the file is missing, empty or not in binary XML form, so callers
// must check isValid().
inline juce::ValueTree readPresetTree (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize()))
        return juce::ValueTree::fromXml (*xml);
    return {};
}

// ASSERT_TRUE in a void helper returns only from this helper. The calling test keeps running after
// a failed write but is marked failed.
inline void writePresetTree (const juce::File& file, const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
}

inline juce::ValueTree parameterRecord (const juce::String& id, const juce::var& value)
{
    // setProperty returns the tree itself, so the calls chain into one PARAM record holding "id"
    // and "value".
    return juce::ValueTree ("PARAM").setProperty ("id", id, nullptr).setProperty ("value", value, nullptr);
}

// One processor as the host builds it, with its own preset library, in a scratch home; it starts at
// the parameter defaults (the welcome preset is kept away).
struct ProcessorRig
{
    ScratchFolder home;
    ScopedHome scopedHome { home.root };
    std::unique_ptr<PluginAudioProcessor> processor;
    // Owned by the processor, not the rig; valid only while processor is alive.
    KinoraPresetManager* manager = nullptr;

    ProcessorRig()
    {
        // Must run before the processor exists, because the processor applies the welcome preset
        // while it is being constructed.
        test_support::keepWelcomePresetAway (home.root);
        processor.reset (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
        manager = dynamic_cast<KinoraPresetManager*> (processor->getPresetManager());
        if (manager == nullptr)
            throw std::runtime_error ("the processor does not own the program's preset library");
    }
    // Destroys the processor before the other members, while HOME still points at the scratch
    // home.
    ~ProcessorRig() { processor.reset(); }

    juce::File presetFolder() const { return PluginAudioProcessor::getPresetRootDirectory(); }

    // The files below the preset folder, without "All", which start-up fills with the shipped presets.
    juce::StringArray filesBesideAll() const
    {
        juce::StringArray files;
        // The paths are relative to the preset folder with "/" separators, which the "All/" prefix
        // test relies on.
        for (const auto& path : presets_test::listFilesBelow (presetFolder()))
            if (! path.startsWith ("All/"))
                files.add (path);
        return files;
    }
    juce::File userFolder() const { return presetFolder().getChildFile ("User"); }

    juce::AudioProcessorValueTreeState& parameters() { return processor->parameters; }
    juce::ValueTree nonAudio() { return parameters().state.getChildWithName ("NonAudioParameters"); }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = parameters().getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return *p;
    }

    // The denormalised value, read lock-free from the parameter's atomic.
    float value (const juce::String& id) { return parameters().getRawParameterValue (id)->load(); }
    void setNormalised (const juce::String& id, float normalised) { parameter (id).setValueNotifyingHost (normalised); }

    std::vector<juce::RangedAudioParameter*> allParameters()
    {
        std::vector<juce::RangedAudioParameter*> result;
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                result.push_back (ranged);
        return result;
    }

    // Every parameter to a value of its own, chosen by the seed, away from its default; every
    // non-automatable value flipped.
    void moveEverything (int seed)
    {
        int i = 0;
        for (auto* p : allParameters())
        {
            const auto steps = p->getNumSteps();
            // Spreads values over 0.1 to 0.9. The expression (i*7 + seed*13) % 97 runs from 0 to
            // 96 and is divided by 96. For example, i=0 and seed=1 give 13/96, so v ≈ 0.1 + 0.108
            // = 0.208.
            float v = 0.1f + 0.8f * (float) ((i * 7 + seed * 13) % 97) / 96.0f;
            // Two-step parameters get 0 or 1, alternating with the parity of i + seed.
            if (steps == 2)
                v = ((i + seed) % 2) == 0 ? 1.0f : 0.0f;
            // If v would land on the parameter's current value in real units (within 1e-4), it is
            // moved. A two-step value flips; any other value moves 0.05 toward the middle.
            // Comparing real values catches steps where different normalised values map to one
            // value, so every parameter really changes.
            if (std::abs (p->convertFrom0to1 (v) - p->convertFrom0to1 (p->getValue())) < 1.0e-4f)
                v = steps == 2 ? 1.0f - v : (v > 0.5f ? v - 0.05f : v + 0.05f);
            p->setValueNotifyingHost (v);
            ++i;
        }

        auto values = nonAudio();
        for (int k = 0; k < values.getNumProperties(); ++k)
        {
            const auto name = values.getPropertyName (k);
            // Each value stored as a property of NonAudioParameters toggles: 0 becomes 1 and any
            // other value becomes 0.
            values.setProperty (name, (int) values.getProperty (name) == 0 ? 1 : 0, nullptr);
        }
    }

    std::map<juce::String, float> snapshot()
    {
        std::map<juce::String, float> values;
        for (auto* p : allParameters())
            values[p->paramID] = p->convertFrom0to1 (p->getValue());
        return values;
    }

    // The engine's paths, as they would be saved.
    juce::String paths()
    {
        auto& engine = *processor->virodudiProcessor;
        // The three serialised paths joined as XML text, so two states' paths compare as one
        // string.
        return engine.serializeRecordedPath().toXmlString() + engine.serializeDrawnPath().toXmlString()
               + engine.serializeTimelinePath().toXmlString();
    }

    // A recording, a drawn path and a timeline curve, shaped by the offset.
    void loadPaths (float offset)
    {
        auto& engine = *processor->virodudiProcessor;
        // Offset shifts one coordinate in the first points of each path, so calls with different
        // offsets leave different saved paths.
        ASSERT_TRUE (engine.loadRecording ({ { 0.1f + offset, 0.2f, 0, 0.0f, true },
                                             { 0.3f, -0.2f + offset, 480, 0.4f, true },
                                             { -0.5f, 0.25f, 960, 1.3f, false } },
                                           48000.0));

        auto drawn = std::make_unique<movement::DrawnPath>();
        drawn->points = { { -0.5f, -0.5f + offset, -0.5f, -0.5f, 0.0f, true },
                          { 0.5f, -0.25f, 0.1f, -0.6f, 0.0f, true },
                          { 0.25f + offset, 0.6f, 0.6f, 0.2f, 0.0f, false } };
        // Rebuilds from the points just set, before ownership of the path moves to the engine.
        drawn->rebuildFromPoints();
        ASSERT_TRUE (engine.loadDrawnPath (std::move (drawn)));

        ASSERT_TRUE (engine.loadTimelinePath (std::make_unique<movement::TimelineCurve> (
            movement::TimelineCurve { { 0.0f, 0.2f + offset, 0.0f }, { 0.4f, 0.9f, 0.22f }, { 1.0f, 0.3f, 0.58f } })));
    }
};
} // namespace kinora_preset_test
