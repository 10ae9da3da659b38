// fuzzing::sameTree compares trees without writing them: it must answer what comparing their written
// bytes answers, for every kind of value a restored or hostile tree holds.
#include <gtest/gtest.h>

#include "fuzz/FuzzTarget.h"

#include <cmath>
#include <functional>
#include <limits>

namespace same_tree_test
{
// The reference the tests hold sameTree to: both trees are serialised with
// ValueTree::writeToStream and the two blocks compared whole.
bool writeTheSameBytes (const juce::ValueTree& a, const juce::ValueTree& b)
{
    juce::MemoryOutputStream first, second;
    a.writeToStream (first);
    b.writeToStream (second);
    return first.getMemoryBlock() == second.getMemoryBlock();
}

// One PARAM node whose "id" is fixed, so two trees built here differ only in the var stored under
// "value".
juce::ValueTree withValue (const juce::var& value)
{
    juce::ValueTree tree ("PARAM");
    tree.setProperty ("id", "delayAtime", nullptr);
    tree.setProperty ("value", value, nullptr);
    return tree;
}

// Builds a fixed state (child 0 the PARAM node, child 1 "recording" with three points whose
// mouseClicked alternates true, false, true) and then applies change; a change that does nothing
// gives the baseline every other change is compared with.
juce::ValueTree stateWith (const std::function<void (juce::ValueTree&)>& change)
{
    juce::ValueTree state ("KinoraVastel");
    state.setProperty ("samplePosition", -1, nullptr);
    state.appendChild (withValue (0.5), nullptr);
    juce::ValueTree path ("recording");
    path.setProperty ("sampleRate", 48000.0, nullptr);
    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree point ("point");
        point.setProperty ("x", (float) i * 0.25f, nullptr);
        point.setProperty ("mouseClicked", i % 2 == 0, nullptr);
        path.appendChild (point, nullptr);
    }
    state.appendChild (path, nullptr);
    change (state);
    return state;
}

// The expected answer for one pair of values, used for both orders of comparison.
struct ValuePair
{
    const char* name;
    juce::var a, b;
    bool same;
};

TEST (FuzzSameTree, ValuesCompareAsTheBytesTheyWrite)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    juce::MemoryBlock bytes ("ab", 2);
    juce::Array<juce::var> list { 1, "x" };

    // For example 0.0 and -0.0 compare equal as doubles but differ in their sign bit, and nan and
    // -nan differ likewise, so their written bytes differ and the expected answer is false.
    const ValuePair pairs[] = {
        { "equal texts", "0.5", "0.5", true },
        { "different texts", "0.5", "0.50", false },
        { "text and the number it reads as", "0.5", 0.5, false },
        { "a text beyond ASCII", juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9")),
          juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9")), true },
        { "empty text and nothing", "", juce::var(), false },
        { "equal doubles", 0.25, 0.25, true },
        { "doubles a step apart", 0.25, std::nextafter (0.25, 1.0), false },
        { "NaN and NaN", nan, nan, true },
        { "NaN and another NaN", nan, -nan, false },
        { "zero and minus zero", 0.0, -0.0, false },
        { "equal ints", 7, 7, true },
        { "int and double", 7, 7.0, false },
        { "int and int64", 7, (juce::int64) 7, false },
        { "equal int64s", (juce::int64) 1 << 40, (juce::int64) 1 << 40, true },
        { "true and true", true, true, true },
        { "true and 1", true, 1, false },
        { "true and false", true, false, false },
        { "nothing and nothing", juce::var(), juce::var(), true },
        { "equal binary", bytes, bytes, true },
        { "equal arrays", list, list, true },
        { "arrays of different values", list, juce::Array<juce::var> { 1, "y" }, false },
    };

    for (const auto& pair : pairs)
    {
        const auto a = withValue (pair.a), b = withValue (pair.b);
        // Checks the row's expectation against the written bytes first, so a wrong row stops here
        // instead of being blamed on sameTree.
        ASSERT_EQ (writeTheSameBytes (a, b), pair.same) << pair.name; // the table itself
        // Both orders are asked, since a mismatch in either direction would show up only one way
        // round.
        EXPECT_EQ (fuzzing::sameTree (a, b), pair.same) << pair.name;
        EXPECT_EQ (fuzzing::sameTree (b, a), pair.same) << pair.name;
    }
}

TEST (FuzzSameTree, ShapesCompareAsTheBytesTheyWrite)
{
    using Change = std::function<void (juce::ValueTree&)>;
    // Each entry alters one aspect; "the properties' order" removes "id" and sets it again, so it
    // comes after "value" with the same value, which the written bytes still tell apart.
    const std::pair<const char*, Change> changes[] = {
        { "nothing", [] (juce::ValueTree&) {} },
        { "a type", [] (juce::ValueTree& s) { juce::ValueTree renamed ("PARAMS"); renamed.copyPropertiesAndChildrenFrom (s.getChild (0), nullptr); s.removeChild (0, nullptr); s.addChild (renamed, 0, nullptr); } },
        { "a property name", [] (juce::ValueTree& s) { s.removeProperty ("samplePosition", nullptr); s.setProperty ("samplePositio", -1, nullptr); } },
        { "a property dropped", [] (juce::ValueTree& s) { s.getChild (1).getChild (2).removeProperty ("x", nullptr); } },
        { "a property added", [] (juce::ValueTree& s) { s.getChild (0).setProperty ("extra", 1, nullptr); } },
        { "the properties' order", [] (juce::ValueTree& s) { auto p = s.getChild (0); const auto id = p["id"]; p.removeProperty ("id", nullptr); p.setProperty ("id", id, nullptr); } },
        { "a deep value", [] (juce::ValueTree& s) { s.getChild (1).getChild (2).setProperty ("mouseClicked", false, nullptr); } },
        { "a child dropped", [] (juce::ValueTree& s) { s.getChild (1).removeChild (2, nullptr); } },
        { "a child added", [] (juce::ValueTree& s) { s.appendChild (juce::ValueTree ("NonAudioParameters"), nullptr); } },
        { "the children's order", [] (juce::ValueTree& s) { s.moveChild (0, 1, nullptr); } },
    };

    const auto original = stateWith ([] (juce::ValueTree&) {});
    for (const auto& [name, change] : changes)
    {
        const auto changed = stateWith (change);
        // Only the entry named "nothing" leaves the written bytes unchanged.
        ASSERT_EQ (writeTheSameBytes (original, changed), std::string (name) == "nothing") << name;
        EXPECT_EQ (fuzzing::sameTree (original, changed), std::string (name) == "nothing") << name;
        EXPECT_EQ (fuzzing::sameTree (changed, original), std::string (name) == "nothing") << name;
    }

    // Two invalid trees match, while a valid and an invalid tree never do, whichever comes first.
    EXPECT_TRUE (fuzzing::sameTree (juce::ValueTree(), juce::ValueTree()));
    EXPECT_FALSE (fuzzing::sameTree (original, juce::ValueTree()));
    EXPECT_FALSE (fuzzing::sameTree (juce::ValueTree(), original));
}
} // namespace same_tree_test
