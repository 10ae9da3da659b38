/*
 * Reads which parts of the state a preset file holds from how its extension starts; an unknown
 * extension gives 0.
 */
#include "presetui/PresetTypeFlags.h"

KinoraPresetManager::PresetTypeFlags getFlagsFromPreset (const PresetManager::Preset& preset)
{
    const auto extension = preset.getPresetFile().getFileExtension();
    if (extension.startsWith (".kvp"))
        return KinoraPresetManager::pathAndCursor;
    if (extension.startsWith (".kve"))
        return KinoraPresetManager::effectMapping;
    if (extension.startsWith (".kva"))
        return KinoraPresetManager::allTypes;
    return 0;
}
