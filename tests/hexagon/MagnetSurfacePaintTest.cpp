// What the magnet surface draws: the cursor images, the rings of range and strength, the bypassed
// and playing states, the recorded gesture with its end markers, and when it repaints.
#include "tests/hexagon/HexagonPageRig.h"
#include "tests/editor/EditorPictures.h"
#include "framework/zod_gui/Colours.h"

using hexagon_test::PageRig;

namespace
{
using Surface = VirodudiComponent::MagnetSurface;

// A surface of its own over an 800 x 800 page with the standard hexagon box, on the rig's engine.
struct SurfaceRig
{
    SurfaceRig()
    {
        coordinates->setHexagonBounds ({ 120, 120, 560, 560 });
        surface.setBounds (0, 0, 800, 800);
        // The centre of the hexagon, magnet on.
        placeMagnet ({ 0.0f, 0.0f });
    }

    void placeMagnet (juce::Point<float> p)
    {
        rig.engine().setMousePosition (p);
        rig.processBlock();
    }

    juce::Image paint() { return editor_test::paintComponent (surface); }

    PageRig rig;
    std::shared_ptr<HexagonCoordinatesUtility> coordinates = std::make_shared<HexagonCoordinatesUtility>();
    Surface surface { coordinates, rig.processor->parameters };
};

// Alpha summed across each ring where the ray right from the centre crosses it, outside to in.
std::vector<float> ringAlphasAlongRay (const juce::Image& image, int y, int fromX, int toX)
{
    std::vector<float> rings;
    float sum = 0.0f;
    for (int x = toX; x >= fromX; --x)
    {
        const float a = (float) image.getPixelAt (x, y).getAlpha() / 255.0f;
        if (a > 0.0f)
            sum += a;
        else if (sum > 0.0f)
        {
            rings.push_back (sum);
            sum = 0.0f;
        }
    }
    if (sum > 0.0f)
        rings.push_back (sum);
    return rings;
}

int outermostInk (const juce::Image& image, int y)
{
    for (int x = image.getWidth() - 1; x >= 0; --x)
        if (image.getPixelAt (x, y).getAlpha() > 0)
            return x;
    return -1;
}

int countPathElements (const juce::Path& path)
{
    int n = 0;
    for (juce::Path::Iterator i (path); i.next();)
        ++n;
    return n;
}

std::vector<TimestampedPosition> gestureAlong (juce::Point<float> from, juce::Point<float> to, int samples)
{
    std::vector<TimestampedPosition> gesture;
    for (int i = 0; i < samples; ++i)
    {
        const auto p = from + (to - from) * ((float) i / (float) juce::jmax (1, samples - 1));
        gesture.push_back ({ p.x, p.y, i * PageRig::blockSize, (float) i, false });
    }
    return gesture;
}
// The surface and, beside it, the rings alone stroked ring by ring on the same background, at a
// pixel scale; compared outside the magnet's image, which covers the rings' middle.
struct RingPictures
{
    juce::Image painted, stroked;
    juce::Rectangle<int> underImage;
};

RingPictures paintRings (SurfaceRig& s, juce::Point<float> centre, float strength, float range, float scale)
{
    const auto background = juce::Colour (0xff1c2230);
    const int size = juce::roundToInt (800.0f * scale);
    RingPictures p { editor_test::blankImage (size, size, background), editor_test::blankImage (size, size, background), {} };
    {
        juce::Graphics g (p.painted);
        g.addTransform (juce::AffineTransform::scale (scale));
        s.surface.paintEntireComponent (g, false);
    }
    {
        juce::Graphics g (p.stroked);
        g.addTransform (juce::AffineTransform::scale (scale));
        Surface::drawRings (g, centre, 800.0f * range * Surface::ringRangeFactor, strength, range, colors::mainControl);
    }
    const float half = (Surface::magnetImageSize * 0.5f + 2.0f) * scale;
    p.underImage = juce::Rectangle<float> (2.0f * half, 2.0f * half).withCentre (centre * scale).getSmallestIntegerContainer();
    return p;
}

} // namespace

TEST (MagnetSurfacePaint, RingsFollowStrengthAndRange)
{
    SurfaceRig s;
    s.surface.magnetActive = true;
    s.surface.cursorInside = true;
    ASSERT_TRUE (s.rig.engine().getMagnetPosition().second);

    // Range 1: rings 4 px apart, clear of each other on the ray; the magnet at the left edge so
    // that the outer ring, 528 px out, stays on the surface.
    s.placeMagnet ({ -1.4f, 0.0f }); // pixel (8, 400)
    ASSERT_TRUE (s.rig.engine().getMagnetPosition().second);
    s.rig.set ("hexrange", 1.0f);

    struct Case
    {
        float strength;
        std::vector<float> alphas;
    };
    const Case cases[] = {
        { 0.0f, { 0.25f } },
        { 1.0f, { 1.0f, 0.45f, 0.40f, 0.35f, 0.30f, 0.25f, 0.20f, 0.15f, 0.10f, 0.05f } },
        { 0.8f, { 0.85f, 0.45f, 0.40f, 0.35f, 0.30f, 0.25f, 0.20f, 0.15f } },
        { 0.05f, { 0.2875f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("strength " + juce::String (c.strength));
        s.rig.set ("hexstrength", c.strength);
        const auto image = s.paint();
        // Beyond the 41 x 41 magnet image.
        const auto rings = ringAlphasAlongRay (image, 400, 8 + 22, 799);
        ASSERT_EQ (rings.size(), c.alphas.size());
        for (size_t i = 0; i < rings.size(); ++i)
            EXPECT_NEAR (rings[i], c.alphas[i], 0.04f) << "ring " << i;
        EXPECT_NEAR ((float) outermostInk (image, 400), 8.0f + 528.0f, 1.0f);
    }
}

TEST (MagnetSurfacePaint, RingsFilledFromTheirMaskMatchTheRingsStrokedOneByOne)
{
    SurfaceRig s;
    s.surface.magnetActive = true;
    s.surface.cursorInside = true;

    struct Case
    {
        float strength, range, scale;
        juce::Point<float> magnet, centre;
    };
    const Case cases[] = {
        { 1.0f, 1.0f, 1.0f, { -1.4f, 0.0f }, { 8.0f, 400.0f } },   // ten rings, most off the surface
        { 0.8f, 0.3f, 1.0f, { 0.0f, 0.0f }, { 400.0f, 400.0f } },   // the default range
        { 0.05f, 0.3f, 1.0f, { 0.25f, -0.5f }, { 470.0f, 260.0f } }, // one faint ring
        { 1.0f, 0.05f, 1.0f, { 0.0f, 0.0f }, { 400.0f, 400.0f } },  // rings a pixel apart, the inner ones gone
        { 0.6f, 0.3f, 2.0f, { 0.0f, 0.0f }, { 400.0f, 400.0f } },   // two pixels to a point
        { 1.0f, 0.5f, 1.25f, { -0.5f, 0.5f }, { 260.0f, 540.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("strength " + juce::String (c.strength) + ", range " + juce::String (c.range) + ", scale "
                      + juce::String (c.scale));
        s.rig.set ("hexstrength", c.strength);
        s.rig.set ("hexrange", c.range);
        s.placeMagnet (c.magnet);
        ASSERT_TRUE (s.rig.engine().getMagnetPosition().second);
        ASSERT_EQ (s.surface.toPixels (s.rig.engine().getMagnetPosition().first), c.centre);

        const auto p = paintRings (s, c.centre, c.strength, c.range, c.scale);
        if (c.scale == 2.0f)
        {
            editor_test::writePng (p.painted, "magnet-rings-from-mask");
            editor_test::writePng (p.stroked, "magnet-rings-stroked");
        }
        int inked = 0, worst = 0;
        juce::Point<int> worstAt;
        for (int y = 0; y < p.painted.getHeight(); ++y)
            for (int x = 0; x < p.painted.getWidth(); ++x)
            {
                if (p.underImage.contains (x, y))
                    continue;
                const auto a = p.painted.getPixelAt (x, y), b = p.stroked.getPixelAt (x, y);
                if (b != p.stroked.getPixelAt (0, 0) || a != p.painted.getPixelAt (0, 0))
                    ++inked;
                const int d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                          std::abs (a.getBlue() - b.getBlue()));
                if (d > worst)
                {
                    worst = d;
                    worstAt = { x, y };
                }
            }
        EXPECT_GT (inked, 100);
        // Rings laid over each other in the mask round apart from rings laid over the page by a step at most.
        EXPECT_LE (worst, 2) << "at " << worstAt.toString();
    }
}

// A frame copies the magnet from a picture laid once: the cursor's image, the rings and the magnet's
// image in that order, its centre on the display's nearest whole pixel. Drawn layer by layer onto
// the page at that pixel, the magnet looks the same but for the rounding of the layers' blends.
TEST (MagnetSurfacePaint, TheMagnetsPictureShowsItsLayersInOrderAtTheNearestWholePixel)
{
    SurfaceRig s;
    s.surface.magnetActive = true;
    s.surface.cursorInside = true;
    const auto loadImage = [] (const char* data, int size)
    {
        auto image = juce::Drawable::createFromImageData (data, (size_t) size);
        image->replaceColour (colors::sidebarOrange, colors::sidebarBlue);
        return image;
    };
    const auto attract = loadImage (BinaryData::cursorAttract_svg, BinaryData::cursorAttract_svgSize);
    const auto repel = loadImage (BinaryData::cursorRepel_svg, BinaryData::cursorRepel_svgSize);
    const auto constant = loadImage (BinaryData::cursorMouse_svg, BinaryData::cursorMouse_svgSize);
    const auto offClick = loadImage (BinaryData::cursorCross_svg, BinaryData::cursorCross_svgSize);

    struct Case
    {
        float strength, range, scale;
        juce::Point<float> magnet;
        bool attract;
        int mode;
    };
    const Case cases[] = {
        { 1.0f, 0.3f, 1.27f, { 0.25f, -0.5f }, true, 0 }, // the maximised window's scale
        { 0.6f, 0.1f, 1.0f, { -0.31f, 0.17f }, false, 0 },
        { 0.9f, 0.05f, 1.5f, { 0.13f, 0.41f }, true, 2 },  // the inner rings under the images
        { 1.0f, 0.025f, 1.27f, { 0.13f, 0.41f }, true, 0 }, // every ring under the magnet's image
        { 1.0f, 0.0f, 1.27f, { 0.0f, 0.0f }, false, 2 },   // no rings, the images alone
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("strength " + juce::String (c.strength) + ", range " + juce::String (c.range) + ", scale "
                      + juce::String (c.scale));
        s.rig.set ("hexstrength", c.strength);
        s.rig.set ("hexrange", c.range);
        s.placeMagnet (c.magnet);
        s.surface.attract = c.attract;
        s.surface.activationMode = c.mode;
        ASSERT_TRUE (s.rig.engine().getMagnetPosition().second);
        const auto centre = s.surface.toPixels (s.rig.engine().getMagnetPosition().first);

        const auto painted = paintRings (s, centre, c.strength, c.range, c.scale).painted;
        // The rings as one coverage mask (as strokes laid over each other they round apart where
        // they overlap), filled in their colour between the two images.
        const auto at = (centre * c.scale).roundToInt().toFloat() / c.scale;
        auto rings = juce::Image (juce::Image::SingleChannel, painted.getWidth(), painted.getHeight(), true);
        {
            juce::Graphics g (rings);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            Surface::drawRings (g, at, 800.0f * c.range * Surface::ringRangeFactor, c.strength, c.range, juce::Colours::white);
        }
        auto layered = editor_test::blankImage (painted.getWidth(), painted.getHeight(), painted.getPixelAt (0, 0));
        {
            juce::Graphics g (layered);
            const auto within = [at] (float size) { return juce::Rectangle<float> (size, size).withCentre (at); };
            {
                const juce::Graphics::ScopedSaveState state (g);
                g.addTransform (juce::AffineTransform::scale (c.scale));
                (c.mode == 2 ? offClick : constant)->drawWithin (g, within (Surface::cursorSize), juce::RectanglePlacement::fillDestination, 1.0f);
            }
            g.setColour (colors::mainControl.withAlpha (1.0f));
            g.drawImageAt (rings, 0, 0, true);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            (c.attract ? attract : repel)->drawWithin (g, within (Surface::magnetImageSize), juce::RectanglePlacement::fillDestination, 1.0f);
        }

        // The layers' blends round apart by a step or two; the images' edges, blended into the picture
        // before the page, by a little more at a few pixels. A layer out of order, missing or a pixel
        // off changes far more.
        int inked = 0, apart = 0;
        for (int y = 0; y < painted.getHeight(); ++y)
            for (int x = 0; x < painted.getWidth(); ++x)
            {
                const auto a = painted.getPixelAt (x, y), b = layered.getPixelAt (x, y);
                if (b != layered.getPixelAt (0, 0) || a != painted.getPixelAt (0, 0))
                    ++inked;
                const int d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                          std::abs (a.getBlue() - b.getBlue()));
                if (d > 3)
                    ++apart;
            }
        EXPECT_GT (inked, 300);
        EXPECT_LE (apart, 100) << apart << " of " << inked << " pixels";
    }
}

TEST (MagnetSurfacePaint, TheRingMaskIsDrawnOnceUntilTheRingsOrThePixelScaleChange)
{
    SurfaceRig s;
    s.surface.magnetActive = true;
    s.surface.cursorInside = true;
    s.rig.set ("hexstrength", 0.7f);
    s.rig.set ("hexrange", 0.4f);
    const auto paintAt = [&s] (float scale)
    {
        auto image = editor_test::blankImage (juce::roundToInt (800.0f * scale), juce::roundToInt (800.0f * scale));
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        s.surface.paintEntireComponent (g, false);
    };

    struct Step
    {
        const char* what;
        std::function<void()> change;
        int builds;
    };
    const Step steps[] = {
        { "first frame", [] {}, 1 },
        { "the same frame again", [] {}, 1 },
        { "the magnet moved", [&s] { s.placeMagnet ({ 0.3f, -0.2f }); }, 1 },
        { "moved again", [&s] { s.placeMagnet ({ -0.6f, 0.4f }); }, 1 },
        { "strength", [&s] { s.rig.set ("hexstrength", 0.9f); }, 2 },
        { "range", [&s] { s.rig.set ("hexrange", 0.2f); }, 3 },
        { "the surface wider", [&s] { s.surface.setBounds (0, 0, 900, 800); }, 4 },
        { "moved once more", [&s] { s.placeMagnet ({ 0.1f, 0.1f }); }, 4 },
        { "repelling", [&s] { s.surface.attract = ! s.surface.attract; }, 5 },
        { "another activation mode", [&s] { s.surface.activationMode = 2; }, 6 },
        { "moved after those", [&s] { s.placeMagnet ({ -0.2f, 0.3f }); }, 6 },
    };
    for (const auto& step : steps)
    {
        step.change();
        paintAt (1.0f);
        EXPECT_EQ (s.surface.getMagnetPictureBuilds(), step.builds) << step.what;
    }
    paintAt (1.5f);
    EXPECT_EQ (s.surface.getMagnetPictureBuilds(), 7) << "another pixel scale";
    paintAt (1.5f);
    EXPECT_EQ (s.surface.getMagnetPictureBuilds(), 7) << "the same scale again";
}

TEST (MagnetSurfacePaint, TheOuterRingLiesAtTheSurfaceWidthTimesRangeAndTinyRingsAreSkipped)
{
    SurfaceRig s;
    s.surface.magnetActive = true;
    s.surface.cursorInside = true;
    s.rig.set ("hexstrength", 1.0f);

    // Default range 0.3: 800 x 0.3 x 0.66 = 158.4 px.
    s.rig.set ("hexrange", 0.3f);
    EXPECT_NEAR ((float) outermostInk (s.paint(), 400), 400.0f + 158.4f, 1.0f);

    // Range 0 shrinks every ring to nothing: only the two images are left.
    s.rig.set ("hexrange", 0.0f);
    const auto ink = editor_test::inkBounds (s.paint());
    EXPECT_TRUE (juce::Rectangle<int> (379, 379, 43, 43).contains (ink)) << ink.toString();
}

TEST (MagnetSurfacePaint, ImagesOfTheActivationModeAndTheMagnetDirection)
{
    SurfaceRig s;
    auto& surface = s.surface;
    surface.magnetActive = true;
    surface.cursorInside = true;
    s.rig.set ("hexrange", 0.0f);

    // Magnet off: only the activation image, 24 x 24 on the magnet.
    s.rig.set ("hexconstantMagnet", 0.0f);
    s.rig.set ("hexclickOnMagnet", 1.0f);
    s.placeMagnet ({ 0.25f, -0.5f }); // pixel (470, 260)
    ASSERT_FALSE (s.rig.engine().getMagnetPosition().second);

    std::vector<juce::Image> activation;
    for (int mode : { 0, 1, 2 })
    {
        surface.activationMode = mode;
        activation.push_back (s.paint());
        const auto ink = editor_test::inkBounds (activation.back());
        EXPECT_FALSE (ink.isEmpty());
        EXPECT_TRUE (juce::Rectangle<int> (458, 248, 24, 24).contains (ink)) << mode << ": " << ink.toString();
    }
    EXPECT_FALSE (editor_test::sameImages (activation[0], activation[1]));
    EXPECT_FALSE (editor_test::sameImages (activation[1], activation[2]));
    EXPECT_FALSE (editor_test::sameImages (activation[0], activation[2]));

    // Magnet on: the attract or repel image, 41 x 41, over it.
    s.rig.set ("hexconstantMagnet", 1.0f);
    s.placeMagnet ({ 0.25f, -0.5f });
    surface.activationMode = 0;
    surface.attract = true;
    const auto attract = s.paint();
    surface.attract = false;
    const auto repel = s.paint();
    EXPECT_FALSE (editor_test::sameImages (attract, repel));
    for (const juce::Image* image : std::initializer_list<const juce::Image*> { &attract, &repel })
    {
        const auto ink = editor_test::inkBounds (*image);
        EXPECT_GT (ink.getWidth(), 24);
        EXPECT_TRUE (juce::Rectangle<int> (449, 239, 43, 43).contains (ink)) << ink.toString();
    }

    // The recolouring left nothing of the source colour.
    for (const juce::Image* image : std::initializer_list<const juce::Image*> { &attract, &activation[1] })
        for (int y = 0; y < image->getHeight(); y += 1)
            for (int x = 440; x < 500; ++x)
            {
                const auto c = image->getPixelAt (x, y);
                if (c.getAlpha() == 255)
                    ASSERT_FALSE (c.getRed() > 200 && c.getGreen() < 140) << x << ", " << y;
            }
}

TEST (MagnetSurfacePaint, WhatShowsWhenBypassedPlayingOrAway)
{
    SurfaceRig s;
    auto& surface = s.surface;
    const auto magnetInk = [&s]
    {
        const auto ink = editor_test::inkBounds (s.paint());
        return ink;
    };

    surface.magnetActive = true;
    surface.cursorInside = true;
    EXPECT_FALSE (magnetInk().isEmpty());

    // Mouse elsewhere: nothing, unless the path plays.
    surface.cursorInside = false;
    EXPECT_TRUE (magnetInk().isEmpty());
    surface.magnetActive = false;
    surface.playing = true;
    const auto playingInk = magnetInk();
    EXPECT_GT (playingInk.getWidth(), 300) << "cursor and rings while playing";

    // Bypassed: nothing of the magnet.
    surface.bypassed = true;
    EXPECT_TRUE (magnetInk().isEmpty());
}

TEST (MagnetSurfacePaint, TheRecordingIsDrawnWithItsEndMarkers)
{
    SurfaceRig s;
    auto& surface = s.surface;
    // From pixel (260, 400) to (540, 400).
    ASSERT_TRUE (s.rig.engine().loadRecording (gestureAlong ({ -0.5f, 0.0f }, { 0.5f, 0.0f }, 300), PageRig::sampleRate));
    s.rig.processBlock();
    surface.showRecordedPath = true;

    const auto image = s.paint();
    editor_test::writePng (image, "magnet-surface-recording");

    // A white 2 px line over a faint 4 px one.
    EXPECT_TRUE (editor_test::closeTo (image.getPixelAt (400, 399), juce::Colours::white));
    EXPECT_TRUE (editor_test::closeTo (image.getPixelAt (400, 400), juce::Colours::white));
    EXPECT_TRUE (editor_test::closeTo (image.getPixelAt (400, 401), juce::Colour (0x33ffffff)));
    EXPECT_TRUE (editor_test::closeTo (image.getPixelAt (400, 398), juce::Colour (0x33ffffff)));
    EXPECT_EQ (image.getPixelAt (400, 403).getAlpha(), 0);

    // Markers at both ends: a light square in a blue outline.
    for (const int x : { 260, 540 })
    {
        EXPECT_TRUE (editor_test::closeTo (image.getPixelAt (x + 2, 403), juce::Colour (0xfffef0ec))) << x;
        EXPECT_TRUE (editor_test::closeTo (image.getPixelAt (x - 6, 400), juce::Colour (0xffa4a7e5))) << x;
    }

    // Hidden when not wanted; a busy engine lock changes nothing about that.
    surface.showRecordedPath = false;
    EXPECT_TRUE (editor_test::inkBounds (s.paint()).isEmpty());
}

TEST (MagnetSurfacePaint, TheDrawnGestureFallsBackToTheWholeRecordingAndSkipsWhatLiesOutside)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 800.0f, 800.0f);
    std::vector<juce::Point<float>> points;
    for (int i = 0; i < 11; ++i)
        points.push_back ({ 100.0f + 50.0f * (float) i, 400.0f });
    const juce::Point<float> trimStart (220.0f, 400.0f), trimEnd (430.0f, 400.0f);

    struct Case
    {
        const char* name;
        int startIndex, endIndex;
        bool recording;
        bool whole;
    };
    const Case cases[] = {
        { "inside the recording", 2, 6, false, false },
        { "while recording", 2, 6, true, true },
        { "engine's initial trim", -1, -1, false, true },
        { "negative start", -3, 6, false, true },
        { "start at the last sample", 10, 10, false, true },
        { "end past the recording", 2, 11, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto shape = Surface::buildRecordedPath (points, trimStart, trimEnd, c.startIndex, c.endIndex, c.recording, area);
        const auto bounds = shape.path.getBounds();
        if (c.whole)
        {
            EXPECT_EQ (shape.start, points.front());
            EXPECT_EQ (shape.end, points.back());
            EXPECT_NEAR (bounds.getX(), 100.0f, 0.01f);
            EXPECT_NEAR (bounds.getRight(), 600.0f, 0.01f);
        }
        else
        {
            EXPECT_EQ (shape.start, trimStart);
            EXPECT_EQ (shape.end, trimEnd);
            EXPECT_NEAR (bounds.getX(), 220.0f, 0.01f);
            EXPECT_NEAR (bounds.getRight(), 430.0f, 0.01f);
        }
    }

    // One sample draws nothing and has no end.
    const auto single = Surface::buildRecordedPath ({ { 10.0f, 10.0f } }, {}, {}, -1, -1, false, area);
    EXPECT_TRUE (single.path.isEmpty());
    EXPECT_EQ (single.end, Surface::noPoint);
    const auto none = Surface::buildRecordedPath ({}, {}, {}, 0, 0, false, area);
    EXPECT_TRUE (none.path.isEmpty());
    EXPECT_EQ (none.start, Surface::noPoint);

    // Outside points are skipped; the line joins the last point inside to the next one.
    std::vector<juce::Point<float>> wandering { { 100.0f, 100.0f }, { 200.0f, 100.0f }, { 300.0f, -50.0f }, { 900.0f, 300.0f },
                                                { 400.0f, 100.0f } };
    const auto cut = Surface::buildRecordedPath (wandering, {}, {}, -1, -1, false, area);
    const auto b = cut.path.getBounds();
    EXPECT_GE (b.getY(), 99.0f);
    EXPECT_LE (b.getRight(), 401.0f);
    EXPECT_NEAR (b.getRight(), 400.0f, 0.01f);
}

// A long gesture adds no more than a point per pixel it covers.
TEST (MagnetSurfacePaint, ALongRecordingKeepsAboutOnePointPerPixel)
{
    std::vector<juce::Point<float>> points;
    for (int i = 0; i < 65536; ++i)
        points.push_back ({ 300.0f + 200.0f * (float) i / 65536.0f, 400.0f + 0.3f * (float) (i % 3) });
    const auto shape = Surface::buildRecordedPath (points, {}, {}, -1, -1, false, { 0.0f, 0.0f, 800.0f, 800.0f });
    EXPECT_LT (countPathElements (shape.path), 3 * 205);
    EXPECT_NEAR (shape.path.getBounds().getWidth(), 200.0f, 1.0f);

    // 300 laps of a circle, 5 px a sample: about one lap's worth, and the whole circle.
    std::vector<juce::Point<float>> laps;
    for (int i = 0; i < 65536; ++i)
    {
        const float angle = (float) i * 0.03f;
        laps.push_back ({ 400.0f + 168.0f * std::cos (angle), 400.0f + 168.0f * std::sin (angle) });
    }
    const auto circle = Surface::buildRecordedPath (laps, {}, {}, -1, -1, false, { 0.0f, 0.0f, 800.0f, 800.0f });
    EXPECT_LT (countPathElements (circle.path), 4 * 240);
    EXPECT_NEAR (circle.path.getBounds().getWidth(), 336.0f, 2.0f);
    EXPECT_NEAR (circle.path.getBounds().getHeight(), 336.0f, 2.0f);
}

TEST (MagnetSurfacePaint, RepaintsOnlyWhenTheMagnetChangesAndOnlyAroundIt)
{
    SurfaceRig s;
    auto& surface = s.surface;
    surface.magnetActive = false; // the real pointer stays out of it

    // The first ticks may repaint (the magnet's first state); on a busy machine they come late, so
    // the count is taken once it has held over several ticks, counted by a timer of the surface's
    // period.
    const auto ticks = [] (int count) { test_support::pumpMessagesForTurns (1000 / Surface::timerHz, count); };
    int settled = -1;
    for (int tries = 0; tries < 50 && settled != surface.getTimerRepaintCount(); ++tries)
    {
        settled = surface.getTimerRepaintCount();
        ticks (10);
    }
    ticks (10);
    EXPECT_EQ (surface.getTimerRepaintCount(), settled);

    s.placeMagnet ({ 0.5f, 0.0f });
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return surface.getTimerRepaintCount() >= settled + 1; }, 30000));
    ticks (6);
    EXPECT_EQ (surface.getTimerRepaintCount(), settled + 1);

    // On to off at the same place is a change too.
    s.rig.set ("hexconstantMagnet", 0.0f);
    s.rig.set ("hexclickOnMagnet", 1.0f);
    s.placeMagnet ({ 0.5f, 0.0f });
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return surface.getTimerRepaintCount() >= settled + 2; }, 30000));
    EXPECT_EQ (surface.getTimerRepaintCount(), settled + 2);

    // The repainted area covers the rings and the image, not the page.
    s.rig.set ("hexrange", 0.3f);
    const auto area = surface.getMagnetArea ({ 540.0f, 400.0f });
    EXPECT_TRUE (area.contains (juce::Rectangle<float> (540.0f - 159.4f, 400.0f - 159.4f, 318.8f, 318.8f).getSmallestIntegerContainer()));
    EXPECT_LT (area.getWidth(), 330);
    s.rig.set ("hexrange", 0.0f);
    EXPECT_TRUE (surface.getMagnetArea ({ 540.0f, 400.0f }).contains (juce::Rectangle<int> (519, 379, 43, 43)));
}

// The magnet standing still, on: a change of its field's strength or range repaints it on the next
// tick, once, and an unchanged field nothing; with the magnet off the field shows nothing to repaint.
TEST (MagnetSurfacePaint, AChangeOfTheFieldRepaintsTheMagnetStandingStill)
{
    SurfaceRig s;
    auto& surface = s.surface;
    surface.magnetActive = false; // the real pointer stays out of it
    s.rig.set ("hexstrength", 1.0f);
    s.rig.set ("hexrange", 0.3f);
    s.placeMagnet ({ 0.5f, 0.0f });
    ASSERT_TRUE (s.rig.engine().getMagnetPosition().second);

    const auto ticks = [] (int count) { test_support::pumpMessagesForTurns (1000 / Surface::timerHz, count); };
    int settled = -1;
    for (int tries = 0; tries < 50 && settled != surface.getTimerRepaintCount(); ++tries)
    {
        settled = surface.getTimerRepaintCount();
        ticks (10);
    }

    struct Step
    {
        const char* parameter;
        float value;
        int repaints;
    };
    const Step steps[] = {
        { "hexstrength", 0.4f, 1 },
        { "hexstrength", 0.4f, 0 }, // the same value again
        { "hexrange", 0.1f, 1 },
        { "hexrange", 0.5f, 1 },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.parameter) + " " + juce::String (step.value));
        const int before = surface.getTimerRepaintCount();
        s.rig.set (step.parameter, step.value);
        if (step.repaints > 0)
            EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return surface.getTimerRepaintCount() > before; }, 30000));
        ticks (6);
        EXPECT_EQ (surface.getTimerRepaintCount(), before + step.repaints);
    }

    s.rig.set ("hexconstantMagnet", 0.0f);
    s.rig.set ("hexclickOnMagnet", 1.0f);
    s.placeMagnet ({ 0.5f, 0.0f });
    ASSERT_FALSE (s.rig.engine().getMagnetPosition().second);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return surface.getTimerRepaintCount() > settled + 3; }, 30000));
    ticks (6);
    const int off = surface.getTimerRepaintCount();
    s.rig.set ("hexrange", 0.2f);
    ticks (6);
    EXPECT_EQ (surface.getTimerRepaintCount(), off);
}

// What a move of the magnet repaints holds every pixel the magnet draws, at the display's pixels
// as the window repaints it, whatever the rings' size and the pixel scale.
TEST (MagnetSurfacePaint, TheRepaintedAreaHoldsAllTheMagnetDraws)
{
    SurfaceRig s;
    s.surface.magnetActive = true;
    s.surface.cursorInside = true;

    struct Case
    {
        float strength, range, scale;
        juce::Point<float> magnet;
    };
    const Case cases[] = {
        { 1.0f, 0.3f, 1.0f, { 0.0f, 0.0f } },     // ten rings at the default range
        { 1.0f, 0.3f, 1.27f, { 0.25f, -0.5f } },  // the maximised window's pixel scale
        { 0.05f, 0.3f, 1.0f, { 0.0f, 0.0f } },    // one ring
        { 0.8f, 0.5f, 2.0f, { -0.5f, 0.5f } },    // the rings partly off the surface
        { 1.0f, 0.05f, 1.0f, { 0.0f, 0.0f } },    // rings down to the image
        { 1.0f, 0.0f, 1.0f, { 0.0f, 0.0f } },     // no rings, the image alone
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("strength " + juce::String (c.strength) + ", range " + juce::String (c.range) + ", scale "
                      + juce::String (c.scale));
        s.rig.set ("hexstrength", c.strength);
        s.rig.set ("hexrange", c.range);
        s.placeMagnet (c.magnet);
        ASSERT_TRUE (s.rig.engine().getMagnetPosition().second);
        const auto centre = s.surface.toPixels (s.rig.engine().getMagnetPosition().first);
        const auto repainted = (s.surface.getMagnetArea (centre).toFloat() * c.scale).getSmallestIntegerContainer();

        const auto painted = paintRings (s, centre, c.strength, c.range, c.scale).painted;
        const auto background = painted.getPixelAt (0, 0);
        ASSERT_FALSE (repainted.contains (0, 0));
        int inked = 0, outside = 0;
        for (int y = 0; y < painted.getHeight(); ++y)
            for (int x = 0; x < painted.getWidth(); ++x)
                if (painted.getPixelAt (x, y) != background)
                {
                    ++inked;
                    if (! repainted.contains (x, y))
                        ++outside;
                }
        EXPECT_GT (inked, 100);
        EXPECT_EQ (outside, 0);
    }
}

// The gesture is rebuilt when it or its trim changed, not on every paint.
TEST (MagnetSurfacePaint, TheRecordingIsRebuiltOnlyOnAChange)
{
    SurfaceRig s;
    auto& surface = s.surface;
    surface.showRecordedPath = true;
    ASSERT_TRUE (s.rig.engine().loadRecording (gestureAlong ({ -0.5f, 0.0f }, { 0.5f, 0.3f }, 500), PageRig::sampleRate));
    s.rig.processBlock();

    s.paint();
    const int first = surface.getRecordedPathRebuildCount();
    EXPECT_EQ (first, 1);
    s.paint();
    s.paint();
    EXPECT_EQ (surface.getRecordedPathRebuildCount(), first);

    s.rig.set ("timelinetrimRecordingStart", 0.5f);
    s.rig.processBlock();
    s.paint();
    EXPECT_EQ (surface.getRecordedPathRebuildCount(), first + 1);
    EXPECT_GT (surface.getRecordedPathShape().path.getBounds().getX(), 350.0f);
}

// For a person to look at: the main page with a recording shown and the magnet on over it.
TEST (MagnetSurfacePaint, PageWithTheMagnetOverARecording)
{
    PageRig rig;
    auto& page = rig.page();
    page.displayPaths (true);
    rig.chooseRecord (true);
    std::vector<TimestampedPosition> gesture;
    for (int i = 0; i < 2000; ++i)
    {
        const float t = (float) i / 2000.0f * juce::MathConstants<float>::twoPi;
        gesture.push_back ({ 0.6f * std::sin (2.0f * t), 0.45f * std::sin (3.0f * t), i * PageRig::blockSize, (float) i, false });
    }
    ASSERT_TRUE (rig.engine().loadRecording (gesture, PageRig::sampleRate));
    // Audio running: the page shows no bypass.
    rig.processBlock();
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return ! rig.surface().bypassed; }, 30000));
    rig.engine().setMousePosition ({ 0.5f, 0.0f });
    rig.processBlock();
    rig.surface().cursorInside = true;

    const auto image = editor_test::paintComponent (page, juce::Colour (0xff2c2e37));
    const auto file = editor_test::writePng (image, "hexagon-magnet-page");
    EXPECT_TRUE (file.existsAsFile());
    // Rings around the magnet at (540, 400); the recording through the centre.
    const auto [position, on] = rig.engine().getMagnetPosition();
    EXPECT_NE (image.getPixelAt (540 + 158, 400), juce::Colour (0xff2c2e37))
        << position.toString() << " " << on << " range " << rig.get ("hexrange") << " bypassed " << rig.surface().bypassed;
}
