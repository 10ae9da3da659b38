/*
 * Draws popup menus as a rounded grey panel with no border and text-only items. Combo boxes get a
 * rounded outline and a chevron in one of two layouts, chosen by the display-name flag.
 * positionComboBoxText uses the same flag, so the label is set clear of the chevron the paint
 * routine places.
 */
#include "widgets/CreativeLookAndFeel.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "widgets/Fonts.h"
#include "widgets/LookAndFeelDrawing.h"

namespace
{
// Left indent of item text inside the menu.
constexpr int menuTextIndent = 22;
} // namespace

//==============================================================================
// Popup menus and combo boxes.

void CreativeLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (colors::greyBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, lnf::menuCorner);
}

// The options are ignored, so every menu gets the same background.
void CreativeLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options&)
{
    drawPopupMenuBackground (g, width, height);
}

void CreativeLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool, bool isHighlighted,
                                             bool isTicked, bool, const juce::String& text, const juce::String&,
                                             const juce::Drawable*, const juce::Colour*)
{
    // Only the text: no highlight, separator, tick, arrow, shortcut or icon.
    g.setFont (getLabelsMButtonsFont());
    // Ticked and hovered items are shown blue; all others white.
    g.setColour (isTicked || isHighlighted ? colors::sidebarBlue : colors::mainControl);
    g.drawFittedText (text, area.getX() + menuTextIndent, area.getY(), juce::jmax (area.getWidth() - menuTextIndent, 0), area.getHeight(),
                      juce::Justification::centredLeft, 0, 0.0f);
}

void CreativeLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                                int& idealWidth, int& idealHeight, const juce::PopupMenu::Options& options)
{
    // These two items get a fixed 160x40 size; any other item uses the LookAndFeel_V2 size.
    if (text == "Mouse On" || text == "Mouse Off")
    {
        idealWidth = 160;
        idealHeight = 40;
        return;
    }
    juce::LookAndFeel_V2::getIdealPopupMenuItemSizeWithOptions (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight, options);
}

// No border, so the rounded background reaches the window edges.
int CreativeLookAndFeel::getPopupMenuBorderSize() { return 0; }

void CreativeLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int, juce::ComboBox& box)
{
    const auto outline = isButtonDown ? colors::sidebarBlue : colors::transparentGreyLines;
    const auto arrow = isButtonDown ? colors::sidebarBlue : colors::greyLinesButtons;
    juce::Path chevron;

    // Titled layout: the outline follows the area left after the title and trim, and the chevron
    // hangs from its top-right corner. It spans 12 px wide and 6 deep, with its tip at (right -
    // 22, top + 22).
    if (lnf::flag (box, zod::gui::sDisplayNameIdentifier))
    {
        juce::Rectangle<int> area (0, 0, width, height);
        drawComponentTitle (g, &box, area, {}, false);
        lnf::trimBottom (area);
        area = area.reduced (1);
        g.setColour (outline);
        g.drawRoundedRectangle (area.toFloat(), 20.0f, 1.0f);

        const auto r = (float) area.getRight(), t = (float) area.getY();
        chevron.startNewSubPath (r - 16.0f, t + 16.0f);
        chevron.lineTo (r - 22.0f, t + 22.0f);
        chevron.lineTo (r - 28.0f, t + 16.0f);
    }
    else
    {
        // Plain layout: the outline is inset 2 px, and the 11x6 chevron sits near the right,
        // vertically centred. For a 100x30 box, inner is 96x26 and rest = 79, putting p at (70.5,
        // 13).
        const juce::Rectangle<int> inner (2, 2, juce::jmax (width - 4, 0), juce::jmax (height - 4, 0));
        g.setColour (outline);
        g.drawRoundedRectangle (inner.toFloat(), 20.0f, 1.0f);

        const int rest = inner.getWidth() - juce::jmin (inner.getWidth(), 17);
        const int sw = juce::jmin (rest, 10);
        const juce::Point<float> p ((float) (inner.getX() + rest - sw) + (float) (sw - 11) / 2.0f,
                                    (float) inner.getY() + (float) (inner.getHeight() - 6) / 2.0f + 1.0f);
        chevron.startNewSubPath (p);
        chevron.lineTo (p.x + 5.5f, p.y + 6.0f);
        chevron.lineTo (p.x + 11.0f, p.y);
    }

    g.setColour (arrow);
    // Drawn last so the chevron lies over the outline, in blue while the box is pressed.
    g.strokePath (chevron, lnf::roundStroke (2.0f));
}

// Sizes and colours the combo's text label to fit the chevron layout of drawComboBox.
void CreativeLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setFont (getLabelsMButtonsFont());
    label.setJustificationType (juce::Justification::centred);

    const int w = box.getWidth(), h = box.getHeight();
    if (lnf::flag (box, zod::gui::sDisplayNameIdentifier))
    {
        label.setColour (juce::Label::textColourId, colors::sidebarBlue);
        // The titled layout keeps the text 31 px clear of the right edge and takes up to 22 px off
        // the bottom, where drawComboBox draws the title.
        label.setBounds (0, 0, juce::jmax (w - 31, 0), h - juce::jmin (h, 22));
        label.setName (box.getName());
    }
    else
    {
        label.setColour (juce::Label::textColourId, colors::greyLinesButtons);
        // The plain layout matches the 2-px inset outline and leaves 20 px on the right for the
        // chevron.
        label.setBounds (0, 2, juce::jmax (w - 20, 0), juce::jmax (h - 4, 0));
    }
}
