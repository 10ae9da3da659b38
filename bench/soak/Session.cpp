#include "Session.h"

#include "SessionAudio.h"
#include "SessionRecord.h"
#include "SessionUser.h"
#include "host/HostedEditor.h"
#include "host/HostedPeers.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sched.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace soak
{

namespace
{
// Writes the figures every few seconds, so a session that crashes leaves them behind.
class FiguresWriter
{
public:
    FiguresWriter (SessionRecord& r, const juce::File& f, const hostbench::PacedAudio& a) : record (r), file (f), audio (a)
    {
        thread = std::thread ([this] { run(); });
    }

    ~FiguresWriter()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
        write();
    }

    void write()
    {
        record.setLateBlocks (audio.lateBlocks());
        const auto text = toText (record.snapshot());
        const auto temporary = file.getSiblingFile (file.getFileName() + ".new");
        if (temporary.replaceWithText (text, false, false, "\n"))
            temporary.moveFileTo (file);
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> guard (lock);
        while (! stopping)
        {
            wake.wait_for (guard, std::chrono::seconds (5), [this] { return stopping; });
            if (stopping)
                break;
            guard.unlock();
            write();
            guard.lock();
        }
    }

    SessionRecord& record;
    const juce::File file;
    const hostbench::PacedAudio& audio;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
};

bool askForRealtimePriority (int tid)
{
    // As an audio card's thread runs in a host, so that other work on a shared machine waits for it.
    sched_param parameters {};
    parameters.sched_priority = 70;
    return tid > 0 && sched_setscheduler (tid, SCHED_FIFO, &parameters) == 0;
}
} // namespace

//==============================================================================
int runSession (const SessionOptions& options)
{
    initialiseXlibThreads();
    host_test::installQuietXErrorHandler();
    // The tutorial has been seen: the session is a later one.
    hostbench::setTutorialShown (true);

    const juce::ScopedJuceInitialiser_GUI juce;
    SessionRecord record (options.sampleRate, options.blockSize);
    // A host's own desktop is up long before a plug-in's editor opens: its first use (which may
    // start helper processes to ask the desktop for its theme and scale) comes before any audio.
    juce::Desktop::getInstance().getDisplays();

    juce::String error;
    host_test::HostedEditor hosted;
    hosted.plugin = hostbench::loadPeer (hostbench::Peer::kinoraWelcome, options.sampleRate, options.blockSize, error);
    if (hosted.plugin == nullptr)
    {
        std::fprintf (stderr, "Kinora Vastel did not load: %s\n", error.toRawUTF8());
        return 1;
    }

    // The session's clock in the monotonic clock's seconds, to find its moments in a profiler's record.
    timespec monotonic {};
    clock_gettime (CLOCK_MONOTONIC, &monotonic);
    std::fprintf (stderr, "Session clock 0 s is %.6f s of the monotonic clock, less %.6f s\n",
                  (double) monotonic.tv_sec + 1.0e-9 * (double) monotonic.tv_nsec, record.secondsSinceStart());

    SessionAudio audio (*hosted.plugin, record, options.sampleRate, options.blockSize, options.seed);
    record.count ("parameters automated", audio.automatedParameters());
    hostbench::PacedAudio card (*hosted.plugin, "kv audio", options.sampleRate, options.blockSize, (int) (options.seed % 1000));
    card.setHooks (audio.hooks());
    // Blocks past a quarter of their duration (the most a block may take) have the audio thread's
    // place noted every millisecond.
    BlockWatchdog watchdog (0.25e6 * options.blockSize / options.sampleRate, 1000.0);
    audio.setWatchdog (&watchdog);
    card.start();
    record.setRealtimePriority (askForRealtimePriority (card.threadId()));
    std::fprintf (stderr, "Audio thread: %d\n", card.threadId());
    watchdog.start (card.threadId());

    {
        FiguresWriter writer (record, options.figuresFile, card);
        SessionUser user (options, hosted, audio, record);
        user.run();
        card.stop();
        watchdog.stop();
    }

    hosted.close();
    return 0;
}

} // namespace soak
