// What the drawing surface paints: the path's shadow, magnet-on, magnet-off (dashed) and highlighted segments, the
// Add tool's previews, the timeline's breakpoints along the path, the markers, and a picture of it all.
#include <gtest/gtest.h>

#include "widgets/CreativeLookAndFeel.h"
#include "framework/zod_gui/Colours.h"
#include "tests/editor/EditorPictures.h"
#include "tests/hexagon/DrawingSurfaceRig.h"
#include "widgets/DrawableHolder.h"

#include <cmath>

using namespace drawing_test;
using F = juce::Point<float>;

namespace
{
const juce::Colour background { 0xff202020 };

float nx (float x) { return (x - 400.0f) / 280.0f; }

bool near (juce::Colour a, juce::Colour b, int slack = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= slack && std::abs (a.getGreen() - b.getGreen()) <= slack
           && std::abs (a.getBlue() - b.getBlue()) <= slack && std::abs (a.getAlpha() - b.getAlpha()) <= slack;
}

// Three horizontal segments at y = 400: 200 -> 350 magnet on, 350 -> 500 magnet off, 500 -> 650 magnet on but
// highlighted. With no tool, no markers show.
std::shared_ptr<OpenSurface> segmentsSurface()
{
    auto surface = makeSurface();
    surface->loadPath (storedPath ({ { nx (200), nx (400), 0.0f, 0.0f, 0.0f, true },
                                     { nx (350), nx (400), nx (275), nx (400), 0.0f, true },
                                     { nx (500), nx (400), nx (425), nx (400), 0.0f, false },
                                     { nx (650), nx (400), nx (575), nx (400), 0.0f, true } }));
    surface->getPoints()[3]->showHandle = true;
    surface->selectTool (DrawingSurface::NoTool);
    surface->pathChanged (false);
    return surface;
}

int countRows (const juce::Image& image, int x, juce::Colour colour)
{
    int rows = 0;
    for (int y = 390; y < 410; ++y)
        rows += near (image.getPixelAt (x, y), colour) ? 1 : 0;
    return rows;
}
} // namespace

TEST (DrawingSurfacePaint, SegmentsAreDrawnByTheirMagnetStateAndHighlight)
{
    auto surface = segmentsSurface();
    const auto image = editor_test::paintComponent (*surface, background);
    const auto shadow = background.interpolatedWith (juce::Colours::black, 0.3f);

    // Shadow 4 px under everything: rows 398 and 401 stay shadow on every segment.
    for (int x : { 270, 420, 570 })
    {
        EXPECT_TRUE (near (image.getPixelAt (x, 398), shadow)) << x;
        EXPECT_TRUE (near (image.getPixelAt (x, 401), shadow)) << x;
        EXPECT_TRUE (near (image.getPixelAt (x, 396), background)) << x;
    }

    // Magnet on: white, 2 px. Highlighted: the sidebar blue, 2 px.
    EXPECT_EQ (countRows (image, 270, juce::Colours::white), 2);
    EXPECT_EQ (countRows (image, 570, colors::sidebarBlue), 2);
    EXPECT_EQ (countRows (image, 570, juce::Colours::white), 0);

    // Magnet off: 1 px dashes, 3 on and 6 off, so about a third of the columns carry white.
    int inked = 0;
    for (int x = 360; x < 490; ++x)
        inked += image.getPixelAt (x, 399).getBrightness() > shadow.getBrightness() + 0.1f
                 || image.getPixelAt (x, 400).getBrightness() > shadow.getBrightness() + 0.1f ? 1 : 0;
    EXPECT_NEAR ((double) inked / 130.0, 1.0 / 3.0, 0.08);
    EXPECT_EQ (countRows (image, 420, juce::Colours::white), 0) << "no solid white line";

    // Once no longer highlighted, the highlight goes and a magnet-off segment would be dashed likewise.
    surface->getPoints()[3]->showHandle = false;
    surface->pathChanged (false);
    EXPECT_EQ (countRows (editor_test::paintComponent (*surface, background), 570, juce::Colours::white), 2);
}

TEST (DrawingSurfacePaint, AddPreviewShowsWhereAClickAdds)
{
    auto surface = segmentsSurface();
    surface->selectTool (DrawingSurface::AddPoints);

    // Near the path: a white disc under the accent disc, on the path.
    surface->getAddTool().updatePreview (true, { 270, 403 });
    ASSERT_TRUE (surface->showAddPreview && surface->previewNearPath);
    EXPECT_EQ (surface->previewPosition, F (270, 400));
    auto image = editor_test::paintComponent (*surface, background);
    EXPECT_TRUE (near (image.getPixelAt (270, 400), colors::sidebarAccent));
    EXPECT_TRUE (near (image.getPixelAt (270, 393), juce::Colours::white));
    EXPECT_TRUE (near (image.getPixelAt (270, 391), background));

    // Away from it: the white square with the blue one inside, and the rubber band from the path's end.
    surface->getAddTool().updatePreview (true, { 300, 600 });
    ASSERT_FALSE (surface->previewNearPath);
    image = editor_test::paintComponent (*surface, background);
    EXPECT_TRUE (near (image.getPixelAt (300, 600), colors::sidebarBlue));
    EXPECT_TRUE (near (image.getPixelAt (293, 593), juce::Colours::white));
    EXPECT_TRUE (near (image.getPixelAt (291, 600), background));
    EXPECT_GT (image.getPixelAt (475, 500).getBrightness(), background.getBrightness() + 0.1f) << "rubber band";
    EXPECT_NE (surface->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    // The mouse elsewhere, or circle mode: no preview.
    surface->getAddTool().updatePreview (false, { 300, 600 });
    EXPECT_FALSE (surface->showAddPreview);
    surface->setCircleMode (true);
    surface->getAddTool().updatePreview (true, { 300, 600 });
    EXPECT_FALSE (surface->showAddPreview);
}

TEST (DrawingSurfacePaint, TimelineBreakpointsAreMarkedAlongThePath)
{
    auto surface = makeSurface();
    surface->loadPath (storedPath ({ { nx (200), nx (600), 0.0f, 0.0f, 0.0f, true },
                                     { nx (600), nx (600), nx (400), nx (600), 0.0f, true } }));
    surface->selectTool (DrawingSurface::NoTool);

    auto paintedMarkers = [&surface]
    {
        const auto image = editor_test::paintComponent (*surface, background);
        // Row 597 is above the path's shadow: only a 6 x 6 marker reaches it. The centre of each run of white.
        std::vector<int> xs;
        int runStart = -1;
        for (int x = 190; x < 612; ++x)
        {
            const bool white = near (image.getPixelAt (x, 597), juce::Colours::white, 40);
            if (white && runStart < 0)
                runStart = x;
            if (! white && runStart >= 0)
            {
                xs.push_back ((runStart + x) / 2);
                runStart = -1;
            }
        }
        return xs;
    };
    auto markersAt = [&surface, &paintedMarkers] (std::vector<movement::TimelinePoint> records)
    {
        surface->setNewTimelinePath (std::make_unique<movement::TimelineCurve> (std::move (records)));
        return paintedMarkers();
    };

    EXPECT_EQ (markersAt ({ { 0.0f, 0.5f, 0.0f }, { 0.5f, 0.5f, 2.0f }, { 1.0f, 0.5f, 4.0f } }), (std::vector<int> { 200, 400, 600 }));

    // Curves that cannot be spread along the path show nothing.
    for (auto last : { 0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        EXPECT_TRUE (markersAt ({ { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, last } }).empty()) << last;
    EXPECT_TRUE (markersAt ({}).empty());

    // A null curve keeps what is shown.
    markersAt ({ { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, 1.0f } });
    surface->setNewTimelinePath (nullptr);
    EXPECT_EQ (paintedMarkers().size(), 2u);
}

TEST (DrawingSurfacePaint, MarkersAreDrawnElevenPixelsWideWhenNotHovered)
{
    PointComponent anchor (false), handle (true);
    for (auto* marker : { &anchor, &handle })
    {
        const auto image = editor_test::paintComponent (*marker);
        EXPECT_EQ (image.getWidth(), 17);
        // 11 x 11 inset by 3, its 2 px outline centred on the edge.
        EXPECT_EQ (editor_test::inkBounds (image), juce::Rectangle<int> (2, 2, 13, 13)) << marker->isHandle();
        EXPECT_TRUE (near (image.getPixelAt (8, 8), juce::Colours::white)) << marker->isHandle();
    }

    const auto anchorImage = editor_test::paintComponent (anchor);
    EXPECT_TRUE (near (anchorImage.getPixelAt (3, 8), colors::sidebarBlue, 30));
    const auto handleImage = editor_test::paintComponent (handle);
    EXPECT_TRUE (near (handleImage.getPixelAt (2, 8), colors::mainControl, 40))
        << "the outer half of the outline, 0.75 white: " << handleImage.getPixelAt (2, 8).toDisplayString (true);
}

TEST (DrawingSurfacePaint, PictureOfTheToolsAtWork)
{
    DrawableHolder holder;
    CreativeLookAndFeel lookAndFeel (&holder);
    juce::Component page;
    page.setLookAndFeel (&lookAndFeel);
    page.setSize (800, 800);

    auto coordinates = makeCoordinates();
    auto surface = std::make_shared<DrawingSurface> (coordinates, &holder);
    surface->setSize (800, 800);
    page.addAndMakeVisible (*surface);

    surface->loadPath (storedPath ({ { nx (200), nx (420), 0.0f, 0.0f, 0.0f, true },
                                     { nx (400), nx (260), nx (260), nx (300), 0.0f, true },
                                     { nx (600), nx (420), nx (540), nx (300), 0.0f, false },
                                     { nx (520), nx (620), nx (600), nx (540), 0.0f, true },
                                     { nx (280), nx (620), nx (400), nx (660), 0.0f, true } }));
    surface->selectTool (DrawingSurface::SelectPoints);
    move (*surface, { 400, 659 });
    surface->setNewTimelinePath (std::make_unique<movement::TimelineCurve> (
        movement::TimelineCurve { { 0.0f, 0.5f, 0.0f }, { 0.3f, 0.9f, 0.2f }, { 0.7f, 0.2f, 0.45f }, { 1.0f, 0.5f, 0.6f } }));

    const juce::Colour hexagonGrey { 0xff2c2e37 };
    auto select = editor_test::paintComponent (page, hexagonGrey);

    surface->selectTool (DrawingSurface::AddPoints);
    surface->getAddTool().updatePreview (true, { 660, 250 });
    auto add = editor_test::paintComponent (page, hexagonGrey);
    surface->getAddTool().updatePreview (true, surface->getPointAlongPath (surface->getPathLength() * 0.3f).toInt() + juce::Point<int> (0, 3));
    auto addOnPath = editor_test::paintComponent (page, hexagonGrey);

    surface->selectTool (DrawingSurface::ResizePath);
    auto resize = editor_test::paintComponent (page, hexagonGrey);

    juce::Image sheet (juce::Image::ARGB, 1600, 1600, true);
    {
        juce::Graphics g (sheet);
        g.drawImageAt (select, 0, 0);
        g.drawImageAt (add, 800, 0);
        g.drawImageAt (addOnPath, 0, 800);
        g.drawImageAt (resize, 800, 800);
    }
    EXPECT_TRUE (editor_test::writePng (sheet, "drawing-surface-tools").existsAsFile());
    page.setLookAndFeel (nullptr);
}
