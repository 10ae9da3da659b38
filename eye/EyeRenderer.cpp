/*
 * Implements the eye renderer's pass chain. The constructor loads the OpenGL entry points before
 * making any program, the eye, the screen rectangle or the camera. `render` saves the caller's
 * framebuffer binding, runs `renderChain` and then `present`. `renderChain` sets the size, time
 * and camera that every pass reads, then moves the image through three same-sized render targets
 * so that no pass reads the target it writes. It leaves the final holder in `image`, which
 * `present` draws until the next chain replaces it. Each pass ends by reporting to the optional
 * observer, which sees the targets only as their numbers 1 to 3.
 */
#include "eye/EyeRenderer.h"

#include "eye/Shaders.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Plugin
{

namespace
{
    // Full-screen passes set both matrices to this, so the screen rectangle's vertices reach the
    // output untransformed.
    const glm::mat4 identity (1.0f);

    // Offsets of the two outer taps of the five-sample Gaussian, in texels; with linear filtering
    // they give a nine-texel kernel.
    constexpr float innerTap = 1.3846154f;
    constexpr float outerTap = 3.2307692f;

    // Each full-screen pass pairs DefaultVertex with its own fragment shader; only the iris lines
    // use a vertex shader of their own.
    std::unique_ptr<Program> makeProgram (const char* vertexSource, const char* fragmentSource)
    {
        const auto vertex = RenderingResourceFactory::createShaderResource (vertexSource, ShaderType::Vertex);
        const auto fragment = RenderingResourceFactory::createShaderResource (fragmentSource, ShaderType::Fragment);
        return RenderingResourceFactory::createProgramResource (*vertex, *fragment);
    }
} // namespace

EyeRenderer::EyeRenderer (EyeParameters& parameters_, OpenGLLoadFunction loadFunction)
    : clock ([] { return std::chrono::steady_clock::now(); }), parameters (parameters_)
{
    // Loading comes first because every later step calls OpenGL; on failure the throw leaves the
    // constructor before any program or target is made.
    if (! loadOpenGL (loadFunction))
        throw Exception() << "Failed to initialize GLAD.";

    irisLineProgram = makeProgram (Shaders::IrisLineVertex, Shaders::IrisLineFragment);
    chromaProgram = makeProgram (Shaders::DefaultVertex, Shaders::ChromaFragment);
    blurProgram = makeProgram (Shaders::DefaultVertex, Shaders::BlurFragment);
    blur2Program = makeProgram (Shaders::DefaultVertex, Shaders::Blur2Fragment);
    noiseProgram = makeProgram (Shaders::DefaultVertex, Shaders::NoiseFragment);
    torusProgram = makeProgram (Shaders::DefaultVertex, Shaders::TorusFragment);
    defaultProgram = makeProgram (Shaders::DefaultVertex, Shaders::DefaultFragment);

    // This first eye is built from the parameters as they stand and counts as build 1; each
    // rebuild in `renderChain` adds one.
    eye = std::make_unique<Eye> (parameters);
    eyeBuildCount = 1;
    screenRectangle = std::make_unique<Rectangle>();
    // `renderChain` overwrites this position's x and z on every frame from cameraAngle and
    // cameraRadius.
    camera = std::make_unique<OrbitCamera> (glm::vec3 (0.0f), glm::vec3 (0.0f), 90.0f, 0.001f, 1000.0f,
                                            glm::vec3 (0.0f, 1.0f, 0.0f));
    // The first frame's time step is measured from construction.
    lastTime = clock();
}

EyeRenderer::~EyeRenderer() = default;

void EyeRenderer::setResolutionScale (float scale) noexcept
{
    // Blur sizes and panel rectangles are multiplied by this scale, so zero, negative or NaN falls
    // back to 1; for example 0.5 is kept and 0 becomes 1.
    resolutionScale = std::isfinite (scale) && scale > 0.0f ? scale : 1.0f;
}

void EyeRenderer::setPassObserver (PassObserver observer)
{
    passObserver = std::move (observer);
}

void EyeRenderer::setClock (Clock newClock)
{
    clock = std::move (newClock);
    // Only the reference point moves: `time` keeps its value, and the next frame adds the new
    // clock's time since this call.
    lastTime = clock();
}

const RenderTarget* EyeRenderer::getRenderTarget (int number) const noexcept
{
    // Any number outside 1 to 3 gives null, as does any target before the first frame.
    switch (number)
    {
        case 1: return renderTarget1.get();
        case 2: return renderTarget2.get();
        case 3: return renderTarget3.get();
        default: return nullptr;
    }
}

float EyeRenderer::value (const char* key) const
{
    // The passes read their uniforms through this and `colour` on every frame, so a changed value
    // shows on the next frame without an eye rebuild.
    return parameters.values.at (key).value;
}

glm::vec3 EyeRenderer::colour (const char* key) const
{
    return parameters.colorValues.at (key);
}

int EyeRenderer::numberOf (const RenderTarget* target) const noexcept
{
    // The null check keeps a null target from matching a target that has not been made yet;
    // without it, a null would report as 1 before the first frame. The caller's framebuffer and
    // absent inputs give 0.
    for (int number = 1; number <= 3; ++number)
        if (target != nullptr && target == getRenderTarget (number))
            return number;
    return 0;
}

void EyeRenderer::report (Pass pass, const RenderTarget* input, const RenderTarget* secondInput,
                          const RenderTarget* output, int iterations)
{
    // Without an observer this does nothing.
    if (passObserver)
        passObserver ({ pass, numberOf (input), numberOf (secondInput), numberOf (output), iterations });
}

//==============================================================================
void EyeRenderer::render (int w, int h)
{
    // The passes leave the default framebuffer bound; the frame goes where the caller asked.
    GLint framebuffer = 0;
    glGetIntegerv (GL_FRAMEBUFFER_BINDING, &framebuffer);
    renderChain (w, h);
    glBindFramebuffer (GL_FRAMEBUFFER, static_cast<GLuint> (framebuffer));
    // This also runs when `renderChain` returned early on a zero size: it then shows the previous
    // image, or the background alone before any chain has run.
    present();
}

void EyeRenderer::renderChain (int w, int h)
{
    // Without a size the projection is 0 / 0.
    if (w < 1 || h < 1)
        return;

    // The passes read these fields; `blurOffset` divides by width and height, which the early
    // return keeps at 1 or more.
    width = w;
    height = h;
    aspectRatio = static_cast<float> (w) / static_cast<float> (h);

    const auto now = clock();
    // The time advances by real elapsed seconds; frames 16.7 ms apart add about 0.0167. A rebuild
    // of the eye does not reset it.
    time += static_cast<double> (std::chrono::duration_cast<std::chrono::nanoseconds> (now - lastTime).count()) * 1e-9;
    lastTime = now;

    // Clearing the flag keeps later frames from rebuilding again until the parameters are marked
    // as changed once more.
    if (parameters.changed)
    {
        eye = std::make_unique<Eye> (parameters);
        ++eyeBuildCount;
        parameters.changed = false;
    }

    // The position is a reference into the camera; the camera moves on a circle of radius
    // cameraRadius in the xz plane, and its y is never touched here.
    auto& position = camera->getPosition();
    position.x = std::cos (cameraAngle) * cameraRadius;
    position.z = std::sin (cameraAngle) * cameraRadius;
    viewProjection = camera->getProjection (width, height) * camera->getView();

    // All three targets end this loop at the frame's size. Assigning a new target destroys the old
    // one, so `image` is cleared first if it points there.
    for (auto* target : { &renderTarget1, &renderTarget2, &renderTarget3 })
        if (*target == nullptr || (*target)->getWidth() != width || (*target)->getHeight() != height)
        {
            if (image == target->get())
                image = nullptr;
            *target = RenderingResourceFactory::createRenderTargetResource (unsigned (width), unsigned (height));
        }

    auto* r1 = renderTarget1.get();
    auto* r2 = renderTarget2.get();
    auto* r3 = renderTarget3.get();

    // The eye is drawn into target 2 and the chroma pass writes into target 1, so the sharp image
    // starts in target 1.
    eyePass (r2);
    chromaPass (r2, r1);

    // The sharp image S and the two free targets.
    RenderTarget* sharp = r1;
    RenderTarget* free1 = r2;
    RenderTarget* free2 = r3;

    // When line blur runs, it writes the sharp image into target 2, and the swap makes target 2
    // sharp and target 1 free.
    if (value ("line_blur_intensity") > 0.0f)
    {
        blur2Pass (r1, r2, value ("line_blur_intensity") * resolutionScale, value ("line_blur_quality"));
        report (Pass::lineBlur, r1, nullptr, r2);
        std::swap (sharp, free1);
    }

    // `blurPass` alternates between the two free targets. With no iterations it returns `sharp`,
    // and `noisy` becomes free1. With an odd count the result is in free1 and `noisy` is free2;
    // with an even count it is the other way round. Noise therefore never writes into a target it
    // reads.
    RenderTarget* blurred = blurPass (sharp, free1, free2);
    RenderTarget* noisy = blurred == free1 ? free2 : free1;
    noisePass (sharp, noisy, blurred);

    // Once noise has run the sharp image is no longer needed, so its target takes the torus
    // output.
    RenderTarget* torusInput = noisy;
    RenderTarget* torusOutput = sharp;

    if (value ("final_blur_intensity") > 0.0f)
    {
        // The final blur reads `noisy` into `sharp`, and the swap makes the torus read `sharp` and
        // write `noisy`.
        blur2Pass (noisy, sharp, value ("final_blur_intensity") * resolutionScale, value ("final_blur_quality"));
        report (Pass::finalBlur, noisy, nullptr, sharp);
        std::swap (torusInput, torusOutput);
    }

    torusPass (torusInput, torusOutput);

    // Only these two targets are exchanged from here on; the third is left alone.
    RenderTarget* result = torusOutput;
    RenderTarget* spare = torusInput;

    // Rectangle 1 counts as present by its position, rectangle 2 by its size.
    if (parameters.rect1Position.x > 0.0f && parameters.rect1Position.y > 0.0f)
    {
        // Positions and sizes are scaled by resolutionScale so that they land on the chain's
        // pixels. The pass returns `result` after an even number of iterations and `spare`
        // otherwise; the swap keeps `result` naming the holder. For example, blurSize 8 runs 8
        // iterations with no swap, and 3 runs 3 iterations and swaps.
        auto* blurredPanel = componentBackgroundBlurPass (result, spare, parameters.rect1Position * resolutionScale,
                                                          parameters.rect1Size * resolutionScale, parameters.blurSize);
        // ceil matches the loop's k < blurSize count; for example, 2.5 runs and reports 3
        // iterations.
        report (Pass::panelBlur1, result, nullptr, blurredPanel, int (std::ceil (parameters.blurSize)));
        if (blurredPanel != result)
            std::swap (result, spare);
    }

    if (parameters.rect2Size.x > 0.0f && parameters.rect2Size.y > 0.0f)
    {
        // When both panels are present, the second blurs the first one's result.
        auto* blurredPanel = componentBackgroundBlurPass (result, spare, parameters.rect2Position * resolutionScale,
                                                          parameters.rect2Size * resolutionScale, parameters.blurSize);
        report (Pass::panelBlur2, result, nullptr, blurredPanel, int (std::ceil (parameters.blurSize)));
        if (blurredPanel != result)
            std::swap (result, spare);
    }

    // `present` shows this target on this frame and on later ones, until the next chain replaces
    // it.
    image = result;
}

void EyeRenderer::present()
{
    // Before any chain has finished, the frame shows only the opaque background colour.
    if (image == nullptr)
    {
        const auto background = colour ("background");
        RenderingHelper::clear (background.r, background.g, background.b, 1.0f, true, true, true);
        return;
    }

    defaultPass (image);
    report (Pass::present, image, nullptr, nullptr);
}

//==============================================================================
void EyeRenderer::beginFullScreenPass (const Program& program, const RenderTarget& out) const
{
    // The target is bound before the clear so that the clear lands on it, leaving it transparent
    // wherever the pass draws nothing.
    out.bind();
    RenderingHelper::clear (0.0f, 0.0f, 0.0f, 0.0f, true, true, true);
    program.use();
    program.set ("uViewProjection", identity);
    program.set ("uModel", identity);
}

void EyeRenderer::endFullScreenPass (const Program& program, const RenderTarget& out) const
{
    // Callers set their uniforms and bind their input textures between begin and end; the draw
    // here uses whatever they set.
    screenRectangle->draw();
    program.unuse();
    out.unbind();
}

glm::vec2 EyeRenderer::blurOffset (const glm::vec2& direction, float taps) const
{
    // Gives the offset in texture coordinates. For example, direction (3, 0), innerTap, scale 1
    // and width 800 give an x offset of about 4.15 / 800 ≈ 0.0052.
    return direction * taps * resolutionScale / glm::vec2 (static_cast<float> (width), static_cast<float> (height));
}

void EyeRenderer::eyePass (RenderTarget* out)
{
    out->bind();
    RenderingHelper::clear (0.0f, 0.0f, 0.0f, 0.0f, true, true, true);
    // Blending onto the cleared transparent target lets overlapping lines accumulate.
    RenderingHelper::enableDefaultAlphaBlending();

    const auto& program = *irisLineProgram;
    program.use();
    program.set ("uViewProjection", viewProjection);
    program.set ("uTime", static_cast<float> (time));
    program.set ("uInnerColor", colour ("line_base_inner"));
    program.set ("uOuterColor", colour ("line_base_outer"));
    program.set ("uGradientPosition", value ("gradient_position"));
    program.set ("uGradientIntensity", value ("gradient_intensity"));

    // One damping value serves every line.
    const float damping = value ("wave_damping");

    // The lines come from the eye as last built. Only a rebuild changes their set, while the
    // uniforms above follow the values on every frame.
    for (const auto& line : eye->getLines())
    {
        program.set ("uModel", line->getTransform().getModelMatrix());
        program.set ("uWaveShift", line->getWaveShift());
        program.set ("uWaveAmplitude", line->getWaveAmplitude());
        program.set ("uWavePeriodicity", line->getWavePeriodicity());
        program.set ("uWaveSpeed", line->getWaveSpeed());
        program.set ("uWaveDamping", damping);
        program.set ("uOpacity", line->getOpacity());
        program.set ("uLength", line->getLength());
        program.set ("uXOffset", line->getXOffset());
        line->draw();
    }

    program.unuse();
    RenderingHelper::disableAlphaBlending();
    out->unbind();
    report (Pass::eye, nullptr, nullptr, out);
}

void EyeRenderer::chromaPass (RenderTarget* in, RenderTarget* out)
{
    const auto& program = *chromaProgram;
    beginFullScreenPass (program, *out);
    // Blending starts after the clear in `beginFullScreenPass`, so it blends over transparent
    // black. This pass also applies hue, saturation and value.
    RenderingHelper::enableDefaultAlphaBlending();

    program.set ("uAspectRatio", aspectRatio);
    program.set ("uTexture", 0);
    in->getColor().bindToTextureUnit (0);
    program.set ("uAngle", value ("chroma_angle"));
    program.set ("uIntensity", value ("chroma_intensity"));
    program.set ("uRedAmount", value ("chroma_red_amount"));
    program.set ("uGreenAmount", value ("chroma_green_amount"));
    program.set ("uBlueAmount", value ("chroma_blue_amount"));
    program.set ("uHueShift", value ("color_hue_shift"));
    program.set ("uSaturation", value ("color_saturation"));
    program.set ("uValue", value ("color_value"));

    endFullScreenPass (program, *out);
    RenderingHelper::disableAlphaBlending();
    report (Pass::chroma, in, nullptr, out);
}

void EyeRenderer::blur2Pass (RenderTarget* in, RenderTarget* out, float size, float quality)
{
    const auto& program = *blur2Program;
    beginFullScreenPass (program, *out);

    // The size arrives already multiplied by resolutionScale; the resolution is in the chain's
    // pixels.
    program.set ("uResolution", glm::vec2 (static_cast<float> (width), static_cast<float> (height)));
    program.set ("uSize", size);
    program.set ("uQuality", quality);
    program.set ("uTexture", 0);
    in->getColor().bindToTextureUnit (0);

    endFullScreenPass (program, *out);
}

RenderTarget* EyeRenderer::blurPass (RenderTarget* in, RenderTarget* first, RenderTarget* second)
{
    const auto& program = *blurProgram;
    program.use();
    // The origin and size span the whole frame; the panel pass uses the same program with a
    // smaller rectangle.
    program.set ("uBlurOrigin", glm::vec2 (0.0f));
    program.set ("uBlurSize", glm::vec2 (static_cast<float> (width), static_cast<float> (height)));
    program.set ("uTexture", 0);

    // lround rounds halves away from zero, so 2.4 gives 2 iterations and 2.5 gives 3; zero or a
    // negative count runs none and returns `in`.
    const auto n = static_cast<int> (std::lround (value ("blur_intensity")));
    RenderTarget* source = in;

    for (int i = 0; i < n; ++i)
    {
        // Even steps go horizontally into `first` and odd steps vertically into `second`, with the
        // distance falling to 0 on the last step. For example, n = 3 gives horizontal 2, vertical
        // 1 and horizontal 0, and ends in `first`.
        RenderTarget* destination = i % 2 == 0 ? first : second;

        destination->bind();
        RenderingHelper::clear (0.0f, 0.0f, 0.0f, 0.0f, true, true, true);
        program.set ("uViewProjection", identity);
        program.set ("uModel", identity);

        const auto distance = static_cast<float> (n - 1 - i);
        const glm::vec2 direction = i % 2 == 0 ? glm::vec2 (distance, 0.0f) : glm::vec2 (0.0f, distance);
        program.set ("uOffset1", blurOffset (direction, innerTap));
        program.set ("uOffset2", blurOffset (direction, outerTap));

        source->getColor().bindToTextureUnit (0);
        screenRectangle->draw();
        destination->unbind();
        source = destination;
    }

    program.unuse();
    report (Pass::blur, in, nullptr, source, n);
    return source;
}

void EyeRenderer::noisePass (RenderTarget* sharp, RenderTarget* out, RenderTarget* blurred)
{
    const auto& program = *noiseProgram;
    beginFullScreenPass (program, *out);

    program.set ("uBlendIntensity", value ("noise_blend_intensity"));
    program.set ("uColorIntensity", value ("noise_color_intensity"));
    program.set ("uTexture", 0);
    // When the blur ran no iterations, both units read the same target.
    sharp->getColor().bindToTextureUnit (0);
    program.set ("uTexture2", 1);
    blurred->getColor().bindToTextureUnit (1);

    endFullScreenPass (program, *out);
    report (Pass::noise, sharp, blurred, out);
}

void EyeRenderer::torusPass (RenderTarget* in, RenderTarget* out)
{
    const auto& program = *torusProgram;
    beginFullScreenPass (program, *out);

    program.set ("uColorInner", colour ("torus_inner"));
    program.set ("uColorOuter", colour ("torus_outer"));
    program.set ("uInnerRadius", value ("torus_inner_radius"));
    program.set ("uOuterRadius", value ("torus_outer_radius"));
    program.set ("uInnerEdgeFalloff", value ("torus_inner_edge_falloff"));
    program.set ("uOuterEdgeFalloff", value ("torus_outer_edge_falloff"));
    program.set ("uAspectRatio", aspectRatio);
    program.set ("uTexture", 0);
    in->getColor().bindToTextureUnit (0);

    endFullScreenPass (program, *out);
    report (Pass::torus, in, nullptr, out);
}

RenderTarget* EyeRenderer::componentBackgroundBlurPass (RenderTarget* source, RenderTarget* spare,
                                                        const glm::vec2& position, const glm::vec2& size,
                                                        float blurSize)
{
    const auto& program = *blurProgram;
    program.use();
    // The rectangle's lower-left corner in window coordinates, whose y grows upwards.
    program.set ("uBlurOrigin", glm::vec2 (position.x, static_cast<float> (height) - position.y - size.y));
    program.set ("uBlurSize", size);
    program.set ("uTexture", 0);

    RenderTarget* result = source;

    // Outside the rectangle every iteration writes a copy: once the first has copied it into the
    // spare, both targets hold it there, and the others need only draw the rectangle itself.
    const int left = std::clamp (static_cast<int> (std::floor (position.x)), 0, width);
    const int right = std::clamp (static_cast<int> (std::ceil (position.x + size.x)), left, width);
    const int bottom = std::clamp (static_cast<int> (std::floor (static_cast<float> (height) - position.y - size.y)), 0, height);
    const int top = std::clamp (static_cast<int> (std::ceil (static_cast<float> (height) - position.y)), bottom, height);

    for (int k = 0; static_cast<float> (k) < blurSize; ++k)
    {
        // Even steps read `source` and write `spare`, and odd steps read `spare` and write
        // `source`.
        RenderTarget* destination = k % 2 == 0 ? spare : source;
        RenderTarget* read = k % 2 == 0 ? source : spare;

        // The first iteration writes the whole spare. From the second on, the scissor also limits
        // the clear, so the copy outside the rectangle survives.
        if (k == 1)
        {
            glEnable (GL_SCISSOR_TEST);
            glScissor (left, bottom, right - left, top - bottom);
        }

        destination->bind();
        RenderingHelper::clear (0.0f, 0.0f, 0.0f, 0.0f, true, true, true);
        program.set ("uViewProjection", identity);
        program.set ("uModel", identity);

        // As in `blurPass`, the distance falls by 1 per step; for example, 2.5 gives 1.5, 0.5 and
        // -0.5.
        const float distance = blurSize - 1.0f - static_cast<float> (k);
        const glm::vec2 direction = k % 2 == 0 ? glm::vec2 (distance, 0.0f) : glm::vec2 (0.0f, distance);
        program.set ("uOffset1", blurOffset (direction, innerTap));
        program.set ("uOffset2", blurOffset (direction, outerTap));

        read->getColor().bindToTextureUnit (0);
        screenRectangle->draw();
        read->getColor().unbind();
        destination->unbind();
        result = destination;
    }

    // This runs however many iterations ran, so later passes and `present` draw the whole frame.
    glDisable (GL_SCISSOR_TEST);
    program.unuse();
    return result;
}

void EyeRenderer::defaultPass (RenderTarget* in)
{
    // No target is bound here; this draws into the framebuffer that `render` restored. Blending
    // over the opaque clear lets the background colour show through wherever the chain's image is
    // transparent.
    const auto background = colour ("background");
    RenderingHelper::clear (background.r, background.g, background.b, 1.0f, true, true, true);
    RenderingHelper::enableDefaultAlphaBlending();

    const auto& program = *defaultProgram;
    program.use();
    program.set ("uViewProjection", identity);
    program.set ("uModel", identity);
    program.set ("uTexture", 0);
    in->getColor().bindToTextureUnit (0);
    screenRectangle->draw();
    in->getColor().unbind();
    program.unuse();
    RenderingHelper::disableAlphaBlending();
}

} // namespace Plugin
