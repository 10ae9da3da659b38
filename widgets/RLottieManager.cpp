#include "widgets/RLottieManager.h"

#include <rlottie.h>

#include <limits>
#include <mutex>

namespace
{
// Debian's player keeps no parsed models unless told to; room for every tutorial animation, so
// showing a step again does not parse its text again.
constexpr size_t modelCacheSize = 16;
} // namespace

std::atomic<int> RLottieManager::liveAnimations { 0 };

RLottieManager::RLottieManager()
    : fromData (&lottie_animation_from_data),
      destroyFunction (&lottie_animation_destroy),
      renderFunction (&lottie_animation_render),
      frameRateFunction (&lottie_animation_get_framerate),
      totalFramesFunction (&lottie_animation_get_totalframe)
{
    static std::once_flag cacheConfigured;
    std::call_once (cacheConfigured, [] { rlottie::configureModelCacheSize (modelCacheSize); });
}

RLottieManager::~RLottieManager() = default;

juce::String RLottieManager::cacheKeyFor (const juce::String& json)
{
    // 64 bits: with a 32-bit key two different texts could meet on one cached model.
    return juce::String (json.hashCode64());
}

Lottie_Animation_S* RLottieManager::createAnimation (const juce::String& json)
{
    if (fromData == nullptr)
        return nullptr;

    // No resource folder: the animations are self-contained, and the player must never go
    // looking for images on the user's disk.
    auto* animation = fromData (json.toRawUTF8(), cacheKeyFor (json).toRawUTF8(), "");
    if (animation != nullptr)
        ++liveAnimations;
    return animation;
}

void RLottieManager::destroy (Lottie_Animation_S* animation)
{
    if (destroyFunction != nullptr && animation != nullptr)
    {
        destroyFunction (animation);
        --liveAnimations;
    }
}

int RLottieManager::getNumFrames (Lottie_Animation_S* animation) const
{
    if (animation == nullptr || totalFramesFunction == nullptr)
        return 0;

    const auto frames = totalFramesFunction (animation);
    return frames > static_cast<size_t> (std::numeric_limits<int>::max() - 1)
               ? 0
               : static_cast<int> (frames);
}

double RLottieManager::getFrameRate (Lottie_Animation_S* animation) const
{
    if (animation == nullptr || frameRateFunction == nullptr)
        return 0.0;

    return frameRateFunction (animation);
}
