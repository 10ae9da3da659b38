/*
 * Paints a popup menu as one filled, rounded rectangle inset from the window edge, with items
 * drawn inside it and optional mouse-state icons. A single constant serves both as the border size
 * JUCE asks for and as the margin of the background, which keeps the items and the fill aligned.
 * Items labelled "Mouse On" or "Mouse Off" get an icon, and its lit variant is chosen whenever the
 * item is ticked or highlighted.
 */
#include "widgets/DrawPopUpMenuLnF.h"
#include "framework/zod_gui/Colours.h"
#include "widgets/Fonts.h"
#include "widgets/LookAndFeelDrawing.h"

namespace
{
constexpr int pathMenuBorder = 20;
const juce::Colour pathMenuFill { 0xff414452 };
} // namespace

DrawPopUpMenuLnF::DrawPopUpMenuLnF (DrawableHolder* holder) : CreativeLookAndFeel (holder) {}

int DrawPopUpMenuLnF::getPopupMenuBorderSize() { return pathMenuBorder; }

void DrawPopUpMenuLnF::drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&) {}

void DrawPopUpMenuLnF::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options&)
{
    g.setColour (pathMenuFill);
    // jmax keeps each size at zero when the menu is smaller than both margins together, for
    // example a height of 30 against 40.
    g.fillRoundedRectangle ((float) pathMenuBorder, (float) pathMenuBorder, (float) juce::jmax (width - 2 * pathMenuBorder, 0),
                            (float) juce::jmax (height - 2 * pathMenuBorder, 0), lnf::menuCorner);
}

void DrawPopUpMenuLnF::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                                     const juce::PopupMenu::Item& item, const juce::PopupMenu::Options&)
{
    // Take an area 200 wide and 30 high: cut is 10, the text starts 42 right of the area's left
    // edge, and w is 200 - 40 - 22 = 138. Once the width drops to 62 or less, jmax holds w at 0.
    const int cut = juce::jmin (area.getHeight(), 10);
    const int x = area.getX() + 42;
    const int w = juce::jmax (area.getWidth() - 40, 22) - 22;
    // The first item is pushed down, the others up, so the two sit apart from the menu's rounded ends.
    const int y = item.itemID == 1 ? area.getY() + cut : area.getY();
    const int h = area.getHeight() - cut;
    const bool lit = item.isTicked || isHighlighted;

    int icon = -1;
    if (item.text == "Mouse On")
        icon = lit ? DrawableHolder::mouseClickedOn : DrawableHolder::mouseClicked;
    else if (item.text == "Mouse Off")
        icon = lit ? DrawableHolder::mouseNotClickedOn : DrawableHolder::mouseNotClicked;

    juce::Rectangle<int> textArea (x, y, w, h);
    if (auto* drawable = getDrawable (icon))
    {
        const int iw = juce::jmin (w, 20);
        // The icon is always drawn 20 square and centred on a slot iw wide, so a w below 20 makes
        // it overhang both sides. With w at 12, iw is 12, gap is 0, and the icon starts 4 left of
        // x.
        const int gap = juce::jmin (w - iw, 8);
        drawable->drawWithin (g, juce::Rectangle<float> ((float) x - (float) (20 - iw) / 2.0f, (float) y + (float) (h - 20) / 2.0f, 20.0f, 20.0f),
                              juce::RectanglePlacement::stretchToFit, 1.0f);
        textArea = { x + iw + gap, y, w - iw - gap, h };
    }

    g.setFont (getLabelsMButtonsFont());
    g.setColour (item.isTicked ? colors::sidebarBlue : (isHighlighted ? colors::sidebarBlue.withAlpha (0.5f) : colors::mainControl));
    g.drawText (item.text, textArea, juce::Justification::centredLeft, false);
}
