/*
 * Draws the routing mode's line drawing and places three draggable device blocks in its columns.
 * readControls() takes the mode from the combo box and the order from the slider, works out the
 * groups and each block's slot, and lays the blocks out; both controls call it back on change.
 * Dropping a block on another swaps their slots, and recalcRouting() looks the new permutation up
 * in general::sDeviceOrders and sets the slider asynchronously, which leads back into
 * readControls(). During a drag every block is outlined, and the dragged block's text is hidden
 * until the drag ends.
 */
#include "panels/RoutingDisplay.h"

#include "widgets/Fonts.h"
#include "engine/Config.h"
#include "framework/zod_gui/Colours.h"
#include "panels/PathShadow.h"

#include <cmath>

namespace
{
// Block drags carry this string, and blocks accept only drags that carry it.
const juce::String routingDragDescription { "RoutingDevice" };
constexpr int seriesRouting = 0;
constexpr int allParallelRouting = 3;

// Blocks and their slots.
constexpr int blockWidth = 60;
constexpr int blockHeight = 24;
constexpr int columnTop = 16;
constexpr int columnInset = 2;
constexpr int allParallelShift = -13; // the three stacked blocks of routing 3 sit higher
constexpr int pairNudge = 6;          // two stacked blocks move towards each other
const juce::Colour blockTextColour = colors::greyLinesButtons;

// The x of each group's column for each routing; a 0 marks a group that routing does not have.
constexpr std::array<std::array<int, 3>, RoutingDisplay::numRoutings> columnsOfRoutings { {
    { 20, 108, 196 }, // "A → B → C"
    { 53, 143, 0 },   // "A + B → C"
    { 28, 128, 0 },   // "A → B + C"
    { 88, 0, 0 },     // "A + B + C"
} };

// Drawings: their natural size, left-aligned in a rectangle from this top.
constexpr int drawingTop = 16;
constexpr int allParallelDrawingTop = 20;
constexpr int seriesDrawingWidth = 276;
constexpr int drawingWidth = 236;

// Outline of the blocks while a drag runs.
constexpr float outlineCorner = 12.0f;
// Three pixels drawn, then four skipped.
constexpr float outlineDashes[] = { 3.0f, 4.0f };

// The dragged block's image.
constexpr int dragImageWidth = 156;
constexpr int dragImageHeight = 84;
// The 120 x 48 pill sits 18 px in from every edge of the 156 x 84 image, which leaves room for the
// 14 px shadow pushed 4 px down.
const juce::Rectangle<int> dragPill { 18, 18, 120, 48 };
constexpr float dragPillCorner = 24.0f;
constexpr float dragPillOutline = 2.0f;
constexpr float dragTextHeight = 26.0f;
const juce::Colour dragPillFill { 0xff363a45 };
const juce::Colour dragShadowColour { 0xb20e132d };
constexpr int dragShadowRadius = 14;
const juce::Point<int> dragShadowOffset { 0, 4 };
// At scale 2 the image shows at half its pixel size, 78 x 42.
constexpr double dragImageScale = 2.0;

const char* const routingBoxName = "Routing Options Menu";
const char* const routingBoxTooltip =
    "Open the menu to display the list of signal chain options and select the desired routing.\n\n"
    "A -> B -> C - All effects run in series.\n\n"
    "A + B -> C - Effects A & B run in parallel, which then run into C in series.\n\n"
    "A -> B + C - Effects B & C run in parallel. A runs into both B & C in series.\n\n"
    "A + B + C - All effects run in parallel.";
const char* const blockName = "Effect Slots";
const char* const blockTooltip =
    "Click and drag the effect names to rearrange the order of them within the selected routing.";

std::unique_ptr<juce::Drawable> loadDrawing (const char* data, int size)
{
    // Returns null when the data cannot be read; paint() then draws nothing for that routing.
    return juce::Drawable::createFromImageData (data, (size_t) size);
}
} // namespace

//==============================================================================
RoutingDisplay::DeviceComponent::DeviceComponent (RoutingDisplay& ownerToUse, int deviceIndex, const juce::String& text)
    : juce::Label (text, text),
      owner (ownerToUse),
      position (deviceIndex)
{
    setJustificationType (juce::Justification::centred);
    setFont (getLabelsFont());
    setColour (juce::Label::textColourId, blockTextColour);
}

bool RoutingDisplay::DeviceComponent::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.isString() && details.description.toString() == routingDragDescription;
}

void RoutingDisplay::DeviceComponent::itemDragEnter (const SourceDetails&)
{
    isDragOver = true;
    repaint();
}

void RoutingDisplay::DeviceComponent::itemDragExit (const SourceDetails&)
{
    isDragOver = false;
    repaint();
}

void RoutingDisplay::DeviceComponent::itemDropped (const SourceDetails& details)
{
    isDragOver = false;
    // A drop on itself, or from a source that is not a block, swaps nothing. recalcRouting() still
    // runs and finds the order unchanged.
    if (auto* source = dynamic_cast<DeviceComponent*> (details.sourceComponent.get()))
        std::swap (position, source->position);
    owner.recalcRouting();
}

void RoutingDisplay::DeviceComponent::paintOverChildren (juce::Graphics& g)
{
    // Every block is outlined while any drag runs, and the block under the drag is outlined in
    // purple.
    if (! isDragOver && ! dragInProgress)
        return;

    juce::Path pill;
    pill.addRoundedRectangle (getLocalBounds().toFloat(), outlineCorner);
    juce::Path dashed;
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, pill, outlineDashes, (int) std::size (outlineDashes));

    g.setColour (isDragOver ? colors::coldPurple : colors::greyLinesButtons);
    g.strokePath (dashed, juce::PathStrokeType (1.0f));
}

// The hidden text is brought back for every block in dragOperationEnded().
void RoutingDisplay::DeviceComponent::mouseDown (const juce::MouseEvent&)
{
    // No threshold: the drag starts with the press, so the block never behaves as a label.
    owner.startDragging (juce::var (routingDragDescription), this,
                         juce::ScaledImage (createDragImage (getText()), dragImageScale));
    // The slot looks empty while its image travels.
    setColour (juce::Label::textColourId, juce::Colours::transparentBlack);
}

//==============================================================================
RoutingDisplay::RoutingDisplay (juce::ComboBox& box, juce::Slider& slider)
    : routingBox (box),
      deviceOrderSlider (slider),
      devices { { { *this, 0, "Delay 1" }, { *this, 1, "Delay 2" }, { *this, 2, "Reverb" } } },
      groupColumns (columnsOfRoutings),
      routingDrawings { { loadDrawing (BinaryData::routing01_svg, BinaryData::routing01_svgSize),
                          loadDrawing (BinaryData::routing03_svg, BinaryData::routing03_svgSize),
                          loadDrawing (BinaryData::routing04_svg, BinaryData::routing04_svgSize),
                          loadDrawing (BinaryData::routing02_svg, BinaryData::routing02_svgSize) } }
{
    for (auto& device : devices)
        addAndMakeVisible (device);

    routingBox.setName (routingBoxName);
    routingBox.setTooltip (routingBoxTooltip);

    for (auto& device : devices)
    {
        device.setName (blockName);
        device.setTooltip (blockTooltip);
    }

    // Both callbacks capture this display, so the destructor clears them.
    routingBox.onChange = [this] { readControls(); };
    deviceOrderSlider.onValueChange = [this] { readControls(); };

    readControls();
}

RoutingDisplay::~RoutingDisplay()
{
    routingBox.onChange = nullptr;
    deviceOrderSlider.onValueChange = nullptr;
}

void RoutingDisplay::readControls()
{
    const int routing = routingBox.getSelectedItemIndex();
    if (juce::isPositiveAndBelow (routing, numRoutings))
    {
        // Bit 0 makes the first pair parallel and bit 1 the last pair. Routing 0 gives 3 groups of
        // 1; 1 gives 2 + 1; 2 gives 1 + 2; 3 gives a single group of 3. groupSizes[2] always stays
        // 1.
        const int firstPairParallel = routing & 1;
        const int lastPairParallel = (routing >> 1) & 1;
        routingIndex = routing;
        numGroups = (firstPairParallel ^ 3) - lastPairParallel;
        groupSizes[0] = firstPairParallel * (lastPairParallel + 1) + 1;
        groupSizes[1] = (lastPairParallel & (1 - firstPairParallel)) + 1;
    }

    const double order = deviceOrderSlider.getValue();
    // A fractional value is truncated, so 2.7 selects order 2.
    if (std::isfinite (order) && order >= 0.0 && order <= (double) (general::numDeviceOrders - 1))
        deviceOrderIndex = (int) order;

    const auto& devicesInOrder = general::sDeviceOrders[(size_t) deviceOrderIndex];
    // Row p of the table names the device in slot p, so each block learns its slot from it.
    for (int p = 0; p < numDevices; ++p)
        devices[(size_t) devicesInOrder[(size_t) p]].position = p;

    layoutBlocks();
    repaint();
}

void RoutingDisplay::recalcRouting()
{
    // Only a permutation of the slots names an order; anything else is left alone.
    std::array<int, numDevices> order { { -1, -1, -1 } };
    // This builds the inverse, slot to device; a slot out of range or used twice ends the call
    // with nothing written.
    for (int d = 0; d < numDevices; ++d)
    {
        const int p = devices[(size_t) d].position;
        if (! juce::isPositiveAndBelow (p, numDevices) || order[(size_t) p] >= 0)
            return;
        order[(size_t) p] = d;
    }

    for (int i = 0; i < general::numDeviceOrders; ++i)
    {
        const auto& row = general::sDeviceOrders[(size_t) i];
        if (std::equal (row.begin(), row.end(), order.begin()))
        {
            repaint();
            // Only a row that matches is written. The slider's callback then runs readControls(),
            // which lays out the swapped blocks.
            deviceOrderSlider.setValue ((double) i, juce::sendNotificationAsync);
            return;
        }
    }
}

void RoutingDisplay::layoutBlocks()
{
    const int height = getHeight();
    const auto& devicesInOrder = general::sDeviceOrders[(size_t) deviceOrderIndex];
    int p = 0;

    for (int g = 0; g < numGroups && g < (int) groupSizes.size(); ++g)
    {
        const int n = groupSizes[(size_t) g];
        if (n <= 0)
            continue;

        // For example, with height 120 and three blocks each cell is 40 px, and a block sits (40 −
        // 24) / 2 = 8 px into its cell.
        const int cellHeight = (int) ((1.0f / (float) n) * (float) height);
        juce::Rectangle<int> column (groupColumns[(size_t) routingIndex][(size_t) g] + columnInset, columnTop,
                                     blockWidth, height);

        for (int j = 0; j < n && p < numDevices; ++j, ++p)
        {
            // The column starts at y 16 but is the full height tall, so it can run past the
            // bottom; the min keeps the last cell inside what is left.
            const auto row = column.removeFromTop (std::min (cellHeight, column.getHeight()));
            const int shift = routingIndex == allParallelRouting ? allParallelShift : 0;
            // With height 120 and two blocks, the cells start at 16 and 76, and the blocks land at
            // y 40 and 88 after the ±6 px nudge.
            const int nudge = n == 2 ? (j == 0 ? pairNudge : -pairNudge) : 0;
            devices[(size_t) devicesInOrder[(size_t) p]].setBounds (
                column.getX(), row.getY() + (row.getHeight() - blockHeight) / 2 + shift + nudge, blockWidth, blockHeight);
        }
    }
}

void RoutingDisplay::resized()
{
    layoutBlocks();
}

void RoutingDisplay::paint (juce::Graphics& g)
{
    const auto& drawing = routingDrawings[(size_t) routingIndex];
    if (drawing == nullptr)
        return;

    const bool allParallel = routingIndex == allParallelRouting;
    // The drawing keeps its natural size and is left-aligned. It is centred vertically except in
    // the all-parallel routing, which starts it at the top from y 20.
    const juce::Rectangle<float> area (0.0f, (float) (allParallel ? allParallelDrawingTop : drawingTop),
                                       (float) (routingIndex == seriesRouting ? seriesDrawingWidth : drawingWidth),
                                       (float) getHeight());
    const int placement = juce::RectanglePlacement::doNotResize | juce::RectanglePlacement::xLeft
                          | (allParallel ? juce::RectanglePlacement::yTop : juce::RectanglePlacement::yMid);
    drawing->drawWithin (g, area, juce::RectanglePlacement (placement), 1.0f);
}

void RoutingDisplay::dragOperationStarted (const juce::DragAndDropTarget::SourceDetails&)
{
    for (auto& device : devices)
    {
        device.dragInProgress = true;
        device.repaint();
    }
}

void RoutingDisplay::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&)
{
    for (auto& device : devices)
    {
        device.dragInProgress = false;
        device.setColour (juce::Label::textColourId, blockTextColour);
        device.repaint();
    }
}

juce::Image RoutingDisplay::createDragImage (const juce::String& text)
{
    juce::Image image (juce::Image::ARGB, dragImageWidth, dragImageHeight, true);
    juce::Graphics g (image);

    const auto pillArea = dragPill.toFloat();
    juce::Path pill;
    pill.addRoundedRectangle (pillArea, dragPillCorner);
    // The shadow is drawn first so the fill and outline cover it where they overlap.
    drawPathShadow (g, pill, dragShadowColour, dragShadowRadius, dragShadowOffset);

    g.setColour (dragPillFill);
    g.fillRoundedRectangle (pillArea, dragPillCorner);
    g.setColour (colors::coldPurple);
    g.drawRoundedRectangle (pillArea, dragPillCorner, dragPillOutline);

    g.setFont (getLabelsFont().withPointHeight (dragTextHeight));
    // The text is centred in the same 120 x 48 box as the pill.
    g.drawText (text, dragPill, juce::Justification::centred, true);
    return image;
}
