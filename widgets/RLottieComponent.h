#pragma once

#include "framework/zod_gui/RefreshTick.h"
#include "widgets/RLottieAnimation.h"
#include "widgets/RLottieManager.h"

#include <JuceHeader.h>
#include <memory>

// Plays one Lottie animation. The 30 Hz timer advances two frames per tick, which plays the
// 60 fps animations at their own speed. While the animation does not show (its step hidden, its
// window hidden or minimised) the timer waits, and the refresh tick looks for it to show again.
class RLottieComponent : public juce::Component,
                         private juce::Timer,
                         private zod::gui::RefreshTick::Client
{
public:
    static constexpr int timerHz = 30;
    static constexpr int framesPerTick = 2;

    explicit RLottieComponent (RLottieManager* manager);
    ~RLottieComponent() override;

    // Replaces the animation (and its cached frames) and starts again at frame 0. The flag is
    // kept for callers that pass one; it changes nothing.
    void loadAnimation (const juce::String& json, bool);
    void play();
    void stop();

    // Between play and stop, shown or not.
    bool isPlaying() const noexcept { return playing; }
    int getFrame() const noexcept { return frame; }
    RLottieAnimation* getAnimation() const noexcept { return animation.get(); }

    void resized() override;
    void paint (juce::Graphics& g) override;

    // One step of playback: the next frame.
    void advance();

private:
    int frame = 0;
    bool playing = false;
    std::unique_ptr<RLottieAnimation> animation;
    juce::WeakReference<RLottieManager> manager;

    void timerCallback() override;
    void tick() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RLottieComponent)
};
