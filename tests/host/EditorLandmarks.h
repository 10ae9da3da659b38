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
} // namespace landmarks

} // namespace host_test
