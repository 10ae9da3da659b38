// Saving and restoring the whole instance: the document's layout, round trips, and bytes or trees that
// must change nothing or only what they hold.
#include <gtest/gtest.h>

#include "plugin/state/StateRig.h"
#include "tests/support/XmlContainer.h"

#include <algorithm>
#include <set>

using namespace state_test;
namespace trees = movement::trees;

// The saved document has one PARAM record per parameter, one NonAudioParameters child, and the
// recording, drawn path and timeline as the last three children, in that order.
TEST (ProcessorState, SavedDocumentHoldsEveryParameterOnceAndThePathsLast)
{
    auto processor = makeProcessor();
    const auto bytes = save (*processor);

    auto xml = Unwrapper::unwrap (bytes);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), juce::String ("KinoraVastel"));

    const auto tree = juce::ValueTree::fromXml (*xml);
    std::set<juce::String> ids;
    int params = 0, nonAudio = 0;
    // Children are counted by type rather than looked up by name, so a duplicate would show in the
    // counts.
    for (const auto& child : tree)
    {
        if (child.hasType ("PARAM"))
        {
            ++params;
            ids.insert (child.getProperty ("id").toString());
        }
        nonAudio += child.hasType ("NonAudioParameters") ? 1 : 0;
    }

    // Together with the check that each id appears once, an equal count rules out both a missing
    // and a repeated parameter record.
    EXPECT_EQ (params, processor->getParameters().size());
    for (auto* p : processor->getParameters())
        EXPECT_EQ (ids.count (dynamic_cast<juce::RangedAudioParameter*> (p)->paramID), 1u);
    EXPECT_EQ (nonAudio, 1);

    const auto n = tree.getNumChildren();
    // With fewer than three children the last-three checks would look at the wrong children, so
    // the test stops here.
    ASSERT_GE (n, 3);
    EXPECT_TRUE (tree.getChild (n - 3).hasType (trees::recordingType));
    EXPECT_TRUE (tree.getChild (n - 2).hasType (trees::drawnPathType));
    EXPECT_TRUE (tree.getChild (n - 1).hasType (trees::timelineType));

    // The live tree never holds the paths.
    for (const auto& type : { trees::recordingType, trees::drawnPathType, trees::timelineType })
        EXPECT_FALSE (processor->parameters.state.getChildWithName (type).isValid()) << type.toString();
}

TEST (ProcessorState, FreshInstanceSavesAnEmptyRecordingAndTheFlatTimeline)
{
    auto processor = makeProcessor();
    const auto tree = unwrapTree (save (*processor));

    const auto recording = tree.getChildWithName (trees::recordingType);
    EXPECT_EQ ((double) recording.getProperty (trees::sampleRateId), -1.0);
    EXPECT_EQ (recording.getNumChildren(), 0);

    const auto drawn = tree.getChildWithName (trees::drawnPathType);
    EXPECT_EQ (drawn.getNumChildren(), 0);
    EXPECT_EQ (drawn.getNumProperties(), 0);

    const auto timeline = tree.getChildWithName (trees::timelineType);
    ASSERT_EQ (timeline.getNumChildren(), 2);
    // Each row holds x, y and distance from start for one point, so the timeline runs from (0,
    // 0.5) to (1, 0.5).
    const float expected[2][3] = { { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.5f } };
    for (int i = 0; i < 2; ++i)
    {
        const auto point = timeline.getChild (i);
        EXPECT_TRUE (point.hasType (trees::pointType));
        EXPECT_EQ ((float) point.getProperty (trees::pointXId), expected[i][0]);
        EXPECT_EQ ((float) point.getProperty (trees::pointYId), expected[i][1]);
        EXPECT_EQ ((float) point.getProperty (trees::distanceFromStartId), expected[i][2]);
    }
}

TEST (ProcessorState, SavingAgainNeverDuplicatesAChild)
{
    auto processor = makeProcessor();
    loadSamplePaths (*processor);

    // Two saves with nothing changed in between must give the same bytes. A save that added its
    // children to the tree again would break this and the single counts below.
    const auto first = save (*processor);
    const auto second = save (*processor);
    EXPECT_EQ (first, second);

    const auto tree = unwrapTree (second);
    for (const auto& type : { trees::recordingType, trees::drawnPathType, trees::timelineType,
                              juce::Identifier ("NonAudioParameters") })
    {
        int count = 0;
        for (const auto& child : tree)
            count += child.hasType (type) ? 1 : 0;
        EXPECT_EQ (count, 1) << type.toString();
    }
}

TEST (ProcessorState, RestoreBringsBackParametersValuesAndPathsAndSavesTheSameBytes)
{
    auto source = makeProcessor();
    moveEverythingAwayFromDefaults (*source);
    loadSamplePaths (*source);
    const auto bytes = save (*source);

    auto target = makeProcessor();
    restore (*target, bytes);

    // Both instances come from the same factory, so index i names the same parameter on each.
    for (int i = 0; i < source->getParameters().size(); ++i)
    {
        auto* s = dynamic_cast<juce::RangedAudioParameter*> (source->getParameters()[i]);
        auto* t = dynamic_cast<juce::RangedAudioParameter*> (target->getParameters()[i]);
        EXPECT_NEAR (t->getValue(), s->getValue(), 1.0e-6f) << s->paramID;
        // This check confirms the source parameter really moved; otherwise a parameter left at its
        // default on both sides would match without proving the restore.
        EXPECT_NE (s->getValue(), s->getDefaultValue()) << s->paramID << " was not moved";
    }

    EXPECT_TRUE (nonAudio (*target).isEquivalentTo (nonAudio (*source)));

    auto& restored = *target->virodudiProcessor;
    auto& original = *source->virodudiProcessor;
    EXPECT_TRUE (restored.serializeRecordedPath().isEquivalentTo (original.serializeRecordedPath()));
    EXPECT_TRUE (restored.serializeDrawnPath().isEquivalentTo (original.serializeDrawnPath()));
    EXPECT_TRUE (restored.serializeTimelinePath().isEquivalentTo (original.serializeTimelinePath()));
    // isEquivalentTo would also pass if both recordings were empty, so the count confirms that the
    // sample paths' three recorded children came through.
    EXPECT_EQ (restored.serializeRecordedPath().getNumChildren(), 3);

    // After a restore the paths live in the engine, not in the live parameter tree.
    for (const auto& type : { trees::recordingType, trees::drawnPathType, trees::timelineType })
        EXPECT_FALSE (target->parameters.state.getChildWithName (type).isValid()) << type.toString();

    // Save, load, save: the same bytes.
    EXPECT_EQ (save (*target), bytes);
}

TEST (ProcessorState, FreshInstanceSavesLoadsAndSavesTheSameBytes)
{
    auto source = makeProcessor();
    const auto bytes = save (*source);

    auto target = makeProcessor();
    restore (*target, bytes);
    EXPECT_EQ (save (*target), bytes);
    // A second round trip, restoring the target's own save, must still reproduce the fresh
    // instance's bytes.
    restore (*target, save (*target));
    EXPECT_EQ (save (*target), bytes);
}

// A value the parameter's normalised range does not bring back as itself: restored and saved again it
// must save the same bytes, however many round trips it takes to settle.
TEST (ProcessorState, ValuesTheRangeMovesSaveAgainAsThemselves)
{
    // Found by a long session: the follower's attack at this value drifted on every round trip.
    {
        auto processor = makeProcessor();
        auto tree = unwrapTree (save (*processor));
        auto record = tree.getChildWithProperty ("id", "followerAttack");
        ASSERT_TRUE (record.isValid());
        // The value is written straight into the saved tree. The first save after restoring it
        // becomes the reference, and each of three more restore-and-save rounds must reproduce
        // those bytes exactly.
        record.setProperty ("value", 506.9639282226562, nullptr);
        restore (*processor, wrapTree (tree));
        const auto first = save (*processor);
        // Reads the saved value text back so a failure shows how the attack moved between saves.
        const auto attackIn = [] (const juce::MemoryBlock& state)
        { return unwrapTree (state).getChildWithProperty ("id", "followerAttack").getProperty ("value").toString(); };
        for (int round = 0; round < 3; ++round)
        {
            restore (*processor, save (*processor));
            const auto again = save (*processor);
            EXPECT_EQ (again, first) << "round " << round << ": " << attackIn (first) << ", then " << attackIn (again);
        }
    }

    // Every ranged parameter over its whole range, finely, as the parameter tree restores a value:
    // the parameter set to the value's normalised position, and its value read back from that.
    auto processor = makeProcessor();
    int checked = 0;
    for (auto* p : processor->getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (parameter, nullptr);
        // Follows the tree's restore: the value is turned into a normalised position, set, and
        // read back in plain units.
        const auto restoredAs = [parameter] (float value)
        {
            parameter->setValue (parameter->convertTo0to1 (value));
            return parameter->convertFrom0to1 (parameter->getValue());
        };

        // Each parameter gets 3001 grid positions, each probed three times, so 9003 checks. A
        // parameter stops after three failures, and the count must exceed 100000, which takes at
        // least 12 parameters checked in full.
        constexpr int steps = 3000;
        int failures = 0;
        for (int i = 0; i <= steps && failures < 3; ++i)
        {
            auto position = (float) i / (float) steps;
            // Each nudge moves the position up by one float step to probe the neighbours of the
            // grid point. At 1.0 nextafter toward 1.0 leaves it unchanged.
            for (int nudge = 0; nudge < 3; ++nudge, position = std::nextafter (position, 1.0f))
            {
                // A saved value must survive one restore: its restorableValue after restoring must
                // equal itself exactly, with no tolerance, because the saved bytes must match.
                const auto saved = PluginAudioProcessor::restorableValue (*parameter, parameter->convertFrom0to1 (position));
                const auto again = PluginAudioProcessor::restorableValue (*parameter, restoredAs (saved));
                ++checked;
                if (again != saved)
                {
                    ++failures;
                    ADD_FAILURE() << parameter->paramID << ": saved " << juce::String (saved, 10) << ", then "
                                  << juce::String (again, 10);
                }
            }
        }
    }
    EXPECT_GT (checked, 100000);
}

TEST (ProcessorState, PathsSaveAlikeBeforeAndAfterTheAudioThreadTakesThemOver)
{
    auto source = makeProcessor();
    loadSamplePaths (*source);
    const auto bytes = save (*source);

    auto target = makeProcessor();
    restore (*target, bytes);
    // This checks the paths while they are still only restored; the block below hands them to the
    // audio side and they are checked again.
    EXPECT_EQ (save (*target), bytes);

    target->setRateAndBufferSizeDetails (48000.0, 128);
    // Prepares at the buffer's block size before the one processBlock call that takes the paths
    // over.
    target->prepareToPlay (48000.0, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    target->processBlock (buffer, midi);

    auto& restored = *target->virodudiProcessor;
    EXPECT_TRUE (restored.hasDrawPath());
    EXPECT_TRUE (restored.hasRecordedPath());
    const auto afterBlock = unwrapTree (save (*target));
    const auto expected = unwrapTree (bytes);
    for (const auto& type : { trees::recordingType, trees::drawnPathType, trees::timelineType })
        EXPECT_TRUE (afterBlock.getChildWithName (type).isEquivalentTo (expected.getChildWithName (type))) << type.toString();
}

TEST (ProcessorState, BytesThatAreNotAStateChangeNothing)
{
    auto processor = makeProcessor();
    moveEverythingAwayFromDefaults (*processor);
    loadSamplePaths (*processor);
    const auto before = fingerprint (*processor);
    const auto real = save (*processor);

    juce::Random random (1234);
    auto randomBlock = [&random] (size_t size)
    {
        juce::MemoryBlock block (size);
        for (size_t i = 0; i < size; ++i)
            block[i] = (char) random.nextInt (256);
        return block;
    };

    // The cases are one zero byte, 4096 zeros, random blocks of 7 and 100000 bytes, the first 6
    // bytes, half the text, the first 60 bytes, the text without its last three bytes, and the
    // state with its first byte altered.
    std::vector<std::pair<const char*, juce::MemoryBlock>> cases;
    cases.emplace_back ("one zero byte", juce::MemoryBlock (1, true));
    cases.emplace_back ("zeros", juce::MemoryBlock (4096, true));
    cases.emplace_back ("random short", randomBlock (7));
    cases.emplace_back ("random long", randomBlock (100000));
    cases.emplace_back ("truncated header", juce::MemoryBlock (real.getData(), 6));
    cases.emplace_back ("truncated text", juce::MemoryBlock (real.getData(), real.getSize() / 2));
    cases.emplace_back ("cut inside the root tag", juce::MemoryBlock (real.getData(), 60));
    // Dropping three bytes removes the terminator and the last two characters, so the closing tag
    // is left incomplete.
    cases.emplace_back ("cut before the closing tag", juce::MemoryBlock (real.getData(), real.getSize() - 3));
    auto wrongMagic = real;
    // XOR with a nonzero mask always changes the byte, so the magic no longer matches.
    wrongMagic[0] = (char) (wrongMagic[0] ^ 0x5a);
    cases.emplace_back ("wrong magic", wrongMagic);
    // JUCE's parser would step from the last byte over the terminator and read on through the heap.
    cases.emplace_back ("text ending in an invalid UTF-8 byte",
                        test_support::xmlContainer ("<KinoraVastel><PARAM id=\"gain\" value=\"0.5\"/><PARAM id=\"gai\xff"));

    // The same instance takes every case in turn and must keep its fingerprint after each one.
    for (const auto& [name, block] : cases)
    {
        restore (*processor, block);
        EXPECT_EQ (fingerprint (*processor), before) << name;
    }

    // Without its terminator the text is still whole.
    {
        auto other = makeProcessor();
        const auto foreign = save (*other);
        auto copy = makeProcessor();
        moveEverythingAwayFromDefaults (*copy);
        // Minus one drops only the terminator; the copy must take the foreign state entirely and
        // save exactly its bytes, replacing the values it was moved to.
        copy->setStateInformation (foreign.getData(), (int) foreign.getSize() - 1);
        EXPECT_EQ (save (*copy), foreign);
    }

    // Null data with a positive size, a zero size and a negative size must each be ignored.
    processor->setStateInformation (nullptr, 100);
    processor->setStateInformation (real.getData(), 0);
    processor->setStateInformation (real.getData(), -5);
    EXPECT_EQ (fingerprint (*processor), before);
}

TEST (ProcessorState, MissingPartsTakeDefaultsOrKeepTheEnginePaths)
{
    auto source = makeProcessor();
    moveEverythingAwayFromDefaults (*source);
    auto tree = unwrapTree (save (*source));

    // A state from before a parameter existed, and without the non-automatable values and the paths.
    const juce::String dropped = "delayWet0";
    // Removing the record stands in for a state saved before this parameter existed; it must take
    // its default, while its neighbour delayWet1 keeps the source's value.
    tree.removeChild (tree.getChildWithProperty ("id", dropped), nullptr);
    for (const auto& type : { juce::Identifier ("NonAudioParameters"), trees::recordingType, trees::drawnPathType,
                              trees::timelineType })
        tree.removeChild (tree.getChildWithName (type), nullptr);

    auto target = makeProcessor();
    moveEverythingAwayFromDefaults (*target);
    loadSamplePaths (*target);
    const auto pathsBefore = target->virodudiProcessor->serializeDrawnPath();
    restore (*target, wrapTree (tree));

    auto* parameter = target->parameters.getParameter (dropped);
    EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue());
    auto* other = target->parameters.getParameter ("delayWet1");
    EXPECT_NEAR (other->getValue(), source->parameters.getParameter ("delayWet1")->getValue(), 1.0e-6f);

    // A new instance supplies the defaults that the missing NonAudioParameters must give.
    const auto defaults = nonAudio (*makeProcessor());
    EXPECT_TRUE (nonAudio (*target).isEquivalentTo (defaults));

    // With the path children missing, the engine keeps the paths loaded before the restore.
    EXPECT_TRUE (target->virodudiProcessor->serializeDrawnPath().isEquivalentTo (pathsBefore));
    EXPECT_EQ (target->virodudiProcessor->serializeRecordedPath().getNumChildren(), 3);
}

TEST (ProcessorState, ARootOfAnotherTypeIsAcceptedAndDuplicatePathsNeverStay)
{
    auto source = makeProcessor();
    loadSamplePaths (*source);
    auto tree = unwrapTree (save (*source));

    juce::ValueTree renamed ("SomethingElse");
    renamed.copyPropertiesAndChildrenFrom (tree, nullptr);
    // A second drawn path and an empty timeline are appended after the originals, so each kind
    // appears twice and the originals come first.
    renamed.appendChild (tree.getChildWithName (trees::drawnPathType).createCopy(), nullptr);
    renamed.appendChild (juce::ValueTree (trees::timelineType), nullptr);

    auto target = makeProcessor();
    restore (*target, wrapTree (renamed));

    for (const auto& type : { trees::recordingType, trees::drawnPathType, trees::timelineType })
        EXPECT_FALSE (target->parameters.state.getChildWithName (type).isValid()) << type.toString();
    // The first of each kind is the one that counts.
    EXPECT_TRUE (target->virodudiProcessor->serializeTimelinePath().isEquivalentTo (
        source->virodudiProcessor->serializeTimelinePath()));
}

TEST (ProcessorState, ValueTextThatIsNotAPlainNumberCountsAsMissing)
{
    auto source = makeProcessor();
    moveEverythingAwayFromDefaults (*source);
    auto tree = unwrapTree (save (*source));

    // Text the framework's parser must never see, and numbers no parameter can hold.
    const std::pair<const char*, const char*> hostile[] = {
        { "delayWet0", "1e99999999999" },  { "delayDry0", "1e-2147483649" }, { "reverblength", "12abc" },
        { "generalmix", "" },              { "generalinputGain", "nan" },    { "hexrange", "1e39" },
        { "followerAttack", "-inf" },
    };
    for (const auto& [id, text] : hostile)
    {
        // Each listed parameter gets text that is not a plain number or is out of range. The
        // target was moved away beforehand, so only a fall back to the default can satisfy the
        // check below.
        auto record = tree.getChildWithProperty ("id", id);
        ASSERT_TRUE (record.isValid()) << id;
        record.setProperty ("value", text, nullptr);
    }
    // A duplicate record with a readable value still counts.
    tree.appendChild (juce::ValueTree ("PARAM").setProperty ("id", "delayWet1", nullptr).setProperty ("value", "junk", nullptr),
                      nullptr);

    auto target = makeProcessor();
    moveEverythingAwayFromDefaults (*target);
    restore (*target, wrapTree (tree));

    for (const auto& [id, text] : hostile)
    {
        auto* parameter = target->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << id << " = \"" << text << '"';
    }
    EXPECT_NEAR (target->parameters.getParameter ("delayWet1")->getValue(),
                 source->parameters.getParameter ("delayWet1")->getValue(), 1.0e-6f);
    // A record that was left alone still loads, so the unreadable values did not stop the rest of
    // the restore.
    EXPECT_NEAR (target->parameters.getParameter ("delayfeedbackLeft0")->getValue(),
                 source->parameters.getParameter ("delayfeedbackLeft0")->getValue(), 1.0e-6f);

    // What is saved next reads back to the same instance.
    const auto again = save (*target);
    // The restored state is saved, loaded into a fresh copy and saved again, and the two saves
    // must be the same bytes.
    auto copy = makeProcessor();
    restore (*copy, again);
    EXPECT_EQ (save (*copy), again);
}

TEST (ProcessorState, UnreadableNonAutomatableValuesTakeTheirDefaults)
{
    auto source = makeProcessor();
    moveEverythingAwayFromDefaults (*source);
    auto tree = unwrapTree (save (*source));
    auto values = tree.getChildWithName ("NonAudioParameters");
    ASSERT_GE (values.getNumProperties(), 3);

    const juce::Identifier broken[] = { values.getPropertyName (0), values.getPropertyName (1), values.getPropertyName (2) };
    values.setProperty (broken[0], "1e99999999999", nullptr);
    values.setProperty (broken[1], "junk", nullptr);
    // An int holds at most 2147483647, so 1e12 parses as a number and still cannot be kept.
    values.setProperty (broken[2], "1e12", nullptr); // beyond an int

    auto target = makeProcessor();
    moveEverythingAwayFromDefaults (*target);
    restore (*target, wrapTree (tree));

    const auto defaults = nonAudio (*makeProcessor());
    const auto restored = nonAudio (*target);
    for (int i = 0; i < restored.getNumProperties(); ++i)
    {
        const auto name = restored.getPropertyName (i);
        const bool wasBroken = std::find (std::begin (broken), std::end (broken), name) != std::end (broken);
        // Values are compared as ints. Each broken property must equal a fresh instance's default,
        // and every other property must keep the source's value.
        EXPECT_EQ ((int) restored.getProperty (name),
                   (int) (wasBroken ? defaults : nonAudio (*source)).getProperty (name)) << name.toString();
    }
}
