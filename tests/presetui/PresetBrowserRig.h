#pragma once

// The preset browser over a real processor whose data folder lies in a scratch home holding a
// small library: presets of every type, a real "All" folder beside the pseudo-category, a real
// "Favourites" folder, a preset in a sub-folder, categories whose names sort differently with and
// without case, and a file of no known type.

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "presetui/PresetBrowser.h"
#include "presetui/PresetListRow.h"
#include "tests/presets/KinoraPresetRig.h"
#include "support/MessagePump.h"

#include <memory>

namespace preset_browser_test
{
// Path below the preset folder, and the preset's name.
inline const std::pair<const char*, const char*> libraryFiles[] = {
    { "Pads/Soft/X.kva", "X" }, { "Pads/Y.kvp", "Y" }, { "Z.kve", "Z" },    { "All/W.kval", "W" },   { "B/R.kvp", "R" },
    { "a/S.kva", "S" },         { "zeta/Q.kva", "Q" }, { "Favourites/F.kva", "F" }, { "T.kvx", "T" },
};

inline juce::StringArray namesOf (const juce::Array<PresetManager::Preset>& presets)
{
    juce::StringArray names;
    for (const auto& p : presets)
        names.add (p.getPresetName().toString());
    return names;
}

// A button click as the user makes it; the framework delivers it through the message queue.
inline void click (juce::Button& button)
{
    button.triggerClick();
    test_support::pumpMessages (100);
}

// The most opaque pixel of an area, which in text is the inside of a stroke.
inline juce::Colour strongestPixel (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                best = image.getPixelAt (x, y);
    return best;
}

// What the list box reports when a row is clicked.
inline void clickRow (PresetWindow& browser, int row)
{
    auto& list = browser.getPresetList();
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                              &list, &list, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    browser.getPresetModel().listBoxItemClicked (row, e);
}

struct BrowserRig : kinora_preset_test::ProcessorRig
{
    static constexpr int width = 796, height = 688;

    BrowserRig()
    {
        // Only this library: start-up fills "All" with the shipped presets.
        for (const auto& entry : juce::RangedDirectoryIterator (presetFolder().getChildFile ("All"), false, "*", juce::File::findFiles))
            entry.getFile().deleteFile();

        // Every file holds this processor's state, so each one loads.
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        for (const auto& [path, name] : libraryFiles)
        {
            const auto file = presetFolder().getChildFile (path);
            file.getParentDirectory().createDirectory();
            EXPECT_TRUE (file.replaceWithData (state.getData(), state.getSize())) << path;
        }
        manager->rescanAndUpdate();
        test_support::pumpMessages (100);
        EXPECT_EQ (manager->getPresetsInCategory (PresetManager::AllCat).size(), (int) std::size (libraryFiles));
    }

    ~BrowserRig() { browser.reset(); }

    FavoritesManager& favourites() { return *processor->getFavoritesManager(); }

    PresetWindow& makeBrowser()
    {
        browser = std::make_unique<PresetWindow> (*manager, favourites());
        browser->setBounds (0, 0, width, height);
        return *browser;
    }

    PresetManager::Preset preset (const juce::String& name)
    {
        for (const auto& p : manager->getPresetsInCategory (PresetManager::AllCat))
            if (p.getPresetName().toString() == name)
                return p;
        ADD_FAILURE() << "no preset " << name;
        return {};
    }

    juce::String currentName() { return manager->getCurrentPreset().getPresetName().toString(); }

    juce::String selectedCategory()
    {
        const auto& names = browser->getCategoryModel().getNames();
        const int row = browser->getCategoryList().getSelectedRow();
        return juce::isPositiveAndBelow (row, names.size()) ? names[row] : juce::String ("<none>");
    }

    juce::String markedPreset()
    {
        const auto& shown = browser->getPresetModel().getDisplayedPresets();
        const int row = browser->getPresetList().getSelectedRow();
        return juce::isPositiveAndBelow (row, shown.size()) ? shown[row].getPresetName().toString() : juce::String ("<none>");
    }

    juce::StringArray listed() { return namesOf (browser->getPresetModel().getDisplayedPresets()); }

    void selectCategory (const juce::String& name)
    {
        const int row = browser->getCategoryModel().getNames().indexOf (name);
        ASSERT_GE (row, 0) << name;
        browser->getCategoryList().selectRow (row);
    }

    // The rows the list box shows now, as components.
    juce::Array<PresetWindow::PresetModel::PresetListComp*> visibleRows()
    {
        juce::Array<PresetWindow::PresetModel::PresetListComp*> rows;
        auto& list = browser->getPresetList();
        for (int i = 0; i < browser->getPresetModel().getNumRows(); ++i)
            if (auto* row = dynamic_cast<PresetWindow::PresetModel::PresetListComp*> (list.getComponentForRowNumber (i)))
                rows.add (row);
        return rows;
    }

    std::unique_ptr<PresetWindow> browser;
};
} // namespace preset_browser_test
