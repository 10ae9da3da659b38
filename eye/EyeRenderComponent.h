#pragma once

// The component that puts the animated eye behind the whole editor. It owns the OpenGL context
// through which the editor's inner component and all its children are drawn: the editor attaches
// the context to itself, every frame first shows the eye in this component's area and the
// framework then composites the widgets on top. Without a usable context the editor still works:
// without the eye when the OpenGL entry points fail to load, and painted in software when no
// context can be made at all or when OpenGL itself renders in software (unless
// KINORA_EYE_SOFTWARE_GL=1 asks for the eye there).

#include <JuceHeader.h>

#include "engine/EyeParameters.h"
#include "framework/zod_gui/RefreshTick.h"
#include "eye/OpenGLLoader.h"
#include "eye/SoftwareResolution.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class PluginAudioProcessor;

namespace Plugin
{

class EyeRenderer;

class EyeRenderComponent : public juce::Component,
                           public juce::OpenGLRenderer,
                           public juce::Timer,
                           private zod::gui::RefreshTick::Client
{
public:
    // Test seams, called on the render thread: a new renderer before its first frame, the
    // parameter set each time a pending one has been applied, and a renderer about to be deleted.
    struct RenderThreadHooks
    {
        std::function<void (EyeRenderer&)> rendererCreated;
        std::function<void (const EyeParameters&)> parametersApplied;
        std::function<void()> rendererDeleted;
    };

    // How often the processor's parameters are copied while the eye shows, and the shortest time
    // between two eye frames (at most 60 a second). While the window does not show, or once the
    // editor paints without OpenGL, neither timer runs: the refresh tick wakes the eye when the
    // window shows again.
    static constexpr int parameterUpdatesPerSecond = 20;
    static constexpr int eyeFramePeriodMilliseconds = 17;
    // A context that exists this long after showing without a native context never will.
    static constexpr double contextWaitMilliseconds = 2000.0;

    // On a software renderer the eye gives its context up: each frame of its pass chain would hold
    // the message thread for tens to hundreds of milliseconds. Set to "1", this variable keeps the
    // eye there; it then runs as below.
    static constexpr const char* softwareOpenGLVariable = "KINORA_EYE_SOFTWARE_GL";
    // An eye frame on a software renderer also waits this many times the chain's average time
    // after the last one: each chain holds the message thread (see renderOpenGL), which keeps at
    // least 60 % of its time. Where even the smallest size keeps taking longer than its time
    // (SoftwareResolution::cannotKeepUp) the eye gives way as it does by default.
    static constexpr float softwareChainSpacing = 2.5f;
    // On a software renderer the eye renders at most this many pixels, fewer while its chains are
    // slow (SoftwareResolution), and is scaled up to its area: its chain then stays within a
    // frame's budget at any editor size.
    static constexpr int defaultSoftwarePixelLimit = 400 * 400;

    // True for the GL_RENDERER names of software rasterisers (llvmpipe, softpipe, swrast's
    // "Software Rasterizer", SwiftShader), which draw on the CPU.
    static bool isSoftwareRendererName (const juce::String& rendererName);

    // `background` and `overBlob` belong to the editor, which assigns them only while holding
    // getImageLock(). `overBlob` is drawn over the eye. `background` is what shows instead of the
    // eye when there is no OpenGL, with `overBlob` already drawn on it: one image to draw.
    EyeRenderComponent (PluginAudioProcessor& processor, juce::Image& background, juce::Image& overBlob);
    ~EyeRenderComponent() override;

    // The editor's inner component attaches the context to itself last in its constructor, and
    // detaches it first in its destructor. Where no OpenGL context can be made the context is not
    // attached and the component paints without OpenGL; nor is it once an earlier context in this
    // process found OpenGL rendering in software (unless KINORA_EYE_SOFTWARE_GL=1).
    void attachContext (juce::Component& editorComponent);
    void detachContext();

    // Held by the editor while it assigns the two images, and by whoever reads them.
    juce::CriticalSection& getImageLock() noexcept { return imageLock; }

    // True once the context was given up, because no native context could be made or because
    // OpenGL renders in software: the component then paints `background` (which holds `overBlob`)
    // itself.
    bool isPaintingWithoutOpenGL() const noexcept { return paintingWithoutOpenGL.load(); }

    // The set the 20 Hz tick hands to the render thread: the processor's parameters with every
    // non-finite animated value replaced by its default, the two panel rectangles (in this
    // component's pixels; an empty rectangle means none) and a blur size of 8.
    static EyeParameters prepareParameters (EyeParameters fresh, const juce::Rectangle<float>& modulationPanel,
                                            const juce::Rectangle<float>& overlay);

    // Reads GL_RENDERER on the render thread, with the new context current.
    using RendererNameQuery = std::function<std::string()>;

    // Before the context is attached (tests): the entry-point resolver the renderer loads with, the
    // query for the renderer's name, the render-thread hooks, and the software pixel limit (0: none).
    void setOpenGLLoadFunction (OpenGLLoadFunction function) noexcept { loadFunction = function; }
    void setRendererNameQuery (RendererNameQuery query) { rendererNameQuery = std::move (query); }
    void setRenderThreadHooks (RenderThreadHooks hooks) { renderThreadHooks = std::move (hooks); }
    void setSoftwarePixelLimit (int pixels) noexcept { softwarePixelLimit = pixels; }

    // An image drawn at its top left, unscaled, into an area. Where the graphics scale the area (a
    // window that scales the editor), the image is resampled once into an image at the window's
    // pixels, which later paints copy, instead of being resampled on every paint: a new image, area
    // or scale resamples it again. Message thread.
    class ScaledImage
    {
    public:
        void draw (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area);
        // Times the image was resampled into the copy.
        int getResamplings() const noexcept { return resamplings; }

        // The image drawn for the opaque inside of what is drawn: it holds no alpha, so the
        // renderer stores its pixels instead of blending them. Invalid when nothing is opaque.
        const juce::Image& getOpaqueCopy() const noexcept { return solid; }

    private:
        // Keeps the opaque inside of `source` (its rows and columns inward of any part-covered
        // pixel) as an image without alpha, and where it lies.
        void keepOpaqueInside (const juce::Image& source);

        juce::Image scaled, from;
        float scaledAt = 0.0f;
        juce::Rectangle<int> scaledFor;
        int resamplings = 0;
        juce::Image solid, solidFrom;
        juce::Rectangle<int> solidArea;
    };

    void paint (juce::Graphics& g) override;
    void resized() override;
    // Copies the parameters for the render thread and follows the context; stops while the window
    // does not show.
    void timerCallback() override;
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    juce::OpenGLContext openGLContext;

private:
    struct Frame
    {
        int width = 0;  // framebuffer pixels the eye covers
        int height = 0;
        float scale = 1.0f; // framebuffer pixels per component pixel
    };

    // Message thread, at most 60 times a second while shown: asks for a frame that runs the pass
    // chain.
    void requestEyeFrame();
    // Render thread: the pass chain into the renderer's targets, at a reduced size on a software
    // renderer; this frame and the following ones present its image.
    void renderEyeChain (const Frame& frame);
    void deleteRenderer();
    // The refresh tick, joined only while the window does not show: it comes once it does.
    void tick() override;
    void resumeWhenShown();
    void dropRenderer (const char* where, const char* what);
    // Logs `why` unless it is empty.
    void paintWithoutOpenGL (const juce::String& why);
    float measureComponentScale() const;

    Frame frameLocked (float renderingScale) const;


    class FrameTrigger : public juce::Timer
    {
    public:
        explicit FrameTrigger (EyeRenderComponent& o) : owner (o) {}
        void timerCallback() override { owner.requestEyeFrame(); }

    private:
        EyeRenderComponent& owner;
    };

    // Brings the message thread's look forward once the render thread finds a software renderer:
    // the first paint of the editor waits for the context to be given up.
    class SoftwareRendererNotice : public juce::AsyncUpdater
    {
    public:
        explicit SoftwareRendererNotice (EyeRenderComponent& o) : owner (o) {}
        ~SoftwareRendererNotice() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { owner.lookNow(); }

    private:
        EyeRenderComponent& owner;
    };

    void lookNow();

    float componentScale = 1.0f;
    EyeParameters eyeParameters;
    juce::Colour clearColour { juce::Colours::transparentBlack };
    PluginAudioProcessor& processor;
    std::unique_ptr<EyeRenderer> renderer;
    juce::Image& background;
    juce::Image& overBlob;
    juce::Rectangle<int> bounds;
    EyeParameters pendingParameters;
    bool hasPendingParameters = false;
    juce::CriticalSection frameLock;
    juce::CriticalSection imageLock;

    FrameTrigger frameTrigger { *this };
    SoftwareRendererNotice softwareRendererNotice { *this };
    OpenGLLoadFunction loadFunction = &juce::OpenGLHelpers::getExtensionFunction;
    RenderThreadHooks renderThreadHooks;
    RendererNameQuery rendererNameQuery;
    int softwarePixelLimit = defaultSoftwarePixelLimit;
    bool eyeOnSoftwareRenderer = false; // read from the environment before each attach
    bool softwareRenderer = false; // render thread
    SoftwareResolution softwareResolution { defaultSoftwarePixelLimit }; // render thread
    std::atomic<bool> nativeContextCreated { false };
    // Raised by the render thread on a software renderer; the message thread then gives up the
    // context, which it alone can detach.
    std::atomic<bool> softwareRendererFound { false };
    // Raised by the render thread when the software renderer cannot keep the eye to its time.
    std::atomic<bool> softwareBudgetMissed { false };
    juce::String softwareRendererName; // render thread, before either flag is raised; read after
    std::atomic<bool> eyeFrameDue { false };
    std::atomic<float> softwareChainMilliseconds { 0.0f }; // average; 0 on other renderers
    double lastEyeFrameRequest = 0.0;                       // message thread
    std::atomic<bool> paintingWithoutOpenGL { false };
    double waitingForContextSince = 0.0; // message thread; 0 while not waiting
    bool timerPaused = false;            // message thread: stopped by the eye itself, not by its owner
    ScaledImage scaledBackground; // message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EyeRenderComponent)
};

} // namespace Plugin
