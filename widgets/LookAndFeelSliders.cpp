/*
 * Lays out and paints sliders and knobs. getSliderLayout narrows the drawing area or reserves
 * text-box space by slider kind. drawLinearSlider and drawRotarySlider each route to one style
 * routine by component properties. Modulation state is read from properties on the slider or its
 * children: meter value, min, max, assignation and selected modulator. createSliderTextBox builds
 * the editable value label, giving the text-rotary kinds their own label type.
 */
#include "widgets/CreativeLookAndFeel.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "widgets/Fonts.h"
#include "widgets/LookAndFeelDrawing.h"
#include "widgets/TextSliderLabel.h"

namespace
{
// Sliders.
constexpr int twoValueSliderInset = 8;
// Inset on each side of hexagon sliders, applied in getSliderLayout.
constexpr int hexagonSliderInset = 12;
// Diameter of both thumbs of two-value sliders.
constexpr float rangeThumbDiameter = 12.0f;
// The hexagon track fades from 10% to full over its first 80 px, then stays full.
constexpr float hexagonTrackGradientLength = 80.0f;
constexpr int smallKnobSize = 36;
constexpr int largeKnobSize = 56;
constexpr float modulatorMarkPointHeight = 22.0f;
// This assignation number is drawn as a waveform icon instead of a digit.
constexpr int followerAssignation = 7;

// A single line with rounded ends.
void strokeLine (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, float thickness)
{
    juce::Path p;
    p.startNewSubPath (a);
    p.lineTo (b);
    g.strokePath (p, lnf::roundStroke (thickness));
}

// Angles are radians, clockwise from twelve o'clock, as in juce::Path::addCentredArc.
void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, lnf::roundStroke (thickness));
}

/** Track ends of a linear slider drawn in (x, y, w, h). */
std::pair<juce::Point<float>, juce::Point<float>> trackEnds (const juce::Slider& slider, int x, int y, int w, int h)
{
    // A horizontal track runs left to right through the vertical centre. A vertical one runs
    // bottom to top, so the first point is always the low end.
    const auto fx = (float) x, fy = (float) y, fw = (float) w, fh = (float) h;
    if (slider.isHorizontal())
        return { { fx, fy + fh / 2.0f }, { fx + fw, fy + fh / 2.0f } };
    return { { fx + fw / 2.0f, fy + fh }, { fx + fw / 2.0f, fy } };
}

// The line goes first so the white thumbs cover its ends.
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
} // namespace

//==============================================================================
// Sliders and knobs.

juce::Slider::SliderLayout CreativeLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    // sliderBounds start as the whole slider, and text-box bounds stay empty unless a case below
    // sets them.
    const auto b = slider.getLocalBounds();
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = b;

    const bool hasTextBox = slider.getTextBoxPosition() != juce::Slider::NoTextBox;
    if (slider.isTwoValue())
        layout.sliderBounds = { b.getX() + twoValueSliderInset, b.getY(), juce::jmax (b.getWidth() - 2 * twoValueSliderInset, 0), b.getHeight() };
    else if (lnf::flag (slider, sHexagonSliderIdentifier))
        layout.sliderBounds = { b.getX() + hexagonSliderInset, b.getY(), juce::jmax (b.getWidth() - 2 * hexagonSliderInset, 0), b.getHeight() };
    else if (isMainRotarySlider (slider) && hasTextBox)
    {
        // Main rotaries get a text strip up to 16 px high ending 4 px above the bottom. Height 60
        // gives a box at y + 40, 16 high.
        const int h = juce::jmax (b.getHeight(), 4) - 4;
        const int t = juce::jmin (h, 16);
        layout.textBoxBounds = { b.getX(), b.getY() + h - t, b.getWidth(), t };
    }
    else if (lnf::flag (slider, zod::gui::sTextRotarySliderIdentifier) && hasTextBox)
        layout.textBoxBounds = { b.getX(), b.getY(), b.getWidth(), juce::jmax (b.getHeight() - 24, 0) };
    else if (lnf::flag (slider, sModulationTextRotarySliderIdentifier) && hasTextBox)
        layout.textBoxBounds = { b.getX(), b.getY(), b.getWidth(), juce::jmax (b.getHeight(), 4) - 4 };

    return layout;
}

void CreativeLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    juce::Rectangle<int> area (x, y, width, height);
    if (lnf::flag (slider, zod::gui::sDisplayNameIdentifier))
        drawComponentTitle (g, &slider, area, {}, false);
    // Title and trim shape the area used only by the two-value styles below.
    lnf::trimBottom (area);
    area = area.reduced (1);

    if (slider.isTwoValue())
    {
        if (lnf::flag (slider, sCrossoverIdentifier))
            drawCrossoverSlider (g, area.getX(), area.getY(), area.getWidth(), area.getHeight(), sliderPos, minSliderPos, maxSliderPos, style, slider);
        else
            drawTrimSlider (g, area.getX(), area.getY(), area.getWidth(), area.getHeight(), sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    drawLinearSliderInternal (g, x, y, width, height, sliderPos, slider, slider.findColour (juce::Slider::backgroundColourId));
}

// Draws an optional hexagon track, then the thumb centred at sliderPos along the track.
void CreativeLookAndFeel::drawLinearSliderInternal (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                    juce::Slider& slider, juce::Colour thumbFill)
{
    const auto [start, end] = trackEnds (slider, x, y, width, height);

    if (lnf::flag (slider, sHexagonSliderIdentifier) && ! lnf::flag (slider, zod::gui::sShouldNotDisplayTrackIdentifier))
    {
        // Static, so the colour is computed once for all sliders.
        static const auto trackColour = lnf::whiteAt (0.3f);
        juce::Path track;
        track.startNewSubPath (start);
        track.lineTo (end);
        g.setGradientFill (juce::ColourGradient (trackColour.withMultipliedAlpha (0.1f), start, trackColour,
                                                 { start.x + hexagonTrackGradientLength, start.y }, false));
        g.strokePath (track, { 1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square });
    }

    const auto centre = slider.isHorizontal() ? juce::Point<float> (sliderPos, (float) y + (float) height / 2.0f)
                                              : juce::Point<float> ((float) x + (float) width / 2.0f, sliderPos);
    const auto thumb = juce::Rectangle<float> (CreativeLookAndFeel::linearThumbDiameter, CreativeLookAndFeel::linearThumbDiameter).withCentre (centre);
    g.setColour (thumbFill);
    g.fillEllipse (thumb);
    // The ring is blue unless the active property is explicitly false.
    g.setColour (lnf::flag (slider, zod::gui::sActiveIdentifier, true) ? colors::sidebarBlue : juce::Colours::black.withAlpha (0.1f));
    g.drawEllipse (thumb, 2.0f);
}

// Two-value slider whose thumbs can follow modulated positions from the first two children.
void CreativeLookAndFeel::drawCrossoverSlider (juce::Graphics& g, int x, int y, int width, int height, float, float minSliderPos,
                                               float maxSliderPos, juce::Slider::SliderStyle, const juce::Slider& slider)
{
    const auto [start, end] = trackEnds (slider, x, y, width, height);
    g.setColour (lnf::whiteAt (0.2f));
    strokeLine (g, start, end, 2.0f);

    float positions[] = { minSliderPos, maxSliderPos };
    // The first two children hold the thumbs' modulation; their meter value encodes the modulated position.
    if (slider.getNumChildComponents() >= 2)
    {
        const float lo = slider.isHorizontal() ? (float) x : (float) y;
        const float hi = slider.isHorizontal() ? (float) (x + width) : (float) (y + height);
        for (int i = 0; i < 2; ++i)
        {
            const auto& child = *slider.getChildComponent (i);
            if (! lnf::flag (child, ModulationMeterManager::sModMeterIdentifier))
                continue;
            const auto value = (float) lnf::numberProperty (child, RotaryKnobMeterManager::sMeterValueIdentifier, 0.0);
            // A fresh assignment reads 0 until the first meter refresh: keep the thumb on its track.
            positions[i] = juce::jlimit (lo, hi, (float) x + (float) width * (2.0f * value - 1.0f));
        }
    }

    const auto centreOf = [&slider, width, height] (float position)
    {
        return slider.isHorizontal() ? juce::Point<float> (position, (float) height / 2.0f)
                                     : juce::Point<float> ((float) width / 2.0f, position);
    };
    drawRangeThumbs (g, centreOf (positions[0]), centreOf (positions[1]), slider.findColour (juce::Slider::trackColourId));
}

// A rounded frame from 5 px above to 3 px below the track, with orange range thumbs only while
// enabled.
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

// Text-style rotaries of either flag go to the text routine; every other rotary is drawn as an arc
// knob.
void CreativeLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float startAngle, float endAngle, juce::Slider& slider)
{
    if (lnf::flag (slider, zod::gui::sTextRotarySliderIdentifier) || lnf::flag (slider, sModulationTextRotarySliderIdentifier))
        drawTextRotarySlider (g, x, y, width, height, sliderPos, startAngle, endAngle, slider);
    else
        drawHMainRotarySlider (g, x, y, width, height, sliderPos, startAngle, endAngle, slider);
}

// Rotary shown as text. The text-rotary flag gives an outlined pill with blue value text and
// up/down arrows on hover. The modulation flag gives a value whose unit is drawn 4 px smaller.
void CreativeLookAndFeel::drawTextRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                                juce::Slider& slider)
{
    const bool hasTextBox = slider.getTextBoxPosition() != juce::Slider::NoTextBox;
    const auto valueText = slider.getTextFromValue (slider.getValue());

    if (lnf::flag (slider, zod::gui::sTextRotarySliderIdentifier))
    {
        juce::Rectangle<int> area (x, y, width, height);
        if (lnf::flag (slider, zod::gui::sDisplayNameIdentifier))
            drawComponentTitle (g, &slider, area, {}, false);
        lnf::trimBottom (area);
        area = area.reduced (1);

        g.setColour (colors::transparentGreyLines);
        g.drawRoundedRectangle (area.toFloat(), 20.0f, 1.0f);

        // With a text box, the label shows the value, so only the frame is drawn.
        if (! hasTextBox)
        {
            g.setColour (slider.isEnabled() ? colors::sidebarBlue : lnf::whiteAt (0.3f));
            g.setFont (getLabelsMButtonsFont());
            g.drawText (valueText, area, juce::Justification::centred, false);
        }

        if (slider.isMouseOverOrDragging (false))
            if (auto* arrows = getDrawable (DrawableHolder::arrowUpDownBis))
            {
                const auto a = area.toFloat();
                const juce::Rectangle<float> inner (a.getX() + 11.5f, a.getY() + 11.5f, juce::jmax (a.getWidth() - 23.0f, 0.0f),
                                                    juce::jmax (a.getHeight() - 23.0f, 0.0f));
                // The arrows sit in the right 8 px of an area inset 11.5 px, vertically centred.
                const auto strip = inner.withTrimmedLeft (inner.getWidth() - juce::jmin (inner.getWidth(), 8.0f));
                const auto box = juce::Rectangle<float> (8.0f, 11.47f).withCentre ({ strip.getCentreX(), inner.getCentreY() });
                arrows->drawWithin (g, box, juce::RectanglePlacement::centred, 1.0f);
            }
        return;
    }

    // Value with a smaller unit.
    const auto colour = lnf::whiteAt (0.9f);
    const auto font = getLabelsFont();
    if (! hasTextBox)
    {
        const auto [number, unit] = splitValueAndUnit (valueText);
        juce::AttributedString text;
        text.setJustification (juce::Justification::centred);
        text.append (number, font, colour);
        text.append (unit, font.withHeight (font.getHeight() - 4.0f), colour);
        text.draw (g, juce::Rectangle<int> (x, y, width, height).toFloat());
    }

    if (slider.isMouseOverOrDragging (false))
    {
        if (auto* arrows = getDrawable (DrawableHolder::arrowsUpDown))
        {
            const juce::Rectangle<float> inner ((float) x + 1.0f, (float) y + 3.0f, (float) juce::jmax (width - 2, 0),
                                                (float) juce::jmax (height - 6, 0));
            // The arrows fill the right 7 px of an area inset 1 px sideways and 3 px vertically.
            const auto strip = inner.withTrimmedLeft (inner.getWidth() - juce::jmin (inner.getWidth(), 7.0f));
            arrows->drawWithin (g, juce::Rectangle<float> (7.0f, 11.0f).withCentre ({ strip.getCentreX(), inner.getCentreY() }),
                                juce::RectanglePlacement::centred, 1.0f);
        }
        g.setColour (juce::Colours::black.withAlpha (0.1f));
        g.drawRect (x, y, width, height, 1);
    }
}

// Arc knob: an outline arc, a value arc from the start angle, an optional modulation range arc,
// and a mark for the assigned modulator.
void CreativeLookAndFeel::drawHMainRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                 float startAngle, float endAngle, juce::Slider& slider)
{
    const bool large = lnf::flag (slider, sLargeIdentifier);
    if (lnf::flag (slider, ModulationMeterManager::sModMeterIdentifier))
    {
        // The modulated position; a fresh assignment writes 0, which would draw the arc backwards.
        const auto meter = (float) lnf::numberProperty (slider, RotaryKnobMeterManager::sMeterValueIdentifier, 0.0);
        // Meter values 0.5..1 map to 0..1, so 0.75 draws at 0.5 and anything below 0.5 draws at 0.
        sliderPos = juce::jlimit (0.0f, 1.0f, (meter - 0.5f) * 2.0f);
    }
    const bool hasMod = lnf::flag (slider, ModulationMeterManager::sModMeterIdentifier);
    const float range = endAngle - startAngle;

    juce::Rectangle<int> area (x, y, width, juce::jmax (height - 4, 0));
    const bool hovering = slider.isMouseOverOrDragging (true);
    const auto label = hovering ? slider.getTextFromValue (slider.getValue()) : juce::String();

    // The title is drawn only without a text box: for small knobs always, for large ones only
    // while hovered. While the mouse is over the knob, it shows the value.
    if ((! large || lnf::flag (slider, zod::gui::sHoveredIdentifier)) && slider.getTextBoxPosition() == juce::Slider::NoTextBox)
        drawComponentTitle (g, &slider, area, label, false);

    const int s = large ? largeKnobSize : smallKnobSize;
    const auto box = juce::RectanglePlacement (juce::RectanglePlacement::xMid | juce::RectanglePlacement::yTop
                                               | juce::RectanglePlacement::doNotResize)
                         .appliedTo (juce::Rectangle<float> ((float) s, (float) s), area.toFloat());
    const auto centre = box.getCentre();
    // Works out to s/2 - 1: radius 17 for small knobs and 27 for large.
    const float radius = (float) s / 2.0f - juce::jmin ((float) s / 4.0f, 2.0f) / 2.0f;

    const auto outline = slider.findColour (juce::Slider::rotarySliderOutlineColourId);
    const auto fill = zod::gui::isEnabled (slider) ? slider.findColour (juce::Slider::rotarySliderFillColourId) : lnf::whiteAt (0.5f);

    if (hasMod)
    {
        // Min and max are fractions of the angle range. Their arc runs 4 px inside the outline,
        // with the radius truncated to whole pixels.
        const auto lo = (float) lnf::numberProperty (slider, zod::gui::sMinIdentifier, -1.0);
        const auto hi = (float) lnf::numberProperty (slider, zod::gui::sMaxIdentifier, -1.0);
        g.setColour (lnf::whiteAt (0.4f));
        strokeArc (g, centre, (float) (int) (radius - 4.0f), startAngle + lo * range, startAngle + hi * range, 2.0f);
    }

    g.setColour (outline);
    strokeArc (g, centre, radius, startAngle, endAngle, 1.0f);

    // Large knobs draw a 3-px value arc 1.5 px inside. Small ones draw a 2-px arc on the outline
    // plus a faint offset copy as a shadow.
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
    const int assignation = (int) lnf::numberProperty (slider, zod::gui::sAssignationIdentifier, 0.0);
    const int selected = (int) lnf::numberProperty (slider, sSelectedModulatorIdentifier, 0.0);
    // Assignation 0 means no modulator, so no mark is drawn.
    if (assignation == 0)
        return;

    // The mark is full alpha for the selected modulator and half for others, and 0.3 whenever the
    // knob is disabled.
    const float alpha = ! zod::gui::isEnabled (slider) ? 0.3f : (assignation == selected ? 1.0f : 0.5f);
    if (assignation == followerAssignation)
    {
        if (auto* mark = getDrawable (hovering ? DrawableHolder::centerReactiveWaveformPurple : DrawableHolder::centerReactiveWaveform))
            mark->drawWithin (g, { box.getX() + 5.0f, box.getY() + 5.0f, (float) juce::jmax (s - 10, 0), (float) juce::jmax (s - 10, 0) },
                              juce::RectanglePlacement::centred, alpha);
        return;
    }

    g.setColour ((slider.isMouseOverOrDragging (false) ? colors::sidebarBlue : colors::mainControl).withAlpha (alpha));
    g.setFont (getAlmoni().withPointHeight (modulatorMarkPointHeight));
    // The number fills the knob's square, drawn 2 px higher than the box.
    g.drawFittedText (juce::String (assignation), juce::roundToInt (box.getX()), juce::roundToInt (box.getY()) - 2, s, s,
                      juce::Justification::centred, 1, 0.0f);
}

// Builds the slider's value label. The slider takes ownership of the returned label, as JUCE
// sliders do for their text box.
juce::Label* CreativeLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    const bool textRotary = lnf::flag (slider, zod::gui::sTextRotarySliderIdentifier);
    juce::Label* label = textRotary || lnf::flag (slider, sModulationTextRotarySliderIdentifier)
                             ? new TextSliderLabel (slider)
                             : juce::LookAndFeel_V2::createSliderTextBox (slider);

    // Tags the label as a slider text box through its properties.
    label->getProperties().set (sSliderTextBoxIdentifier, true);
    // Centres the text of the editor each time editing starts.
    label->onEditorShow = [label]
    {
        if (auto* editor = label->getCurrentTextEditor())
            editor->setJustification (juce::Justification::centred);
    };
    label->setFont (getLabelsFont());
    label->setName (slider.getName());
    label->setTooltip (slider.getTooltip());

    // A default juce::Colour is fully transparent, so every outline, highlight and background
    // below disappears.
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

    // Text-rotary labels switch to blue, also while editing, and use the semi-bold font.
    if (textRotary)
    {
        label->setColour (juce::Label::textColourId, colors::sidebarBlue);
        label->setColour (juce::Label::textWhenEditingColourId, colors::sidebarBlue);
        label->setFont (getLabelsMButtonsFont());
    }
    return label;
}
