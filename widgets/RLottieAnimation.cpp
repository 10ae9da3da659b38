/*
 * Wraps one player animation. It loads the animation through a manager, renders each frame at the
 * canvas size the first time it is asked for, and keeps it in a cache slot indexed by frame.
 * setSize must run before render can draw anything, because render needs a valid canvas. setFrame
 * picks the slot, and render fills it if empty, reuses it and draws it.
 */
#include "widgets/RLottieAnimation.h"

RLottieAnimation::RLottieAnimation (RLottieManager* managerToUse, const juce::String& json)
{
    if (managerToUse != nullptr)
    {
        handle = managerToUse->createAnimation (json);
        renderFunction = managerToUse->getRenderFunction();
        numFrames = managerToUse->getNumFrames (handle);
        // One slot for each frame index from 0 to numFrames, the range that setFrame clamps to.
        frameCache.resize (static_cast<size_t> (numFrames) + 1);
        frameRate = managerToUse->getFrameRate (handle);
        manager = managerToUse;
    }
    else
    {
        // Without a manager the handle stays null, so render never renders a frame and only draws
        // whatever the canvas holds.
        frameCache.resize (1);
    }
}

RLottieAnimation::~RLottieAnimation()
{
    // The handle is released only through a manager that still exists; once the manager is gone
    // the handle is passed nowhere.
    if (auto* m = manager.get(); m != nullptr && handle != nullptr)
        m->destroy (handle);
}

void RLottieAnimation::setSize (int w, int h)
{
    // A zero or negative size falls back to 552 × 282.
    width = w > 0 ? w : fallbackWidth;
    height = h > 0 ? h : fallbackHeight;

    // The canvas is replaced, and cleared, only when its size changes.
    if (! canvas.isValid() || canvas.getWidth() != width || canvas.getHeight() != height)
        canvas = juce::Image (juce::Image::ARGB, width, height, true);
}

void RLottieAnimation::setFrame (int f)
{
    currentFrame = f < 0 ? 0 : juce::jmin (f, numFrames);
}

juce::Image RLottieAnimation::renderFrame (int frame) const
{
    // A new transparent image for each frame, so each cache slot owns its own pixels.
    juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    // The player writes premultiplied ARGB words, the layout of a JUCE ARGB image; the line
    // stride is the bitmap's own, which need not be width x 4.
    renderFunction (handle, static_cast<size_t> (frame), reinterpret_cast<uint32_t*> (pixels.data),
                    static_cast<size_t> (pixels.width), static_cast<size_t> (pixels.height),
                    static_cast<size_t> (pixels.lineStride));
    return image;
}

void RLottieAnimation::render (juce::Graphics& g, juce::Point<int> p)
{
    g.fillAll (juce::Colours::white);

    if (renderFunction != nullptr && handle != nullptr && canvas.isValid()
        && static_cast<unsigned> (currentFrame) < static_cast<unsigned> (numFrames) + 1u)
    {
        auto& cached = frameCache[static_cast<size_t> (currentFrame)];
        if (! cached.isValid())
            cached = renderFrame (currentFrame);
        // The canvas then shares the cached image's pixels.
        canvas = cached;
    }

    g.drawImageAt (canvas, p.x, p.y, false);
}

int RLottieAnimation::getNumCachedFrames() const
{
    int count = 0;
    for (const auto& image : frameCache)
        count += image.isValid() ? 1 : 0;
    return count;
}

size_t RLottieAnimation::getCachedBytes() const
{
    size_t bytes = 0;
    for (const auto& image : frameCache)
        if (image.isValid())
            bytes += static_cast<size_t> (image.getWidth()) * static_cast<size_t> (image.getHeight()) * 4u;
    return bytes;
}
