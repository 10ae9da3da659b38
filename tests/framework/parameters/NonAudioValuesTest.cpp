/*
 * Checks that non-audio values declared by the test product's descriptors end up as properties of
 * a "NonAudioParameters" child of the processor's state tree, and never as host parameters. Each
 * property is keyed by the group prefix plus the value's ID, and holds the descriptor's default.
 * The tests cover three ways of adding these values: the whole-configuration form, the section
 * form applied to a processor's parameter tree, and the single-value addNonAudioParameter. In all
 * three, a key that already exists keeps its value and only missing keys are written, so repeated
 * calls change nothing.
 */
#include <gtest/gtest.h>

#include "support/ParameterTestProduct.h"

// A named namespace keeps the using-directive out of the other files compiled in the same batch.
namespace non_audio_values_tests
{
using namespace test_support;

// Gives an invalid tree when the child has not been created, which the section-form test relies on
// before it adds anything.
juce::ValueTree nonAudioChildOf (DescriptorTestProcessor& processor)
{
    return processor.parameters.state.getChildWithName (zod::parameters::sNonAudioParametersId);
}

TEST (NonAudioValues, AppearAsPropertiesKeyedByGroupAndIdWithTheirDefaults)
{
    DescriptorTestProcessor processor (std::make_unique<TestConfiguration>());
    const auto child = nonAudioChildOf (processor);
    ASSERT_TRUE (child.isValid());
    EXPECT_EQ (child.getType().toString(), "NonAudioParameters");

    // The value is a juce::var so that bool and int defaults can sit in one list; the loop below
    // also compares isBool, because var equality alone does not pin the stored type.
    struct Expected { const char* key; juce::var value; };
    const Expected expected[] = {
        { "showValues", true },              // section without prefixed IDs: bare key
        { "timelinedrawToolMagnet", false },
        { "timelinedrawToolAdd", true },
        { "timelinegridSize", 4 },
        { "delaylinkView", false },          // published twice, one key, no instance suffix
    };

    // An exact count means no key beyond the five listed is written, so the doubly published
    // section adds only one "delaylinkView".
    EXPECT_EQ (child.getNumProperties(), (int) std::size (expected));
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.key);
        ASSERT_TRUE (child.hasProperty (e.key));
        EXPECT_EQ (child[e.key], e.value);
        EXPECT_EQ (child[e.key].isBool(), e.value.isBool());
    }

    // Never host parameters.
    EXPECT_EQ (processor.parameters.getParameter ("timelinedrawToolMagnet"), nullptr);
}

TEST (NonAudioValues, ExistingValuesAreKeptAndOnlyMissingKeysAdded)
{
    // A bare configuration with its layout built, and no processor, so addNonAudioParameters can
    // be run on a hand-made state.
    TestConfiguration config;
    config.createParameterLayout();

    juce::ValueTree state ("TestProduct");
    // ValueTree has reference semantics, so this handle still sees what addNonAudioParameters
    // writes into the child after it is appended.
    juce::ValueTree child (zod::parameters::sNonAudioParametersId);
    child.setProperty ("timelinedrawToolAdd", false, nullptr);
    child.setProperty ("timelinegridSize", 9, nullptr);
    child.setProperty ("somethingElse", "kept", nullptr);
    state.appendChild (child, nullptr);

    config.addNonAudioParameters (state);
    config.addNonAudioParameters (state); // repeating changes nothing

    ASSERT_EQ (state.getNumChildren(), 1);
    EXPECT_EQ (child["timelinedrawToolAdd"], juce::var (false));
    EXPECT_EQ (child["timelinegridSize"], juce::var (9));
    EXPECT_EQ (child["somethingElse"], juce::var ("kept"));
    EXPECT_EQ (child["timelinedrawToolMagnet"], juce::var (false));
    EXPECT_EQ (child["showValues"], juce::var (true));
    // Six is the five product keys plus "somethingElse"; the two preset keys are counted once,
    // which shows they were not duplicated.
    EXPECT_EQ (child.getNumProperties(), 6);
}

TEST (NonAudioValues, SectionFormOnTheParameterTreeWritesIntoItsState)
{
    // With false, the processor starts without the non-audio child, as the next line checks.
    DescriptorTestProcessor processor (std::make_unique<TestConfiguration>(), false);
    EXPECT_FALSE (nonAudioChildOf (processor).isValid());

    // The configuration is held through its base type, so it is cast back to reach the timeline
    // section on its own.
    static_cast<TestConfiguration&> (*processor.configuration).timeline.addNonAudioParameters (processor.parameters);

    const auto child = nonAudioChildOf (processor);
    ASSERT_TRUE (child.isValid());
    // Three properties: only the timeline's magnet, add and grid-size keys, since this call covers
    // that one section.
    EXPECT_EQ (child.getNumProperties(), 3);
    EXPECT_EQ (child["timelinegridSize"], juce::var (4));
}

TEST (NonAudioValues, SingleValueIsWrittenOnlyWhenMissing)
{
    juce::ValueTree child (zod::parameters::sNonAudioParametersId);
    zod::parameters::ValueDescriptor<int> count { "count", "Count", 3 };
    zod::parameters::ValueDescriptor<bool> flag { "flag", "Flag", true };

    zod::parameters::addNonAudioParameter (child, count);
    zod::parameters::addNonAudioParameter (child, flag);
    EXPECT_EQ (child["count"], juce::var (3));
    EXPECT_TRUE (child["flag"].isBool());

    // Raising the default and adding again must not overwrite the stored 3, because the key is
    // already present.
    count.defaultValue = 5;
    zod::parameters::addNonAudioParameter (child, count);
    EXPECT_EQ (child["count"], juce::var (3));
}

} // namespace non_audio_values_tests
