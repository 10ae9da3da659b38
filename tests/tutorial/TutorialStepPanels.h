#pragma once

// The panels tutorial steps open on the way: the clear panel (step 13), Slider 1's modulation panel
// (step 16) and the save panel (step 20), by their zero-based step index.
#include "editor/EditorComponent.h"
#include "hexagon/Virodudi.h"
#include "presetui/PresetSaveAndClearPanels.h"

namespace editor_test
{
inline void showTutorialStepPanel (VirodudiAudioProcessorEditorComponent& editor, int step, bool open)
{
    auto& hexagon = editor.getHexagon();
    if (step == 12)
        editor.getPresetInitWindow()->setVisible (open);
    if (step == 15)
        hexagon.modulationPanels[0].setVisible (open);
    if (step == 19)
        editor.getPresetSaveWindow()->setVisible (open);
}
} // namespace editor_test
