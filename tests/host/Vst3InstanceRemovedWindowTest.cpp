// Instances of the plug-in come and go while their editors are open. A host may lend every plug-in
// window one run loop, the same object whichever instance the window shows, and keep a window's view
// attached while the window is hidden (Ardour 7 does both). An instance removed with its editor open
// must leave the plug-in's descriptors with that run loop while another instance's view is still
// attached: the host's thread is then the plug-in's message thread, and nothing else runs the other
// editors' paints and timers.
#include "host/EditorLandmarks.h"
#include "host/HostWindow.h"
#include "host/HostedEditor.h"
#include "host/MinimalVst3Host.h"
#include "host/RealPointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <thread>

using namespace host_test;
using namespace std::chrono_literals;

namespace
{
// The host's audio thread: a sine through every instance it is given, at a sound card's pace.
class AudioThread
{
public:
    ~AudioThread() { stop(); }

    void play (minimal_vst3::Plugin* plugin)
    {
        const std::lock_guard<std::mutex> lock (pluginsLock);
        plugins.push_back (plugin);
    }

    // Returns once no block of the plug-in runs any more.
    void drop (minimal_vst3::Plugin* plugin)
    {
        const std::lock_guard<std::mutex> lock (pluginsLock);
        plugins.erase (std::remove (plugins.begin(), plugins.end(), plugin), plugins.end());
    }

    void stop()
    {
        playing = false;
        if (thread.joinable())
            thread.join();
    }

private:
    void run()
    {
        std::vector<float> left (512), right (512);
        float* channels[] { left.data(), right.data() };
        double phase = 0.0;
        auto next = std::chrono::steady_clock::now();
        while (playing)
        {
            {
                const std::lock_guard<std::mutex> lock (pluginsLock);
                for (auto* plugin : plugins)
                {
                    auto blockPhase = phase;
                    for (int i = 0; i < 512; ++i, blockPhase += 2.0 * M_PI * 440.0 / 48000.0)
                        left[(size_t) i] = right[(size_t) i] = 0.25f * (float) std::sin (blockPhase);
                    plugin->process (channels, 512);
                }
            }
            phase = std::fmod (phase + 512 * 2.0 * M_PI * 440.0 / 48000.0, 2.0 * M_PI);
            next += 10667us;
            std::this_thread::sleep_until (next);
        }
    }

    std::mutex pluginsLock;
    std::vector<minimal_vst3::Plugin*> plugins;
    std::atomic<bool> playing { true };
    std::thread thread { [this] { run(); } };
};

// One instance with its window: the view made, given its frame and attached as a host attaches it.
struct Instance
{
    Instance (minimal_vst3::RunLoop& runLoop, AudioThread& audioThread, const ScreenArea& area)
        : audio (audioThread), window (area), frame (runLoop), place (area)
    {
        plugin = minimal_vst3::Plugin::load (bundle().getFullPathName().toStdString(), handler);
    }

    bool startAudio()
    {
        if (! plugin->start (48000.0, 512))
            return false;
        audio.play (plugin.get());
        return true;
    }

    bool openEditor()
    {
        view = plugin->createView();
        if (view == nullptr || ! window.isOpen())
            return false;
        view->setFrame (&frame);
        window.show();
        return view->attached (reinterpret_cast<void*> (window.id()), Steinberg::kPlatformTypeX11EmbedWindowID) == Steinberg::kResultTrue;
    }

    // As Ardour closes a view when its window goes: removed while the frame is still set.
    void closeEditor()
    {
        if (view == nullptr)
            return;
        view->removed();
        view->setFrame (nullptr);
        view->release();
        view = nullptr;
    }

    // The view closed, then the audio, then the instance: as a host removes a plug-in.
    void remove()
    {
        closeEditor();
        audio.drop (plugin.get());
        plugin.reset();
    }

    ~Instance() { remove(); }

    std::vector<std::uint32_t> readControl (const RealPointer& screen) const
    {
        return screen.read (onScreen ({ place.x, place.y }, landmarks::effectsPageToggle));
    }

    AudioThread& audio;
    minimal_vst3::ComponentHandler handler;
    std::unique_ptr<minimal_vst3::Plugin> plugin;
    HostWindow window;
    minimal_vst3::PlugFrame frame;
    ScreenArea place;
    Steinberg::IPlugView* view = nullptr;
};

// How the host lends run loops to its plug-in windows.
struct HostKind
{
    const char* name;
    bool oneRunLoopForEveryWindow;
};

void PrintTo (const HostKind& kind, std::ostream* out) { *out << kind.name; }
} // namespace

class Vst3InstanceRemovedWindow : public ::testing::TestWithParam<HostKind>
{
};

// A host with a run loop a window discards the removed window's loop with it: the plug-in must have
// left it for the loop of a window still attached. In a host with one loop for every window (Ardour),
// the plug-in must not leave that loop while a view is still attached.
TEST_P (Vst3InstanceRemovedWindow, AnotherInstancesEditorStillPaintsWhenShownAgain)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    RealPointer screen;
    markTutorialSeen();
    minimal_vst3::RunLoop keptLoop;
    AudioThread audio;

    // The instance that stays: its editor opened and drawn, then its window hidden, the view attached.
    Instance kept (keptLoop, audio, { 40, 40, landmarks::narrowEditorWidth, landmarks::editorHeight });
    ASSERT_NE (kept.plugin, nullptr) << minimal_vst3::Plugin::error();
    ASSERT_TRUE (kept.startAudio());
    ASSERT_TRUE (kept.openEditor());
    ASSERT_TRUE (minimal_vst3::RunLoop::runUntil ({ &keptLoop }, [&] { return HostedEditor::showsSomething (kept.readControl (screen)); }, 20s));
    minimal_vst3::RunLoop::run ({ &keptLoop }, 500ms);
    const auto drawn = kept.readControl (screen);
    kept.window.hide();
    minimal_vst3::RunLoop::run ({ &keptLoop }, 300ms);

    // The instance removed while its editor is on the screen and its audio runs.
    {
        minimal_vst3::RunLoop ownLoop;
        auto& removedLoop = GetParam().oneRunLoopForEveryWindow ? keptLoop : ownLoop;
        const std::vector<minimal_vst3::RunLoop*> loops { &keptLoop, &ownLoop };
        Instance removed (removedLoop, audio, { 880, 40, landmarks::narrowEditorWidth, landmarks::editorHeight });
        ASSERT_NE (removed.plugin, nullptr) << minimal_vst3::Plugin::error();
        ASSERT_TRUE (removed.startAudio());
        ASSERT_TRUE (removed.openEditor());
        ASSERT_TRUE (minimal_vst3::RunLoop::runUntil (loops, [&] { return HostedEditor::showsSomething (removed.readControl (screen)); }, 20s));
        minimal_vst3::RunLoop::run (loops, 300ms);
        removed.remove();
        EXPECT_EQ (ownLoop.descriptorCount(), 0u) << "the plug-in left handlers in the removed window's run loop";
    }
    minimal_vst3::RunLoop::run ({ &keptLoop }, 300ms);
    EXPECT_GT (keptLoop.descriptorCount(), 0u) << "the plug-in left the host's run loop while a view of it is still attached";

    // The window of the instance that stays, shown again: the editor paints what it showed before.
    ASSERT_TRUE (kept.readControl (screen) != drawn) << "the hidden window still shows the editor: nothing to tell a paint by";
    kept.window.show();
    EXPECT_TRUE (minimal_vst3::RunLoop::runUntil ({ &keptLoop }, [&] { return kept.readControl (screen) == drawn; }, 10s))
        << "the remaining instance's editor was not painted when its window was shown again";

    // The last view gone, the host's run loop holds nothing of the plug-in.
    kept.closeEditor();
    EXPECT_EQ (keptLoop.descriptorCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P (HostRunLoops, Vst3InstanceRemovedWindow,
                          ::testing::Values (HostKind { "OneForEveryWindow", true }, HostKind { "OneAWindow", false }),
                          [] (const ::testing::TestParamInfo<HostKind>& info) { return std::string (info.param.name); });
