/*
 * Implements CreativeLookAndFeel, which paints the editor's buttons, sliders, knobs, meters,
 * menus, combo boxes, labels, tooltips and resize frames, plus a bordered popup-menu variant and a
 * slider text-box label. Most draw methods read flags and indices from the component's properties
 * and hand off to one specific style, so a control's look is chosen by the properties set on it
 * rather than by its class. Icons come from an optional DrawableHolder through getDrawable. Fonts
 * are built from typefaces parsed once from embedded data. Titles take a strip off the bottom of a
 * control's area, and the control is laid out in what is left. Tooltip text is split at its first
 * "\r\n" into a title and a description, the form that CustomToolTipWindow::decorateTip produces.
 */
#include "widgets/Draw.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "BinaryData.h"

namespace
{
// Title strips.
constexpr int titleStripHeight = 16;
constexpr int smallTitleStripHeight = 11;
// Multiplies the title colour's alpha when the component fails isEnabledForDrawing, so a disabled
// control's title is drawn at 30 % of the grey.
constexpr float disabledTitleAlpha = 0.3f;
constexpr float smallTitlePointHeight = 10.0f;
// Centred, never resized.
const juce::RectanglePlacement numberIconPlacement { juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize };

// Toggles.
constexpr int delayButtonDiameter = 24;
constexpr int dualToggleCorner = 20;
constexpr int drawRecordFreeBottom = 22;
// Used by drawToggleButtonUsingDrawables when the button has no Placement property: the icon is
// centred and may be scaled down to fit, never up.
constexpr int iconToggleDefaultPlacement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;
const juce::Colour litDelayButtonText { 0xff2d3039 };

// Sliders.
constexpr int twoValueSliderInset = 8;
constexpr int hexagonSliderInset = 12;
constexpr float linearThumbDiameter = 20.0f;
constexpr float rangeThumbDiameter = 12.0f;
constexpr float hexagonTrackGradientLength = 80.0f;
constexpr int smallKnobSize = 36;
constexpr int largeKnobSize = 56;
constexpr float modulatorMarkPointHeight = 22.0f;
// A main rotary knob whose Assignation property equals this value draws a waveform drawable
// instead of the assignation number.
constexpr int followerAssignation = 7;

// Menus and tooltips.
constexpr float menuCorner = 12.0f;
constexpr int menuTextIndent = 22;
constexpr int pathMenuBorder = 20;
const juce::Colour pathMenuFill { 0xff414452 };
// 390 is the layout width of 320 plus tooltipMargin on both sides (320 + 2 × 35). getTooltipBounds
// makes every tooltip this wide unless the parent area is narrower.
constexpr int tooltipWidth = 390;
// getTooltipBounds adds tooltipLineHeight for each wrapped description line to this. For example,
// a three-line description gives 138 + 3 × 18 = 192 px.
constexpr int tooltipBaseHeight = 138;
constexpr int tooltipLineHeight = 18;
constexpr float tooltipLayoutWidth = 320.0f;
constexpr int tooltipMargin = 35;
constexpr int tooltipTextInset = 20;

// Meters: 0..1 maps linearly onto -72..0 dB.
constexpr float meterFloorDb = -72.0f;
constexpr int meterTrackWidth = 2;
constexpr float meterCorner = 4.0f;

// Builds a typeface from font data embedded in BinaryData; the int size is widened to size_t for
// the JUCE call.
juce::Typeface::Ptr makeTypeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

// Each typeface getter keeps its typeface in a function-local static. The font data is parsed
// once, on the first call, and every later caller shares that same reference-counted typeface.
const juce::Typeface::Ptr& nexaBoldTypeface()
{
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

// Font for the small title strips: the labels typeface at 10 pt, with the shared labelsKerning.
juce::Font smallTitleFont()
{
    return getInterMedium().withPointHeight (smallTitlePointHeight).withExtraKerningFactor (labelsKerning);
}

// Returns mainControl with its alpha replaced by the given value, not multiplied.
juce::Colour whiteAt (float alpha)
{
    return colors::mainControl.withAlpha (alpha);
}

// Property readers: each returns the fallback when the component's properties lack the key, and
// otherwise converts the stored var to the requested type. Drawing styles throughout this file are
// chosen through these readers.
bool flag (const juce::Component& c, const juce::Identifier& key, bool fallback = false)
{
    return (bool) c.getProperties().getWithDefault (key, fallback);
}

int intProperty (const juce::Component& c, const juce::Identifier& key, int fallback)
{
    return (int) c.getProperties().getWithDefault (key, fallback);
}

double numberProperty (const juce::Component& c, const juce::Identifier& key, double fallback)
{
    return (double) c.getProperties().getWithDefault (key, fallback);
}

/** 7 px off the bottom of an area taller than 43 px, else 3 (never more than its height). */
void trimBottom (juce::Rectangle<int>& area)
{
    area.removeFromBottom (area.getHeight() > 43 ? 7 : 3);
}

// Curved joints and rounded caps, so line ends and chevron corners come out round.
juce::PathStrokeType roundStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

void strokeLine (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, float thickness)
{
    juce::Path p;
    p.startNewSubPath (a);
    p.lineTo (b);
    g.strokePath (p, roundStroke (thickness));
}

// Angles are radians measured clockwise from twelve o'clock, as Path::addCentredArc takes them;
// the arc starts a new sub-path.
void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, roundStroke (thickness));
}

/** Track ends of a linear slider drawn in (x, y, w, h). */
std::pair<juce::Point<float>, juce::Point<float>> trackEnds (const juce::Slider& slider, int x, int y, int w, int h)
{
    // A horizontal track runs left to right along the vertical middle. A vertical track runs from
    // bottom to top along the horizontal middle, so the first point is always the left or bottom
    // end.
    const auto fx = (float) x, fy = (float) y, fw = (float) w, fh = (float) h;
    if (slider.isHorizontal())
        return { { fx, fy + fh / 2.0f }, { fx + fw, fy + fh / 2.0f } };
    return { { fx + fw / 2.0f, fy + fh }, { fx + fw / 2.0f, fy } };
}

// Draws the connecting line first, then both 12-px white discs, then their outlines, so the line's
// ends are hidden under the discs.
void drawRangeThumbs (juce::Graphics& g, juce::Point<float> low, juce::Point<float> high, juce::Colour lineColour)
{
    g.setColour (lineColour);
    strokeLine (g, low, high, 2.0f);

    const auto thumb = [] (juce::Point<float> c)
    {
        return juce::Rectangle<float> (rangeThumbDiameter, rangeThumbDiameter).withCentre (c);
    };
    g.setColour (colors::white);
    g.fillEllipse (thumb (low));
    g.fillEllipse (thumb (high));
    g.setColour (colors::mainControl);
    g.drawEllipse (thumb (low), 2.0f);
    g.drawEllipse (thumb (high), 2.0f);
}

// Used only to measure description lines in getTooltipBounds; drawTooltip draws the text with
// tooltipDescriptionFont.
juce::Font tooltipDescriptionLayoutFont()
{
    static const auto font = getInterMedium().withPointHeight (16.0f).withExtraKerningFactor (labelsKerning);
    return font;
}

juce::Font tooltipTitleFont()
{
    static const auto font = getInterBoldItalic().withPointHeight (14.0f);
    return font;
}

juce::Font tooltipDescriptionFont()
{
    static const auto font = getInterMedium().withPointHeight (14.0f).withExtraKerningFactor (labelsKerning);
    return font;
}

// Without a "\r\n", the whole tip becomes the title and the description is empty, so drawTooltip
// shows a title only.
juce::String tooltipTitle (const juce::String& text) { return text.upToFirstOccurrenceOf ("\r\n", false, false); }
juce::String tooltipDescription (const juce::String& text) { return text.fromFirstOccurrenceOf ("\r\n", false, false); }

// Colour scheme set by the constructor, in this order.
struct SchemeColour
{
    int id;
    juce::Colour colour;
};

// The constructor applies these entries in vector order through setColour. Many backgrounds and
// outlines are given a default-constructed, fully transparent colour, so those areas show nothing
// unless a draw method below paints them.
std::vector<SchemeColour> colourScheme()
{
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
// Heading font for title buttons: the bold typeface at 16 pt with slightly wider kerning.
juce::Font getH1Font() { return getNexaBold().withPointHeight (16.0f).withExtraKerningFactor (0.03f); }
juce::Font getInterMedium() { return juce::Font (interMediumTypeface()); }
juce::Font getLabelsFont() { return getInterMedium().withPointHeight (13.0f).withExtraKerningFactor (labelsKerning); }

juce::Font getLabelsMButtonsFont()
{
    return juce::Font (interSemiBoldTypeface()).withPointHeight (13.0f).withExtraKerningFactor (labelsKerning);
}

juce::Font getInterBoldItalic() { return juce::Font (interBoldItalicTypeface()); }
juce::Font getAlmoni() { return juce::Font (almoniTypeface()); }

//==============================================================================
int getEnumDrawableDefault (juce::Component& component, DrawableHolder::DrawableNames)
{
    // Returns the button's DrawableDefault index, or -1 when none is set; drawToggleButton treats
    // -1 as "not an icon toggle".
    return (int) component.getProperties().getWithDefault (sDrawableDefaultIdentifier, -1);
}

juce::Drawable* getDrawableLeftDefault (juce::Component& component, DrawableHolder& holder)
{
    // Looks up the DrawableLeftDefault index, which is -1 when absent, in the given holder.
    // drawDualToggle uses a non-null result as its sign that the switch has icons.
    return holder.getDrawable ((int) component.getProperties().getWithDefault (sDrawableLeftDefaultIdentifier, -1));
}

//==============================================================================
CreativeLookAndFeel::CreativeLookAndFeel (DrawableHolder* holder) : drawableHolder (holder)
{
    // drawableHolder may be null. In that case getDrawable returns null, and every drawable-based
    // branch below draws no icon.
    for (const auto& entry : colourScheme())
        setColour (entry.id, entry.colour);
}

CreativeLookAndFeel::~CreativeLookAndFeel() = default;

// A control is drawn as enabled only when both the JUCE enabled state and zod::gui::isEnabled
// agree.
bool CreativeLookAndFeel::isEnabledForDrawing (juce::Component& component)
{
    return component.isEnabled() && zod::gui::isEnabled (component);
}

// A main rotary knob is any rotary slider that has neither the text-rotary nor the
// modulation-text-rotary property. getSliderLayout gives such a knob its bottom text box.
bool CreativeLookAndFeel::isMainRotarySlider (const juce::Slider& slider)
{
    const auto& properties = slider.getProperties();
    return slider.isRotary()
           && ! (bool) properties.getWithDefault (zod::gui::sTextRotarySliderIdentifier, false)
           && ! (bool) properties.getWithDefault (sModulationTextRotarySliderIdentifier, false);
}

// Spaces are removed first, then units are tried longest first. For example, "1.5 kHz" becomes
// "1.5kHz", matches "kHz", loses its k, H and z, and gives ("1.5", "kHz"); "Hz" then no longer
// matches. Only lowercase "db" is recognised.
std::pair<juce::String, juce::String> CreativeLookAndFeel::splitValueAndUnit (const juce::String& valueText)
{
    auto number = valueText.removeCharacters (" ");
    juce::String unit;
    // Every character of a matching unit goes, wherever it stands; the last match names the unit.
    for (const char* u : { "kHz", "Hz", "db" })
        if (number.contains (u))
        {
            number = number.removeCharacters (u);
            unit = u;
        }
    return { number, unit };
}

// Null when there is no holder; otherwise whatever the holder returns for the index.
juce::Drawable* CreativeLookAndFeel::getDrawable (int index) const noexcept
{
    return drawableHolder != nullptr ? drawableHolder->getDrawable (index) : nullptr;
}

// Removes the title strip from the bottom of area, which the caller passes by reference, so the
// caller lays out its control in what remains. The strip is 11 px when small, otherwise 16. An
// empty title falls back to the component's name, and a null component counts as enabled.
void CreativeLookAndFeel::drawComponentTitleExternal (juce::Graphics& g, juce::Component* component,
                                                      juce::Rectangle<int>& area, const juce::String& title, bool small)
{
    const float alpha = component == nullptr || isEnabledForDrawing (*component) ? 1.0f : disabledTitleAlpha;
    const auto strip = area.removeFromBottom (small ? smallTitleStripHeight : titleStripHeight);
    const auto text = title.isNotEmpty() || component == nullptr ? title : component->getName();

    g.setColour (colors::greyLinesButtons.withMultipliedAlpha (alpha));
    g.setFont (small ? smallTitleFont() : getLabelsFont());
    g.drawText (text, strip, juce::Justification::centred, false);
}

// The literal title "Number" is replaced by the numberLabel drawable, drawn centred at its own
// size in the same strip. With no such drawable, the strip is still removed but stays blank.
void CreativeLookAndFeel::drawComponentTitle (juce::Graphics& g, juce::Component* component,
                                              juce::Rectangle<int>& area, const juce::String& title, bool small)
{
    if (title != "Number")
    {
        drawComponentTitleExternal (g, component, area, title, small);
        return;
    }

    const auto strip = area.removeFromBottom (small ? smallTitleStripHeight : titleStripHeight);
    if (auto* icon = getDrawable (DrawableHolder::numberLabel))
        icon->drawWithin (g, strip.toFloat(), numberIconPlacement, 1.0f);
}

// Draws a vertical level bar for a value in 0..1. Its dB reading appears as a small title only
// while the meter has both the Title and the Hovered property.
void CreativeLookAndFeel::drawMeterComponent (MeterComponent& meter, juce::Graphics& g, float value)
{
    auto area = meter.getLocalBounds();
    const auto& properties = meter.getProperties();

    if ((bool) properties.getWithDefault (zod::gui::sTitleIdentifier, false)
        && (bool) properties.getWithDefault (zod::gui::sHoveredIdentifier, false))
    {
        // Worked through: value 0 gives -72, shown as "-inf"; value 0.5 gives -36 dB; value 1
        // gives 0 dB.
        const float level = meterFloorDb - meterFloorDb * value;
        const auto label = level == meterFloorDb ? juce::String ("-inf") : juce::String (level) + "dB";
        drawComponentTitle (g, &meter, area, label, true);
    }
    else
    {
        // The same strip is removed when no title is shown, so the bar keeps one height whether or
        // not the meter is hovered.
        area.removeFromBottom (smallTitleStripHeight);
    }

    // The track stops 2 px short of the area's bottom, or shrinks to nothing when the area is
    // under 2 px tall.
    const int trackHeight = area.getHeight() - juce::jmin (area.getHeight(), 2);
    const int x = area.getX() + (area.getWidth() - meterTrackWidth) / 2;
    g.setColour (whiteAt (0.2f));
    g.fillRoundedRectangle (juce::Rectangle<int> (x, area.getY(), meterTrackWidth, trackHeight).toFloat(), meterCorner);

    // A unit-range meter passes levels above 1 through; the bar still stops at the track's top.
    const int top = juce::jmax (area.getY(), area.getY() + (int) ((1.0f - value) * (float) trackHeight));
    const int bottom = area.getY() + trackHeight;
    g.setColour (colors::mainControl);
    // A value below 0 puts top below bottom; the jmax clamp then gives a zero-height bar.
    g.fillRoundedRectangle (juce::Rectangle<int> (x, top, meterTrackWidth, juce::jmax (0, bottom - top)).toFloat(), meterCorner);
}

//==============================================================================
// Buttons and toggles.

void CreativeLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // The first flag that holds decides.
    if (flag (button, zod::gui::sTitleIdentifier))
        drawTitleButton (g, button, highlighted, false);
    else if (flag (button, zod::gui::sSlidingToggleIdentifier))
        drawAudioPanelToggle (g, button, highlighted, down);
    else if (flag (button, zod::gui::sDualToggleIdentifier))
        drawDualToggle (g, button, highlighted, down);
    else if (flag (button, sPresetWindowToggleIdentifier))
        drawPresetWindowToggle (g, button, highlighted, down);
    else if (flag (button, sDrawRecordButtonIdentifier))
        drawDrawRecordButton (g, button, highlighted, down);
    else if (flag (button, sDelayButtonIdentifier))
        drawDelayButton (g, button, highlighted, down);
    else if (getEnumDrawableDefault (button, DrawableHolder::kinoraLogo) != -1)
        drawToggleButtonUsingDrawables (g, button, highlighted, down);
    else
        drawNormalToggle (g, button);
}

// Checkbox-style title. The text starts after a 14-px icon column and a 4-px gap, both of which
// shrink on a narrow button, and it is brighter while on or hovered. The ring, and its dot when
// on, appear only while the button is hovered.
void CreativeLookAndFeel::drawTitleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto b = button.getLocalBounds();
    const bool on = button.getToggleState();
    const int s = juce::jmin (b.getWidth(), 14);
    const int gap = juce::jmin (b.getWidth() - s, 4);

    g.setFont (getH1Font());
    g.setColour (whiteAt (on || highlighted ? 0.65f : 0.195f));
    g.drawText (button.getButtonText(), b.getX() + s + gap, b.getY(), b.getWidth() - s - gap, b.getHeight(),
                juce::Justification::centredLeft, false);

    if (! highlighted)
        return;

    // An 11-px ring whose left edge is 1.5 px into the icon column, placed vertically as a 14-px
    // box would be centred. The 6-px dot at +2.5 px sits centred in it, since (11 - 6) / 2 = 2.5.
    const juce::Rectangle<float> ring ((float) b.getX() + (float) (s - 14) / 2.0f + 1.5f,
                                       (float) b.getY() + (float) (b.getHeight() - 14) / 2.0f, 11.0f, 11.0f);
    g.setColour (colors::mainControl);
    g.drawEllipse (ring, 1.0f);
    if (on)
    {
        g.setColour (colors::sidebarBlue);
        g.fillEllipse (ring.getX() + 2.5f, ring.getY() + 2.5f, 6.0f, 6.0f);
    }
}

// shownOn flips while the mouse is down, so the ring previews the state a release would set. A
// hover without a press shows the dot at half strength.
void CreativeLookAndFeel::drawAudioPanelToggle (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto tick = button.findColour (juce::ToggleButton::tickColourId);
    const auto b = button.getLocalBounds();
    const bool enabled = isEnabledForDrawing (button);
    const bool shownOn = button.getToggleState() != down;
    const bool hoverOnly = highlighted && ! down;

    // Band for placing the circle: 4 px come off the height, then up to 12 more; for example, 40
    // px gives 36, then 24. The 20-px circle sits at the bottom centre of that band, moved 1 px
    // down.
    int h = b.getHeight() - juce::jmin (b.getHeight(), 4);
    h -= juce::jmin (h, 12);

    auto area = b;
    // The title goes into the bottom strip of a copy of the bounds; the circle is still placed
    // from b, not from what remains.
    drawComponentTitle (g, &button, area, {}, false);

    const auto circle = juce::RectanglePlacement (juce::RectanglePlacement::xMid | juce::RectanglePlacement::yBottom
                                                  | juce::RectanglePlacement::doNotResize)
                            .appliedTo (juce::Rectangle<float> (20.0f, 20.0f), b.withHeight (h).toFloat())
                            .translated (0.0f, 1.0f);

    // Tick colour when shown on and enabled; otherwise grey, dimmed to 30 % when disabled. A
    // second outline 1.5 px lower, at a tenth of that alpha, follows.
    const auto ring = shownOn && enabled ? tick : colors::greyLinesButtons.withMultipliedAlpha (enabled ? 1.0f : 0.3f);
    g.setColour (ring);
    g.drawEllipse (circle, 1.0f);
    g.setColour (ring.withMultipliedAlpha (0.1f));
    g.drawEllipse (circle.translated (0.0f, 1.5f), 1.0f);

    if (enabled && (shownOn || hoverOnly))
    {
        const float u = hoverOnly ? 0.5f : 1.0f;
        // A 6-px dot at +7 px, centred in the 20-px circle, since (20 - 6) / 2 = 7.
        const juce::Rectangle<float> dot (circle.getX() + 7.0f, circle.getY() + 7.0f, 6.0f, 6.0f);
        g.setColour (tick.withMultipliedAlpha (u));
        g.fillEllipse (dot);
        g.setColour (tick.withMultipliedAlpha (u * 0.1f));
        g.fillEllipse (dot);
    }
}

// Two-segment switch. The left segment stands for the off state and the right for the on state,
// and the segment matching the toggle is outlined in blue. While the JUCE component is disabled,
// neither segment is selected.
void CreativeLookAndFeel::drawDualToggle (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    auto area = button.getLocalBounds();
    if (flag (button, zod::gui::sDisplayNameIdentifier))
        drawComponentTitle (g, &button, area, {}, false);
    trimBottom (area);
    area = area.reduced (1);

    const bool on = button.getToggleState();
    const bool frameworkEnabled = button.isEnabled();
    // Both segments are half the width, truncated. For an odd width such as 101, the left segment
    // covers 0..50 and the right 51..101, leaving a 1-px column between them.
    const int half = (int) ((float) area.getWidth() * 0.5f);
    const bool hasIcons = drawableHolder != nullptr && getDrawableLeftDefault (button, *drawableHolder) != nullptr;

    const auto drawSegment = [&] (bool left)
    {
        const auto segment = left ? area.withWidth (half) : area.withTrimmedLeft (area.getWidth() - half);
        // left == ! on means the left segment is selected while the toggle is off, and the right
        // one while it is on.
        const bool selected = frameworkEnabled && left == ! on;

        // Rounded only on the outer side; inset half a pixel so the 1-px line stays sharp.
        juce::Path outline;
        const auto r = segment.toFloat().reduced (0.5f);
        outline.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), (float) dualToggleCorner,
                                     (float) dualToggleCorner, left, ! left, left, ! left);
        g.setColour (selected ? colors::sidebarBlue : colors::transparentGreyLines);
        g.strokePath (outline, juce::PathStrokeType (1.0f));

        // Icons take precedence over text when the holder resolves the DrawableLeftDefault index.
        if (hasIcons)
        {
            // The right segment falls back to the left base icon when its own index resolves to
            // nothing. A selected segment then takes its On variant, and a disabled button its
            // Disabled variant, when those exist. Icons are fitted into 20 × 20 at the segment's
            // centre.
            const int leftBase = intProperty (button, sDrawableLeftDefaultIdentifier, -1);
            const int base = left ? leftBase : (getDrawable (intProperty (button, sDrawableRightDefaultIdentifier, -1)) != nullptr
                                                    ? intProperty (button, sDrawableRightDefaultIdentifier, -1)
                                                    : leftBase);
            const auto& onKey = left ? sDrawableLeftOnIdentifier : sDrawableRightOnIdentifier;
            const auto& disabledKey = left ? sDrawableLeftDisabledIdentifier : sDrawableRightDisabledIdentifier;

            auto* icon = getDrawable (base);
            if (selected && getDrawable (intProperty (button, onKey, -1)) != nullptr)
                icon = getDrawable (intProperty (button, onKey, -1));
            else if (! frameworkEnabled && getDrawable (intProperty (button, disabledKey, -1)) != nullptr)
                icon = getDrawable (intProperty (button, disabledKey, -1));

            if (icon != nullptr)
                icon->drawWithin (g, segment.withSizeKeepingCentre (20, 20).toFloat(), juce::RectanglePlacement::centred, 1.0f);
            return;
        }

        // Text segments: the left shows the off text and the right the on text. Text is blue when
        // selected, otherwise grey, at 30 % while disabled.
        g.setFont (getLabelsMButtonsFont());
        g.setColour (selected ? colors::sidebarBlue : colors::greyLinesButtons.withMultipliedAlpha (frameworkEnabled ? 1.0f : 0.3f));
        g.drawText (left ? zod::gui::getButtonTextOff (&button) : zod::gui::getButtonTextOn (&button), segment,
                    juce::Justification::centred, false);
    };

    // The selected segment goes last, so its outline lies over the shared edge.
    drawSegment (on);
    drawSegment (! on);
}

// Radio-style toggle: a 20-px circle column and a 6-px gap before the label, each shrinking on a
// narrow button. The 18-px ring and 12-px fill are inset 1 and 4 px, so both sit centred in the
// 20-px box.
void CreativeLookAndFeel::drawPresetWindowToggle (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto b = button.getLocalBounds();
    const bool on = button.getToggleState();
    const int s = juce::jmin (b.getWidth(), 20);
    const int gap = juce::jmin (b.getWidth() - s, 6);
    // When s is below 20, the box moves left by half the shortfall, so it stays centred on the
    // s-wide column.
    const juce::Rectangle<float> box ((float) b.getX() - (float) (20 - s) / 2.0f,
                                      (float) (b.getY() + (b.getHeight() - 20) / 2), 20.0f, 20.0f);

    g.setColour (on ? colors::sidebarBlue : colors::mainControl);
    g.drawEllipse (box.getX() + 1.0f, box.getY() + 1.0f, 18.0f, 18.0f, 1.0f);
    if (on)
        g.fillEllipse (box.getX() + 4.0f, box.getY() + 4.0f, 12.0f, 12.0f);

    g.setFont (getLabelsFont());
    g.setColour (whiteAt (on ? 1.0f : 0.65f));
    g.drawText (button.getButtonText(), b.getX() + s + gap, b.getY(), b.getWidth() - s - gap, b.getHeight(),
                juce::Justification::centredLeft, false);
}

// A rounded outline is clipped so that it shows only on the side of the state shown; the drawables
// are then drawn over it.
void CreativeLookAndFeel::drawDrawRecordButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto b = button.getLocalBounds();
    const bool shownOn = button.getToggleState() != down;
    {
        // The saved state restores the clip before the drawables are drawn, so they are not cut by
        // the exclusion.
        juce::Graphics::ScopedSaveState state (g);
        // Worked for width 200: cut is 114 and rest is 86. While on, the outline shows over
        // 0..114; while off, over 86..200. The two spans overlap in the middle.
        const int cut = (int) ((float) b.getWidth() * 0.5f) + 14;
        const int rest = juce::jmax (b.getWidth() - cut, 0);
        // The outline shows on the side of the state shown: the left part while on.
        g.excludeClipRegion (shownOn ? juce::Rectangle<int> (b.getX() + cut, b.getY(), rest, b.getHeight())
                                     : juce::Rectangle<int> (b.getX(), b.getY(), rest, b.getHeight()));
        // Outline height: 3 px for the stroke inset, then drawRecordFreeBottom more, which keeps
        // the bottom 22 px free of the outline.
        const float h = (float) juce::jmax (juce::jmax (b.getHeight() - 3, 0) - drawRecordFreeBottom, 0);
        g.setColour (colors::transparentGreyLines);
        g.drawRoundedRectangle ((float) b.getX() + 1.5f, (float) b.getY() + 1.5f, (float) juce::jmax (b.getWidth() - 3, 0), h,
                                20.0f, 1.0f);
    }
    drawToggleButtonUsingDrawables (g, button, highlighted, down);
}

// A 24-px circle centred in the button, labelled with the component's name rather than its button
// text. When on or hovered, the circle is filled with the text colour (85 % while only hovered)
// and the label switches to litDelayButtonText; otherwise the circle is only outlined.
void CreativeLookAndFeel::drawDelayButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto b = button.getLocalBounds();
    const bool on = button.getToggleState();
    const auto tc = button.findColour (juce::ToggleButton::textColourId);
    const juce::Rectangle<int> box (b.getX() + (b.getWidth() - delayButtonDiameter) / 2,
                                    b.getY() + (b.getHeight() - delayButtonDiameter) / 2, delayButtonDiameter, delayButtonDiameter);

    g.setColour (tc.withAlpha (highlighted && ! on ? 0.85f : 1.0f));
    if (on || highlighted)
    {
        g.fillEllipse (box.toFloat());
        g.setColour (litDelayButtonText);
    }
    else
    {
        g.drawEllipse (box.toFloat(), 1.0f);
        g.setColour (tc);
    }
    g.setFont (getLabelsMButtonsFont());
    g.drawText (button.getName(), box, juce::Justification::centred, true);
}

// Each icon index comes from a component property and is resolved through getDrawable; a missing
// property reads as -1.
void CreativeLookAndFeel::drawToggleButtonUsingDrawables (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto icon = [this, &button] (const juce::Identifier& key) { return getDrawable (intProperty (button, key, -1)); };
    auto* defaultIcon = icon (sDrawableDefaultIdentifier);
    auto* onIcon = icon (sDrawableOnIdentifier);
    auto* hoverIcon = icon (sDrawableHoverIdentifier);
    auto* onHoverIcon = icon (sDrawableOnHoverIdentifier);
    auto* disabledIcon = icon (sDrawableDisabledIdentifier);

    const bool shownOn = button.getToggleState() != down;
    const bool hoverOnly = highlighted && ! down;
    const auto firstOf = [] (std::initializer_list<juce::Drawable*> candidates) -> juce::Drawable*
    {
        for (auto* d : candidates)
            if (d != nullptr)
                return d;
        return nullptr;
    };

    // Choice order: the Disabled icon while the button is disabled, but only if one exists. On and
    // hovered tries OnHover, Hover, On, then Default; on tries On, then Default; hovered tries
    // Hover, then Default; otherwise Default. With no candidate, nothing is drawn.
    juce::Drawable* chosen = nullptr;
    if (disabledIcon != nullptr && ! button.isEnabled())
        chosen = disabledIcon;
    else if (shownOn && hoverOnly)
        chosen = firstOf ({ onHoverIcon, hoverIcon, onIcon, defaultIcon });
    else if (shownOn)
        chosen = firstOf ({ onIcon, defaultIcon });
    else if (hoverOnly)
        chosen = firstOf ({ hoverIcon, defaultIcon });
    else
        chosen = defaultIcon;

    if (chosen == nullptr)
        return;

    // A missing or non-positive ScaleFactor means 1, and a missing Placement means
    // iconToggleDefaultPlacement.
    auto scale = (float) numberProperty (button, zod::gui::sScaleFactorIdentifier, -1.0);
    if (scale <= 0.0f)
        scale = 1.0f;
    int placement = intProperty (button, zod::gui::sPlacementIdentifier, -1);
    if (placement == -1)
        placement = iconToggleDefaultPlacement;

    const auto bounds = button.getLocalBounds().toFloat();
    auto area = bounds;
    const auto floatWidth = numberProperty (button, zod::gui::sFloatWidthIdentifier, -1.0);
    const auto floatHeight = numberProperty (button, zod::gui::sFloatHeightIdentifier, -1.0);
    // The FloatWidth/FloatHeight box is used only when both properties are set. The area is then
    // scaled about the button's centre; for example, 40 × 40 bounds at scale 0.5 give a centred 20
    // × 20 area.
    if (floatWidth != -1.0 && floatHeight != -1.0)
        area = bounds.withSizeKeepingCentre ((float) floatWidth, (float) floatHeight);
    area = area.transformedBy (juce::AffineTransform::scale (scale, scale, bounds.getCentreX(), bounds.getCentreY()));

    chosen->drawWithin (g, area, juce::RectanglePlacement (placement), 1.0f);
}

// Plain text toggle. With TextOnOff, the on or off text replaces the button text, defaulting to
// "On" or "Off" when empty.
void CreativeLookAndFeel::drawNormalToggle (juce::Graphics& g, juce::ToggleButton& button)
{
    auto area = button.getLocalBounds();
    if (flag (button, zod::gui::sDisplayNameIdentifier))
    {
        drawComponentTitle (g, &button, area, {}, false);
        area = area.reduced (2);
    }

    const bool on = button.getToggleState();
    const bool enabled = isEnabledForDrawing (button);
    const bool textOnOff = flag (button, zod::gui::sTextOnOffIdentifier);
    const bool action = flag (button, zod::gui::sActionButtonIdentifier);

    auto text = button.getButtonText();
    if (textOnOff)
    {
        text = on ? zod::gui::getButtonTextOn (&button) : zod::gui::getButtonTextOff (&button);
        if (text.isEmpty())
            text = on ? "On" : "Off";
    }

    // A rounded border is drawn for text-on-off, on, action or Borders buttons. Its corner radius
    // is 14 px when the height is under 30 px, otherwise 20. Action buttons get a blue border; the
    // rest get the faint grey.
    if (textOnOff || on || action || flag (button, zod::gui::sBordersIdentifier))
    {
        g.setColour (action ? colors::sidebarBlue : colors::transparentGreyLines);
        g.drawRoundedRectangle ((float) area.getX() + 1.0f, (float) area.getY() + 1.0f, (float) juce::jmax (area.getWidth() - 2, 0),
                                (float) juce::jmax (area.getHeight() - 2, 0), area.getHeight() < 30 ? 14.0f : 20.0f, 1.0f);
    }

    // Text is blue when the button is enabled and is on, text-on-off or action; otherwise grey,
    // dimmed to 30 % when disabled.
    g.setColour (enabled && (on || textOnOff || action) ? colors::sidebarBlue
                                                        : colors::greyLinesButtons.withMultipliedAlpha (enabled ? 1.0f : 0.3f));
    g.setFont (getLabelsFont());
    g.drawText (text, area, juce::Justification::centred, false);
}

void CreativeLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    // The "6" button is a plain disc.
    if (button.getButtonText() == "6")
    {
        const auto b = button.getLocalBounds().toFloat();
        g.setColour (button.findColour (juce::TextButton::buttonColourId));
        g.fillEllipse (b);
        g.setColour (juce::Colours::black);
        g.drawEllipse (b, 2.0f);
        return;
    }
    // Every other text button keeps the LookAndFeel_V2 text drawing.
    juce::LookAndFeel_V2::drawButtonText (g, button, highlighted, down);
}

void CreativeLookAndFeel::drawImageButton (juce::Graphics& g, juce::Image* image, int, int, int, int,
                                           const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton& button)
{
    if (image == nullptr || ! image->isValid())
        return;

    // Every image button of the editor sets "ScaleFactor"; without one the image keeps its size.
    auto scale = (float) numberProperty (button, zod::gui::sScaleFactorIdentifier, 1.0);
    if (scale <= 0.0f)
        scale = 1.0f;

    const auto b = button.getLocalBounds();
    // Worked: an image at 0,0, 100 × 60, with scale 0.5 on a 40 × 40 button is scaled about (50,
    // 30) to 25..75 × 15..45. It is then moved by (-30, -10) to -5..45 × 5..35, centred on (20,
    // 20). The halves are integer divisions.
    const auto i = image->getBounds();
    // Scaled about its own centre, then centred on the button.
    const auto transform = juce::AffineTransform::scale (scale, scale, (float) (i.getX() + i.getWidth() / 2), (float) (i.getY() + i.getHeight() / 2))
                               .translated ((float) (b.getX() + b.getWidth() / 2 - i.getX() - i.getWidth() / 2),
                                            (float) (b.getY() + b.getHeight() / 2 - i.getY() - i.getHeight() / 2));

    // A non-opaque overlay lets the image itself show at imageOpacity; a non-transparent overlay
    // paints its colour through the image's alpha. A partly transparent overlay does both, with
    // the tint drawn over the image.
    if (! overlayColour.isOpaque())
    {
        g.setOpacity (imageOpacity);
        g.drawImageTransformed (*image, transform, false);
    }
    if (! overlayColour.isTransparent())
    {
        g.setColour (overlayColour);
        g.drawImageTransformed (*image, transform, true);
    }
}

//==============================================================================
// Sliders and knobs.

juce::Slider::SliderLayout CreativeLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    // Only the two-value and hexagon sliders narrow sliderBounds. The rotary cases keep the full
    // bounds and only place a text box; for any other slider the text box bounds stay empty.
    const auto b = slider.getLocalBounds();
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = b;

    const bool hasTextBox = slider.getTextBoxPosition() != juce::Slider::NoTextBox;
    // Two-value sliders lose 8 px on each side and hexagon sliders 12, more than the 6-px and
    // 10-px radii of their thumbs.
    if (slider.isTwoValue())
        layout.sliderBounds = { b.getX() + twoValueSliderInset, b.getY(), juce::jmax (b.getWidth() - 2 * twoValueSliderInset, 0), b.getHeight() };
    else if (flag (slider, sHexagonSliderIdentifier))
        layout.sliderBounds = { b.getX() + hexagonSliderInset, b.getY(), juce::jmax (b.getWidth() - 2 * hexagonSliderInset, 0), b.getHeight() };
    else if (isMainRotarySlider (slider) && hasTextBox)
    {
        // The main rotary text box is 16 px tall and ends 4 px above the bottom; for example,
        // height 60 gives a box at y 40..56.
        const int h = juce::jmax (b.getHeight(), 4) - 4;
        const int t = juce::jmin (h, 16);
        layout.textBoxBounds = { b.getX(), b.getY() + h - t, b.getWidth(), t };
    }
    else if (flag (slider, zod::gui::sTextRotarySliderIdentifier) && hasTextBox)
        layout.textBoxBounds = { b.getX(), b.getY(), b.getWidth(), juce::jmax (b.getHeight() - 24, 0) };
    else if (flag (slider, sModulationTextRotarySliderIdentifier) && hasTextBox)
        layout.textBoxBounds = { b.getX(), b.getY(), b.getWidth(), juce::jmax (b.getHeight(), 4) - 4 };

    return layout;
}

// The title and bottom trim apply to the two-value styles, which draw in the reduced area. The
// single-value path receives the rectangle exactly as passed.
void CreativeLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    juce::Rectangle<int> area (x, y, width, height);
    if (flag (slider, zod::gui::sDisplayNameIdentifier))
        drawComponentTitle (g, &slider, area, {}, false);
    trimBottom (area);
    area = area.reduced (1);

    if (slider.isTwoValue())
    {
        if (flag (slider, sCrossoverIdentifier))
            drawCrossoverSlider (g, area.getX(), area.getY(), area.getWidth(), area.getHeight(), sliderPos, minSliderPos, maxSliderPos, style, slider);
        else
            drawTrimSlider (g, area.getX(), area.getY(), area.getWidth(), area.getHeight(), sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // The single thumb is filled with the slider's backgroundColourId.
    drawLinearSliderInternal (g, x, y, width, height, sliderPos, slider, slider.findColour (juce::Slider::backgroundColourId));
}

// Draws the optional hexagon track, then the 20-px thumb centred at sliderPos on the track's
// middle line. The outline is blue unless the Active property is false.
void CreativeLookAndFeel::drawLinearSliderInternal (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                    juce::Slider& slider, juce::Colour thumbFill)
{
    const auto [start, end] = trackEnds (slider, x, y, width, height);

    if (flag (slider, sHexagonSliderIdentifier) && ! flag (slider, zod::gui::sShouldNotDisplayTrackIdentifier))
    {
        // Static, so the colour is read once, on first use.
        static const auto trackColour = whiteAt (0.3f);
        juce::Path track;
        track.startNewSubPath (start);
        track.lineTo (end);
        // The track fades in from 10 % of its colour at the start to full strength 80 px further
        // along x.
        g.setGradientFill (juce::ColourGradient (trackColour.withMultipliedAlpha (0.1f), start, trackColour,
                                                 { start.x + hexagonTrackGradientLength, start.y }, false));
        g.strokePath (track, { 1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square });
    }

    const auto centre = slider.isHorizontal() ? juce::Point<float> (sliderPos, (float) y + (float) height / 2.0f)
                                              : juce::Point<float> ((float) x + (float) width / 2.0f, sliderPos);
    const auto thumb = juce::Rectangle<float> (linearThumbDiameter, linearThumbDiameter).withCentre (centre);
    g.setColour (thumbFill);
    g.fillEllipse (thumb);
    g.setColour (flag (slider, zod::gui::sActiveIdentifier, true) ? colors::sidebarBlue : juce::Colours::black.withAlpha (0.1f));
    g.drawEllipse (thumb, 2.0f);
}

// Two-value crossover: a faint 2-px track, then two range thumbs. The thumbs follow modulated
// positions when the slider has modulation-meter children.
void CreativeLookAndFeel::drawCrossoverSlider (juce::Graphics& g, int x, int y, int width, int height, float, float minSliderPos,
                                               float maxSliderPos, juce::Slider::SliderStyle, const juce::Slider& slider)
{
    const auto [start, end] = trackEnds (slider, x, y, width, height);
    g.setColour (whiteAt (0.2f));
    strokeLine (g, start, end, 2.0f);

    float positions[] = { minSliderPos, maxSliderPos };
    // The first two children hold the thumbs' modulation; their meter value encodes the modulated position.
    if (slider.getNumChildComponents() >= 2)
    {
        // lo and hi are the track's extent along its axis; the modulated positions are clamped to
        // them.
        const float lo = slider.isHorizontal() ? (float) x : (float) y;
        const float hi = slider.isHorizontal() ? (float) (x + width) : (float) (y + height);
        for (int i = 0; i < 2; ++i)
        {
            const auto& child = *slider.getChildComponent (i);
            if (! flag (child, ModulationMeterManager::sModMeterIdentifier))
                continue;
            // Worked: with x 10 and width 200, meter value 0.75 gives 10 + 200 × 0.5 = 110, 0.5
            // gives the start at 10, and 1 gives the end at 210. A value of 0 would give -190 and
            // is clamped to 10.
            const auto value = (float) numberProperty (child, RotaryKnobMeterManager::sMeterValueIdentifier, 0.0);
            // A fresh assignment reads 0 until the first meter refresh: keep the thumb on its track.
            positions[i] = juce::jlimit (lo, hi, (float) x + (float) width * (2.0f * value - 1.0f));
        }
    }

    // Thumb centres are built from the position along the axis and the middle of width or height,
    // without adding x or y.
    const auto centreOf = [&slider, width, height] (float position)
    {
        return slider.isHorizontal() ? juce::Point<float> (position, (float) height / 2.0f)
                                     : juce::Point<float> ((float) width / 2.0f, position);
    };
    drawRangeThumbs (g, centreOf (positions[0]), centreOf (positions[1]), slider.findColour (juce::Slider::trackColourId));
}

// Trim range: an 8-px-tall rounded frame around the track (5 px above, 3 px below for a horizontal
// slider). Orange range thumbs are drawn only while the slider is enabled.
void CreativeLookAndFeel::drawTrimSlider (juce::Graphics& g, int x, int y, int width, int height, float, float minSliderPos,
                                          float maxSliderPos, juce::Slider::SliderStyle, const juce::Slider& slider)
{
    const auto [start, end] = trackEnds (slider, x, y, width, height);
    g.setColour (colors::greyLinesButtons);
    g.drawRoundedRectangle (juce::Rectangle<float> (juce::Point<float> (start.x, start.y - 5.0f), juce::Point<float> (end.x, end.y + 3.0f)),
                            4.0f, 1.0f);

    if (! slider.isEnabled())
        return;

    const auto centreOf = [&slider, width, height] (float position)
    {
        return slider.isHorizontal() ? juce::Point<float> (position, (float) height / 2.0f)
                                     : juce::Point<float> ((float) width / 2.0f, position);
    };
    drawRangeThumbs (g, centreOf (minSliderPos), centreOf (maxSliderPos), colors::otherOrange);
}

void CreativeLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float startAngle, float endAngle, juce::Slider& slider)
{
    if (flag (slider, zod::gui::sTextRotarySliderIdentifier) || flag (slider, sModulationTextRotarySliderIdentifier))
        drawTextRotarySlider (g, x, y, width, height, sliderPos, startAngle, endAngle, slider);
    else
        drawHMainRotarySlider (g, x, y, width, height, sliderPos, startAngle, endAngle, slider);
}

// Two variants. The text-rotary style is a rounded box with the value in blue and an up/down arrow
// on hover. The modulation-text-rotary style is the value with a smaller unit and a faint frame on
// hover. In both, the value text is drawn only when there is no text box, since the text box shows
// it otherwise.
void CreativeLookAndFeel::drawTextRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                                juce::Slider& slider)
{
    const bool hasTextBox = slider.getTextBoxPosition() != juce::Slider::NoTextBox;
    const auto valueText = slider.getTextFromValue (slider.getValue());

    if (flag (slider, zod::gui::sTextRotarySliderIdentifier))
    {
        juce::Rectangle<int> area (x, y, width, height);
        if (flag (slider, zod::gui::sDisplayNameIdentifier))
            drawComponentTitle (g, &slider, area, {}, false);
        trimBottom (area);
        area = area.reduced (1);

        g.setColour (colors::transparentGreyLines);
        g.drawRoundedRectangle (area.toFloat(), 20.0f, 1.0f);

        if (! hasTextBox)
        {
            g.setColour (slider.isEnabled() ? colors::sidebarBlue : whiteAt (0.3f));
            g.setFont (getLabelsMButtonsFont());
            g.drawText (valueText, area, juce::Justification::centred, false);
        }

        if (slider.isMouseOverOrDragging (false))
            if (auto* arrows = getDrawable (DrawableHolder::arrowUpDownBis))
            {
                const auto a = area.toFloat();
                // The arrows sit in the rightmost 8 px of the area inset by 11.5 px, vertically
                // centred, in an 8 × 11.47 box.
                const juce::Rectangle<float> inner (a.getX() + 11.5f, a.getY() + 11.5f, juce::jmax (a.getWidth() - 23.0f, 0.0f),
                                                    juce::jmax (a.getHeight() - 23.0f, 0.0f));
                const auto strip = inner.withTrimmedLeft (inner.getWidth() - juce::jmin (inner.getWidth(), 8.0f));
                const auto box = juce::Rectangle<float> (8.0f, 11.47f).withCentre ({ strip.getCentreX(), inner.getCentreY() });
                arrows->drawWithin (g, box, juce::RectanglePlacement::centred, 1.0f);
            }
        return;
    }

    // Value with a smaller unit.
    const auto colour = whiteAt (0.9f);
    const auto font = getLabelsFont();
    if (! hasTextBox)
    {
        const auto [number, unit] = splitValueAndUnit (valueText);
        juce::AttributedString text;
        text.setJustification (juce::Justification::centred);
        text.append (number, font, colour);
        // The unit is drawn 4 px shorter than the number, for example "440" at the labels height
        // and "Hz" 4 px smaller, both centred together as one line.
        text.append (unit, font.withHeight (font.getHeight() - 4.0f), colour);
        text.draw (g, juce::Rectangle<int> (x, y, width, height).toFloat());
    }

    if (slider.isMouseOverOrDragging (false))
    {
        if (auto* arrows = getDrawable (DrawableHolder::arrowsUpDown))
        {
            // The arrows are centred in the rightmost 7 px of the area, inset 1 px at the sides
            // and 3 px vertically, inside a 7 × 11 box.
            const juce::Rectangle<float> inner ((float) x + 1.0f, (float) y + 3.0f, (float) juce::jmax (width - 2, 0),
                                                (float) juce::jmax (height - 6, 0));
            const auto strip = inner.withTrimmedLeft (inner.getWidth() - juce::jmin (inner.getWidth(), 7.0f));
            arrows->drawWithin (g, juce::Rectangle<float> (7.0f, 11.0f).withCentre ({ strip.getCentreX(), inner.getCentreY() }),
                                juce::RectanglePlacement::centred, 1.0f);
        }
        g.setColour (juce::Colours::black.withAlpha (0.1f));
        g.drawRect (x, y, width, height, 1);
    }
}

// Main knob: an optional modulation-range arc, the outline arc, the value arc and, when assigned,
// the modulator mark in the middle.
void CreativeLookAndFeel::drawHMainRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                 float startAngle, float endAngle, juce::Slider& slider)
{
    const bool large = flag (slider, sLargeIdentifier);
    if (flag (slider, ModulationMeterManager::sModMeterIdentifier))
    {
        // The modulated position; a fresh assignment writes 0, which would draw the arc backwards.
        const auto meter = (float) numberProperty (slider, RotaryKnobMeterManager::sMeterValueIdentifier, 0.0);
        // Worked: meter 0.75 gives 0.5, meter 0.5 gives 0, meter 1 gives 1; anything under 0.5
        // clamps to 0.
        sliderPos = juce::jlimit (0.0f, 1.0f, (meter - 0.5f) * 2.0f);
    }
    const bool hasMod = flag (slider, ModulationMeterManager::sModMeterIdentifier);
    const float range = endAngle - startAngle;

    // 4 px are kept free at the bottom. The title strip comes off this area, and the knob box is
    // placed at the top centre of what remains.
    juce::Rectangle<int> area (x, y, width, juce::jmax (height - 4, 0));
    const bool hovering = slider.isMouseOverOrDragging (true);
    const auto label = hovering ? slider.getTextFromValue (slider.getValue()) : juce::String();

    // An empty label makes drawComponentTitleExternal fall back to the knob's name, so the strip
    // shows the name normally and the value while hovered. Large knobs show the title only while
    // they have the Hovered property.
    if ((! large || flag (slider, zod::gui::sHoveredIdentifier)) && slider.getTextBoxPosition() == juce::Slider::NoTextBox)
        drawComponentTitle (g, &slider, area, label, false);

    const int s = large ? largeKnobSize : smallKnobSize;
    const auto box = juce::RectanglePlacement (juce::RectanglePlacement::xMid | juce::RectanglePlacement::yTop
                                               | juce::RectanglePlacement::doNotResize)
                         .appliedTo (juce::Rectangle<float> ((float) s, (float) s), area.toFloat());
    const auto centre = box.getCentre();
    // The radius keeps half of a 2-px stroke inside the box: 36 px gives 18 - 1 = 17, and 56 px
    // gives 28 - 1 = 27.
    const float radius = (float) s / 2.0f - juce::jmin ((float) s / 4.0f, 2.0f) / 2.0f;

    const auto outline = slider.findColour (juce::Slider::rotarySliderOutlineColourId);
    const auto fill = zod::gui::isEnabled (slider) ? slider.findColour (juce::Slider::rotarySliderFillColourId) : whiteAt (0.5f);

    if (hasMod)
    {
        const auto lo = (float) numberProperty (slider, zod::gui::sMinIdentifier, -1.0);
        const auto hi = (float) numberProperty (slider, zod::gui::sMaxIdentifier, -1.0);
        g.setColour (whiteAt (0.4f));
        // The Min and Max properties are fractions of the angle range. The arc sits 4 px inside
        // the outline, on an integer radius of 13 or 23 px.
        strokeArc (g, centre, (float) (int) (radius - 4.0f), startAngle + lo * range, startAngle + hi * range, 2.0f);
    }

    g.setColour (outline);
    strokeArc (g, centre, radius, startAngle, endAngle, 1.0f);

    // Large knobs draw a 3-px value arc 1.5 px inside the outline. Small knobs draw a 2-px arc on
    // the outline, with a 10 % copy offset by (-1.5, 2) underneath.
    const float valueRadius = large ? radius - 1.5f : radius;
    const float valueAngle = startAngle + sliderPos * range;
    if (! large)
    {
        g.setColour (fill.withAlpha (0.1f));
        strokeArc (g, centre.translated (-1.5f, 2.0f), valueRadius, startAngle, valueAngle, 2.0f);
    }
    g.setColour (fill);
    strokeArc (g, centre, valueRadius, startAngle, valueAngle, large ? 3.0f : 2.0f);

    // The modulator that drives the knob.
    const int assignation = (int) numberProperty (slider, zod::gui::sAssignationIdentifier, 0.0);
    const int selected = (int) numberProperty (slider, sSelectedModulatorIdentifier, 0.0);
    if (assignation == 0)
        return;

    // Mark alpha is 0.3 when disabled, 1 when the assignation is the selected modulator, and 0.5
    // otherwise.
    const float alpha = ! zod::gui::isEnabled (slider) ? 0.3f : (assignation == selected ? 1.0f : 0.5f);
    if (assignation == followerAssignation)
    {
        // The waveform mark is inset 5 px into the knob box; the purple variant is used while
        // hovering.
        if (auto* mark = getDrawable (hovering ? DrawableHolder::centerReactiveWaveformPurple : DrawableHolder::centerReactiveWaveform))
            mark->drawWithin (g, { box.getX() + 5.0f, box.getY() + 5.0f, (float) juce::jmax (s - 10, 0), (float) juce::jmax (s - 10, 0) },
                              juce::RectanglePlacement::centred, alpha);
        return;
    }

    g.setColour ((slider.isMouseOverOrDragging (false) ? colors::sidebarBlue : colors::mainControl).withAlpha (alpha));
    g.setFont (getAlmoni().withPointHeight (modulatorMarkPointHeight));
    // Other assignations draw their number, fitted on one line into the knob box and raised 2 px.
    g.drawFittedText (juce::String (assignation), juce::roundToInt (box.getX()), juce::roundToInt (box.getY()) - 2, s, s,
                      juce::Justification::centred, 1, 0.0f);
}

// The Slider that asks for the label owns it. Text-rotary styles get a TextSliderLabel, which
// removes the text box after editing; other sliders get the V2 label. Name and tooltip are copied
// from the slider, so the label's tooltip carries the same name that
// CustomToolTipWindow::decorateTip puts in the title.
juce::Label* CreativeLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    const bool textRotary = flag (slider, zod::gui::sTextRotarySliderIdentifier);
    juce::Label* label = textRotary || flag (slider, sModulationTextRotarySliderIdentifier)
                             ? new TextSliderLabel (slider)
                             : juce::LookAndFeel_V2::createSliderTextBox (slider);

    // Marks the label as a slider text box for any code that reads sSliderTextBoxIdentifier.
    label->getProperties().set (sSliderTextBoxIdentifier, true);
    // The label creates its editor only when editing starts, so the editor's justification is set
    // each time it appears.
    label->onEditorShow = [label]
    {
        if (auto* editor = label->getCurrentTextEditor())
            editor->setJustification (juce::Justification::centred);
    };
    label->setFont (getLabelsFont());
    label->setName (slider.getName());
    label->setTooltip (slider.getTooltip());

    // Every outline, background and highlight is transparent, so only the text is drawn.
    const juce::Colour transparent;
    label->setColour (juce::Label::textColourId, colors::greyLinesButtons);
    label->setColour (juce::Label::textWhenEditingColourId, juce::Colours::black.withAlpha (0.7f));
    label->setColour (juce::Label::outlineColourId, transparent);
    label->setColour (juce::Label::outlineWhenEditingColourId, transparent);
    label->setColour (juce::Label::backgroundWhenEditingColourId, transparent);
    label->setColour (juce::Label::backgroundColourId, transparent);
    label->setColour (juce::TextEditor::outlineColourId, transparent);
    label->setColour (juce::TextEditor::focusedOutlineColourId, transparent);
    label->setColour (juce::TextEditor::highlightColourId, transparent);
    label->setJustificationType (juce::Justification::centred);
    label->setBorderSize ({ 0, 0, 0, 0 });

    // Text-rotary text boxes replace the grey with blue and use the semi-bold font.
    if (textRotary)
    {
        label->setColour (juce::Label::textColourId, colors::sidebarBlue);
        label->setColour (juce::Label::textWhenEditingColourId, colors::sidebarBlue);
        label->setFont (getLabelsMButtonsFont());
    }
    return label;
}

//==============================================================================
// Menus, combo boxes, labels, text editors, tooltips, frames.

void CreativeLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // Fills the whole menu area with a rounded rectangle of 12-px corners.
    g.setColour (colors::greyBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, menuCorner);
}

void CreativeLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options&)
{
    // The menu options are not used; both overloads draw the same background.
    drawPopupMenuBackground (g, width, height);
}

void CreativeLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool, bool isHighlighted,
                                             bool isTicked, bool, const juce::String& text, const juce::String&,
                                             const juce::Drawable*, const juce::Colour*)
{
    // Only the text: no highlight, separator, tick, arrow, shortcut or icon.
    g.setFont (getLabelsMButtonsFont());
    // Ticked or highlighted items are drawn in blue text.
    g.setColour (isTicked || isHighlighted ? colors::sidebarBlue : colors::mainControl);
    g.drawFittedText (text, area.getX() + menuTextIndent, area.getY(), juce::jmax (area.getWidth() - menuTextIndent, 0), area.getHeight(),
                      juce::Justification::centredLeft, 0, 0.0f);
}

void CreativeLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                                int& idealWidth, int& idealHeight, const juce::PopupMenu::Options& options)
{
    // The two mouse items get a fixed 160 × 40 size, matching the icon rows that DrawPopUpMenuLnF
    // draws for them.
    if (text == "Mouse On" || text == "Mouse Off")
    {
        idealWidth = 160;
        idealHeight = 40;
        return;
    }
    juce::LookAndFeel_V2::getIdealPopupMenuItemSizeWithOptions (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight, options);
}

// No border, so the items reach the edge of the rounded background.
int CreativeLookAndFeel::getPopupMenuBorderSize() { return 0; }

// The outline and chevron turn blue while the box is pressed. A box with a display name draws its
// title and a chevron near the top right of the outline; any other box draws a chevron at the
// right of a 2-px-inset outline.
void CreativeLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int, juce::ComboBox& box)
{
    const auto outline = isButtonDown ? colors::sidebarBlue : colors::transparentGreyLines;
    const auto arrow = isButtonDown ? colors::sidebarBlue : colors::greyLinesButtons;
    juce::Path chevron;

    if (flag (box, zod::gui::sDisplayNameIdentifier))
    {
        juce::Rectangle<int> area (0, 0, width, height);
        drawComponentTitle (g, &box, area, {}, false);
        trimBottom (area);
        area = area.reduced (1);
        g.setColour (outline);
        g.drawRoundedRectangle (area.toFloat(), 20.0f, 1.0f);

        // The chevron runs from (r-16, t+16) down to (r-22, t+22) and back up to (r-28, t+16): a V
        // 12 px wide and 6 px deep.
        const auto r = (float) area.getRight(), t = (float) area.getY();
        chevron.startNewSubPath (r - 16.0f, t + 16.0f);
        chevron.lineTo (r - 22.0f, t + 22.0f);
        chevron.lineTo (r - 28.0f, t + 16.0f);
    }
    else
    {
        const juce::Rectangle<int> inner (2, 2, juce::jmax (width - 4, 0), juce::jmax (height - 4, 0));
        g.setColour (outline);
        g.drawRoundedRectangle (inner.toFloat(), 20.0f, 1.0f);

        // Worked for width 104: the inner width is 100, rest is 83 and sw is 10. The chevron
        // starts at x 74.5 and ends at 85.5, 16.5 px before the right edge. Vertically it is
        // centred as a 6-px-tall shape, then moved down 1 px.
        const int rest = inner.getWidth() - juce::jmin (inner.getWidth(), 17);
        const int sw = juce::jmin (rest, 10);
        const juce::Point<float> p ((float) (inner.getX() + rest - sw) + (float) (sw - 11) / 2.0f,
                                    (float) inner.getY() + (float) (inner.getHeight() - 6) / 2.0f + 1.0f);
        chevron.startNewSubPath (p);
        chevron.lineTo (p.x + 5.5f, p.y + 6.0f);
        chevron.lineTo (p.x + 11.0f, p.y);
    }

    g.setColour (arrow);
    g.strokePath (chevron, roundStroke (2.0f));
}

void CreativeLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Called when the combo box lays out its label. Named boxes get a blue label that stops 31 px
    // short of the right edge and 22 px short of the bottom, above the title strip. Other boxes
    // get a grey label that stops 20 px short of the right edge, inset 2 px top and bottom.
    label.setFont (getLabelsMButtonsFont());
    label.setJustificationType (juce::Justification::centred);

    const int w = box.getWidth(), h = box.getHeight();
    if (flag (box, zod::gui::sDisplayNameIdentifier))
    {
        label.setColour (juce::Label::textColourId, colors::sidebarBlue);
        label.setBounds (0, 0, juce::jmax (w - 31, 0), h - juce::jmin (h, 22));
        label.setName (box.getName());
    }
    else
    {
        label.setColour (juce::Label::textColourId, colors::greyLinesButtons);
        label.setBounds (0, 2, juce::jmax (w - 20, 0), juce::jmax (h - 4, 0));
    }
}

void CreativeLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The background fill is always drawn first. The label then draws either an outline only,
    // while an editor shows the text, or the fitted text and the outline, at half alpha when
    // disabled.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // A label counts as disabled when its panel is, even while the label itself is enabled.
    auto* parent = label.getParentComponent();
    const bool enabled = label.isEnabled() && (parent == nullptr || zod::gui::isEnabled (*parent));

    if (label.isBeingEdited())
    {
        if (enabled)
            g.setColour (label.findColour (juce::Label::outlineColourId));
        g.drawRect (label.getLocalBounds());
        return;
    }

    const float alpha = enabled ? 1.0f : 0.5f;
    const auto font = getLabelFont (label);
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    g.setFont (font);
    const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    // The line limit is how many font heights fit, at least 1; for example, a 40-px area with a
    // font 13 px high allows 3 lines.
    g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())), label.getMinimumHorizontalScale());
    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (label.getLocalBounds());
}

// Left empty, so text editors paint no background of their own.
void CreativeLookAndFeel::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&) {}

// A 1-px rounded outline in the editor's outline colour, which this scheme sets to transparent.
void CreativeLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 2.0f, 1.0f);
}

// Sizes a tooltip from the number of lines its description wraps to, then places it next to the
// pointer inside parentArea.
juce::Rectangle<int> CreativeLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                            juce::Rectangle<int> parentArea)
{
    juce::AttributedString description;
    description.append (tooltipDescription (tipText), tooltipDescriptionLayoutFont());
    juce::TextLayout layout;
    layout.createLayout (description, tooltipLayoutWidth);

    // Worked: two description lines give 138 + 2 × 18 = 174 px.
    const int h = tooltipBaseHeight + tooltipLineHeight * layout.getNumLines();
    const int px = parentArea.getX(), py = parentArea.getY(), pw = parentArea.getWidth(), ph = parentArea.getHeight();
    const int maxX = px + juce::jmax (pw, tooltipWidth) - tooltipWidth;
    const int maxY = py + juce::jmax (ph - h, 0);
    const auto fits = [&] (juce::Point<int> p)
    {
        return pw >= tooltipWidth && h <= ph && p.x >= px && p.x <= maxX && p.y >= py && p.y <= maxY;
    };

    const int sx = screenPos.x, sy = screenPos.y;
    juce::Point<int> position;
    bool placed = false;
    // Candidates, where the first fit wins: right of the pointer and vertically centred; left of
    // it and vertically centred; then right of it with the tooltip's bottom at the pointer. A fit
    // needs the whole tooltip inside the parent area.
    for (auto candidate : { juce::Point<int> (sx, sy - h / 2), juce::Point<int> (sx - tooltipWidth, sy - h / 2), juce::Point<int> (sx, sy - h) })
        if (fits (candidate))
        {
            position = candidate;
            placed = true;
            break;
        }

    if (! placed)
    {
        // Clamped, the lower bound winning when the range is empty.
        position = { juce::jmax (px, juce::jmin (sx - tooltipWidth, maxX)), juce::jmax (py, juce::jmin (sy, maxY)) };
    }
    // Worked: with a parent at 0,0, 1000 × 600, the pointer at (900, 300) and height 174, maxX is
    // 610, so (900, 213) is rejected and (510, 213) fits; the tip opens to the left. The width and
    // height never exceed the parent area.
    return { position.x, position.y, juce::jmin (pw, tooltipWidth), juce::jmin (h, ph) };
}

// Draws inside a 35-px transparent margin: an outline, three stacked translucent fills, the title
// on one line, then the wrapped description.
void CreativeLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> panel ((float) tooltipMargin, (float) tooltipMargin, (float) juce::jmax (width - 2 * tooltipMargin, 0),
                                        (float) juce::jmax (height - 2 * tooltipMargin, 0));
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.drawRoundedRectangle (panel, 4.0f, 1.0f);
    // The fills are stacked in this order, each painted over the previous one.
    for (auto fill : { colors::greyBackground, colors::dropShadowColor3, juce::Colours::white.withAlpha (0.2f) })
    {
        g.setColour (fill);
        g.fillRoundedRectangle (panel, 4.0f);
    }

    const float origin = (float) (tooltipMargin + tooltipTextInset);
    const float wt = juce::jmax (panel.getWidth() - 2.0f * tooltipTextInset, 0.0f);
    const float ht = juce::jmax (panel.getHeight() - 2.0f * tooltipTextInset, 0.0f);
    // A title row of up to 16 px, a gap of up to 12, and the rest for the description. For
    // example, a 174-px tooltip leaves a 104-px panel, 64 px inside the text inset, split as 16 +
    // 12 + 36.
    const float t = juce::jmin (ht, 16.0f);
    const float gap = juce::jmin (ht - t, 12.0f);
    const float hd = ht - t - gap;

    g.setColour (colors::mainControl);
    g.setFont (tooltipTitleFont());
    g.drawFittedText (tooltipTitle (text), juce::Rectangle<float> (origin, origin, wt, t).toNearestInt(),
                      juce::Justification::centredLeft, 1, 0.0f);

    juce::AttributedString description;
    description.append (tooltipDescription (text), tooltipDescriptionFont(), colors::mainControl);
    description.setLineSpacing (0.0f);
    description.setJustification (juce::Justification::centredLeft);
    juce::TextLayout layout;
    layout.createLayout (description, wt, hd);
    layout.draw (g, { origin, origin + t + gap, wt, hd });
}

// Draws the resize frame only when there is a border: a dashed 1-px rectangle inset 10 px, 5 on
// and 5 off, with 8-px handles centred on its corners. Each handle starts 4 px before its corner.
void CreativeLookAndFeel::drawResizableFrame (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border)
{
    if (border.isEmpty())
        return;

    const float fw = (float) juce::jmax (w - 20, 0), fh = (float) juce::jmax (h - 20, 0);
    juce::Path frame, dashed;
    frame.addRectangle (10.0f, 10.0f, fw, fh);
    const float dashes[] = { 5.0f, 5.0f };
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, frame, dashes, 2);
    g.setColour (juce::Colours::white);
    g.fillPath (dashed);

    for (auto corner : { juce::Point<float> (6.0f, 6.0f), juce::Point<float> (fw + 6.0f, 6.0f), juce::Point<float> (6.0f, fh + 6.0f),
                         juce::Point<float> (fw + 6.0f, fh + 6.0f) })
    {
        const juce::Rectangle<float> handle (corner.x, corner.y, 8.0f, 8.0f);
        g.setColour (colors::white);
        g.fillRect (handle);
        g.setColour (juce::Colours::black);
        g.drawRect (handle, 1.0f);
    }
}

//==============================================================================
DrawPopUpMenuLnF::DrawPopUpMenuLnF (DrawableHolder* holder) : CreativeLookAndFeel (holder) {}

// A 20-px border around the menu; the background is inset by the same amount.
int DrawPopUpMenuLnF::getPopupMenuBorderSize() { return pathMenuBorder; }

// This menu draws no resize frame.
void DrawPopUpMenuLnF::drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&) {}

void DrawPopUpMenuLnF::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options&)
{
    g.setColour (pathMenuFill);
    g.fillRoundedRectangle ((float) pathMenuBorder, (float) pathMenuBorder, (float) juce::jmax (width - 2 * pathMenuBorder, 0),
                            (float) juce::jmax (height - 2 * pathMenuBorder, 0), menuCorner);
}

// Icon rows for the bordered menu: the text starts 42 px in and loses 62 px of width in total, and
// the two mouse items are led by their icon.
void DrawPopUpMenuLnF::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                                     const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&)
{
    const int cut = juce::jmin (area.getHeight(), 10);
    const int x = area.getX() + 42;
    // Worked: an item 200 px wide gives w = 160 - 22 = 138; an item narrower than 62 px gives a
    // width of 0.
    const int w = juce::jmax (area.getWidth() - 40, 22) - 22;
    // The first item is pushed down, the others up, so the two sit apart from the menu's rounded ends.
    const int y = item.itemID == 1 ? area.getY() + cut : area.getY();
    // Each item loses up to 10 px of height: the first item keeps its bottom and the others keep
    // their top. A 40-px row gives y+10..y+40 for item 1 and y..y+30 for the rest.
    const int h = area.getHeight() - cut;
    const bool lit = item.isTicked || isHighlighted;

    // Only the "Mouse On" and "Mouse Off" items look up an icon, using the lit variant while
    // ticked or highlighted. Without an icon, an item keeps the full text area.
    int icon = -1;
    if (item.text == "Mouse On")
        icon = lit ? DrawableHolder::mouseClickedOn : DrawableHolder::mouseClicked;
    else if (item.text == "Mouse Off")
        icon = lit ? DrawableHolder::mouseNotClickedOn : DrawableHolder::mouseNotClicked;

    juce::Rectangle<int> textArea (x, y, w, h);
    if (auto* drawable = getDrawable (icon))
    {
        // The 20-px icon column and 8-px gap shrink when w is smaller. The icon is stretched to 20
        // × 20, centred on that column and vertically in the row.
        const int iw = juce::jmin (w, 20);
        const int gap = juce::jmin (w - iw, 8);
        drawable->drawWithin (g, juce::Rectangle<float> ((float) x - (float) (20 - iw) / 2.0f, (float) y + (float) (h - 20) / 2.0f, 20.0f, 20.0f),
                              juce::RectanglePlacement::stretchToFit, 1.0f);
        textArea = { x + iw + gap, y, w - iw - gap, h };
    }

    g.setFont (getLabelsMButtonsFont());
    // Ticked items are full blue; items that are only highlighted are half-alpha blue.
    g.setColour (item.isTicked ? colors::sidebarBlue : (isHighlighted ? colors::sidebarBlue.withAlpha (0.5f) : colors::mainControl));
    g.drawText (item.text, textArea, juce::Justification::centredLeft, false);
}

//==============================================================================
TextSliderLabel::TextSliderLabel (juce::Slider& s) : juce::Label ({}, {}), slider (s) {}

void TextSliderLabel::textEditorReturnKeyPressed (juce::TextEditor& textEditor)
{
    // After the base Label handling, each way out of editing (return, escape or lost focus)
    // removes the slider's text box.
    juce::Label::textEditorReturnKeyPressed (textEditor);
    hideTextBoxLater();
}

void TextSliderLabel::textEditorEscapeKeyPressed (juce::TextEditor& textEditor)
{
    juce::Label::textEditorEscapeKeyPressed (textEditor);
    hideTextBoxLater();
}

void TextSliderLabel::textEditorFocusLost (juce::TextEditor& textEditor)
{
    juce::Label::textEditorFocusLost (textEditor);
    hideTextBoxLater();
}

void TextSliderLabel::hideTextBoxLater()
{
    // Deferred because setting NoTextBox makes the slider drop its text box, which is this label,
    // while the label's editor callback is still running. The SafePointer skips the call if the
    // slider has been deleted by then.
    juce::Component::SafePointer<juce::Slider> target (&slider);
    juce::MessageManager::callAsync ([target]
    {
        if (auto* s = target.getComponent())
            s->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    });
}
