#pragma once

#include <JuceHeader.h>

#include "engine/Config.h"
#include "engine/movement/VirodudiProcessor.h"
#include "framework/zod_gui/ProcessorDescriptorGui.h"
#include "framework/zod_gui/RefreshTick.h"
#include "hexagon/MultiButton.h"
#include "hexagon/TextBoxManagerTextRotary.h"
#include "hexagon/Timeline.h"
#include "widgets/TextBoxManager.h"

#include <memory>
#include <optional>
#include <tuple>

class PluginAudioProcessor;

// The Path & Cursor page of the advanced panel: every control of the movement engine in three titled
// sections (Cursor & Hexagon, Path, Timeline). It builds the Virodudi and Timeline widgets, groups and
// styles them, keeps them consistent with each other (draw or record mode, Play and Record, the trim
// range, the direction toggles, the sync switch), owns the speed-curve editor that it shares with the
// movement engine, follows the engine's paths appearing and disappearing, and derives its Repel toggle.
class HexagonParametersPanel : public juce::Component,
                               public zod::gui::RefreshTick::Client,
                               public VirodudiProcessor::Listener
{
public:
    explicit HexagonParametersPanel (juce::AudioProcessorValueTreeState& valueTreeState);
    ~HexagonParametersPanel() override;

    void paint (juce::Graphics&) override;
    // Over the faded speed-curve editor: why its curve takes no edits.
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // Shown over the speed-curve editor while the recording's own speed drives the cursor.
    static inline const juce::String unusedCurveHint { "Curve not in use: Cursor Speed follows the recording" };
    bool isUnusedCurveHintShown() const;
    // Twice a second, on every fifteenth refresh tick whatever the window shows: Repel comes on once
    // none of Select, Attract and Repel has been on at two looks in a row.
    void deriveRepel();
    // Delete Path, Cut and the trim range are usable only while their path exists.
    void pathDeletedOrCreated() override;

    // Enables or disables the timeline's Play toggle, and the speed-curve editor with it.
    void canPressPlay (bool canPlay);
    // The speed-curve editor is usable while Play is; it is faded while the recording's own speed
    // drives the cursor instead of the curve.
    void setTimelineEnabled();

    Timeline* getTimeline() const noexcept { return timelineEditor.get(); }
    bool isTimelineCurveInUse() const noexcept { return timelineCurveInUse; }

    static constexpr int timerHz = 2;

private:
    void tick() override;
    int ticks = 0;

    void setupVirodudiGui();
    void setupTimelineGui();
    void resizeVirodudiSection (const juce::Rectangle<int>& area);
    void resizePathSection (const juce::Rectangle<int>& area);
    void resizeTimelineSection (const juce::Rectangle<int>& area);

    bool isRecordMode() const;
    void applyEnableRule();
    void applySpeedRule();
    void applySyncRule();
    void applyModeSwitch();

    bool timelineCurveInUse = false;
    juce::AudioProcessorValueTreeState& valueTreeState;
    PluginAudioProcessor* processor = nullptr;
    VirodudiProcessor* movementEngine = nullptr;
    juce::OwnedArray<TextBoxManager> textBoxManagers;
    juce::OwnedArray<TextBoxManagerTextRotary> textRotaryManagers;

public:
    juce::ToggleButton backwardsButton { "Backwards" }, forwardButton { "Forward" }, pendulumButton { "Pendulum" },
        deleteDrawnPathButton { "Delete Path" }, deleteRecordedPathButton { "Delete Path" },
        cutRecordingButton { "Cut Recording" }, repelButton { "Repel" };
    MultiButton magnetActivationButtons, magnetModeButtons, drawToolButtons;
    juce::OwnedArray<juce::Label> sectionLabels;
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Virodudi> virodudiGui;
    zod::parameters::ProcessorDescriptorGui<KinoraConfiguration::Timeline> timelineGui;
    std::shared_ptr<Timeline> timelineEditor;
    juce::Slider trimSlider;

private:
    bool repelPending = false;

    // The speed-curve editor's alpha, enablement and "Enabled" as last set.
    std::optional<std::tuple<float, bool, bool>> timelineStateShown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HexagonParametersPanel)
};
