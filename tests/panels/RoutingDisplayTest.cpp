/*
 * Tests the routing display: how each routing mode groups the three effect blocks and where they
 * sit, how the device-order slider's index maps devices to slots, and how dropping one block on
 * another swaps them and writes the new order through the slider asynchronously. Further tests
 * cover which drags a block accepts, the outlines shown while a drag runs, the drag image, names
 * and tooltips, the display taking over and releasing the controls' callbacks, and invalid control
 * values and zero sizes. Most tests use the rig's processor controls; the bad-input test uses
 * loose controls so out-of-range values reach the display.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>
#include "RoutingDisplayRig.h"
#include "support/MessagePump.h"

#include <cmath>
#include <limits>

using routing_test::RoutingRig;

namespace
{
using SourceDetails = juce::DragAndDropTarget::SourceDetails;

// The blocks' text colour: white at alpha 0x8c.
const juce::Colour blockText { 0x8cffffff };
// The colour of the outline on a block that a drag is over, and of the drag image's outline and
// label.
const juce::Colour purple { 0xffa4a7e5 };

// A drag description of "RoutingDevice", the only one blocks accept, from the given source
// component.
SourceDetails routingDrag (juce::Component* source) { return SourceDetails (juce::var ("RoutingDevice"), source, {}); }

// Paints one block into a transparent image of its own size, so pixels it does not draw keep alpha
// 0.
juce::Image paintBlock (juce::Component& block)
{
    juce::Image image (juce::Image::ARGB, block.getWidth(), block.getHeight(), true);
    juce::Graphics g (image);
    block.paintEntireComponent (g, false);
    return image;
}

// Same colour, alpha aside, within the rounding of a partly covered pixel.
bool sameHue (juce::Colour a, juce::Colour b, int tolerance = 4)
{
    // Compares red, green and blue only; alpha is left out because antialiased edge pixels are
    // partly covered.
    const auto near = [tolerance] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y) <= tolerance; };
    return near (a.getRed(), b.getRed()) && near (a.getGreen(), b.getGreen()) && near (a.getBlue(), b.getBlue());
}

// Clearly drawn pixels of a colour on the block's straight top edge.
int countOnTopEdge (const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    // Columns 14 to 45 of row 0 lie on the straight top edge of a 60 px block, clear of its
    // rounded ends; alpha above 0x40 leaves out faint antialiasing.
    for (int x = 14; x < 46; ++x)
    {
        const auto p = image.getPixelAt (x, 0);
        if (p.getAlpha() > 0x40 && sameHue (p, colour))
            ++count;
    }
    return count;
}
} // namespace

TEST (RoutingDisplay, GroupsFollowTheRoutingMode)
{
    RoutingRig rig;
    struct Case
    {
        int routing, groups, first, second;
    };
    // Routing 0 makes three groups of one; 1 a pair then one; 2 one then a pair; 3 a single group
    // of three. The third entry stays 1 in every mode, used or not.
    for (const auto& c : { Case { 0, 3, 1, 1 }, Case { 1, 2, 2, 1 }, Case { 2, 2, 1, 2 }, Case { 3, 1, 3, 1 } })
    {
        rig.setRouting (c.routing);
        EXPECT_EQ (rig.display->routingIndex, c.routing);
        EXPECT_EQ (rig.display->numGroups, c.groups) << "routing " << c.routing;
        EXPECT_EQ (rig.display->groupSizes[0], c.first) << "routing " << c.routing;
        EXPECT_EQ (rig.display->groupSizes[1], c.second) << "routing " << c.routing;
        EXPECT_EQ (rig.display->groupSizes[2], 1) << "routing " << c.routing;
    }
}

TEST (RoutingDisplay, PlacesTheBlocksInTheSlotsOfEachRouting)
{
    RoutingRig rig;
    // Order index 0 is the identity order, so slot p is device p and its bounds are the slot's
    // bounds.
    ASSERT_EQ (rig.slider.getValue(), 0.0); // order {0, 1, 2}: slot p holds device p

    struct Case
    {
        int routing;
        juce::Point<int> slots[3];
    };
    // Top-left corner of each 60 x 24 slot per routing: a row at y 48 for 0, a stacked pair then
    // one block for 1, one block then a stacked pair for 2, and a single column at x 90 for 3.
    const Case cases[] = {
        { 0, { { 22, 48 }, { 110, 48 }, { 198, 48 } } },
        { 1, { { 55, 32 }, { 55, 64 }, { 145, 48 } } },
        { 2, { { 30, 48 }, { 130, 32 }, { 130, 64 } } },
        { 3, { { 90, 5 }, { 90, 34 }, { 90, 63 } } },
    };

    for (const auto& c : cases)
    {
        rig.setRouting (c.routing);
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ (rig.display->devices[(size_t) p].getBounds(), juce::Rectangle<int> (c.slots[p].x, c.slots[p].y, 60, 24))
                << "routing " << c.routing << ", slot " << p;
    }

    // A new size lays the blocks out again, the same way as a read of the controls.
    rig.display->setSize (282, 120);
    const auto resizedBounds = rig.display->devices[0].getBounds();
    rig.display->readControls();
    EXPECT_EQ (rig.display->devices[0].getBounds(), resizedBounds);
    // After resizing to 282 x 120, device 0's y is 16 + (40 - 24) / 2 - 13 = 11, and a later read
    // of the controls gives the same bounds, so resizing and reading the controls lay the blocks
    // out alike.
    EXPECT_EQ (resizedBounds.getY(), 16 + (40 - 24) / 2 - 13);
}

TEST (RoutingDisplay, PutsTheDevicesInTheSlotsOfTheOrder)
{
    RoutingRig rig;
    rig.setRouting (3);
    // Order index 4 places Reverb in slot 0, Delay 1 in slot 1 and Delay 2 in slot 2; routing 3
    // stacks the slots in one column, so they read top to bottom.
    rig.setOrder (4); // {2, 0, 1}

    EXPECT_EQ (rig.block ("Reverb").getBounds().getPosition(), juce::Point<int> (90, 5));
    EXPECT_EQ (rig.block ("Delay 1").getBounds().getPosition(), juce::Point<int> (90, 34));
    EXPECT_EQ (rig.block ("Delay 2").getBounds().getPosition(), juce::Point<int> (90, 63));
    EXPECT_EQ (rig.block ("Reverb").position, 0);
    EXPECT_EQ (rig.block ("Delay 1").position, 1);
    EXPECT_EQ (rig.block ("Delay 2").position, 2);
}

TEST (RoutingDisplay, ARoutingChangeKeepsTheOrder)
{
    RoutingRig rig;
    rig.setOrder (2); // {1, 0, 2}
    // Order 2 puts Delay 2 in the first slot and Delay 1 in the second; the same texts in place
    // under every routing show the order survives each mode change, with the slider left at 2.
    const std::vector<juce::String> expected { "Delay 2", "Delay 1", "Reverb" };
    for (const int routing : { 1, 2, 3, 0 })
    {
        rig.setRouting (routing);
        EXPECT_EQ (rig.slider.getValue(), 2.0) << "routing " << routing;
        EXPECT_EQ (rig.textsInPlace(), expected) << "routing " << routing;
    }
}

TEST (RoutingDisplay, DroppingABlockOnAnotherSwapsThemAndWritesTheOrder)
{
    RoutingRig rig;
    rig.setRouting (0);
    rig.setOrder (0);

    auto& delay2 = rig.block ("Delay 2");
    auto& reverb = rig.block ("Reverb");
    // Entering sets the target's drag-over flag and the drop clears it; dropping Delay 2 on Reverb
    // in order 0 swaps them, giving order index 1.
    reverb.itemDragEnter (routingDrag (&delay2));
    EXPECT_TRUE (reverb.isDragOver);
    reverb.itemDropped (routingDrag (&delay2));
    EXPECT_FALSE (reverb.isDragOver);

    // The slider is told asynchronously; until then the old arrangement stays.
    EXPECT_EQ (rig.display->deviceOrderIndex, 0);
    // Pumps until the slider reaches the new index, then 50 more messages so anything still queued
    // settles before the display's state is checked.
    ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return rig.slider.getValue() == 1.0; }));
    test_support::pumpMessages (50);

    EXPECT_EQ (rig.display->deviceOrderIndex, 1);
    EXPECT_EQ (rig.orderParameter(), 1.0f);
    const std::vector<juce::String> expected { "Delay 1", "Reverb", "Delay 2" };
    EXPECT_EQ (rig.textsInPlace(), expected);
}

TEST (RoutingDisplay, DroppingABlockOnItselfOrAForeignSourceChangesNothing)
{
    RoutingRig rig;
    rig.setRouting (2);
    // Order 3 gives slots Delay 2, Reverb, Delay 1. A block dropped on itself, a label that is not
    // one of the blocks, and a null source must each leave the slider, the arrangement and every
    // drag-over flag untouched.
    rig.setOrder (3); // {1, 2, 0}
    const auto before = rig.textsInPlace();

    auto& delay1 = rig.block ("Delay 1");
    delay1.itemDropped (routingDrag (&delay1));
    juce::Label stranger;
    delay1.itemDropped (routingDrag (&stranger));
    delay1.itemDropped (routingDrag (nullptr));
    test_support::pumpMessages (50);

    EXPECT_EQ (rig.slider.getValue(), 3.0);
    EXPECT_EQ (rig.textsInPlace(), before);
    for (auto& d : rig.display->devices)
        EXPECT_FALSE (d.isDragOver);
}

// Starts from the last valid index, 5. Positions with a duplicate, a value above 2 or a negative
// value are not a permutation, so recalculating must not write the slider; the pump gives any
// asynchronous write time to arrive.
TEST (RoutingDisplay, IgnoresPositionsThatAreNotAnOrder)
{
    RoutingRig rig;
    rig.setOrder (5);

    struct Case
    {
        int positions[3];
    };
    for (const auto& c : { Case { { 0, 0, 2 } }, Case { { 1, 1, 1 } }, Case { { 0, 1, 3 } }, Case { { -1, 1, 2 } } })
    {
        for (int d = 0; d < 3; ++d)
            rig.display->devices[(size_t) d].position = c.positions[d];
        rig.display->recalcRouting();
        test_support::pumpMessages (20);
        EXPECT_EQ (rig.slider.getValue(), 5.0) << c.positions[0] << c.positions[1] << c.positions[2];
    }
}

TEST (RoutingDisplay, BlocksTakeOnlyRoutingDrags)
{
    RoutingRig rig;
    auto& block = rig.display->devices[0];
    struct Case
    {
        juce::var description;
        bool interested;
    };
    // Only the exact string "RoutingDevice" is accepted: a different case or a trailing space is
    // refused, as are a number and a void description.
    const Case cases[] = {
        { juce::var ("RoutingDevice"), true },
        { juce::var (17), false },  // an assignment drag carries its destination number
        { juce::var ("routingdevice"), false },
        { juce::var ("RoutingDevice "), false },
        { juce::var(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (block.isInterestedInDragSource (SourceDetails (c.description, &rig.display->devices[1], {})), c.interested)
            << c.description.toString();
}

TEST (RoutingDisplay, OutlinesTheBlocksWhileADragRuns)
{
    RoutingRig rig;
    auto& source = rig.display->devices[0];
    auto& target = rig.display->devices[1];
    auto& other = rig.display->devices[2];

    for (auto& d : rig.display->devices)
    {
        const auto idle = paintBlock (d);
        EXPECT_EQ (countOnTopEdge (idle, purple) + countOnTopEdge (idle, juce::Colours::white), 0);
    }

    // The drag starts at the display and then enters the target: the target shows a purple
    // outline, every other block a white one.
    rig.display->dragOperationStarted (routingDrag (&source));
    target.itemDragEnter (routingDrag (&source));

    const auto over = paintBlock (target);
    const auto running = paintBlock (other);
    EXPECT_GT (countOnTopEdge (over, purple), 6);
    EXPECT_EQ (countOnTopEdge (over, juce::Colours::white), 0);
    EXPECT_GT (countOnTopEdge (running, juce::Colours::white), 6);
    EXPECT_EQ (countOnTopEdge (running, purple), 0);
    // Column 0 at mid-height, on the block's left end, so the outline goes round the whole pill
    // rather than only the straight edges.
    EXPECT_EQ (running.getPixelAt (0, 12).getAlpha() > 0, true); // the outline runs round the pill

    // Dashed: 3 px on, 4 px off along the straight edge.
    std::vector<int> onRuns, offRuns;
    int run = 0;
    // Counts the lengths of alternating bright and dark stretches along the top edge; the first
    // and last recorded runs are cut off by the 14 to 45 window, and the final run is never
    // recorded, so the checks skip both ends.
    bool inDash = running.getPixelAt (14, 0).getAlpha() > 60;
    for (int x = 14; x < 46; ++x)
    {
        const bool on = running.getPixelAt (x, 0).getAlpha() > 60;
        if (on != inDash)
        {
            (inDash ? onRuns : offRuns).push_back (run);
            run = 0;
            inDash = on;
        }
        ++run;
    }
    ASSERT_GE (onRuns.size(), 3u);
    ASSERT_GE (offRuns.size(), 3u);
    for (size_t i = 1; i + 1 < onRuns.size(); ++i)
        EXPECT_NEAR (onRuns[i], 3, 1) << i;
    for (size_t i = 1; i + 1 < offRuns.size(); ++i)
        EXPECT_NEAR (offRuns[i], 4, 1) << i;

    // Leaving the target removes its purple outline while the drag still runs.
    target.itemDragExit (routingDrag (&source));
    EXPECT_EQ (countOnTopEdge (paintBlock (target), purple), 0);

    // The end of the drag takes every outline away and shows every text again.
    source.setColour (juce::Label::textColourId, juce::Colours::transparentBlack);
    rig.display->dragOperationEnded (routingDrag (&source));
    for (auto& d : rig.display->devices)
    {
        EXPECT_FALSE (d.dragInProgress);
        EXPECT_EQ (d.findColour (juce::Label::textColourId), blockText) << d.getText();
        const auto after = paintBlock (d);
        EXPECT_EQ (countOnTopEdge (after, purple) + countOnTopEdge (after, juce::Colours::white), 0);
    }
}

TEST (RoutingDisplay, DragImageIsAPillWithItsShadowBelow)
{
    // The image is 156 x 84, larger than a block, to make room for the shadow around the pill.
    const auto image = RoutingDisplay::createDragImage ("Delay 2");
    ASSERT_EQ (image.getFormat(), juce::Image::ARGB);
    ASSERT_EQ (image.getWidth(), 156);
    ASSERT_EQ (image.getHeight(), 84);

    // Inside the pill, left of the text.
    EXPECT_EQ (image.getPixelAt (34, 42), juce::Colour (0xff363a45));
    // The 2 px outline on the pill's left and bottom edges.
    EXPECT_TRUE (sameHue (image.getPixelAt (18, 42), purple));
    // The pill's left outline is at x 18 and its bottom outline at y 65; the shadow is sampled 5
    // px below the pill's bottom at 66 and 5 px above its top at 18.
    EXPECT_TRUE (sameHue (image.getPixelAt (78, 65), purple));
    // The shadow: its colour, darker below the pill than above it, nothing in the far corners.
    const auto below = image.getPixelAt (78, 66 + 5);
    const auto above = image.getPixelAt (78, 18 - 5);
    EXPECT_TRUE (sameHue (below, juce::Colour (0xff0e132d), 6));
    EXPECT_GT (below.getAlpha(), above.getAlpha() + 15);
    EXPECT_GT (above.getAlpha(), 0);
    // The shadow below is visible but at most 0xb2 alpha, and it dies out before the image's
    // corners.
    EXPECT_LE (below.getAlpha(), 0xb2);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (155, 83).getAlpha(), 0);

    // The label is drawn in the outline's colour.
    int purpleInside = 0;
    for (int y = 28; y < 56; ++y)
        for (int x = 40; x < 116; ++x)
            if (image.getPixelAt (x, y) == purple)
                ++purpleInside;
    EXPECT_GT (purpleInside, 50);
}

TEST (RoutingDisplay, NamesTheBoxAndTheBlocks)
{
    RoutingRig rig;
    EXPECT_EQ (rig.box.getName(), juce::String ("Routing Options Menu"));
    // The tooltip's paragraphs are separated by blank lines; each "\n\n" becomes "|" so the text
    // splits into five paragraphs. Checking for no triple newline makes sure no paragraph starts
    // with a stray newline.
    const auto paragraphs = juce::StringArray::fromTokens (rig.box.getTooltip().replace ("\n\n", "|"), "|", {});
    ASSERT_EQ (paragraphs.size(), 5);
    EXPECT_EQ (paragraphs[0], juce::String ("Open the menu to display the list of signal chain options and select the desired routing."));
    EXPECT_EQ (paragraphs[1], juce::String ("A -> B -> C - All effects run in series."));
    EXPECT_EQ (paragraphs[2], juce::String ("A + B -> C - Effects A & B run in parallel, which then run into C in series."));
    EXPECT_EQ (paragraphs[3], juce::String ("A -> B + C - Effects B & C run in parallel. A runs into both B & C in series."));
    EXPECT_EQ (paragraphs[4], juce::String ("A + B + C - All effects run in parallel."));
    EXPECT_FALSE (rig.box.getTooltip().contains ("\n\n\n"));

    const char* texts[] = { "Delay 1", "Delay 2", "Reverb" };
    for (int d = 0; d < 3; ++d)
    {
        auto& block = rig.display->devices[(size_t) d];
        EXPECT_EQ (block.getText(), juce::String (texts[d]));
        EXPECT_EQ (block.getName(), juce::String ("Effect Slots"));
        EXPECT_EQ (block.getTooltip(),
                   juce::String ("Click and drag the effect names to rearrange the order of them within the selected routing."));
        EXPECT_EQ (block.findColour (juce::Label::textColourId), blockText);
        EXPECT_EQ (block.getJustificationType(), juce::Justification (juce::Justification::centred));
        EXPECT_EQ (block.getParentComponent(), rig.display.get());
        EXPECT_TRUE (block.isVisible());
    }
}

// The controls get their own callbacks before the display exists; the display must replace them,
// so they are never called, and reach its state instead.
TEST (RoutingDisplay, ReplacesEarlierCallbacksAndRemovesItsOwn)
{
    RoutingRig rig (false);
    int earlierCalls = 0;
    rig.box.onChange = [&] { ++earlierCalls; };
    rig.slider.onValueChange = [&] { ++earlierCalls; };

    rig.makeDisplay();
    rig.setRouting (1);
    rig.setOrder (3);
    EXPECT_EQ (earlierCalls, 0);
    EXPECT_EQ (rig.display->routingIndex, 1);
    EXPECT_EQ (rig.display->deviceOrderIndex, 3);

    // The controls outlive the display; they must not call into it afterwards.
    rig.display.reset();
    EXPECT_FALSE (rig.box.onChange);
    EXPECT_FALSE (rig.slider.onValueChange);
    rig.setRouting (2);
    rig.setOrder (4);
}

TEST (RoutingDisplay, KeepsTheLastValidControlsOnBadInput)
{
    // Loose controls: an attached slider would clamp the values away before the display saw them.
    juce::ComboBox box;
    // Loose controls: four routing items with ids from 1 and a continuous slider from -10 to 10,
    // starting at routing 2 and order 3 without notifying anyone.
    box.addItemList ({ "A → B → C", "A + B → C", "A → B + C", "A + B + C" }, 1);
    box.setSelectedItemIndex (2, juce::dontSendNotification);
    juce::Slider slider;
    slider.setRange (-10.0, 10.0, 0.0);
    slider.setValue (3.0, juce::dontSendNotification);

    RoutingDisplay display (box, slider);
    display.setBounds (0, 0, 282, 88);
    const auto layout = [&]
    {
        std::vector<juce::Rectangle<int>> bounds;
        for (auto& d : display.devices)
            bounds.push_back (d.getBounds());
        return bounds;
    };
    const auto valid = layout();

    // Id 0 deselects the box, so its index becomes -1, which is not a routing.
    box.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
    // Valid order indices are the whole numbers 0 to 5; these values are out of range, not whole
    // or not finite. The display keeps routing 2, its two groups, order 3 and its layout for each
    // of them.
    for (const double value : { -1.0, 6.7, 5.5, -0.5, std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity() })
    {
        slider.setValue (value, juce::sendNotificationSync); // NaN passes the slider's clamp as it is
        EXPECT_EQ (display.routingIndex, 2) << value;
        EXPECT_EQ (display.numGroups, 2) << value;
        EXPECT_EQ (display.deviceOrderIndex, 3) << value;
        EXPECT_EQ (layout(), valid) << value;
    }

    // Both ends of the range are valid.
    slider.setValue (5.0, juce::sendNotificationSync);
    EXPECT_EQ (display.deviceOrderIndex, 5);
    slider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (display.deviceOrderIndex, 0);
}

// At sizes 0 x 0 and 1 x 1, in the row and column routings, painting must run and each block keeps
// its 60 px width.
TEST (RoutingDisplay, PaintsAtNoSize)
{
    RoutingRig rig;
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1) })
        for (const int routing : { 0, 3 })
        {
            rig.setRouting (routing);
            rig.display->setSize (size.x, size.y);
            juce::Image image (juce::Image::ARGB, 4, 4, true);
            juce::Graphics g (image);
            rig.display->paintEntireComponent (g, false);
            for (auto& d : rig.display->devices)
                EXPECT_EQ (d.getWidth(), 60);
        }
}
