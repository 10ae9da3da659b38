// What a preset file holds, as the browser reads it from the start of the file's extension.
#include <gtest/gtest.h>
#include "presetui/PresetTypeFlags.h"

TEST (PresetTypeFlags, ComeFromTheStartOfTheExtensionCaseSensitively)
{
    const auto folder = juce::File ("/presets/Pads");
    const struct
    {
        const char* fileName;
        int flags;
    } cases[] = {
        { "Pad.kvp", 2 },  { "Pad.kve", 4 },  { "Pad.kva", 6 },   { "Pad.kval", 6 }, { "Pad.kvpx", 2 },
        { "Pad.KVA", 0 },  { "Pad.Kvp", 0 },  { "Pad.kvx", 0 },   { "Pad", 0 },      { "Pad.kv", 0 },
        { "Pad.kva.bak", 0 }, { "Pad.txt", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (getFlagsFromPreset (PresetManager::Preset (folder.getChildFile (c.fileName), "Pads")), c.flags) << c.fileName;

    EXPECT_EQ (getFlagsFromPreset (PresetManager::Preset()), 0);
}
