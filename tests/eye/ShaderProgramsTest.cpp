// The eye's seven programs compile and link on the test machine's OpenGL, expose the uniforms the
// renderer sets, and a broken source fails quietly with its log kept.
#include "eye/RenderingResources.h"
#include "eye/Shaders.h"
#include "support/GLHelpers.h"
#include "support/GLTest.h"
#include "support/LogCapture.h"

#include <string>
#include <vector>

using namespace Plugin;
namespace tgl = test_support::gl;

namespace
{
// A fixture with no members of its own, so each test here gets only what GLTest sets up and
// provides.
class ShaderPrograms : public test_support::GLTest
{
};

// One program to check: a vertex and a fragment source, and the uniforms that program must expose.
struct ProgramCase
{
    const char* name;
    const char* vertex;
    const char* fragment;
    // The exact set of uniforms expected to be active. The second test compares its size with
    // GL_ACTIVE_UNIFORMS, so a name missing here or an extra one in the shader fails it.
    std::vector<std::string> uniforms;
};

// The uniforms of DefaultVertex, put in front of every case built on that vertex shader.
const std::vector<std::string> fullScreenVertexUniforms { "uViewProjection", "uModel" };

// Takes the list by value and puts the two vertex uniforms in front of it. For example, with ({
// "uTexture" }) gives { "uViewProjection", "uModel", "uTexture" }. Order does not matter to the
// tests, which only count names and look each one up.
std::vector<std::string> with (std::vector<std::string> names)
{
    names.insert (names.begin(), fullScreenVertexUniforms.begin(), fullScreenVertexUniforms.end());
    return names;
}

// The programs of the eye, with every uniform that the renderer sets on each.
const std::vector<ProgramCase>& programs()
{
    // A function-local static, built on the first call from inside a test rather than at program
    // start. Iris line spells out its uniforms in full because it has its own vertex shader.
    static const std::vector<ProgramCase> cases {
        { "iris line", Shaders::IrisLineVertex, Shaders::IrisLineFragment,
          { "uViewProjection", "uModel", "uTime", "uWaveShift", "uWaveAmplitude", "uWavePeriodicity", "uWaveSpeed",
            "uWaveDamping", "uXOffset", "uLength", "uInnerColor", "uOuterColor", "uOpacity", "uGradientPosition",
            "uGradientIntensity" } },
        { "chroma", Shaders::DefaultVertex, Shaders::ChromaFragment,
          with ({ "uTexture", "uAspectRatio", "uAngle", "uIntensity", "uRedAmount", "uGreenAmount", "uBlueAmount",
                  "uHueShift", "uSaturation", "uValue" }) },
        { "blur", Shaders::DefaultVertex, Shaders::BlurFragment,
          with ({ "uTexture", "uBlurOrigin", "uBlurSize", "uOffset1", "uOffset2" }) },
        { "blur2", Shaders::DefaultVertex, Shaders::Blur2Fragment,
          with ({ "uTexture", "uResolution", "uSize", "uQuality" }) },
        { "noise", Shaders::DefaultVertex, Shaders::NoiseFragment,
          with ({ "uTexture", "uTexture2", "uBlendIntensity", "uColorIntensity" }) },
        { "torus", Shaders::DefaultVertex, Shaders::TorusFragment,
          with ({ "uTexture", "uColorInner", "uColorOuter", "uInnerRadius", "uOuterRadius", "uInnerEdgeFalloff",
                  "uOuterEdgeFalloff", "uAspectRatio" }) },
        { "default", Shaders::DefaultVertex, Shaders::DefaultFragment, with ({ "uTexture" }) },
    };
    return cases;
}
} // namespace

TEST_F (ShaderPrograms, AllSevenCompileAndLink)
{
    // Every GL call, including creating and dropping the resources made in the loop, happens
    // inside this lambda.
    onRenderThread (
        []
        {
            for (const auto& p : programs())
            {
                // Each stage is compiled on its own, so a failure names both the program and the
                // stage, with the driver's log attached.
                const auto vertex = RenderingResourceFactory::createShaderResource (p.vertex, ShaderType::Vertex);
                const auto fragment = RenderingResourceFactory::createShaderResource (p.fragment, ShaderType::Fragment);
                EXPECT_TRUE (vertex->isCompiled()) << p.name << ": " << vertex->getInfoLog();
                EXPECT_TRUE (fragment->isCompiled()) << p.name << ": " << fragment->getInfoLog();

                // The program is linked even when a stage failed to compile, so that case is
                // reported here too.
                const auto program = RenderingResourceFactory::createProgramResource (*vertex, *fragment);
                EXPECT_TRUE (program->isLinked()) << p.name << ": " << program->getInfoLog();
                // An empty link log is required, so a link that only warns still fails the test.
                EXPECT_TRUE (program->getInfoLog().empty()) << p.name;
            }
        });
}

TEST_F (ShaderPrograms, EveryUniformTheRendererSetsIsActive)
{
    onRenderThread (
        []
        {
            for (const auto& p : programs())
            {
                const auto program = tgl::makeProgram (p.vertex, p.fragment);
                // An ASSERT inside the lambda returns from the lambda, which also ends the loop
                // for the cases still to come.
                ASSERT_TRUE (program->isLinked()) << p.name;

                // The linker drops uniforms that are declared but unused. An equal count, together
                // with every name resolving below, means the active set matches the list exactly.
                GLint active = 0;
                glGetProgramiv (program->getHandle(), GL_ACTIVE_UNIFORMS, &active);
                EXPECT_EQ (active, GLint (p.uniforms.size())) << p.name << ": no uniform beyond the renderer's";

                program->use();
                for (const auto& name : p.uniforms)
                    EXPECT_GE (glGetUniformLocation (program->getHandle(), name.c_str()), 0) << p.name << ": " << name;
                program->unuse();

                // The vertex inputs sit where the vertex format puts them.
                EXPECT_EQ (glGetAttribLocation (program->getHandle(), "aPosition"), 0) << p.name;
                // Compares pointers, not text: only cases that hold the DefaultVertex pointer
                // itself are checked for aTexCoord, so the iris line program skips this check.
                if (p.vertex == Shaders::DefaultVertex)
                {
                    EXPECT_EQ (glGetAttribLocation (program->getHandle(), "aTexCoord"), 2) << p.name;
                }
            }
        });
}

TEST_F (ShaderPrograms, ABrokenSourceFailsQuietlyWithItsLogKept)
{
    // Created before the render-thread work and read after it, so the messages written during the
    // failed compile and link end up in this capture.
    test_support::LogCapture log;
    onRenderThread (
        []
        {
            // Uses an identifier that is never declared, so compiling fails and the log names it.
            const char* broken = R"(#version 410 core
out vec4 FragColor;
void main() { FragColor = vec4 (undeclaredValue, 1.0); }
)";
            // Declared outside EXPECT_NO_THROW so the objects outlive the macro's block and can be
            // checked afterwards.
            std::unique_ptr<Shader> fragment;
            std::unique_ptr<Shader> vertex;
            std::unique_ptr<Program> program;
            EXPECT_NO_THROW ({
                vertex = RenderingResourceFactory::createShaderResource (Shaders::DefaultVertex, ShaderType::Vertex);
                fragment = RenderingResourceFactory::createShaderResource (broken, ShaderType::Fragment);
                program = RenderingResourceFactory::createProgramResource (*vertex, *fragment);
            });
            // Creation must still return an object when a stage failed.
            ASSERT_NE (program, nullptr);

            EXPECT_TRUE (vertex->isCompiled());
            EXPECT_FALSE (fragment->isCompiled());
            EXPECT_NE (fragment->getInfoLog().find ("undeclaredValue"), std::string::npos) << fragment->getInfoLog();
            EXPECT_FALSE (program->isLinked());
            EXPECT_FALSE (program->getInfoLog().empty());

            // The program is still usable as an object: its setters do nothing and say so.
            program->use();
            EXPECT_FALSE (program->set ("uTexture", 0));
            EXPECT_FALSE (program->set ("uModel", glm::mat4 (1.0f)));
            program->unuse();
        });

    const auto text = log.getText();
    EXPECT_NE (text.find ("did not compile"), std::string::npos) << text;
    EXPECT_NE (text.find ("undeclaredValue"), std::string::npos) << text;
    EXPECT_NE (text.find ("did not link"), std::string::npos) << text;
}
