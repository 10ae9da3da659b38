#pragma once

// An on-screen stand-in for the editor's inner component with the eye component behind a button,
// the context attached as the editor attaches it, and a record of what happens on the render
// thread. For tests under the test command's virtual display (llvmpipe); skips without a display.
// The eye keeps its OpenGL context there, as KINORA_EYE_SOFTWARE_GL=1 asks: these tests are of
// the OpenGL eye.

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "eye/EyeRenderComponent.h"
#include "eye/EyeRenderer.h"
#include "plugin/PluginProcessor.h"
#include "support/GLContextWindow.h"
#include "support/MessagePump.h"
#include "support/ScopedEnvironment.h"
#include "support/ScreenCapture.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace eye_test
{

// Owns the two images and the eye, as the editor's inner component does; the button sits over the
// eye like the editor's widgets.
struct EditorStandIn : public juce::Component
{
    explicit EditorStandIn (PluginAudioProcessor& processor) : eye (processor, background, overBlob)
    {
        addAndMakeVisible (eye);
        addAndMakeVisible (button);
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff3080d0));
        button.onClick = [this] { ++clicks; };
    }

    void resized() override
    {
        eye.setBounds (eyeArea.has_value() ? *eyeArea : getLocalBounds());
        button.setBounds (buttonArea);
    }

    std::optional<juce::Rectangle<int>> eyeArea;
    juce::Rectangle<int> buttonArea { 8, 8, 24, 16 };
    juce::Image background, overBlob;
    Plugin::EyeRenderComponent eye;
    juce::TextButton button;
    int clicks = 0;
};

// What the render thread reports through the eye's hooks. Thread-safe.
struct RenderRecord
{
    void attach (Plugin::EyeRenderComponent& eye)
    {
        eye.setRenderThreadHooks ({ [this] (Plugin::EyeRenderer& renderer) { rendererCreated (renderer); },
                                    [this] (const Plugin::EyeParameters& p)
                                    {
                                        const std::lock_guard<std::mutex> lock (mutex);
                                        applied.push_back (p);
                                    },
                                    [this]
                                    {
                                        const std::lock_guard<std::mutex> lock (mutex);
                                        deletedOn.push_back (juce::Thread::getCurrentThreadId());
                                        deletedWithContext.push_back (juce::OpenGLContext::getCurrentContext() != nullptr);
                                    } });
    }

    void rendererCreated (Plugin::EyeRenderer& renderer)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            createdFrom = renderer.getParameters();
            createdOn.push_back (juce::Thread::getCurrentThreadId());
        }
        renderer.setPassObserver (
            [this, &renderer] (const Plugin::EyeRenderer::PassRecord& r)
            {
                if (onPass)
                    onPass (renderer, r);
                if (r.pass == Plugin::EyeRenderer::Pass::eye)
                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    chainSizes.push_back ({ renderer.getWidth(), renderer.getHeight() });
                    ++chains;
                }
                if (r.pass == Plugin::EyeRenderer::Pass::present)
                {
                    GLint viewport[4] {};
                    juce::gl::glGetIntegerv (juce::gl::GL_VIEWPORT, viewport);
                    const std::lock_guard<std::mutex> lock (mutex);
                    presentViewport = { viewport[0], viewport[1], viewport[2], viewport[3] };
                    ++presents;
                }
            });
        ++renderers;
    }

    int chainCount() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return chains;
    }

    std::vector<Plugin::EyeParameters> appliedSets() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return applied;
    }

    // Runs on the render thread after each pass, before the record above (set before attaching).
    std::function<void (Plugin::EyeRenderer&, const Plugin::EyeRenderer::PassRecord&)> onPass;

    mutable std::mutex mutex;
    std::atomic<int> renderers { 0 };
    int chains = 0;
    int presents = 0;
    std::vector<juce::Point<int>> chainSizes;
    juce::Rectangle<int> presentViewport;
    std::vector<Plugin::EyeParameters> applied;
    Plugin::EyeParameters createdFrom;
    std::vector<juce::Thread::ThreadID> createdOn, deletedOn;
    std::vector<bool> deletedWithContext;
};

class EyeComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test_support::hasDisplay())
            GTEST_SKIP() << "no display: the test command runs this under Xvfb";

        processor.reset (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
        ASSERT_NE (processor, nullptr);
    }

    void TearDown() override
    {
        close();
        processor.reset();
    }

    // Opens a window of w × h holding the stand-in at `editorBounds` (the whole window when empty);
    // `configure` runs before the context is attached.
    void open (int w, int h, const std::function<void (EditorStandIn&)>& configure = {},
               juce::Rectangle<int> editorBounds = {})
    {
        window = std::make_unique<juce::Component>();
        window->setSize (w, h);
        editor = std::make_unique<EditorStandIn> (*processor);
        record.attach (editor->eye);
        if (configure)
            configure (*editor);
        window->addAndMakeVisible (*editor);
        editor->setBounds (editorBounds.isEmpty() ? window->getLocalBounds() : editorBounds);
        window->addToDesktop (0);
        window->setVisible (true);
        editor->eye.attachContext (*editor);
    }

    void close()
    {
        if (editor != nullptr)
            editor->eye.detachContext();
        if (window != nullptr)
            window->removeFromDesktop();
        editor.reset();
        window.reset();
    }

    // Runs the message loop for the whole time (pumpMessages stops when the queue is empty).
    static void pumpFor (int milliseconds)
    {
        test_support::pumpMessagesUntil ([] { return false; }, milliseconds);
    }

    bool waitForRenderer (int milliseconds = 30000)
    {
        return test_support::pumpMessagesUntil ([this] { return record.renderers.load() > 0; }, milliseconds);
    }

    bool waitForChains (int count, int milliseconds = 120000)
    {
        const int target = record.chainCount() + count;
        return test_support::pumpMessagesUntil ([this, target] { return record.chainCount() >= target; },
                                                milliseconds);
    }

    // What the window shows: w × h RGBA pixels from its top-left corner, rows from the top, once the
    // button is seen there and `shows` holds for them (the last pixels read when the time runs out).
    // The tests run in parallel on one display, where the window manager puts every window
    // full-screen at the same place: another test's window may cover this one for a while, and on a
    // loaded machine a frame may take seconds to reach the screen.
    std::vector<std::uint8_t> readScreen (int w, int h,
                                          const std::function<bool (const std::vector<std::uint8_t>&)>& shows = {},
                                          int milliseconds = 30000)
    {
        std::vector<std::uint8_t> pixels;
        // Left of any text on the button.
        const auto marker = editor->button.getBounds().getCentre().withX (editor->button.getX() + 5);
        test_support::pumpMessagesUntil (
            [&]
            {
                window->toFront (false);
                pumpFor (150);
                const auto origin = window->getScreenPosition();
                pixels = test_support::captureScreen (origin.x, origin.y, w, h);
                return pixels.size() == std::size_t (w) * std::size_t (h) * 4
                       && isButton (pixelAt (pixels, w, marker.x, marker.y)) && (! shows || shows (pixels));
            },
            milliseconds);
        return pixels;
    }

    static bool isButton (juce::PixelARGB p)
    {
        return p.getBlue() > 150 && p.getRed() < 110 && p.getGreen() > 70 && p.getGreen() < 180;
    }

    static juce::PixelARGB pixelAt (const std::vector<std::uint8_t>& pixels, int w, int x, int y)
    {
        const auto* p = pixels.data() + (std::size_t (y) * std::size_t (w) + std::size_t (x)) * 4;
        return juce::PixelARGB (p[3], p[0], p[1], p[2]);
    }

    std::optional<test_support::OpenGLEyeOnSoftwareRenderers> openGLEye { std::in_place };
    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<juce::Component> window;
    std::unique_ptr<EditorStandIn> editor;
    RenderRecord record;
};

} // namespace eye_test
