#pragma once

#include "widgets/RLottieAnimation.h"
#include "widgets/RLottieManager.h"

#include <JuceHeader.h>
#include <memory>

// Plays one Lottie animation. The 30 Hz timer advances two frames per tick, which plays the
// 60 fps animations at their own speed.
class RLottieComponent : public juce::Component,
                         private juce::Timer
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

    bool isPlaying() const noexcept { return isTimerRunning(); }
    int getFrame() const noexcept { return frame; }
    RLottieAnimation* getAnimation() const noexcept { return animation.get(); }

    void resized() override;
    void paint (juce::Graphics& g) override;

    // One tick of the playback timer.
    void advance() { timerCallback(); }

private:
    int frame = 0;
    std::unique_ptr<RLottieAnimation> animation;
    juce::WeakReference<RLottieManager> manager;

    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RLottieComponent)
};
