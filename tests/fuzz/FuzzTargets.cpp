#include "fuzz/FuzzTarget.h"

#include <cstring>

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

namespace same_tree
{
    // A name is written as its UTF-8 bytes as they stand.
    bool sameBytes (const juce::String& a, const juce::String& b)
    {
        const auto size = a.getNumBytesAsUTF8();
        return size == b.getNumBytesAsUTF8() && std::memcmp (a.toRawUTF8(), b.toRawUTF8(), size) == 0;
    }

    // Values of one kind that are the same write the same bytes (a number's bits, a text's bytes); any
    // other pair is written to be compared, which keeps the stream's encoding the judge (a text is
    // re-encoded as it is written, a NaN written as its bits).
    bool sameValue (const juce::var& a, const juce::var& b)
    {
        if (a.isString() && b.isString() && sameBytes (a.toString(), b.toString()))
            return true;
        if (a.isDouble() && b.isDouble())
        {
            const double x = a, y = b;
            if (std::memcmp (&x, &y, sizeof (x)) == 0)
                return true;
        }
        if ((a.isInt() && b.isInt()) || (a.isBool() && b.isBool()))
            if ((int) a == (int) b)
                return true;

        juce::MemoryOutputStream first, second;
        a.writeToStream (first);
        b.writeToStream (second);
        return first.getDataSize() == second.getDataSize()
               && std::memcmp (first.getData(), second.getData(), first.getDataSize()) == 0;
    }

    // Walks both trees as ValueTree::writeToStream writes them: type, properties in order, children.
    bool sameValidTree (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        if (a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties()
            || a.getNumChildren() != b.getNumChildren())
            return false;

        for (int i = 0; i < a.getNumProperties(); ++i)
        {
            const auto name = a.getPropertyName (i);
            if (name != b.getPropertyName (i) || ! sameValue (*a.getPropertyPointer (name), *b.getPropertyPointer (name)))
                return false;
        }

        for (int i = 0; i < a.getNumChildren(); ++i)
            if (! sameValidTree (a.getChild (i), b.getChild (i)))
                return false;
        return true;
    }
} // namespace same_tree

bool sameTree (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.isValid() != b.isValid())
        return false;
    return ! a.isValid() || same_tree::sameValidTree (a, b);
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
