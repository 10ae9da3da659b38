#include "fuzz/FuzzTarget.h"

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace fuzzing
{
const std::vector<const Target*>& allTargets()
{
    static const std::vector<const Target*> targets { &stateTarget, &presetTarget, &settingsTarget,
                                                      &favouritesTarget, &pathTreeTarget };
    return targets;
}

const Target* findTarget (const juce::String& name)
{
    for (const auto* target : allTargets())
        if (name == target->name)
            return target;
    return nullptr;
}

void deliverPendingMessages()
{
    // Bounded: a reaction that posts itself again must not keep one input running for ever.
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

bool sameTree (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.isValid() != b.isValid())
        return false;
    juce::MemoryOutputStream first, second;
    a.writeToStream (first);
    b.writeToStream (second);
    return first.getMemoryBlock() == second.getMemoryBlock();
}

void writeSeed (const juce::File& folder, const juce::MemoryBlock& data)
{
    // FNV-1a: the same content always gets the same name.
    std::uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < data.getSize(); ++i)
        hash = (hash ^ (std::uint8_t) data[i]) * 1099511628211ull;

    folder.createDirectory();
    folder.getChildFile ("seed-" + juce::String::toHexString ((juce::int64) hash)).replaceWithData (data.getData(), data.getSize());
}
} // namespace fuzzing
