/*
 * Copies the parameter set into the six axes and decides whether the magnet is on. It also stores
 * the magnet and pointer positions that other threads read back. The magnet is on when the
 * constant switch is set, or when the click-on or click-off switch matches the pointer state. When
 * no path plays, the pointer must also lie inside the bound square. Points that are not finite
 * never replace a stored position.
 */
#include "engine/movement/VirodudiProcessor.h"

#include "engine/movement/VirodudiAxisProcessor.h"

#include <cmath>

namespace
{
// The magnet follows the mouse only inside this square (1 / 0.7); outside it the magnet is off.
constexpr float magnetBound = 1.4285715f;

bool isFinitePoint (juce::Point<float> p) noexcept { return std::isfinite (p.x) && std::isfinite (p.y); }
} // namespace

void VirodudiProcessor::updateVirodudiParameters()
{
    const auto& p = virodudiParameters;
    // Example: a range of 0.35 gives 0.35 × 0.66 × 2 / 0.7 = 0.66.
    const auto radius = p.getParameter (virodudi::range) * 0.66f * 2.0f / 0.7f;
    const auto strength = p.getParameter (virodudi::strength);
    const auto select = p.getParameter (virodudi::select);
    const auto attract = p.getParameter (virodudi::attract);
    const auto held = slidersHeld();
    // Milliseconds become samples: 50 ms at 48000 Hz gives 2400.
    const auto hold = (float) ((double) p.getParameter (virodudi::hold) * sampleRate * (double) 0.001f);
    const auto release = (float) ((double) p.getParameter (virodudi::release) * sampleRate * (double) 0.001f);

    for (auto* axis : axes)
    {
        const auto idle = p.getParameter ((virodudi::Sliders) (virodudi::idleValue0 + axis->index));
        // Maps idle 0..1 onto rest 0.1..1.0, so 0.5 gives 0.55.
        axis->rest = idle * 0.9f + 0.1f;
        axis->radius = radius;
        axis->strength = strength;

        if (! select)
            axis->attract = attract;

        axis->held = held;
        axis->hold = hold;
        axis->release = release;
    }
}

void VirodudiProcessor::setIsMagnetOn (bool clicked)
{
    const auto& p = virodudiParameters;
    const auto isPlaying = playing.load();
    // While playing, the click passed in counts; otherwise the pointer's pressed state, frozen
    // during an offline render.
    const auto pressed = isPlaying ? clicked : pointerPressed();
    const auto on = p.getParameter (virodudi::constantMagnet)
                    || (pressed ? p.getParameter (virodudi::clickOnMagnet) : p.getParameter (virodudi::clickOffMagnet));

    if (isPlaying)
    {
        magnetOn = on;
        return;
    }

    const auto mouse = pointerPosition();
    magnetOn = on && mouse.x >= -magnetBound && mouse.x <= magnetBound && mouse.y >= -magnetBound
               && mouse.y <= magnetBound;
}

void VirodudiProcessor::setMagnet (juce::Point<float> p)
{
    if (isFinitePoint (p))
        magnetPosition = p;
}

void VirodudiProcessor::setMousePosition (juce::Point<float> p)
{
    if (isFinitePoint (p))
        mousePosition = p;
}

void VirodudiProcessor::setMouseState (bool pressed)
{
    mouseState = pressed;
}

std::pair<juce::Point<float>, bool> VirodudiProcessor::getMagnetPosition() const
{
    return { magnetPosition.load(), magnetOn.load() };
}
