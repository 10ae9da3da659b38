/*
 * Draws a row of toggle buttons as one segmented control, with a title strip under the cells.
 * addButton makes the group each button's parent and listener, and sets the button's state
 * callback so that clicks and hover repaint the group. resized lays the buttons into equal cells
 * above titleSpace. paint strokes the cell outlines in three passes (off, on, then hovered) and
 * draws getTitle's text. Buttons are held through SafePointer and not owned, so any of them may
 * already be gone when the group uses or destroys them.
 */
#include "hexagon/MultiButton.h"

#include "widgets/CreativeLookAndFeel.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"

namespace
{
// Height taken from the bottom for the title when the look-and-feel cannot draw it.
constexpr int titleStrip = 16;

// The title strip under the cells, drawn by the house look-and-feel; other looks leave it empty.
void drawTitle (juce::Graphics& g, juce::Component& group, juce::Rectangle<int>& area, const juce::String& title)
{
    // Only CreativeLookAndFeel draws the title; with any other look, the fallback just removes
    // titleStrip pixels from the bottom of area.
    if (auto* lookAndFeel = dynamic_cast<CreativeLookAndFeel*> (&group.getLookAndFeel()))
        lookAndFeel->drawComponentTitleExternal (g, &group, area, title, false);
    else
        area.removeFromBottom (titleStrip);
}
} // namespace

MultiButton::~MultiButton()
{
    // The buttons outlive the group: leave nothing on them that points here.
    for (auto& button : buttons)
    {
        // A SafePointer reads null once its button has been deleted, so only living buttons are
        // touched.
        if (button != nullptr)
        {
            button->removeListener (this);
            // The callback captures this, so it must not outlive the group.
            button->onStateChange = nullptr;
        }
    }
}

void MultiButton::addButton (juce::Button* button)
{
    // Debug builds stop here; release builds ignore a null button.
    jassert (button != nullptr);

    if (button == nullptr)
        return;

    // Cells follow the order in which buttons are added.
    buttons.emplace_back (button);
    addAndMakeVisible (button);
    button->addListener (this);
    repaint();
    // Lays out at once, so the new button gets its cell without waiting for a size change.
    resized();
    // Hover changes of a button change the title.
    button->onStateChange = [this] { repaint(); };
}

// The second pass overrides the first, and within each pass a later button wins. Example: A
// switched on and B hovered gives B's text; nothing on and nothing hovered gives an empty string.
juce::String MultiButton::getTitle() const
{
    juce::String title;

    for (const auto& button : buttons)
        if (button != nullptr && button->getToggleState())
            title = button->getButtonText();

    for (const auto& button : buttons)
        if (button != nullptr && isUnderMouse (*button))
            title = button->getButtonText();

    return title;
}

bool MultiButton::isUnderMouse (const juce::Button& button)
{
    // false leaves the button's children out of the test.
    return button.isMouseOverOrDragging (false);
}

// Example: width 100 and n 3 give step 33, cells at x 0, 33 and 66, each 33 wide, and column 99
// stays empty. free clamps at 0 when i*step passes the width, and n <= 0 gives an empty rectangle.
juce::Rectangle<int> MultiButton::getCell (juce::Rectangle<int> row, int i, int n)
{
    if (n <= 0)
        return {};

    const auto step = (int) ((float) row.getWidth() * (1.0f / (float) n));
    const auto free = juce::jmax (0, row.getWidth() - i * step);
    return { row.getX() + i * step, row.getY(), juce::jmin (step, free), row.getHeight() };
}

juce::Rectangle<int> MultiButton::getCellFrame (juce::Rectangle<int> area)
{
    const auto h = area.getHeight();
    // Areas taller than 43 px lose 7 px at the bottom, others lose up to 3 px, never more than
    // their height. Example: h 50 gives a frame 41 high, h 10 gives 5, and h 2 gives 0.
    const auto h2 = h > 43 ? h - 7 : h - juce::jmin (3, h);
    return { area.getX() + 1, area.getY() + 1, juce::jmax (0, area.getWidth() - 2), juce::jmax (0, h2 - 2) };
}

void MultiButton::resized()
{
    const auto n = (int) buttons.size();

    if (n == 0)
        return;

    // The row is inset 1 px on every side and leaves titleSpace at the bottom.
    const juce::Rectangle<int> row { 1, 1, juce::jmax (0, getWidth() - 2), juce::jmax (0, getHeight() - titleSpace - 2) };

    for (int i = 0; i < n; ++i)
    {
        // A button deleted before the group leaves its cell empty.
        if (auto* button = buttons[(size_t) i].getComponent())
        {
            button->setBounds (getCell (row, i, n));
            // The same iconSize is written on every layout pass, so every button carries equal
            // values.
            button->getProperties().set (zod::gui::sFloatWidthIdentifier, (double) iconSize);
            button->getProperties().set (zod::gui::sFloatHeightIdentifier, (double) iconSize);
        }
    }
}

void MultiButton::strokeCell (juce::Graphics& g, juce::Rectangle<int> frame, int i) const
{
    const auto n = (int) buttons.size();
    // Using getCell with the same n makes the outlines follow the same whole-pixel division as the
    // buttons.
    const auto cell = getCell (frame, i, n).toFloat();
    const auto first = i == 0;
    const auto last = i == n - 1;

    // Half a pixel across, so that the 1 px lines cover whole pixels and neighbours share their edge.
    juce::Path outline;
    // Only the outer corners are rounded: left ones for the first cell, right ones for the last,
    // all four when it is the only cell.
    outline.addRoundedRectangle (cell.getX() + 0.5f, cell.getY() + 0.5f, cell.getWidth(), cell.getHeight(), outerCorner,
                                 outerCorner, first, last, first, last);
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}

void MultiButton::paint (juce::Graphics& g)
{
    auto area = getLocalBounds();
    drawTitle (g, *this, area, getTitle());

    const auto frame = getCellFrame (area);
    const auto n = (int) buttons.size();

    // Cells switched off first, then the selected one over its neighbours.
    for (const auto on : { false, true })
    {
        // The second pass draws selected cells over their neighbours' shared edges.
        g.setColour (on ? colors::sidebarBlue : colors::transparentGreyLines);

        for (int i = 0; i < n; ++i)
            if (auto* button = buttons[(size_t) i].getComponent(); button != nullptr && button->getToggleState() == on)
                strokeCell (g, frame, i);
    }

    for (int i = 0; i < n; ++i)
    {
        // Hovered cells are stroked last, over both earlier passes: white first, then blue on the
        // same path.
        if (auto* button = buttons[(size_t) i].getComponent(); button != nullptr && isUnderMouse (*button))
        {
            g.setColour (colors::white);
            strokeCell (g, frame, i);
            g.setColour (colors::sidebarBlue);
            strokeCell (g, frame, i);
        }
    }
}

void MultiButton::buttonClicked (juce::Button*)
{
    // A click changes toggle states and with them the title, so the whole group repaints.
    repaint();
}
