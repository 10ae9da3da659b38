#pragma once

#include <JuceHeader.h>

#include "framework/zod_gui/PointerPresence.h"
#include "framework/zod_gui/RefreshTick.h"
#include "presets/FavoritesManager.h"
#include "presets/Preferences.h"
#include "presets/PresetManager.h"
#include "widgets/Scalable.h"

class PresetInitWindow;
class PresetSaveWindow;
class PresetWindow;

/** The preset bar: the current preset's name; with the mouse over it, the buttons previous, next,
    browser, clear, save and the tooltip switch, and a line under it. A click on the bar itself
    opens or closes the browser. The buttons follow the pointer's coming and going; ten times a
    second while the window shows, the tooltip switch is kept in step with the preference
    "TooltipsEnabled", which the switch writes. */
class PresetCombo : public juce::Component,
                    public Scalable,
                    public PresetManager::PresetManagerListener,
                    private zod::gui::RefreshTick::Client,
                    public juce::SettableTooltipClient
{
public:
    static constexpr int timerHz = 10;
    static constexpr int navigationButtonWidth = 24;
    static constexpr int navigationButtonLift = 5;
    static constexpr int tooltipButtonWidth = 30, tooltipButtonLift = 6;
    static constexpr int saveButtonWidth = 30, saveButtonLift = 5;
    static constexpr int clearButtonWidth = 30, clearButtonInset = 7, clearButtonLift = 5;
    static constexpr int textLeftInset = 10, textRightInset = 20, textDrop = 2;
    static constexpr double clearIconPlacement = 128.0;
    static constexpr float underlineAlpha = 0.4f;
    // A name wider than the text area shrinks down to this size before it is cut with an ellipsis.
    static constexpr float smallestNamePointHeight = 11.0f;

    static inline const juce::String tooltipsEnabledKey { "TooltipsEnabled" };

    PresetCombo (PresetManager& presetManager, FavoritesManager& favourites, Preferences& preferences,
                 PresetWindow& browser, PresetSaveWindow& saveWindow, PresetInitWindow& initWindow);
    ~PresetCombo() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** A click on the bar itself, outside its buttons, opens or closes the browser. */
    void mouseDown (const juce::MouseEvent&) override;
    /** Keeps the tooltip switch in step with the preference. */
    void followPreference();

    /** Shows or hides the six buttons; repaints when the state changes. */
    void setHoveredState (bool isHovered);
    /** Whether the buttons follow the pointer coming and going (they do from construction). */
    void setFollowsPointer (bool follows);
    bool isHovered() const noexcept { return hovered; }

    void presetChanged (const PresetManager::Preset& preset) override;
    void presetListChanged() override {}

    /** Shows a hidden browser in front, with the keyboard focus; hides a shown one. */
    void toggleBrowser();

    const PresetManager::Preset& getShownPreset() const noexcept { return currentPreset; }
    juce::Rectangle<int> getTextArea() const noexcept { return textArea; }
    /** The font the name is drawn in: the bar's font made as much smaller as it takes for the name to fit
        the text area, but not below `smallestNamePointHeight`. */
    juce::Font getNameFont() const;
    /** The name as `paint` draws it: on one line in the text area, in `getNameFont()`, and cut with an
        ellipsis only when it does not fit even then. */
    juce::GlyphArrangement layOutName() const;

    juce::ToggleButton& getPreviousButton() noexcept { return previousButton; }
    juce::ToggleButton& getNextButton() noexcept { return nextButton; }
    juce::ToggleButton& getBrowserButton() noexcept { return browserButton; }
    juce::ToggleButton& getClearButton() noexcept { return clearButton; }
    juce::ToggleButton& getSaveButton() noexcept { return saveButton; }
    juce::ToggleButton& getTooltipButton() noexcept { return tooltipButton; }

private:
    bool hovered = false;
    PresetManager::Preset currentPreset;
    PresetSaveWindow& saveWindow;
    PresetInitWindow& initWindow;
    PresetWindow& browser;
    PresetManager& presetManager;
    FavoritesManager& favourites;
    juce::Font font;
    juce::ToggleButton previousButton, nextButton, browserButton, clearButton, saveButton, tooltipButton;
    juce::Rectangle<int> textArea;
    Preferences& preferences;
    zod::gui::PointerPresence pointerPresence;
    int ticks = 0;

    void tick() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetCombo)
};
