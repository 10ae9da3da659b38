/*
 * Replaces a file by writing a hidden, uniquely named sibling and renaming it onto the target with
 * std::filesystem; the rename replaces an existing file of that name. Once the temporary has been
 * opened, any later failure deletes it.
 */
#include "presets/FileReplace.h"
#include <filesystem>
#include <system_error>

bool writeFileReplacing (const juce::File& target, const void* data, size_t size)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return false;

    const auto temporary = folder.getChildFile ("." + juce::Uuid().toString() + ".partial");
    bool written = false;
    {
        juce::FileOutputStream out (temporary, 16384);
        if (out.failedToOpen())
            return false;

        // An empty payload skips the write and still yields an empty file that replaces the
        // target.
        written = (size == 0 || out.write (data, size));
        out.flush();
        written = written && out.getStatus().wasOk();
    }

    if (written)
    {
        std::error_code error;
        std::filesystem::rename (std::filesystem::u8path (temporary.getFullPathName().toStdString()),
                                 std::filesystem::u8path (target.getFullPathName().toStdString()), error);
        if (! error)
            return true;
    }

    temporary.deleteFile();
    return false;
}
