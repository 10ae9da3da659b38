// The assignment corners: how each flow state looks at 45 x 45 px (fill, ring and text colours),
// the follower's images at the centre, and what a drag over a corner's drop target does to it.
#include "editor/EditorPictures.h"
#include "editor/EditorRig.h"
#include "framework/zod_gui/Colours.h"

using editor_test::closeTo;
using editor_test::EditorRig;
using Corner = VirodudiComponent::VirodudiCorner;
using State = VirodudiComponent::CornerState;

namespace
{
constexpr int cornerSize = 45;
const juce::Colour faintWhite { 0x4cffffff };
const juce::Colour dark { 0xff2c2e37 };
const juce::Colour blue { 0xffa4a7e5 };

juce::Image render (Corner& corner, State state, int size = cornerSize)
{
    corner.setSize (size, size);
    corner.state = state;
    auto image = editor_test::blankImage (size, size);
    juce::Graphics g (image);
    corner.paint (g);
    return image;
}

juce::Colour over (juce::Colour top, juce::Colour base) { return base.overlaidWith (top); }

int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue())
           + std::abs (a.getAlpha() - b.getAlpha());
}

// The pixel of the number's area that differs most from the fill: a pixel the glyph covers.
juce::Colour textPixel (const juce::Image& image, juce::Colour fill)
{
    juce::Colour best = fill;
    for (int y = 14; y < 32; ++y)
        for (int x = 14; x < 32; ++x)
            if (distance (image.getPixelAt (x, y), fill) > distance (best, fill))
                best = image.getPixelAt (x, y);
    return best;
}

// Pixels on the ring's outer half, all round: the ring is stroked on the disc's edge.
std::vector<juce::Colour> ringPixels (const juce::Image& image)
{
    std::vector<juce::Colour> pixels;
    for (int step = 0; step < 72; ++step)
    {
        const double angle = step * juce::MathConstants<double>::twoPi / 72.0;
        const int x = (int) std::floor (22.5 + 20.8 * std::cos (angle));
        const int y = (int) std::floor (22.5 + 20.8 * std::sin (angle));
        pixels.push_back (image.getPixelAt (x, y));
    }
    return pixels;
}

// The ring's edge pixels mix the ring with the disc's dark fill: the blue ring keeps them blue,
// the faint white one leaves them grey and lighter than the fill.
bool ringLike (juce::Colour pixel, juce::Colour ring)
{
    const int blueness = (int) pixel.getBlue() - (int) pixel.getRed();
    if (ring == blue)
        return blueness > 25;
    return blueness < 12 && pixel.getRed() > 0x50;
}

struct Corners : public ::testing::Test
{
    void SetUp() override
    {
        rig.openEditor();
        button = rig.inner().getMappingMatrixGui().assignButtons[2];
        corner = std::make_unique<Corner> (button);
        corner->setComponentID ("3");
    }

    EditorRig rig;
    zod::synth::MappingMatrixGui::AssignButton* button = nullptr;
    std::unique_ptr<Corner> corner;
};
} // namespace

TEST_F (Corners, EachStateHasItsFillRingAndTextColours)
{
    const juce::Point<int> bareFill { 9, 22 };  // inside the disc, clear of the number
    const juce::Point<int> outside { 1, 1 };    // outside the disc

    struct Case
    {
        State state;
        juce::Colour fill, ring, text;
    };
    const Case cases[] = {
        { State::Assigned, dark, faintWhite, over (faintWhite, dark) },
        { State::KnobHovered, dark, blue, blue },
        { State::DragSourceHovered, dark, blue, blue },
        { State::Dragging, dark, blue, blue },
        { State::DragOver, blue, blue, dark },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.state);
        const auto image = render (*corner, c.state);
        EXPECT_TRUE (closeTo (image.getPixelAt (bareFill.x, bareFill.y), c.fill)) << image.getPixelAt (bareFill.x, bareFill.y).toDisplayString (true);
        EXPECT_EQ (image.getPixelAt (outside.x, outside.y).getAlpha(), 0);
        EXPECT_TRUE (closeTo (textPixel (image, c.fill), c.text, 24)) << textPixel (image, c.fill).toDisplayString (true);

        const auto ring = ringPixels (image);
        int inked = 0, ringed = 0;
        for (auto p : ring)
        {
            inked += p.getAlpha() > 8 ? 1 : 0;
            ringed += p.getAlpha() > 8 && ringLike (p, c.ring) ? 1 : 0;
        }
        if (c.state == State::Dragging)
        {
            // Dashes of 3.5 px with gaps of 3.5 px over the disc's edge.
            EXPECT_GT (ringed, 10);
            EXPECT_LT (ringed, 62);
        }
        else
        {
            EXPECT_EQ (inked, (int) ring.size());
            if (c.state != State::DragOver)
                EXPECT_EQ (ringed, (int) ring.size());
        }
    }

    // Open for a drop: a dark ring 2 px wide lies over the edge of the blue disc.
    const auto dragOver = render (*corner, State::DragOver);
    EXPECT_TRUE (closeTo (dragOver.getPixelAt (2, 22), dark, 16)) << dragOver.getPixelAt (2, 22).toDisplayString (true);

    // "+" in place of the number, otherwise the same look as a hovered knob's corner.
    const auto hovered = render (*corner, State::KnobHovered);
    const auto offered = render (*corner, State::DragSourceHovered);
    EXPECT_FALSE (editor_test::sameImages (hovered, offered));
    EXPECT_TRUE (closeTo (hovered.getPixelAt (bareFill.x, bareFill.y), offered.getPixelAt (bareFill.x, bareFill.y), 0));
}

TEST_F (Corners, IdleIsAFaintDotExceptForTheCentre)
{
    const auto idle = render (*corner, State::None);
    EXPECT_TRUE (closeTo (idle.getPixelAt (22, 22), faintWhite, 4)) << idle.getPixelAt (22, 22).toDisplayString (true);
    // 5.5 px across, centred.
    EXPECT_EQ (editor_test::inkBounds (idle), juce::Rectangle<int> (19, 19, 7, 7));

    // The ID "7" draws nothing when idle, follower or not.
    corner->setComponentID ("7");
    for (bool follower : { false, true })
    {
        corner->isFollower = follower;
        EXPECT_TRUE (editor_test::inkBounds (render (*corner, State::None)).isEmpty());
    }
}

TEST_F (Corners, TheFollowerShowsItsImagesAndTheDiscOnlyWhenADragSourceIsHovered)
{
    corner->setComponentID ("7");
    corner->isFollower = true;
    ASSERT_NE (corner->openImage, nullptr);
    ASSERT_NE (corner->reactiveImage, nullptr);

    const auto drawn = [] (juce::Drawable& d)
    {
        auto image = editor_test::blankImage (cornerSize, cornerSize);
        juce::Graphics g (image);
        d.drawWithin (g, { 2.0f, 2.0f, 41.0f, 41.0f }, juce::RectanglePlacement::fillDestination, 1.0f);
        return image;
    };
    const auto open = drawn (*corner->openImage);
    const auto reactive = drawn (*corner->reactiveImage);
    EXPECT_FALSE (editor_test::sameImages (open, reactive));

    for (auto [state, expected] : { std::pair { State::Assigned, &open }, { State::DragOver, &open },
                                    { State::KnobHovered, &reactive }, { State::Dragging, &reactive } })
    {
        SCOPED_TRACE ((int) state);
        EXPECT_TRUE (editor_test::sameImages (render (*corner, state), *expected));
    }

    const auto offered = render (*corner, State::DragSourceHovered);
    EXPECT_TRUE (closeTo (offered.getPixelAt (9, 22), dark));
    corner->isFollower = false;
    EXPECT_TRUE (editor_test::sameImages (offered, render (*corner, State::DragSourceHovered)));
}

TEST_F (Corners, ADragOverTheTargetMarksTheCornerAndADropLeavesItIdle)
{
    juce::Component parent, sibling;
    parent.addAndMakeVisible (sibling);
    parent.addAndMakeVisible (*corner);
    corner->toBack();
    const auto inFront = [&] { return parent.getIndexOfChildComponent (corner.get()) == 1; };

    int entered = 0, left = 0;
    corner->onDragEnter = [&] { ++entered; };
    corner->onDragExit = [&] { ++left; };
    const juce::DragAndDropTarget::SourceDetails details ({}, nullptr, {});

    button->itemDragEnter (details);
    EXPECT_EQ (corner->state, State::DragOver);
    EXPECT_TRUE (inFront());
    EXPECT_EQ (entered, 1);
    // The page's own corner on that target hears it too.
    EXPECT_EQ (rig.inner().getHexagon().corners[2]->state, State::DragOver);

    button->itemDragExit (details);
    EXPECT_EQ (corner->state, State::Dragging);
    EXPECT_TRUE (inFront());
    EXPECT_EQ (left, 1);

    button->itemDropped (details);
    EXPECT_EQ (corner->state, State::None);
    EXPECT_FALSE (inFront());

    // A drop with no enter before it, and callbacks left unset: only the look changes.
    corner->onDragEnter = nullptr;
    corner->onDragExit = nullptr;
    corner->state = State::Dragging;
    corner->toFront (false);
    button->itemDropped (details);
    EXPECT_EQ (corner->state, State::None);
    EXPECT_FALSE (inFront());
    button->itemDragEnter (details);
    button->itemDragExit (details);
    EXPECT_EQ (corner->state, State::Dragging);
    EXPECT_EQ (entered + left, 2);
    parent.removeAllChildren();
}

TEST_F (Corners, ACornerLeavesItsTargetWhenItGoes)
{
    const int before = button->listeners.size();
    auto another = std::make_unique<Corner> (button);
    EXPECT_EQ (button->listeners.size(), before + 1);
    another.reset();
    EXPECT_EQ (button->listeners.size(), before);
    corner.reset();
    EXPECT_EQ (button->listeners.size(), before - 1);
    button->itemDropped ({ {}, nullptr, {} });
}

TEST_F (Corners, PictureOfEveryState)
{
    const State states[] = { State::None, State::Assigned, State::KnobHovered, State::DragSourceHovered, State::Dragging, State::DragOver };
    constexpr int cell = 60;
    auto sheet = editor_test::blankImage (cell * 6, cell * 2, juce::Colour (0xff101218));
    juce::Graphics g (sheet);
    for (int row = 0; row < 2; ++row)
    {
        corner->setComponentID (row == 0 ? "3" : "7");
        corner->isFollower = row == 1;
        for (int i = 0; i < 6; ++i)
            g.drawImageAt (render (*corner, states[i]), i * cell + 7, row * cell + 7);
    }
    EXPECT_TRUE (editor_test::writePng (sheet.rescaled (sheet.getWidth() * 3, sheet.getHeight() * 3), "hexagon-corners").existsAsFile());
}
