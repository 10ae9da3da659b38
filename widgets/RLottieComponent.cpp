/*
 * Drives an RLottieAnimation from a 30 Hz timer, and hands playback to the refresh tick while the
 * component does not show. timerCallback stops the timer and joins the tick. tick, once the
 * component shows again, leaves the tick and restarts the timer if play is still in force.
 */
#include "widgets/RLottieComponent.h"

RLottieComponent::RLottieComponent (RLottieManager* managerToUse)
    : manager (managerToUse)
{
    setOpaque (true);
}

RLottieComponent::~RLottieComponent()
{
    // Both callbacks are cut off before the members they use are destroyed.
    stopTimer();
    leaveRefreshTick();
}

void RLottieComponent::loadAnimation (const juce::String& json, bool)
{
    // The old animation and its player animation are released before the new one is created.
    animation.reset();
    animation = std::make_unique<RLottieAnimation> (manager.get(), json);
    frame = 0;
    // Sizes the new animation's canvas, which render needs before it can draw.
    resized();
    repaint();
}

void RLottieComponent::play()
{
    if (animation == nullptr)
        return;
    playing = true;
    startTimerHz (timerHz);
}

void RLottieComponent::stop()
{
    playing = false;
    stopTimer();
    leaveRefreshTick();
}

void RLottieComponent::resized()
{
    if (animation != nullptr)
        animation->setSize (getWidth(), getHeight());
}

void RLottieComponent::paint (juce::Graphics& g)
{
    // render then fills the whole context with white, so the opaque component is fully painted
    // whenever an animation is loaded.
    g.fillAll (juce::Colours::transparentBlack);

    if (animation != nullptr)
    {
        animation->setFrame (frame);
        animation->render (g, {});
    }
}

void RLottieComponent::timerCallback()
{
    if (! zod::gui::RefreshTick::shows (*this))
    {
        stopTimer();
        joinRefreshTick (this);
        return;
    }
    advance();
}

void RLottieComponent::tick()
{
    if (! zod::gui::RefreshTick::shows (*this))
        return;
    leaveRefreshTick();
    if (playing)
        startTimerHz (timerHz);
}

void RLottieComponent::advance()
{
    if (animation == nullptr || animation->getNumFrames() <= 0)
        return;

    // After the first pass the odd frames play: 0, 2, ... then 1, 3, ... for ever.
    frame = (frame + framesPerTick) % animation->getNumFrames();
    if (frame == 0)
        frame = 1;
    repaint();
}
