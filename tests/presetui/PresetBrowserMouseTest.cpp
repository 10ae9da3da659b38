// The browser under the mouse, in a window of the test display: a click outside hides it, except on
// the preset bar; clicks on its own parts act without hiding it; the keys move nothing; a row
// follows the pointer.
#include <gtest/gtest.h>
#include "tests/presetui/PresetBrowserRig.h"
#include "tests/editor/DisplayTestSupport.h"
#include "framework/gui/GuiTestSupport.h"
#include "framework/zod_gui/Colours.h"

using namespace preset_browser_test;
using editor_test::leftButton;

namespace
{
struct BrowserWindow : editor_test::TestWindow
{
    explicit BrowserWindow (PresetWindow& b) : TestWindow ({ 1000, 420, 900, 760 }), browser (b)
    {
        outside.setBounds (0, 0, 40, 40);
        presetBar.setName ("Preset Browser");
        presetBar.setBounds (0, 100, 40, 40);
        addAndMakeVisible (outside);
        addAndMakeVisible (presetBar);
        browser.setTopLeftPosition (50, 30);
        addChildComponent (browser);
    }

    ~BrowserWindow() override { removeChildComponent (&browser); }

    void clickAt (juce::Point<int> position)
    {
        mouseAt (position, leftButton());
        mouseAt (position);
    }

    void clickOn (juce::Component& c, juce::Point<int> local)
    {
        clickAt (getLocalPoint (&c, local));
    }

    void show()
    {
        browser.setVisible (true);
        gui_test::runMessages (20);
    }

    PresetWindow& browser;
    juce::Component outside, presetBar;
};
} // namespace

TEST (PresetBrowserMouse, AClickOutsideHidesItExceptOnThePresetBar)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    BrowserRig rig;
    BrowserWindow window (rig.makeBrowser());

    window.show();
    window.clickOn (window.presetBar, { 20, 20 });
    EXPECT_TRUE (rig.browser->isVisible());

    window.clickOn (window.outside, { 20, 20 });
    EXPECT_FALSE (rig.browser->isVisible());

    // The window itself is outside too.
    window.show();
    window.clickAt ({ 880, 740 });
    EXPECT_FALSE (rig.browser->isVisible());
}

TEST (PresetBrowserMouse, ClicksOnItsOwnPartsActWithoutHidingIt)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    BrowserRig rig;
    auto& browser = rig.makeBrowser();
    BrowserWindow window (browser);
    window.show();

    // A category row.
    auto& categories = browser.getCategoryList();
    window.clickOn (categories, { 40, 4 * 32 + 16 });
    EXPECT_EQ (rig.selectedCategory(), "Pads");
    EXPECT_TRUE (browser.isVisible());

    // A preset row: it loads, and the row is marked.
    auto& presets = browser.getPresetList();
    window.clickOn (presets, { 60, 31 + 15 });
    EXPECT_EQ (rig.currentName(), "Y");
    EXPECT_EQ (rig.markedPreset(), "Y");
    EXPECT_TRUE (browser.isVisible());

    // The heart of the first row: a mark, and no load or selection.
    auto rows = rig.visibleRows();
    ASSERT_EQ (rows.size(), 2);
    window.clickOn (rows[0]->getFavouriteButton(), { 8, 8 });
    EXPECT_TRUE (rig.favourites().isFavorite (rig.preset ("X")));
    EXPECT_EQ (rig.currentName(), "Y");
    EXPECT_EQ (rig.markedPreset(), "Y");
    EXPECT_TRUE (browser.isVisible());

    // A filter toggle, the panel itself, a heading.
    window.clickOn (browser.getPathFilter(), { 80, 14 });
    EXPECT_TRUE (browser.getPathFilter().getToggleState());
    EXPECT_EQ (rig.manager->loadFlags.load(), 2);
    window.clickOn (browser, { 30, 660 });
    window.clickOn (browser.getHeading (1), { 60, 5 });
    EXPECT_TRUE (browser.isVisible());

    // The close button hides it.
    window.clickOn (browser.getCloseButton(), { 6, 6 });
    EXPECT_FALSE (browser.isVisible());
}

TEST (PresetBrowserMouse, ArrowKeysMoveNoSelection)
{
    BrowserRig rig;
    auto& browser = rig.makeBrowser();
    rig.manager->loadPreset (rig.preset ("S"));
    rig.selectCategory ("All");
    ASSERT_EQ (rig.markedPreset(), "S");
    const int categoryRow = browser.getCategoryList().getSelectedRow();

    for (int key : { juce::KeyPress::downKey, juce::KeyPress::upKey, juce::KeyPress::homeKey, juce::KeyPress::endKey,
                     juce::KeyPress::pageDownKey, juce::KeyPress::returnKey })
    {
        EXPECT_TRUE (browser.getPresetList().keyPressed (juce::KeyPress (key)));
        EXPECT_TRUE (browser.getCategoryList().keyPressed (juce::KeyPress (key)));
        EXPECT_EQ (rig.markedPreset(), "S") << key;
        EXPECT_EQ (browser.getCategoryList().getSelectedRow(), categoryRow) << key;
        EXPECT_EQ (rig.currentName(), "S") << key;
    }
}

// The mouse over a category row makes it the hovered one; leaving the list clears it.
TEST (PresetBrowserMouse, TheCategoryUnderTheMouseIsHovered)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    BrowserRig rig;
    auto& browser = rig.makeBrowser();
    BrowserWindow window (browser);
    window.show();

    auto& categories = browser.getCategoryList();
    for (int row : { 2, 5, 0 })
    {
        window.mouseAt (window.getLocalPoint (&categories, juce::Point<int> (30, row * 32 + 10)));
        EXPECT_EQ (browser.getCategoryModel().hoveredRow, row);
    }
    window.mouseAt (window.getLocalPoint (&categories, juce::Point<int> (30, 7 * 32 + 10)));
    EXPECT_EQ (browser.getCategoryModel().hoveredRow, -1);
    window.mouseAt (window.getLocalPoint (&categories, juce::Point<int> (30, 16)));
    window.mouseAt ({ 20, 20 });
    EXPECT_EQ (browser.getCategoryModel().hoveredRow, -1);
}

// A row takes no mouse events; it follows those of the list box's row around it, its heart
// included, without asking the display where the pointer is.
TEST (PresetBrowserMouse, ARowFollowsThePointer)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    BrowserRig rig;
    auto& browser = rig.makeBrowser();
    BrowserWindow window (browser);
    window.show();
    rig.selectCategory ("Pads");
    auto rows = rig.visibleRows();
    ASSERT_EQ (rows.size(), 2);
    auto& row = *rows[1];

    window.mouseAtCentreOf (row);
    EXPECT_TRUE (row.isHovered());
    EXPECT_FALSE (rows[0]->isHovered());
    EXPECT_EQ (row.getNameLabel().findColour (juce::Label::textColourId), juce::Colour (0xff615e5c));

    window.mouseAtCentreOf (row.getFavouriteButton());
    EXPECT_TRUE (row.isHovered()) << "the heart lies within the row";

    window.mouseAtCentreOf (*rows[0]);
    EXPECT_FALSE (row.isHovered());
    EXPECT_TRUE (rows[0]->isHovered());

    window.mouseAt ({ 20, 20 });
    EXPECT_FALSE (rows[0]->isHovered());
    EXPECT_EQ (row.getNameLabel().findColour (juce::Label::textColourId), colors::mainControl);
}
