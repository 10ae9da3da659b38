#pragma once

// Where the editor's controls lie, in pixels from its top-left corner at scale 1 (the size it opens
// at without a stored scale): for tests that drive the editor from outside its process, where its
// components cannot be asked. The product's tests check them against the editor's layout
// (EditorLandmarks.*). JUCE-free.

namespace host_test
{

struct LogicalArea
{
    int x = 0, y = 0, width = 0, height = 0;
};

namespace landmarks
{
constexpr int narrowEditorWidth = 800;
constexpr int wideEditorWidth = 1297;
constexpr int editorHeight = 800;

// The main page's toggle of the Effects page.
constexpr LogicalArea effectsPageToggle { 728, 344, 40, 40 };
// The bottom row's two small switches, each a host parameter.
constexpr LogicalArea limiterSwitch { 771, 721, 15, 16 };
constexpr LogicalArea inputThroughSwitch { 771, 743, 15, 16 };
// On the Effects page: delay A's Feedback L knob and its drag handle, which shows while the
// pointer is over the knob.
constexpr LogicalArea delayAFeedbackLeftKnob { 825, 240, 86, 60 };
constexpr LogicalArea delayAFeedbackLeftHandle { 888, 233, 14, 14 };
// A bare spot of the delay section, left of that knob, where the pointer rests between tries.
constexpr LogicalArea delaySectionBareSpot { 804, 262, 12, 16 };

// The main page: the Path & Cursor page's toggle, the bottom row's Play, and the hexagon's box (the
// hexagon's corners touch its left and right edges; its centre holds the follower's buttons).
constexpr LogicalArea pathCursorPageToggle { 728, 392, 40, 40 };
constexpr LogicalArea mainPlayButton { 40, 712, 56, 56 };
constexpr LogicalArea hexagonBox { 120, 120, 560, 560 };

// The preset bar, whose buttons show while the pointer is over it.
constexpr LogicalArea presetBar { 190, 45, 440, 32 };
constexpr LogicalArea previousPresetButton { 190, 40, 24, 32 };
constexpr LogicalArea nextPresetButton { 214, 40, 24, 32 };
constexpr LogicalArea presetBrowserButton { 238, 40, 24, 32 };
constexpr LogicalArea savePresetButton { 570, 40, 30, 32 };
constexpr LogicalArea clearPresetButton { 547, 47, 16, 18 };

// The save panel: the name field and its Save and Cancel buttons.
constexpr LogicalArea savePanelName { 282, 362, 276, 36 };
constexpr LogicalArea savePanelSave { 404, 470, 72, 24 };
constexpr LogicalArea savePanelCancel { 486, 470, 72, 24 };
// The clear panel's Clear button.
constexpr LogicalArea clearPanelClear { 404, 410, 72, 24 };

// The preset browser: its first category row ("All") and its list of presets, one row per preset
// in name order from the top.
constexpr LogicalArea browserAllCategory { 46, 162, 168, 32 };
constexpr LogicalArea browserPresetList { 250, 166, 508, 564 };
constexpr int browserPresetRowHeight = 31;

// On the Path & Cursor page: the cursor's Attract mode (Select, left of it, disables Record), the
// switch between drawing and recording, Record and Play.
constexpr LogicalArea pathPageAttract { 890, 83, 51, 34 };
constexpr LogicalArea pathPageModeSwitch { 838, 309, 240, 60 };
constexpr LogicalArea pathPageRecord { 838, 389, 48, 48 };
constexpr LogicalArea pathPagePlay { 838, 525, 48, 48 };

// On the Effects page: the knobs in a grid of four columns, in the delay's second and third rows
// and the reverb's three rows.
constexpr int effectsKnobColumns[] = { 825, 941, 1057, 1173 };
constexpr int effectsKnobRows[] = { 240, 320, 461, 541, 621 };
constexpr int effectsKnobWidth = 86, effectsKnobHeight = 60;
} // namespace landmarks

} // namespace host_test
