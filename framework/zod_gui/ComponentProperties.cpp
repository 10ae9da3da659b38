/*
 * Reads and writes the header's tags on a component's property set, returning defaults for absent
 * keys and ignoring null buttons.
 */
#include "framework/zod_gui/ComponentProperties.h"

namespace zod::gui
{
bool isEnabled (juce::Component& component)
{
    // The stored var is converted to bool, so an absent key reads as true.
    return component.getProperties().getWithDefault (sEnabledIdentifier, true);
}

juce::String getButtonTextOn (juce::Button* button)
{
    if (button == nullptr)
        return {};
    return button->getProperties().getWithDefault (sButtonOnTextIdentifier, juce::String()).toString();
}

juce::String getButtonTextOff (juce::Button* button)
{
    if (button == nullptr)
        return {};
    return button->getProperties().getWithDefault (sButtonOffTextIdentifier, juce::String()).toString();
}

void setButtonTextOnAndOff (juce::Button* button, const juce::String& onText, const juce::String& offText)
{
    if (button == nullptr)
        return;
    auto& properties = button->getProperties();
    // Marks the button as using on/off texts, alongside storing both strings.
    properties.set (sTextOnOffIdentifier, true);
    properties.set (sButtonOnTextIdentifier, onText);
    properties.set (sButtonOffTextIdentifier, offText);
}
} // namespace zod::gui

void setThreeStateDrawables (juce::Component& component, int n)
{
    auto& properties = component.getProperties();
    // Example: n = 4 stores 4, 5 and 6.
    properties.set (sDrawableDefaultIdentifier, n);
    properties.set (sDrawableOnIdentifier, n + 1);
    properties.set (sDrawableHoverIdentifier, n + 2);
}
