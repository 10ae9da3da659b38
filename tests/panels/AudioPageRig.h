#pragma once

// The Effects page as the editor builds it, on a real processor's tree: the editor is opened
// headless with the page shown at its 484 x 776.

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "editor/EditorPictures.h"
#include "editor/EditorRig.h"
#include "framework/zod_gui/MappingMatrixGui.h"
#include "panels/AudioParametersPanel.h"

#include <map>

namespace audio_page_test
{
// Last reported flag of each destination.
struct DestinationRecorder : zod::synth::MappingMatrixGui::Listener
{
    void parameterEnabled (int destination, bool enabled) override { flags[destination] = enabled; }

    std::map<int, bool> flags;
};

struct PageRig
{
    // Parameter values to set before the editor opens, by full ID (host normalised values of
    // the plain value given).
    explicit PageRig (std::initializer_list<std::pair<const char*, float>> before = {},
                      bool delayTwoSelected = false, bool graphsOn = true)
    {
        for (const auto& [id, value] : before)
            set (id, value);
        auto pages = editor_test::nonAudioValues (*rig.processor);
        pages.setProperty ("generaldelaySelection", delayTwoSelected, nullptr);
        pages.setProperty ("generalvisualisations", graphsOn, nullptr);

        rig.openEditor();
        rig.clickPageToggle (general::audioPanel);
    }

    AudioParametersPanel& page() { return rig.inner().getEffectsPage(); }
    zod::synth::MappingMatrixGui& matrix() { return rig.inner().getMappingMatrixGui(); }
    auto& general() { return rig.inner().getGeneralGui(); }
    juce::AudioProcessorValueTreeState& tree() { return rig.processor->parameters; }

    // A change from the host: no gesture, straight into the parameter.
    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = rig.processor->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    float get (const juce::String& id)
    {
        return rig.processor->parameters.getRawParameterValue (id)->load();
    }

    // A click as the user makes it, then the messages it posts.
    static void click (juce::Button& button)
    {
        button.triggerClick();
        test_support::pumpMessages (100);
    }

    editor_test::EditorRig rig;
};

inline bool drawnEnabled (juce::Component& c)
{
    return (bool) c.getProperties().getWithDefault ("Enabled", true);
}
} // namespace audio_page_test
