// What the open editor costs while nothing moves, while the welcome path plays, while the handles
// ease back after Play, and while its window is hidden or minimised: the message thread's CPU time
// and wake-ups, the repaints the widgets ask for and the paints they get, and the timers running
// with the callbacks a second they ask for. Audio runs on a thread of its own, paced as a card paces
// it (48 kHz, 512-sample blocks, noise in), with the welcome preset loaded. The editor sits in a
// window of its own inside a host-like parent window, as a plug-in's view does; hiding or
// minimising the parent hides it the way a host does. A "NoEditor" run gives the baseline.
//
//   ./kv bench --benchmark_filter=EditorAtRest
//
// KV_REST_SECONDS sets each measured window (default 5 s); KV_REST_DETAIL=1 prints which
// components asked for repaints and which timers ran.

#include <benchmark/benchmark.h>

#include "BenchSettings.h"
#include "EditorBenchSupport.h"
#include "support/RepaintCounter.h"
#include "support/ScopedEnvironment.h"
#include "support/TestAudioDevice.h"
#include "support/TimerRegistry.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <sys/syscall.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// CPU time (ns, from schedstat) and voluntary context switches of one thread, or of the process
// with tid 0.
struct ThreadUsage
{
    double cpuNs = 0.0;
    double wakeUps = 0.0;
};

ThreadUsage readUsage (long tid)
{
    const std::string base = tid == 0 ? "/proc/self" : "/proc/self/task/" + std::to_string (tid);
    ThreadUsage usage;
    std::ifstream sched (base + "/schedstat");
    sched >> usage.cpuNs;

    if (tid == 0)
    {
        // The process: every thread's time.
        usage.cpuNs = 0.0;
        for (const auto& entry : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            std::ifstream threadSched (entry.getChildFile ("schedstat").getFullPathName().toStdString());
            double ns = 0.0;
            threadSched >> ns;
            usage.cpuNs += ns;
        }
        return usage;
    }

    std::ifstream status (base + "/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
            usage.wakeUps = std::stod (line.substr (line.find (':') + 1));
    return usage;
}

long currentTid() { return (long) syscall (SYS_gettid); }

// Blocks of noise at the block rate, as a sound card asks for them.
class PacedAudio
{
public:
    explicit PacedAudio (juce::AudioProcessor& p) : processor (p), thread ([this] { run(); }) {}

    ~PacedAudio()
    {
        running = false;
        thread.join();
    }

    std::atomic<long> tid { 0 };

private:
    void run()
    {
        tid = currentTid();
        juce::AudioBuffer<float> buffer (2, bench::blockSize);
        juce::MidiBuffer midi;
        juce::Random random (57);
        const auto period = std::chrono::duration<double> (bench::blockSize / bench::sampleRate);
        auto next = std::chrono::steady_clock::now();

        while (running)
        {
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < bench::blockSize; ++s)
                    buffer.setSample (c, s, 0.25f * (2.0f * random.nextFloat() - 1.0f));

            processor.processBlock (buffer, midi);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread;
};

// Runs the message loop as a program's main loop does: blocked until something arrives.
void runMessagesFor (double seconds, const std::function<void()>& everyLoop = {})
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * seconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        juce::dispatchNextMessageOnSystemQueue (false);
        if (everyLoop)
            everyLoop();
    }
}

double windowSeconds()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("KV_REST_SECONDS", "5");
    return juce::jlimit (1.0, 120.0, text.getDoubleValue());
}

// KV_REST_SETTLE: how long the idle scene waits first (default 20 s, the handles' longest easing).
double settleSeconds()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("KV_REST_SETTLE", "20");
    return juce::jlimit (0.0, 300.0, text.getDoubleValue());
}

bool detailWanted() { return juce::SystemStats::getEnvironmentVariable ("KV_REST_DETAIL", {}) == "1"; }

// The host's window the editor's own window lives in.
class HostWindow : public juce::Component
{
public:
    HostWindow()
    {
        setOpaque (true);
        setBounds (60, 40, 1300, 820);
        addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        setVisible (true);
    }

    ~HostWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
};

enum class Scene
{
    idle,
    play,
    afterPlay,
    hidden,
    minimised,
    idlePointerOver, // idle with the pointer at rest over the hexagon
    eyeSoftwareIdle, // the eye kept on a software renderer (KINORA_EYE_SOFTWARE_GL=1), idle
    eyeSoftwareHidden // the same, hidden
};

const char* sceneName (Scene scene)
{
    switch (scene)
    {
        case Scene::idle: return "idle";
        case Scene::play: return "play";
        case Scene::afterPlay: return "afterPlay";
        case Scene::hidden: return "hidden";
        case Scene::minimised: return "minimised";
        case Scene::idlePointerOver: return "idlePointerOver";
        case Scene::eyeSoftwareIdle: return "eyeSoftwareIdle";
        case Scene::eyeSoftwareHidden: return "eyeSoftwareHidden";
    }
    return "";
}

void setPlay (PluginAudioProcessor& processor, bool on)
{
    if (auto* play = processor.parameters.getParameter ("timelineplay"))
        play->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

void measureEditorAtRest (benchmark::State& state, Scene scene, bool withEditor)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const bool eyeSoftware = scene == Scene::eyeSoftwareIdle || scene == Scene::eyeSoftwareHidden;
    const test_support::ScopedEnvironmentVariable eyeVariable ("KINORA_EYE_SOFTWARE_GL", eyeSoftware ? "1" : nullptr);
    // A home of its own with no preset folder: the program installs and loads the welcome preset.
    const auto home = bench_support::useTemporaryHome();
    const long messageTid = currentTid();

    {
        std::unique_ptr<PluginAudioProcessor> processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
        // A returning user: the tutorial was seen before.
        if (auto* preferences = processor->getPreferences())
            preferences->setProperty ("tutorial_shown", true);
        processor->setPlayConfigDetails (2, 2, bench::sampleRate, bench::blockSize);
        processor->prepareToPlay (bench::sampleRate, bench::blockSize);

        std::unique_ptr<HostWindow> host;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<test_support::RepaintCounter> counter;

        if (withEditor)
        {
            host = std::make_unique<HostWindow>();
            editor.reset (processor->createEditorIfNeeded());
            editor->setTopLeftPosition (0, 0);
            editor->addToDesktop (juce::ComponentPeer::windowIgnoresKeyPresses, host->getWindowHandle());
            editor->setVisible (true);
            counter = std::make_unique<test_support::RepaintCounter> (*editor);
        }

        // The welcome preset plays at start; the idle scene has it stopped.
        const bool playing = scene == Scene::play || scene == Scene::hidden || scene == Scene::minimised;
        setPlay (*processor, playing || scene == Scene::afterPlay);

        // The pointer rests away from the window, or over the hexagon's middle.
        if (editor != nullptr && scene == Scene::idlePointerOver)
            juce::Desktop::setMousePosition (editor->getScreenBounds().getCentre() + juce::Point<int> (0, 120));
        else
            juce::Desktop::setMousePosition ({ 1910, 1190 });

        PacedAudio audio (*processor);
        const auto hook = [&counter] {
            if (counter != nullptr)
                counter->hookNewComponents();
        };
        // Idle starts once the handles have eased back from where the preset left them; every scene
        // once the page has gone into clean mode with the pointer away (after 5 s).
        const bool idle = scene == Scene::idle || scene == Scene::idlePointerOver || scene == Scene::eyeSoftwareIdle;
        runMessagesFor (idle ? settleSeconds() : 6.0, hook);

        if (scene == Scene::afterPlay)
            setPlay (*processor, false);
        if (host != nullptr && (scene == Scene::hidden || scene == Scene::eyeSoftwareHidden))
            host->setVisible (false);
        bool minimised = false;
        if (host != nullptr && scene == Scene::minimised)
            if (auto* peer = host->getPeer())
            {
                peer->setMinimised (true);
                runMessagesFor (0.5, hook);
                minimised = peer->isMinimised();
            }

        if (counter != nullptr)
        {
            runMessagesFor (0.2, hook);
            counter->reset();
        }

        const double seconds = windowSeconds();
        const auto process0 = readUsage (0), message0 = readUsage (messageTid), audio0 = readUsage (audio.tid.load());
        double timerRate = 0.0;
        int timerSamples = 0;
        std::vector<test_support::timers::Running> lastTimers;

        for (auto _ : state)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            double nextSample = start;
            runMessagesFor (seconds,
                            [&]
                            {
                                const auto now = juce::Time::getMillisecondCounterHiRes();
                                if (now < nextSample)
                                    return;
                                nextSample = now + 250.0;
                                lastTimers = test_support::timers::running();
                                timerRate += test_support::timers::callbacksPerSecond (lastTimers);
                                ++timerSamples;
                            });
        }

        const auto process1 = readUsage (0), message1 = readUsage (messageTid), audio1 = readUsage (audio.tid.load());
        const double ns = seconds * 1.0e9;
        state.counters["processCpuPct"] = 100.0 * (process1.cpuNs - process0.cpuNs) / ns;
        state.counters["messageCpuPct"] = 100.0 * (message1.cpuNs - message0.cpuNs) / ns;
        state.counters["audioCpuPct"] = 100.0 * (audio1.cpuNs - audio0.cpuNs) / ns;
        state.counters["messageWakeUpsPerS"] = (message1.wakeUps - message0.wakeUps) / seconds;
        state.counters["timers"] = (double) lastTimers.size();
        state.counters["timerCallbacksPerS"] = timerSamples > 0 ? timerRate / timerSamples : 0.0;

        if (counter != nullptr)
        {
            auto& inner = dynamic_cast<VirodudiAudioProcessorEditor&> (*editor).getEditorComponent();
            state.counters["repaintsPerS"] = counter->totalRequests() / seconds;
            state.counters["repaintingWidgets"] = (double) counter->requesters().size();
            state.counters["windowPaintsPerS"] = counter->paintsOf (inner) / seconds;
            juce::int64 pixels = 0;
            for (auto& [c, counts] : counter->counts())
                if (c == &inner)
                    pixels = counts.paintedPixels;
            state.counters["paintedKpxPerS"] = (double) pixels / 1000.0 / seconds;

            if (detailWanted())
            {
                std::ostringstream text;
                text << "--- " << sceneName (scene) << ": repaints asked for (per second), by component\n";
                for (auto& [c, counts] : counter->counts())
                    if (counts.requests > 0)
                        text << "  " << counts.requests / seconds << "/s  " << test_support::RepaintCounter::describe (*c)
                             << "  area " << counts.requested.toString() << "  largest " << counts.largest.toString()
                             << "  of " << c->getLocalBounds().toString() << "  painted " << counts.paints / seconds << "/s\n";
                text << "--- timers running\n" << test_support::timers::describe (lastTimers);
                std::fputs (text.str().c_str(), stderr);
            }
        }
        juce::String label;
        if (scene == Scene::minimised && withEditor && ! minimised)
            label = "the window manager did not minimise";
        if (eyeSoftware && editor != nullptr)
            label = dynamic_cast<VirodudiAudioProcessorEditor&> (*editor).getEditorComponent().getEye().isPaintingWithoutOpenGL()
                        ? "the eye gave way" : "the eye renders";
        state.SetLabel (label.toStdString());

        counter.reset();
        editor.reset();
        host.reset();
        runMessagesFor (0.2);
    }

    home.deleteRecursively();
}

void BM_EditorAtRest (benchmark::State& state)
{
    measureEditorAtRest (state, (Scene) state.range (0), true);
}

void BM_EditorAtRest_NoEditor (benchmark::State& state)
{
    measureEditorAtRest (state, (Scene) state.range (0), false);
}

void sceneArguments (benchmark::internal::Benchmark* b)
{
    b->ArgName ("scene");
    for (auto scene : { Scene::idle, Scene::play, Scene::afterPlay, Scene::hidden, Scene::minimised, Scene::idlePointerOver,
                        Scene::eyeSoftwareIdle, Scene::eyeSoftwareHidden })
        b->Arg ((int) scene);
}

BENCHMARK (BM_EditorAtRest_NoEditor)->Arg ((int) Scene::idle)->Arg ((int) Scene::play)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
BENCHMARK (BM_EditorAtRest)->Apply (sceneArguments)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();

// The standalone program's window as JUCE's standalone application makes it, filling the display's
// user area (as a maximised window does), its audio device one without hardware paced as a card
// paces it (48 kHz, 512-sample blocks, silence in), the welcome preset playing or stopped. The same
// figures as above, for the window's whole tree. scripts/standalone-cpu.sh runs it on a private
// 1920 x 1080 display with a window manager.
void BM_StandaloneMaximised (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const bool playing = state.range (0) != 0;
    const auto home = bench_support::useTemporaryHome();
    const long messageTid = currentTid();

    {
        // A returning user: the tutorial was seen before (the preference lives in the home).
        {
            std::unique_ptr<PluginAudioProcessor> first (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
            if (auto* preferences = first->getPreferences())
                preferences->setProperty ("tutorial_shown", true);
        }

        auto window = std::make_unique<juce::StandaloneFilterWindow> (
            "Kinora Vastel", juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            nullptr, false);
        auto& holder = *window->getPluginHolder();
        auto* device = test_support::useTestAudioDevice (holder.deviceManager, true);
        if (device == nullptr)
        {
            state.SkipWithError ("no test audio device");
            return;
        }
        window->setBounds (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea);
        window->setVisible (true);
        auto& processor = *dynamic_cast<PluginAudioProcessor*> (holder.processor.get());
        setPlay (processor, playing);

        juce::Desktop::setMousePosition ({ 1910, 1070 });
        auto counter = std::make_unique<test_support::RepaintCounter> (*window);
        const auto hook = [&counter] { counter->hookNewComponents(); };
        runMessagesFor (8.0, hook);
        counter->reset();

        const double seconds = windowSeconds();
        const auto process0 = readUsage (0), message0 = readUsage (messageTid);
        for (auto _ : state)
            runMessagesFor (seconds);
        const auto process1 = readUsage (0), message1 = readUsage (messageTid);

        const double ns = seconds * 1.0e9;
        state.counters["processCpuPct"] = 100.0 * (process1.cpuNs - process0.cpuNs) / ns;
        state.counters["messageCpuPct"] = 100.0 * (message1.cpuNs - message0.cpuNs) / ns;
        state.counters["messageWakeUpsPerS"] = (message1.wakeUps - message0.wakeUps) / seconds;
        state.counters["repaintsPerS"] = counter->totalRequests() / seconds;
        state.counters["windowPaintsPerS"] = counter->paintsOf (*window) / seconds;
        juce::int64 pixels = 0;
        for (auto& [c, counts] : counter->counts())
            if (c == window.get())
                pixels = counts.paintedPixels;
        state.counters["paintedKpxPerS"] = (double) pixels / 1000.0 / seconds;
        state.counters["windowWidth"] = window->getWidth();
        state.counters["windowHeight"] = window->getHeight();

        if (detailWanted())
        {
            std::ostringstream text;
            text << "--- standalone " << (playing ? "play" : "idle") << ": repaints asked for (per second), by component\n";
            for (auto& [c, counts] : counter->counts())
                if (counts.requests > 0 || counts.paints > 0)
                    text << "  " << counts.requests / seconds << "/s  " << test_support::RepaintCounter::describe (*c) << "  area "
                         << counts.requested.toString() << "  largest " << counts.largest.toString() << "  of "
                         << c->getLocalBounds().toString() << "  painted " << counts.paints / seconds << "/s, "
                         << (double) counts.paintedPixels / 1000.0 / seconds << " kpx/s\n";
            text << "--- timers running\n" << test_support::timers::describe (test_support::timers::running());
            std::fputs (text.str().c_str(), stderr);
        }

        counter.reset();
        window.reset();
        runMessagesFor (0.2);
    }

    home.deleteRecursively();
}

BENCHMARK (BM_StandaloneMaximised)->ArgName ("play")->Arg (1)->Arg (0)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
} // namespace

