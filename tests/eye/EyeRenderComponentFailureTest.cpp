// The editor keeps working when the eye cannot: without OpenGL entry points (a failing loader or
// a 3.3 context), without any OpenGL context (an X server without GLX), when the renderer throws
// in the middle of a frame, and while the eye has no size.
#include "eye/EyeComponentFixture.h"
#include "framework/zod_gui/Colours.h"
#include "support/LogCapture.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace Plugin;
using eye_test::EditorStandIn;
using eye_test::EyeComponentTest;

namespace
{
constexpr int size = 128;
constexpr const char* childVariable = "KV_EYE_FAILURE_CHILD";

bool logHas (const test_support::LogCapture& log, const std::string& text, int milliseconds = 30000)
{
    return test_support::pumpMessagesUntil ([&] { return log.getText().find (text) != std::string::npos; },
                                            milliseconds);
}

// A child's display may have been started just before it, with its window manager still on its way;
// windows shown before it runs are never managed.
bool waitForWindowManager()
{
    const auto end = juce::Time::getMillisecondCounter() + 60000;
    while (! test_support::windowManagerRuns())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep (50);
    }
    return true;
}

// Runs this test program again, after `prefix` (environment, a wrapper), with only `filter`'s test,
// which must pass.
void runChild (const std::string& prefix, const std::string& filter)
{
    char self[4096] = {};
    const auto length = readlink ("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT (length, 0);

    const std::string command = std::string (childVariable) + "=1 " + prefix + " '" + self + "' --gtest_filter="
                                + filter + " 2>&1";
    std::string output;
    if (FILE* child = popen (command.c_str(), "r"))
    {
        char buffer[512];
        while (fgets (buffer, sizeof buffer, child) != nullptr)
            output += buffer;
        EXPECT_EQ (pclose (child), 0) << output;
    }
    // The child really ran its test (a filter that matches nothing also exits with 0).
    EXPECT_NE (output.find ("[  PASSED  ] 1 test."), std::string::npos) << output;
}

bool near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
           && std::abs (a.getBlue() - b.getBlue()) <= 2;
}

class EyeFailure : public EyeComponentTest
{
protected:
    static bool centreIsCleared (const std::vector<std::uint8_t>& screen)
    {
        const auto centre = pixelAt (screen, size, 64, 64);
        return centre.getRed() + centre.getGreen() + centre.getBlue() == 0;
    }

    // No renderer, frames cleared to transparent black, the button drawn and clickable.
    void expectEditorWithoutEye()
    {
        // No renderer comes later either, over six of the eye's 20 Hz ticks (counted by a timer of
        // that period).
        test_support::pumpMessagesForTurns (1000 / EyeRenderComponent::parameterUpdatesPerSecond, 6);
        EXPECT_EQ (record.renderers.load(), 0);
        EXPECT_EQ (record.chainCount(), 0);

        const auto screen = readScreen (size, size, centreIsCleared);
        const auto centre = pixelAt (screen, size, 64, 64);
        EXPECT_EQ (centre.getRed() + centre.getGreen() + centre.getBlue(), 0);
        EXPECT_GT (pixelAt (screen, size, 20, 16).getBlue(), 100) << "the button is drawn";

        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = editor->button.getBounds().getCentre().toFloat();
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time + 20);
        EXPECT_EQ (editor->clicks, 1);
    }

    // The renderer goes on the render thread, nothing escapes, one line is logged, and from then on
    // the eye area is cleared while the widgets still draw.
    void expectDroppedAfter (std::function<void (EyeRenderer&, const EyeRenderer::PassRecord&)> onPass)
    {
        test_support::LogCapture log;
        record.onPass = std::move (onPass);
        open (size, size);
        ASSERT_TRUE (waitForRenderer());
        ASSERT_TRUE (logHas (log, "The eye stopped while rendering"));

        // Over as many turns as the frame trigger takes in 300 ms.
        const int chains = record.chainCount();
        test_support::pumpMessagesForTurns (EyeRenderComponent::eyeFramePeriodMilliseconds, 18);
        EXPECT_EQ (record.chainCount(), chains) << "no chain after the renderer went";

        // Once a frame after the drop has reached the screen: a loaded machine may take a while.
        editor->repaint();
        const auto screen = readScreen (size, size, centreIsCleared);
        const auto centre = pixelAt (screen, size, 64, 64);
        EXPECT_EQ (centre.getRed() + centre.getGreen() + centre.getBlue(), 0);
        EXPECT_GT (pixelAt (screen, size, 20, 16).getBlue(), 100);

        const auto text = log.getText();
        EXPECT_EQ (text.find ("The eye stopped"), text.rfind ("The eye stopped")) << "one line: " << text;
    }
};
} // namespace

TEST_F (EyeFailure, WithAFailingLoaderTheEditorRunsWithoutTheEye)
{
    test_support::LogCapture log;
    open (size, size,
          [] (EditorStandIn& e) { e.eye.setOpenGLLoadFunction ([] (const char*) -> void* { return nullptr; }); });
    ASSERT_TRUE (logHas (log, "Failed to initialize GLAD."));
    expectEditorWithoutEye();
}

// Runs only as the child of the next test, with Mesa limited to OpenGL 3.3.
TEST_F (EyeFailure, LegacyContextChild)
{
    if (std::getenv (childVariable) == nullptr)
        GTEST_SKIP() << "runs as the child of EyeFailure.WithALegacyContextTheEditorRunsWithoutTheEye";

    ASSERT_TRUE (waitForWindowManager()) << "window manager: " << test_support::describeWindowManager();
    test_support::LogCapture log;
    open (size, size);
    ASSERT_TRUE (logHas (log, "Failed to initialize GLAD."));
    expectEditorWithoutEye();
}

TEST_F (EyeFailure, WithALegacyContextTheEditorRunsWithoutTheEye)
{
    // JUCE falls back to a 3.3 context without saying so when 4.3 core cannot be had.
    runChild ("MESA_GL_VERSION_OVERRIDE=3.3", "EyeFailure.LegacyContextChild");
}

// Runs only as the child of the next two tests, where no OpenGL context can be made.
TEST_F (EyeFailure, NoOpenGLChild)
{
    if (std::getenv (childVariable) == nullptr)
        GTEST_SKIP() << "runs as the child of the next two tests";

    ASSERT_TRUE (waitForWindowManager()) << "window manager: " << test_support::describeWindowManager();
    const auto overBlobColour = juce::Colour (0x80ff0000);
    open (size, size,
          [overBlobColour] (EditorStandIn& e)
          {
              const juce::ScopedLock lock (e.eye.getImageLock());
              e.overBlob = juce::Image (juce::Image::ARGB, size, size, true);
              e.overBlob.clear ({ 64, 64, 64, 64 }, overBlobColour);
              // As the editor gives it: the background with the over-blob image drawn on it.
              e.background = juce::Image (juce::Image::ARGB, size, size, true);
              e.background.clear (e.background.getBounds(), colors::voidBackground);
              juce::Graphics (e.background).drawImageAt (e.overBlob, 0, 0);
          });

    const auto start = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (test_support::pumpMessagesUntil ([this] { return editor->eye.isPaintingWithoutOpenGL(); }, 30000));
    const auto waited = juce::Time::getMillisecondCounterHiRes() - start;
    std::printf ("gave up OpenGL after %.0f ms\n", waited);
    EXPECT_FALSE (editor->eye.openGLContext.isAttached());

    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_TRUE (near (snapshot.getPixelAt (10, 100), colors::voidBackground));
    EXPECT_TRUE (near (snapshot.getPixelAt (100, 100), colors::voidBackground.overlaidWith (overBlobColour)));
    EXPECT_GT (snapshot.getPixelAt (20, 16).getBlue(), 100) << "the button is drawn";
}

TEST_F (EyeFailure, WithoutGLXTheContextIsNeverAttachedAndTheEditorIsPaintedInSoftware)
{
    // An X server without GLX, with a window manager of its own. JUCE would crash on its render
    // thread if the context were attached there.
    // The window manager starts once the server's socket is there; the child waits for it.
    // From a number no other server holds, so the child cannot end up on someone else's display.
    runChild ("sh -c 'n=$((1000 + $$ % 1000)); while [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; do n=$((n + 1)); done; "
              "Xvfb :$n -screen 0 640x480x24 -nolisten tcp -noreset -extension GLX >/dev/null 2>&1 & x=$!; "
              "for i in $(seq 600); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done; "
              "DISPLAY=:$n matchbox-window-manager -use_titlebar no >/dev/null 2>&1 & w=$!; "
              "DISPLAY=:$n \"$0\" \"$@\"; r=$?; kill $w $x; exit $r'",
              "EyeFailure.NoOpenGLChild");
}

TEST_F (EyeFailure, WhenNoContextCanBeMadeTheContextIsGivenUpAndTheEditorIsPaintedInSoftware)
{
    // GLX offers configurations, but without its driver Mesa makes no context: the attached context
    // never gets a native one.
    runChild ("LIBGL_DRIVERS_PATH=/nonexistent", "EyeFailure.NoOpenGLChild");
}

TEST_F (EyeFailure, AKeyMissingFromTheSetDropsTheRendererAndLaterFramesAreCleared)
{
    expectDroppedAfter (
        [] (EyeRenderer& renderer, const EyeRenderer::PassRecord& r)
        {
            if (r.pass == EyeRenderer::Pass::eye)
                renderer.getParameters().values.erase ("noise_blend_intensity");
        });
}

TEST_F (EyeFailure, AnExceptionInAFrameDropsTheRendererAndLaterFramesAreCleared)
{
    expectDroppedAfter (
        [] (EyeRenderer&, const EyeRenderer::PassRecord& r)
        {
            if (r.pass == EyeRenderer::Pass::torus)
                throw std::runtime_error ("thrown by the test");
        });
}

TEST_F (EyeFailure, WithoutASizeNothingIsRenderedUntilTheEyeIsLaidOut)
{
    open (size, size, [] (EditorStandIn& e) { e.eyeArea = juce::Rectangle<int>(); });
    ASSERT_TRUE (waitForRenderer());
    // Over as many turns as the frame trigger takes in half a second.
    editor->repaint();
    test_support::pumpMessagesForTurns (EyeRenderComponent::eyeFramePeriodMilliseconds, 30);
    EXPECT_EQ (record.chainCount(), 0);
    {
        const std::lock_guard<std::mutex> lock (record.mutex);
        EXPECT_EQ (record.presents, 0);
    }

    editor->eyeArea.reset();
    editor->resized();
    EXPECT_TRUE (waitForChains (2));
}
