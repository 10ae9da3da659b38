#pragma once

// The embedded images of the preset browser, its rows and hearts, and the recoloured copies they draw.

#include <JuceHeader.h>

#include <memory>

/** An embedded image by its binary-data name; an empty image when it is missing or does not parse,
    so that a recolouring or a paint never meets null. */
std::unique_ptr<juce::Drawable> loadPresetImage (const char* resourceName);

/** A copy of the image with one colour replaced. */
std::unique_ptr<juce::Drawable> recolouredCopy (const juce::Drawable& image, juce::Colour from, juce::Colour to);

/** The images of a toggle whose pressed and disabled states look like the others. */
struct ToggleImages
{
    std::unique_ptr<juce::Drawable> normal, over, normalOn, overOn;
};

/** Gives a toggle its four images; pressed and disabled look like the others. */
void applyToggleImages (juce::DrawableButton& button, const ToggleImages& images);

/** Icons are drawn at their own size, centred in their place. */
inline const juce::RectanglePlacement presetIconPlacement { juce::RectanglePlacement::centred
                                                            | juce::RectanglePlacement::doNotResize };
