#pragma once

#include <JuceHeader.h>

#include "editor/EditorComponent.h"
#include "editor/QueuedInputDispatcher.h"

class PluginAudioProcessor;

// The invisible drag handle in the editor's bottom-right corner.
class EditorResizeCorner : public juce::ResizableCornerComponent
{
public:
    EditorResizeCorner (juce::Component* componentToResize, juce::ComponentBoundsConstrainer* constrainer);

    // Passed to the editor, which ignores it.
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics&) override {}
};

// The plug-in's editor window. It draws nothing itself: it lays its inner component out at a fixed
// logical size and scales it as a whole by a factor kept in the plug-in state, so the editor
// reopens at the size the user left. Dragging the corner or a host resize changes the factor;
// opening the advanced panel widens the window at the same factor.
class VirodudiAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::ValueTree::Listener,
                                     private juce::AsyncUpdater
{
public:
    // The scale, a double on the root of the parameter tree's state; absent reads as 1.0.
    static const juce::Identifier SCALE_ID;

    static constexpr int logicalHeight = 800;
    static constexpr int logicalWidthNarrow = 800;
    static constexpr int logicalWidthWide = 1297;
    static constexpr float smallestScale = 0.75f;
    static constexpr float largestScale = 1.5f;
    static constexpr int smallestHeight = 600;
    static constexpr int largestHeight = 1200;
    static constexpr float cornerFraction = 0.05f;

    explicit VirodudiAudioProcessorEditor (PluginAudioProcessor& processor);
    ~VirodudiAudioProcessorEditor() override;

    // Size limits and size from the stored scale and the advanced panel's state.
    void recalcSize();

    // The stored scale as recalcSize reads it: a value that is not a finite number counts as 1.0,
    // then it is clamped to the scale range.
    static float readScale (const juce::var& stored);

    void paint (juce::Graphics&) override {}
    void resized() override;

    // Any thread: a change of the scale, or a restore that replaces the whole state, resizes the
    // editor on the message thread.
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    VirodudiAudioProcessorEditorComponent& getEditorComponent() noexcept { return innerComponent; }
    EditorResizeCorner& getResizeCorner() noexcept { return corner; }
    QueuedInputDispatcher& getQueuedInputDispatcher() noexcept { return queuedInput; }

private:
    int getLogicalWidth() const noexcept;
    void scaleChanged();
    void handleAsyncUpdate() override;

    PluginAudioProcessor& processor;
    EditorResizeCorner corner;
    VirodudiAudioProcessorEditorComponent innerComponent;
    // Clicks and hover answer at once in hosts that read the X connection only when it is readable.
    QueuedInputDispatcher queuedInput;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirodudiAudioProcessorEditor)
};
