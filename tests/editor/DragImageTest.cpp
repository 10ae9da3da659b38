// The card that follows the mouse while a control is dragged onto the hexagon: 96 x 80 logical
// units drawn at twice the scale it is shown at, the control's name centred on it.
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "editor/EditorComponent.h"
#include "editor/EditorPictures.h"

namespace
{
using Editor = VirodudiAudioProcessorEditorComponent;

const juce::Colour cardFill { 0xff4e5260 };
const juce::Colour cardOutline { 0xff323232 };

int brightness (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }

// The area of the pixels clearly brighter than the card: the name's letters.
juce::Rectangle<int> textArea (const juce::Image& image)
{
    juce::Rectangle<int> area;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (brightness (image.getPixelAt (x, y)) > brightness (cardFill) + 120)
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
    return area;
}
} // namespace

TEST (DragImage, IsTheCardAtTwiceTheScaleItIsShownAt)
{
    struct Case
    {
        float scale;
        int width, height;
    };
    const Case cases[] = { { 1.0f, 192, 160 }, { 1.5f, 288, 240 }, { 0.75f, 144, 120 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        const auto image = Editor::makeDragImage ("Feedback", c.scale);
        ASSERT_EQ (image.getWidth(), c.width);
        ASSERT_EQ (image.getHeight(), c.height);
        EXPECT_EQ (image.getFormat(), juce::Image::ARGB);

        const float k = 2.0f * c.scale;
        const auto at = [&] (float x, float y) { return image.getPixelAt ((int) (x * k), (int) (y * k)); };

        // Filled inside, away from the name.
        EXPECT_EQ (at (3.0f, 40.0f), cardFill);
        EXPECT_EQ (at (90.0f, 8.0f), cardFill);
        // A one-pixel outline, half of it on the card's edge pixels.
        for (auto edge : { image.getPixelAt (image.getWidth() / 2, 0), image.getPixelAt (0, image.getHeight() / 2) })
        {
            EXPECT_LT (brightness (edge), brightness (cardFill) - 20);
            EXPECT_GT (brightness (edge), brightness (cardOutline));
        }
        // Rounded corners leave the very corner clear.
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 0x80);

        // The name sits in the middle.
        const auto text = textArea (image);
        ASSERT_FALSE (text.isEmpty());
        EXPECT_NEAR (text.getCentreX(), c.width / 2, 2.0 * k);
        EXPECT_NEAR (text.getCentreY(), c.height / 2, 2.0 * k);
        EXPECT_GT (text.getX(), 0);
        EXPECT_LT (text.getRight(), c.width);

        editor_test::writePng (image, "drag-image-" + juce::String (c.scale));
    }

    // The letters grow with the scale like the card does.
    const auto small = textArea (Editor::makeDragImage ("Feedback", 1.0f));
    const auto large = textArea (Editor::makeDragImage ("Feedback", 1.5f));
    EXPECT_NEAR ((double) large.getHeight() / small.getHeight(), 1.5, 0.15);
    EXPECT_NEAR ((double) large.getWidth() / small.getWidth(), 1.5, 0.15);
}

TEST (DragImage, LongNamesAreCutToTheCard)
{
    const auto image = Editor::makeDragImage ("Feedback Feedback Feedback Feedback", 1.0f);
    editor_test::writePng (image, "drag-image-long-name");
    const auto text = textArea (image);
    ASSERT_FALSE (text.isEmpty());
    EXPECT_GT (text.getX(), 0);
    EXPECT_LT (text.getRight(), image.getWidth());
    // One line, at the size of a short name.
    EXPECT_NEAR (text.getHeight(), textArea (Editor::makeDragImage ("Feedback", 1.0f)).getHeight(), 2);
}

TEST (DragImage, UnusableScalesDrawAtScaleOne)
{
    for (float scale : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        const auto image = Editor::makeDragImage ("Mix", scale);
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 192, 160)) << scale;
    }
}
