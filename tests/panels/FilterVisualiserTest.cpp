// The filter-response view: its evaluation points, where a response lands on screen, when the
// curve is kept, undefined magnitudes, and the processor's response.

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "editor/EditorPictures.h"
#include "framework/zod_gui/Colours.h"
#include "panels/FilterVisualiser.h"
#include "panels/GraphTestSupport.h"
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <limits>

// The plugin's JUCE entry point is declared here so the last test can build a full processor; the
// returned object is owned by the caller, which wraps it in a unique_ptr.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// The tests use index 599 as the last point: it maps to the right edge of the view and to about
// 20245 Hz.
constexpr int numPoints = FilterVisualiser::numPoints;

// A response that is `db` everywhere, and `spikeDb` at one point.
auto constantResponse (float db, int spikeAt = -1, float spikeDb = 0.0f)
{
    // The lambda has the shape of magnitudeFunction. It writes count magnitudes, ignores the
    // evaluation points and returns true, so the view treats the values as new. With the default
    // spikeAt of -1 no index matches, so the response is flat.
    return [=] (float* magnitudes, std::complex<float>*, int count)
    {
        for (int i = 0; i < count; ++i)
            magnitudes[i] = i == spikeAt ? spikeDb : db;
        return true;
    };
}

// Each test gets a visible view with the page's curve colour and a 2-pixel stroke. With the
// default height of 101 pixels the centre row is y = 50.
struct ViewRig
{
    explicit ViewRig (int w = 400, int h = 101)
    {
        view.setBounds (0, 0, w, h);
        view.setVisible (true);
        view.curveColour = colors::coldPurple;
        view.curveStroke = juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    }

    // Paints only the view itself onto a blank image of its own size, so tests can read single
    // pixels.
    juce::Image paint()
    {
        auto image = editor_test::blankImage (view.getWidth(), view.getHeight());
        juce::Graphics g (image);
        view.paint (g);
        return image;
    }

    // Passing true turns the centre line on. The third case of the clipping test builds a view
    // with false and finds no ink at all.
    FilterVisualiser view { true };
};

} // namespace

// Point i lies at 20 * 2^(i/60) Hz and is stored as the purely imaginary angular frequency
// j*2*pi*f. For example, point 60 is 40 Hz and point 599 is about 20245 Hz. Magnitudes stay all
// zero until a tick fills them.
TEST (FilterVisualiser, SixtyPointsAnOctaveFromTwentyHertz)
{
    ViewRig rig;
    const auto& points = rig.view.getFrequencies();
    ASSERT_EQ ((int) points.size(), numPoints);
    for (int i : { 0, 1, 60, 339, 599 })
    {
        // A real part of zero puts each point on the imaginary axis, where evaluating a transfer
        // function gives its steady-state frequency response.
        EXPECT_EQ (points[(size_t) i].real(), 0.0f);
        EXPECT_EQ (points[(size_t) i].imag(), std::exp2 ((float) i / 60.0f) * 20.0f * 6.2831855f) << i;
    }
    // Dividing by 2*pi turns the angular frequency back into hertz.
    EXPECT_NEAR (points[599].imag() / 6.2831855f, 20245.0f, 1.0f);
    EXPECT_EQ (rig.view.getMagnitudes(), std::vector<float> ((size_t) numPoints, 0.0f));
}

// A flat 0 dB response on a 101-pixel view puts the 2-pixel curve on row 50 at every sampled x.
// Rows 45 and 56 stay fully transparent.
TEST (FilterVisualiser, ZeroDecibelsLiesOnTheCentreLine)
{
    ViewRig rig (400, 101);
    rig.view.magnitudeFunction = constantResponse (0.0f);
    rig.view.tick();
    const auto image = rig.paint();

    for (int x : { 5, 200, 395 })
    {
        EXPECT_EQ (image.getPixelAt (x, 50), colors::coldPurple) << x;
        EXPECT_EQ (image.getPixelAt (x, 45).getAlpha(), 0) << x;
        EXPECT_EQ (image.getPixelAt (x, 56).getAlpha(), 0) << x;
    }
}

TEST (FilterVisualiser, ResponsesBelowTheRangeAreClippedAndNothingShowsWithoutAResponse)
{
    // The helper accepts an image only if every non-transparent pixel is on row 50 and close to
    // the centre-line colour.
    const auto centreLineOnly = [] (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (p.getAlpha() != 0 && ! (y == 50 && editor_test::closeTo (p, FilterVisualiser::centreLineColour)))
                    return false;
            }
        return true;
    };

    {
        ViewRig rig;
        // -40 dB is below the displayed range, so the curve is clipped away entirely and only the
        // centre line remains.
        rig.view.magnitudeFunction = constantResponse (-40.0f);
        rig.view.tick();
        EXPECT_TRUE (centreLineOnly (rig.paint()));
    }
    {
        // No function: a tick does nothing and only the centre line shows.
        ViewRig rig;
        rig.view.tick();
        EXPECT_TRUE (rig.view.getCurve().isEmpty());
        EXPECT_TRUE (centreLineOnly (rig.paint()));
    }
    {
        // Without the centre line nothing at all.
        FilterVisualiser view (false);
        view.setBounds (0, 0, 400, 101);
        auto image = editor_test::blankImage (400, 101);
        juce::Graphics g (image);
        view.paint (g);
        EXPECT_TRUE (editor_test::inkBounds (image).isEmpty());
    }
}

TEST (FilterVisualiser, PointsSpreadLinearlyAcrossTheWidth)
{
    // A response far below the view with one point at the top edge: the curve reaches the top only
    // at that point's x.
    struct Case
    {
        int point;
        float x;
    };
    const int width = 400;
    // Point p is drawn at x = p / 599 * width. For 400 pixels, point 339 lands near x = 226.4. The
    // 36 dB spike reaches the top three rows while the -100 dB floor stays off-screen, and 2.5
    // pixels of tolerance covers the stroke width.
    for (const auto c : { Case { 0, 0.0f }, Case { 339, 339.0f / 599.0f * width }, Case { 599, (float) width } })
    {
        ViewRig rig (width, 101);
        rig.view.magnitudeFunction = constantResponse (-100.0f, c.point, 36.0f);
        rig.view.tick();
        const auto image = rig.paint();

        const auto top = editor_test::inkBounds (image, { 0, 0, width, 3 });
        ASSERT_FALSE (top.isEmpty()) << c.point;
        EXPECT_NEAR (top.getCentreX(), c.x, 2.5f) << c.point;
    }
}

TEST (FilterVisualiser, KeepsItsCurveWhenTheResponseIsNotNew)
{
    ViewRig rig;
    rig.view.magnitudeFunction = constantResponse (6.0f);
    rig.view.tick();
    const auto before = rig.paint();

    // Returning false tells the view the values are not new. It keeps the earlier 6 dB curve even
    // though the buffer was overwritten with -20 dB.
    rig.view.magnitudeFunction = [] (float* magnitudes, std::complex<float>*, int count)
    {
        std::fill (magnitudes, magnitudes + count, -20.0f);
        return false;
    };
    rig.view.tick();
    EXPECT_TRUE (editor_test::sameImages (before, rig.paint()));

    // A hidden view does not ask.
    int calls = 0;
    rig.view.magnitudeFunction = [&calls] (float*, std::complex<float>*, int)
    {
        ++calls;
        return true;
    };
    // A hidden view skips the call on tick. After it is made visible again, one tick calls the
    // function exactly once.
    rig.view.setVisible (false);
    rig.view.tick();
    EXPECT_EQ (calls, 0);
    rig.view.setVisible (true);
    rig.view.tick();
    EXPECT_EQ (calls, 1);
}

TEST (FilterVisualiser, UndefinedMagnitudesBecomeFarOutOfRange)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    ViewRig rig;
    // The index cycles through i % 4, so m[0] to m[3] cover NaN, -inf, +inf and a finite 0. NaN
    // and -inf both become -200, +inf becomes 200, and finite values are kept. Because of this
    // mapping, neither the curve bounds nor the painted path contain non-finite coordinates.
    rig.view.magnitudeFunction = [] (float* magnitudes, std::complex<float>*, int count)
    {
        for (int i = 0; i < count; ++i)
            magnitudes[i] = i % 4 == 0 ? std::numeric_limits<float>::quiet_NaN() : i % 4 == 1 ? -inf : i % 4 == 2 ? inf : 0.0f;
        return true;
    };
    rig.view.tick();

    const auto& m = rig.view.getMagnitudes();
    EXPECT_EQ (m[0], -200.0f);
    EXPECT_EQ (m[1], -200.0f);
    EXPECT_EQ (m[2], 200.0f);
    EXPECT_EQ (m[3], 0.0f);
    EXPECT_TRUE (graph_test::finite (rig.view.getCurve().getBounds()));
    EXPECT_EQ (graph_test::checkedPaint (rig.view).nonFinite, 0);
}

TEST (FilterVisualiser, TheReverbsDefaultFiltersGiveFiniteValues)
{
    // dynamic_cast gives null if the created processor is not a PluginAudioProcessor; the
    // unique_ptr deletes the object when the test ends.
    std::unique_ptr<PluginAudioProcessor> processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
    ViewRig rig;
    // Forwards straight to the processor and always reports the values as new, so every tick
    // rebuilds the curve.
    rig.view.magnitudeFunction = [&] (float* magnitudes, std::complex<float>* points, int count)
    {
        processor->getMagnitudes (magnitudes, points, count);
        return true;
    };

    const auto allFinite = [&]
    {
        for (auto m : rig.view.getMagnitudes())
            if (! std::isfinite (m))
                return false;
        return true;
    };

    // Straight from the processor, before it is prepared.
    auto points = rig.view.getFrequencies();
    // The buffer starts filled with NaN, so any entry the processor leaves unwritten fails the
    // finiteness check.
    std::vector<float> magnitudes ((size_t) numPoints, std::numeric_limits<float>::quiet_NaN());
    processor->getMagnitudes (magnitudes.data(), points.data(), numPoints);
    for (int i = 0; i < numPoints; ++i)
        ASSERT_TRUE (std::isfinite (magnitudes[(size_t) i])) << i;

    // After preparing at 48 kHz and processing one silent block, the view's tick pulls magnitudes
    // through the lambda, and they must still be finite.
    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    rig.view.tick();
    EXPECT_TRUE (allFinite());
    EXPECT_TRUE (graph_test::finite (rig.view.getCurve().getBounds()));
}
