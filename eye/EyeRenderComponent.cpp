#include "eye/EyeRenderComponent.h"

#include "plugin/PluginProcessor.h"
#include "eye/EyeRenderer.h"
#include "eye/OpenGLAvailability.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

namespace Plugin
{

namespace
{
    std::string readRendererName()
    {
        const auto* name = reinterpret_cast<const char*> (juce::gl::glGetString (juce::gl::GL_RENDERER));
        return name != nullptr ? std::string (name) : std::string();
    }

    // The renderer's name once the display or a context has told it renders in software (empty
    // until then). The renderer stays the same while the process runs, so later editors paint without
    // OpenGL straight away instead of making a context, a render thread and the driver's buffers
    // only to give them up. Message thread.
    juce::String& softwareRendererSeen()
    {
        static juce::String name;
        return name;
    }

    // " (name)" for the log's lines, nothing for a renderer whose name is not known.
    juce::String namedInParentheses (const juce::String& rendererName)
    {
        return rendererName.isNotEmpty() ? " (" + rendererName + ")" : juce::String();
    }

    // What the log is told of a software renderer: the first time in the process only, then nothing
    // (every editor a host opens would repeat it). Message thread.
    juce::String softwareRendererMessage (const juce::String& rendererName)
    {
        static bool told = false;
        if (std::exchange (told, true))
            return {};

        return "OpenGL renders in software here" + namedInParentheses (rendererName)
               + ": the editor is painted without the eye. " + EyeRenderComponent::softwareOpenGLVariable
               + "=1 keeps the eye.";
    }

    void clearFrame (juce::Colour colour)
    {
        using namespace juce::gl;
        glDisable (GL_SCISSOR_TEST);
        glClearColor (colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue(), colour.getFloatAlpha());
        glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
} // namespace

EyeRenderComponent::EyeRenderComponent (PluginAudioProcessor& processor_, juce::Image& background_,
                                        juce::Image& overBlob_)
    : processor (processor_), background (background_), overBlob (overBlob_)
{
    setOpaque (true);

    openGLContext.setRenderer (this);
    // Eye frames come from the frame trigger instead, at most 60 a second and only while shown;
    // llvmpipe would otherwise render several hundred a second.
    openGLContext.setContinuousRepainting (false);
    openGLContext.setOpenGLVersionRequired (juce::OpenGLContext::openGL4_3);
    openGLContext.setComponentPaintingEnabled (true);

    startTimerHz (parameterUpdatesPerSecond);
}

bool EyeRenderComponent::isSoftwareRendererName (const juce::String& rendererName)
{
    // A hardware driver's name may mention LLVM (its shader compiler), never llvmpipe.
    for (const char* software : { "llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader" })
        if (rendererName.containsIgnoreCase (software))
            return true;
    return false;
}

EyeRenderComponent::~EyeRenderComponent()
{
    stopTimer();
    leaveRefreshTick();
    detachContext();
}

//==============================================================================
void EyeRenderComponent::attachContext (juce::Component& editorComponent)
{
    waitingForContextSince = 0.0;
    softwareRendererFound = false;
    softwareBudgetMissed = false;
    eyeOnSoftwareRenderer = juce::SystemStats::getEnvironmentVariable (softwareOpenGLVariable, {}).trim() == "1";

    if (! canCreateOpenGLContext())
    {
        paintWithoutOpenGL ("No OpenGL context can be made: the editor is painted without the eye.");
        return;
    }

    // A faked name stands in for the display's.
    if (! eyeOnSoftwareRenderer && ! rendererNameQuery)
    {
        // The display can name its renderer without a context: a software one is then given up
        // before the context, its render thread and the driver's buffers are made.
        if (softwareRendererSeen().isEmpty())
        {
            const juce::String displayRenderer (displayRendererName());
            if (isSoftwareRendererName (displayRenderer))
                softwareRendererSeen() = displayRenderer;
        }

        if (softwareRendererSeen().isNotEmpty())
        {
            paintWithoutOpenGL (softwareRendererMessage (softwareRendererSeen()));
            return;
        }
    }

    paintingWithoutOpenGL = false;
    openGLContext.attachTo (editorComponent);
    if (timerPaused)
    {
        timerPaused = false;
        startTimerHz (parameterUpdatesPerSecond);
    }
}

void EyeRenderComponent::detachContext()
{
    frameTrigger.stopTimer();
    // JUCE 7.0.5 then runs openGLContextClosing on this thread, with the context made current here.
    openGLContext.detach();
}

void EyeRenderComponent::paintWithoutOpenGL (const juce::String& why)
{
    auto* target = openGLContext.getTargetComponent();
    detachContext();
    paintingWithoutOpenGL = true;
    if (why.isNotEmpty())
        juce::Logger::writeToLog (why);

    if (target != nullptr)
        target->repaint();
    repaint();
}

//==============================================================================
EyeParameters EyeRenderComponent::prepareParameters (EyeParameters fresh, const juce::Rectangle<float>& modulationPanel,
                                                     const juce::Rectangle<float>& overlay)
{
    // A non-finite value would differ from itself on every tick and rebuild the eye each time.
    static const EyeParameters defaults;
    for (const auto& key : EyeParameters::animatedKeys())
    {
        auto& value = fresh.values[key].value;
        if (! std::isfinite (value))
            value = defaults.values.at (key).value;
    }

    fresh.rect1Position = { modulationPanel.getX(), modulationPanel.getY() };
    fresh.rect1Size = { modulationPanel.getWidth(), modulationPanel.getHeight() };
    fresh.rect2Position = { overlay.getX(), overlay.getY() };
    fresh.rect2Size = { overlay.getWidth(), overlay.getHeight() };
    fresh.blurSize = 8.0f;
    return fresh;
}

float EyeRenderComponent::measureComponentScale() const
{
   #if JUCE_WINDOWS
    // There the context's rendering scale already includes the components' transforms.
    return 1.0f;
   #else
    return juce::Component::getApproximateScaleFactorForComponent (this);
   #endif
}

//==============================================================================
void EyeRenderComponent::paint (juce::Graphics& g)
{
    juce::Image backgroundImage, overBlobImage;
    {
        const juce::ScopedLock lock (imageLock);
        backgroundImage = background;
        overBlobImage = overBlob;
    }

    // While the eye renders, anything painted here covers it: only the overlay is drawn. Without
    // it, the background already holds the overlay.
    const juce::RectanglePlacement topLeft (juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop
                                            | juce::RectanglePlacement::doNotResize);
    const auto area = getLocalBounds().toFloat();

    if (paintingWithoutOpenGL && backgroundImage.isValid())
        scaledBackground.draw (g, backgroundImage, getLocalBounds());
    else if (overBlobImage.isValid())
        g.drawImage (overBlobImage, area, topLeft);
}

void EyeRenderComponent::ScaledImage::keepOpaqueInside (const juce::Image& source)
{
    solidFrom = source;
    solid = {};
    solidArea = {};

    if (source.getFormat() != juce::Image::ARGB)
        return;
    const juce::Image::BitmapData pixels (source, juce::Image::BitmapData::readOnly);
    const auto opaque = [&] (int x, int y)
    {
        return reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y))->getAlpha() == 255;
    };
    const auto opaqueRow = [&] (int y, int x0, int x1)
    {
        for (int x = x0; x < x1; ++x)
            if (! opaque (x, y))
                return false;
        return true;
    };
    const auto opaqueColumn = [&] (int x, int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
            if (! opaque (x, y))
                return false;
        return true;
    };

    // A resampled copy is part-covered at most along its rim.
    int top = 0, bottom = source.getHeight(), left = 0, right = source.getWidth();
    if (top < bottom && ! opaqueRow (top, left, right))
        ++top;
    if (top < bottom && ! opaqueRow (bottom - 1, left, right))
        --bottom;
    if (left < right && ! opaqueColumn (left, top, bottom))
        ++left;
    if (left < right && ! opaqueColumn (right - 1, top, bottom))
        --right;
    const auto inside = juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
    if (inside.isEmpty())
        return;
    for (int y = top; y < bottom; ++y)
        if (! opaqueRow (y, left, right))
            return;

    solid = source.getClippedImage (inside).convertedToFormat (juce::Image::RGB);
    solidArea = inside;
}

void EyeRenderComponent::ScaledImage::draw (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area)
{
    const juce::RectanglePlacement topLeft (juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop
                                            | juce::RectanglePlacement::doNotResize);
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // At one pixel per pixel the image is copied as it is; an opaque one from its copy without alpha.
    if (! (scale > 0.0f && std::isfinite (scale)) || std::abs (scale - 1.0f) < 0.001f || area.isEmpty())
    {
        if (! (solidFrom == image))
            keepOpaqueInside (image);
        if (solid.isValid() && solidArea == image.getBounds())
            g.drawImage (solid, area.toFloat(), topLeft);
        else
            g.drawImage (image, area.toFloat(), topLeft);
        return;
    }

    if (scaled.isNull() || scaledAt != scale || scaledFor != area || ! (from == image))
    {
        // Resampled as a paint straight onto the window does: the window's pixel at the area's top
        // left corner is the copy's (0, 0).
        const auto pixels = (area.withZeroOrigin().toFloat() * scale).getSmallestIntegerContainer();
        scaled = juce::Image (juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true);
        {
            juce::Graphics copy (scaled);
            copy.addTransform (juce::AffineTransform::scale (scale));
            copy.drawImage (image, area.withZeroOrigin().toFloat(), topLeft);
        }
        from = image;
        scaledAt = scale;
        scaledFor = area;
        ++resamplings;
        keepOpaqueInside (scaled);
    }

    // One pixel of the copy per pixel of the window: the renderer copies it. The opaque inside comes
    // from the copy without alpha, the part-covered rim around it from the copy itself.
    // A piece off the copy's corner is placed a 32nd of a pixel past its whole pixel: the scale and
    // its inverse can round its place to just short of it, which the renderer would resample, while
    // it copies any place less than an eighth of a pixel past a whole one to that pixel.
    const auto place = [&] (const juce::Image& piece, juce::Point<int> at)
    {
        const float nudge = at.isOrigin() ? 0.0f : 1.0f / 32.0f;
        g.drawImageTransformed (piece, juce::AffineTransform::translation ((float) at.x + nudge, (float) at.y + nudge)
                                           .scaled (1.0f / scale)
                                           .translated ((float) area.getX(), (float) area.getY()));
    };
    if (! solid.isValid())
    {
        place (scaled, {});
        return;
    }

    place (solid, solidArea.getPosition());
    const auto whole = scaled.getBounds();
    for (const auto& rim : { whole.withBottom (solidArea.getY()), whole.withTop (solidArea.getBottom()),
                             solidArea.withX (0).withWidth (solidArea.getX()),
                             solidArea.withX (solidArea.getRight()).withRight (whole.getRight()) })
        if (! rim.isEmpty())
            place (scaled.getClippedImage (rim), rim.getPosition());
}

void EyeRenderComponent::resized()
{
    {
        const juce::ScopedLock lock (frameLock);
        bounds = getLocalBounds();
    }

    for (auto* child : getChildren())
        child->setBounds (getLocalBounds());
}

void EyeRenderComponent::resumeWhenShown()
{
    timerPaused = true;
    stopTimer();
    frameTrigger.stopTimer();
    joinRefreshTick (this);
}

void EyeRenderComponent::tick()
{
    leaveRefreshTick();
    if (! paintingWithoutOpenGL)
    {
        timerPaused = false;
        startTimerHz (parameterUpdatesPerSecond);
        timerCallback();
    }
}

void EyeRenderComponent::timerCallback()
{
    // Nothing to draw for while the window is hidden or minimised.
    if (! zod::gui::RefreshTick::windowShows (*this))
    {
        resumeWhenShown();
        return;
    }

    auto fresh = prepareParameters (processor.getBlobParameters(), processor.modulationPanelBounds,
                                    processor.overlayBounds);
    const float scale = measureComponentScale();
    {
        const juce::ScopedLock lock (frameLock);
        std::swap (pendingParameters, fresh);
        componentScale = scale;
        hasPendingParameters = true;
    }
    // `fresh` now holds the set the render thread never took; it goes here, outside the lock.

    const bool attached = openGLContext.isAttached();
    const bool created = nativeContextCreated.load();

    if (attached && softwareBudgetMissed.exchange (false))
    {
        // Already at its smallest size: each frame would keep holding the message thread longer
        // than a frame lasts.
        paintWithoutOpenGL ("The eye cannot keep to its time on this software renderer"
                            + namedInParentheses (softwareRendererName) + ": the editor is painted without the eye.");
    }
    else if (attached && softwareRendererFound.exchange (false))
    {
        // Each frame of a software chain would hold the message thread, and the display, for tens
        // to hundreds of milliseconds: hover and drags would answer late or not at all.
        // A faked name (rendererNameQuery) is not the display's and is not remembered.
        if (! rendererNameQuery)
            softwareRendererSeen() = softwareRendererName;
        paintWithoutOpenGL (softwareRendererMessage (softwareRendererName));
    }
    else if (attached && ! created && zod::gui::RefreshTick::shows (*this))
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (waitingForContextSince == 0.0)
            waitingForContextSince = now;
        else if (now - waitingForContextSince >= contextWaitMilliseconds)
            paintWithoutOpenGL ("No OpenGL context can be made: the editor is painted without the eye.");
    }
    else
    {
        waitingForContextSince = 0.0;
    }

    const bool animate = openGLContext.isAttached() && nativeContextCreated.load() && zod::gui::RefreshTick::shows (*this)
                         && ! getLocalBounds().isEmpty();
    if (animate && ! frameTrigger.isTimerRunning())
        frameTrigger.startTimer (eyeFramePeriodMilliseconds);
    else if (! animate && frameTrigger.isTimerRunning())
        frameTrigger.stopTimer();

    // Painted without OpenGL, the eye has nothing more to copy or follow.
    if (paintingWithoutOpenGL)
    {
        timerPaused = true;
        stopTimer();
    }
}

void EyeRenderComponent::lookNow()
{
    if (openGLContext.isAttached() && softwareRendererFound.load())
        timerCallback();
}

void EyeRenderComponent::requestEyeFrame()
{
    // Minimised, or inside a host's hidden window, counts as not showing.
    if (! zod::gui::RefreshTick::shows (*this) || ! openGLContext.isAttached() || ! nativeContextCreated.load())
        return;

    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (now - lastEyeFrameRequest < softwareChainSpacing * softwareChainMilliseconds.load())
        return;

    lastEyeFrameRequest = now;
    eyeFrameDue = true;
    openGLContext.triggerRepaint();
}

//==============================================================================
EyeRenderComponent::Frame EyeRenderComponent::frameLocked (float renderingScale) const
{
    // One rounding for the viewport and the render size.
    Frame frame;
    frame.scale = renderingScale * componentScale;
    frame.width = juce::roundToInt (static_cast<float> (bounds.getWidth()) * frame.scale);
    frame.height = juce::roundToInt (static_cast<float> (bounds.getHeight()) * frame.scale);
    return frame;
}

void EyeRenderComponent::newOpenGLContextCreated()
{
    nativeContextCreated = true;
    softwareChainMilliseconds = 0.0f;

    try
    {
        const juce::String rendererName (rendererNameQuery ? rendererNameQuery() : readRendererName());
        softwareRenderer = isSoftwareRendererName (rendererName);
        softwareResolution = SoftwareResolution (softwarePixelLimit);
        // Kept for the log, whether the eye gives way at once or, kept on the renderer, once it cannot
        // keep up. Written only when it changes: the message thread may be reading the earlier one.
        if (softwareRenderer && softwareRendererName != rendererName)
            softwareRendererName = rendererName;

        if (softwareRenderer && ! eyeOnSoftwareRenderer)
        {
            // No renderer: until the message thread detaches the context, frames are only cleared.
            deleteRenderer();
            softwareRendererFound = true;
            softwareRendererNotice.triggerAsyncUpdate();
            return;
        }

        auto created = std::make_unique<EyeRenderer> (eyeParameters, loadFunction);
        if (renderThreadHooks.rendererCreated)
            renderThreadHooks.rendererCreated (*created);
        deleteRenderer();
        renderer = std::move (created);
    }
    catch (const Exception& e)
    {
        deleteRenderer();
        juce::Logger::writeToLog ("The editor runs without the eye: " + juce::String (e.message));
    }
    catch (const std::exception& e)
    {
        dropRenderer ("starting", e.what());
    }
    catch (...)
    {
        dropRenderer ("starting", "an unknown exception");
    }
}

void EyeRenderComponent::renderEyeChain (const Frame& frame)
{
    int width = frame.width;
    int height = frame.height;
    float resolution = 1.0f;
    const bool limited = softwareRenderer && softwarePixelLimit > 0;
    const double pixels = static_cast<double> (width) * static_cast<double> (height);
    const double budget = juce::jmin (softwarePixelLimit, softwareResolution.getPixelBudget());

    if (limited && pixels > budget)
    {
        resolution = static_cast<float> (std::sqrt (budget / pixels));
        width = juce::jmax (1, juce::roundToInt (static_cast<float> (width) * resolution));
        height = juce::jmax (1, juce::roundToInt (static_cast<float> (height) * resolution));
    }

    using namespace juce::gl;
    glViewport (0, 0, width, height);
    renderer->setResolutionScale (resolution);

    const auto start = std::chrono::steady_clock::now();
    renderer->renderChain (width, height);

    if (softwareRenderer)
    {
        // A software renderer's work is the CPU's: waiting for it here costs nothing extra.
        glFinish();
        const std::chrono::duration<float, std::milli> took = std::chrono::steady_clock::now() - start;
        const float average = softwareChainMilliseconds.load();
        softwareChainMilliseconds = average > 0.0f ? 0.8f * average + 0.2f * took.count() : took.count();

        if (limited)
        {
            softwareResolution.chainTook (took.count(), width < frame.width);
            if (softwareResolution.cannotKeepUp())
                softwareBudgetMissed = true;
        }
    }
}

void EyeRenderComponent::renderOpenGL()
{
    const bool chainFrame = eyeFrameDue.exchange (false);
    clearFrame (clearColour);

    if (renderer == nullptr)
        return;

    try
    {
        Frame frame;
        bool applied = false;
        {
            const juce::ScopedLock lock (frameLock);
            frame = frameLocked (static_cast<float> (openGLContext.getRenderingScale()));

            // Applied only right before a chain, which consumes the raised flag: two merges
            // without a chain between them would lower it unseen.
            if (chainFrame && hasPendingParameters)
            {
                for (auto* field : { &pendingParameters.rect1Position, &pendingParameters.rect1Size,
                                     &pendingParameters.rect2Position, &pendingParameters.rect2Size })
                    *field *= frame.scale;

                eyeParameters.set (pendingParameters);
                hasPendingParameters = false;
                applied = true;
            }
        }

        if (applied && renderThreadHooks.parametersApplied)
            renderThreadHooks.parametersApplied (eyeParameters);

        // Not laid out yet, or minimised: only the clear.
        if (frame.width < 1 || frame.height < 1)
            return;

        using namespace juce::gl;
        glDisable (GL_DEPTH_TEST);
        glDisable (GL_BLEND);

        // JUCE 7.0.5 holds the message-thread lock across this callback in every frame it renders
        // on request, as these are: the chain's time is the message thread's wait. Frames asked for
        // by widgets alone present the last image again.
        if (chainFrame)
            renderEyeChain (frame);

        // The eye stays inside this component's area when the surface is larger (the advanced
        // panel widens the editor, not this component).
        glBindFramebuffer (GL_FRAMEBUFFER, openGLContext.getFrameBufferID());
        glViewport (0, 0, frame.width, frame.height);
        renderer->present();
    }
    catch (const std::exception& e)
    {
        dropRenderer ("rendering", e.what());
    }
    catch (...)
    {
        dropRenderer ("rendering", "an unknown exception");
    }
}

void EyeRenderComponent::openGLContextClosing()
{
    deleteRenderer();
    nativeContextCreated = false;
}

void EyeRenderComponent::deleteRenderer()
{
    // On the render thread with the context current, so its OpenGL objects go with it.
    if (renderer != nullptr && renderThreadHooks.rendererDeleted)
        renderThreadHooks.rendererDeleted();
    renderer.reset();
}

void EyeRenderComponent::dropRenderer (const char* where, const char* what)
{
    // The frames are cleared from now on and the widgets still draw over them.
    deleteRenderer();
    clearFrame (clearColour);
    juce::Logger::writeToLog (juce::String ("The eye stopped while ") + where + ": " + what);
}

} // namespace Plugin
