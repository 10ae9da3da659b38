#pragma once

// The eye renderer: draws the iris lines into an off-screen target and runs the image through a
// chain of full-screen passes (chromatic aberration and colour, line blur, blur, noise, final blur,
// torus, blur behind the open panels), then presents the result over the background colour in the
// framebuffer bound by the caller. Made, used and destroyed on the render thread with its context
// current. This header includes no OpenGL header.

#include "engine/EyeParameters.h"
#include "eye/Eye.h"
#include "eye/OpenGLLoader.h"
#include "eye/RenderingResources.h"
#include "eye/Transform.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace Plugin
{

// The eye's one exception type, raised only when the OpenGL entry points cannot be loaded.
// Composed as Exception() << "text" << value.
class Exception
{
public:
    template <typename T>
    Exception& operator<< (const T& value)
    {
        std::ostringstream text;
        text << value;
        message += text.str();
        return *this;
    }

    std::string message;
};

class EyeRenderer
{
public:
    enum class Pass
    {
        eye,
        chroma,
        lineBlur,
        blur,
        noise,
        finalBlur,
        torus,
        panelBlur1,
        panelBlur2,
        present
    };

    // One pass of a frame as it ran. Targets are numbered 1 to 3 (renderTarget1 to 3); 0 is the
    // framebuffer the caller bound for `present`, or no second input.
    struct PassRecord
    {
        Pass pass;
        int input = 0;
        int secondInput = 0;
        int output = 0;
        int iterations = 1;
    };

    using PassObserver = std::function<void (const PassRecord&)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Loads the entry points with `loadFunction`, then makes the programs, the eye (from the
    // parameters as they stand), the screen rectangle and the camera. Throws Exception when the
    // entry points cannot be loaded or the context is older than 4.1; nothing is made then.
    EyeRenderer (EyeParameters& parameters, OpenGLLoadFunction loadFunction);
    ~EyeRenderer();

    EyeRenderer (const EyeRenderer&) = delete;
    EyeRenderer& operator= (const EyeRenderer&) = delete;

    // One frame of width × height physical pixels into the bound framebuffer: the pass chain, then
    // the presentation. The caller's viewport must cover the same size. Nothing is drawn into the
    // chain below 1 × 1.
    void render (int width, int height);

    // The pass chain alone: advances the time, rebuilds the eye when the parameters say so and
    // leaves the frame's image in a render target for `present`.
    void renderChain (int width, int height);

    // Clears the bound framebuffer to the background colour and draws the last image of the chain
    // over it, stretched to the viewport; only the clear before the chain has run. The chain leaves
    // the default framebuffer bound.
    void present();

    // The chain renders at `scale` times the size shown (1 by default) and `present` scales it up.
    // Blur radii measured in pixels follow the scale, so the eye looks the same at any scale.
    void setResolutionScale (float scale) noexcept;
    float getResolutionScale() const noexcept { return resolutionScale; }

    // Test seams: a function told about every pass as it ends (it may throw; the frame then stops
    // where it is), and the clock the animation time follows (the time restarts from here).
    void setPassObserver (PassObserver observer);
    void setClock (Clock clock);

    // The set the renderer reads (the component's).
    EyeParameters& getParameters() noexcept { return parameters; }
    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    double getTime() const noexcept { return time; }
    int getEyeBuildCount() const noexcept { return eyeBuildCount; }
    const Eye& getEye() const noexcept { return *eye; }
    // Target 1 to 3; null before the first frame.
    const RenderTarget* getRenderTarget (int number) const noexcept;
    // The target holding the image `present` shows; null before the first frame.
    const RenderTarget* getImage() const noexcept { return image; }

private:
    float value (const char* key) const;
    glm::vec3 colour (const char* key) const;
    int numberOf (const RenderTarget* target) const noexcept;
    void report (Pass pass, const RenderTarget* input, const RenderTarget* secondInput, const RenderTarget* output,
                 int iterations = 1);

    void beginFullScreenPass (const Program& program, const RenderTarget& out) const;
    void endFullScreenPass (const Program& program, const RenderTarget& out) const;
    glm::vec2 blurOffset (const glm::vec2& direction, float taps) const;

    void eyePass (RenderTarget* out);
    void chromaPass (RenderTarget* in, RenderTarget* out);
    void blur2Pass (RenderTarget* in, RenderTarget* out, float size, float quality);
    // Returns the target holding the result; `in` when there were no iterations.
    RenderTarget* blurPass (RenderTarget* in, RenderTarget* first, RenderTarget* second);
    void noisePass (RenderTarget* sharp, RenderTarget* out, RenderTarget* blurred);
    void torusPass (RenderTarget* in, RenderTarget* out);
    // Returns the target holding the result: `source` after an even number of iterations.
    RenderTarget* componentBackgroundBlurPass (RenderTarget* source, RenderTarget* spare, const glm::vec2& position,
                                               const glm::vec2& size, float blurSize);
    void defaultPass (RenderTarget* in);

    int width = 0;
    int height = 0;
    float aspectRatio = 0.0f;
    glm::mat4 viewProjection { 1.0f };
    double time = 0.0;
    Clock clock;
    std::chrono::steady_clock::time_point lastTime;
    float cameraAngle = 1.5707964f;
    float cameraRadius = 2.0f;
    float resolutionScale = 1.0f;
    int eyeBuildCount = 0;
    PassObserver passObserver;

    EyeParameters& parameters;

    std::unique_ptr<Program> irisLineProgram;
    std::unique_ptr<Program> chromaProgram;
    std::unique_ptr<Program> blurProgram;
    std::unique_ptr<Program> blur2Program;
    std::unique_ptr<Program> noiseProgram;
    std::unique_ptr<Program> torusProgram;
    std::unique_ptr<Program> defaultProgram;
    std::unique_ptr<Eye> eye;
    std::unique_ptr<OrbitCamera> camera;
    std::unique_ptr<RenderTarget> renderTarget1;
    std::unique_ptr<RenderTarget> renderTarget2;
    std::unique_ptr<RenderTarget> renderTarget3;
    std::unique_ptr<Rectangle> screenRectangle;

    RenderTarget* image = nullptr;
};

} // namespace Plugin
