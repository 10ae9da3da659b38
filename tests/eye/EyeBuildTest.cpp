// An eye built on the render thread: one vertex array a line, holding exactly the generated vertices.
#include "eye/Eye.h"
#include "eye/Shaders.h"
#include "support/GLHelpers.h"
#include "support/GLTest.h"
#include "support/PngWriter.h"

#include <cmath>
#include <cstring>

using namespace Plugin;

namespace
{
// The fixture adds nothing to test_support::GLTest; each test puts its OpenGL work inside
// onRenderThread, where the eye builds its vertex arrays.
class EyeBuild : public test_support::GLTest
{
};
} // namespace

TEST_F (EyeBuild, DefaultEyeUploadsSeventyEightLinesOfTwentySixThousandFourHundredBytes)
{
    onRenderThread (
        []
        {
            const EyeParameters parameters;
            const Eye eye (parameters);
            // The layout is computed separately from the same defaults and gives each line's
            // expected values, so line i of the eye must come out in the same order as layout i.
            const auto layouts = Eye::layout (parameters);
            // With the default parameters this is three rings of 26 lines.
            ASSERT_EQ (eye.getLines().size(), 78u);

            for (size_t i = 0; i < layouts.size(); ++i)
            {
                const auto& line = *eye.getLines()[i];
                const auto& l = layouts[i];
                // 100 segments, each two triangles of three vertices, give 100 × 6 = 600 vertices.
                EXPECT_EQ (line.getVertexCount(), 600u) << "line " << i;
                EXPECT_EQ (line.getPrimitiveType(), RenderingPrimitiveType::Triangles) << "line " << i;
                EXPECT_EQ (line.getTransform().rotation.z, l.rotation) << "line " << i;
                // Lines are placed by their z rotation alone, with no tilt, no translation and
                // unit scale. Their offset lives in the vertices and in the x-offset value
                // instead.
                EXPECT_EQ (line.getTransform().rotation.x, 0.0f);
                EXPECT_EQ (line.getTransform().position, glm::vec3 (0.0f));
                EXPECT_EQ (line.getTransform().scale, glm::vec3 (1.0f));
                EXPECT_EQ (line.getOpacity(), l.opacity) << "line " << i;
                EXPECT_EQ (line.getLength(), l.length) << "line " << i;
                EXPECT_EQ (line.getXOffset(), l.offset.x) << "line " << i;
                EXPECT_EQ (line.getWaveSpeed(), l.waveSpeed) << "line " << i;

                const auto& buffer = line.getVertexArray()->getVertexBuffer();
                // 600 vertices at 44 bytes each make 26400 bytes, so the capacity fits the data
                // exactly with nothing spare.
                EXPECT_EQ (buffer.getCapacity(), 26400u) << "line " << i;
                GLint size = 0;
                glBindBuffer (GL_ARRAY_BUFFER, buffer.getHandle());
                // The size is asked of OpenGL itself, so a recorded capacity that differs from the
                // real allocation shows up here.
                glGetBufferParameteriv (GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
                std::vector<float> stored (26400 / sizeof (float));
                // The whole buffer is read back to the CPU, and binding 0 is restored afterwards.
                glGetBufferSubData (GL_ARRAY_BUFFER, 0, 26400, stored.data());
                glBindBuffer (GL_ARRAY_BUFFER, 0);
                EXPECT_EQ (size, 26400) << "line " << i;

                // The same vertex builder runs on the CPU, and memcmp then demands that the
                // uploaded data match it bit for bit rather than within a tolerance.
                const auto expected = IrisLine::buildVertices (l.segments, l.length, l.width, l.offset, l.depth);
                ASSERT_EQ (stored.size(), expected.size());
                EXPECT_EQ (std::memcmp (stored.data(), expected.data(), 26400), 0) << "line " << i;
            }
        });
}

TEST_F (EyeBuild, LinesWithoutSegmentsHaveNothingToDraw)
{
    onRenderThread (
        []
        {
            EyeParameters parameters;
            // This rounds to zero segments: all 78 lines still exist, but each gets an empty
            // buffer and a vertex count of 0.
            parameters.values.at ("line_rect_amount").value = 0.4f;
            const Eye eye (parameters);
            ASSERT_EQ (eye.getLines().size(), 78u);
            for (const auto& line : eye.getLines())
            {
                EXPECT_EQ (line->getVertexCount(), 0u);
                EXPECT_EQ (line->getVertexArray()->getVertexBuffer().getCapacity(), 0u);
            }

            // Rounding the line count to zero as well leaves the eye with no lines at all.
            parameters.values.at ("ring_line_amount").value = 0.4f;
            EXPECT_TRUE (Eye (parameters).getLines().empty());
        });
}

TEST_F (EyeBuild, DefaultEyeDrawsThreeRingsOfLinesAroundAnEmptyCentre)
{
    onRenderThread (
        []
        {
            // The line pass alone, as the renderer sets it up, over the background colour; written to
            // eye-lines.png in the test's working folder for a person to look at.
            constexpr int size = 256;
            const EyeParameters parameters;
            const Eye eye (parameters);
            // Only the iris line shaders are bound, so the image shows the lines and nothing else
            // of the eye.
            const auto program = test_support::gl::makeProgram (Shaders::IrisLineVertex, Shaders::IrisLineFragment);
            const auto target = RenderingResourceFactory::createRenderTargetResource (size, size);

            OrbitCamera camera ({ 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f }, 90.0f, 0.001f, 1000.0f, { 0.0f, 1.0f, 0.0f });
            // The cos and sin of a quarter turn put the camera about 2 units out along +z. From
            // there it looks at the origin with a 90° field of view.
            camera.getPosition() = { std::cos (1.5707964f) * 2.0f, 0.0f, std::sin (1.5707964f) * 2.0f };
            // The matrix is projection times view, the combined form that uViewProjection takes.
            const glm::mat4 viewProjection = camera.getProjection (size, size) * camera.getView();

            const auto colour = [&] (const char* key) { return parameters.colorValues.at (key); };
            const auto value = [&] (const char* key) { return parameters.values.at (key).value; };
            const glm::vec3 background = colour ("background");

            target->bind();
            glViewport (0, 0, size, size);
            RenderingHelper::clear (background.r, background.g, background.b, 1.0f, true, true, true);
            RenderingHelper::enableDefaultAlphaBlending();
            program->use();
            program->set ("uViewProjection", viewProjection);
            // With uTime at 0 the waves are frozen at their start, so the image is the same on
            // every run.
            program->set ("uTime", 0.0f);
            program->set ("uInnerColor", colour ("line_base_inner"));
            program->set ("uOuterColor", colour ("line_base_outer"));
            program->set ("uGradientPosition", value ("gradient_position"));
            program->set ("uGradientIntensity", value ("gradient_intensity"));
            for (const auto& line : eye.getLines())
            {
                // Per-line uniforms are set again before each draw. Wave damping comes from the
                // shared parameters, so it is the same for every line.
                program->set ("uModel", line->getTransform().getModelMatrix());
                program->set ("uWaveShift", line->getWaveShift());
                program->set ("uWaveAmplitude", line->getWaveAmplitude());
                program->set ("uWavePeriodicity", line->getWavePeriodicity());
                program->set ("uWaveSpeed", line->getWaveSpeed());
                program->set ("uWaveDamping", value ("wave_damping"));
                program->set ("uOpacity", line->getOpacity());
                program->set ("uLength", line->getLength());
                program->set ("uXOffset", line->getXOffset());
                line->draw();
            }
            program->unuse();
            RenderingHelper::disableAlphaBlending();
            // Blending and the target binding are undone before the pixels are read back.
            target->unbind();

            const auto pixels = test_support::gl::readPixels (*target);
            EXPECT_TRUE (test_support::writePng ("eye-lines.png", size, size, pixels));

            const auto isBackground = [&] (int x, int y)
            {
                const auto p = test_support::gl::pixelAt (pixels, size, x, y);
                // A pixel counts as background when each RGB channel is within 1 of a fixed value;
                // alpha is not checked.
                return std::abs (p[0] - 19) <= 1 && std::abs (p[1] - 19) <= 1 && std::abs (p[2] - 21) <= 1;
            };
            // The lines start 0.61 out at depth −2, four units from the camera: nothing within about
            // 0.15 of the half-width of the centre.
            for (int y = 118; y < 138; ++y)
                for (int x = 118; x < 138; ++x)
                    ASSERT_TRUE (isBackground (x, y)) << "pixel (" << x << ", " << y << ")";

            // Further out, lines cross every circle around the centre, in every eighth of it.
            for (const double radius : { 40.0, 80.0, 120.0 })
            {
                // 720 samples means one every half degree. i * 8 / 720 puts 90 samples in each
                // eighth; for example, sample 450 falls in sector 5.
                constexpr int samples = 720;
                int drawn[8] = {};
                for (int i = 0; i < samples; ++i)
                {
                    const double a = 6.283185307179586 * i / samples;
                    // int() truncates toward zero. At radius 120 the farthest sample lands on
                    // pixel 248, which is still inside the 256-pixel image.
                    if (! isBackground (int (128 + radius * std::cos (a)), int (128 + radius * std::sin (a))))
                        ++drawn[i * 8 / samples];
                }
                // samples / 80 is 9, so more than 9 of each sector's 90 samples must land on a
                // line.
                for (int sector = 0; sector < 8; ++sector)
                    EXPECT_GT (drawn[sector], samples / 80) << "radius " << radius << ", sector " << sector;
            }
        });
}
