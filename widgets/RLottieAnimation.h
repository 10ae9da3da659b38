#pragma once

#include "widgets/RLottieManager.h"

#include <JuceHeader.h>
#include <vector>

// One player animation. Frames are rendered on demand at the requested size and each is kept,
// so later loops only draw cached images.
class RLottieAnimation
{
public:
    static constexpr int defaultWidth = 276;
    static constexpr int defaultHeight = 141;
    // The canvas size used while no real size is known.
    static constexpr int fallbackWidth = 552;
    static constexpr int fallbackHeight = 282;

    RLottieAnimation (RLottieManager* manager, const juce::String& json);
    ~RLottieAnimation();

    void setSize (int w, int h);
    int getNumFrames() const noexcept { return numFrames; }
    double getFrameRate() const noexcept { return frameRate; }

    // Clamped to 0 .. numFrames.
    void setFrame (int f);
    int getFrame() const noexcept { return currentFrame; }

    // Fills the context with white and draws the current frame with its top-left corner at p.
    void render (juce::Graphics& g, juce::Point<int> p);

    bool isLoaded() const noexcept { return handle != nullptr; }
    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    const juce::Image& getCanvas() const noexcept { return canvas; }
    int getNumCachedFrames() const;
    size_t getCachedBytes() const;

private:
    int width = defaultWidth;
    int height = defaultHeight;
    int currentFrame = 0;
    int numFrames = 0;
    double frameRate = 0.0;
    RLottieManager::Render renderFunction = nullptr;
    juce::Image canvas;
    Lottie_Animation_S* handle = nullptr;
    juce::WeakReference<RLottieManager> manager;
    std::vector<juce::Image> frameCache;

    juce::Image renderFrame (int frame) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RLottieAnimation)
};
