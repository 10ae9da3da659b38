/*
 * Builds a real plugin processor, the General parameters' GUI on its parameter tree, and a routing
 * display bound to that GUI's routing combo box and device-order slider, sized 282 x 88. Members
 * initialise in declaration order: processor, tree, GUI, then the box and slider references into
 * the GUI's widgets, so moving a member above the one it reads would use it before it exists.
 * Helpers change the controls with synchronous notifications and read back the order parameter and
 * where each block sits.
 */
#pragma once

// A routing display on the real General routing box and device-order slider of a processor,
// laid out at the audio page's 282 x 88.

#include <JuceHeader.h>
#include "engine/Config.h"
#include "framework/zod_gui/ProcessorDescriptorGui.h"
#include "panels/RoutingDisplay.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <memory>
#include <vector>


namespace routing_test
{
inline std::unique_ptr<PluginAudioProcessor> makeProcessor()
{
    // Casts the factory's processor to the concrete type so its parameter tree can be reached.
    return std::unique_ptr<PluginAudioProcessor> (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
}

struct RoutingRig
{
    using GeneralGui = zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::General>;

    std::unique_ptr<PluginAudioProcessor> processor = makeProcessor();
    juce::AudioProcessorValueTreeState& tree = processor->getParameterTree();
    GeneralGui gui { getKinoraConfiguration (tree)->general, tree, nullptr, {} };
    juce::ComboBox& box = *gui.comboBoxWidgets[general::routing];
    juce::Slider& slider = *gui.sliderWidgets[general::deviceOrder];
    std::unique_ptr<RoutingDisplay> display;

    // Passing false leaves the display unbuilt, so a test can install control callbacks before
    // `makeDisplay` runs.
    explicit RoutingRig (bool build = true)
    {
        if (build)
            makeDisplay();
    }

    void makeDisplay()
    {
        display = std::make_unique<RoutingDisplay> (box, slider);
        display->setBounds (0, 0, 282, 88);
    }

    void setRouting (int index) { box.setSelectedItemIndex (index, juce::sendNotificationSync); }
    void setOrder (double index) { slider.setValue (index, juce::sendNotificationSync); }

    // Converts the parameter's normalised value back to its own range, to show what reached the
    // tree rather than what the slider holds.
    float orderParameter() const { return tree.getParameter ("generaldeviceOrder")->convertFrom0to1 (tree.getParameter ("generaldeviceOrder")->getValue()); }

    // Finds a block by its text; throwing when none matches fails the test instead of returning a
    // bad reference.
    RoutingDisplay::DeviceComponent& block (const juce::String& text)
    {
        for (auto& d : display->devices)
            if (d.getText() == text)
                return d;
        throw std::runtime_error ("no block " + text.toStdString());
    }

    // Block texts by slot: left to right, top to bottom within a column.
    std::vector<juce::String> textsInPlace() const
    {
        std::vector<const RoutingDisplay::DeviceComponent*> blocks;
        for (auto& d : display->devices)
            blocks.push_back (&d);
        // Orders by x first, then by y for blocks in the same column.
        std::sort (blocks.begin(), blocks.end(), [] (auto* a, auto* b)
                   { return a->getX() != b->getX() ? a->getX() < b->getX() : a->getY() < b->getY(); });
        std::vector<juce::String> texts;
        for (auto* b : blocks)
            texts.push_back (b->getText());
        return texts;
    }
};
} // namespace routing_test
