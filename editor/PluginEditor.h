#pragma once

#include <JuceHeader.h>

#include "editor/EditorComponent.h"
#include "editor/StandaloneDeviceNotice.h"

class PluginAudioProcessor;

// The editor's size limits. An area handed over (by a host, or by a window the window manager keeps
// at its own size) gives the largest editor of the right shape inside it, at its top-left, whatever
// size the editor had: given the same area again, the editor stays as it is. JUCE's constrainer
// answers from the previous size, so the editor moved on every repeat and the window and its manager
// resized each other without end. While the corner is dragged, JUCE's behaviour follows the pointer.
class EditorBoundsConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    // The editor's width for its logical width and a height; the editor sizes itself the same way.
    static int widthForHeight (int logicalWidth, int height) noexcept;

    void setLogicalWidth (int width) noexcept { logicalWidth = width; }
    void setFollowingPointer (bool following) noexcept { followingPointer = following; }

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

private:
    int logicalWidth = 800;
    bool followingPointer = false;
};

// The invisible drag handle in the editor's bottom-right corner.
class EditorResizeCorner : public juce::ResizableCornerComponent
{
public:
    EditorResizeCorner (juce::Component* componentToResize, EditorBoundsConstrainer* constrainer);

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    // Passed to the editor, which ignores it.
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics&) override {}

private:
    EditorBoundsConstrainer* constrainer;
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

    // Size limits and size from the stored scale and the advanced panel's state; never larger than
    // the user area of the display the editor is on. The stored scale is left as it is.
    void recalcSize();

    // The largest scale at which the editor and its window's frame fit the user area of the display
    // it is on, at most 1.5 and not below 0.75. 1.5 while the editor is on no display.
    float getLargestFittingScale();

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
    StandaloneDeviceNotice& getDeviceNotice() noexcept { return deviceNotice; }

private:
    int getLogicalWidth() const noexcept;
    static int tallestHeight (float largestFitting) noexcept;
    // The height shown for a chosen scale where `largestFitting` is the largest that fits.
    static int shownHeight (float chosen, float largestFitting) noexcept;
    // The standalone's top-level window; nullptr inside a host, whose windows are not ours to move.
    juce::Component* getOwnWindow();
    bool isInsideAHost() const noexcept;
    // Inside a host: the size the editor took for a size the host gave it, told to the host.
    void tellHostTheSizeTaken();
    void scaleChanged();
    void handleAsyncUpdate() override;
    // A window of our own (the standalone's) that reaches past the user area moves back into it.
    void keepWindowInUserArea();

    // Sizes the editor again when it reaches a window or display, or its window moves.
    struct ScreenWatcher : public juce::ComponentMovementWatcher
    {
        explicit ScreenWatcher (VirodudiAudioProcessorEditor& e) : juce::ComponentMovementWatcher (&e), editor (e) {}
        void componentMovedOrResized (bool wasMoved, bool) override;
        void componentPeerChanged() override;
        void componentVisibilityChanged() override;
        VirodudiAudioProcessorEditor& editor;
    };

    // Set when the editor reaches a window or is shown: the window is then brought inside the user area.
    bool windowPlacementPending = true;
    // The last area a host gave that the editor does not fill, once the host has been told so.
    juce::Rectangle<int> hostAreaTold;

    PluginAudioProcessor& processor;
    EditorBoundsConstrainer boundsConstrainer;
    EditorResizeCorner corner;
    VirodudiAudioProcessorEditorComponent innerComponent;
    ScreenWatcher screenWatcher { *this };
    StandaloneDeviceNotice deviceNotice { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirodudiAudioProcessorEditor)
};
