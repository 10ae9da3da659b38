#pragma once

// The real processor with the real editor, for editor tests. Headless unless a test puts the
// editor on the display; every test process has its own HOME, so the preferences start empty.

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/PluginFactory.h"
#include "support/MessagePump.h"
#include "support/ScreenCapture.h"

#include <cstdint>
#include <memory>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace editor_test
{
using test_support::makeProcessor;

inline juce::ValueTree nonAudioValues (PluginAudioProcessor& processor)
{
    return processor.parameters.state.getChildWithName ("NonAudioParameters");
}

// The state with a root property and page values replaced, as a host would restore it.
inline juce::MemoryBlock stateWith (PluginAudioProcessor& processor, const juce::var& scale, bool effects, bool pathCursor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    auto tree = juce::ValueTree::fromXml (*xml);
    if (scale.isVoid())
        tree.removeProperty (VirodudiAudioProcessorEditor::SCALE_ID, nullptr);
    else
        tree.setProperty (VirodudiAudioProcessorEditor::SCALE_ID, scale, nullptr);
    auto pages = tree.getOrCreateChildWithName ("NonAudioParameters", nullptr);
    pages.setProperty ("generalaudioPanel", effects, nullptr);
    pages.setProperty ("generalhexPanel", pathCursor, nullptr);

    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), out);
    return out;
}

inline void restore (PluginAudioProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

struct EditorRig
{
    EditorRig() : processor (makeProcessor()) {}

    ~EditorRig() { closeEditor(); }

    VirodudiAudioProcessorEditor& openEditor()
    {
        editor.reset (dynamic_cast<VirodudiAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        return *editor;
    }

    void closeEditor()
    {
        if (editor != nullptr && editor->isOnDesktop())
            editor->removeFromDesktop();
        editor.reset();
    }

    VirodudiAudioProcessorEditorComponent& inner() { return editor->getEditorComponent(); }

    juce::ToggleButton& pageToggle (int index) { return *inner().getGeneralGui().nonAudioToggles[index]; }

    // Clicks a page toggle as the user would, then lets the queued page callbacks run.
    void clickPageToggle (int index)
    {
        pageToggle (index).triggerClick();
        test_support::pumpMessages (300);
    }

    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<VirodudiAudioProcessorEditor> editor;
};

// A window's pixels as the display shows them: RGBA, rows from the top.
struct ScreenPixels
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;

    bool isValid() const { return rgba.size() == std::size_t (width) * std::size_t (height) * 4; }

    juce::Colour at (int x, int y) const
    {
        const auto* p = rgba.data() + (std::size_t (y) * std::size_t (width) + std::size_t (x)) * 4;
        return juce::Colour (p[0], p[1], p[2]);
    }

    juce::Image toImage() const
    {
        juce::Image image (juce::Image::RGB, width, height, false);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelAt (x, y, at (x, y));
        return image;
    }
};

inline ScreenPixels readScreen (juce::Rectangle<int> screenArea)
{
    ScreenPixels pixels { screenArea.getWidth(), screenArea.getHeight(), {} };
    pixels.rgba = test_support::captureScreen (screenArea.getX(), screenArea.getY(), screenArea.getWidth(),
                                               screenArea.getHeight());
    return pixels;
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace editor_test
