#pragma once

// The editor's look-and-feel. Widgets are plain framework widgets that carry tags in their
// component properties (framework/zod_gui/ComponentProperties.h); every routine here reads those
// tags when it paints, so a panel chooses a look only by setting properties.

#include <JuceHeader.h>
#include "editor/DrawableHolder.h"
#include "editor/MeterManager.h"

//==============================================================================
// House typefaces, decoded from the embedded font files once per process.

juce::Font getNexaBold();
juce::Font getH1Font();               // Nexa Bold 16 pt, kerning 0.03: title toggles
juce::Font getInterMedium();
juce::Font getLabelsFont();           // Inter Medium 13 pt, kerning 0.02: title strips, labels
juce::Font getLabelsMButtonsFont();   // Inter SemiBold 13 pt, kerning 0.02: buttons, menus, values
juce::Font getInterBoldItalic();
juce::Font getAlmoni();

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

    /** Both enabled tests: the component's own and its "Enabled" property. */
    static bool isEnabledForDrawing (juce::Component&);

    /** The icon of the set at an index, null for -1 or any index outside it. */
    juce::Drawable* getDrawable (int index) const noexcept;

    void drawMeterComponent (MeterComponent&, juce::Graphics&, float value) override;

protected:
    DrawableHolder* drawableHolder = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreativeLookAndFeel)
};

//==============================================================================
/** Look-and-feel of the path editor's segment menu ("Mouse On" / "Mouse Off"). */
class DrawPopUpMenuLnF : public CreativeLookAndFeel
{
public:
    explicit DrawPopUpMenuLnF (DrawableHolder* drawableHolder);

    int getPopupMenuBorderSize() override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;
};
