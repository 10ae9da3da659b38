/*
 * Implements the editor's look-and-feel. Each embedded font is turned into a typeface on first use
 * and kept in a function-local static, and the public getters add point heights and kerning. The
 * constructor applies a fixed colour scheme to the standard widgets. Titles and meters are painted
 * from component properties. A title strip is cut from the bottom of the caller's area, and a
 * meter draws a level label on hover, then a dim track and a filled bar. The popup-menu subclass
 * widens the border and draws no resizable frame.
 */
#include "editor/Draw.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "BinaryData.h"

namespace
{
// Title strips.
constexpr int titleStripHeight = 16;
// The small strip height, also removed from a meter that shows no label, so the meter's track
// keeps the same height either way.
constexpr int smallTitleStripHeight = 11;
// Title opacity for a component that fails isEnabledForDrawing.
constexpr float disabledTitleAlpha = 0.3f;
constexpr float smallTitlePointHeight = 10.0f;
constexpr float labelsKerning = 0.02f;
// Centred, never resized.
const juce::RectanglePlacement numberIconPlacement { juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize };

// Meters: 0..1 maps linearly onto -72..0 dB.
constexpr float meterFloorDb = -72.0f;
// The track and the bar share this width in pixels, centred horizontally in the meter.
constexpr int meterTrackWidth = 2;
constexpr float meterCorner = 4.0f;

// Creates a typeface from font data held in memory, with the size given in bytes.
juce::Typeface::Ptr makeTypeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

const juce::Typeface::Ptr& nexaBoldTypeface()
{
    // Static local: the font data is decoded on the first call only, and every later call returns
    // the same pointer.
    static const auto typeface = makeTypeface (BinaryData::Nexa_Bold_otf, BinaryData::Nexa_Bold_otfSize);
    return typeface;
}

const juce::Typeface::Ptr& interMediumTypeface()
{
    static const auto typeface = makeTypeface (BinaryData::InterMedium_ttf, BinaryData::InterMedium_ttfSize);
    return typeface;
}

const juce::Typeface::Ptr& interSemiBoldTypeface()
{
    static const auto typeface = makeTypeface (BinaryData::InterSemiBold_ttf, BinaryData::InterSemiBold_ttfSize);
    return typeface;
}

const juce::Typeface::Ptr& interBoldItalicTypeface()
{
    static const auto typeface = makeTypeface (BinaryData::InterBoldItalic_ttf, BinaryData::InterBoldItalic_ttfSize);
    return typeface;
}

const juce::Typeface::Ptr& almoniTypeface()
{
    static const auto typeface = makeTypeface (BinaryData::almonidlaaa400_ttf, BinaryData::almonidlaaa400_ttfSize);
    return typeface;
}

// Inter Medium at 10 pt with the labels' kerning, used for small title strips.
juce::Font smallTitleFont()
{
    return getInterMedium().withPointHeight (smallTitlePointHeight).withExtraKerningFactor (labelsKerning);
}

// The main control colour at the given opacity, used for the scheme's tinted entries and the meter
// track.
juce::Colour whiteAt (float alpha)
{
    return colors::mainControl.withAlpha (alpha);
}

// Colour scheme set by the constructor, in this order.
struct SchemeColour
{
    int id;
    juce::Colour colour;
};

// Rebuilt on each call; the constructor walks it once.
std::vector<SchemeColour> colourScheme()
{
    // A default-constructed JUCE colour, which is fully transparent.
    const juce::Colour transparent;
    return {
        { juce::Label::textColourId, colors::greyLinesButtons },
        { juce::ComboBox::backgroundColourId, colors::white },
        { juce::ComboBox::outlineColourId, colors::greyLinesButtons },
        { juce::ComboBox::textColourId, colors::mainControl },
        { juce::ComboBox::arrowColourId, colors::mainControl },
        { juce::PopupMenu::backgroundColourId, transparent },
        { juce::PopupMenu::textColourId, colors::mainControl },
        { juce::PopupMenu::highlightedBackgroundColourId, juce::Colours::white },
        { juce::PopupMenu::highlightedTextColourId, colors::sidebarBlue },
        { juce::Slider::backgroundColourId, juce::Colours::lightgrey },
        { juce::Slider::thumbColourId, colors::sidebarBlue },
        { juce::Slider::rotarySliderFillColourId, colors::sidebarBlue },
        { juce::Slider::rotarySliderOutlineColourId, whiteAt (0.3f) },
        { juce::Slider::textBoxOutlineColourId, transparent },
        { juce::Slider::textBoxBackgroundColourId, transparent },
        { juce::Slider::textBoxTextColourId, colors::mainControl },
        { juce::Slider::textBoxHighlightColourId, whiteAt (0.5f) },
        { juce::TextButton::buttonColourId, colors::greyLinesButtons },
        { juce::TextButton::textColourOnId, juce::Colours::black },
        { juce::TextButton::textColourOffId, juce::Colours::black },
        { juce::ToggleButton::tickColourId, colors::sidebarBlue },
        { juce::ToggleButton::tickDisabledColourId, colors::lightGrey },
        { juce::ToggleButton::textColourId, colors::greyLinesButtons },
        { juce::DrawableButton::backgroundColourId, transparent },
        { juce::DrawableButton::backgroundOnColourId, transparent },
        { juce::ListBox::backgroundColourId, transparent },
        { juce::ScrollBar::backgroundColourId, transparent },
        { juce::ScrollBar::thumbColourId, whiteAt (0.4f) },
        { juce::ScrollBar::trackColourId, transparent },
        { juce::TextEditor::textColourId, colors::mainControl },
        { juce::TextEditor::highlightedTextColourId, whiteAt (0.5f) },
        { juce::TextEditor::outlineColourId, transparent },
        { juce::TextEditor::focusedOutlineColourId, transparent },
        { juce::TextEditor::highlightColourId, colors::mainControl },
        { juce::CaretComponent::caretColourId, whiteAt (0.65f) },
        { juce::BubbleComponent::backgroundColourId, colors::white },
        { juce::BubbleComponent::outlineColourId, colors::greyLinesButtons },
        { juce::TooltipWindow::outlineColourId, colors::greyLinesButtons },
        { juce::TooltipWindow::textColourId, colors::mainControl },
        { juce::TooltipWindow::backgroundColourId, colors::white },
    };
}
} // namespace

//==============================================================================
juce::Font getNexaBold() { return juce::Font (nexaBoldTypeface()); }
juce::Font getH1Font() { return getNexaBold().withPointHeight (16.0f).withExtraKerningFactor (0.03f); }
juce::Font getInterMedium() { return juce::Font (interMediumTypeface()); }
juce::Font getLabelsFont() { return getInterMedium().withPointHeight (13.0f).withExtraKerningFactor (labelsKerning); }

// Uses the SemiBold typeface rather than Inter Medium, at the labels' size and kerning.
juce::Font getLabelsMButtonsFont()
{
    return juce::Font (interSemiBoldTypeface()).withPointHeight (13.0f).withExtraKerningFactor (labelsKerning);
}

juce::Font getInterBoldItalic() { return juce::Font (interBoldItalicTypeface()); }
juce::Font getAlmoni() { return juce::Font (almoniTypeface()); }

//==============================================================================
int getEnumDrawableDefault (juce::Component& component, DrawableHolder::DrawableNames)
{
    return (int) component.getProperties().getWithDefault (sDrawableDefaultIdentifier, -1);
}

juce::Drawable* getDrawableLeftDefault (juce::Component& component, DrawableHolder& holder)
{
    // When the property is absent, -1 is passed to the holder.
    return holder.getDrawable ((int) component.getProperties().getWithDefault (sDrawableLeftDefaultIdentifier, -1));
}

//==============================================================================
CreativeLookAndFeel::CreativeLookAndFeel (DrawableHolder* holder) : drawableHolder (holder)
{
    // Entries are applied in list order, so a later entry with the same id would replace an
    // earlier one.
    for (const auto& entry : colourScheme())
        setColour (entry.id, entry.colour);
}

CreativeLookAndFeel::~CreativeLookAndFeel() = default;

bool CreativeLookAndFeel::isEnabledForDrawing (juce::Component& component)
{
    return component.isEnabled() && zod::gui::isEnabled (component);
}

bool CreativeLookAndFeel::isMainRotarySlider (const juce::Slider& slider)
{
    const auto& properties = slider.getProperties();
    // A rotary is excluded if it carries either text tag, and a missing tag counts as false.
    return slider.isRotary()
           && ! (bool) properties.getWithDefault (zod::gui::sTextRotarySliderIdentifier, false)
           && ! (bool) properties.getWithDefault (sModulationTextRotarySliderIdentifier, false);
}

juce::Drawable* CreativeLookAndFeel::getDrawable (int index) const noexcept
{
    // Without a holder, every index gives null.
    return drawableHolder != nullptr ? drawableHolder->getDrawable (index) : nullptr;
}

void CreativeLookAndFeel::drawComponentTitleExternal (juce::Graphics& g, juce::Component* component,
                                                      juce::Rectangle<int>& area, const juce::String& title, bool small)
{
    // A null component always draws at full opacity.
    const float alpha = component == nullptr || isEnabledForDrawing (*component) ? 1.0f : disabledTitleAlpha;
    // The strip is cut before the text is chosen, so a null component with an empty title still
    // uses up the strip and draws empty text.
    const auto strip = area.removeFromBottom (small ? smallTitleStripHeight : titleStripHeight);
    // Falls back to the component's name only when the title is empty and a component exists.
    const auto text = title.isNotEmpty() || component == nullptr ? title : component->getName();

    g.setColour (colors::greyLinesButtons.withMultipliedAlpha (alpha));
    g.setFont (small ? smallTitleFont() : getLabelsFont());
    g.drawText (text, strip, juce::Justification::centred, false);
}

void CreativeLookAndFeel::drawComponentTitle (juce::Graphics& g, juce::Component* component,
                                              juce::Rectangle<int>& area, const juce::String& title, bool small)
{
    // Any other title, including an empty one, takes the plain text path.
    if (title != "Number")
    {
        drawComponentTitleExternal (g, component, area, title, small);
        return;
    }

    // The strip is used up even when the number icon is missing, so the layout below does not
    // depend on the icon.
    const auto strip = area.removeFromBottom (small ? smallTitleStripHeight : titleStripHeight);
    if (auto* icon = getDrawable (DrawableHolder::numberLabel))
        icon->drawWithin (g, strip.toFloat(), numberIconPlacement, 1.0f);
}

void CreativeLookAndFeel::drawMeterComponent (MeterComponent& meter, juce::Graphics& g, float value)
{
    auto area = meter.getLocalBounds();
    const auto& properties = meter.getProperties();

    // The level label appears only when both the title and hovered tags are set.
    if ((bool) properties.getWithDefault (zod::gui::sTitleIdentifier, false)
        && (bool) properties.getWithDefault (zod::gui::sHoveredIdentifier, false))
    {
        // Maps value 0..1 linearly onto -72..0 dB (level = -72 + 72 × value). For example, 0.5
        // gives -36 dB, and 0 gives exactly -72, which is shown as "-inf".
        const float level = meterFloorDb - meterFloorDb * value;
        const auto label = level == meterFloorDb ? juce::String ("-inf") : juce::String (level) + "dB";
        drawComponentTitle (g, &meter, area, label, true);
    }
    else
    {
        // Removes the same 11 px strip that the small title takes, so hovering does not resize the
        // track.
        area.removeFromBottom (smallTitleStripHeight);
    }

    // The track is 2 px shorter than the area and never negative: a height of 10 gives 8, and a
    // height of 1 gives 0.
    const int trackHeight = area.getHeight() - juce::jmin (area.getHeight(), 2);
    // Centres the track: a width of 20 puts it 9 px in from the left.
    const int x = area.getX() + (area.getWidth() - meterTrackWidth) / 2;
    g.setColour (whiteAt (0.2f));
    g.fillRoundedRectangle (juce::Rectangle<int> (x, area.getY(), meterTrackWidth, trackHeight).toFloat(), meterCorner);

    // A unit-range meter passes levels above 1 through; the bar still stops at the track's top.
    const int top = juce::jmax (area.getY(), area.getY() + (int) ((1.0f - value) * (float) trackHeight));
    // With value 0.25 and a track 100 px tall, top lands 75 px down, leaving a 25 px bar that
    // rises from the track's bottom.
    const int bottom = area.getY() + trackHeight;
    g.setColour (colors::mainControl);
    // A negative value puts top below bottom, so the height is clamped to 0 and no bar is drawn.
    g.fillRoundedRectangle (juce::Rectangle<int> (x, top, meterTrackWidth, juce::jmax (0, bottom - top)).toFloat(), meterCorner);
}

//==============================================================================
DrawPopUpMenuLnF::DrawPopUpMenuLnF (DrawableHolder* holder) : CreativeLookAndFeel (holder) {}

// A fixed 20 px border around popup menus.
int DrawPopUpMenuLnF::getPopupMenuBorderSize() { return 20; }

// Left empty, so popup menus drawn with this look get no resize frame.
void DrawPopUpMenuLnF::drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&) {}
