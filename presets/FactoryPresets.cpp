/*
 * Collects the embedded resources whose extension starts with ".kv" and copies them into the "All"
 * subfolder of a preset folder, but only under names that are still free. getAll walks the binary
 * resource table and returns name, pointer and size for each match. install creates "All" when it
 * is missing and passes each preset to writeIfMissing, keeping the files that were actually linked
 * in.
 */
#include "presets/FactoryPresets.h"

#include "BinaryData.h"

#include <filesystem>
#include <system_error>

namespace factory_presets
{
namespace
{
std::filesystem::path pathOf (const juce::File& file)
{
    // JUCE's toStdString yields UTF-8, and u8path reads it as such, so names with non-ASCII
    // characters name the same file in both libraries.
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

// Writes the data to a hidden temporary sibling, then links it in under the target's name, which
// fails when the target exists: no moment replaces a file the user has, and nothing half-written
// ever carries a preset's name.
bool writeIfMissing (const juce::File& target, const void* data, size_t size)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() || target.exists())
        return false;

    const auto temporary = folder.getChildFile ("." + juce::Uuid().toString() + ".partial");
    bool written = false;
    {
        juce::FileOutputStream out (temporary, 16384);
        if (out.failedToOpen())
            return false;

        written = out.write (data, size);
        out.flush();
        written = written && out.getStatus().wasOk();
    }

    bool linked = false;
    // Comparing the file's size on disk with the expected size catches a short write that the
    // stream status did not report.
    if (written && temporary.getSize() == (juce::int64) size)
    {
        std::error_code error;
        std::filesystem::create_hard_link (pathOf (temporary), pathOf (target), error);
        linked = ! error;
    }

    // Runs whether or not the link succeeded: after a link, the data lives on under the target's
    // name and only the temporary name goes.
    temporary.deleteFile();
    return linked;
}
} // namespace

std::vector<Preset> getAll()
{
    std::vector<Preset> presets;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String fileName (BinaryData::originalFilenames[i]);
        // Only the text from the last dot onward is tested, so "Warm.kvp" passes and
        // "notes.kv.txt" (tested as ".txt") does not.
        if (! fileName.fromLastOccurrenceOf (".", true, false).startsWithIgnoreCase (".kv"))
            continue;

        int size = 0;
        if (const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size))
            presets.push_back ({ fileName, data, size });
    }
    return presets;
}

juce::Array<juce::File> install (const juce::File& presetFolder)
{
    juce::Array<juce::File> written;
    const auto all = presetFolder.getChildFile ("All");
    // If "All" neither exists nor can be created, nothing is written and the empty list is
    // returned.
    if (! all.isDirectory() && ! all.createDirectory().wasOk())
        return written;

    for (const auto& preset : getAll())
    {
        const auto target = all.getChildFile (preset.fileName);
        if (writeIfMissing (target, preset.data, (size_t) preset.size))
            written.add (target);
    }
    return written;
}
} // namespace factory_presets
