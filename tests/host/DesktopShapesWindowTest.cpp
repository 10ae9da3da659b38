// The plug-in on desktops as users have them, each on an X server of its own: a panel at the top
// and a dock at the left that the window manager keeps free, two monitors side by side, and a
// display scaled by 2. On each, the built VST3 in JUCE's own host and the built standalone
// program, read from the screen:
//   - the plug-in's view sits at the top-left corner of the host's window and fills it, with its
//     controls drawn there, also after the Effects page widened it;
//   - the standalone's window ends in the user area of its own monitor, moved no further than it
//     had to be.
// And a scale the user chose (1.5) that a small screen cannot show stays chosen: shown smaller there,
// it is kept in the plug-in's state and in the standalone's settings, and shows at 1.5 again on a
// large screen.
// The X servers and the desktop around them are made here; what runs on them runs in child
// processes of this program, since a process's JUCE stays with the display it started on.
#include "host/HostedEditor.h"
#include "host/TestDesktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

using namespace host_test;

namespace
{
constexpr const char* desktopVariable = "KV_TEST_DESKTOP";
constexpr const char* stepVariable = "KV_TEST_DESKTOP_STEP";
constexpr const char* homeVariable = "KV_TEST_DESKTOP_HOME";
constexpr const char* partVariable = "KV_TEST_DESKTOP_PART";
constexpr const char* standaloneName = "Kinora Vastel";

struct Desktop
{
    const char* name;
    std::vector<std::string> screens; // Xvfb's -screen sizes, one per X screen
    int dpi;
    std::vector<ScreenArea> monitors; // where the monitor of each X screen lies (screen 0 holds the primary one); none leaves them as they are
    ScreenArea workArea;              // _NET_WORKAREA, physical pixels
    std::vector<ScreenArea> panels;
    int scalingFactor;                // the desktop's window scaling factor
    juce::Point<int> hostWindowAt;    // the host's window, physical pixels
    float hostScale;                  // the host's content scale for the plug-in's view
    juce::Point<int> standaloneAt;    // where the standalone's settings put its window (JUCE's logical pixels)
    ScreenArea standaloneArea;        // the user area of the monitor the standalone's window belongs on, physical
    juce::Point<int> standaloneEndsAt;
};

void PrintTo (const Desktop& d, std::ostream* os) { *os << d.name; }

const std::vector<Desktop>& desktops()
{
    static const std::vector<Desktop> all {
        { "PanelAndDock", { "1920x1080x24" }, 96, {}, { 70, 60, 1850, 1020 }, { { 0, 0, 1920, 60 }, { 0, 60, 70, 1020 } },
          1, { 300, 200 }, 1.0f, { 0, 0 }, { 70, 60, 1850, 1020 }, { 70, 60 } },
        // Two monitors side by side; the primary one, with the panel, at x = 1920. Window managers
        // write one work-area rectangle over both: the panel's strut takes the top of the whole root.
        { "SecondMonitor", { "3840x1080x24", "3840x1080x24" }, 96, { { 1920, 0, 1920, 1080 }, { 0, 0, 1920, 1080 } },
          { 0, 60, 3840, 1020 }, { { 1920, 0, 1920, 60 } },
          1, { 2200, 150 }, 1.0f, { 0, 0 }, { 0, 0, 1920, 1080 }, { 0, 0 } },
        { "ScaledByTwo", { "3840x2160x24" }, 192, {}, { 140, 120, 3700, 2040 }, { { 0, 0, 3840, 120 }, { 0, 120, 140, 2040 } },
          2, { 400, 300 }, 2.0f, { 0, 0 }, { 140, 120, 3700, 2040 }, { 140, 120 } },
    };
    return all;
}

// A large screen where the user chooses the largest scale, and a laptop's that cannot show it.
const std::vector<Desktop>& scaleDesktops()
{
    static const std::vector<Desktop> all {
        { "Large", { "3840x2160x24" }, 96, {}, { 0, 0, 3840, 2160 }, {}, 1, { 100, 100 }, 1.0f, { 1800, 100 },
          { 0, 0, 3840, 2160 }, {} },
        { "Small", { "1280x720x24" }, 96, {}, { 0, 0, 1280, 720 }, {}, 1, { 0, 0 }, 1.0f, { 0, 0 }, { 0, 0, 1280, 720 }, {} },
    };
    return all;
}

const Desktop* desktopNamed (const juce::String& name)
{
    for (const auto* table : { &desktops(), &scaleDesktops() })
        for (const auto& d : *table)
            if (name == d.name)
                return &d;
    return nullptr;
}

bool inside (const ScreenArea& outer, const ScreenArea& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width
           && inner.y + inner.height <= outer.y + outer.height;
}

std::string text (const ScreenArea& a)
{
    return std::to_string (a.x) + ", " + std::to_string (a.y) + ", " + std::to_string (a.width) + " x " + std::to_string (a.height);
}

ScreenArea scaled (juce::Point<int> origin, const LogicalArea& a, float scale)
{
    return { origin.x + juce::roundToInt ((float) a.x * scale), origin.y + juce::roundToInt ((float) a.y * scale),
             juce::roundToInt ((float) a.width * scale), juce::roundToInt ((float) a.height * scale) };
}

juce::File artefacts()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("artefacts");
    folder.createDirectory();
    return folder;
}

void writeScreen (const RealPointer& screen, const ScreenArea& area, const juce::String& name)
{
    const auto pixels = screen.read (area);
    if (pixels.size() != (std::size_t) area.width * (std::size_t) area.height)
        return;
    juce::Image image (juce::Image::RGB, area.width, area.height, false);
    {
        juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x)
                bitmap.setPixelColour (x, y, juce::Colour ((juce::uint32) (0xff000000u | pixels[(std::size_t) (y * area.width + x)])));
    }
    auto file = artefacts().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

// Controls at the editor's four edges, read from its picture at scale 1: the global switch at the
// top left, Play at the bottom left, the last of the bottom row's knobs and the input switch at the
// bottom right.
constexpr LogicalArea globalSwitch { 40, 34, 85, 34 };
constexpr LogicalArea playButton { 40, 712, 56, 56 };
constexpr LogicalArea lastBottomKnob { 676, 716, 54, 54 };

// The controls of the main page, and of the Effects page once it is open, all drawn.
std::vector<LogicalArea> controls (bool effectsPage)
{
    std::vector<LogicalArea> all { globalSwitch, playButton, lastBottomKnob, landmarks::effectsPageToggle,
                                   landmarks::inputThroughSwitch };
    if (effectsPage)
        all.push_back (landmarks::delayAFeedbackLeftKnob);
    return all;
}

bool controlsDrawn (const RealPointer& screen, juce::Point<int> editorOrigin, float scale, bool effectsPage, std::string* why = nullptr)
{
    for (const auto& control : controls (effectsPage))
    {
        const auto area = scaled (editorOrigin, control, scale);
        if (! HostedEditor::showsSomething (screen.read (area)))
        {
            if (why != nullptr)
                *why = "nothing drawn at " + text (area);
            return false;
        }
    }
    return true;
}

//==============================================================================
// The standalone program: its settings and its window.

juce::PropertiesFile::Options standaloneSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = standaloneName;
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    return options;
}

void placeStandaloneWindow (juce::Point<int> at)
{
    juce::PropertiesFile settings (standaloneSettingsOptions());
    settings.setValue ("windowX", at.x);
    settings.setValue ("windowY", at.y);
    settings.saveIfNeeded();
}

// The editor scale kept in the standalone's settings (its saved plug-in state); -1 when there is none.
double scaleInStandaloneSettings()
{
    juce::PropertiesFile settings (standaloneSettingsOptions());
    juce::MemoryBlock state;
    if (! state.fromBase64Encoding (settings.getValue ("filterState")) || state.isEmpty())
        return -1.0;
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    return xml != nullptr ? xml->getDoubleAttribute ("scale_fac_id", -1.0) : -1.0;
}

// The editor scale kept in a state that JUCE's host saved for the plug-in; -1 when there is none.
double scaleInHostState (const juce::MemoryBlock& hostState)
{
    auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (host == nullptr)
        return -1.0;
    auto* component = host->getChildByName ("IComponent");
    juce::MemoryBlock pluginState;
    if (component == nullptr || ! pluginState.fromBase64Encoding (component->getAllSubText()))
        return -1.0;
    auto xml = juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), (int) pluginState.getSize());
    return xml != nullptr ? xml->getDoubleAttribute ("scale_fac_id", -1.0) : -1.0;
}

// JUCE 7.0.5's standalone window around the editor, in its logical pixels: a 4-pixel border, a
// 26-pixel title bar and, while the input is muted (as it is at a first start), a 30-pixel notice.
constexpr int standaloneEditorLeft = 4;
constexpr int standaloneEditorTop = 4 + 26 + 30;

class Standalone
{
public:
    bool start()
    {
        const juce::File program (juce::SystemStats::getEnvironmentVariable ("KV_STANDALONE", {}));
        return program.existsAsFile() && process.start (juce::StringArray { program.getFullPathName() }, 0);
    }

    // Closes the window as the user would, so that the program saves its settings.
    bool close (RealPointer& screen)
    {
        if (! process.isRunning())
            return false;
        screen.askWindowNamedToClose (standaloneName);
        const bool ended = runHostUntil ([this] { return ! process.isRunning(); }, 30000);
        if (! ended)
            process.kill();
        return ended;
    }

    ~Standalone()
    {
        if (process.isRunning())
            process.kill();
    }

private:
    juce::ChildProcess process;
};

//==============================================================================
// What the child does on each desktop.

void checkHostedView (const Desktop& desktop, RealPointer& screen, const ScreenArea& wholeScreen)
{
    HostedEditor hosted;
    ASSERT_TRUE (hosted.open (desktop.hostWindowAt)) << "the plug-in did not load: " << bundle().getFullPathName();
    const auto scale = desktop.hostScale;
    if (scale != 1.0f)
        hosted.editor->setScaleFactor (scale);

    const auto hostWindow = [&hosted]
    {
        auto* peer = hosted.editor->getPeer();
        return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0ul;
    };
    const auto viewAtTheTopLeft = [&] (int logicalWidth, std::string& why)
    {
        const auto window = screen.windowArea (hostWindow());
        if (! window)
        {
            why = "the host's window is not on the screen";
            return false;
        }
        const ScreenArea expected { window->x, window->y, juce::roundToInt ((float) logicalWidth * scale),
                                    juce::roundToInt ((float) landmarks::editorHeight * scale) };
        const auto views = screen.drawingDescendants (hostWindow());
        bool fills = false;
        for (const auto& view : views)
        {
            if (! inside (*window, view))
            {
                why = "a window of the plug-in at " + text (view) + " reaches out of the host's window at " + text (*window);
                return false;
            }
            fills = fills || (view.x == expected.x && view.y == expected.y && view.width == expected.width && view.height == expected.height);
        }
        if (fills && window->width == expected.width && window->height == expected.height)
            return true;
        why = "no window of the plug-in fills the host's window at " + text (*window) + " (expected " + text (expected) + "); its windows:";
        for (const auto& view : views)
            why += " [" + text (view) + "]";
        return false;
    };

    std::string why;
    const auto origin = [&] { return hosted.origin(); };
    const auto settled = runHostUntil ([&] { return viewAtTheTopLeft (landmarks::narrowEditorWidth, why)
                                                    && controlsDrawn (screen, origin(), scale, false, &why); }, 30000);
    if (const auto window = screen.windowArea (hostWindow()))
        writeScreen (screen, *window, juce::String ("desktop-") + desktop.name + "-hosted-main");
    ASSERT_TRUE (settled) << desktop.name << ": " << why;

    // Opening the Effects page resizes the view; the host's window follows and the view stays put.
    const auto toggle = scaled (origin(), landmarks::effectsPageToggle, scale);
    screen.moveTo (toggle.x + toggle.width / 2, toggle.y + toggle.height / 2);
    runHostFor (200);
    screen.pressLeft();
    screen.releaseLeft();
    ASSERT_TRUE (runHostUntil ([&] { return viewAtTheTopLeft (landmarks::wideEditorWidth, why)
                                            && controlsDrawn (screen, origin(), scale, true, &why); }, 30000))
        << desktop.name << ", Effects page: " << why;

    const auto window = screen.windowArea (hostWindow());
    ASSERT_TRUE (window.has_value());
    writeScreen (screen, *window, juce::String ("desktop-") + desktop.name + "-hosted");
    writeScreen (screen, wholeScreen, juce::String ("desktop-") + desktop.name + "-hosted-screen");
}

void checkStandaloneWindow (const Desktop& desktop, RealPointer& screen, const ScreenArea& wholeScreen)
{
    placeStandaloneWindow (desktop.standaloneAt);
    Standalone standalone;
    ASSERT_TRUE (standalone.start()) << "the standalone program did not start";

    const float scale = (float) desktop.scalingFactor;
    std::optional<ScreenArea> window;
    const auto settled = runHostUntil ([&]
    {
        window = screen.findWindowNamed (standaloneName);
        if (! window || window->x != desktop.standaloneEndsAt.x || window->y != desktop.standaloneEndsAt.y
            || ! inside (desktop.standaloneArea, *window))
            return false;
        const juce::Point<int> editor { window->x + juce::roundToInt (standaloneEditorLeft * scale),
                                        window->y + juce::roundToInt (standaloneEditorTop * scale) };
        const ScreenArea titleBar { window->x, window->y, window->width, juce::roundToInt (standaloneEditorTop * scale) };
        return controlsDrawn (screen, editor, scale, false) && HostedEditor::showsSomething (screen.read (titleBar));
    }, 30000);
    EXPECT_TRUE (settled) << desktop.name << ": the standalone's window is at "
                          << (window ? text (*window) : std::string ("nowhere")) << ", expected at "
                          << desktop.standaloneEndsAt.x << ", " << desktop.standaloneEndsAt.y << " inside "
                          << text (desktop.standaloneArea);
    writeScreen (screen, wholeScreen, juce::String ("desktop-") + desktop.name + "-standalone");
    EXPECT_TRUE (standalone.close (screen));
}

//==============================================================================
// The chosen scale, step by step on the large and the small screen. Between the steps, the host's
// saved state and the standalone's settings stay in one folder, the home of every step.

constexpr int largestEditorHeight = 1200; // the largest scale, 1.5
const char* const hostStateFile = "hosted-state.bin";

juce::File stepHome() { return juce::File (juce::SystemStats::getEnvironmentVariable (homeVariable, {})); }

// Drags the editor's resize corner (its bottom-right corner is `corner`) far down and right with
// the real pointer, until `grown` says the editor is as large as it goes.
bool dragCornerOut (RealPointer& screen, juce::Point<int> corner, const std::function<bool()>& grown)
{
    const juce::Point<int> start { corner.x - 8, corner.y - 8 };
    screen.moveTo (start.x, start.y);
    runHostFor (300);
    screen.pressLeft();
    for (int step = 1; step <= 10; ++step)
    {
        screen.moveTo (start.x + step * 60, start.y + step * 60);
        runHostFor (50);
    }
    const bool done = runHostUntil (grown, 20000);
    screen.releaseLeft();
    runHostFor (200);
    return done;
}

void hostedChosenScaleStep (const juce::String& step, const Desktop& desktop, RealPointer& screen)
{
    const auto stateFile = stepHome().getChildFile (hostStateFile);
    juce::MemoryBlock saved;
    if (step != "choose")
        ASSERT_TRUE (stateFile.loadFileAsData (saved)) << "no state from the step before";

    HostedEditor hosted;
    ASSERT_TRUE (hosted.open (desktop.hostWindowAt, step == "choose" ? nullptr : &saved));
    const auto height = [&hosted] { return hosted.editor->getHeight(); };

    if (step == "choose")
    {
        ASSERT_TRUE (runHostUntil ([&] { return height() == landmarks::editorHeight && controlsDrawn (screen, hosted.origin(), 1.0f, false); }, 30000));
        const auto corner = hosted.origin() + juce::Point<int> { hosted.editor->getWidth(), height() };
        ASSERT_TRUE (dragCornerOut (screen, corner, [&] { return height() == largestEditorHeight; })) << "the view is " << height() << " high";
    }
    else if (step == "small")
    {
        // Shown as large as the screen allows, all of it on the screen.
        std::string why;
        const bool fits = runHostUntil ([&] { return height() > 0 && height() <= 720
                                                     && controlsDrawn (screen, hosted.origin(), (float) height() / 800.0f, false, &why); }, 30000);
        writeScreen (screen, { 0, 0, 1280, 720 }, "chosen-scale-small-hosted");
        ASSERT_TRUE (fits) << "the view is " << height() << " high on a screen 720 high; " << why;
    }
    else
    {
        ASSERT_TRUE (runHostUntil ([&] { return height() == largestEditorHeight && controlsDrawn (screen, hosted.origin(), 1.5f, false); }, 30000))
            << "the view is " << height() << " high";
    }

    juce::MemoryBlock state;
    hosted.plugin->getStateInformation (state);
    EXPECT_DOUBLE_EQ (scaleInHostState (state), 1.5) << "the state the host saves, after the step " << step;
    ASSERT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));
}

void standaloneChosenScaleStep (const juce::String& step, const Desktop& desktop, RealPointer& screen)
{
    if (step == "choose")
        placeStandaloneWindow (desktop.standaloneAt);
    Standalone standalone;
    ASSERT_TRUE (standalone.start()) << "the standalone program did not start";

    std::optional<ScreenArea> window;
    const auto editorHeight = [&] { return window ? window->height - standaloneEditorTop - 4 : 0; };
    const auto editorOrigin = [&] { return juce::Point<int> { window->x + standaloneEditorLeft, window->y + standaloneEditorTop }; };
    const auto shown = [&] (const std::function<bool (int)>& height)
    {
        window = screen.findWindowNamed (standaloneName);
        return window && height (editorHeight()) && inside (desktop.standaloneArea, *window)
               && controlsDrawn (screen, editorOrigin(), (float) editorHeight() / 800.0f, false);
    };

    if (step == "choose")
    {
        ASSERT_TRUE (runHostUntil ([&] { return shown ([] (int h) { return h == landmarks::editorHeight; }); }, 30000));
        const auto corner = editorOrigin() + juce::Point<int> { window->width - 2 * standaloneEditorLeft, editorHeight() };
        ASSERT_TRUE (dragCornerOut (screen, corner, [&] { return shown ([] (int h) { return h == largestEditorHeight; }); }))
            << "the editor is " << editorHeight() << " high";
    }
    else if (step == "small")
    {
        EXPECT_TRUE (runHostUntil ([&] { return shown ([] (int h) { return h > 0 && h < largestEditorHeight; }); }, 30000))
            << "the window is at " << (window ? text (*window) : std::string ("nowhere")) << " on a screen of 1280 x 720";
        writeScreen (screen, { 0, 0, 1280, 720 }, "chosen-scale-small-standalone");
    }
    else
    {
        EXPECT_TRUE (runHostUntil ([&] { return shown ([] (int h) { return h == largestEditorHeight; }); }, 30000))
            << "the editor is " << editorHeight() << " high";
    }

    ASSERT_TRUE (standalone.close (screen));
    EXPECT_DOUBLE_EQ (scaleInStandaloneSettings(), 1.5) << "the standalone's settings, after the step " << step;
}

//==============================================================================
// The parent: an X server and a desktop for each case, then this program again on it.

class XServer
{
public:
    explicit XServer (const juce::StringArray& arguments)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
        pidFile = folder.getNonexistentChildFile ("kinora-xvfb", ".pid");
        numberFile = folder.getNonexistentChildFile ("kinora-xvfb", ".display");
        numberFile.create();

        // Xvfb takes the first free display number itself and writes it once it listens.
        juce::StringArray command { "sh", "-c", "echo $$ > \"$0\"; out=$1; shift; exec Xvfb \"$@\" -displayfd 3 3>\"$out\"",
                                    pidFile.getFullPathName(), numberFile.getFullPathName() };
        command.addArray (arguments);
        command.addArray ({ "-nolisten", "tcp", "-noreset" });
        if (! server.start (command, 0))
            return;

        runHostUntil ([this] { return numberFile.loadFileAsString().endsWithChar ('\n') || ! server.isRunning(); }, 30000);
        const auto written = numberFile.loadFileAsString().trim();
        if (written.isNotEmpty() && written.containsOnly ("0123456789"))
            number = written.getIntValue();
    }

    ~XServer()
    {
        const auto pid = pidFile.loadFileAsString().trim().getIntValue();
        if (pid > 0 && server.isRunning())
            ::kill ((pid_t) pid, SIGTERM);
        if (! server.waitForProcessToFinish (10000))
        {
            server.kill();
            if (number >= 0)
            {
                juce::File ("/tmp/.X" + juce::String (number) + "-lock").deleteFile();
                juce::File ("/tmp/.X11-unix/X" + juce::String (number)).deleteFile();
            }
        }
        pidFile.deleteFile();
        numberFile.deleteFile();
    }

    bool isRunning() const { return number >= 0; }
    juce::String display() const { return ":" + juce::String (number); }

private:
    juce::ChildProcess server;
    juce::File pidFile, numberFile;
    int number = -1;
};

juce::StringArray xvfbArguments (const Desktop& desktop)
{
    juce::StringArray arguments;
    for (std::size_t i = 0; i < desktop.screens.size(); ++i)
        arguments.addArray ({ "-screen", juce::String ((int) i), desktop.screens[i] });
    arguments.addArray ({ "-dpi", juce::String (desktop.dpi) });
    return arguments;
}

// Dresses the desktop, then runs child tests of this program on it, one process after another, one
// process for each set of variables. The hosted view and the standalone program run in processes of
// their own: JUCE 7.0.5's host side of an embedded view (XEmbedComponent) posts calls that outlive
// it, so a process that has closed a hosted view runs no host loop afterwards. The children's output
// is printed here; their failures fail the caller.
void runChildrenOn (const Desktop& desktop, const juce::String& filter, const std::vector<juce::StringPairArray>& runs)
{
    XServer server (xvfbArguments (desktop));
    ASSERT_TRUE (server.isRunning()) << "Xvfb did not start";

    TestDesktop dressing (server.display().toStdString());
    ASSERT_TRUE (dressing.isOpen());
    if (! desktop.monitors.empty())
        ASSERT_TRUE (dressing.placeMonitors (desktop.monitors));
    dressing.setWorkArea (desktop.workArea);
    for (const auto& panel : desktop.panels)
        dressing.addPanel (panel);
    if (desktop.scalingFactor != 1)
        ASSERT_TRUE (dressing.announceWindowScalingFactor (desktop.scalingFactor));

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    for (const auto& variables : runs)
    {
        const auto log = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kinora-desktop", ".log");
        // The shell waits for the child, so that a child ended by a signal reads as a failure (128 + signal).
        juce::StringArray command { "sh", "-c", "out=$0; \"$@\" > \"$out\" 2>&1; status=$?; echo \"child exit status $status\" >> \"$out\"; exit $status",
                                    log.getFullPathName(), "env", "DISPLAY=" + server.display(),
                                    juce::String (desktopVariable) + "=" + desktop.name };
        for (const auto& key : variables.getAllKeys())
            command.add (key + "=" + variables[key]);
        command.addArray ({ self, "--gtest_also_run_disabled_tests", "--gtest_filter=" + filter });

        juce::ChildProcess child;
        ASSERT_TRUE (child.start (command, 0));
        const bool finished = runHostUntil ([&] { return ! child.isRunning(); }, 300000);
        if (! finished)
            child.kill();
        const auto output = log.loadFileAsString();
        log.deleteFile();
        std::printf ("---- %s on %s (%s) ----\n%s\n", filter.toRawUTF8(), desktop.name,
                     variables.getDescription().toRawUTF8(), output.toRawUTF8());
        ASSERT_TRUE (finished) << "the child never ended";
        EXPECT_EQ (child.getExitCode(), 0u) << "the child's failures are in the output above";
        // The child really ran its test (a filter that matches nothing also ends well).
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test.")) << "the child test did not run";
        if (::testing::Test::HasFailure())
            return;
    }
}

bool canMakeDisplays()
{
    return juce::File ("/usr/bin/Xvfb").existsAsFile() && bundle().exists()
           && juce::File (juce::SystemStats::getEnvironmentVariable ("KV_STANDALONE", {})).existsAsFile();
}
} // namespace

//==============================================================================
// Runs only as a child of DesktopShapesWindow, on the display that test made for it.
TEST (DISABLED_DesktopShapesChild, HostedViewAndStandaloneWindow)
{
    const auto* desktop = desktopNamed (juce::SystemStats::getEnvironmentVariable (desktopVariable, {}));
    ASSERT_NE (desktop, nullptr);
    RealPointer screen;
    ASSERT_TRUE (screen.isUsable()) << "the display needs the XTEST extension";
    markTutorialSeen();

    const auto size = juce::StringArray::fromTokens (juce::String (desktop->screens.front()), "x", {});
    const ScreenArea wholeScreen { 0, 0, size[0].getIntValue(), size[1].getIntValue() };
    if (juce::SystemStats::getEnvironmentVariable (partVariable, {}) == "hosted")
        checkHostedView (*desktop, screen, wholeScreen);
    else
        checkStandaloneWindow (*desktop, screen, wholeScreen);
}

class DesktopShapesWindow : public ::testing::TestWithParam<Desktop>
{
};

TEST_P (DesktopShapesWindow, HostedViewStaysInItsWindowAndTheStandaloneInItsUserArea)
{
    if (! canMakeDisplays())
        GTEST_SKIP() << "Xvfb, the VST3 bundle and the standalone program are needed (./kv test builds and installs them)";
    juce::StringPairArray hosted, standalone;
    hosted.set (partVariable, "hosted");
    standalone.set (partVariable, "standalone");
    runChildrenOn (GetParam(), "DISABLED_DesktopShapesChild.HostedViewAndStandaloneWindow", { hosted, standalone });
}

INSTANTIATE_TEST_SUITE_P (Desktops, DesktopShapesWindow, ::testing::ValuesIn (desktops()),
                          [] (const auto& info) { return std::string (info.param.name); });

// Runs only as a child of ChosenScaleWindow, on the display that test made for it.
TEST (DISABLED_DesktopShapesChild, ChosenScaleStep)
{
    const auto* desktop = desktopNamed (juce::SystemStats::getEnvironmentVariable (desktopVariable, {}));
    const auto step = juce::SystemStats::getEnvironmentVariable (stepVariable, {});
    ASSERT_NE (desktop, nullptr);
    ASSERT_TRUE (stepHome().isDirectory());
    // Every step, and the standalone program it starts, shares one home.
    setenv ("HOME", stepHome().getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", stepHome().getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    RealPointer screen;
    ASSERT_TRUE (screen.isUsable()) << "the display needs the XTEST extension";
    markTutorialSeen();

    if (juce::SystemStats::getEnvironmentVariable (partVariable, {}) == "hosted")
        hostedChosenScaleStep (step, *desktop, screen);
    else
        standaloneChosenScaleStep (step, *desktop, screen);
}

// The user chooses the largest scale on a large screen, opens the project on a small one, then on
// the large one again: the host's plug-in and the standalone program.
TEST (ChosenScaleWindow, ShowsAgainOnALargeScreenAfterASmallOne)
{
    if (! canMakeDisplays())
        GTEST_SKIP() << "Xvfb, the VST3 bundle and the standalone program are needed (./kv test builds and installs them)";

    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kinora-chosen-scale", {});
    ASSERT_TRUE (home.createDirectory());
    home.getChildFile (".config").createDirectory();
    struct Remover
    {
        ~Remover() { folder.deleteRecursively(); }
        juce::File folder;
    } remover { home };

    juce::StringPairArray variables;
    variables.set (homeVariable, home.getFullPathName());
    for (const auto& [step, desktop] : { std::pair { "choose", "Large" }, std::pair { "small", "Small" }, std::pair { "large", "Large" } })
    {
        SCOPED_TRACE (step);
        variables.set (stepVariable, step);
        auto hosted = variables, standalone = variables;
        hosted.set (partVariable, "hosted");
        standalone.set (partVariable, "standalone");
        runChildrenOn (*desktopNamed (desktop), "DISABLED_DesktopShapesChild.ChosenScaleStep", { hosted, standalone });
        if (HasFatalFailure() || HasNonfatalFailure())
            break;
    }
}
