// One pass of each eye shader on small images, against answers worked out from its formulas.
#include "eye/Eye.h"
#include "eye/RenderingResources.h"
#include "eye/Shaders.h"
#include "support/GLHelpers.h"
#include "support/GLTest.h"

#include <cmath>
#include <limits>
#include <random>

using namespace Plugin;
namespace tgl = test_support::gl;

namespace
{
class ShaderKnownAnswers : public test_support::GLTest
{
};

using Pixel = std::vector<int>;

// Fills every byte with pseudo-random data, alpha included, from a fixed-seed mt19937, so a given
// seed yields the same image on every run and exact comparisons are repeatable.
tgl::Pixels randomImage (int width, int height, unsigned seed)
{
    std::mt19937 random (seed);
    // One byte per channel, four channels per pixel, in row-major RGBA order; 32 × 32 gives 4096
    // bytes.
    tgl::Pixels pixels (std::size_t (width * height * 4));
    for (auto& p : pixels)
        p = std::uint8_t (random() & 0xFF);
    return pixels;
}

// Repeats the four entries of colour over every pixel; colour needs at least four entries because
// i % 4 picks the channel.
tgl::Pixels uniformImage (int width, int height, Pixel colour)
{
    tgl::Pixels pixels (std::size_t (width * height * 4));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t (colour[i % 4]);
    return pixels;
}

// A render target holding the image, as the renderer's passes read them: RGBA8, linear filtering.
std::unique_ptr<RenderTarget> targetWith (int width, int height, const tgl::Pixels& pixels)
{
    auto target = RenderingResourceFactory::createRenderTargetResource (unsigned (width), unsigned (height));
    // The pixel data must hold width × height × 4 bytes in the same row-major RGBA layout that
    // readPixels returns.
    tgl::fill (*target, pixels);
    return target;
}

// Largest difference of any channel of any pixel.
int maxDifference (const tgl::Pixels& a, const tgl::Pixels& b)
{
    // Compares byte by byte over a's length, so b must be at least as long; equal images give 0.
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, std::abs (int (a[i]) - int (b[i])));
    return worst;
}

// Reports each channel as its own expectation, labelled with where, so one failing pixel shows
// which of R, G, B or A is off.
void expectPixelNear (const Pixel& actual, const Pixel& expected, int tolerance, const std::string& where)
{
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR (actual[k], expected[k], tolerance) << where << ", channel " << k;
}

// Texel i of a row through linear filtering at texel coordinate s (texel centres at i + 0.5),
// clamped to the edge.
double linearSample (const std::vector<double>& row, double s)
{
    // Shifts so that texel centres fall on whole numbers; for example s = 3.0 gives t = 2.5, i0 =
    // 2, f = 0.5, an even mix of texels 2 and 3.
    const double t = s - 0.5;
    // floor rather than truncation, so s below 0.5 gives i0 = −1, which the clamp turns into texel
    // 0 for both taps.
    const int i0 = int (std::floor (t));
    const double f = t - i0;
    // Clamping the index reproduces edge clamping: taps past either end repeat the end texel
    // instead of reading outside the row.
    const auto at = [&row] (int i) { return row[std::size_t (std::clamp (i, 0, int (row.size()) - 1))]; };
    return at (i0) * (1.0 - f) + at (i0 + 1) * f;
}
} // namespace

// Source and output are the same size, so each fragment samples exactly one texel centre and
// linear filtering reduces to that texel.
TEST_F (ShaderKnownAnswers, CopyIsExact)
{
    onRenderThread (
        []
        {
            const auto image = randomImage (32, 32, 1);
            const auto source = targetWith (32, 32, image);
            const auto out = RenderingResourceFactory::createRenderTargetResource (32, 32);
            const auto program = tgl::makeProgram (Shaders::DefaultVertex, Shaders::DefaultFragment);
            // A default Rectangle is the geometry every full-image pass in these tests draws with.
            const Rectangle rectangle;

            // The callback sets the sampler uniform to unit 0 and binds the source to that same
            // unit; if the two disagreed the shader would sample another texture.
            tgl::runPass (*program, rectangle, *out,
                          [&]
                          {
                              program->set ("uTexture", 0);
                              source->getColor().bindToTextureUnit (0);
                          });
            // Byte-for-byte equality on random data, alpha included, so no blending, filtering or
            // rounding may change a single level.
            EXPECT_EQ (tgl::readPixels (*out), image);
        });
}

TEST_F (ShaderKnownAnswers, GaussianBlurKeepsAUniformImageAndTouchesOnlyItsRectangle)
{
    onRenderThread (
        []
        {
            constexpr int w = 32, h = 32;
            const auto program = tgl::makeProgram (Shaders::DefaultVertex, Shaders::BlurFragment);
            const Rectangle rectangle;
            const auto out = RenderingResourceFactory::createRenderTargetResource (w, h);

            // One output target serves every call; each call reads the pixels back into a fresh
            // vector, so earlier results stay valid after the next blur.
            const auto blur = [&] (const RenderTarget& in, glm::vec2 origin, glm::vec2 size, glm::vec2 direction)
            {
                tgl::runPass (*program, rectangle, *out,
                              [&]
                              {
                                  program->set ("uBlurOrigin", origin);
                                  program->set ("uBlurSize", size);
                                  // Offsets are in texture coordinates: a pixel distance divided
                                  // by the image size, e.g. 1.3846154 / 32 ≈ 0.0433 horizontally;
                                  // direction scales and orients the step.
                                  program->set ("uOffset1", direction * 1.3846154f / glm::vec2 (w, h));
                                  program->set ("uOffset2", direction * 3.2307692f / glm::vec2 (w, h));
                                  program->set ("uTexture", 0);
                                  in.getColor().bindToTextureUnit (0);
                              });
                return tgl::readPixels (*out);
            };

            // The weights sum to 1: a uniform image stays as it was, in both directions.
            const auto flat = uniformImage (w, h, { 100, 150, 200, 255 });
            const auto flatTarget = targetWith (w, h, flat);
            // A tolerance of 1 absorbs rounding of the weighted sum back to 8 bits.
            EXPECT_LE (maxDifference (blur (*flatTarget, { 0, 0 }, { w, h }, { 1, 0 }), flat), 1);
            // Vertical and three times as far: on a uniform image neither the direction nor the
            // length of the step may change anything.
            EXPECT_LE (maxDifference (blur (*flatTarget, { 0, 0 }, { w, h }, { 0, 3 }), flat), 1);

            // Inside the half-open rectangle x 8..17, y 4..9 a horizontal blur; outside a copy.
            const auto image = randomImage (w, h, 2);
            const auto imageTarget = targetWith (w, h, image);
            // Origin and size are in pixels: origin (8, 4) with size (10, 6) covers x 8..17 and y
            // 4..9, matching the inside test below.
            const auto blurred = blur (*imageTarget, { 8, 4 }, { 10, 6 }, { 1, 0 });
            for (int y = 0; y < h; ++y)
            {
                // One row of doubles per channel, rebuilt for each y, because linearSample works
                // on a single channel of a single row.
                std::vector<std::vector<double>> rows (4, std::vector<double> (w));
                for (int x = 0; x < w; ++x)
                    for (int k = 0; k < 4; ++k)
                        rows[std::size_t (k)][std::size_t (x)] = image[std::size_t ((y * w + x) * 4 + k)];

                for (int x = 0; x < w; ++x)
                {
                    // Half-open bounds: 8 + 10 = 18 and 4 + 6 = 10 are excluded.
                    const bool inside = x >= 8 && x < 18 && y >= 4 && y < 10;
                    const auto where = "pixel (" + std::to_string (x) + ", " + std::to_string (y) + ")";
                    if (! inside)
                    {
                        // Outside the rectangle the pass must return the source pixel unchanged,
                        // so equality is exact.
                        EXPECT_EQ (tgl::pixelAt (blurred, w, x, y), tgl::pixelAt (image, w, x, y)) << where;
                        continue;
                    }
                    Pixel expected (4);
                    for (int k = 0; k < 4; ++k)
                    {
                        const auto& row = rows[std::size_t (k)];
                        // s is pixel x's centre in texel coordinates; the outer taps land between
                        // texels, e.g. s + 1.3846154 gives i0 = x + 1, f = 0.3846, so 0.6154 of
                        // texel x + 1 and 0.3846 of texel x + 2.
                        const double s = x + 0.5;
                        // The weights sum to 0.2270270270 + 2 × 0.3162162162 + 2 × 0.0702702703 =
                        // 1.0, which is why the uniform image above comes back unchanged.
                        const double v = 0.2270270270 * row[std::size_t (x)]
                                         + 0.3162162162 * (linearSample (row, s + 1.3846154) + linearSample (row, s - 1.3846154))
                                         + 0.0702702703 * (linearSample (row, s + 3.2307692) + linearSample (row, s - 3.2307692));
                        // Rounded to whole levels to compare with the 8-bit readback.
                        expected[std::size_t (k)] = int (std::lround (v));
                    }
                    // Two levels of slack, since the texture unit's filter weights and the 8-bit
                    // output round differently from this double arithmetic.
                    expectPixelNear (tgl::pixelAt (blurred, w, x, y), expected, 2, where);
                }
            }

            // A rectangle of width or height 0 holds no pixel, even with its edge on pixel centres:
            // the whole image is copied.
            EXPECT_EQ (blur (*imageTarget, { 8.5f, 4.5f }, { 0, 6 }, { 1, 0 }), image);
            // Here the height is 0, with a vertical step; a full-width rectangle still selects
            // nothing.
            EXPECT_EQ (blur (*imageTarget, { 0, 4.5f }, { w, 0 }, { 0, 1 }), image);
        });
}

TEST_F (ShaderKnownAnswers, DiscBlurAtQualityZeroReturnsItsInput)
{
    onRenderThread (
        []
        {
            constexpr int w = 32, h = 32;
            const auto program = tgl::makeProgram (Shaders::DefaultVertex, Shaders::Blur2Fragment);
            const Rectangle rectangle;
            const auto out = RenderingResourceFactory::createRenderTargetResource (w, h);

            // size is passed in pixels and uResolution in pixels too; quality is the third knob,
            // and at 0 the pass must be an identity.
            const auto blur = [&] (const RenderTarget& in, float size, float quality)
            {
                tgl::runPass (*program, rectangle, *out,
                              [&]
                              {
                                  program->set ("uResolution", glm::vec2 (w, h));
                                  program->set ("uSize", size);
                                  program->set ("uQuality", quality);
                                  program->set ("uTexture", 0);
                                  in.getColor().bindToTextureUnit (0);
                              });
                return tgl::readPixels (*out);
            };

            const auto image = randomImage (w, h, 3);
            const auto imageTarget = targetWith (w, h, image);
            // Exact equality on a random image means that at quality 0 nothing but the centre
            // sample contributes.
            EXPECT_EQ (blur (*imageTarget, 6.0f, 0.0f), image);

            // Every sample is averaged, the centre one included: a uniform image stays.
            const auto flat = uniformImage (w, h, { 30, 60, 90, 120 });
            const auto flatTarget = targetWith (w, h, flat);
            // Three qualities, each with one level of rounding slack.
            for (const float quality : { 1.0f, 6.0f, 9.0f })
                EXPECT_LE (maxDifference (blur (*flatTarget, 4.0f, quality), flat), 1) << "quality " << quality;

            // A bright texel spreads over a disc of uSize pixels: the centre keeps 1/17 at quality 1,
            // and the 16 samples at radius 4 each bring 1/17 of a neighbour 4 pixels away.
            auto dot = uniformImage (w, h, { 0, 0, 0, 0 });
            // Byte offset of pixel (16, 16): (16 × 32 + 16) × 4 = 2112; red and alpha are set to
            // 255, green and blue stay 0.
            const std::size_t centre = std::size_t ((16 * w + 16) * 4);
            dot[centre] = dot[centre + 3] = 255;
            const auto dotTarget = targetWith (w, h, dot);
            const auto spread = blur (*dotTarget, 4.0f, 1.0f);
            // 255 / 17 = 15.0, so the centre keeps 15 of its 255.
            EXPECT_NEAR (tgl::pixelAt (spread, w, 16, 16)[0], 15, 1);
            // Pixel (12, 16) lies 4 to the left of the dot and (16, 20) lies 4 below it, so one
            // radius-4 sample from each reaches the dot: 15.
            EXPECT_NEAR (tgl::pixelAt (spread, w, 12, 16)[0], 15, 1);
            EXPECT_NEAR (tgl::pixelAt (spread, w, 16, 20)[0], 15, 1);
            // Eight pixels away is beyond the radius of 4, so no sample reaches the dot and the
            // result is exactly 0.
            EXPECT_EQ (tgl::pixelAt (spread, w, 16, 24)[0], 0);
        });
}

TEST_F (ShaderKnownAnswers, ChromaOfThreeTransparentSamplesIsTransparent)
{
    onRenderThread (
        []
        {
            constexpr int w = 32, h = 32;
            const auto program = tgl::makeProgram (Shaders::DefaultVertex, Shaders::ChromaFragment);
            const Rectangle rectangle;
            const auto out = RenderingResourceFactory::createRenderTargetResource (w, h);

            // Colour without coverage, as the line pass leaves between the lines.
            const auto clear = targetWith (w, h, uniformImage (w, h, { 200, 100, 50, 0 }));
            tgl::runPass (*program, rectangle, *out,
                          [&]
                          {
                              program->set ("uAspectRatio", 1.0f);
                              program->set ("uAngle", 1.3962635f);
                              program->set ("uIntensity", 0.65f);
                              program->set ("uRedAmount", 0.075f);
                              program->set ("uGreenAmount", 0.06f);
                              program->set ("uBlueAmount", 0.045f);
                              program->set ("uHueShift", 0.9f);
                              program->set ("uSaturation", 0.65f);
                              program->set ("uValue", 1.0f);
                              program->set ("uTexture", 0);
                              clear->getColor().bindToTextureUnit (0);
                          });
            // Even with a strong shift and a hue change, every byte, the RGB channels included,
            // must come out 0, not 200, 100, 50.
            EXPECT_EQ (tgl::readPixels (*out), uniformImage (w, h, { 0, 0, 0, 0 }));
        });
}

TEST_F (ShaderKnownAnswers, ChromaAdjustsHueSaturationAndValue)
{
    onRenderThread (
        []
        {
            constexpr int w = 8, h = 8;
            const auto program = tgl::makeProgram (Shaders::DefaultVertex, Shaders::ChromaFragment);
            const Rectangle rectangle;
            const auto out = RenderingResourceFactory::createRenderTargetResource (w, h);

            // One uniform input colour, the three HSV uniforms to apply, and the colour expected
            // back.
            struct Case
            {
                Pixel in;
                float hueShift, saturation, value;
                Pixel expected;
            };
            // Worked hues: red at 0 plus 1/3 is green; blue at 2/3 plus 0.5 is 7/6, which wraps to
            // 1/6, yellow; saturation 0 gives grey at the value, the largest channel, 200; value
            // 0.5 halves each channel.
            const Case cases[] = {
                { { 255, 128, 0, 255 }, 0.0f, 1.0f, 1.0f, { 255, 128, 0, 255 } },      // round trip
                { { 255, 0, 0, 255 }, 1.0f / 3.0f, 1.0f, 1.0f, { 0, 255, 0, 255 } },   // red → green
                { { 255, 0, 0, 255 }, 2.0f / 3.0f, 1.0f, 1.0f, { 0, 0, 255, 255 } },   // red → blue
                { { 0, 0, 255, 255 }, 0.5f, 1.0f, 1.0f, { 255, 255, 0, 255 } },        // wraps round
                { { 200, 100, 50, 255 }, 1.0f, 1.0f, 1.0f, { 200, 100, 50, 255 } },    // a full turn
                { { 200, 100, 50, 255 }, 0.0f, 0.0f, 1.0f, { 200, 200, 200, 255 } },   // no saturation: value
                { { 200, 100, 50, 255 }, 0.0f, 1.0f, 0.5f, { 100, 50, 25, 255 } },     // half value
                { { 128, 128, 128, 255 }, 0.25f, 1.0f, 1.0f, { 128, 128, 128, 255 } }, // grey has no hue
                { { 255, 0, 0, 128 }, 0.0f, 1.0f, 1.0f, { 255, 0, 0, 255 } },         // alphas add up, clamped
            };
            for (const auto& c : cases)
            {
                // A fresh input per case because the colour changes; a uniform input means any
                // sample position returns the same colour.
                const auto in = targetWith (w, h, uniformImage (w, h, c.in));
                tgl::runPass (*program, rectangle, *out,
                              [&]
                              {
                                  program->set ("uAspectRatio", 1.0f);
                                  program->set ("uAngle", 0.0f);
                                  // Intensity and all three amounts are 0, so no channel is
                                  // displaced and only the hue, saturation and value adjustment
                                  // remains.
                                  program->set ("uIntensity", 0.0f);
                                  program->set ("uRedAmount", 0.0f);
                                  program->set ("uGreenAmount", 0.0f);
                                  program->set ("uBlueAmount", 0.0f);
                                  program->set ("uHueShift", c.hueShift);
                                  program->set ("uSaturation", c.saturation);
                                  program->set ("uValue", c.value);
                                  program->set ("uTexture", 0);
                                  in->getColor().bindToTextureUnit (0);
                              });
                const auto pixels = tgl::readPixels (*out);
                // Pixel (3, 5) is an arbitrary interior pixel; with a uniform input and no
                // displacement every pixel should be equal.
                expectPixelNear (tgl::pixelAt (pixels, w, 3, 5), c.expected, 1,
                                 "hue shift " + std::to_string (c.hueShift) + " of " + std::to_string (c.in[0]) + ","
                                     + std::to_string (c.in[1]) + "," + std::to_string (c.in[2]));
            }
        });
}

TEST_F (ShaderKnownAnswers, ChromaShiftsEachChannelByItsAmountAndTheSquaredDistance)
{
    onRenderThread (
        []
        {
            constexpr int w = 32, h = 32;
            const auto program = tgl::makeProgram (Shaders::DefaultVertex, Shaders::ChromaFragment);
            const Rectangle rectangle;
            const auto out = RenderingResourceFactory::createRenderTargetResource (w, h);

            // Red and green both ramp with x (8 a pixel); blue is 0.
            tgl::Pixels ramp (w * h * 4);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    auto* p = ramp.data() + (y * w + x) * 4;
                    // 8 levels per pixel keeps the largest value, 31 × 8 = 248, within a byte.
                    p[0] = p[1] = std::uint8_t (x * 8);
                    p[2] = 0;
                    p[3] = 255;
                }
            // Built directly instead of through targetWith so that nearest filtering can be set
            // before the pass; each read then returns one whole texel, and a 2.45-pixel shift
            // lands on a single neighbour.
            const auto in = RenderingResourceFactory::createRenderTargetResource (w, h);
            tgl::fill (*in, ramp);
            in->getColor().setTextureFilteringType (TextureFilteringType::Nearest);

            tgl::runPass (*program, rectangle, *out,
                          [&]
                          {
                              program->set ("uAspectRatio", 1.0f);
                              program->set ("uAngle", 1.5707964f); // direction (sin, cos) = +x
                              // Only red has a non-zero amount, so green and blue read their own
                              // pixel while red moves by intensity × amount × r².
                              program->set ("uIntensity", 5.0f);
                              program->set ("uRedAmount", 0.1f);
                              program->set ("uGreenAmount", 0.0f);
                              program->set ("uBlueAmount", 0.0f);
                              program->set ("uHueShift", 0.0f);
                              program->set ("uSaturation", 1.0f);
                              program->set ("uValue", 1.0f);
                              program->set ("uTexture", 0);
                              in->getColor().bindToTextureUnit (0);
                          });
            const auto pixels = tgl::readPixels (*out);

            // Pixel (28, 16): r² = 0.390625² + 0.015625² = 0.1528, so red reads 5 × 0.1528 × 0.1 of
            // the width (2.45 pixels) further right, at pixel 30; green reads its own pixel.
            expectPixelNear (tgl::pixelAt (pixels, w, 28, 16), { 240, 224, 0, 255 }, 1, "pixel (28, 16)");
            // At the centre nothing moves.
            expectPixelNear (tgl::pixelAt (pixels, w, 16, 16), { 128, 128, 0, 255 }, 1, "pixel (16, 16)");
        });
}

TEST_F (ShaderKnownAnswers, NoiseIsAFixedHashOfTheTextureCoordinate)
{
    onRenderThread (
        []
        {
            // The hash magnifies rounding by 43758 where its argument is large; near the origin it
            // can be checked to within a few levels.
            constexpr int w = 1024, h = 1024, checked = 16;
            const auto program = tgl::makeProgram (Shaders::DefaultVertex, Shaders::NoiseFragment);
            const Rectangle rectangle;
            const auto out = RenderingResourceFactory::createRenderTargetResource (w, h);
            const auto sharp = targetWith (w, h, uniformImage (w, h, { 10, 20, 30, 40 }));
            const auto blurred = targetWith (w, h, uniformImage (w, h, { 255, 255, 255, 200 }));

            tgl::runPass (*program, rectangle, *out,
                          [&]
                          {
                              program->set ("uBlendIntensity", 0.5f);
                              program->set ("uColorIntensity", 0.5f);
                              program->set ("uTexture", 0);
                              program->set ("uTexture2", 1);
                              sharp->getColor().bindToTextureUnit (0);
                              blurred->getColor().bindToTextureUnit (1);
                              // Leaves texture unit 0 active again after binding unit 1, so that
                              // later texture calls on this context do not land on unit 1.
                              glActiveTexture (GL_TEXTURE0);
                          });
            // This readPixels overload takes only a size, so the output target is bound around it
            // and only the checked corner is read.
            out->bind();
            const auto pixels = tgl::readPixels (checked, checked);
            out->unbind();

            int varied = 0;
            for (int y = 0; y < checked; ++y)
                for (int x = 0; x < checked; ++x)
                {
                    // The same pixel-centre texture coordinate the fragment sees, computed in
                    // float before being widened to double.
                    const float u = (float (x) + 0.5f) / float (w);
                    const float v = (float (y) + 0.5f) / float (h);
                    // Reproduces the shader's fract of a scaled sine in double precision; the GPU
                    // computes it in float, hence the tolerance and wrap handling below.
                    const double s = std::sin (double (u) * 12.9898 + double (v) * 78.233) * 43758.5453;
                    const double rand = s - std::floor (s);
                    const auto p = tgl::pixelAt (pixels, checked, x, y);
                    const auto where = "pixel (" + std::to_string (x) + ", " + std::to_string (y) + ")";
                    // Rounding may carry a value just below 1 round to just above 0, or back.
                    for (const int k : { 0, 2 })
                    {
                        // Expected value: the sharp channel plus 0.5 × 255 = 127.5 times the hash;
                        // a hash of 0.2 gives 10 + 25.5 = 35.5 for red.
                        const double base = k == 0 ? 10.0 : 30.0;
                        double nearest = 255.0;
                        // Compares against the hash shifted by −1, 0 and +1, so a GPU fract of
                        // 0.998 still matches a host value of 0.001.
                        for (const double wrapped : { rand - 1.0, rand, rand + 1.0 })
                            nearest = std::min (nearest, std::abs (p[std::size_t (k)] - (base + 127.5 * wrapped)));
                        EXPECT_LE (nearest, 3.0) << where << ", channel " << k << ", hash " << rand;
                    }
                    // Alpha: 40 + 200 × 0.5.
                    EXPECT_NEAR (p[3], 140, 1) << where;
                    // Counts pixels whose red differs by more than 8 levels from pixel (0, 0).
                    varied += std::abs (p[0] - int (tgl::pixelAt (pixels, checked, 0, 0)[0])) > 8 ? 1 : 0;
                }
            // More than 128 of the 256 checked pixels must differ, ruling out an output where the
            // hash is constant.
            EXPECT_GT (varied, checked * checked / 2) << "grain, not a flat tint";
        });
}

TEST_F (ShaderKnownAnswers, TorusFillsInsideAndOutsideItsRadii)
{
    onRenderThread (
        []
        {
            const auto program = tgl::makeProgram (Shaders::DefaultVertex, Shaders::TorusFragment);
            const Rectangle rectangle;

            struct Case
            {
                int width, height;
                float falloff;
                int x, y;
                Pixel expected;
                const char* what;
            };
            // Inner and outer colours scaled by 255: 0.2, 0.4, 0.6 gives 51, 102, 153, and 0.8,
            // 0.6, 0.4 gives 204, 153, 102; between the radii the input, alpha 40 included, must
            // pass through unchanged.
            const Pixel inner { 51, 102, 153, 255 }, outer { 204, 153, 102, 255 }, image { 10, 20, 30, 40 };
            // Distances from the centre in heights: pixel 54 of 64 gives 54.5 / 64 − 0.5 = 0.35;
            // pixel 50 gives 0.289, below 0.3; pixel 58 gives 0.414, above 0.4; in the wide image
            // pixel 70 gives 6.5 / 64 = 0.10.
            const Case cases[] = {
                { 64, 64, 0.3f, 32, 32, inner, "centre" },
                { 64, 64, 0.3f, 0, 0, outer, "corner" },
                { 64, 64, 0.3f, 54, 32, image, "between the radii (r 0.35)" },
                { 64, 64, 0.0f, 50, 32, inner, "just inside the inner radius, no falloff" },
                { 64, 64, 0.0f, 58, 32, outer, "just outside the outer radius, no falloff" },
                // Wide image: distances are measured in heights, so 25.5 pixels right of the centre
                // lies 0.4 out, beyond the inner radius, not 0.2.
                { 128, 64, 0.3f, 89, 32, image, "wide image, 0.4 heights out" },
                { 128, 64, 0.3f, 70, 32, inner, "wide image, 0.1 heights out" },
            };
            for (const auto& c : cases)
            {
                const auto in = targetWith (c.width, c.height, uniformImage (c.width, c.height, image));
                // A new output per case because the cases differ in size.
                const auto out = RenderingResourceFactory::createRenderTargetResource (unsigned (c.width), unsigned (c.height));
                tgl::runPass (*program, rectangle, *out,
                              [&]
                              {
                                  program->set ("uColorInner", glm::vec3 (0.2f, 0.4f, 0.6f));
                                  program->set ("uColorOuter", glm::vec3 (0.8f, 0.6f, 0.4f));
                                  program->set ("uInnerRadius", 0.3f);
                                  program->set ("uOuterRadius", 0.4f);
                                  program->set ("uInnerEdgeFalloff", c.falloff);
                                  program->set ("uOuterEdgeFalloff", c.falloff);
                                  // 2 for the 128 × 64 cases, so that horizontal distances are
                                  // measured in heights.
                                  program->set ("uAspectRatio", float (c.width) / float (c.height));
                                  program->set ("uTexture", 0);
                                  in->getColor().bindToTextureUnit (0);
                              });
                expectPixelNear (tgl::pixelAt (tgl::readPixels (*out), c.width, c.x, c.y), c.expected, 1, c.what);
            }
        });
}

TEST_F (ShaderKnownAnswers, IrisLineWavesFromItsInnerEndAndStepsAtEqualGradientEdges)
{
    onRenderThread (
        []
        {
            constexpr int w = 64, h = 64;
            const auto program = tgl::makeProgram (Shaders::IrisLineVertex, Shaders::IrisLineFragment);
            // If the program fails to link, ASSERT_TRUE returns from this lambda with the info log
            // and none of the draws run.
            ASSERT_TRUE (program->isLinked()) << program->getInfoLog();
            const auto out = RenderingResourceFactory::createRenderTargetResource (w, h);

            struct Settings
            {
                float amplitude = 0.0f, periodicity = 0.0f, shift = 0.0f, damping = 0.0f;
                float gradientPosition = 0.5f, gradientIntensity = 0.0f;
                float length = 0.0f; // the line's own when 0
            };

            // In clip space: from x −0.8 to 0.8, y −0.25 to 0.25, four segments.
            IrisLine line (4, 1.6f, 0.5f, { -0.8f, -0.25f }, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);

            // Does its own bind, viewport, clear and blending instead of using runPass, because
            // the line is drawn with its own geometry and vertex shader.
            const auto draw = [&] (const Settings& s)
            {
                out->bind();
                glViewport (0, 0, w, h);
                // Clears to transparent black, so pixels the line does not cover read back with
                // alpha 0.
                RenderingHelper::clear (0.0f, 0.0f, 0.0f, 0.0f, true, true, true);
                // Blending is enabled for this draw only and disabled again after it, so the state
                // does not leak into the next call.
                RenderingHelper::enableDefaultAlphaBlending();
                program->use();
                // An identity view-projection sends the model-transformed line straight into clip
                // space, where the coordinates in these checks are given.
                program->set ("uViewProjection", glm::mat4 (1.0f));
                program->set ("uModel", line.getTransform().getModelMatrix());
                program->set ("uTime", 0.0f);
                program->set ("uInnerColor", glm::vec3 (1.0f, 0.0f, 0.0f));
                program->set ("uOuterColor", glm::vec3 (0.0f, 0.0f, 1.0f));
                program->set ("uGradientPosition", s.gradientPosition);
                program->set ("uGradientIntensity", s.gradientIntensity);
                program->set ("uWaveShift", s.shift);
                program->set ("uWaveAmplitude", s.amplitude);
                program->set ("uWavePeriodicity", s.periodicity);
                program->set ("uWaveSpeed", line.getWaveSpeed());
                program->set ("uWaveDamping", s.damping);
                program->set ("uOpacity", line.getOpacity());
                program->set ("uLength", s.length != 0.0f ? s.length : line.getLength());
                program->set ("uXOffset", line.getXOffset());
                line.draw();
                program->unuse();
                RenderingHelper::disableAlphaBlending();
                out->unbind();
                return tgl::readPixels (*out);
            };
            // Maps clip coordinates in −1..1 to pixel indices, truncating; row (0.45) = 46, row
            // (−0.2) = 25, and column (−0.5) = 16.
            const auto row = [] (float y) { return int ((y + 1.0f) * 0.5f * h); };
            const auto column = [] (float x) { return int ((x + 1.0f) * 0.5f * w); };
            const Pixel red { 255, 0, 0, 255 }, blue { 0, 0, 255, 255 };

            // No wave; the gradient's edges are equal (intensity 0), so it steps at the middle.
            const auto straight = draw ({});
            // Row 32 is clip y 0, in the middle of the band from −0.25 to 0.25; column (−0.05) =
            // 30 and column (0.05) = 33 straddle the midpoint.
            for (const float x : { -0.75f, -0.5f, -0.05f })
                EXPECT_EQ (tgl::pixelAt (straight, w, column (x), 32), red) << "x " << x;
            for (const float x : { 0.05f, 0.5f, 0.75f })
                EXPECT_EQ (tgl::pixelAt (straight, w, column (x), 32), blue) << "x " << x;
            // column (−0.9) = 3 lies left of the line's start at −0.8, around column 6.
            EXPECT_EQ (tgl::pixelAt (straight, w, column (-0.9f), 32)[3], 0) << "nothing before the inner end";
            EXPECT_EQ (tgl::pixelAt (straight, w, column (0.9f), 32)[3], 0) << "nothing beyond the outer end";

            // Damping 0 is the same wave along the whole line, its inner end included. The phase puts
            // the crest (0.3 up) on the inner end, so the first segment is lifted clear of y −0.2.
            Settings crest;
            crest.amplitude = 0.3f;
            crest.periodicity = 1.0f;
            crest.shift = -0.8f - 1.5707964f;
            const auto lifted = draw (crest);
            for (const float x : { -0.78f, -0.7f, -0.5f })
            {
                // Lifted 0.3, the band spans about 0.05 to 0.55, so row 46 (y 0.45) is covered and
                // row 25 (y −0.2) is not.
                EXPECT_EQ (tgl::pixelAt (lifted, w, column (x), row (0.45f)), red) << "x " << x;
                EXPECT_EQ (tgl::pixelAt (lifted, w, column (x), row (-0.2f))[3], 0) << "x " << x;
            }

            // Damped, the inner end stays put and the bend grows outward.
            crest.damping = 2.0f;
            const auto damped = draw (crest);
            // With damping the inner end keeps its band from −0.25 to 0.25: y −0.2 is covered and
            // y 0.45 is empty.
            EXPECT_EQ (tgl::pixelAt (damped, w, column (-0.78f), row (-0.2f)), red);
            EXPECT_EQ (tgl::pixelAt (damped, w, column (-0.78f), row (0.45f))[3], 0);

            // A distance exactly on the equal edges takes the step's upper side: an infinite length
            // holds every fragment at distance 0, and the edges are both 0.
            Settings onTheEdge;
            onTheEdge.gradientPosition = 0.0f;
            // Any finite position divided by an infinite length is 0, so every fragment lies at
            // distance 0.
            onTheEdge.length = std::numeric_limits<float>::infinity();
            const auto edge = draw (onTheEdge);
            // Distance 0 meets both edges at 0 and takes the outer colour, blue, on both sides of
            // the middle.
            EXPECT_EQ (tgl::pixelAt (edge, w, column (-0.5f), 32), blue);
            EXPECT_EQ (tgl::pixelAt (edge, w, column (0.5f), 32), blue);

            // A smooth gradient mixes by smoothstep (0.15, 0.75, distance).
            Settings smooth;
            // Edges at 0.45 ± 0.3, that is 0.15 and 0.75.
            smooth.gradientPosition = 0.45f;
            smooth.gradientIntensity = 0.6f;
            const auto gradient = draw (smooth);
            for (const int x : { 12, 24, 32, 44 })
            {
                // Distance along the line: clip x of the pixel centre, plus 0.8 from the inner
                // end, over the length 1.6; x = 24 gives 0.354, so t = 0.340 and s = 0.268,
                // expecting red 187 and blue 68, while x = 12 gives 0.119, below 0.15, which is
                // pure red.
                const double distance = ((x + 0.5) / 32.0 - 1.0 + 0.8) / 1.6;
                const double t = std::clamp ((distance - 0.15) / 0.6, 0.0, 1.0);
                const double s = t * t * (3.0 - 2.0 * t);
                expectPixelNear (tgl::pixelAt (gradient, w, x, 32),
                                 { int (std::lround (255 * (1 - s))), 0, int (std::lround (255 * s)), 255 }, 2,
                                 "gradient pixel " + std::to_string (x));
            }
        });
}
