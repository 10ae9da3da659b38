// What the renderer draws and keeps between frames: the default frame's colours, the blur behind a
// panel confined to the panel, one eye rebuild for one raised flag, the animation clock, new
// targets after a resize, a reduced rendering resolution, and the loader failure.
#include "eye/EyeRenderer.h"
#include "eye/Shaders.h"
#include "support/GLHelpers.h"
#include "support/GLTest.h"
#include "support/PngWriter.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace Plugin;
namespace gl = test_support::gl;

namespace
{
// Every frame in this file is drawn and read back at this square size, and compare and the pixel
// loops assume frames of exactly size by size.
constexpr int size = test_support::GLContextWindow::size;

// Adds nothing to GLTest, which provides onRenderThread for running GL work where the test context
// is current.
class EyeRendererFrame : public test_support::GLTest
{
};

// A renderer whose clock stands still, so that every frame is drawn at time 0.
std::unique_ptr<EyeRenderer> makeStillRenderer (EyeParameters& parameters)
{
    // The clock below returns one captured instant, so the animation time stays at zero and two
    // renders of the same settings give identical pixels; the whole-frame equality checks below
    // rely on this.
    auto renderer = std::make_unique<EyeRenderer> (parameters, test_support::openGLLoadFunction());
    const auto now = std::chrono::steady_clock::now();
    renderer->setClock ([now] { return now; });
    return renderer;
}

// Binds the default framebuffer and sets the viewport before rendering, so the presented frame
// lands in the window and readPixels reads back exactly what was shown.
gl::Pixels renderFrame (EyeRenderer& renderer, int width = size, int height = size)
{
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
    glViewport (0, 0, width, height);
    renderer.render (width, height);
    return gl::readPixels (width, height);
}

// Each channel may differ by at most 2; a length mismatch stops the test at once rather than
// indexing past the shorter vector.
void expectNear (const std::vector<int>& pixel, const std::vector<int>& expected, const std::string& where)
{
    ASSERT_EQ (pixel.size(), expected.size());
    for (size_t i = 0; i < pixel.size(); ++i)
        EXPECT_NEAR (pixel[i], expected[i], 2) << where << ", channel " << i;
}

// A rectangle in top-left pixel coordinates, as the panel rectangles are given.
struct Box
{
    // x and y are the top-left corner with y growing downwards; w and h are in pixels.
    int x, y, w, h;

    // Read-back rows start at the bottom, so glY is flipped before testing: with frameHeight 100,
    // glY 0 is py 99. margin widens the box by that many pixels on every side.
    bool containsGl (int px, int glY, int frameHeight, int margin = 0) const
    {
        const int py = frameHeight - 1 - glY;
        // Half-open on each axis: a box at x 88 with w 24 covers columns 88 to 111.
        return px >= x - margin && px < x + w + margin && py >= y - margin && py < y + h + margin;
    }
};

// Counts of differing pixels, split by whether they lie in the box.
struct Difference
{
    int inside = 0;
    int outside = 0;
};

// Counts each pixel where the two frames differ exactly once, either inside the box (margin
// included) or outside it; both frames must be size by size.
Difference compare (const gl::Pixels& a, const gl::Pixels& b, const Box& box, int margin = 0)
{
    Difference d;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (gl::pixelAt (a, size, x, y) != gl::pixelAt (b, size, x, y))
                ++(box.containsGl (x, y, size, margin) ? d.inside : d.outside);
    return d;
}

// Over the ring band, right of the centre, where the iris lines show.
const Box ringBand { 88, 50, 24, 28 };
} // namespace

// The default parameters with no panels give a frame whose middle and corners have fixed colours.
TEST_F (EyeRendererFrame, DefaultFrameIsTheInnerColourInTheMiddleAndTheOuterColourInTheCorners)
{
    onRenderThread (
        []
        {
            EyeParameters parameters;
            auto renderer = makeStillRenderer (parameters);
            const auto frame = renderFrame (*renderer);
            EXPECT_TRUE (test_support::writePng ("eye-default-frame.png", size, size, frame));

            // Pixel (64, 64) is taken as the middle of the frame.
            expectNear (gl::pixelAt (frame, size, 64, 64), { 7, 7, 7, 255 }, "centre");
            // All four corners are checked, which covers both the top and bottom rows whatever the
            // row order.
            const int corners[4][2] { { 0, 0 }, { size - 1, 0 }, { 0, size - 1 }, { size - 1, size - 1 } };
            for (const auto& corner : corners)
                expectNear (gl::pixelAt (frame, size, corner[0], corner[1]), { 16, 16, 18, 255 }, "corner");

        });
}

TEST_F (EyeRendererFrame, AtEditorSizeTheLinesShowInTheBandBetweenTheTwoFills)
{
    onRenderThread (
        []
        {
            // Larger than the test window, so the frame goes into an offscreen target of its own.
            constexpr int big = 512;
            EyeParameters parameters;
            auto renderer = makeStillRenderer (parameters);
            // The target is bound before the viewport is set and render runs, so every pass up to
            // present ends in this target and not in the window.
            const auto out = RenderingResourceFactory::createRenderTargetResource (big, big);
            out->bind();
            glViewport (0, 0, big, big);
            renderer->render (big, big);
            const auto frame = gl::readPixels (*out);
            EXPECT_TRUE (test_support::writePng ("eye-512.png", big, big, frame));

            // Bright line pixels lie only in the band around the torus radius (0.32 of the height);
            // the centre and the corners are the fills.
            int bandLit = 0, centreLit = 0;
            for (int y = 0; y < big; ++y)
                for (int x = 0; x < big; ++x)
                {
                    const auto p = gl::pixelAt (frame, big, x, y);
                    // Only pixels whose channels add up to at least 200 count as line pixels;
                    // darker ones are fills.
                    if (p[0] + p[1] + p[2] < 200)
                        continue;
                    // Distance from the frame's centre as a fraction of its side, measured at
                    // pixel centres; at 512 the centre disc r < 0.12 has a radius of about 61
                    // pixels.
                    const double r = std::hypot (x + 0.5 - big / 2.0, y + 0.5 - big / 2.0) / big;
                    // Every bright pixel outside the centre disc counts as band, corners included.
                    ++(r < 0.12 ? centreLit : bandLit);
                }
            EXPECT_GT (bandLit, 500);
            EXPECT_EQ (centreLit, 0);
        });
}

TEST_F (EyeRendererFrame, APanelBlursOnlyInsideItselfAndRectangleOneAtTheLeftEdgeChangesNothing)
{
    onRenderThread (
        []
        {
            EyeParameters parameters;
            auto renderer = makeStillRenderer (parameters);
            const auto plain = renderFrame (*renderer);

            // Sets one rectangle to the box and the blur size to 8, which the pass chain test
            // shows as eight panel blur iterations.
            const auto place = [&parameters] (glm::vec2& position, glm::vec2& extent, const Box& box)
            {
                position = { float (box.x), float (box.y) };
                extent = { float (box.w), float (box.h) };
                parameters.blurSize = 8.0f;
            };

            place (parameters.rect2Position, parameters.rect2Size, ringBand);
            const auto panel2 = renderFrame (*renderer);
            // With panel 2 over the ring band, no pixel outside the band may change, and more than
            // a quarter of the band must: 24 × 28 / 4 = 168 pixels.
            const auto d2 = compare (plain, panel2, ringBand);
            EXPECT_EQ (d2.outside, 0);
            EXPECT_GT (d2.inside, ringBand.w * ringBand.h / 4);
            EXPECT_TRUE (test_support::writePng ("eye-panel-blur.png", size, size, panel2));

            // A rectangle with zero size is not a panel, so only rectangle 1 below is blurred.
            parameters.rect2Size = { 0.0f, 0.0f };
            place (parameters.rect1Position, parameters.rect1Size, ringBand);
            const auto panel1 = renderFrame (*renderer);
            // Rectangle 1 in the same place gives the very same pixels as rectangle 2.
            EXPECT_EQ (panel1, panel2);

            // Rectangle 1 with x at 0 counts as no panel; rectangle 2 is already zero-sized, so
            // the frame must match the plain one.
            parameters.rect1Position.x = 0.0f;
            EXPECT_EQ (renderFrame (*renderer), plain);
        });
}

TEST_F (EyeRendererFrame, APanelBlurEqualsEightFullFrameBlurStepsOnTheTorusResult)
{
    onRenderThread (
        []
        {
            EyeParameters parameters;
            auto renderer = makeStillRenderer (parameters);
            // Renders once with no panel so that getImage holds the torus result the panel blur
            // starts from.
            renderFrame (*renderer);
            const auto torus = gl::readPixels (*renderer->getImage());

            // The blur as eight plain full-frame passes, alternating between two targets.
            std::unique_ptr<RenderTarget> targets[2] { RenderingResourceFactory::createRenderTargetResource (size, size),
                                                       RenderingResourceFactory::createRenderTargetResource (size, size) };
            // The eight passes ping-pong: even k reads target 0 and writes target 1, odd k the
            // reverse, so after eight the result is back in target 0.
            gl::fill (*targets[0], torus);
            const auto program = gl::makeProgram (Shaders::DefaultVertex, Shaders::BlurFragment);
            const Plugin::Rectangle quad;
            const Box box { 30, 70, 41, 23 };
            for (int k = 0; k < 8; ++k)
            {
                const auto& source = *targets[k % 2];
                // The step shrinks from 7 to 0; even passes blur along x, odd ones along y, e.g. k
                // 0 is (7, 0), k 1 is (0, 6), k 7 is (0, 0).
                const float distance = float (7 - k);
                const glm::vec2 direction = k % 2 == 0 ? glm::vec2 (distance, 0.0f) : glm::vec2 (0.0f, distance);
                gl::runPass (*program, quad, *targets[(k + 1) % 2],
                             [&]
                             {
                                 // The origin is given bottom-up: the box at y 70 with h 23 starts
                                 // at row size - 93 from the bottom.
                                 program->set ("uBlurOrigin", glm::vec2 (float (box.x), float (size - box.y - box.h)));
                                 program->set ("uBlurSize", glm::vec2 (float (box.w), float (box.h)));
                                 program->set ("uTexture", 0);
                                 // The two offsets are distances in pixels, divided by size to
                                 // become texture-coordinate steps.
                                 program->set ("uOffset1", direction * 1.3846154f / float (size));
                                 program->set ("uOffset2", direction * 3.2307692f / float (size));
                                 source.getColor().bindToTextureUnit (0);
                             });
            }
            const auto expected = gl::readPixels (*targets[0]);
            // The blur has to change something, or the exact comparison at the end would prove
            // nothing.
            ASSERT_NE (expected, torus);

            // Panel 2 over the same box with blur size 8 must reproduce the hand-run passes bit
            // for bit.
            parameters.rect2Position = { float (box.x), float (box.y) };
            parameters.rect2Size = { float (box.w), float (box.h) };
            parameters.blurSize = 8.0f;
            renderFrame (*renderer);
            EXPECT_EQ (gl::readPixels (*renderer->getImage()), expected);
        });
}

TEST_F (EyeRendererFrame, ARaisedChangedFlagRebuildsTheEyeOnceFromTheCurrentValues)
{
    onRenderThread (
        []
        {
            EyeParameters parameters;
            auto renderer = makeStillRenderer (parameters);
            // The constructor builds the eye once, and a plain frame does not build it again.
            EXPECT_EQ (renderer->getEyeBuildCount(), 1);
            renderFrame (*renderer);
            EXPECT_EQ (renderer->getEyeBuildCount(), 1);

            // Reads the opacity of the line at index ring × 26 of the built eye; only ring 0 is
            // used here.
            const auto opacityOfRing = [&renderer] (size_t ring)
            { return renderer->getEye().getLines()[ring * 26]->getOpacity(); };
            EXPECT_EQ (opacityOfRing (0), 0.25f);

            // The new value stays unseen until the changed flag is raised.
            parameters.values.at ("ring_1_opacity").value = 0.75f;
            renderFrame (*renderer);
            EXPECT_EQ (renderer->getEyeBuildCount(), 1) << "a changed value without the flag rebuilds nothing";

            parameters.changed = true;
            renderFrame (*renderer);
            EXPECT_EQ (renderer->getEyeBuildCount(), 2);
            // The renderer clears the flag when it rebuilds, so the following frames build
            // nothing.
            EXPECT_FALSE (parameters.changed);
            EXPECT_EQ (opacityOfRing (0), 0.75f);

            renderFrame (*renderer);
            renderFrame (*renderer);
            EXPECT_EQ (renderer->getEyeBuildCount(), 2);
        });
}

TEST_F (EyeRendererFrame, TimeFollowsTheClockAndEveryNewRendererStartsAtZero)
{
    onRenderThread (
        []
        {
            EyeParameters parameters;
            auto clockTime = std::chrono::steady_clock::now();
            EyeRenderer first (parameters, test_support::openGLLoadFunction());
            // The clock reads clockTime by reference, so moving clockTime moves the renderer's
            // time.
            first.setClock ([&clockTime] { return clockTime; });
            EXPECT_EQ (first.getTime(), 0.0);

            clockTime += std::chrono::milliseconds (250);
            renderFrame (first);
            clockTime += std::chrono::microseconds (1500);
            renderFrame (first);
            // 250 ms plus 1.5 ms is 0.2515 s. Equality to 1e-12 holds only if the start instant is
            // read through the set clock: a steady-clock start taken in the constructor would lie
            // after clockTime's first value.
            EXPECT_NEAR (first.getTime(), 0.2515, 1e-12);

            // A renderer on the steady clock, made after some time has passed, still starts at 0.
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            EyeRenderer second (parameters, test_support::openGLLoadFunction());
            EXPECT_EQ (second.getTime(), 0.0);
            renderFrame (second);
            EXPECT_GT (second.getTime(), 0.0);
            EXPECT_LT (second.getTime(), 10.0);
        });
}

TEST_F (EyeRendererFrame, AResizeMakesThreeNewTargetsAndTheNextFrameIsComplete)
{
    onRenderThread (
        []
        {
            EyeParameters parameters;
            auto renderer = makeStillRenderer (parameters);
            // No target exists before the first frame; targets are made when a frame is rendered.
            EXPECT_EQ (renderer->getRenderTarget (1), nullptr);
            renderFrame (*renderer);

            std::vector<EyeRenderer::PassRecord> passes;
            // The observer is set after the first frame, so only the resized frame's passes are
            // recorded.
            renderer->setPassObserver ([&passes] (const EyeRenderer::PassRecord& r) { passes.push_back (r); });

            // Not square and not size, so a target kept from the first frame would show up as a
            // wrong width or height.
            constexpr int w = 80, h = 112;
            const auto frame = renderFrame (*renderer, w, h);
            for (int n = 1; n <= 3; ++n)
            {
                ASSERT_NE (renderer->getRenderTarget (n), nullptr);
                EXPECT_EQ (renderer->getRenderTarget (n)->getWidth(), w);
                EXPECT_EQ (renderer->getRenderTarget (n)->getHeight(), h);
            }
            EXPECT_EQ (renderer->getWidth(), w);
            EXPECT_EQ (renderer->getHeight(), h);
            ASSERT_FALSE (passes.empty());
            // Seven passes is the default chain, eye through present, with none skipped after the
            // resize.
            EXPECT_EQ (passes.size(), 7u);
            EXPECT_EQ (passes.back().pass, EyeRenderer::Pass::present);

            expectNear (gl::pixelAt (frame, w, w / 2, h / 2), { 7, 7, 7, 255 }, "centre");
            expectNear (gl::pixelAt (frame, w, 0, 0), { 16, 16, 18, 255 }, "corner");
        });
}

TEST_F (EyeRendererFrame, AtHalfResolutionTheFrameLooksTheSameAndPanelsStayInPlace)
{
    onRenderThread (
        []
        {
            EyeParameters parameters;
            auto full = makeStillRenderer (parameters);
            const auto fullFrame = renderFrame (*full);

            auto half = makeStillRenderer (parameters);
            // The chain then draws at half the displayed size, and present scales the result up.
            half->setResolutionScale (0.5f);
            // renderChain runs at half size with a matching viewport; the viewport is then set to
            // full size so present fills the whole window.
            const auto render = [&half]
            {
                glBindFramebuffer (GL_FRAMEBUFFER, 0);
                glViewport (0, 0, size / 2, size / 2);
                half->renderChain (size / 2, size / 2);
                glViewport (0, 0, size, size);
                half->present();
                return gl::readPixels (size, size);
            };
            const auto plain = render();
            // Target 1 is made at the reduced size, 0.5 × size.
            EXPECT_EQ (half->getRenderTarget (1)->getWidth(), size / 2);
            EXPECT_TRUE (test_support::writePng ("eye-half-resolution.png", size, size, plain));

            expectNear (gl::pixelAt (plain, size, 64, 64), { 7, 7, 7, 255 }, "centre");
            expectNear (gl::pixelAt (plain, size, 0, 0), { 16, 16, 18, 255 }, "corner");

            // Same picture, coarser: the mean brightness of the ring band stays close.
            const auto bandMean = [] (const gl::Pixels& frame)
            {
                double sum = 0.0;
                int count = 0;
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x)
                        if (ringBand.containsGl (x, y, size))
                        {
                            const auto p = gl::pixelAt (frame, size, x, y);
                            sum += p[0] + p[1] + p[2];
                            ++count;
                        }
                return sum / count;
            };
            // The half-resolution band mean has to lie within 15 % of the full-resolution one.
            EXPECT_NEAR (bandMean (plain), bandMean (fullFrame), 0.15 * bandMean (fullFrame));

            // Panel rectangles stay in displayed pixels; upscaling may bleed one pixel.
            parameters.rect2Position = { float (ringBand.x), float (ringBand.y) };
            parameters.rect2Size = { float (ringBand.w), float (ringBand.h) };
            parameters.blurSize = 8.0f;
            const auto panel = render();
            // The one-pixel margin lets upscaling spill past the panel's edge; anything further
            // out counts as outside.
            const auto d = compare (plain, panel, ringBand, 1);
            EXPECT_EQ (d.outside, 0);
            EXPECT_GT (d.inside, ringBand.w * ringBand.h / 4);
        });
}

TEST_F (EyeRendererFrame, WithoutEntryPointsNothingIsMadeAndTheLoaderFailureIsRaised)
{
    onRenderThread (
        []
        {
            EyeParameters parameters;
            // A loader that finds no entry point at all.
            const OpenGLLoadFunction nothing = [] (const char*) -> void* { return nullptr; };
            std::string message;
            try
            {
                EyeRenderer renderer (parameters, nothing);
                // Reached only if the constructor did not throw.
                ADD_FAILURE() << "no exception";
            }
            catch (const Plugin::Exception& e)
            {
                message = e.message;
            }
            // Any exception other than Plugin::Exception leaves the lambda and fails the test; a
            // returned renderer leaves message empty.
            EXPECT_EQ (message, "Failed to initialize GLAD.");

            // The entry points are process-wide: later renderers load them again.
            EXPECT_NO_THROW (EyeRenderer (parameters, test_support::openGLLoadFunction()));
        });
}
