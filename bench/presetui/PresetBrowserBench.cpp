/*
 * Benchmarks the preset browser against a throwaway library of 300 presets. Library points HOME
 * and XDG_CONFIG_HOME at a temporary directory, writes every preset as a copy of the default
 * state, rescans the preset manager and marks some favourites. Each benchmark builds its own
 * Library, then times the browser's construction, a full repaint or a refilter.
 */
#include <benchmark/benchmark.h>
#include <JuceHeader.h>

#include "plugin/PluginProcessor.h"
#include "presetui/PresetBrowser.h"

#include <cstdlib>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// The preset browser over a library of 300 presets in 12 categories: building it (as every opening
// of the editor does, with its first screen of rows), painting it with "All" listed, and applying
// the favourites filter to all 300.
namespace
{
constexpr int numCategories = 12, presetsPerCategory = 25;

struct Library
{
    Library()
    {
        home.getChildFile (".config").createDirectory();
        // Set before the processor is created, so that whatever it reads from these variables at
        // creation already points into the temporary home.
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

        processor.reset (dynamic_cast<PluginAudioProcessor*> (createPluginFilter()));
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        // The extension cycles with p % 3: presets 0, 3, 6… are .kva, 1, 4… .kvp and 2, 5… .kve.
        // Numbering by c * 25 + p keeps all 300 names distinct.
        const char* extensions[] = { ".kva", ".kvp", ".kve" };
        for (int c = 0; c < numCategories; ++c)
            for (int p = 0; p < presetsPerCategory; ++p)
            {
                const auto file = PluginAudioProcessor::getPresetRootDirectory()
                                      .getChildFile ("Category " + juce::String (c))
                                      .getChildFile ("Preset " + juce::String (c * presetsPerCategory + p) + extensions[p % 3]);
                file.getParentDirectory().createDirectory();
                file.replaceWithData (state.getData(), state.getSize());
            }
        // Runs only after all files are written, so the manager lists the whole library.
        manager().rescanAndUpdate();
        for (int p = 0; p < numCategories * presetsPerCategory; p += 7)
            favourites().setFavorite (manager().createPresetFromFile (PluginAudioProcessor::getPresetRootDirectory()
                                                                          .getChildFile ("Category 0/Preset " + juce::String (p) + ".kva")),
                                      true);
    }

    ~Library()
    {
        // The processor goes first, before the directory it may still use is deleted.
        processor.reset();
        home.deleteRecursively();
    }

    PresetManager& manager() { return *processor->getPresetManager(); }
    FavoritesManager& favourites() { return *processor->getFavoritesManager(); }

    // Declared first, so JUCE is initialised before the temporary file and the processor, and shut
    // down after both.
    juce::ScopedJuceInitialiser_GUI juce;
    // Only a fresh name; the constructor turns it into a directory by creating .config inside it.
    juce::File home = juce::File::createTempFile ("kinora-bench");
    std::unique_ptr<PluginAudioProcessor> processor;
};

void BM_BuildPresetBrowser (benchmark::State& state)
{
    Library library;
    for (auto _ : state)
    {
        // A browser is built and destroyed on every iteration, so its teardown counts in the
        // figure too.
        PresetWindow browser (library.manager(), library.favourites());
        browser.setBounds (0, 0, 796, 688);
        benchmark::DoNotOptimize (browser.getPresetModel().getNumRows());
    }
    state.SetLabel ("300 presets, 796 x 688");
}
BENCHMARK (BM_BuildPresetBrowser)->Unit (benchmark::kMillisecond);

void BM_PaintPresetBrowser (benchmark::State& state)
{
    Library library;
    PresetWindow browser (library.manager(), library.favourites());
    browser.setBounds (0, 0, 796, 688);
    browser.getCategoryList().selectRow (0);
    juce::Image frame (juce::Image::ARGB, 796, 688, true);
    for (auto _ : state)
    {
        // Each iteration paints over the last frame in the same image; nothing is cleared between
        // them.
        juce::Graphics g (frame);
        browser.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (400, 300));
    }
    state.SetLabel ("\"All\", 18 rows shown");
}
BENCHMARK (BM_PaintPresetBrowser)->Unit (benchmark::kMicrosecond);

void BM_FavouritesFilterOverAll (benchmark::State& state)
{
    Library library;
    PresetWindow browser (library.manager(), library.favourites());
    browser.setBounds (0, 0, 796, 688);
    browser.getCategoryList().selectRow (0);
    bool on = false;
    for (auto _ : state)
    {
        // The toggle alternates and sends no notification, so the filter runs only through the
        // explicit setFilters call, once per iteration.
        on = ! on;
        browser.getFavouritesFilter().setToggleState (on, juce::dontSendNotification);
        browser.setFilters();
        benchmark::DoNotOptimize (browser.getPresetModel().getNumRows());
    }
    state.SetLabel ("300 presets, filter on and off");
}
BENCHMARK (BM_FavouritesFilterOverAll)->Unit (benchmark::kMicrosecond);
} // namespace
