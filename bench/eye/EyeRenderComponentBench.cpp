#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include "plugin/PluginProcessor.h"
#include "eye/EyeRenderComponent.h"
#include "eye/EyeRenderer.h"
#include "support/GLContextWindow.h"
#include "support/MessagePump.h"
#include "support/ScopedEnvironment.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// The eye component in an editor-sized window (argument: the square size in pixels) for four
// seconds, with a widget repainting every 10 ms as the editor's meters and hexagon do. Counted:
// chains a second and the width they rendered at last (a software renderer's budget adapts),
// frames a second that held the message-thread lock, and how long each frame's renderOpenGL holds the
// message-thread lock that JUCE takes for the frames it renders on request (timed to the end of its
// GPU work with glFinish, so an upper bound): the chain's frames and the widgets' frames, which only
// present. Needs a display. The eye keeps its context on a software renderer here
// (KINORA_EYE_SOFTWARE_GL=1), where it would otherwise give way.
namespace
{
class TimedEye : public Plugin::EyeRenderComponent
{
public:
    using EyeRenderComponent::EyeRenderComponent;

    void renderOpenGL() override
    {
        const auto start = std::chrono::steady_clock::now();
        EyeRenderComponent::renderOpenGL();
        juce::gl::glFinish();
        const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();

        if (juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager())
        {
            lockedFrames++;
            lockedTotal = lockedTotal + ms;
            lockedLongest = std::max (lockedLongest.load(), ms);
        }
    }

    std::atomic<int> lockedFrames { 0 }, chains { 0 }, chainWidth { 0 };
    std::atomic<double> lockedTotal { 0.0 }, lockedLongest { 0.0 };
};

struct Editor : public juce::Component, private juce::Timer
{
    explicit Editor (PluginAudioProcessor& p) : eye (p, background, overBlob)
    {
        addAndMakeVisible (eye);
        addAndMakeVisible (meter);
        startTimer (10);
    }

    void resized() override
    {
        eye.setBounds (getLocalBounds());
        meter.setBounds (20, 20, 40, 200);
    }

    void timerCallback() override { meter.repaint(); }

    juce::Image background, overBlob;
    TimedEye eye;
    juce::TextButton meter;
};

void EyeFrameMessageLock (benchmark::State& state)
{
    if (! test_support::hasDisplay())
    {
        state.SkipWithError ("no display: ./kv bench runs the benchmarks under Xvfb");
        return;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    test_support::installQuietXErrorHandler();
    const test_support::OpenGLEyeOnSoftwareRenderers openGLEye;
    std::unique_ptr<PluginAudioProcessor> processor (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
    const auto size = static_cast<int> (state.range (0));
    processor->modulationPanelBounds = { 40.0f, 420.0f, 300.0f, 330.0f };

    for (auto _ : state)
    {
        juce::Component window;
        window.setSize (size, size);
        Editor editor (*processor);
        auto& eye = editor.eye;
        eye.setRenderThreadHooks ({ [&eye] (Plugin::EyeRenderer& renderer)
                                    {
                                        renderer.setPassObserver (
                                            [&eye, &renderer] (const Plugin::EyeRenderer::PassRecord& r)
                                            {
                                                if (r.pass == Plugin::EyeRenderer::Pass::eye)
                                                {
                                                    ++eye.chains;
                                                    eye.chainWidth = renderer.getWidth();
                                                }
                                            });
                                    },
                                    {},
                                    {} });
        window.addAndMakeVisible (editor);
        editor.setBounds (window.getLocalBounds());
        window.addToDesktop (0);
        window.setVisible (true);
        editor.eye.attachContext (editor);

        const auto run = [] (int ms) { test_support::pumpMessagesUntil ([] { return false; }, ms); };
        run (1000);
        const int framesBefore = editor.eye.lockedFrames;
        const int chainsBefore = editor.eye.chains;
        const double totalBefore = editor.eye.lockedTotal;
        editor.eye.lockedLongest = 0.0;
        constexpr int seconds = 4;
        run (seconds * 1000);

        const int frames = editor.eye.lockedFrames - framesBefore;
        state.counters["lockedFramesPerSecond"] = double (frames) / seconds;
        state.counters["chainsPerSecond"] = double (editor.eye.chains - chainsBefore) / seconds;
        state.counters["chainWidth"] = editor.eye.chainWidth.load();
        state.counters["meanLockHoldMs"] = frames > 0 ? (editor.eye.lockedTotal - totalBefore) / frames : 0.0;
        state.counters["longestLockHoldMs"] = editor.eye.lockedLongest.load();

        editor.eye.detachContext();
        window.removeFromDesktop();
    }
}
} // namespace

BENCHMARK (EyeFrameMessageLock)->Arg (800)->Iterations (1)->Unit (benchmark::kMillisecond);
