/*
 * Loads the browser's embedded images and makes recoloured copies and toggle image sets from them.
 */
#include "presetui/PresetImages.h"

#include "BinaryData.h"

std::unique_ptr<juce::Drawable> loadPresetImage (const char* resourceName)
{
    int size = 0;
    if (const char* data = BinaryData::getNamedResource (resourceName, size))
        if (auto image = juce::Drawable::createFromImageData (data, (size_t) size))
            return image;

    // A missing name or data that does not parse stops debug builds here; otherwise callers get an
    // empty composite they can still dereference.
    jassertfalse;
    return std::make_unique<juce::DrawableComposite>();
}

std::unique_ptr<juce::Drawable> recolouredCopy (const juce::Drawable& image, juce::Colour from, juce::Colour to)
{
    auto copy = image.createCopy();
    copy->replaceColour (from, to);
    return copy;
}

void applyToggleImages (juce::DrawableButton& button, const ToggleImages& images)
{
    // The null slots leave the pressed and disabled images unset, which is what makes those states
    // look like the others.
    button.setImages (images.normal.get(), images.over.get(), nullptr, nullptr,
                      images.normalOn.get(), images.overOn.get(), nullptr, nullptr);
}
