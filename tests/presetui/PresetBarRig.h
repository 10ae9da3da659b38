#pragma once

// The preset bar with its save panel, clear panel and browser, built in the hexagon's order over a
// real processor in a scratch home, and placed as the hexagon places them in an 800 x 800 host.

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "presetui/PresetBar.h"
#include "presetui/PresetBrowser.h"
#include "presetui/PresetSaveAndClearPanels.h"
#include "tests/presets/KinoraPresetRig.h"
#include "support/MessagePump.h"

#include <memory>

namespace preset_bar_test
{
inline const juce::Rectangle<int> barArea { 190, 45, 440, 32 };
inline const juce::Rectangle<int> saveArea { 234, 282, 372, 260 };
inline const juce::Rectangle<int> clearArea { 234, 282, 372, 200 };

struct PanelsRig : kinora_preset_test::ProcessorRig
{
    PanelsRig()
    {
        host.setBounds (0, 0, 800, 800);
        save = std::make_unique<PresetSaveWindow> (*manager);
        clear = std::make_unique<PresetInitWindow> (*manager);
        for (auto* panel : std::initializer_list<juce::Component*> { save.get(), clear.get() })
            host.addChildComponent (panel);
        save->setBounds (saveArea);
        clear->setBounds (clearArea);
    }

    ~PanelsRig() { clear.reset(); save.reset(); }

    Preferences& preferences() { return *processor->getPreferences(); }
    FavoritesManager& favourites() { return *processor->getFavoritesManager(); }

    juce::Component host;
    std::unique_ptr<PresetSaveWindow> save;
    std::unique_ptr<PresetInitWindow> clear;
};

struct BarRig : PanelsRig
{
    BarRig()
    {
        browser = std::make_unique<PresetWindow> (*manager, favourites());
        bar = std::make_unique<PresetCombo> (*manager, favourites(), preferences(), *browser, *save, *clear);
        host.addChildComponent (*browser);
        host.addAndMakeVisible (*bar);
        browser->setBounds (2, 82, 796, 688);
        bar->setBaseBounds (barArea.toFloat());
        bar->setBounds (bar->getScaledBounds());
    }

    ~BarRig() { bar.reset(); browser.reset(); }

    std::unique_ptr<PresetWindow> browser;
    std::unique_ptr<PresetCombo> bar;
};

// A button click as the user makes it; the framework delivers it through the message queue.
inline void pressButton (juce::Button& button)
{
    button.triggerClick();
    test_support::pumpMessages (50);
}

// Every file below the folder, as paths relative to it.
inline juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        files.add (entry.getFile().getRelativePathFrom (folder));
    files.sort (false);
    return files;
}
} // namespace preset_bar_test
