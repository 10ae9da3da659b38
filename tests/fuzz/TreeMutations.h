#pragma once

// Changes that keep a value tree well formed but give it hostile content: values that are not numbers or
// are out of every range, dropped, duplicated or reordered children, and many points. Used by the state
// tests' derived inputs and by the fuzzer's own mutator.
#include <JuceHeader.h>

namespace fuzzing
{
juce::String hostileValue (juce::Random& random);

// Changes one thing somewhere in the tree (which is changed in place).
void mutateTree (juce::ValueTree tree, juce::Random& random);
} // namespace fuzzing
