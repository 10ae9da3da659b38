// What an open editor costs while audio runs: Kinora Vastel with the welcome preset and Dragonfly Hall
// side by side in one host process, each with an audio thread paced at 48 kHz / 512 and noise in.
// Each case is a window of CPU time (of the process, its message thread, Kinora Vastel's JUCE timer
// thread, the audio threads and the X server), screen repaints (X DAMAGE on the root window) and
// wake-ups (the threads' voluntary context switches). Also: the time from asking for an editor to
// its first full paint, the audio thread's page faults in the 30 s after the first editor opens, and
// the child processes started while it opens.
//
// Hidden is what a host does to its editor window (the window unmapped through the host's JUCE);
// minimised is a window manager's iconify. A window's vertical-blank timer runs only while it has
// something to draw and shows (at the display's refresh rate, 60 Hz on a display that reports none,
// as Xvfb). The editor's refresh tick rests at a slow rate while the editor is hidden and the audio
// runs, and keeps its full rate while the audio pauses, for the engine's hand-over of pending work.
//
// The control rows put an empty window of the host's JUCE, of the editor's size, where the editor
// was: the floor that any JUCE window costs on this display (the host's JUCE timer thread, which
// every row also reports, serves its window).
#include "HostBench.h"
#include "HostedPeers.h"
#include "ProcStats.h"
#include "ScreenWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace hostbench
{

namespace
{
// Both plug-ins are loaded at this rate, and both audio threads are paced at it. At 48 kHz a
// 512-sample block lasts about 10.7 ms.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// The after-Play-stops cases use this length in place of options.windowSeconds.
constexpr double afterStopSeconds = 15.0;
// Counted from the first editor request. run() sleeps out whatever remains after the first
// idle-editor case.
constexpr double faultWindowSeconds = 30.0;
// open() waits this long after showing an editor before it takes the full paint that ScreenWatch
// caught, so each opening lasts at least 8 s.
constexpr double paintCaptureSeconds = 8.0;
// Set only around the software-GL opening in run() and removed after it closes.
constexpr const char* softwareGlVariable = "KINORA_EYE_SOFTWARE_GL";
// Both the host's JUCE timer thread and Kinora Vastel's carry this name. load() tells them apart
// by which one existed before the plug-in loaded.
constexpr const char* hostTimerThreadName = "JUCE Timer";

// pthread_atfork runs countFork in whichever thread forks, hence the atomic. open() reads it
// before and after to count forks anywhere in the process.
std::atomic<int> forkCount { 0 };
void countFork() { ++forkCount; }

void sleepFor (double seconds) { std::this_thread::sleep_for (std::chrono::duration<double> (seconds)); }

// Negative when b comes before a.
double millisecondsBetween (Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli> (b - a).count();
}

// Reads this process's thread list once and returns every tid whose name matches exactly. The
// result can be empty.
std::vector<int> threadsNamed (const char* name)
{
    std::vector<int> found;
    for (const auto& thread : listThreads (getpid()))
        if (thread.name == name)
            found.push_back (thread.tid);
    return found;
}

// Cumulative counters at one instant. Only the difference between two snapshots, as rowBetween
// computes it, is meaningful.
struct Snapshot
{
    Clock::time_point time;
    std::uint64_t processNs = 0, xServerNs = 0;
    TaskCounters message, timer, hostTimer, audio, peerAudio;
    ScreenWatch::Totals screen;
};

// One printed case. The CPU fields are percent of one core, and the repaints, megapixels and
// wake-ups are per second, all averaged over seconds.
struct Row
{
    std::string name;
    double seconds = 0.0;
    double process = 0.0, message = 0.0, timer = 0.0, hostTimer = 0.0, audio = 0.0, peerAudio = 0.0, xServer = 0.0;
    double repaints = 0.0, megapixels = 0.0, messageWakeups = 0.0, timerWakeups = 0.0, hostTimerWakeups = 0.0;

    // What the editor's window costs in the threads that serve it: the message thread, both JUCE
    // timer threads and the X server.
    double ownThreads() const { return message + timer + hostTimer + xServer; }
};

// Turns two snapshots into rates. For example, 0.5e9 ns of CPU over 10 s is 0.5e9 / 1e10 × 100 = 5
// %. A counter that went backwards gives 0 rather than a wrapped unsigned difference.
Row rowBetween (const std::string& name, const Snapshot& a, const Snapshot& b)
{
    Row row;
    row.name = name;
    row.seconds = millisecondsBetween (a.time, b.time) / 1000.0;
    const auto perCent = [&row] (std::uint64_t before, std::uint64_t after)
    { return after >= before ? (double) (after - before) / (row.seconds * 1.0e9) * 100.0 : 0.0; };
    const auto perSecond = [&row] (std::uint64_t before, std::uint64_t after)
    { return after >= before ? (double) (after - before) / row.seconds : 0.0; };

    row.process = perCent (a.processNs, b.processNs);
    row.message = perCent (a.message.cpuNs, b.message.cpuNs);
    // The Kinora timer figures count only when that thread was known in both snapshots. Otherwise
    // its columns read 0.
    row.timer = a.timer.valid && b.timer.valid ? perCent (a.timer.cpuNs, b.timer.cpuNs) : 0.0;
    row.hostTimer = perCent (a.hostTimer.cpuNs, b.hostTimer.cpuNs);
    row.hostTimerWakeups = perSecond (a.hostTimer.voluntarySwitches, b.hostTimer.voluntarySwitches);
    row.audio = perCent (a.audio.cpuNs, b.audio.cpuNs);
    row.peerAudio = perCent (a.peerAudio.cpuNs, b.peerAudio.cpuNs);
    row.xServer = perCent (a.xServerNs, b.xServerNs);
    row.repaints = perSecond (a.screen.repaints, b.screen.repaints);
    // pixels per second divided by 1e6, so 3,000,000 damaged pixels a second prints as 3.00.
    row.megapixels = perSecond (a.screen.pixels, b.screen.pixels) / 1.0e6;
    row.messageWakeups = perSecond (a.message.voluntarySwitches, b.message.voluntarySwitches);
    row.timerWakeups = a.timer.valid && b.timer.valid ? perSecond (a.timer.voluntarySwitches, b.timer.voluntarySwitches) : 0.0;
    return row;
}

// One plug-in editor in a window of the host's, placed where it asks to be.
struct EditorWindow
{
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    // The X window id of the editor's peer, or 0 when there is none. setShown, iconify and restore
    // act on it.
    unsigned long window = 0;
    juce::Rectangle<int> bounds;
};

// The result of one editor request. constructMs runs from the request to the window being shown.
// fullPaintMs runs from the request to the first full paint that ScreenWatch saw, and stays empty
// if none came within the capture wait.
struct Opening
{
    bool opened = false;
    Clock::time_point asked, shown;
    double constructMs = 0.0;
    std::optional<double> fullPaintMs;
    bool watched = false;
    int forks = 0;
};

// Holds the two plug-ins, their paced audio threads and the watched screen for one run. run()
// drives a fixed sequence of cases, each appending a Row through measure(). report() then prints
// the rows, the openings and differences between named rows.
class EditorCostRun
{
public:
    explicit EditorCostRun (const Options& optionsToUse) : options (optionsToUse) {}

    int run();

private:
    bool load();
    Snapshot take() const;
    const Row& measure (const std::string& name, double seconds);
    void settle() const { sleepFor (options.settleSeconds); }
    void setPlay (bool on);
    Opening open (const std::string& name, juce::AudioPluginInstance& instance, EditorWindow& slot);
    void savePicture (const std::string& name, const ScreenWatch::FullPaint& paint) const;
    // Keeps the opening under its name, in call order, for the openings table.
    const Opening& openNamed (const std::string& name, juce::AudioPluginInstance& instance, EditorWindow& slot)
    {
        namedOpenings.push_back ({ name, open (name, instance, slot) });
        return namedOpenings.back().second;
    }
    void close (EditorWindow& slot);
    void measureEmptyWindow (juce::Rectangle<int> bounds);
    void setShown (EditorWindow& slot, bool shown);
    void findKinoraTimerThread();
    void report (const TaskCounters& faultsBefore, const TaskCounters& faultsAfter,
                 double faultSeconds, const TaskCounters& idleFaultsBefore, const TaskCounters& idleFaultsAfter,
                 double idleFaultSeconds) const;

    // Held by reference, so the Options must outlive the run.
    const Options& options;
    ScreenWatch screen;
    int xServerPid = 0;
    // Stays 0 until found, and take() then leaves the timer counters at their defaults.
    int kinoraTimerTid = 0;
    // The host's own timer threads, recorded before any plug-in loads. findKinoraTimerThread skips
    // them.
    std::vector<int> hostTimerThreads;
    std::unique_ptr<juce::AudioPluginInstance> kinora, dragonfly;
    std::unique_ptr<PacedAudio> kinoraAudio, dragonflyAudio;
    // Null when the parameter was not found, and setPlay then does nothing.
    juce::AudioProcessorParameter* play = nullptr;
    std::vector<Row> rows;
    std::vector<std::pair<std::string, Opening>> namedOpenings;
};

// The main thread is read as the message thread, the task whose id is the process id. All host
// timer threads are summed into one figure. Both PacedAudio objects are dereferenced, so take()
// needs load() to have succeeded.
Snapshot EditorCostRun::take() const
{
    Snapshot s;
    s.time = Clock::now();
    s.processNs = ownProcessCpuNs();
    s.xServerNs = xServerPid > 0 ? processCpuNs (xServerPid) : 0;
    s.message = readTask (getpid(), getpid());
    if (kinoraTimerTid > 0)
        s.timer = readTask (getpid(), kinoraTimerTid);
    for (const auto tid : hostTimerThreads)
    {
        const auto t = readTask (getpid(), tid);
        s.hostTimer.cpuNs += t.cpuNs;
        s.hostTimer.voluntarySwitches += t.voluntarySwitches;
    }
    s.audio = readTask (getpid(), kinoraAudio->threadId());
    s.peerAudio = readTask (getpid(), dragonflyAudio->threadId());
    s.screen = screen.totals();
    return s;
}

// Blocks the calling thread for the whole window, so nothing else in run() happens during a case.
// The row averages the span between the two snapshots.
const Row& EditorCostRun::measure (const std::string& name, double seconds)
{
    std::fprintf (stderr, "  measuring: %s (%.0f s)\n", name.c_str(), seconds);
    const auto before = take();
    sleepFor (seconds);
    rows.push_back (rowBetween (name, before, take()));
    return rows.back();
}

// The value is set on the message thread with host notification, and it is either 1 or 0.
void EditorCostRun::setPlay (bool on)
{
    if (play == nullptr)
        return;
    onMessageThread ([this, on] { play->setValueNotifyingHost (on ? 1.0f : 0.0f); });
}

// The editor is created, placed at (40, 40), put on the desktop and shown in a single
// message-thread call, which returns before this thread goes on. The watch for a full paint starts
// in that same call, before the editor's first paint can run. Forks are counted over the whole
// call and the capture wait.
Opening EditorCostRun::open (const std::string& name, juce::AudioPluginInstance& instance, EditorWindow& slot)
{
    Opening opening;
    const auto forksBefore = forkCount.load();

    onMessageThread ([&]
    {
        opening.asked = Clock::now();
        slot.editor.reset (instance.createEditorIfNeeded());
        // No editor: opened stays false, and the caller gets an opening with no times.
        if (slot.editor == nullptr)
            return;

        slot.editor->setTopLeftPosition (40, 40);
        slot.editor->addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        slot.editor->setVisible (true);
        installQuietXErrorHandler();
        opening.shown = Clock::now();
        if (auto* peer = slot.editor->getPeer())
            slot.window = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
        slot.bounds = slot.editor->getScreenBounds();
        opening.opened = true;
        // Still on the message thread: the plug-in has made its window but paints only once the
        // message loop runs again.
        opening.watched = screen.watchForFullPaint (slot.window, opening.asked);
    });

    if (opening.opened && ! opening.watched)
        std::fprintf (stderr, "No window of the plug-in's own was found in the host's window.\n");
    sleepFor (paintCaptureSeconds);
    const auto paint = screen.takeFullPaint();
    opening.forks = forkCount.load() - forksBefore;
    // forks is filled even for a failed opening, but the times are not.
    if (! opening.opened)
        return opening;

    opening.constructMs = millisecondsBetween (opening.asked, opening.shown);
    if (paint)
    {
        // Counted from the request, so it includes the constructMs span.
        opening.fullPaintMs = millisecondsBetween (opening.asked, paint->time);
        savePicture (name, *paint);
    }
    return opening;
}

// Writes the captured paint as a PNG only when a pictures folder is set and pixels were captured.
// The pixels are row-major, width × height. Each is an ARGB value given to juce::Colour, so the
// pixel at (x, y) is pixels[y × width + x].
void EditorCostRun::savePicture (const std::string& name, const ScreenWatch::FullPaint& paint) const
{
    if (options.picturesFolder == juce::File() || paint.pixels.empty())
        return;

    juce::Image image (juce::Image::ARGB, paint.width, paint.height, false);
    for (int y = 0; y < paint.height; ++y)
        for (int x = 0; x < paint.width; ++x)
            image.setPixelAt (x, y, juce::Colour (paint.pixels[(size_t) y * (size_t) paint.width + (size_t) x]));

    options.picturesFolder.createDirectory();
    // The name is made legal first and its spaces then become hyphens. Any file already there is
    // deleted before the new one is written.
    auto fileName = juce::File::createLegalFileName (options.displayLabel + " " + juce::String (name) + " first full paint.png");
    auto file = options.picturesFolder.getChildFile (fileName.replaceCharacter (' ', '-'));
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (out.openedOk())
        png.writeImageToStream (image, out);
}

// The editor leaves the desktop before it is destroyed, both on the message thread. The window id
// is cleared on this thread only after that call returns.
void EditorCostRun::close (EditorWindow& slot)
{
    onMessageThread ([&slot]
    {
        if (slot.editor != nullptr)
        {
            slot.editor->removeFromDesktop();
            slot.editor.reset();
        }
        installQuietXErrorHandler();
    });
    slot.window = 0;
}

// Polls the X server every 10 ms until the window's viewability matches shown. After 5 s it prints
// the state and returns, and the caller measures anyway.
void EditorCostRun::setShown (EditorWindow& slot, bool shown)
{
    onMessageThread ([&slot, shown]
    {
        if (slot.editor != nullptr)
            slot.editor->setVisible (shown);
        flushHostConnection();
    });

    // The case is measured only once the X server shows the window as asked.
    const auto deadline = Clock::now() + std::chrono::seconds (5);
    while (ScreenWatch::isViewable (slot.window) != shown)
    {
        if (Clock::now() > deadline)
        {
            std::fprintf (stderr, "The host's window is still %s.\n", shown ? "unmapped" : "mapped");
            return;
        }
        sleepFor (0.01);
    }
}

// Adds two control rows: an opaque black window at the editor's bounds, shown and then hidden,
// with Kinora Vastel idle. The window is destroyed on the message thread at the end.
void EditorCostRun::measureEmptyWindow (juce::Rectangle<int> bounds)
{
    struct EmptyWindow : juce::Component
    {
        EmptyWindow() { setOpaque (true); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };

    std::unique_ptr<EmptyWindow> window;
    unsigned long handle = 0;
    onMessageThread ([&]
    {
        window = std::make_unique<EmptyWindow>();
        window->setBounds (bounds);
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        window->setVisible (true);
        flushHostConnection();
        if (auto* peer = window->getPeer())
            handle = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    });

    const auto waitFor = [handle] (bool shown)
    {
        const auto deadline = Clock::now() + std::chrono::seconds (5);
        // With no handle the wait ends at once. Otherwise it ends on a match or after 5 s,
        // whichever comes first.
        while (handle != 0 && ScreenWatch::isViewable (handle) != shown && Clock::now() < deadline)
            sleepFor (0.01);
    };

    waitFor (true);
    settle();
    measure ("Control: an empty JUCE window of the editor's size, idle", options.windowSeconds);
    onMessageThread ([&]
    {
        window->setVisible (false);
        flushHostConnection();
    });
    waitFor (false);
    settle();
    measure ("Control: the same window hidden, idle", options.windowSeconds);
    onMessageThread ([&]
    {
        window->removeFromDesktop();
        window.reset();
        installQuietXErrorHandler();
    });
}

// Takes a timer thread that is not among the host's. If several are new, the last one listed wins.
// Once a thread is found, later calls do nothing.
void EditorCostRun::findKinoraTimerThread()
{
    if (kinoraTimerTid > 0)
        return;
    for (const auto tid : threadsNamed (hostTimerThreadName))
        if (std::find (hostTimerThreads.begin(), hostTimerThreads.end(), tid) == hostTimerThreads.end())
            kinoraTimerTid = tid;
}

// The order matters. The host's timer thread is started and recorded before Kinora Vastel loads,
// because otherwise the two threads of the same name could not be told apart. On success both
// audio threads are running when load() returns.
bool EditorCostRun::load()
{
    // The host's own JUCE timer thread runs before any plug-in loads; the one that appears after is
    // Kinora Vastel's (each plug-in carries its own JUCE).
    onMessageThread ([] { startHostTimerThread(); });
    // Waits up to 100 × 10 ms, which is 1 s, for the host's timer thread to appear.
    for (int i = 0; i < 100 && threadsNamed (hostTimerThreadName).empty(); ++i)
        sleepFor (0.01);
    hostTimerThreads = threadsNamed (hostTimerThreadName);

    juce::String error;
    kinora = onMessageThread ([&error] { return loadPeer (Peer::kinoraWelcome, sampleRate, blockSize, error); });
    if (kinora == nullptr)
    {
        std::fprintf (stderr, "Kinora Vastel: %s\n", error.toRawUTF8());
        return false;
    }
    dragonfly = onMessageThread ([&error] { return loadPeer (Peer::dragonflyHall, sampleRate, blockSize, error); });
    if (dragonfly == nullptr)
    {
        std::fprintf (stderr, "Dragonfly Hall: %s\n", error.toRawUTF8());
        return false;
    }

    // Gives a timer thread started by the plug-in 0.2 s to appear. run() searches again after the
    // first editor opens.
    sleepFor (0.2);
    findKinoraTimerThread();

    play = findKinoraParameter (*kinora, "timelineplay");
    if (play == nullptr)
        std::fprintf (stderr, "Kinora Vastel's Play parameter was not found: the Play cases stay out.\n");
    else if (play->getValue() < 0.5f)
        std::fprintf (stderr, "The welcome preset did not start Play.\n");

    // The audio threads start only after both plug-ins have loaded, so every case runs with both
    // paced.
    kinoraAudio = std::make_unique<PacedAudio> (*kinora, "kv audio", sampleRate, blockSize, 1);
    dragonflyAudio = std::make_unique<PacedAudio> (*dragonfly, "dragonfly audio", sampleRate, blockSize, 2);
    kinoraAudio->start();
    dragonflyAudio->start();
    return true;
}

// The sequence is fixed, and its order decides what each difference in report() compares. Any
// failure before the first editor returns 1. Later openings that fail are only recorded.
int EditorCostRun::run()
{
    // countFork is registered as the prepare handler, so it runs in the forking thread before each
    // fork.
    pthread_atfork (countFork, nullptr, nullptr);

    if (! screen.start())
    {
        std::fprintf (stderr, "The display has no DAMAGE extension, or there is no display.\n");
        return 1;
    }

    const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    // A positive KV_XSERVER_PID overrides the search by display name. If neither gives a pid,
    // xServerNs stays 0 and so does the X server column.
    xServerPid = juce::SystemStats::getEnvironmentVariable ("KV_XSERVER_PID", {}).getIntValue();
    if (xServerPid <= 0)
        xServerPid = findXServerPid (display.toStdString());

    if (! load())
        return 1;

    const bool hasGlx = ScreenWatch::displayHasExtension ("GLX");
    const auto w = options.windowSeconds;

    settle();
    measure ("No editor, Play", w);
    setPlay (false);
    measure ("No editor, 15 s after Play stops", afterStopSeconds);
    settle();
    // These counts bracket only the idle no-editor case and give the page-fault baseline.
    const auto idleFaultsBefore = readTask (getpid(), kinoraAudio->threadId());
    const auto idleStart = Clock::now();
    measure ("No editor, idle (Dragonfly Hall without its editor)", w);
    const auto idleFaultsAfter = readTask (getpid(), kinoraAudio->threadId());
    const auto idleFaultSeconds = millisecondsBetween (idleStart, Clock::now()) / 1000.0;

    // The first editor of the process, then its figures idle, playing, after Play, hidden, minimised.
    EditorWindow editor;
    const auto faultsBefore = readTask (getpid(), kinoraAudio->threadId());
    const auto firstAsked = Clock::now();
    const std::string firstName = "Kinora Vastel, first editor of the process";
    auto first = open (firstName, *kinora, editor);
    // Recorded as openNamed would record it, with the result kept for the check below.
    namedOpenings.push_back ({ firstName, first });
    if (! first.opened)
    {
        std::fprintf (stderr, "Kinora Vastel gave no editor.\n");
        return 1;
    }
    // Searched again in case the plug-in's timer thread started only with its first editor.
    findKinoraTimerThread();
    settle();
    measure ("Editor, idle", w);

    // Tops the fault window up to 30 s from the request. If the opening (at least 8 s), the settle
    // and the idle case took longer, there is no wait and faultSeconds exceeds 30.
    const auto faultWait = faultWindowSeconds - millisecondsBetween (firstAsked, Clock::now()) / 1000.0;
    if (faultWait > 0.0)
        sleepFor (faultWait);
    const auto faultsAfter = readTask (getpid(), kinoraAudio->threadId());
    const auto faultSeconds = millisecondsBetween (firstAsked, Clock::now()) / 1000.0;

    setPlay (true);
    settle();
    measure ("Editor, Play", w);
    setPlay (false);
    measure ("Editor, 15 s after Play stops", afterStopSeconds);

    // Play is turned on again before hiding, so both the hidden case and the minimised case run
    // with Play.
    setPlay (true);
    setShown (editor, false);
    settle();
    measure ("Editor hidden (window unmapped), Play", w);
    // The window is mapped again first, so iconify starts from a shown window.
    setShown (editor, true);

    ScreenWatch::iconify (editor.window);
    settle();
    measure ("Editor minimised, Play", w);
    ScreenWatch::restore (editor.window);
    setPlay (false);
    // Kept before close, which clears the window id. The control window takes the same place and
    // size.
    const auto editorBounds = editor.bounds;
    close (editor);
    settle();

    // JUCE's floor: the same size of window, empty, with Kinora Vastel idle and no editor.
    measureEmptyWindow (editorBounds);
    settle();

    // Opens and closes at once with no measurement. It adds only an openings-table entry for a
    // later editor.
    openNamed ("Kinora Vastel, a later editor", *kinora, editor);
    close (editor);

    if (hasGlx)
    {
        // Set with overwrite in this process's environment before the opening, and removed after
        // close, so later openings do not see it.
        setenv (softwareGlVariable, "1", 1);
        openNamed ("Kinora Vastel, eye kept on software GL", *kinora, editor);
        settle();
        measure ("Eye kept on software GL, idle", w);
        setPlay (true);
        settle();
        measure ("Eye kept on software GL, Play", w);
        setShown (editor, false);
        settle();
        measure ("Eye kept on software GL, hidden, Play", w);
        setPlay (false);
        close (editor);
        unsetenv (softwareGlVariable);
        settle();
    }

    // A user's first opening shows the tutorial, with its animations.
    setTutorialShown (false);
    sleepFor (2.0);
    openNamed ("Kinora Vastel, the tutorial shown (a first run)", *kinora, editor);
    close (editor);
    setTutorialShown (true);
    settle();

    // Dragonfly Hall draws with OpenGL: without GLX its editor cannot open (and takes the process down).
    EditorWindow peerEditor;
    // Measured only if the editor opened. Otherwise its row is missing and report() skips the
    // difference that needs it.
    if (hasGlx && openNamed ("Dragonfly Hall", *dragonfly, peerEditor).opened)
    {
        settle();
        measure ("Dragonfly Hall editor (Kinora Vastel idle, no editor)", w);
        close (peerEditor);
    }

    // The audio threads stop before the report, so the late and processed block counts are final.
    kinoraAudio->stop();
    dragonflyAudio->stop();
    report (faultsBefore, faultsAfter, faultSeconds, idleFaultsBefore, idleFaultsAfter, idleFaultSeconds);

    // The plug-ins are destroyed on the message thread, after their audio threads have stopped.
    onMessageThread ([this]
    {
        kinora.reset();
        dragonfly.reset();
    });
    screen.stop();
    return 0;
}

// Prints a markdown table of the rows, a table of the openings, the page-fault and late-block
// lines, and two lists of differences between named rows. A difference is printed only when both
// of its rows exist. Cases left out for want of GLX, an editor or a Play parameter therefore drop
// out without a line.
void EditorCostRun::report (const TaskCounters& faultsBefore, const TaskCounters& faultsAfter,
                            double faultSeconds, const TaskCounters& idleFaultsBefore, const TaskCounters& idleFaultsAfter,
                            double idleFaultSeconds) const
{
    const auto label = options.displayLabel.isNotEmpty() ? options.displayLabel.toStdString() : std::string ("this display");
    std::printf ("\n### Editor cost on %s (48 kHz / 512, noise in, Kinora Vastel with the welcome preset, "
                 "Dragonfly Hall beside it)\n\n", label.c_str());
    std::printf ("| Case | Process %% | Message thread %% | Timer thread %% | Host timer thread %% | Audio thread %% | X server %% | "
                 "Repaints/s | Mpixel/s | Message wake-ups/s | Timer wake-ups/s | Host timer wake-ups/s | Dragonfly audio %% |\n");
    std::printf ("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& r : rows)
        std::printf ("| %s | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.2f | %.0f | %.0f | %.0f | %.1f |\n", r.name.c_str(),
                     r.process, r.message, r.timer, r.hostTimer, r.audio, r.xServer, r.repaints, r.megapixels,
                     r.messageWakeups, r.timerWakeups, r.hostTimerWakeups, r.peerAudio);

    std::printf ("\n| Opening | Open call (ms) | First full paint (ms) | Child processes started |\n");
    std::printf ("|---|---|---|---|\n");
    // An opening whose full paint was not caught within the capture wait prints "not reached".
    const auto ms = [] (const std::optional<double>& v) { return v ? juce::String (juce::roundToInt (*v)) : juce::String ("not reached"); };
    for (const auto& [name, o] : namedOpenings)
        std::printf ("| %s | %s | %s | %d |\n", name.c_str(), o.opened ? juce::String (juce::roundToInt (o.constructMs)).toRawUTF8() : "no editor",
                     ms (o.fullPaintMs).toRawUTF8(), o.forks);

    // Fault counters are cumulative per thread, so each figure is a difference over its own
    // window: the fault window from the first editor request, and the idle case before it.
    std::printf ("\nKinora Vastel's audio thread: %llu minor and %llu major page faults in the %.0f s after the first "
                 "editor was asked for; %llu and %llu in %.0f s idle before, without an editor.\n",
                 (unsigned long long) (faultsAfter.minorFaults - faultsBefore.minorFaults),
                 (unsigned long long) (faultsAfter.majorFaults - faultsBefore.majorFaults), faultSeconds,
                 (unsigned long long) (idleFaultsAfter.minorFaults - idleFaultsBefore.minorFaults),
                 (unsigned long long) (idleFaultsAfter.majorFaults - idleFaultsBefore.majorFaults), idleFaultSeconds);
    std::printf ("Late audio blocks: Kinora Vastel %lld of %lld, Dragonfly Hall %lld of %lld.\n",
                 (long long) kinoraAudio->lateBlocks(), (long long) kinoraAudio->blocksProcessed(),
                 (long long) dragonflyAudio->lateBlocks(), (long long) dragonflyAudio->blocksProcessed());
    if (kinoraTimerTid == 0)
        std::printf ("Kinora Vastel's JUCE timer thread was not found; its columns read 0.\n");

    // The targets, as differences within this run.
    const auto find = [this] (const char* name) -> const Row*
    {
        for (const auto& r : rows)
            if (r.name == name)
                return &r;
        return nullptr;
    };
    const auto* idle = find ("No editor, idle (Dragonfly Hall without its editor)");
    const auto* playing = find ("No editor, Play");
    // For example, 12.4 % with the editor and 10.1 % without prints +2.3 against a target of +2.0.
    const auto difference = [] (const char* what, const Row* with, const Row* without, double target)
    {
        if (with != nullptr && without != nullptr)
            std::printf ("- %s: %+.1f %% of a core (target %+.1f)\n", what, with->process - without->process, target);
    };
    std::printf ("\nDifferences in process CPU, this run:\n");
    difference ("Idle editor over no editor", find ("Editor, idle"), idle, 2.0);
    difference ("Editor with Play over Play without an editor", find ("Editor, Play"), playing, 10.0);
    difference ("Editor 15 s after Play stops over no editor then", find ("Editor, 15 s after Play stops"),
                find ("No editor, 15 s after Play stops"), 2.0);
    difference ("Hidden editor over Play without an editor", find ("Editor hidden (window unmapped), Play"), playing, 1.0);
    difference ("Minimised editor over Play without an editor", find ("Editor minimised, Play"), playing, 1.0);
    difference ("Eye on software GL, idle, over no editor", find ("Eye kept on software GL, idle"), idle, 2.0);
    difference ("Dragonfly Hall's editor over none", find ("Dragonfly Hall editor (Kinora Vastel idle, no editor)"), idle, 0.0);
    if (const auto* e = find ("Editor, idle"))
        std::printf ("- X server with the idle editor: %.1f %% (target 0.5)\n", e->xServer);

    // The same differences over the threads that serve a window, which the audio threads' swings
    // do not reach.
    const auto ownDifference = [] (const char* what, const Row* with, const Row* without)
    {
        if (with != nullptr && without != nullptr)
            std::printf ("- %s: %+.1f %% of a core\n", what, with->ownThreads() - without->ownThreads());
    };
    std::printf ("\nDifferences in the threads that serve a window (message, both JUCE timer threads, X server), this run:\n");
    ownDifference ("Idle editor over no editor", find ("Editor, idle"), idle);
    ownDifference ("Editor with Play over Play without an editor", find ("Editor, Play"), playing);
    ownDifference ("Hidden editor over Play without an editor", find ("Editor hidden (window unmapped), Play"), playing);
    ownDifference ("Minimised editor over Play without an editor", find ("Editor minimised, Play"), playing);
    const auto* control = find ("Control: an empty JUCE window of the editor's size, idle");
    const auto* controlHidden = find ("Control: the same window hidden, idle");
    ownDifference ("An empty JUCE window over no editor", control, idle);
    ownDifference ("The empty JUCE window hidden over no editor", controlHidden, idle);
    ownDifference ("Idle editor over the empty JUCE window", find ("Editor, idle"), control);
    ownDifference ("Hidden editor (Play) over the hidden empty window (idle)", find ("Editor hidden (window unmapped), Play"), controlHidden);
}
} // namespace

// Runs one whole sequence per call. It returns 0 on completion, and 1 when the screen watch, the
// loading or the first editor fails.
int runEditorCost (const Options& options)
{
    EditorCostRun run (options);
    return run.run();
}

} // namespace hostbench
