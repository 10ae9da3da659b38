// What the main page draws itself (only the magnet options' outlines), its panel-button images,
// and a picture of the whole page with its spokes for a person to look at.
#include "editor/EditorPictures.h"
#include "editor/EditorRig.h"
#include "framework/zod_gui/Colours.h"

using editor_test::EditorRig;

namespace
{
juce::Image paintPageOnly (VirodudiComponent& page)
{
    auto image = editor_test::blankImage (page.getWidth(), page.getHeight());
    juce::Graphics g (image);
    page.paint (g);
    return image;
}

// A 1 px line on a pixel boundary lights the two pixels either side by half.
int alphaAcross (const juce::Image& image, juce::Point<int> a, juce::Point<int> b)
{
    return image.getPixelAt (a.x, a.y).getAlpha() + image.getPixelAt (b.x, b.y).getAlpha();
}

juce::Image renderIcon (const juce::Drawable& d)
{
    auto image = editor_test::blankImage (32, 32);
    juce::Graphics g (image);
    d.drawWithin (g, { 0.0f, 0.0f, 32.0f, 32.0f }, juce::RectanglePlacement::centred, 1.0f);
    return image;
}
} // namespace

TEST (HexagonPagePaint, OnlyTheMagnetOptionsOutlinesAreDrawn)
{
    EditorRig rig;
    rig.openEditor();
    auto& page = rig.inner().getHexagon();

    EXPECT_TRUE (editor_test::inkBounds (paintPageOnly (page)).isEmpty());

    page.setMagnetOptionsVisible (true);
    const auto image = paintPageOnly (page);
    EXPECT_EQ (editor_test::inkBounds (image), juce::Rectangle<int> (221, 711, 250, 58));

    struct Probe
    {
        const char* name;
        juce::Point<int> a, b;
    };
    const Probe probes[] = {
        { "divider 278", { 277, 740 }, { 278, 740 } },       { "divider 414", { 413, 740 }, { 414, 740 } },
        { "first outline top", { 260, 711 }, { 260, 712 } }, { "second outline bottom", { 414, 767 }, { 414, 768 } },
    };
    for (const auto& p : probes)
        EXPECT_NEAR (alphaAcross (image, p.a, p.b), 0x33, 6) << p.name;

    // Between the outlines and beyond the dividers' ends nothing is drawn.
    EXPECT_EQ (image.getPixelAt (346, 740).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (278, 716).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (278, 764).getAlpha(), 0);
}

TEST (HexagonPagePaint, PanelButtonImagesAndTheirRecolouredActiveState)
{
    EditorRig rig;
    rig.openEditor();
    auto& page = rig.inner().getHexagon();
    ASSERT_NE (page.panelOpenDefault, nullptr);
    ASSERT_NE (page.panelOpenActive, nullptr);

    const auto normal = renderIcon (*page.panelOpenDefault);
    const auto active = renderIcon (*page.panelOpenActive);
    EXPECT_FALSE (editor_test::sameImages (normal, active));
    // Inside the disc, between two list lines.
    EXPECT_EQ (active.getPixelAt (16, 14), colors::sidebarBlue);
    EXPECT_EQ (normal.getPixelAt (16, 14).getAlpha(), 0);
    // The strokes are white at a little more than half strength, never stronger.
    int strongest = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            strongest = juce::jmax (strongest, (int) normal.getPixelAt (x, y).getAlpha());
    EXPECT_GT (strongest, 0x60);
    EXPECT_LE (strongest, 0x8e);

    // A sheet of both at four times their size, on the page's dark background.
    auto sheet = editor_test::blankImage (2 * 128 + 24, 128 + 16, juce::Colour (0xff101012));
    juce::Graphics g (sheet);
    page.panelOpenDefault->drawWithin (g, { 8.0f, 8.0f, 128.0f, 128.0f }, juce::RectanglePlacement::centred, 1.0f);
    page.panelOpenActive->drawWithin (g, { 144.0f, 8.0f, 128.0f, 128.0f }, juce::RectanglePlacement::centred, 1.0f);
    EXPECT_TRUE (editor_test::writePng (sheet, "hexagon-panel-open-icons").existsAsFile());
}

TEST (HexagonPagePaint, PictureOfThePageInSelectMode)
{
    EditorRig rig;
    rig.openEditor();
    auto& page = rig.inner().getHexagon();
    rig.inner().getPathCursorPage().virodudiGui.buttonWidgets[virodudi::select]->setToggleState (true, juce::sendNotificationSync);
    for (int i = 0; i < 6; ++i)
        page.sliders[i]->displaySlider.setValue (0.15 * (i + 1), juce::sendNotificationSync);
    page.sliders[1]->setActive (true);
    page.sliders[3]->setActive (true);
    page.setMagnetOptionsVisible (true);

    const auto image = editor_test::paintComponent (page, juce::Colour (0xff101012));
    EXPECT_FALSE (editor_test::inkBounds (image).isEmpty());
    EXPECT_TRUE (editor_test::writePng (image, "hexagon-page").existsAsFile());
}
