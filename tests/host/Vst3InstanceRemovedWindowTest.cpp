// Instances of the plug-in come and go in a host that lends every plug-in window one run loop, the same
// object whichever instance the window shows, and keeps a window's view attached while the window is
// hidden (Ardour 7 does both). An instance removed with its editor open must leave the plug-in's
// descriptors with that run loop while another instance's view is still attached: the host's thread is
// then the plug-in's message thread, and nothing else runs the other editors' paints and timers.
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
        plugin = minimal_vst3::Plugin::load (std::getenv ("KV_VST3_BUNDLE"), handler);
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

} // namespace

TEST (Vst3InstanceRemovedWindow, AnotherInstancesEditorStillPaintsWhenShownAgain)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";
    RealPointer screen;
    markTutorialSeen();
    minimal_vst3::RunLoop runLoop;
    AudioThread audio;

    // The instance that stays: its editor opened and drawn, then its window hidden, the view attached.
    Instance kept (runLoop, audio, { 40, 40, landmarks::narrowEditorWidth, landmarks::editorHeight });
    ASSERT_NE (kept.plugin, nullptr) << minimal_vst3::Plugin::error();
    ASSERT_TRUE (kept.startAudio());
    ASSERT_TRUE (kept.openEditor());
    ASSERT_TRUE (runLoop.runUntil ([&] { return HostedEditor::showsSomething (kept.readControl (screen)); }, 20s));
    runLoop.run (500ms);
    const auto drawn = kept.readControl (screen);
    kept.window.hide();
    runLoop.run (300ms);

    // The instance removed while its editor is on the screen and its audio runs.
    {
        Instance removed (runLoop, audio, { 880, 40, landmarks::narrowEditorWidth, landmarks::editorHeight });
        ASSERT_NE (removed.plugin, nullptr) << minimal_vst3::Plugin::error();
        ASSERT_TRUE (removed.startAudio());
        ASSERT_TRUE (removed.openEditor());
        ASSERT_TRUE (runLoop.runUntil ([&] { return HostedEditor::showsSomething (removed.readControl (screen)); }, 20s));
        runLoop.run (300ms);
        removed.remove();
    }
    runLoop.run (300ms);
    EXPECT_GT (runLoop.descriptorCount(), 0u) << "the plug-in left the host's run loop while a view of it is still attached";

    // The window of the instance that stays, shown again: the editor paints what it showed before.
    ASSERT_TRUE (kept.readControl (screen) != drawn) << "the hidden window still shows the editor: nothing to tell a paint by";
    kept.window.show();
    EXPECT_TRUE (runLoop.runUntil ([&] { return kept.readControl (screen) == drawn; }, 10s))
        << "the remaining instance's editor was not painted when its window was shown again";

    // The last view gone, the host's run loop holds nothing of the plug-in.
    kept.closeEditor();
    EXPECT_EQ (runLoop.descriptorCount(), 0u);
}
