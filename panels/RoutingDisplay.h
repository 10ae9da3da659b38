#pragma once

// The device chain of the audio page: a line drawing of the routing mode with one block per
// device in its slots. Dragging a block onto another swaps the two and writes the new device
// order to the device-order slider, whose attachment passes it on to the engine.

#include <JuceHeader.h>

#include <array>
#include <memory>

struct RoutingDisplay : public juce::Component,
                        public juce::DragAndDropContainer
{
    static constexpr int numDevices = 3;
    static constexpr int numRoutings = 4;

    // One device's block; the block is the label itself.
    class DeviceComponent : public juce::DragAndDropTarget,
                            public juce::Label
    {
    public:
        DeviceComponent (RoutingDisplay& owner, int deviceIndex, const juce::String& text);
        ~DeviceComponent() override = default;

        bool isInterestedInDragSource (const SourceDetails& details) override;
        void itemDragEnter (const SourceDetails& details) override;
        void itemDragExit (const SourceDetails& details) override;
        void itemDropped (const SourceDetails& details) override;
        void paintOverChildren (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& event) override;

        RoutingDisplay& owner;
        int position;                // slot in the chain, 0..2 from the input
        bool isDragOver = false;     // a block is being dragged over this one
        bool dragInProgress = false; // a block drag is under way in the display

        JUCE_DECLARE_NON_COPYABLE (DeviceComponent)
    };

    RoutingDisplay (juce::ComboBox& routingBox, juce::Slider& deviceOrderSlider);
    // The box and the slider outlive the display: their callbacks go with it.
    ~RoutingDisplay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details) override;
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails& details) override;

    // Takes the routing mode and the device order from the controls; values outside their tables
    // (a box with no selection, a slider value that is not a finite 0..5) leave the last ones.
    void readControls();
    // Writes the order the blocks' positions now describe to the slider.
    void recalcRouting();

    // What a dragged block shows: a 156 x 84 pill with its shadow, handed over at scale 2.
    static juce::Image createDragImage (const juce::String& text);

    int numGroups = 1;
    int deviceOrderIndex = 0;
    int routingIndex = 0;
    std::array<int, 3> groupSizes { { 1, 1, 1 } };
    juce::ComboBox& routingBox;
    juce::Slider& deviceOrderSlider;
    std::array<DeviceComponent, numDevices> devices;
    std::array<std::array<int, 3>, numRoutings> groupColumns;
    std::array<std::unique_ptr<juce::Drawable>, numRoutings> routingDrawings;

private:
    // Places each block in its slot: the same result in resized() and after every read.
    void layoutBlocks();

    JUCE_DECLARE_NON_COPYABLE (RoutingDisplay)
};
