// On a software OpenGL renderer the eye gives way: each of its frames would hold the message
// thread (and the display) for the length of a software pass chain, so hover and drags would
// answer late or not at all. The eye then detaches its context and the editor paints in software
// with the eye's background, unless KINORA_EYE_SOFTWARE_GL=1 asks for the eye. The renderer's name
// is faked here (a faked name stands in for the display's too), except where the display's own
// answer is the point; the context itself is Mesa's, under the test display.
#include "eye/EyeComponentFixture.h"
#include "eye/OpenGLAvailability.h"
#include "eye/SoftwareResolution.h"
#include "framework/zod_gui/Colours.h"
#include "support/LogCapture.h"

#include <chrono>
#include <string>
#include <thread>

using namespace Plugin;
using eye_test::EditorStandIn;
using eye_test::EyeComponentTest;

namespace
{
constexpr int softwareEyeSize = 128;
constexpr const char* fakeLlvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
constexpr const char* fakeHardware = "NVIDIA GeForce RTX 3070/PCIe/SSE2";

bool sameColourAs (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
           && std::abs (a.getBlue() - b.getBlue()) <= 2;
}

class EyeSoftwareRenderer : public EyeComponentTest
{
protected:
    void SetUp() override
    {
        EyeComponentTest::SetUp();
        if (! IsSkipped() && ! canCreateOpenGLContext())
            GTEST_SKIP() << "the display has no GLX: no context to test on";
    }

    // Opens the stand-in with the renderer's name faked (each query recorded; null: the display's
    // own) and `variable` as KINORA_EYE_SOFTWARE_GL (null: not set); `configure` runs before the
    // context is attached.
    void openWith (const char* rendererName, const char* variable, const std::function<void (EditorStandIn&)>& configure = {})
    {
        environment.emplace (EyeRenderComponent::softwareOpenGLVariable, variable);
        open (softwareEyeSize, softwareEyeSize,
              [this, rendererName, &configure] (EditorStandIn& e)
              {
                  if (configure)
                      configure (e);
                  const juce::ScopedLock lock (e.eye.getImageLock());
                  e.overBlob = juce::Image (juce::Image::ARGB, softwareEyeSize, softwareEyeSize, true);
                  e.overBlob.clear ({ 64, 64, 64, 64 }, overBlobColour);
                  // As the editor gives it: the background with the over-blob image drawn on it.
                  e.background = juce::Image (juce::Image::ARGB, softwareEyeSize, softwareEyeSize, true);
                  e.background.clear (e.background.getBounds(), colors::voidBackground);
                  juce::Graphics (e.background).drawImageAt (e.overBlob, 0, 0);
                  if (rendererName == nullptr)
                      return;
                  e.eye.setRendererNameQuery (
                      [this, rendererName]
                      {
                          const std::lock_guard<std::mutex> guard (queryMutex);
                          queriedOn.push_back (juce::Thread::getCurrentThreadId());
                          return std::string (rendererName);
                      });
              });
    }

    std::vector<juce::Thread::ThreadID> queries() const
    {
        const std::lock_guard<std::mutex> guard (queryMutex);
        return queriedOn;
    }

    bool waitForQuery() { return test_support::pumpMessagesUntil ([this] { return ! queries().empty(); }, 30000); }

    const juce::Colour overBlobColour { 0x80ff0000 };
    std::optional<test_support::ScopedEnvironmentVariable> environment;
    mutable std::mutex queryMutex;
    std::vector<juce::Thread::ThreadID> queriedOn;
};
} // namespace

TEST (EyeSoftwareRendererNames, SoftwareRasterisersAreToldFromHardwareDrivers)
{
    struct Case { const char* name; bool software; };
    for (const auto& c : { Case { "llvmpipe (LLVM 15.0.6, 256 bits)", true },
                           Case { "softpipe", true },
                           Case { "Software Rasterizer", true },
                           Case { "Mesa swrast", true },
                           Case { "SwiftShader Device (Subzero) (0x0000C0DE)", true },
                           Case { "Google SwiftShader", true },
                           Case { "zink (llvmpipe (LLVM 15.0.6, 256 bits))", true },
                           // Hardware drivers: Mesa's AMD driver names the LLVM it compiles with.
                           Case { "AMD Radeon RX 6800 XT (navi21, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false },
                           Case { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false },
                           Case { "NVIDIA GeForce RTX 3070/PCIe/SSE2", false },
                           Case { "Apple M1", false },
                           Case { "", false } })
        EXPECT_EQ (EyeRenderComponent::isSoftwareRendererName (c.name), c.software) << c.name;
}

TEST_F (EyeSoftwareRenderer, OnASoftwareRendererTheEyeDetachesAndTheEditorIsPaintedInSoftware)
{
    test_support::LogCapture log;
    openWith (fakeLlvmpipe, nullptr);

    ASSERT_TRUE (test_support::pumpMessagesUntil ([this] { return editor->eye.isPaintingWithoutOpenGL(); }, 30000));
    EXPECT_FALSE (editor->eye.openGLContext.isAttached());
    EXPECT_EQ (record.renderers.load(), 0) << "no renderer is made for a software renderer";
    EXPECT_EQ (record.chainCount(), 0);
    EXPECT_NE (log.getText().find ("KINORA_EYE_SOFTWARE_GL=1"), std::string::npos) << log.getText();

    // The name was read once, on the render thread, and not again over six of the eye's ticks.
    test_support::pumpMessagesForTurns (1000 / EyeRenderComponent::parameterUpdatesPerSecond, 6);
    const auto reads = queries();
    ASSERT_EQ (reads.size(), 1u);
    EXPECT_NE (reads.front(), juce::MessageManager::getInstance()->getCurrentMessageThread());

    // The eye's background under the over-blob image, and the widget over both, still clickable.
    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_TRUE (sameColourAs (snapshot.getPixelAt (10, 100), colors::voidBackground));
    EXPECT_TRUE (sameColourAs (snapshot.getPixelAt (100, 100), colors::voidBackground.overlaidWith (overBlobColour)));
    EXPECT_GT (snapshot.getPixelAt (20, 16).getBlue(), 100) << "the button is drawn";

    editor->button.triggerClick();
    EXPECT_TRUE (test_support::pumpMessagesUntil ([this] { return editor->clicks == 1; }, 30000));
    EXPECT_EQ (editor->clicks, 1);
}

// A host opens and closes the editor many times in one session: the log hears of the software
// renderer at most once in the process, however many editors find it.
TEST_F (EyeSoftwareRenderer, TheSoftwareRendererIsToldToTheLogAtMostOncePerProcess)
{
    test_support::LogCapture log;
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE ("editor " + std::to_string (i + 1));
        queryMutex.lock();
        queriedOn.clear();
        queryMutex.unlock();
        openWith (fakeLlvmpipe, nullptr);
        ASSERT_TRUE (test_support::pumpMessagesUntil ([this] { return editor->eye.isPaintingWithoutOpenGL(); }, 30000));
        close();
    }

    const auto text = log.getText();
    size_t count = 0;
    for (auto at = text.find ("OpenGL renders in software"); at != std::string::npos; at = text.find ("OpenGL renders in software", at + 1))
        ++count;
    EXPECT_LE (count, 1u) << text;
}

// The first paint of the editor waits for the context to be given up: that comes as soon as the
// render thread has read the name, not at the eye's next look (its timer is stopped here).
TEST_F (EyeSoftwareRenderer, TheContextIsGivenUpAsSoonAsTheRenderThreadFindsASoftwareRenderer)
{
    test_support::LogCapture log;
    openWith (fakeLlvmpipe, nullptr);
    editor->eye.stopTimer();

    ASSERT_TRUE (waitForQuery());
    EXPECT_TRUE (test_support::pumpMessagesUntil ([this] { return editor->eye.isPaintingWithoutOpenGL(); }, 5000));
    EXPECT_FALSE (editor->eye.openGLContext.isAttached());
}

TEST_F (EyeSoftwareRenderer, TheEyeKeepsOpenGLOnAHardwareRendererOrWhenTheVariableAsksForIt)
{
    struct Case { const char* rendererName; const char* variable; };
    for (const auto& c : { Case { fakeHardware, nullptr }, Case { fakeHardware, "1" }, Case { fakeLlvmpipe, "1" } })
    {
        SCOPED_TRACE (std::string (c.rendererName) + ", KINORA_EYE_SOFTWARE_GL=" + (c.variable != nullptr ? c.variable : "(unset)"));
        openWith (c.rendererName, c.variable);
        ASSERT_TRUE (waitForRenderer());
        ASSERT_TRUE (waitForChains (2));

        // Well past the eye's next ticks, which would give the context up.
        test_support::pumpMessagesForTurns (1000 / EyeRenderComponent::parameterUpdatesPerSecond, 8);
        EXPECT_TRUE (editor->eye.openGLContext.isAttached());
        EXPECT_FALSE (editor->eye.isPaintingWithoutOpenGL());
        EXPECT_EQ (queries().size(), 1u) << "read once, when the context was made";

        close();
        record.renderers = 0;
        const std::lock_guard<std::mutex> guard (queryMutex);
        queriedOn.clear();
    }
}

TEST_F (EyeSoftwareRenderer, AVariableOtherThanOneLeavesTheEyeToGiveWay)
{
    openWith (fakeLlvmpipe, "0");
    ASSERT_TRUE (waitForQuery());
    EXPECT_TRUE (test_support::pumpMessagesUntil ([this] { return editor->eye.isPaintingWithoutOpenGL(); }, 30000));
    EXPECT_EQ (record.renderers.load(), 0);
}

// The first editor of the process: a display that names its renderer (Mesa's do) is asked before
// any context is made, so the editor's first paint waits for no context, render thread or detach.
TEST_F (EyeSoftwareRenderer, ADisplayThatNamesASoftwareRendererGetsNoContextFromTheFirstEye)
{
    const auto name = displayRendererName();
    if (! EyeRenderComponent::isSoftwareRendererName (name))
        GTEST_SKIP() << "the display names no software renderer (\"" << name << "\")";

    test_support::LogCapture log;
    environment.emplace (EyeRenderComponent::softwareOpenGLVariable, nullptr);
    open (softwareEyeSize, softwareEyeSize);

    // Before the message loop has run once: given up in the attach call itself.
    EXPECT_TRUE (editor->eye.isPaintingWithoutOpenGL());
    EXPECT_FALSE (editor->eye.openGLContext.isAttached());
    EXPECT_NE (log.getText().find (name), std::string::npos) << log.getText();

    test_support::pumpMessagesForTurns (1000 / EyeRenderComponent::parameterUpdatesPerSecond, 4);
    EXPECT_FALSE (editor->eye.openGLContext.isAttached());
    EXPECT_EQ (record.renderers.load(), 0);
    close();

    // KINORA_EYE_SOFTWARE_GL=1 still asks for the eye on it.
    environment.emplace (EyeRenderComponent::softwareOpenGLVariable, "1");
    open (softwareEyeSize, softwareEyeSize);
    ASSERT_TRUE (waitForRenderer());
    EXPECT_TRUE (editor->eye.openGLContext.isAttached());
    EXPECT_FALSE (editor->eye.isPaintingWithoutOpenGL());
}

TEST_F (EyeSoftwareRenderer, OnceTheDisplaysRendererIsFoundToBeSoftwareLaterEyesMakeNoContext)
{
    // The display's own renderer here, not a faked name: only that reading is kept.
    environment.emplace (EyeRenderComponent::softwareOpenGLVariable, nullptr);
    open (softwareEyeSize, softwareEyeSize);
    ASSERT_TRUE (test_support::pumpMessagesUntil (
        [this] { return editor->eye.isPaintingWithoutOpenGL() || record.renderers.load() > 0; }, 30000));
    if (! editor->eye.isPaintingWithoutOpenGL())
        GTEST_SKIP() << "the display's renderer draws in hardware";
    close();

    // Each of these would otherwise make a context (and its render thread) only to give it up. The
    // log heard of the software renderer from the first editor, and does not again.
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE ("editor " + std::to_string (i + 2));
        test_support::LogCapture log;
        open (softwareEyeSize, softwareEyeSize);
        EXPECT_TRUE (editor->eye.isPaintingWithoutOpenGL());
        EXPECT_FALSE (editor->eye.openGLContext.isAttached());
        EXPECT_EQ (log.getText().find ("OpenGL renders in software"), std::string::npos) << log.getText();
        close();
    }
    EXPECT_EQ (record.renderers.load(), 0);

    // The variable still brings the eye back.
    environment.emplace (EyeRenderComponent::softwareOpenGLVariable, "1");
    open (softwareEyeSize, softwareEyeSize);
    ASSERT_TRUE (waitForRenderer());
    EXPECT_TRUE (editor->eye.openGLContext.isAttached());
    EXPECT_FALSE (editor->eye.isPaintingWithoutOpenGL());
}

// Kept on a software renderer (KINORA_EYE_SOFTWARE_GL=1), an eye whose chains stay far too slow at its
// smallest size gives way, and the log names the renderer: a faked name, and the display's own.
TEST_F (EyeSoftwareRenderer, AnEyeThatCannotKeepUpOnASoftwareRendererNamesItInTheLog)
{
    const auto displayName = displayRendererName();
    for (const char* faked : { fakeLlvmpipe, static_cast<const char*> (nullptr) })
    {
        const std::string name = faked != nullptr ? faked : displayName;
        SCOPED_TRACE (faked != nullptr ? "faked: " + name : "the display's: " + name);
        if (faked == nullptr && ! EyeRenderComponent::isSoftwareRendererName (name))
            continue; // the display draws in hardware: the faked name only

        test_support::LogCapture log;
        // Each eye pass takes twice as long as the renderer is given at its smallest size.
        record.onPass = [] (Plugin::EyeRenderer&, const Plugin::EyeRenderer::PassRecord& r)
        {
            if (r.pass == Plugin::EyeRenderer::Pass::eye)
                std::this_thread::sleep_for (std::chrono::milliseconds ((int) (2.0 * SoftwareResolution::hopelessMilliseconds)));
        };
        openWith (faked, "1", [] (EditorStandIn& e) { e.eye.setSoftwarePixelLimit (SoftwareResolution::minimumPixels); });

        ASSERT_TRUE (test_support::pumpMessagesUntil ([this] { return editor->eye.isPaintingWithoutOpenGL(); }, 60000));
        const auto text = log.getText();
        EXPECT_NE (text.find ("cannot keep to its time on this software renderer (" + name + "):"), std::string::npos) << text;
        EXPECT_EQ (text.find ("()"), std::string::npos) << text;

        close();
        record.onPass = nullptr;
    }
}
