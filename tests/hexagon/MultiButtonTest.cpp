// The segmented control: equal whole-pixel cells, outlines with the selected cell over its neighbours and round
// outer corners only, a title naming the hovered or else the selected option, and nothing left pointing at the
// group once it is gone.
#include <gtest/gtest.h>

#include "widgets/CreativeLookAndFeel.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "hexagon/MultiButton.h"
#include "support/MessagePump.h"
#include "tests/editor/EditorPictures.h"

#include <memory>
#include <vector>

namespace
{
// Draws nothing itself, so that only the group's outlines show.
struct BlankToggle : public juce::Button
{
    explicit BlankToggle (const juce::String& text) : juce::Button (text)
    {
        setButtonText (text);
        setClickingTogglesState (true);
        setRadioGroupId (7);
    }

    void paintButton (juce::Graphics&, bool, bool) override {}
};

struct Group
{
    Group (int count, int width, int height)
    {
        const char* names[] = { "Select", "Attract", "Repel", "Four", "Five", "Six", "Seven" };

        for (int i = 0; i < count; ++i)
            toggles.push_back (std::make_unique<BlankToggle> (names[i]));

        group = std::make_unique<MultiButton>();
        group->setLookAndFeel (&lookAndFeel);
        group->setSize (width, height);

        for (auto& t : toggles)
            group->addButton (t.get());
    }

    // Declared first: it outlives the group and the buttons that use it.
    CreativeLookAndFeel lookAndFeel { nullptr };
    std::vector<std::unique_ptr<BlankToggle>> toggles;
    std::unique_ptr<MultiButton> group;
};

const juce::Colour offLine { 0x33ffffff };
const juce::Colour onLine { 0xffa4a7e5 };
} // namespace

TEST (MultiButton, CellsTakeEqualWholePixelSteps)
{
    struct Case
    {
        int count, width, height;
        std::vector<int> xs;
        int cellWidth, cellHeight;
    };

    const Case cases[] = {
        { 3, 158, 56, { 1, 53, 105 }, 52, 34 },
        { 7, 100, 60, { 1, 15, 29, 43, 57, 71, 85 }, 14, 38 }, // 98 / 7: nothing left over
        { 5, 100, 56, { 1, 20, 39, 58, 77 }, 19, 34 },         // 19.6 truncated: 3 px stay empty on the right
        { 1, 40, 22, { 1 }, 38, 0 },
    };

    for (const auto& c : cases)
    {
        Group g (c.count, c.width, c.height);

        for (int i = 0; i < c.count; ++i)
        {
            const auto& t = *g.toggles[(size_t) i];
            EXPECT_EQ (t.getBounds(), juce::Rectangle<int> (c.xs[(size_t) i], 1, c.cellWidth, c.cellHeight))
                << c.count << " in " << c.width << ", cell " << i;
            EXPECT_EQ (t.getParentComponent(), g.group.get());
            EXPECT_TRUE (t.isVisible());
            EXPECT_EQ ((double) t.getProperties()[zod::gui::sFloatWidthIdentifier], 20.0);
            EXPECT_EQ ((double) t.getProperties()[zod::gui::sFloatHeightIdentifier], 20.0);
        }
    }
}

TEST (MultiButton, TheOutlineFrameLeavesRoomForTheTitle)
{
    struct Case
    {
        int height, frameHeight;
    };

    // 56: 40 above the title, not above 43, less 3 and the frame's 2 -> 35; 60: 44, above 43, less 7 and 2 -> 35.
    const Case cases[] = { { 56, 35 }, { 60, 35 }, { 70, 45 }, { 17, 0 }, { 10, 0 } };

    for (const auto& c : cases)
    {
        const auto frame = MultiButton::getCellFrame (juce::Rectangle<int> (0, 0, 158, c.height).withTrimmedBottom (16));
        EXPECT_EQ (frame.getHeight(), c.frameHeight) << c.height;
        EXPECT_EQ (frame.getPosition(), juce::Point<int> (1, 1));
        EXPECT_EQ (frame.getWidth(), 156);
    }
}

TEST (MultiButton, TheSelectedCellIsOutlinedOverItsNeighboursWithRoundOuterCorners)
{
    Group g (3, 158, 56); // frame (1, 1, 156, 35): lines on columns 1, 53, 105, 157 and rows 1, 36
    g.toggles[1]->setToggleState (true, juce::dontSendNotification);
    const auto image = g.group->createComponentSnapshot (g.group->getLocalBounds());

    // The selected middle cell, including the edges it shares.
    for (const auto& p : { juce::Point<int> (53, 18), juce::Point<int> (105, 18), juce::Point<int> (79, 1),
                           juce::Point<int> (79, 36), juce::Point<int> (54, 1) })
        EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (p.x, p.y), onLine)) << p.toString();

    // The cells switched off; 35 px high with corner 18, the outer ends are half circles.
    for (const auto& p : { juce::Point<int> (27, 1), juce::Point<int> (131, 36) })
        EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (p.x, p.y), offLine)) << p.toString();

    // The rounded ends are anti-aliased even on their outermost pixel: a looser tolerance there.
    for (const auto& p : { juce::Point<int> (1, 18), juce::Point<int> (157, 18) })
        EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (p.x, p.y), offLine, 6)) << p.toString();

    // Outer corners are round, so the frame's own corners stay empty; inner ones are square.
    for (const auto& p : { juce::Point<int> (1, 1), juce::Point<int> (157, 1), juce::Point<int> (1, 36),
                           juce::Point<int> (157, 36), juce::Point<int> (79, 18) })
        EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (p.x, p.y), juce::Colours::transparentBlack)) << p.toString();

    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (53, 1), onLine));
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (105, 36), onLine));
}

TEST (MultiButton, TheTitleIsTheLastSelectedEntry)
{
    Group g (3, 158, 56);
    EXPECT_EQ (g.group->getTitle(), "");

    g.toggles[2]->setToggleState (true, juce::sendNotification);
    EXPECT_EQ (g.group->getTitle(), "Repel");

    // The radio group works among the group's children.
    g.toggles[0]->setToggleState (true, juce::sendNotification);
    EXPECT_FALSE (g.toggles[2]->getToggleState());
    EXPECT_EQ (g.group->getTitle(), "Select");
}

TEST (MultiButton, TheTitleIsDrawnInTheStripUnderTheCells)
{
    // The strip is the bottom 16 px; its glyphs are not checked (fonts differ).
    const juce::Rectangle<int> strip { 0, 40, 158, 16 };
    Group g (3, 158, 56);
    EXPECT_EQ (editor_test::opaquePixels (g.group->createComponentSnapshot (g.group->getLocalBounds()), strip), 0)
        << "no title and no name";

    g.toggles[1]->setToggleState (true, juce::dontSendNotification);
    EXPECT_GT (editor_test::opaquePixels (g.group->createComponentSnapshot (g.group->getLocalBounds()), strip), 30);
}

TEST (MultiButton, AButtonDeletedFirstLeavesItsCellEmpty)
{
    Group g (3, 158, 56);
    g.toggles[1]->setToggleState (true, juce::dontSendNotification);
    g.toggles[1].reset();

    g.group->setSize (161, 56);
    EXPECT_EQ (g.toggles[2]->getBounds(), juce::Rectangle<int> (107, 1, 53, 34));
    EXPECT_EQ (g.group->getTitle(), "");

    const auto image = g.group->createComponentSnapshot (g.group->getLocalBounds());
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (80, 1), juce::Colours::transparentBlack));
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (27, 1), offLine));
}

TEST (MultiButton, TheGroupLeavesNothingOnItsButtons)
{
    Group g (3, 158, 56);
    auto clicks = 0;
    g.toggles[0]->onClick = [&clicks] { ++clicks; };
    ASSERT_TRUE (g.toggles[0]->onStateChange != nullptr);

    g.group.reset();

    for (auto& t : g.toggles)
    {
        EXPECT_EQ (t->onStateChange, nullptr);
        EXPECT_EQ (t->getParentComponent(), nullptr);
    }

    // Clicking and hovering a button afterwards reaches no group (the sanitizer builds would report it).
    g.toggles[0]->setToggleState (true, juce::sendNotification);
    g.toggles[0]->setState (juce::Button::buttonOver);
    g.toggles[0]->triggerClick();
    test_support::pumpMessages (50);
    EXPECT_GE (clicks, 1) << "the button itself still works";
}

TEST (MultiButton, TheHoveredOptionNamesTheGroupAndIsOutlined)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: the test command runs this under Xvfb";

    Group g (3, 158, 56);
    g.toggles[2]->setToggleState (true, juce::dontSendNotification);
    g.group->setTopLeftPosition (300, 300);
    g.group->addToDesktop (0);
    g.group->setVisible (true);
    auto* peer = g.group->getPeer();
    ASSERT_NE (peer, nullptr);

    const auto moveTo = [peer] (juce::Point<float> p)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, {}, 0.0f, 0.0f,
                                juce::Time::currentTimeMillis());
    };

    moveTo ({ 20.0f, 18.0f });
    EXPECT_TRUE (g.toggles[0]->isMouseOverOrDragging());
    EXPECT_EQ (g.group->getTitle(), "Select");
    auto image = g.group->createComponentSnapshot (g.group->getLocalBounds());
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (27, 1), onLine)) << "the hovered cell";
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (1, 18), onLine, 12)) << "the hovered cell";
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (131, 1), onLine)) << "the selected cell";

    // Leaving the group shows the selected option again.
    moveTo ({ 79.0f, 50.0f });
    EXPECT_EQ (g.group->getTitle(), "Repel");
    image = g.group->createComponentSnapshot (g.group->getLocalBounds());
    EXPECT_TRUE (editor_test::colourNear (image.getPixelAt (27, 1), offLine));

    g.group->removeFromDesktop();
}

TEST (MultiButton, GalleryForTheEye)
{
    // The page's three groups on its background, at twice the size: gallery/multibutton.png beside the binary.
    const std::vector<std::vector<const char*>> rows { { "Select", "Attract", "Repel" },
                                                       { "Constant", "Click Off", "Click On" },
                                                       { "Magnet", "Move", "Add", "Delete", "Resize" } };
    const int widths[] = { 158, 158, 320 };
    const int selected[] = { 1, 0, 2 };

    juce::Image gallery (juce::Image::ARGB, 2 * 344, 2 * (3 * 68 + 12), true);
    juce::Graphics g (gallery);
    g.fillAll (juce::Colour (0xff475063));
    g.addTransform (juce::AffineTransform::scale (2.0f));

    CreativeLookAndFeel lookAndFeel { nullptr };

    for (size_t r = 0; r < rows.size(); ++r)
    {
        std::vector<std::unique_ptr<BlankToggle>> toggles;
        MultiButton group;
        group.setLookAndFeel (&lookAndFeel);
        group.setSize (widths[r], 56);

        for (const auto* name : rows[r])
        {
            toggles.push_back (std::make_unique<BlankToggle> (name));
            group.addButton (toggles.back().get());
        }

        toggles[(size_t) selected[r]]->setToggleState (true, juce::dontSendNotification);
        g.drawImageAt (group.createComponentSnapshot (group.getLocalBounds()), 12, 12 + (int) r * 68);
        group.setLookAndFeel (nullptr);
    }

    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                          .getSiblingFile ("gallery")
                          .getChildFile ("multibutton.png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (gallery, out));
}
