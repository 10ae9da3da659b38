#pragma once

// The editor's look-and-feel. Widgets are plain framework widgets that carry tags in their
// component properties (framework/zod_gui/ComponentProperties.h); every routine here reads those
// tags when it paints, so a panel chooses a look only by setting properties. Its drawing is spread
// over files named by what they draw (LookAndFeelButtons.cpp, LookAndFeelSliders.cpp ...).

#include <JuceHeader.h>
#include "framework/zod_gui/MeterManager.h"
#include "widgets/DrawableHolder.h"

//==============================================================================
/** The "DrawableDefault" icon index of a component, -1 when it has none. The second argument
    does not affect the result. */
int getEnumDrawableDefault (juce::Component& component, DrawableHolder::DrawableNames);

/** The icon named by "DrawableLeftDefault", or null. */
juce::Drawable* getDrawableLeftDefault (juce::Component& component, DrawableHolder& holder);

//==============================================================================
class CreativeLookAndFeel : public juce::LookAndFeel_V4,
                            public MeterComponent::LookAndFeelMethods
{
public:
    /** The icon set must outlive the look-and-feel. */
    explicit CreativeLookAndFeel (DrawableHolder* drawableHolder);
    ~CreativeLookAndFeel() override;

    /** Draws a widget title in a strip cut from the bottom of `area` (16 px, 11 when small) and
        shrinks `area` by it. An empty title shows the component's name. */
    void drawComponentTitleExternal (juce::Graphics&, juce::Component*, juce::Rectangle<int>& area,
                                     const juce::String& title, bool small);

    /** As drawComponentTitleExternal, except that the title "Number" shows the number icon. */
    void drawComponentTitle (juce::Graphics&, juce::Component*, juce::Rectangle<int>& area,
                             const juce::String& title, bool small);

    /** A rotary slider that is neither kind of text rotary. */
    static bool isMainRotarySlider (const juce::Slider&);

    /** The round thumb of a linear slider (the hexagon's handles), centred on the track, with its
        2 px outline half outside this diameter. */
    static constexpr float linearThumbDiameter = 20.0f;

    /** The value text of a modulation text rotary without spaces, split into number and unit
        ("kHz", "Hz" or "db"; empty when none matches). */
    static std::pair<juce::String, juce::String> splitValueAndUnit (const juce::String& valueText);

    /** Both enabled tests: the component's own and its "Enabled" property. */
    static bool isEnabledForDrawing (juce::Component&);

    /** The icon of the set at an index, null for -1 or any index outside it. */
    juce::Drawable* getDrawable (int index) const noexcept;

    //==============================================================================
    // Buttons and toggles.
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton&) override;

    void drawTitleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down);
    void drawAudioPanelToggle (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down);
    void drawDualToggle (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down);
    void drawPresetWindowToggle (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down);
    void drawDrawRecordButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down);
    void drawDelayButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down);
    void drawToggleButtonUsingDrawables (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down);
    void drawNormalToggle (juce::Graphics&, juce::ToggleButton&);

    //==============================================================================
    // Sliders and knobs.
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    void drawLinearSliderInternal (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                   juce::Slider&, juce::Colour thumbFill);
    void drawCrossoverSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                              float maxSliderPos, juce::Slider::SliderStyle, const juce::Slider&);
    void drawTrimSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                         float maxSliderPos, juce::Slider::SliderStyle, const juce::Slider&);
    void drawTextRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&);
    void drawHMainRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                float rotaryStartAngle, float rotaryEndAngle, juce::Slider&);

    //==============================================================================
    // Menus, combo boxes, labels, text editors, tooltips, frames and meters.
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height, const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight, const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSize() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;

    void drawMeterComponent (MeterComponent&, juce::Graphics&, float value) override;

protected:
    DrawableHolder* drawableHolder = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreativeLookAndFeel)
};
