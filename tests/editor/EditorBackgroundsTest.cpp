// The images the editor component keeps behind the advanced panel and over the eye, and the
// picture of the whole component with the Effects page open.
#include "editor/EditorPictures.h"
#include "editor/EditorRig.h"
#include "framework/zod_gui/Colours.h"

using editor_test::EditorRig;

namespace
{
const juce::Rectangle<int> panel { 800, 12, 484, 776 };

// Inside the panel away from its rim and corners, and outside it in each strip around it.
const juce::Point<int> insidePanel[] = { { 810, 22 }, { 1040, 400 }, { 1270, 775 }, { 900, 700 } };
const juce::Point<int> outsidePanel[] = { { 5, 5 }, { 400, 400 }, { 1290, 400 }, { 1000, 5 }, { 1000, 795 }, { 795, 400 } };
} // namespace

TEST (EditorBackgrounds, OverBlobImageHoldsThePanelBoxOnly)
{
    const auto image = VirodudiAudioProcessorEditorComponent::makeOverBlobImage (1297, 800, 497, false);
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 1297, 800));
    EXPECT_EQ (VirodudiAudioProcessorEditorComponent::panelRectangle (1297, 800, 497), panel.toFloat());

    for (auto p : insidePanel)
    {
        const auto c = image.getPixelAt (p.x, p.y);
        EXPECT_EQ (c.getAlpha(), 255) << p.toString();
        EXPECT_TRUE (editor_test::near (juce::Colour (c.getRed(), c.getGreen(), c.getBlue()), colors::white, 8)) << p.toString();
    }
    for (auto p : outsidePanel)
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();

    // The box ends where the panel does; the rounded corners stay clear.
    EXPECT_EQ (editor_test::inkBounds (image), panel.expanded (1)); // the 2 px rim is centred on the edge
    EXPECT_LT (image.getPixelAt (panel.getX(), panel.getY()).getAlpha(), 255);

    // Without a panel it is clear; dimmed it is black at alpha 0.7 outside the panel.
    EXPECT_TRUE (editor_test::inkBounds (VirodudiAudioProcessorEditorComponent::makeOverBlobImage (800, 800, 0, false)).isEmpty());
    const auto dimmed = VirodudiAudioProcessorEditorComponent::makeOverBlobImage (1297, 800, 497, true);
    for (auto p : outsidePanel)
    {
        const auto c = dimmed.getPixelAt (p.x, p.y);
        EXPECT_EQ (c.getAlpha(), 0xb2) << p.toString();
        EXPECT_EQ (c.getRed() | c.getGreen() | c.getBlue(), 0) << p.toString();
    }
    EXPECT_EQ (dimmed.getPixelAt (1040, 400).getAlpha(), 255);
}

TEST (EditorBackgrounds, EditorHandsItsImagesToTheEyeAndTheEffectsPage)
{
    EditorRig rig;
    rig.openEditor();
    auto& inner = rig.inner();

    rig.clickPageToggle (general::audioPanel);
    ASSERT_EQ (inner.getWidth(), 1297);

    const auto& plain = inner.getBackgroundWide();
    ASSERT_EQ (plain.getBounds(), juce::Rectangle<int> (0, 0, 1297, 800));
    EXPECT_EQ (plain.getPixelAt (1290, 400), colors::voidBackground);
    EXPECT_EQ (plain.getPixelAt (3, 3), colors::voidBackground);

    const auto& over = inner.getOverBlobWide();
    EXPECT_EQ (inner.getEffectsPage().delayGraphBackground.image, over);
    EXPECT_EQ (inner.getEffectsPage().reverbGraphBackground.image, over);
    EXPECT_EQ (over.getPixelAt (1040, 400).getAlpha(), 255);

    // The component shows the panel box on the void background around it.
    const auto picture = editor_test::paintComponent (inner);
    for (auto p : insidePanel)
        EXPECT_TRUE (editor_test::near (picture.getPixelAt (p.x, p.y), colors::white, 8)) << p.toString();
    for (auto p : { juce::Point<int> { 1290, 400 }, { 1000, 5 }, { 1000, 795 } })
        EXPECT_EQ (picture.getPixelAt (p.x, p.y), colors::voidBackground) << p.toString();
    editor_test::writePng (picture, "editor-effects-page");

    // Closed, the eye gets the narrow pair, and nothing of the panel is drawn over it.
    rig.clickPageToggle (general::audioPanel);
    EXPECT_EQ (inner.getWidth(), 800);
    EXPECT_TRUE (editor_test::inkBounds (inner.getOverBlobNarrow()).isEmpty());
}

TEST (EditorBackgrounds, DimmedOverBlobIsBlackOutsideThePanel)
{
    EditorRig rig;
    rig.openEditor();
    auto& inner = rig.inner();
    rig.clickPageToggle (general::audioPanel);

    inner.dimBackground = true;
    inner.makeBackgrounds();

    for (const auto* image : { &inner.getOverBlobWide(), &inner.getOverBlobNarrow() })
        for (auto p : outsidePanel)
            EXPECT_EQ (image->getPixelAt (p.x, p.y), juce::Colours::black.withAlpha (0.7f)) << p.toString();
    EXPECT_EQ (inner.getOverBlobWide().getPixelAt (1040, 400).getAlpha(), 255);
}

TEST (EditorBackgrounds, EmptySizeLeavesTheImagesAlone)
{
    EditorRig rig;
    rig.openEditor();
    auto& inner = rig.inner();
    const auto before = inner.getOverBlobNarrow();
    const auto plainBefore = inner.getBackgroundNarrow();

    inner.setBounds (0, 0, 0, 0);
    EXPECT_EQ (inner.getOverBlobNarrow(), before);
    EXPECT_EQ (inner.getBackgroundNarrow(), plainBefore);
    EXPECT_EQ (inner.getBackgroundNarrow().getWidth(), 800);
}

TEST (EditorBackgrounds, APageSwitchThatKeepsTheSizeKeepsThePictures)
{
    EditorRig rig;
    rig.openEditor();
    auto& inner = rig.inner();
    rig.clickPageToggle (general::audioPanel);
    ASSERT_EQ (inner.getWidth(), 1297);
    const auto over = inner.getOverBlobWide();
    const auto plain = inner.getBackgroundWide();

    // Editor-sized pictures are made again only for a new size or dimming.
    rig.clickPageToggle (general::hexPanel);
    ASSERT_EQ (inner.getWidth(), 1297);
    EXPECT_EQ (inner.getOverBlobWide(), over);
    EXPECT_EQ (inner.getBackgroundWide(), plain);

    inner.dimBackground = true;
    inner.makeBackgrounds();
    EXPECT_NE (inner.getOverBlobWide(), over);
    EXPECT_EQ (inner.getOverBlobWide().getPixelAt (5, 5), juce::Colours::black.withAlpha (0.7f));
}

// The editor claims to be opaque only where its inner component covers it one pixel per pixel, and
// then paints every pixel opaque on every page: the window beneath it is not painted. Scaled, the
// resampled edges let the window show through, and it is not opaque.
TEST (EditorBackgrounds, TheEditorIsOpaqueWhereItPaintsEveryPixelOpaque)
{
    struct Case
    {
        double scale;
        bool effects, pathCursor;
    };
    const Case cases[] = { { 1.0, false, false }, { 1.0, true, false }, { 1.0, false, true }, { 1.27, false, false },
                           { 1.5, true, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("scale " + juce::String (c.scale) + (c.effects ? ", effects" : "") + (c.pathCursor ? ", path & cursor" : ""));
        EditorRig rig;
        editor_test::restore (*rig.processor, editor_test::stateWith (*rig.processor, c.scale, c.effects, c.pathCursor));
        auto& editor = rig.openEditor();
        test_support::pumpMessages (100);

        const auto image = editor_test::paintComponent (editor);
        int seeThrough = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 255)
                    ++seeThrough;
        EXPECT_EQ (editor.isOpaque(), seeThrough == 0) << seeThrough << " of " << image.getWidth() << " x " << image.getHeight();
        EXPECT_EQ (editor.isOpaque(), c.scale == 1.0);
    }
}
