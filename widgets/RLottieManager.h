#pragma once

#include <JuceHeader.h>
#include <rlottie_capi.h>

#include <atomic>

// The binding to the Lottie player: turns JSON text into player animations and hands out the
// player's functions. Animations keep a weak reference to it and release their player animation
// through it while it exists.
class RLottieManager
{
public:
    using FromData = Lottie_Animation_S* (*) (const char* data, const char* key, const char* resourcePath);
    using Destroy = void (*) (Lottie_Animation_S*);
    using Render = void (*) (Lottie_Animation_S*, size_t frame, uint32_t* buffer, size_t width, size_t height,
                             size_t bytesPerLine);
    using FrameRate = double (*) (const Lottie_Animation_S*);
    using TotalFrames = size_t (*) (const Lottie_Animation_S*);

    RLottieManager();
    ~RLottieManager();

    // Null when the player cannot load the text. Equal texts share one parsed model in the player.
    Lottie_Animation_S* createAnimation (const juce::String& json);
    void destroy (Lottie_Animation_S* animation);

    Render getRenderFunction() const noexcept { return renderFunction; }
    int getNumFrames (Lottie_Animation_S* animation) const;
    double getFrameRate (Lottie_Animation_S* animation) const;

    // The key under which the player caches the model parsed from this text.
    static juce::String cacheKeyFor (const juce::String& json);

    // Player animations created through any manager and not yet released.
    static int getNumLiveAnimations() noexcept { return liveAnimations.load(); }

private:
    FromData fromData = nullptr;
    Destroy destroyFunction = nullptr;
    Render renderFunction = nullptr;
    FrameRate frameRateFunction = nullptr;
    TotalFrames totalFramesFunction = nullptr;

    static std::atomic<int> liveAnimations;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RLottieManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RLottieManager)
};
