#pragma once

// The plug-in's state and preset files as the session's host reads them: the product's tree inside
// a VST3 state that JUCE's host saved, a preset file from the library folder, and comparisons of
// their parameter values and movement paths.

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace soak
{

// The plug-in's own tree inside the state JUCE's VST3 host saves (its component's state); invalid
// when there is none.
juce::ValueTree productState (const juce::MemoryBlock& hostState);

// That tree as XML text, for reports of where two states differ.
juce::MemoryBlock productStateBytes (const juce::MemoryBlock& hostState);

// A preset file's tree; invalid when the file cannot be read as one.
juce::ValueTree readPresetFile (const juce::File& file);

// The preset the tree names as current (its file), or an empty string.
juce::String currentPresetFile (const juce::ValueTree& tree);

// The library: the data folder, its "Presets" folder and every preset file below it.
juce::File dataFolder();
juce::File presetFolder();
juce::Array<juce::File> presetFiles();

// What differs between the parameter records of `expected` and those of `actual` (every record of
// `expected` except the IDs in `ignored`), one line each; empty when nothing does.
std::vector<std::string> parameterDifferences (const juce::ValueTree& expected, const juce::ValueTree& actual,
                                               const juce::StringArray& ignored);

// Whether the tree arms Record. A state or preset that does starts a fresh recording when it arrives, and
// a fresh recording sets the trims to the whole recording and takes the place of the recorded path: the
// IDs `freshRecordingParameters` names and `recordedPath` then differ by the product's own rules.
bool armsRecord (const juce::ValueTree& tree);
extern const juce::StringArray freshRecordingParameters;
extern const char* const recordedPath;

// Whether the magnet's three activation modes ("hexconstantMagnet", "hexclickOnMagnet",
// "hexclickOffMagnet") are other than exactly one on, as only a host's automation of each on its own
// leaves them. An open editor settles such a combination when a click mode changes (the magnet is
// constant exactly when neither click mode is on), so the constant mode may then differ by the
// product's own rules.
bool magnetModesUnsettled (const juce::ValueTree& tree);
extern const juce::StringArray magnetModeParameters;

// What differs between the root's properties and the editor's values ("NonAudioParameters") of two
// states.
std::vector<std::string> editorValueDifferences (const juce::ValueTree& expected, const juce::ValueTree& actual);

// What differs between the movement paths `expected` holds and those of `actual`, the path types in
// `ignored` left out.
std::vector<std::string> pathDifferences (const juce::ValueTree& expected, const juce::ValueTree& actual,
                                          const juce::StringArray& ignored = {});

// The first bytes at which two blocks differ, with the text around them, for a report.
std::string firstDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b);

} // namespace soak
