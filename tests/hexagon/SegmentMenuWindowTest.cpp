// The segment menu in a real window under the virtual display: a right-click on a segment opens it with that
// segment's magnet state ticked, and choosing "Mouse Off" from the keyboard republishes the segment.
#include <gtest/gtest.h>

#include "editor/DrawableHolder.h"
#include "tests/editor/DisplayTestSupport.h"
#include "tests/editor/EditorPictures.h"
#include "tests/hexagon/DrawingSurfaceRig.h"

using namespace drawing_test;

namespace
{
// Maps a pixel position to the surface's normalised coordinate, centred on 400 with 280 pixels to
// a unit: nx (600) is 200 / 280, about 0.714, and nx (200) about -0.714.
float nx (float x) { return (x - 400.0f) / 280.0f; }

// The menu is taken to be the first visible child of the surface that is neither a point nor the
// resize rectangle; it stays nullptr while no such child shows.
juce::Component* menuWindowOf (DrawingSurface& surface)
{
    for (auto* child : surface.getChildren())
        if (dynamic_cast<PointComponent*> (child) == nullptr && child != &surface.getResizeRectangle() && child->isVisible())
            return child;
    return nullptr;
}
} // namespace

TEST (SegmentMenuWindow, RightClickOffersTheMagnetStateAndTakesTheChoice)
{
    if (! gui_test::haveDisplay())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    DrawableHolder holder;
    editor_test::TestWindow window ({ 1100, 150, 800, 800 });
    window.makeForeground();
    auto coordinates = makeCoordinates();
    auto surface = std::make_shared<DrawingSurface> (coordinates, &holder);
    surface->setBounds (0, 0, 800, 800);
    window.addAndMakeVisible (*surface);

    surface->loadPath (storedPath ({ { nx (200), nx (400), 0.0f, 0.0f, 0.0f, true },
                                     { nx (600), nx (400), nx (400), nx (300), 0.0f, true },
                                     { nx (600), nx (600), nx (600), nx (500), 0.0f, true } }));
    surface->getPath();

    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    // Pointer moved, right button pressed, then released, all at one spot just off x 600 between y
    // 400 and 600, on the segment from the second point to the third.
    window.mouseAt ({ 602, 520 });
    window.mouseAt ({ 602, 520 }, right);
    window.mouseAt ({ 602, 520 });

    juce::Component::SafePointer<juce::Component> menu;
    // A SafePointer reads as null if the menu is deleted while messages run, so the later check
    // catches a menu that closed on its own.
    ASSERT_TRUE (gui_test::runMessagesUntil ([&] { return (menu = menuWindowOf (*surface)) != nullptr; }, 2000));
    ASSERT_TRUE (surface->isSegmentMenuOpen());
    gui_test::runMessages (50);
    ASSERT_NE (menu, nullptr) << "the menu closed before it could be read";

    const auto picture = menu->createComponentSnapshot (menu->getLocalBounds());
    // The colour of one pixel, halfway down the menu at column 25, is compared with a fixed value,
    // and the picture is written out for inspection.
    EXPECT_EQ (picture.getPixelAt (25, picture.getHeight() / 2), juce::Colour (0xff414452));
    editor_test::writePng (picture, "drawing-surface-segment-menu");

    // Down to the second item, "Mouse Off", and take it.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (gui_test::runMessagesUntil ([&] { return ! surface->isSegmentMenuOpen(); }, 2000));

    // The segment clicked ends at point 2, so only that point's flag clears while point 1 keeps
    // its own, and a fresh getPath shows the same change in the stored points.
    EXPECT_FALSE (surface->getPoints()[2]->mouseClicked);
    EXPECT_TRUE (surface->getPoints()[1]->mouseClicked);
    auto path = surface->getPath();
    ASSERT_NE (path, nullptr);
    EXPECT_FALSE (path->points[2].mouseClicked);

    // The surface is detached from the window before either goes out of scope.
    window.removeChildComponent (surface.get());
}
