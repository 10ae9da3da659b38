#pragma once

// The parts of the state a preset file holds, as its name tells them.

#include "presets/KinoraPresetManager.h"
#include "presets/PresetManager.h"

/** What a preset file holds, read from the start of its extension (case-sensitive): ".kvp" 2 (path
    and cursor), ".kve" 4 (effect mapping), ".kva" 6 (both, ".kval" included), anything else 0. */
KinoraPresetManager::PresetTypeFlags getFlagsFromPreset (const PresetManager::Preset& preset);
