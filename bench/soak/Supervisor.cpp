/*
 * Runs the soak: it starts a virtual X display with a window manager, then runs the program's
 * "session" mode again and again as a child process until the requested minutes are used up. It
 * writes a Markdown report to report.md and to stdout. Each session writes a figures file and a
 * log into the output folder; runOneSession polls the child, reads those files to judge progress
 * and turns the end into a SessionEnd. report adds all sessions' figures together and formats
 * tables of crashes, block times, memory and state round-trip counts. The interrupted flag, set by
 * the SIGINT and SIGTERM handler, stops both the session loop and the run loop.
 */
#include "Supervisor.h"

#include "SoakFigures.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace soak
{

namespace
{
using Clock = std::chrono::steady_clock;

// A session whose user has shown no progress for this long, or whose figures have not been
// written for this long, has hung.
constexpr double hangSeconds = 180.0;
// Also the grace period: before a session has run this long it is never judged stalled.
constexpr double staleFiguresSeconds = 60.0;
// Less time than this left: no new session.
constexpr double shortestSession = 30.0;

// Written from a signal handler, hence volatile sig_atomic_t; the handler does nothing but set it.
volatile sig_atomic_t interrupted = 0;
void onInterrupt (int) { interrupted = 1; }

double secondsSince (Clock::time_point t) { return std::chrono::duration<double> (Clock::now() - t).count(); }

// Starts a program with its arguments and extra environment; stdout and stderr go to `log` when
// given. -1 on failure.
pid_t start (const std::vector<std::string>& arguments, const std::vector<std::string>& environment, const std::string& log,
             int keepFd = -1)
{
    // The parent gets the child's pid, or -1 when fork fails, and returns at once; everything
    // below runs only in the child.
    const auto pid = fork();
    if (pid != 0)
        return pid;

    for (const auto& e : environment)
        putenv (strdup (e.c_str()));
    if (! log.empty())
    {
        // Appending lets several writers share one file, such as gdb's two looks at a hung
        // session.
        const auto fd = open (log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0)
        {
            dup2 (fd, 1);
            dup2 (fd, 2);
            close (fd);
        }
    }
    else
    {
        const auto fd = open ("/dev/null", O_WRONLY);
        dup2 (fd, 1);
        dup2 (fd, 2);
    }
    // Only the descriptor asked for stays open.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd)
            close (fd);

    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    // execvp searches PATH, so tools such as gdb and Xvfb are named without a folder.
    execvp (argv[0], argv.data());
    // Only reached when exec failed; the parent then sees exit code 127. _exit skips the exit
    // handlers and stdio buffers copied from the parent.
    _exit (127);
}

// Asks politely with SIGTERM, then polls 50 times 100 ms apart (about 5 s) before SIGKILL. Either
// way waitpid reaps the child, so none is left behind as a zombie.
void stop (pid_t pid)
{
    if (pid <= 0)
        return;
    kill (pid, SIGTERM);
    for (int i = 0; i < 50; ++i)
    {
        if (waitpid (pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    kill (pid, SIGKILL);
    waitpid (pid, nullptr, 0);
}

// Every thread's stack of a running process, as gdb prints them, appended to `file`; false when gdb
// could not be run or did not finish within a minute.
bool appendThreadStacks (pid_t pid, const juce::File& file)
{
    // gdb attaches to the running process and prints up to 40 frames of every thread; start
    // appends its output to `file`.
    const auto gdb = start ({ "gdb", "-p", std::to_string (pid), "-batch", "-nx", "-ex", "set pagination off", "-ex",
                              "thread apply all bt 40" },
                            {}, file.getFullPathName().toStdString());
    if (gdb <= 0)
        return false;
    // 600 polls 100 ms apart make the one-minute limit; only a clean exit of gdb counts as
    // success.
    for (int i = 0; i < 600; ++i)
    {
        int status = 0;
        if (waitpid (gdb, &status, WNOHANG) == gdb)
            return WIFEXITED (status) && WEXITSTATUS (status) == 0;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    kill (gdb, SIGKILL);
    waitpid (gdb, nullptr, 0);
    return false;
}

// Owns the X server and the window manager; open must succeed before `name` is used, and the
// destructor stops the window manager before its server.
struct Display
{
    pid_t server = -1, windowManager = -1;
    std::string name;

    bool open (const juce::File& folder)
    {
        int fds[2];
        if (pipe (fds) != 0)
            return false;
        // With -displayfd, Xvfb picks a free display number and writes it to that descriptor;
        // passing the pipe's write end as keepFd keeps it open through the child's close loop.
        server = start ({ "Xvfb", "-displayfd", std::to_string (fds[1]), "-screen", "0", "1920x1200x24", "-nolisten", "tcp" }, {},
                        folder.getChildFile ("xvfb.log").getFullPathName().toStdString(), fds[1]);
        // The parent closes its write end so the read below sees end-of-file if Xvfb dies without
        // writing.
        close (fds[1]);

        std::string number;
        char c = 0;
        // Blocks until Xvfb has written its number: "99\n" gives the name ":99".
        while (read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close (fds[0]);
        if (server <= 0 || number.empty())
            return false;
        name = ":" + number;

        windowManager = start ({ "matchbox-window-manager", "-use_titlebar", "no" }, { "DISPLAY=" + name }, {});
        // The pause comes before the first session opens windows on this display.
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        return windowManager > 0;
    }

    ~Display()
    {
        stop (windowManager);
        stop (server);
    }
};

// At most one of crashed, hung and failed is set; none is set when the session ran to its end or
// was stopped by the user.
struct SessionEnd
{
    int number = 0;
    double seconds = 0.0;
    std::string how; // "ended", "exit code N", "signal N (name)", "hung"
    bool crashed = false, hung = false, failed = false;
    Figures figures;
    // False when the figures file is missing or does not parse; `figures` then keeps its defaults.
    bool hasFigures = false;
    std::string logTail;
    // A hung session's threads, as gdb saw them before it was ended.
    std::string threadStacks;
    std::vector<std::string> sanitizerReports;
};

std::string readText (const juce::File& file) { return file.loadFileAsString().toStdString(); }

std::string tail (const juce::File& log, int lines)
{
    juce::StringArray all;
    all.addLines (log.loadFileAsString());
    all.removeEmptyStrings();
    const auto from = juce::jmax (0, all.size() - lines);
    juce::String text;
    for (int i = from; i < all.size(); ++i)
        text << "    " << all[i] << "\n";
    return text.toStdString();
}

// The first field of /proc/loadavg is the one-minute load average; 0 when it cannot be read.
double loadAverage()
{
    double load = 0.0;
    if (auto* f = std::fopen ("/proc/loadavg", "r"))
    {
        if (std::fscanf (f, "%lf", &load) != 1)
            load = 0.0;
        std::fclose (f);
    }
    return load;
}

SessionEnd runOneSession (const SoakOptions& options, const Display& display, int number, double seconds)
{
    SessionEnd end;
    end.number = number;
    const auto folder = options.outputFolder;
    // These per-session files are deleted first so files left by an earlier session with the same
    // number are not read as this one's.
    const auto figures = folder.getChildFile ("session-" + juce::String (number) + ".figures");
    const auto log = folder.getChildFile ("session-" + juce::String (number) + ".log");
    figures.deleteFile();
    log.deleteFile();
    // One home folder, made by runSoak, serves every session of a run, so settings written there
    // carry from one session to the next.
    const auto home = folder.getChildFile ("home");

    std::vector<std::string> environment { "DISPLAY=" + display.name, "HOME=" + home.getFullPathName().toStdString(),
                                           "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName().toStdString() };
    // An AddressSanitizer report ends the session with a signal, so it counts as a crash; an
    // UndefinedBehaviorSanitizer report is counted from the log.
    if (getenv ("ASAN_OPTIONS") == nullptr)
        environment.push_back ("ASAN_OPTIONS=abort_on_error=1:detect_leaks=0");
    // Each sanitizer option is set only when the supervisor's own environment lacks it, so
    // settings given there reach the child unchanged.
    if (getenv ("UBSAN_OPTIONS") == nullptr)
        environment.push_back ("UBSAN_OPTIONS=print_stacktrace=1");
    // With KV_SOAK_PRELOAD naming scripts/allocation-trace.cpp built as a shared object, each session
    // logs its allocations of 1 MiB or more beside its figures (scripts/allocation-trace.py reads it).
    if (const auto* preload = getenv ("KV_SOAK_PRELOAD"); preload != nullptr && *preload != 0)
    {
        environment.push_back (std::string ("LD_PRELOAD=") + preload);
        environment.push_back ("KV_ALLOCATION_TRACE=" + folder.getChildFile ("session-" + juce::String (number) + ".allocations").getFullPathName().toStdString());
    }

    const auto started = Clock::now();
    // The seed changes with the session number: seed 5 gives session 2 the seed 5 + 2 × 7919 =
    // 15843. Sessions then differ, while the same seed repeats a whole run.
    const auto pid = start ({ options.program.getFullPathName().toStdString(), "session", "--seconds", std::to_string (seconds), "--figures",
                              figures.getFullPathName().toStdString(), "--pictures",
                              folder.getChildFile ("pictures").getFullPathName().toStdString(), "--rate",
                              std::to_string (options.sampleRate), "--block", std::to_string (options.blockSize), "--seed",
                              std::to_string (options.seed + (std::uint64_t) number * 7919u) },
                            environment, log.getFullPathName().toStdString());

    int status = 0;
    auto lastLook = Clock::now();
    pid_t profiler = -1;
    // Polls the child every 250 ms until it exits, the user interrupts, or it is judged hung.
    for (;;)
    {
        const auto done = waitpid (pid, &status, WNOHANG);
        if (done == pid)
            break;

        // The profiler starts at most once and only in the session's first minute; until then the
        // whole log is reread each pass looking for the thread's id.
        if (options.profile && profiler < 0 && secondsSince (started) < 60.0)
        {
            // The session names its audio thread in its log once the thread runs.
            juce::StringArray lines;
            lines.addLines (log.loadFileAsString());
            for (const auto& l : lines)
                if (l.startsWith ("Audio thread: "))
                    profiler = start ({ "perf", "record", "-q", "-k", "mono", "-F", "2000", "-t", l.fromFirstOccurrenceOf (": ", false, false).trim().toStdString(),
                                        "-o", folder.getChildFile ("session-" + juce::String (number) + ".perf").getFullPathName().toStdString() },
                                      {}, folder.getChildFile ("session-" + juce::String (number) + ".perf.log").getFullPathName().toStdString());
        }
        // Because `how` is set, the status is not interpreted below, so a session stopped this way
        // counts as neither a crash nor a failure.
        if (interrupted)
        {
            kill (pid, SIGTERM);
            waitpid (pid, &status, 0);
            end.how = "stopped by the user";
            break;
        }

        // The hang test runs every 10 s rather than every pass, because it reads and parses the
        // figures file.
        if (secondsSince (lastLook) >= 10.0)
        {
            lastLook = Clock::now();
            Figures now;
            // Fresh means the figures file was modified within the last 60 s.
            const bool fresh = figures.existsAsFile()
                               && (juce::Time::getCurrentTime() - figures.getLastModificationTime()).inSeconds() < staleFiguresSeconds;
            const bool known = fresh && fromText (readText (figures), now);
            // At 120 s, figures last written 70 s ago are not fresh, so the session is stalled.
            // Fresh figures with seconds 500 and lastProgress 300 show 200 s without progress,
            // more than 180, so it is also stalled. Fresh figures that do not parse never count as
            // stalled.
            const bool stalled = secondsSince (started) > staleFiguresSeconds && (! fresh || (known && now.seconds - now.lastProgress > hangSeconds));
            if (stalled)
            {
                // Every thread's stack twice, a few seconds apart (what still moves and what waits),
                // then the crash handler's stack, then the end.
                const auto stacks = folder.getChildFile ("session-" + juce::String (number) + ".hung-threads.txt");
                for (int look = 0; look < 2; ++look)
                {
                    stacks.appendText ("=== look " + juce::String (look + 1) + " at " + juce::String (secondsSince (started), 1) + " s\n");
                    if (! appendThreadStacks (pid, stacks))
                        stacks.appendText ("(gdb could not take the stacks)\n");
                    std::this_thread::sleep_for (std::chrono::seconds (3));
                }
                end.threadStacks = stacks.getFullPathName().toStdString();
                // SIGABRT gives the session the chance to print its own stack; after 5 s, SIGKILL
                // ends it regardless.
                kill (pid, SIGABRT);
                std::this_thread::sleep_for (std::chrono::seconds (5));
                kill (pid, SIGKILL);
                waitpid (pid, &status, 0);
                end.hung = true;
                end.how = fresh ? "hung (no progress for " + std::to_string ((int) hangSeconds) + " s)"
                                : "hung (figures not written for " + std::to_string ((int) staleFiguresSeconds) + " s)";
                break;
            }
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (250));
    }

    // SIGINT lets perf finish its data file before it exits; waiting for it keeps the file whole.
    if (profiler > 0)
    {
        kill (profiler, SIGINT);
        waitpid (profiler, nullptr, 0);
    }
    end.seconds = secondsSince (started);
    // The status is interpreted only when the session ended by itself rather than by interruption
    // or the hang test.
    if (end.how.empty())
    {
        // A signal covers AddressSanitizer's abort as well as real crashes.
        if (WIFSIGNALED (status))
        {
            end.crashed = true;
            end.how = "signal " + std::to_string (WTERMSIG (status)) + " (" + strsignal (WTERMSIG (status)) + ")";
        }
        else if (WIFEXITED (status) && WEXITSTATUS (status) == 0)
        {
            end.how = "ran to its end";
        }
        else
        {
            end.failed = true;
            end.how = "exit code " + std::to_string (WIFEXITED (status) ? WEXITSTATUS (status) : -1);
        }
    }
    // Written whole and then renamed into place: a file there is complete.
    end.hasFigures = figures.existsAsFile() && fromText (readText (figures), end.figures);
    // Only a session that ended badly gets its log's last 30 lines in the report.
    if (end.crashed || end.hung || end.failed)
        end.logTail = tail (log, 30);

    // Each log line containing "runtime error:" counts as one sanitizer report, whatever its end.
    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    for (const auto& l : lines)
        if (l.contains ("runtime error:"))
            end.sanitizerReports.push_back (l.trim().toStdString());
    return end;
}

std::string formatBlock (double microseconds, double blockMicroseconds)
{
    char text[96];
    std::snprintf (text, sizeof text, "%.0f µs (%.1f %%)", microseconds, 100.0 * microseconds / blockMicroseconds);
    return text;
}

std::string report (const SoakOptions& options, const std::vector<SessionEnd>& sessions, double seconds, double loadBefore,
                    double loadAfter)
{
    // Sessions without readable figures add nothing to these totals but still count among crashes,
    // hangs and failures below.
    Figures total;
    for (const auto& s : sessions)
        if (s.hasFigures)
            add (total, s.figures);

    const auto blockMicroseconds = 1.0e6 * options.blockSize / options.sampleRate;
    int crashes = 0, hangs = 0, failures = 0;
    for (const auto& s : sessions)
    {
        crashes += s.crashed ? 1 : 0;
        hangs += s.hung ? 1 : 0;
        failures += s.failed ? 1 : 0;
    }

    // Memory: the longest session, from its first sample after five minutes to its last.
    const SessionEnd* longest = nullptr;
    // Memory rows use one session only: the longest of those that recorded closed-editor memory
    // samples.
    for (const auto& s : sessions)
        if (s.hasFigures && ! s.figures.closedEditorMemory.empty() && (longest == nullptr || s.seconds > longest->seconds))
            longest = &s;

    std::ostringstream out;
    char line[512];
    // A count a session never recorded reads as 0.
    const auto count = [&total] (const char* name) { const auto i = total.counts.find (name); return i == total.counts.end() ? (std::int64_t) 0 : i->second; };

    std::snprintf (line, sizeof line, "### Soak: %.1f minutes at %.0f Hz, %d-sample blocks (%s)\n\n", seconds / 60.0, options.sampleRate,
                   options.blockSize, juce::Time::getCurrentTime().toString (true, true, false, true).toRawUTF8());
    out << line;
    std::snprintf (line, sizeof line,
                   "%d session(s); %u cores, load average %.1f at the start and %.1f at the end; audio thread %s.\n\n",
                   (int) sessions.size(), std::thread::hardware_concurrency(), loadBefore, loadAfter,
                   total.realtimePriority ? "at real-time priority (SCHED_FIFO), as a host's audio thread runs"
                                          : "at normal priority (real-time priority was refused)");
    out << line;

    out << "| Figure | This run | Target |\n|---|---|---|\n";
    std::snprintf (line, sizeof line, "| Crashes | %d (hangs %d, sessions that failed to start or run %d) | 0 |\n", crashes, hangs, failures);
    out << line;
    size_t sanitizerReports = 0;
    for (const auto& s : sessions)
        sanitizerReports += s.sanitizerReports.size();
    std::snprintf (line, sizeof line, "| Undefined-behaviour reports in the sessions' logs (sanitizer builds) | %zu | 0 |\n", sanitizerReports);
    out << line;
    double largest = 0.0, largestCpu = 0.0;
    for (const auto& w : total.worst)
        largest = std::max (largest, w.wallMicroseconds);
    for (const auto& w : total.worstCpu)
        largestCpu = std::max (largestCpu, w.cpuMicroseconds);
    std::snprintf (line, sizeof line, "| Largest block time, of the block's %.0f µs | wall clock %s; CPU time %s | ≤ 25 %% |\n", blockMicroseconds,
                   formatBlock (largest, blockMicroseconds).c_str(), formatBlock (largestCpu, blockMicroseconds).c_str());
    out << line;
    double largestSteady = 0.0;
    for (const auto& w : total.worstSteady)
        largestSteady = std::max (largestSteady, w.wallMicroseconds);
    std::snprintf (line, sizeof line,
                   "| of the blocks during which the machine held nothing up (the watchdog's real-time thread never more than 2 ms late; in blocks past a quarter, the audio thread answering its signal within 250 µs and a fixed loop on it within twice its fastest time) | wall clock %s; %lld blocks the machine held up left out | |\n",
                   formatBlock (largestSteady, blockMicroseconds).c_str(), (long long) total.heldUpBlocks);
    out << line;
    std::snprintf (line, sizeof line, "| Blocks, late blocks | %lld, %lld | |\n", (long long) total.blocks, (long long) total.lateBlocks);
    out << line;
    std::snprintf (line, sizeof line, "| NaN, inf, clipped beyond the limiter | %lld, %lld, %lld (%lld of %lld blocks checked against full scale, largest sample there %.6f) | 0 |\n",
                   (long long) total.nanSamples, (long long) total.infSamples, (long long) total.clippedSamples, (long long) total.limitedBlocks,
                   (long long) total.blocks, total.largestLimitedPeak);
    out << line;
    if (longest != nullptr)
    {
        // The first sample after five minutes and the last, of one kind.
        const auto firstAndLast = [longest] (bool atStartingSettings) -> std::pair<const MemorySample*, const MemorySample*>
        {
            const MemorySample *first = nullptr, *last = nullptr;
            for (const auto& m : longest->figures.closedEditorMemory)
            {
                if (m.atStartingSettings != atStartingSettings)
                    continue;
                // `first` becomes the first sample at or after 300 s, or stays the very first
                // sample when none reaches 300 s; `last` is the last sample of that kind. Samples
                // at 10, 290, 310 and 610 s give 310 and 610.
                if (first == nullptr || (first->atSeconds < 300.0 && m.atSeconds >= 300.0))
                    first = &m;
                last = &m;
            }
            return { first, last };
        };
        const auto [settledFrom, settledTo] = firstAndLast (true);
        // The starting-settings rows need two distinct samples of that kind.
        if (settledFrom != nullptr && settledTo != settledFrom)
        {
            std::snprintf (line, sizeof line,
                           "| Resident memory at the session's starting settings (its first state restored, automation held 6 s; editor closed, after the trim; median of 5 readings), after the first 5 minutes → end | %.1f MiB at %.0f s → %.1f MiB at %.0f s (%+.1f MiB) | within 10 MiB |\n",
                           settledFrom->trimmedMebibytes, settledFrom->atSeconds, settledTo->trimmedMebibytes, settledTo->atSeconds,
                           settledTo->trimmedMebibytes - settledFrom->trimmedMebibytes);
            out << line;
            std::snprintf (line, sizeof line, "| of it anonymous / pages of mapped files; heap in use | %.1f → %.1f MiB (%+.1f) / %.1f → %.1f MiB (%+.1f); %.1f → %.1f MiB (%+.1f) | |\n",
                           settledFrom->anonymousMebibytes, settledTo->anonymousMebibytes, settledTo->anonymousMebibytes - settledFrom->anonymousMebibytes,
                           settledFrom->fileMebibytes, settledTo->fileMebibytes, settledTo->fileMebibytes - settledFrom->fileMebibytes,
                           settledFrom->heapMebibytes, settledTo->heapMebibytes, settledTo->heapMebibytes - settledFrom->heapMebibytes);
            out << line;
        }
        const auto& from = *firstAndLast (false).first;
        const auto& to = *firstAndLast (false).second;
        std::snprintf (line, sizeof line,
                       "| Resident memory at the settings the session had reached (editor closed, after the allocator's trim; median of 5 readings), after the first 5 minutes → end | %.1f MiB at %.0f s → %.1f MiB at %.0f s (%+.1f MiB) | |\n",
                       from.trimmedMebibytes, from.atSeconds, to.trimmedMebibytes, to.atSeconds, to.trimmedMebibytes - from.trimmedMebibytes);
        out << line;
        std::snprintf (line, sizeof line, "| of it anonymous (heaps, stacks, buffers) / pages of mapped files | %.1f → %.1f MiB (%+.1f) / %.1f → %.1f MiB (%+.1f) | |\n",
                       from.anonymousMebibytes, to.anonymousMebibytes, to.anonymousMebibytes - from.anonymousMebibytes, from.fileMebibytes,
                       to.fileMebibytes, to.fileMebibytes - from.fileMebibytes);
        out << line;
        std::snprintf (line, sizeof line, "| Resident as found before the trim, the same two moments; largest at any time | %.1f → %.1f MiB (%+.1f MiB); largest %.1f MiB | |\n",
                       from.mebibytes, to.mebibytes, to.mebibytes - from.mebibytes, longest->figures.largestMebibytes);
        out << line;
        std::snprintf (line, sizeof line, "| Heap in use (allocated, not freed), the same two moments | %.1f MiB → %.1f MiB (%+.1f MiB) | |\n",
                       from.heapMebibytes, to.heapMebibytes, to.heapMebibytes - from.heapMebibytes);
        out << line;
    }
    std::snprintf (line, sizeof line, "| States not byte-identical after save → restore → save | %lld of %lld | 0 |\n",
                   (long long) count ("states not byte-identical after save, restore, save"), (long long) count ("states saved, restored and saved again"));
    out << line;
    std::snprintf (line, sizeof line,
                   "| Presets saved and read back with different values | %lld of %lld saved (file against the state it saved), %lld of %lld read back (state against the file) | 0 |\n",
                   (long long) count ("saved preset files unlike the state they saved"), (long long) count ("presets saved"),
                   (long long) count ("saved presets read back with other values"), (long long) count ("saved presets read back"));
    out << line;

    if (longest != nullptr)
    {
        out << "\nMemory with the editor closed, at the start of a round of the longest session (about every five minutes):\n\n"
               "| At | Settings | Resident as found | Resident after the trim | anonymous | mapped files | Heap in use |\n|---|---|---|---|---|---|---|\n";
        // Every starting-settings sample is listed, but of the reached-settings samples only the
        // first in each 300 s span and the last two overall. A sample shown at 310 s sets the mark
        // to 600, so one at 450 s is skipped and one at 605 s is shown.
        double nextMark = 0.0;
        const auto& samples = longest->figures.closedEditorMemory;
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const auto& m = samples[i];
            if (! m.atStartingSettings)
            {
                if (m.atSeconds < nextMark && i + 2 < samples.size())
                    continue;
                nextMark = (std::floor (m.atSeconds / 300.0) + 1.0) * 300.0;
            }
            std::snprintf (line, sizeof line, "| %.0f s | %s | %.1f MiB | %.1f MiB | %.1f MiB | %.1f MiB | %.1f MiB |\n", m.atSeconds,
                           m.atStartingSettings ? "starting" : "reached", m.mebibytes,
                           m.trimmedMebibytes, m.anonymousMebibytes, m.fileMebibytes, m.heapMebibytes);
            out << line;
        }
    }

    out << "\nBlock times (wall clock of each `processBlock` call through the host, and the audio thread's CPU time in it):\n\n";
    out << "| | Median | 99 % | 99.9 % | 99.99 % | Largest |\n|---|---|---|---|---|---|\n";
    for (const auto* which : { "wall", "cpu" })
    {
        // Percentiles come from the histogram bins, while the largest value comes from the list of
        // worst blocks.
        const auto& bins = std::string (which) == "wall" ? total.wallBins : total.cpuBins;
        double top = 0.0;
        for (const auto& w : std::string (which) == "wall" ? total.worst : total.worstCpu)
            top = std::max (top, std::string (which) == "wall" ? w.wallMicroseconds : w.cpuMicroseconds);
        out << "| " << (std::string (which) == "wall" ? "Wall clock" : "CPU time") << " | " << formatBlock (percentile (bins, 0.5), blockMicroseconds) << " | "
            << formatBlock (percentile (bins, 0.99), blockMicroseconds) << " | " << formatBlock (percentile (bins, 0.999), blockMicroseconds) << " | "
            << formatBlock (percentile (bins, 0.9999), blockMicroseconds) << " | " << formatBlock (top, blockMicroseconds) << " |\n";
    }

    out << "\n| Share of the block's duration | ≤ 2.5 % | 2.5–5 % | 5–10 % | 10–15 % | 15–20 % | 20–25 % | 25–50 % | 50–100 % | > 100 % |\n";
    out << "|---|---|---|---|---|---|---|---|---|---|\n| Blocks (wall clock) |";
    const double edges[] = { 0.025, 0.05, 0.10, 0.15, 0.20, 0.25, 0.50, 1.00, 1.0e9 };
    std::uint64_t buckets[9] = {};
    for (const auto& [bin, n] : total.wallBins)
    {
        // Each bin is placed by its upper edge as a share of the block, into the first bucket
        // whose edge the share does not exceed; the last bucket takes everything past 100 %. In a
        // 5333 µs block, an edge at 160 µs is a 0.03 share, which falls in the 2.5–5 % bucket.
        const auto share = (bin + 1) * binMicroseconds / blockMicroseconds;
        int b = 0;
        while (b < 8 && share > edges[b])
            ++b;
        buckets[b] += n;
    }
    for (auto n : buckets)
        out << " " << n << " |";
    // The three tables share their columns and differ only in which list of worst blocks fills
    // them.
    for (const auto* list : { &total.worst, &total.worstCpu, &total.worstSteady })
    {
    out << (list == &total.worst ? "\n\nThe longest blocks by wall clock"
            : list == &total.worstCpu ? "\nThe longest blocks by CPU time"
                                      : "\nThe longest blocks by wall clock that the machine held nothing up in")
        << " (with the page faults of the audio thread in the block, the times it waited or was put aside, the host's "
           "last automated switch or choice, and whether the machine held the watchdog's real-time thread up meanwhile):\n\n"
           "| At (in its session) | Wall clock | CPU time | The user was busy with | Editor | Faults minor, major | Waits, preemptions | Last switch (blocks before) | Machine held up |\n|---|---|---|---|---|---|---|---|---|\n";
    for (const auto& w : *list)
    {
        // The activity index is clamped into the Activity range before it is named, so an
        // out-of-range value still names one of the activities.
        std::snprintf (line, sizeof line, "| %.0f s | %s | %s | %s | %s | %ld, %ld | %ld, %ld | %s (%ld) | %s |\n", w.atSeconds,
                       formatBlock (w.wallMicroseconds, blockMicroseconds).c_str(), formatBlock (w.cpuMicroseconds, blockMicroseconds).c_str(),
                       nameOf ((Activity) juce::jlimit (0, (int) Activity::count - 1, w.activity)), w.editorOpen ? "open" : "closed",
                       w.minorFaults, w.majorFaults, w.voluntarySwitches, w.involuntarySwitches, w.lastSwitch.c_str(), w.blocksSinceSwitch,
                       w.machineHeldUp ? "yes" : "no");
        out << line;
    }
    }

    out << "\nWhat the sessions did:\n\n| Count | |\n|---|---|\n";
    for (const auto& [name, n] : total.counts)
        out << "| " << name << " | " << n << " |\n";

    out << "\nSessions:\n\n";
    for (const auto& s : sessions)
    {
        std::snprintf (line, sizeof line, "- session %d: %.0f s, %s\n", s.number, s.seconds, s.how.c_str());
        out << line;
        if (! s.logTail.empty())
            out << "  The end of its log:\n\n" << s.logTail << "\n";
        if (! s.threadStacks.empty())
            out << "  Every thread's stack, twice, before it was ended: " << s.threadStacks << "\n\n";
        // At most 10 reports are listed per session, though the table above counts all of them.
        for (size_t i = 0; i < s.sanitizerReports.size() && i < 10; ++i)
            out << "  - " << s.sanitizerReports[i] << "\n";
    }
    if (! total.problems.empty())
    {
        out << "\nWhat went wrong:\n\n";
        for (const auto& p : total.problems)
            out << "- " << p << "\n";
    }
    return out.str();
}
} // namespace

int runSoak (const SoakOptions& options)
{
    const auto folder = options.outputFolder;
    // Outputs of an earlier run are removed so figures, logs and pictures are never mixed with
    // this run's; report.md is simply overwritten at the end.
    folder.getChildFile ("home").deleteRecursively();
    folder.getChildFile ("pictures").deleteRecursively();
    folder.getChildFile ("mismatches").deleteRecursively();
    for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, "session-*"))
        old.deleteFile();
    folder.getChildFile ("home/.config").createDirectory();

    // The handlers only set the flag, which both the session loop and this loop check.
    signal (SIGINT, onInterrupt);
    signal (SIGTERM, onInterrupt);

    Display display;
    if (! display.open (folder))
    {
        std::fprintf (stderr, "Could not start Xvfb and matchbox-window-manager\n");
        return 1;
    }
    std::fprintf (stderr, "Soak: %.1f minutes on display %s; figures in %s\n", options.minutes, display.name.c_str(),
                  folder.getFullPathName().toRawUTF8());

    const auto loadBefore = loadAverage();
    const auto started = Clock::now();
    const auto total = options.minutes * 60.0;
    std::vector<SessionEnd> sessions;
    while (! interrupted)
    {
        const auto left = total - secondsSince (started);
        // No new session starts with less than 30 s left, except the first, which always runs for
        // at least 30 s.
        if (left < shortestSession && ! sessions.empty())
            break;
        auto end = runOneSession (options, display, (int) sessions.size() + 1, juce::jmax (left, shortestSession));
        std::fprintf (stderr, "Session %d: %.0f s, %s\n", end.number, end.seconds, end.how.c_str());
        // A failure within the first minute is taken to mean the session cannot run at all, which
        // ends the run; a later failure lets the next session start.
        const bool setupFailed = end.failed && end.seconds < 60.0;
        sessions.push_back (std::move (end));
        if (setupFailed)
        {
            std::fprintf (stderr, "The session could not run; see %s\n",
                          folder.getChildFile ("session-" + juce::String (sessions.size()) + ".log").getFullPathName().toRawUTF8());
            break;
        }
    }

    const auto text = report (options, sessions, secondsSince (started), loadBefore, loadAverage());
    folder.getChildFile ("report.md").replaceWithText (text, false, false, "\n");
    std::printf ("%s", text.c_str());

    // The exit code is 1 when any session crashed, hung or failed; a session stopped by the user
    // alone still gives 0.
    for (const auto& s : sessions)
        if (s.crashed || s.hung || s.failed)
            return 1;
    return 0;
}

} // namespace soak
