#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "editor/DisplayTestSupport.h"
#include "tests/editor/EditorPictures.h"
#include "tests/widgets/EditorIcons.h"
#include "widgets/DrawPopUpMenuLnF.h"

// The path editor's segment menu as the framework shows it: its own window, laid out by the
// framework from the look-and-feel's item sizes and border.
namespace
{
juce::Component* shownMenuWindow (const juce::Component& besides)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != &besides && c->isShowing())
            return c;
    return nullptr;
}
} // namespace

TEST (PopupMenuDisplay, PathMenuInItsOwnWindow)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    DrawPopUpMenuLnF lnf (&editor_test::icons());
    editor_test::TestWindow window ({ 1450, 700, 300, 200 });
    // The framework closes its menus while another process has the keyboard focus.
    window.makeForeground();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lnf);
    menu.addItem (1, "Mouse On", true, false);
    menu.addItem (2, "Mouse Off", true, true);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 1500, 720, 1, 1 }));

    juce::Component::SafePointer<juce::Component> shown;
    ASSERT_TRUE (gui_test::runMessagesUntil ([&] { return (shown = shownMenuWindow (window)) != nullptr; }, 30000));
    gui_test::runMessages (20);
    ASSERT_NE (shown, nullptr) << "the menu closed before it could be read";

    // Two 160 x 40 items inside a 20-px transparent border round the filled panel.
    const auto size = shown->getLocalBounds();
    EXPECT_EQ (size, juce::Rectangle<int> (0, 0, 200, 120));
    const auto image = shown->createComponentSnapshot (size);
    // The border is left unpainted; the framework makes the window opaque where the display cannot
    // show translucent windows.
    if (! shown->isOpaque())
    {
        EXPECT_EQ (image.getPixelAt (10, size.getCentreY()).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (size.getCentreX(), 10).getAlpha(), 0);
    }
    EXPECT_TRUE (editor_test::closeTo (image.getPixelAt (25, size.getCentreY()), juce::Colour (0xff414452)));

    // The first item's content is pushed down, the second's up, so the pair sits centred in the
    // panel (20, 20, 160, 80); it starts 42 px into its item, with the icons.
    int x0 = size.getWidth(), y0 = size.getHeight(), y1 = 0;
    for (int y = 22; y < 98; ++y)
        for (int x = 34; x < 166; ++x)
            if (! editor_test::closeTo (image.getPixelAt (x, y), juce::Colour (0xff414452), 6))
            {
                x0 = juce::jmin (x0, x);
                y0 = juce::jmin (y0, y);
                y1 = juce::jmax (y1, y + 1);
            }
    EXPECT_GE (x0, 42);
    EXPECT_LE (x0, 45);
    EXPECT_NEAR (y0 - 20, 100 - y1, 2) << y0 << " " << y1;

    editor_test::writePng (shown->createComponentSnapshot (size, true, 2.0f), "path-menu@2x");
    juce::PopupMenu::dismissAllActiveMenus();
    gui_test::runMessagesUntil ([&] { return shownMenuWindow (window) == nullptr; }, 30000);
}
