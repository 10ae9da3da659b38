/*
 * Changes a parsed value tree for the fuzzer's custom mutator: mutateTree walks to a random node
 * and applies one of seven kinds of change, taking property values from hostileValue's fixed list
 * of edge numbers and odd texts. Since a juce::ValueTree is a shared handle, the changes land in
 * the caller's tree.
 */
#include "fuzz/TreeMutations.h"

namespace fuzzing
{
juce::String hostileValue (juce::Random& random)
{
    static const char* const values[] = { "nan", "-nan", "inf", "-inf", "1e308", "-1e308", "1e39", "-3.4e38",
                                          "2147483648", "-2147483649", "9999999999999", "-1", "0", "0.5", "1",
                                          "", "abc", "1e-320", "0x7fffffff", "true", "false", " 12 ", "-0" };
    return values[random.nextInt ((int) std::size (values))];
}

void mutateTree (juce::ValueTree tree, juce::Random& random)
{
    // Walk down to a random node.
    auto node = tree;
    // Each step down stops with a chance of one in three, and a node without children always ends
    // the walk.
    while (node.getNumChildren() > 0 && random.nextInt (3) != 0)
        node = node.getChild (random.nextInt (node.getNumChildren()));

    // Cases 0 and 1 share one action, so overwriting an existing property is twice as likely; at
    // the root, cases 2 and 3 do nothing because it has no parent.
    switch (random.nextInt (7))
    {
        case 0:
        case 1:
            if (node.getNumProperties() > 0)
                node.setProperty (node.getPropertyName (random.nextInt (node.getNumProperties())), hostileValue (random), nullptr);
            break;
        case 2:
            if (auto parent = node.getParent(); parent.isValid())
                parent.removeChild (node, nullptr);
            break;
        case 3:
            if (auto parent = node.getParent(); parent.isValid())
                parent.addChild (node.createCopy(), random.nextInt (parent.getNumChildren() + 1), nullptr);
            break;
        case 4:
            if (node.getNumChildren() > 1)
                node.moveChild (random.nextInt (node.getNumChildren()), random.nextInt (node.getNumChildren()), nullptr);
            break;
        case 5:
            node.setProperty (juce::Identifier ("samplePosition"), hostileValue (random), nullptr);
            break;
        default:
            // The limit is drawn afresh on each pass, so at most 199 points are appended.
            for (int i = 0; i < random.nextInt (200); ++i)
                node.appendChild (juce::ValueTree ("point").setProperty ("pointx", random.nextDouble() * 4.0 - 2.0, nullptr)
                                      .setProperty ("x", random.nextFloat(), nullptr)
                                      .setProperty ("samplePosition", random.nextInt (100000), nullptr),
                                  nullptr);
            break;
    }
}
} // namespace fuzzing
