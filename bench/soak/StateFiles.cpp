/*
 * Reads the plug-in's state from the two forms the soak meets and compares such states. The first
 * form is a VST3 state saved by JUCE's host wrapper, whose IComponent element holds base64 text of
 * JUCE's binary XML; the second is a preset file holding that binary XML directly. Both become a
 * juce::ValueTree, or an invalid tree on any failure. The comparison functions walk an expected
 * tree against an actual one and return one readable line per difference: PARAM records matched by
 * id within a tolerance, root and NonAudioParameters properties compared exactly, and three path
 * child types compared whole. firstDifference works on raw bytes, such as those productStateBytes
 * gives, to show where two saved states part.
 */
#include "StateFiles.h"

#include <cmath>

namespace soak
{

namespace
{
// Each PARAM child carries an id and a value; the lookups and comparisons below find records by
// these.
const juce::Identifier parameterType ("PARAM"), idProperty ("id"), valueProperty ("value");
const juce::Identifier currentPresetType ("Curr_Preset"), currentFileProperty ("Curr_File");
// The path child types pathDifferences checks, in this order.
const char* const pathTypes[] = { "magnetPath", "magnetDrawnPath", "timelinePath" };

// Searches the direct children only, in order, so the first PARAM child with an equal id wins and
// any later duplicate is never seen. An invalid tree means no match, and callers test that with
// isValid.
juce::ValueTree parameterRecord (const juce::ValueTree& tree, const juce::var& id)
{
    for (const auto& child : tree)
        if (child.hasType (parameterType) && child.getProperty (idProperty) == id)
            return child;
    return {};
}

// Cuts text to `length` characters and marks the cut, so a 500-character path dump becomes its
// first 160 characters plus "..." in a report line.
std::string shorten (const juce::String& text, int length = 160)
{
    return (text.length() > length ? text.substring (0, length) + "..." : text).toStdString();
}
} // namespace

juce::ValueTree productState (const juce::MemoryBlock& hostState)
{
    // The host's state is itself binary XML; a null result (empty block or another format) gives
    // an invalid tree.
    const auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (host == nullptr)
        return {};
    // Only a direct child of the root named IComponent is looked at.
    const auto* component = host->getChildByName ("IComponent");
    if (component == nullptr)
        return {};

    juce::MemoryBlock data;
    // getAllSubText joins the element's text; a failed decode gives an invalid tree rather than
    // partial data.
    if (! data.fromBase64Encoding (component->getAllSubText()))
        return {};
    // JUCE's wrapper appends its own data after the plug-in's; the binary XML knows its own length.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

juce::MemoryBlock productStateBytes (const juce::MemoryBlock& hostState)
{
    // The bytes are the UTF-8 text without a terminating zero, so two states can be compared byte
    // for byte with firstDifference.
    const auto text = productState (hostState).toXmlString();
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::ValueTree readPresetFile (const juce::File& file)
{
    juce::MemoryBlock data;
    // An empty file is treated like an unreadable one.
    if (! file.loadFileAsData (data) || data.isEmpty())
        return {};
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

juce::String currentPresetFile (const juce::ValueTree& tree)
{
    // A tree without a Curr_Preset child or without its Curr_File property reads as a void var,
    // which turns into an empty string.
    return tree.getChildWithName (currentPresetType).getProperty (currentFileProperty).toString();
}

juce::File dataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Lumora Audio/Kinora Vastel");
}

juce::File presetFolder() { return dataFolder().getChildFile ("Presets"); }

juce::Array<juce::File> presetFiles()
{
    // Searches recursively, so presets in subfolders count; the pattern matches any extension that
    // begins with ".kv".
    return presetFolder().findChildFiles (juce::File::findFiles, true, "*.kv*");
}

// Only records of `expected` are checked, so a record that exists only in `actual` is never
// reported.
std::vector<std::string> parameterDifferences (const juce::ValueTree& expected, const juce::ValueTree& actual,
                                               const juce::StringArray& ignored)
{
    std::vector<std::string> differences;
    for (const auto& record : expected)
    {
        if (! record.hasType (parameterType))
            continue;
        // The id stays a var so that parameterRecord compares it with the same type the records
        // hold.
        const auto id = record.getProperty (idProperty);
        if (ignored.contains (id.toString()))
            continue;

        const auto other = parameterRecord (actual, id);
        const auto wanted = record.getProperty (valueProperty);
        if (! other.isValid())
        {
            differences.push_back (id.toString().toStdString() + ": " + wanted.toString().toStdString() + ", absent after");
            continue;
        }

        const auto got = other.getProperty (valueProperty);
        // The vars convert to double. The test allows a difference of 1e-6 relative to |a|, with a
        // floor of 1e-6 absolute for |a| below 1: 1000 against 1000.0005 passes (0.0005 ≤ 0.001),
        // 0.2 against 0.2000011 is reported. The negated form also reports a NaN on either side,
        // since every comparison with NaN is false.
        const double a = wanted, b = got;
        // Values travel as text of a float: anything beyond its precision is a real change.
        if (! (std::abs (a - b) <= 1.0e-6 * juce::jmax (1.0, std::abs (a))))
            differences.push_back (id.toString().toStdString() + ": " + wanted.toString().toStdString() + ", then "
                                   + got.toString().toStdString());
    }
    return differences;
}

const juce::StringArray freshRecordingParameters { "timelinetrimRecordingStart", "timelinetrimRecordingEnd" };
const char* const recordedPath = "magnetPath";
const juce::StringArray magnetModeParameters { "hexconstantMagnet" };

// A mode counts as on when its value is at least 0.5, and a missing record counts as off. Constant
// 1, click-on 1, click-off 0 gives two on and returns true; all three off gives zero and also
// returns true; exactly one on returns false.
bool magnetModesUnsettled (const juce::ValueTree& tree)
{
    int on = 0;
    for (const auto* id : { "hexconstantMagnet", "hexclickOnMagnet", "hexclickOffMagnet" })
    {
        const auto record = parameterRecord (tree, id);
        on += record.isValid() && (double) record.getProperty (valueProperty) >= 0.5 ? 1 : 0;
    }
    return on != 1;
}

bool armsRecord (const juce::ValueTree& tree)
{
    // A missing record counts as not armed.
    const auto record = parameterRecord (tree, "timelinearmRecord");
    return record.isValid() && (double) record.getProperty (valueProperty) >= 0.5;
}

std::vector<std::string> editorValueDifferences (const juce::ValueTree& expected, const juce::ValueTree& actual)
{
    std::vector<std::string> differences;
    // The names of both trees' properties are merged, so a property present on one side only is
    // still visited and shown as "absent" on the other.
    const auto compare = [&differences] (const juce::ValueTree& a, const juce::ValueTree& b, const std::string& where)
    {
        juce::StringArray names;
        for (int i = 0; i < a.getNumProperties(); ++i)
            names.addIfNotAlreadyThere (a.getPropertyName (i).toString());
        for (int i = 0; i < b.getNumProperties(); ++i)
            names.addIfNotAlreadyThere (b.getPropertyName (i).toString());
        for (const auto& name : names)
        {
            const juce::Identifier id (name);
            // The hasProperty test catches a property whose value equals the void var a missing
            // property reads as.
            if (a.getProperty (id) != b.getProperty (id) || a.hasProperty (id) != b.hasProperty (id))
                differences.push_back (where + name.toStdString() + ": " + (a.hasProperty (id) ? a.getProperty (id).toString().toStdString() : "absent")
                                       + ", then " + (b.hasProperty (id) ? b.getProperty (id).toString().toStdString() : "absent"));
        }
    };
    compare (expected, actual, "");
    // getChildWithName gives an invalid tree, with no properties, when the child is missing, so a
    // child present on one side only shows each of its properties against "absent".
    compare (expected.getChildWithName ("NonAudioParameters"), actual.getChildWithName ("NonAudioParameters"), "");
    return differences;
}

std::vector<std::string> pathDifferences (const juce::ValueTree& expected, const juce::ValueTree& actual, const juce::StringArray& ignored)
{
    std::vector<std::string> differences;
    // A path type is compared only when `expected` holds it; a path found only in `actual` is not
    // reported.
    for (const auto* type : pathTypes)
    {
        if (ignored.contains (type))
            continue;
        const auto wanted = expected.getChildWithName (type);
        if (! wanted.isValid())
            continue;
        const auto got = actual.getChildWithName (type);
        if (! got.isValid())
            differences.push_back (std::string (type) + " absent after");
        // No points is no path, whatever rate an empty recording names.
        else if (wanted.getNumChildren() == 0 && got.getNumChildren() == 0)
            continue;
        else if (! wanted.isEquivalentTo (got))
            differences.push_back (std::string (type) + " differs: " + shorten (wanted.toXmlString (juce::XmlElement::TextFormat().singleLine()))
                                   + " then " + shorten (got.toXmlString (juce::XmlElement::TextFormat().singleLine())));
    }
    return differences;
}

std::string firstDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    const auto* x = static_cast<const char*> (a.getData());
    const auto* y = static_cast<const char*> (b.getData());
    const auto common = juce::jmin (a.getSize(), b.getSize());
    size_t at = 0;
    // Stops at the first unequal byte or at the end of the shorter block, so when one block is a
    // prefix of the other, `at` equals the shorter size.
    while (at < common && x[at] == y[at])
        ++at;

    const auto around = [at] (const char* data, size_t size)
    {
        // The window runs from 60 bytes before `at` to 100 after, clipped to each block's own
        // size: at 200 in a 250-byte block it shows bytes 140 to 249. Bytes that are not printable
        // appear as "." so the report stays on one line.
        const auto from = at > 60 ? at - 60 : 0;
        const auto to = juce::jmin (size, at + 100);
        juce::String text;
        for (auto i = from; i < to; ++i)
            text << (juce::CharacterFunctions::isPrintable ((juce::juce_wchar) (unsigned char) data[i]) ? juce::String::charToString ((juce::juce_wchar) (unsigned char) data[i]) : juce::String ("."));
        return text.toStdString();
    };
    return "sizes " + std::to_string (a.getSize()) + " and " + std::to_string (b.getSize()) + ", first difference at byte "
           + std::to_string (at) + ": \"" + around (x, a.getSize()) + "\" then \"" + around (y, b.getSize()) + "\"";
}

} // namespace soak
