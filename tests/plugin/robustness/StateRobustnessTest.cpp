// Plug-in state from the host: a saved state reads back to the same bytes, and bytes that are not
// a whole state of this plug-in leave the state as it was.
#include "plugin/robustness/WholeProcessorRig.h"

#include <algorithm>

namespace
{
juce::MemoryBlock randomBytes (juce::Random& random, int size)
{
    juce::MemoryBlock block ((size_t) size);
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    for (int i = 0; i < size; ++i)
        bytes[i] = (juce::uint8) random.nextInt (256);
    return block;
}

// A state with every parameter away from its default, so a reset to defaults would show.
juce::MemoryBlock randomisedState (juce::AudioProcessor& p, juce::Random& random)
{
    robustness::randomiseParameters (p, random);
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (robustness::isOnSwitch (ranged->paramID))
                ranged->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
    return robustness::stateOf (p);
}
} // namespace

TEST (StateRobustness, SaveLoadSaveGivesIdenticalBytesForRandomParameterSets)
{
    juce::Random random (2024);
    auto source = robustness::makeProcessor();
    for (int trial = 0; trial < 40; ++trial)
    {
        SCOPED_TRACE ("trial " + std::to_string (trial));
        const auto saved = randomisedState (*source, random);

        // Into a fresh instance and back into the one that wrote it.
        auto fresh = robustness::makeProcessor();
        fresh->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_TRUE (robustness::sameState (robustness::stateOf (*fresh), saved)) << "fresh instance";

        source->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_TRUE (robustness::sameState (robustness::stateOf (*source), saved)) << "same instance";
        if (HasFailure())
            break;
    }
}

TEST (StateRobustness, ArbitraryBytesChangeNothing)
{
    juce::Random random (77);
    auto p = robustness::makeProcessor();
    const auto before = randomisedState (*p, random);

    // Pure noise of many lengths, and noise behind the binary XML header with a plausible length,
    // so the parser gets past the header check.
    const auto header = before.getData();
    for (int trial = 0; trial < 200; ++trial)
    {
        auto bytes = randomBytes (random, 1 + random.nextInt (trial < 100 ? 64 : 4096));
        if (trial % 2 == 1 && bytes.getSize() > 8)
            bytes.copyFrom (header, 0, 8);
        p->setStateInformation (bytes.getData(), (int) bytes.getSize());
        ASSERT_TRUE (robustness::sameState (robustness::stateOf (*p), before)) << "trial " << trial << ", " << bytes.getSize() << " bytes";
    }
}

TEST (StateRobustness, TruncatedStatesChangeNothing)
{
    juce::Random random (5);
    auto other = robustness::makeProcessor();
    const auto foreign = randomisedState (*other, random);

    auto p = robustness::makeProcessor();
    randomisedState (*p, random);

    // Every cut of a real state from a different parameter set, in a few hundred steps, including
    // the cuts just before the end. The last byte is the text's terminator: without it the state
    // is still whole.
    const int size = (int) foreign.getSize();
    const int step = std::max (1, size / 250);
    std::vector<int> cuts;
    for (int cut = 0; cut < size; cut += step)
        cuts.push_back (cut);
    for (int back = 2; back <= 9 && back < size; ++back)
        cuts.push_back (size - back);
    std::sort (cuts.begin(), cuts.end());
    cuts.erase (std::unique (cuts.begin(), cuts.end()), cuts.end());

    // A cut that gets through is put right again, so each cut is judged on its own.
    std::vector<int> accepted;
    for (int cut : cuts)
    {
        const auto baseline = robustness::stateOf (*p);
        p->setStateInformation (foreign.getData(), cut);
        if (! robustness::sameState (robustness::stateOf (*p), baseline))
        {
            accepted.push_back (cut);
            p->setStateInformation (baseline.getData(), (int) baseline.getSize());
        }
    }
    juce::StringArray shown;
    for (size_t i = 0; i < std::min<size_t> (accepted.size(), 12); ++i)
        shown.add (juce::String (accepted[i]));
    EXPECT_TRUE (accepted.empty()) << accepted.size() << " of " << cuts.size() << " cuts of a " << size
                                   << "-byte state changed the state, at " << shown.joinIntoString (", ");
}
