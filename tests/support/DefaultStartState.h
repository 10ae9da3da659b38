#pragma once

// Processors made in tests and benchmarks start at the parameter defaults: the program loads the
// welcome preset from the data folder's "All" at start-up and installs the shipped one when that file
// is missing. An empty file in its place is kept (a file already there is never replaced) and cannot
// be loaded, so nothing is applied. Tests of the shipped presets use a home without it.
#include <juce_core/juce_core.h>

namespace test_support
{
inline void keepWelcomePresetAway (const juce::File& home)
{
    const auto all = home.getChildFile (".config/Lumora Audio/Kinora Vastel/Presets/All");
    all.createDirectory();
    all.getChildFile ("Welcome to Kinora Vastel.kval").replaceWithText ({});
}
} // namespace test_support
