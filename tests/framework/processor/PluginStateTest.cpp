// Saving and restoring the parameter tree as the plug-in state.
#include <gtest/gtest.h>

#include "tests/support/TestProduct.h"
#include "tests/support/XmlContainer.h"

using namespace test_product;

namespace
{
// Returns the bytes getStateInformation writes, in a fresh block.
juce::MemoryBlock saveState (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (juce::AudioProcessor& p, const juce::MemoryBlock& block)
{
    // The size is cast to int as setStateInformation takes it; the blocks in these tests are far
    // below that limit.
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Parameters changed from the defaults in every kind.
const std::pair<const char*, float> changes[] = {
    { "alpha", 7.0f }, { "gamma", 1.0f }, { "delta", 2.0f }, { "fxfreeTime1", 900.0f },
    { "fxon0", 0.0f }, { "fxmode1", 1.0f }, { "settingsgain", -12.0f }, { "assignationAssign4", 3.0f },
    { "assignationMax4", 0.4f },
};
} // namespace

// Changes values of every kind and one non-audio property, then checks that a second, untouched
// processor receives all of them.
TEST (PluginState, RoundTripsIntoAFreshInstance)
{
    TestProcessor source;
    for (auto [id, v] : changes)
        setValue (source.parameters, id, v);
    // fxslot defaults to 3, so 9 shows that the saved value is the one restored.
    source.parameters.state.getChildWithName (zod::parameters::sNonAudioParametersId).setProperty ("fxslot", 9, nullptr);

    // Saved at once: the latest values, not yet flushed into the tree by its timer, are written.
    const auto saved = saveState (source);
    ASSERT_GT (saved.getSize(), 0u);

    // A separate instance that still holds only its defaults, so every value it matches must have
    // come from the saved bytes.
    TestProcessor restored;
    restore (restored, saved);
    for (auto [id, v] : changes)
        EXPECT_NEAR (getValue (restored.parameters, id), v, 1.0e-4f) << id;

    auto nonAudio = restored.parameters.state.getChildWithName (zod::parameters::sNonAudioParametersId);
    EXPECT_EQ ((int) nonAudio.getProperty ("fxslot"), 9);
    // The root type of the tree stays the same after the restore.
    EXPECT_EQ (restored.parameters.state.getType(), juce::Identifier ("TestProduct"));
}

TEST (PluginState, BytesThatAreNotAStateChangeNothing)
{
    TestProcessor p;
    for (auto [id, v] : changes)
        setValue (p.parameters, id, v);
    // The whole tree as text is the reference that every rejected restore must leave unchanged.
    const auto before = p.parameters.copyState().toXmlString();

    // A fixed seed makes the 20 random blocks the same on every run.
    juce::Random random (1234);
    std::vector<juce::MemoryBlock> garbage;
    garbage.emplace_back();                    // empty
    garbage.emplace_back (256, true);          // zeros
    for (int i = 0; i < 20; ++i)
    {
        // Sizes from 1 to 2047 bytes; the end of the range is exclusive.
        juce::MemoryBlock block ((size_t) random.nextInt ({ 1, 2048 }));
        random.fillBitsRandomly (block.getData(), block.getSize());
        garbage.push_back (block);
    }
    juce::MemoryBlock plainXml;
    plainXml.append ("<TestProduct/>", 14);     // XML, but not in the binary wrapping
    garbage.push_back (plainXml);
    // A container whose text is cut off after a 0xff byte inside a value. The alpha value before
    // the cut must not be applied either, so no partial state gets through.
    garbage.push_back (test_support::xmlContainer ("<TestProduct><PARAM id=\"alpha\" value=\"1\"/><PARAM id=\"gam\xff"));

    for (const auto& block : garbage)
    {
        restore (p, block);
        // ASSERT stops at the first block that changed the tree, and the message reports that
        // block's size.
        ASSERT_EQ (p.parameters.copyState().toXmlString(), before) << block.getSize() << " bytes";
    }

    // A null pointer with a nonzero size must also leave the tree unchanged.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (p.parameters.copyState().toXmlString(), before);
}

TEST (PluginState, ParametersMissingFromARestoredStateTakeTheirDefaults)
{
    TestProcessor p;
    for (auto [id, v] : changes)
        setValue (p.parameters, id, v);

    // A state saved before "alpha", "fxmode1" and "assignationMax4" existed.
    auto old = p.parameters.copyState();
    // Each missing parameter had been changed from its default, so reading back the default shows
    // that it was reset rather than kept.
    for (auto* missing : { "alpha", "fxmode1", "assignationMax4" })
        old.removeChild (old.getChildWithProperty ("id", missing), nullptr);
    // One remaining value is also edited in the saved copy, to show that the present entries are
    // still read.
    old.getChildWithProperty ("id", "settingsgain").setProperty ("value", 6.0f, nullptr);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*old.createXml(), block);
    restore (p, block);

    // 2, 0 and 1 are the defaults, replacing 7, 1 and 0.4. fxfreeTime1 keeps the 900 that was
    // present in the state.
    EXPECT_NEAR (getValue (p.parameters, "alpha"), 2.0f, 1.0e-5f);
    EXPECT_NEAR (getValue (p.parameters, "fxmode1"), 0.0f, 1.0e-5f);
    EXPECT_NEAR (getValue (p.parameters, "assignationMax4"), 1.0f, 1.0e-5f);
    EXPECT_NEAR (getValue (p.parameters, "settingsgain"), 6.0f, 1.0e-4f);
    EXPECT_NEAR (getValue (p.parameters, "fxfreeTime1"), 900.0f, 1.0e-3f);

    // The defaults are in the tree too, so they are saved with it.
    EXPECT_TRUE (p.parameters.state.getChildWithProperty ("id", "alpha").isValid());
}

TEST (PluginState, NonAudioValuesMissingFromARestoredStateStayMissingUntilTheProductAddsThem)
{
    TestProcessor p;
    auto old = p.parameters.copyState();
    // settingsshowHelp defaults to true, so its absence after the restore shows that the restore
    // does not fill it back in.
    old.getChildWithName (zod::parameters::sNonAudioParametersId).removeProperty ("settingsshowHelp", nullptr);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*old.createXml(), block);
    restore (p, block);

    auto nonAudio = p.parameters.state.getChildWithName (zod::parameters::sNonAudioParametersId);
    EXPECT_FALSE (nonAudio.hasProperty ("settingsshowHelp"));

    // Adding the non-audio parameters afterwards puts back the missing property with its default.
    p.getConfigurationDescriptor().addNonAudioParameters (p.parameters.state);
    EXPECT_TRUE ((bool) p.parameters.state.getChildWithName (zod::parameters::sNonAudioParametersId).getProperty ("settingsshowHelp"));
}
