/*
 * Draws this look and feel's tooltip and resizable-frame windows. Tooltip text is split at its
 * first CRLF into a one-line title and a wrapped description. getTooltipBounds measures the
 * description to size the window and choose its place, and drawTooltip later paints into that
 * window; both use the layout constants below. The resizable frame is a dashed rectangle with a
 * square handle on each corner, and it is skipped when the repaint cannot reach it.
 */
#include "widgets/CreativeLookAndFeel.h"
#include "framework/zod_gui/Colours.h"
#include "widgets/Fonts.h"

namespace
{
// The window's height is the base height plus one line height per description line, so a
// three-line description gives 138 + 3 × 18 = 192 px.
constexpr int tooltipWidth = 390;
constexpr int tooltipBaseHeight = 138;
constexpr int tooltipLineHeight = 18;
constexpr float tooltipLayoutWidth = 320.0f;
constexpr int tooltipMargin = 35;
constexpr int tooltipTextInset = 20;

// Each font is built once, on first use, and reused by every later tooltip.
juce::Font tooltipDescriptionLayoutFont()
{
    // Used only to count description lines when sizing the window.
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

// Without a CRLF the whole text is the title and the description is empty.
juce::String tooltipTitle (const juce::String& text) { return text.upToFirstOccurrenceOf ("\r\n", false, false); }
juce::String tooltipDescription (const juce::String& text) { return text.fromFirstOccurrenceOf ("\r\n", false, false); }
} // namespace

//==============================================================================
// The windows the framework opens: tooltips and resizable frames.

juce::Rectangle<int> CreativeLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                            juce::Rectangle<int> parentArea)
{
    juce::AttributedString description;
    description.append (tooltipDescription (tipText), tooltipDescriptionLayoutFont());
    juce::TextLayout layout;
    layout.createLayout (description, tooltipLayoutWidth);

    const int h = tooltipBaseHeight + tooltipLineHeight * layout.getNumLines();
    const int px = parentArea.getX(), py = parentArea.getY(), pw = parentArea.getWidth(), ph = parentArea.getHeight();
    // maxX and maxY are the last positions that keep the window inside the parent. When the parent
    // is too small they collapse to its top-left corner, and fits then rejects every candidate.
    const int maxX = px + juce::jmax (pw, tooltipWidth) - tooltipWidth;
    const int maxY = py + juce::jmax (ph - h, 0);
    const auto fits = [&] (juce::Point<int> p)
    {
        return pw >= tooltipWidth && h <= ph && p.x >= px && p.x <= maxX && p.y >= py && p.y <= maxY;
    };

    const int sx = screenPos.x, sy = screenPos.y;
    juce::Point<int> position;
    bool placed = false;
    // Candidates are tried in this order: right of the cursor and centred on it vertically, left
    // of it and centred, then right of it with the bottom edge at the cursor. With a 1920 × 1080
    // parent at the origin, h 192 and the cursor at (1800, 500), the first candidate (1800, 404)
    // is past maxX 1530, so the second, (1410, 404), is taken.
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
    // The size is cut to the parent, so a small parent gets a window smaller than the tooltip.
    return { position.x, position.y, juce::jmin (pw, tooltipWidth), juce::jmin (h, ph) };
}

void CreativeLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The panel sits tooltipMargin inside the window on every side, so the 390 px window gives a
    // 320 px panel.
    const juce::Rectangle<float> panel ((float) tooltipMargin, (float) tooltipMargin, (float) juce::jmax (width - 2 * tooltipMargin, 0),
                                        (float) juce::jmax (height - 2 * tooltipMargin, 0));
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.drawRoundedRectangle (panel, 4.0f, 1.0f);
    // The outline is drawn first and the fills paint over it, each fill laid on top of the one
    // before.
    for (auto fill : { colors::greyBackground, colors::dropShadowColor3, juce::Colours::white.withAlpha (0.2f) })
    {
        g.setColour (fill);
        g.fillRoundedRectangle (panel, 4.0f);
    }

    const float origin = (float) (tooltipMargin + tooltipTextInset);
    const float wt = juce::jmax (panel.getWidth() - 2.0f * tooltipTextInset, 0.0f);
    const float ht = juce::jmax (panel.getHeight() - 2.0f * tooltipTextInset, 0.0f);
    // The text box is split top to bottom into a title strip of up to 16 px, a gap of up to 12 px,
    // and the rest for the description. For a 192 px window ht is 82, giving 16, 12 and 54.
    const float t = juce::jmin (ht, 16.0f);
    const float gap = juce::jmin (ht - t, 12.0f);
    const float hd = ht - t - gap;

    g.setColour (colors::mainControl);
    g.setFont (tooltipTitleFont());
    // One line only, left-aligned and vertically centred in its strip.
    g.drawFittedText (tooltipTitle (text), juce::Rectangle<float> (origin, origin, wt, t).toNearestInt(),
                      juce::Justification::centredLeft, 1, 0.0f);

    juce::AttributedString description;
    description.append (tooltipDescription (text), tooltipDescriptionFont(), colors::mainControl);
    description.setLineSpacing (0.0f);
    description.setJustification (juce::Justification::centredLeft);
    juce::TextLayout layout;
    // Wrapped to the text box width and drawn starting below the title and the gap.
    layout.createLayout (description, wt, hd);
    layout.draw (g, { origin, origin + t + gap, wt, hd });
}

void CreativeLookAndFeel::drawResizableFrame (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border)
{
    // Nothing is drawn for a window without a border.
    if (border.isEmpty())
        return;

    // The frame and its handles keep within 15 px of the edges: a repaint inside them (most are)
    // has nothing of the frame to draw, and the dashed stroke around the whole window costs.
    if (juce::Rectangle<int> (w, h).reduced (15).contains (g.getClipBounds()))
        return;

    // The frame runs 10 px inside each edge; for w 200 it spans x 10 to 190.
    const float fw = (float) juce::jmax (w - 20, 0), fh = (float) juce::jmax (h - 20, 0);
    juce::Path frame, dashed;
    frame.addRectangle (10.0f, 10.0f, fw, fh);
    const float dashes[] = { 5.0f, 5.0f };
    // Dashes of 5 px on and 5 px off along a 1 px stroke, filled in white as a path.
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, frame, dashes, 2);
    g.setColour (juce::Colours::white);
    g.fillPath (dashed);

    // Each 8 px handle starts 4 px before a frame corner, so it is centred on that corner. With fw
    // 180 the right-hand handles span x 186 to 194 around the corner at 190.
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
