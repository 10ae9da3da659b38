// The editor fits the user area of its display: a stored scale of 1.5, a window filling the user
// area (maximised or tiled) and opening the Effects page each end with the whole editor, its bottom
// bar and its resize corner inside. First in this process's windows with the user area given, then
// the standalone's own window under a real window manager on a 1920 x 1080 display whose panel
// keeps the top 60 pixels (a display of its own, started by the test).
#define DONT_SET_USING_JUCE_NAMESPACE 1
#include <JuceHeader.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "editor/EditorPictures.h"
#include "editor/EditorRig.h"
#include "editor/ScreenFit.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using editor_test::EditorRig;

namespace
{
bool hasDisplayForFit() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

// Everything the user needs of the editor lies inside the area: the editor, the bottom bar's
// right end (meters, gains) and the resize corner.
void expectInside (VirodudiAudioProcessorEditor& editor, juce::Rectangle<int> area)
{
    EXPECT_TRUE (area.contains (editor.getScreenBounds())) << editor.getScreenBounds().toString() << " in " << area.toString();
    EXPECT_TRUE (area.contains (editor.getResizeCorner().getScreenBounds())) << editor.getResizeCorner().getScreenBounds().toString();
    auto& inner = editor.getEditorComponent();
    const auto bottomBar = inner.localAreaToGlobal (juce::Rectangle<int> (0, 720, inner.getWidth(), 80));
    EXPECT_TRUE (area.contains (bottomBar)) << bottomBar.toString();
}

bool isInside (VirodudiAudioProcessorEditor& editor, juce::Rectangle<int> area)
{
    auto& inner = editor.getEditorComponent();
    return area.contains (editor.getScreenBounds()) && area.contains (editor.getResizeCorner().getScreenBounds())
           && area.contains (inner.localAreaToGlobal (juce::Rectangle<int> (0, 720, inner.getWidth(), 80)));
}

// Lets the windows settle for a picture; nothing is asserted on the time.
void settleForPicture (int milliseconds)
{
    test_support::pumpMessagesUntil ([] { return false; }, milliseconds);
}

// A window that no window manager takes over: the display's manager would otherwise fit it to the
// real screen rather than to the user area the test gives.
struct UnmanagedWindow : public juce::DocumentWindow
{
    UnmanagedWindow() : juce::DocumentWindow ("Kinora Vastel", juce::Colours::darkgrey, juce::DocumentWindow::closeButton, false) {}
    int getDesktopWindowStyleFlags() const override
    {
        return juce::DocumentWindow::getDesktopWindowStyleFlags() | juce::ComponentPeer::windowIsTemporary;
    }
};

struct FitCase
{
    juce::Rectangle<int> userArea;
    const char* name;
};

void PrintTo (const FitCase& fit, std::ostream* os) { *os << fit.name; }

class EditorScreenFitWindow : public ::testing::TestWithParam<FitCase>
{
protected:
    void SetUp() override
    {
        if (! hasDisplayForFit())
            GTEST_SKIP() << "no display: the test command runs this under Xvfb";
        const auto area = GetParam().userArea;
        screen_fit::setUserAreaSource ([area] (juce::Rectangle<int>) { return area; });
    }

    void TearDown() override { screen_fit::setUserAreaSource ({}); }
};
} // namespace

// A window of our own around the editor, as the standalone's: title bar, resizable, sized by its
// content. The window manager is left out, so the test plays its part.
TEST_P (EditorScreenFitWindow, StoredScaleMaximisedWindowAndEffectsPageStayInside)
{
    const auto area = GetParam().userArea;
    EditorRig rig;
    editor_test::restore (*rig.processor, editor_test::stateWith (*rig.processor, 1.5, false, false));
    auto* editor = &rig.openEditor();
    rig.inner().getOnboarding().setVisible (false);

    UnmanagedWindow window;
    window.setContentNonOwned (editor, true);
    window.setResizable (true, false);
    window.setTopLeftPosition (area.getPosition());
    window.addToDesktop();
    window.setVisible (true);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return window.isShowing(); }));

    // A stored 1.5 is reduced to the largest scale that fits, once the editor is on the display.
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return area.contains (window.getScreenBounds()); }, 30000))
        << window.getScreenBounds().toString();
    expectInside (*editor, area);
    EXPECT_LT (editor->getHeight(), 1200);
    EXPECT_GE (editor->getHeight(), 600);

    // Maximised: the window takes the whole user area.
    window.setBounds (area);
    test_support::pumpMessagesUntil ([&] { return isInside (*editor, area) && editor->getHeight() > 600; }, 30000);
    expectInside (*editor, area);

    // The corner cannot drag the editor past the area either.
    juce::ComponentBoundsConstrainer* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_LE (limits->getMaximumHeight(), area.getHeight());

    // The Effects page widens the editor at the same scale, or less when that would not fit.
    window.setBounds (window.getBounds().withPosition (area.getRight() - 900, area.getY()));
    rig.clickPageToggle (general::audioPanel);
    ASSERT_TRUE (rig.inner().extendedPanelVisible);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return area.contains (window.getScreenBounds()); }, 30000))
        << window.getScreenBounds().toString();
    expectInside (*editor, area);
    EXPECT_GT (editor->getWidth(), editor->getHeight());

    window.clearContentComponent();
    rig.closeEditor();
}

INSTANTIATE_TEST_SUITE_P (Displays, EditorScreenFitWindow,
                          ::testing::Values (FitCase { { 0, 60, 1920, 1020 }, "1920x1080UnderAPanel" },
                                             FitCase { { 0, 0, 1280, 720 }, "1280x720" }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A host's window: the editor itself is the window. A stored 1.5 opens at the largest size that fits.
TEST (EditorScreenFitHostWindow, StoredScaleIsReducedToFitTheDisplay)
{
    if (! hasDisplayForFit())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    const juce::Rectangle<int> area { 0, 0, 1280, 720 };
    screen_fit::setUserAreaSource ([area] (juce::Rectangle<int>) { return area; });

    EditorRig rig;
    editor_test::restore (*rig.processor, editor_test::stateWith (*rig.processor, 1.5, false, false));
    auto& editor = rig.openEditor();
    EXPECT_EQ (editor.getHeight(), 1200); // on no display yet
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return editor.getHeight() == 720; }, 30000)) << editor.getHeight();
    expectInside (editor, area);

    rig.closeEditor();
    screen_fit::setUserAreaSource ({});
}

// The scale the user chose is kept while a small screen shows less of it: back on a large screen
// the editor shows it again. A size the user gives on the small screen is a new choice.
TEST (EditorScreenFitHostWindow, ChosenScaleIsKeptWhileASmallScreenShowsLess)
{
    if (! hasDisplayForFit())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    juce::Rectangle<int> area { 0, 0, 1280, 720 };
    screen_fit::setUserAreaSource ([&area] (juce::Rectangle<int>) { return area; });

    EditorRig rig;
    editor_test::restore (*rig.processor, editor_test::stateWith (*rig.processor, 1.5, false, false));
    const auto scaleInState = [&rig]
    {
        juce::MemoryBlock block;
        rig.processor->getStateInformation (block);
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        return xml != nullptr ? xml->getDoubleAttribute (VirodudiAudioProcessorEditor::SCALE_ID.toString(), -1.0) : -1.0;
    };

    auto& editor = rig.openEditor();
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return editor.getHeight() == 720; }, 30000)) << editor.getHeight();
    EXPECT_DOUBLE_EQ (scaleInState(), 1.5);

    // The Effects page widens what is shown, and closing it narrows it again; the choice stays.
    rig.clickPageToggle (general::audioPanel);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return editor.getWidth() > editor.getHeight(); }, 30000));
    EXPECT_TRUE (area.contains (editor.getScreenBounds())) << editor.getScreenBounds().toString();
    rig.clickPageToggle (general::audioPanel);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return editor.getWidth() == editor.getHeight(); }, 30000));
    EXPECT_DOUBLE_EQ (scaleInState(), 1.5);

    // Moved onto a large screen, the editor shows the scale chosen.
    area = { 0, 0, 3840, 2160 };
    editor.setTopLeftPosition (10, 10);
    EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return editor.getHeight() == 1200; }, 30000)) << editor.getHeight();
    EXPECT_DOUBLE_EQ (scaleInState(), 1.5);

    // Back on the small screen, a smaller size given by the host is the new choice.
    area = { 0, 0, 1280, 720 };
    editor.setTopLeftPosition (0, 0);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return editor.getHeight() == 720; }, 30000)) << editor.getHeight();
    editor.setSize (650, 650);
    EXPECT_EQ (editor.getHeight(), 650);
    EXPECT_DOUBLE_EQ (scaleInState(), 650.0 / 800.0);

    rig.closeEditor();
    screen_fit::setUserAreaSource ({});
}

// A host's window holds a component of the plug-in's own (JUCE's VST3 wrapper) that holds the
// editor: the editor never moves it, whatever the desktop's panels, also when it resizes.
TEST (EditorEmbeddedWindow, StaysAtTheTopLeftOfTheWindowThatHoldsIt)
{
    if (! hasDisplayForFit())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    const juce::Rectangle<int> area { 70, 60, 1850, 1020 };
    screen_fit::setUserAreaSource ([area] (juce::Rectangle<int>) { return area; });

    juce::Component hostWindow;
    hostWindow.setBounds (300, 200, 1400, 900);
    hostWindow.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    hostWindow.setVisible (true);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return hostWindow.isShowing(); }));

    EditorRig rig;
    auto& editor = rig.openEditor();
    rig.inner().getOnboarding().setVisible (false);
    juce::Component wrapper;
    wrapper.setSize (editor.getWidth(), editor.getHeight());
    wrapper.addAndMakeVisible (editor);
    wrapper.addToDesktop (0, hostWindow.getPeer()->getNativeHandle());
    wrapper.setVisible (true);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return wrapper.isShowing() && editor.isShowing(); }));
    test_support::pumpMessagesUntil ([&] { return wrapper.getPosition() != juce::Point<int>(); }, 500);
    EXPECT_EQ (wrapper.getPosition(), juce::Point<int>());
    EXPECT_EQ (wrapper.getScreenPosition(), hostWindow.getScreenPosition());

    // A size of its own making (the Effects page) is where the editor used to move its window.
    rig.clickPageToggle (general::audioPanel);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return editor.getWidth() > editor.getHeight(); }, 30000));
    EXPECT_EQ (wrapper.getPosition(), juce::Point<int>());
    EXPECT_EQ (wrapper.getScreenPosition(), hostWindow.getScreenPosition());

    wrapper.removeChildComponent (&editor);
    rig.closeEditor();
    wrapper.removeFromDesktop();
    hostWindow.removeFromDesktop();
    screen_fit::setUserAreaSource ({});
}

//==============================================================================
// The standalone's window under matchbox, which gives every application window the screen less
// its panels: a dock of 60 pixels at the top reserves them (_NET_WM_STRUT_PARTIAL). Run in a child
// process on a display of its own, since this process's JUCE is tied to its display.
namespace
{
::Window makePanel (::Display* display, int height)
{
    const auto screen = DefaultScreen (display);
    const auto width = DisplayWidth (display, screen);
    auto panel = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0x303030);
    auto type = XInternAtom (display, "_NET_WM_WINDOW_TYPE", False);
    auto dock = XInternAtom (display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty (display, panel, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*> (&dock), 1);
    long strut[12] = { 0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0 };
    XChangeProperty (display, panel, XInternAtom (display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                     reinterpret_cast<unsigned char*> (strut), 12);
    XChangeProperty (display, panel, XInternAtom (display, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                     reinterpret_cast<unsigned char*> (strut), 4);
    XMapWindow (display, panel);
    XFlush (display);
    return panel;
}
} // namespace

// The child: the standalone's window on the display the parent prepared, with a panel of the
// height the parent names (none for 0).
TEST (DISABLED_StandaloneScreenFitChild, MaximisedUnderAPanel)
{
    ::Display* x = XOpenDisplay (nullptr);
    ASSERT_NE (x, nullptr);
    const auto screen = DefaultScreen (x);
    const auto panelHeight = juce::SystemStats::getEnvironmentVariable ("KINORA_FIT_TEST_PANEL", "0").getIntValue();
    const juce::Rectangle<int> display (0, 0, DisplayWidth (x, screen), DisplayHeight (x, screen));
    const auto size = juce::String (display.getWidth()) + "x" + juce::String (display.getHeight());
    const auto expected = display.withTrimmedTop (panelHeight);
    if (panelHeight > 0)
        makePanel (x, panelHeight);
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return screen_fit::windowManagerWorkArea() == expected; }, 10000))
        << screen_fit::windowManagerWorkArea().toString();
    const auto area = screen_fit::userAreaOf ({ 100, 100, 10, 10 });
    EXPECT_EQ (area, expected);

    {
        // A stored 1.5 as a user who enlarged the editor on a bigger screen left it.
        juce::PropertiesFile::Options options;
        options.applicationName = "KinoraVastelFitTest";
        options.filenameSuffix = ".settings";
        // This process's own HOME: nothing another run writes.
        options.folderName = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
        auto* settings = new juce::PropertiesFile (options);
        juce::StandaloneFilterWindow window ("Kinora Vastel", juce::Colours::black, settings, true);
        auto* processor = dynamic_cast<PluginAudioProcessor*> (window.getAudioProcessor());
        ASSERT_NE (processor, nullptr);
        processor->parameters.state.setProperty (VirodudiAudioProcessorEditor::SCALE_ID, 1.5, nullptr);
        window.setVisible (true);

        // The window manager maximises every application window: the window takes the whole user area.
        VirodudiAudioProcessorEditor* editor = nullptr;
        ASSERT_TRUE (test_support::pumpMessagesUntil ([&]
        {
            editor = dynamic_cast<VirodudiAudioProcessorEditor*> (processor->getActiveEditor());
            return editor != nullptr && editor->isShowing() && window.getScreenBounds() == area && isInside (*editor, area);
        }, 20000)) << window.getScreenBounds().toString() << " in " << area.toString();
        editor->getEditorComponent().getOnboarding().setVisible (false);
        settleForPicture (1500);

        expectInside (*editor, area);
        EXPECT_LT (editor->getHeight(), 1200);
        const auto shot = editor_test::readScreen (display);
        if (shot.isValid())
            editor_test::writePng (shot.toImage(), "standalone-maximised-" + size);

        // Opening the Effects page keeps it inside.
        editor->getEditorComponent().getGeneralGui().nonAudioToggles[general::audioPanel]->triggerClick();
        ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return editor->getEditorComponent().extendedPanelVisible; }, 30000));
        EXPECT_TRUE (test_support::pumpMessagesUntil ([&] { return editor->getWidth() > editor->getHeight() && isInside (*editor, area); }, 10000))
            << editor->getScreenBounds().toString() << " in " << area.toString();
        expectInside (*editor, area);
        settleForPicture (1000);
        const auto wide = editor_test::readScreen (display);
        if (wide.isValid())
            editor_test::writePng (wide.toImage(), "standalone-maximised-" + size + "-effects");
    }
    XCloseDisplay (x);
}

namespace
{
struct StandaloneDisplay
{
    int width, height, panelHeight;
    const char* name;
};

void PrintTo (const StandaloneDisplay& d, std::ostream* os) { *os << d.name; }

class StandaloneScreenFitWindow : public ::testing::TestWithParam<StandaloneDisplay>
{
};
} // namespace

TEST_P (StandaloneScreenFitWindow, MaximisedWithAStoredScaleAndTheEffectsPageStaysInside)
{
    if (! juce::File ("/usr/bin/Xvfb").existsAsFile() || ! juce::File ("/usr/bin/matchbox-window-manager").existsAsFile())
        GTEST_SKIP() << "Xvfb and matchbox are needed (./kv installs them)";
    const auto param = GetParam();

    // A display number of our own, away from the ones the test command and other sessions use.
    auto number = 700 + juce::Random::getSystemRandom().nextInt (250);
    while (juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists() || juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists())
        number = 700 + juce::Random::getSystemRandom().nextInt (250);
    const juce::String display = ":" + juce::String (number);
    const auto socket = juce::File ("/tmp/.X11-unix/X" + juce::String (number));
    const auto lock = juce::File ("/tmp/.X" + juce::String (number) + "-lock");

    // Whatever happens, the display and its processes end with the test.
    juce::ChildProcess server, manager, child;
    struct Stopper
    {
        ~Stopper()
        {
            for (auto* process : { &child, &manager })
                if (process->isRunning())
                {
                    process->kill();
                    process->waitForProcessToFinish (5000);
                }
            // With its last client gone the server ends by itself and removes its socket and lock.
            if (! server.waitForProcessToFinish (5000))
                server.kill();
            socket.deleteFile();
            lock.deleteFile();
        }
        juce::ChildProcess &server, &manager, &child;
        juce::File socket, lock;
    } stopper { server, manager, child, socket, lock };

    const auto screen = juce::String (param.width) + "x" + juce::String (param.height) + "x24";
    ASSERT_TRUE (server.start (juce::StringArray { "Xvfb", display, "-screen", "0", screen, "-nolisten", "tcp", "-terminate" }, 0));
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return socket.exists(); }, 10000));

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ASSERT_TRUE (manager.start (juce::StringArray { "env", "DISPLAY=" + display, "matchbox-window-manager", "-use_titlebar", "no" }, 0));

    // The child waits for the window manager's work area itself.
    ASSERT_TRUE (child.start (juce::StringArray { "env", "DISPLAY=" + display, "KINORA_FIT_TEST_PANEL=" + juce::String (param.panelHeight),
                                                  self, "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=DISABLED_StandaloneScreenFitChild.*" },
                              0));
    // The child writes to this test's output; one that never ends is stopped.
    const auto finished = test_support::pumpMessagesUntil ([&] { return ! child.isRunning(); }, 180000);
    const auto exitCode = finished ? child.getExitCode() : 1u;
    ASSERT_TRUE (finished) << "the standalone's window never settled";
    EXPECT_EQ (exitCode, 0u) << "the child's failures are in the output above";
    const auto picture = juce::String ("standalone-maximised-") + juce::String (param.width) + "x" + juce::String (param.height) + ".png";
    EXPECT_TRUE (editor_test::artefactFolder().getChildFile (picture).existsAsFile());
}

INSTANTIATE_TEST_SUITE_P (Displays, StandaloneScreenFitWindow,
                          ::testing::Values (StandaloneDisplay { 1920, 1080, 60, "1920x1080UnderAPanel" },
                                             StandaloneDisplay { 1280, 720, 0, "1280x720" }),
                          [] (const auto& info) { return std::string (info.param.name); });
