#pragma once

// A processor and an onboarding panel laid over a test component the size of the editor.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "tutorial/OnboardingPanel.h"
#include "plugin/PluginProcessor.h"
#include "support/PluginFactory.h"
#include "support/MessagePump.h"

#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace onboarding_test
{
constexpr int exitIndex = -2;

using test_support::makeProcessor;

// The editor stand-in: a component of the editor's size with the panel over all of it, started
// the way the editor starts the tutorial.
struct Rig
{
    explicit Rig (int width = 800, int height = 800, bool start = true)
        : processor (makeProcessor())
    {
        editor.setSize (width, height);
        panel = std::make_unique<OnboardingPanel> (*processor);
        editor.addChildComponent (*panel);
        panel->setBounds (editor.getLocalBounds());
        if (start)
        {
            panel->resetStep();
            panel->setVisible (true);
            panel->resized();
        }
    }

    ~Rig()
    {
        panel.reset();
    }

    // Index of the one step shown, exitIndex for the confirmation, -1 for none or several.
    int shown()
    {
        int found = -1, count = 0;
        for (int i = 0; i < panel->getNumSteps(); ++i)
            if (panel->getStep (i).isVisible())
                found = i, ++count;
        if (panel->getExitStep().isVisible())
            found = exitIndex, ++count;
        return count == 1 ? found : -1;
    }

    void goTo (int step)
    {
        while (panel->getCurrentStep() != step)
            panel->incrementStep();
    }

    OnboardingStep& current() { return panel->getStep (panel->getCurrentStep()); }

    static void click (juce::Button& button)
    {
        button.triggerClick();
        test_support::pumpMessages (50);
    }

    juce::Rectangle<float> blur() const { return processor->overlayBounds; }

    std::unique_ptr<PluginAudioProcessor> processor;
    juce::Component editor;
    std::unique_ptr<OnboardingPanel> panel;
};
} // namespace onboarding_test
