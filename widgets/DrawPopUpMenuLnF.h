/*
 * Declares a CreativeLookAndFeel subclass that overrides four popup-menu hooks: the menu
 * background, each item, the border size and the resizable frame. Its constructor passes the
 * DrawableHolder pointer on to the base class.
 */
#pragma once

#include <JuceHeader.h>
#include "widgets/CreativeLookAndFeel.h"
#include "widgets/DrawableHolder.h"

/** Look-and-feel of the path editor's segment menu ("Mouse On" / "Mouse Off"). */
class DrawPopUpMenuLnF : public CreativeLookAndFeel
{
public:
    explicit DrawPopUpMenuLnF (DrawableHolder* drawableHolder);

    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height, const juce::PopupMenu::Options&) override;
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item&, const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSize() override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;
};
