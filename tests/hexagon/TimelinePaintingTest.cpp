// The timeline painted headless: curve, breakpoints, hover marks, trim shading, playhead and the disabled hint.
// A gallery of the states is written beside the test binary (gallery/timeline.png) for a person to look at.
#include <gtest/gtest.h>

#include "framework/zod_gui/Colours.h"
#include "tests/editor/EditorPictures.h"
#include "tests/hexagon/TimelineRig.h"

using timeline_test::makeTimeline;
using timeline_test::timelineMouseEvent;
using P = juce::Point<int>;

namespace
{
// Renders at scale 1 with child components included, so the breakpoints appear and every pixel
// coordinate below is the same as the timeline's own local coordinate.
juce::Image snapshot (Timeline& timeline)
{
    return timeline.createComponentSnapshot (timeline.getLocalBounds(), true, 1.0f);
}

// Colours the painter is expected to produce, compared with colourNear; if the timeline's palette
// changes, these must change with it.
const juce::Colour curve { 0xbfffffff };
const juce::Colour outline { 0x8cffffff };
const juce::Colour shade { 0xcc2c2e37 };
const juce::Colour playhead { 0xff555555 };
const juce::Colour pointInner { 0xffa4a7e5 };
const juce::Colour dark { 0xff2c2e37 };

} // namespace

TEST (TimelinePainting, TheDefaultCurveIsAFlatLineBetweenTwoBreakpoints)
{
    auto timeline = makeTimeline (347, 68);
    const auto image = snapshot (*timeline);

    // Rows 33 and 34 carry the line and rows 31 and 36 are empty, so the line is about two pixels
    // thick around the mid-height centre y 34.
    for (const auto x : { 20, 100, 173, 330 })
    {
        EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (x, 33), curve)) << x;
        EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (x, 34), curve)) << x;
        EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (x, 31), juce::Colours::transparentBlack)) << x;
        EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (x, 36), juce::Colours::transparentBlack)) << x;
    }

    // Breakpoints: dark 10 x 10 squares (1 px in) with the accent inside.
    for (const auto& centre : { P (5, 34), P (342, 34) })
    {
        EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (centre.x, centre.y), pointInner)) << centre.toString();
        EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (centre.x - 4, centre.y), dark)) << centre.toString();
    }

    // Top row, bottom row and left column all carry the outline, so it runs around the whole
    // bounds, outside the 5 px inner area.
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (173, 0), outline));
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (173, 67), outline));
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (0, 34), outline));
}

TEST (TimelinePainting, ADisabledTimelineShowsOnlyItsOutlineAndTheHint)
{
    auto timeline = makeTimeline (347, 68);
    // Playing, a playhead and a trim range are set before disabling, so each would leave pixels if
    // disabling did not hide it.
    timeline->playing = true;
    timeline->setPlayheadPosition (0.1f);
    timeline->setStartAndEndPoints (0.3f, 0.6f);
    timeline->setEnabled (false);
    const auto image = snapshot (*timeline);

    EXPECT_FALSE (timeline->getPoint (0)->isVisible());
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (173, 0), outline));

    // No curve, breakpoints, shading or playhead outside the text's middle band.
    for (const auto& p : { P (20, 34), P (5, 34), P (342, 34), P (34, 10), P (300, 10), P (34, 60) })
        EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (p.x, p.y), juce::Colours::transparentBlack)) << p.toString();

    // The hint is drawn (its glyphs are not checked: fonts differ).
    EXPECT_GT (editor_test::opaquePixels (image, { 100, 20, 147, 28 }), 50);
    // An enabled timeline leaves rows 20 to 31 of that band empty, above the curve at rows 33 and
    // 34, so the opaque pixels counted above come from the hint.
    EXPECT_EQ (editor_test::opaquePixels (snapshot (*makeTimeline (347, 68)), { 100, 20, 147, 12 }), 0);
}

TEST (TimelinePainting, TheTrimRangeIsShadedOnlyWhileTheRecordingPlays)
{
    auto timeline = makeTimeline (347, 68);
    // The edges follow the full 347 px width, not the 337 px inner area: 0.2 × 347 = 69.4 and 0.8
    // × 347 = 277.6, so column 68 is shaded and 69 clear, while 276 is clear and 277 shaded.
    timeline->setStartAndEndPoints (0.2f, 0.8f); // shaded left of x 69 and from x 277

    auto image = snapshot (*timeline);
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (30, 15), shade));
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (68, 15), shade));
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (69, 15), juce::Colours::transparentBlack));
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (276, 15), juce::Colours::transparentBlack));
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (277, 15), shade));
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (330, 50), shade));

    // In draw mode the same pixels lose their shading, although the trim range is still set.
    timeline->setDraw (true);
    image = snapshot (*timeline);
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (30, 15), juce::Colours::transparentBlack));
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (330, 50), juce::Colours::transparentBlack));
}

TEST (TimelinePainting, ThePlayheadShowsWhileEnabledAndPlaying)
{
    struct Case
    {
        bool enabled, playing, shown;
    };

    // Only the first case, enabled and playing, draws the line; either flag alone hides it.
    const Case cases[] = { { true, true, true }, { true, false, false }, { false, true, false } };

    for (const auto& c : cases)
    {
        auto timeline = makeTimeline (347, 68);
        timeline->setPlayheadPosition (0.5f); // x 173.5: the 1 px line fills column 173
        timeline->playing = c.playing;
        timeline->setEnabled (c.enabled);
        const auto image = snapshot (*timeline);

        // Row 2 lies above the inner area and row 65 below it, so the line spans the full height
        // and not just the curve's area.
        for (const auto y : { 2, 20, 65 })
            EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (173, y), c.shown ? playhead : juce::Colours::transparentBlack))
                << c.enabled << c.playing << " y " << y;

        // The columns either side stay clear, so the line is exactly one column wide.
        EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (172, 20), juce::Colours::transparentBlack));
        EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (174, 20), juce::Colours::transparentBlack));
    }
}

TEST (TimelinePainting, HoverMarksTheCurveAndTheBreakpoint)
{
    auto timeline = makeTimeline (347, 68);

    // 4 px under the line: an 8 x 8 dark square with a 6 x 6 light one inside, centred on the curve.
    timeline->mouseMove (timelineMouseEvent (*timeline, { 100, 38 }));
    auto image = snapshot (*timeline);
    // The expected light fill is the control colour blended over the dark square, not the control
    // colour alone.
    const auto light = dark.overlaidWith (colors::mainControl);
    // The mark spans x 96 to 103 and y 30 to 37 around (100, 34): (96, 32) and (103, 36) lie in
    // its dark border, and (100, 31) and (100, 36) in the top and bottom rows of its light inside.
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (96, 32), dark));
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (103, 36), dark));
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (100, 31), light));
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (100, 36), light));

    // 9 px away: nothing; leaving the timeline clears the mark too.
    timeline->mouseMove (timelineMouseEvent (*timeline, { 100, 43 }));
    EXPECT_TRUE (editor_test::colourNear (snapshot (*timeline).getPixelAt (96, 32), juce::Colours::transparentBlack));
    // The mark is brought back first, so the check after mouseExit shows that leaving clears an
    // existing mark.
    timeline->mouseMove (timelineMouseEvent (*timeline, { 100, 36 }));
    timeline->mouseExit (timelineMouseEvent (*timeline, { 100, 36 }));
    EXPECT_TRUE (editor_test::colourNear (snapshot (*timeline).getPixelAt (96, 32), juce::Colours::transparentBlack));

    // A hovered breakpoint's inside turns light.
    auto* point = timeline->getPoint (0);
    // Events for a breakpoint use that breakpoint's own coordinates; (5, 34) is its centre in the
    // timeline.
    point->mouseEnter (timelineMouseEvent (*point, { 5, 5 }));
    EXPECT_TRUE (editor_test::colourNear (snapshot (*timeline).getPixelAt (5, 34), light));
    point->mouseExit (timelineMouseEvent (*point, { 20, 5 }));
    EXPECT_TRUE (editor_test::colourNear (snapshot (*timeline).getPixelAt (5, 34), pointInner));
}

TEST (TimelinePainting, GalleryForTheEye)
{
    // Each state on the page's background, stacked, at twice the size.
    constexpr int w = 347, h = 68, gap = 12;
    // Five rows with a gap above each and one below them: (347 + 24) × 2 = 742 px wide and (5 × 80
    // + 12) × 2 = 824 px tall.
    juce::Image gallery (juce::Image::ARGB, (w + 2 * gap) * 2, (5 * (h + gap) + gap) * 2, true);
    juce::Graphics g (gallery);
    g.fillAll (juce::Colour (0xff475063));
    // Once the transform is set, the code below places images in unscaled units, and every
    // placement is doubled.
    g.addTransform (juce::AffineTransform::scale (2.0f));

    auto row = 0;
    // Stacks each snapshot in the next row down, at gap + row × (h + gap).
    const auto draw = [&] (Timeline& t)
    {
        g.drawImageAt (snapshot (t), gap, gap + row++ * (h + gap));
    };

    auto plain = makeTimeline (w, h);
    draw (*plain);

    auto edited = makeTimeline (w, h);
    timeline_test::doubleClick (*edited, { 90, 15 });
    timeline_test::doubleClick (*edited, { 200, 60 });
    timeline_test::doubleClick (*edited, { 280, 30 });
    // Leaves a hover mark on the curve and a hovered third breakpoint, so both appear in the
    // picture.
    edited->mouseMove (timelineMouseEvent (*edited, { 150, 35 }));
    edited->getPoint (2)->mouseEnter (timelineMouseEvent (*edited->getPoint (2), { 5, 5 }));
    draw (*edited);

    auto trimmed = makeTimeline (w, h);
    timeline_test::doubleClick (*trimmed, { 170, 10 });
    trimmed->setStartAndEndPoints (0.15f, 0.7f);
    trimmed->playing = true;
    trimmed->setPlayheadPosition (0.42f);
    draw (*trimmed);

    auto drawn = makeTimeline (w, h);
    // Trim range and playhead set in draw mode, where the earlier test shows the shading is left
    // out.
    drawn->setDraw (true);
    drawn->setStartAndEndPoints (0.15f, 0.7f);
    drawn->playing = true;
    drawn->setPlayheadPosition (0.6f);
    draw (*drawn);

    auto disabled = makeTimeline (w, h);
    disabled->setEnabled (false);
    draw (*disabled);

    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                          .getSiblingFile ("gallery")
                          .getChildFile ("timeline.png");
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to a file that already exists, so the old gallery is removed first,
    // and each run writes a fresh image.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (gallery, out));
}
