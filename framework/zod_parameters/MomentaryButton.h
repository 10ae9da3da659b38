#pragma once

#include <JuceHeader.h>

namespace zod::gui
{

// On only while pressed, unless Shift was held at the press: then it stays on until the next
// plain press is released.
template <typename ButtonType>
class MomentaryButton : public ButtonType
{
public:
    using ButtonType::ButtonType;

    void mouseDown (const juce::MouseEvent& e) override
    {
        latched = e.mods.isShiftDown();
        ButtonType::mouseDown (e);
        if (! this->getToggleState())
            this->setToggleState (true, juce::sendNotification);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (latched)
            return;

        ButtonType::mouseUp (e);
        if (this->getToggleState())
            this->setToggleState (false, juce::sendNotification);
    }

private:
    bool latched = true;
};

} // namespace zod::gui
