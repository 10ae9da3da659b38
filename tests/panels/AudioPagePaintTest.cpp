// What the Effects page and its graph backdrops draw themselves.

#include "panels/AudioPageRig.h"

using audio_page_test::PageRig;

namespace
{
// The backdrop's own drawing, whatever fade it is in.
juce::Image drawingOf (AudioParametersPanel::Background& background)
{
    // Draws into a transparent image the size of the backdrop. Calling paint directly runs only
    // the backdrop's own drawing, without the component alpha or children that
    // paintEntireComponent would add.
    auto image = editor_test::blankImage (background.getWidth(), background.getHeight());
    juce::Graphics g (image);
    background.paint (g);
    return image;
}
} // namespace

// The page's own paint, without children, must draw exactly five one-pixel horizontal lines in one
// colour, and nothing else.
TEST (AudioPagePaint, SectionLines)
{
    PageRig rig;
    auto& page = rig.page();
    auto image = editor_test::blankImage (page.getWidth(), page.getHeight());
    {
        juce::Graphics g (image);
        page.paint (g);
    }

    const juce::Colour line (0x26ffffff);
    // A horizontal line on row y, covering x from left to right inclusive.
    struct Line
    {
        int y, left, right;
    };
    // Page coordinates: a long rule at y 381 just below the section boundary at 379, and four
    // 45-pixel segments.
    const Line lines[] = { { 381, 26, 458 }, { 165, 224, 268 }, { 165, 337, 381 }, { 245, 337, 381 }, { 547, 337, 381 } };
    for (const auto& l : lines)
    {
        SCOPED_TRACE (l.y);
        // Each pixel of the inclusive span must match the line colour within closeTo's tolerance,
        // so antialiasing does not fail the check.
        for (int x = l.left; x <= l.right; ++x)
            EXPECT_TRUE (editor_test::closeTo (image.getPixelAt (x, l.y), line)) << x;
        // Transparent pixels one step past each end and directly above and below the left end show
        // the lines stop exactly and are one pixel tall.
        EXPECT_EQ (image.getPixelAt (l.left - 1, l.y).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (l.right + 1, l.y).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (l.left, l.y - 1).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (l.left, l.y + 1).getAlpha(), 0);
    }

    // Nothing else.
    int inked = 0;
    // Counts every non-transparent pixel anywhere in the page image.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            inked += image.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;
    // 433 + 45 + 3 × 45 = 613 inked pixels. These are exactly the five lines, so any other ink
    // fails the test.
    EXPECT_EQ (inked, (458 - 26 + 1) + (268 - 224 + 1) + 3 * (381 - 337 + 1));
}

// A backdrop paints the region of its image that lies under it in editor coordinates, so its own
// (0, 0) shows the image pixel at its editor position.
TEST (AudioPagePaint, BackdropsShowTheEditorsImageUnderThem)
{
    PageRig rig;
    auto& page = rig.page();
    // The expected editor origins below are derived from this page position.
    ASSERT_EQ (page.getPosition(), juce::Point<int> (800, 12));

    struct Case
    {
        const char* what;
        AudioParametersPanel::Background* background;
        juce::Point<int> editorOrigin; // the backdrop's top left in the editor component
    };
    // The reverb backdrop is at (0, 0) in the delay section, which is at (0, 0) in the page,
    // giving (800, 12). The delay backdrop is at (4, 4) in the reverb section at page y 379,
    // giving (804, 12 + 379 + 4) = (804, 395).
    const Case cases[] = {
        { "over the delays", &page.reverbGraphBackground, { 800, 12 } },
        { "over the reverb", &page.delayGraphBackground, { 804, 12 + 379 + 4 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& background = *c.background;

        // Drawn while the image is empty: nothing.
        background.image = {};
        // With no image set, the backdrop must leave every pixel transparent.
        EXPECT_TRUE (editor_test::inkBounds (drawingOf (background)).isEmpty());

        // An editor-sized image, black with a red square 10 px right and below the backdrop's corner.
        juce::Image editorImage (juce::Image::ARGB, 1297, 800, true);
        // Black everywhere, so any pixel taken from the wrong offset reads black rather than red.
        editorImage.clear (editorImage.getBounds(), juce::Colours::black);
        // The square covers editor pixels origin + 10 through origin + 19 on both axes.
        editorImage.clear ({ c.editorOrigin.x + 10, c.editorOrigin.y + 10, 10, 10 }, juce::Colours::red);
        background.image = editorImage;

        const auto picture = drawingOf (background);
        // (10, 10) and (15, 15) fall inside the square. (9, 15) is one pixel left of it and (15,
        // 20) one pixel below, so both must be black. Together these fix the offset to the exact
        // pixel.
        EXPECT_EQ (picture.getPixelAt (15, 15), juce::Colours::red);
        EXPECT_EQ (picture.getPixelAt (10, 10), juce::Colours::red);
        EXPECT_EQ (picture.getPixelAt (9, 15), juce::Colours::black);
        EXPECT_EQ (picture.getPixelAt (15, 20), juce::Colours::black);
        // The far corner must still be black: 1297 x 800 covers both backdrops, whose last pixels
        // are at (1283, 407) and (1279, 783).
        EXPECT_EQ (picture.getPixelAt (background.getWidth() - 1, background.getHeight() - 1), juce::Colours::black);
    }
}
