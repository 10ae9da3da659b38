#pragma once

// Component-property vocabulary: widgets are styled and linked by tags written into their
// juce::NamedValueSet, never by subclassing. Readers always supply a default, so an absent
// key is never an error.

#include <JuceHeader.h>

namespace zod::gui
{
inline const juce::Identifier sButtonOnTextIdentifier { "ButtonOnText" };
inline const juce::Identifier sButtonOffTextIdentifier { "ButtonOffText" };
inline const juce::Identifier sTextOnOffIdentifier { "TextOnOff" };
inline const juce::Identifier sEnabledIdentifier { "Enabled" };
inline const juce::Identifier sHoveredIdentifier { "Hovered" };
inline const juce::Identifier sDragHoveredIdentifier { "DragHovered" };
inline const juce::Identifier sActionButtonIdentifier { "ActionButton" };
inline const juce::Identifier sBordersIdentifier { "Borders" };
inline const juce::Identifier sDualToggleIdentifier { "DualToggle" };
inline const juce::Identifier sDisplayNameIdentifier { "DisplayName" };
inline const juce::Identifier sSlidingToggleIdentifier { "SlidingToggle" };
inline const juce::Identifier sTitleIdentifier { "Title" };
inline const juce::Identifier sActiveIdentifier { "Active" };
inline const juce::Identifier sModulatedIdentifier { "Modulated" };
inline const juce::Identifier sShouldBeDisplayedIdentifier { "shouldBeDisplayed" };
inline const juce::Identifier sShouldNotDisplayTrackIdentifier { "shouldNotDisplayTrack" };
inline const juce::Identifier sTextRotarySliderIdentifier { "TextRotarySlider" };
inline const juce::Identifier sScaleFactorIdentifier { "ScaleFactor" };
inline const juce::Identifier sFloatWidthIdentifier { "FloatWidth" };
inline const juce::Identifier sFloatHeightIdentifier { "FloatHeight" };
inline const juce::Identifier sPlacementIdentifier { "Placement" };
inline const juce::Identifier sMinIdentifier { "Min" };
inline const juce::Identifier sMaxIdentifier { "Max" };
inline const juce::Identifier sAssignationIdentifier { "Assignation" };
inline const juce::Identifier sSliderGreyoutIdentifier { "SliderGreyout" };
inline const juce::Identifier sSliderGreyoutValueIdentifier { "SliderGreyoutValue" };

// Kept for compatibility with saved layouts and older panels; nothing reads them.
inline const juce::String sToggleButtonTypeIdentifier { "toggleButtonType" };
inline const juce::String sSliderTypeIdentifier { "sliderType" };
inline const juce::Identifier sButtonTypeIdentifier { "ButtonType" };
inline const juce::Identifier sOrientationIdentifier { "Orientation" };
inline const juce::Identifier sGreyedOutValueIdentifier { "GreyedOut" };
inline const juce::Identifier sFontIdentifier { "FontType" };
inline const juce::Identifier sSelectedTab { "selectedTab" };
inline const juce::Identifier sHighlightedIdentifier { "Highlighted" };
inline const juce::Identifier sToggleButtonWithNameDisplayIdentifier { "ToggleButtonWithNameDisplay" };
inline const juce::Identifier sShouldBeFilledIdentifier { "shouldBeFilled" };
inline const juce::Identifier sShouldBeHighlightedIdentifier { "shouldBeHighlighted" };
inline const juce::Identifier sDrawDigitsIdentifier { "DrawDigits" };
inline const juce::Identifier sReversedIdentifier { "Reversed" };
inline const juce::Identifier sTwoWaysIdentifier { "TwoWays" };
inline const juce::Identifier sDrawableIdentifier { "Drawable" };
inline const juce::Identifier sAlternativeColorsIdentifier { "AlternativeColors" };
inline const juce::Identifier sNodeIdIdentifier { "NodeId" };
inline const juce::Identifier sRotationIdentifier { "Rotation" };
inline const juce::Identifier sFloatXIdentifier { "FloatX" };
inline const juce::Identifier sFloatYIdentifier { "FloatY" };

/** "Enabled", true when absent. Independent of the component's own enablement. */
bool isEnabled (juce::Component& component);

/** "ButtonOnText" / "ButtonOffText", empty when absent or when the button is null. */
juce::String getButtonTextOn (juce::Button* button);
juce::String getButtonTextOff (juce::Button* button);

/** Writes "TextOnOff" true, then both texts; does not repaint. A null button is ignored. */
void setButtonTextOnAndOff (juce::Button* button, const juce::String& onText, const juce::String& offText);
} // namespace zod::gui

namespace zod::parameters
{
class TabManager
{
public:
    static inline const juce::Identifier sSelectedTab { "selectedTab" };
};
} // namespace zod::parameters

// Drawing keys read by the look-and-feel. Drawable values are indices into the editor's icon
// table; -1 (or any index past its end) means no image.
inline const juce::Identifier sDrawableDefaultIdentifier { "DrawableDefault" };
inline const juce::Identifier sDrawableOnIdentifier { "DrawableOn" };
inline const juce::Identifier sDrawableHoverIdentifier { "DrawableHover" };
inline const juce::Identifier sDrawableOnHoverIdentifier { "DrawableOnHover" };
inline const juce::Identifier sDrawableDisabledIdentifier { "DrawableDisabled" };
inline const juce::Identifier sDrawableLeftDefaultIdentifier { "DrawableLeftDefault" };
inline const juce::Identifier sDrawableLeftOnIdentifier { "DrawableLeftOn" };
inline const juce::Identifier sDrawableLeftDisabledIdentifier { "DrawableLeftDisabled" };
inline const juce::Identifier sDrawableRightDefaultIdentifier { "DrawableRightDefault" };
inline const juce::Identifier sDrawableRightOnIdentifier { "DrawableRightOn" };
inline const juce::Identifier sDrawableRightDisabledIdentifier { "DrawableRightDisabled" };
inline const juce::Identifier sHexagonSliderIdentifier { "HexagonSlider" };
inline const juce::Identifier sCrossoverIdentifier { "Crossover" };
inline const juce::Identifier sLargeIdentifier { "Large" };
inline const juce::Identifier sModulationTextRotarySliderIdentifier { "ModulationTextRotarySlider" };
inline const juce::Identifier sPresetWindowToggleIdentifier { "PresetWindowToggle" };
inline const juce::Identifier sDrawRecordButtonIdentifier { "DrawRecordButton" };
inline const juce::Identifier sDelayButtonIdentifier { "DelayButton" };
inline const juce::Identifier sSelectedModulatorIdentifier { "SelectedModulator" };
inline const juce::Identifier sPlayButtonIdentifier { "PlayButton" };
inline const juce::Identifier sRecButtonIdentifier { "RecButton" };
// Written true on every slider text box the look-and-feel creates.
inline const juce::Identifier sSliderTextBoxIdentifier { "sliderTextBox" };

// Last stored position of a hexagon path point component.
inline const juce::Identifier slastXIdentifier { "lastX" };
inline const juce::Identifier slastYIdentifier { "lastY" };

/** Three consecutive icons form one button: default n, on n + 1, hover n + 2. */
void setThreeStateDrawables (juce::Component& component, int n);
