// The eye behind an editor, as the screen shows it: an over-blob image with a panel drawn over the
// blurred part of the eye, and a widget on top. Writes eye-component.png for a person to look at.
#include "eye/EyeComponentFixture.h"
#include "support/PngWriter.h"

using eye_test::EditorStandIn;
using eye_test::EyeComponentTest;

TEST_F (EyeComponentTest, TheScreenShowsTheEyeWithThePanelBlurredBehindTheOverBlobImage)
{
    constexpr int size = 480;
    const juce::Rectangle<float> panel (250.0f, 40.0f, 200.0f, 150.0f);
    processor->modulationPanelBounds = panel;

    open (size, size,
          [panel] (EditorStandIn& e)
          {
              juce::Image overBlob (juce::Image::ARGB, size, size, true);
              {
                  juce::Graphics g (overBlob);
                  g.setColour (juce::Colour (0x592c2e37));
                  g.fillRoundedRectangle (panel, 12.0f);
                  g.setColour (juce::Colours::white.withAlpha (0.2f));
                  g.drawRoundedRectangle (panel.reduced (0.5f), 12.0f, 1.0f);
              }
              const juce::ScopedLock lock (e.eye.getImageLock());
              e.overBlob = overBlob;
              e.buttonArea = { 20, 20, 90, 28 };
              e.button.setButtonText ("Widget");
          });
    ASSERT_TRUE (waitForRenderer());
    ASSERT_TRUE (waitForChains (3));

    const auto screen = readScreen (size, size,
                                    [] (const std::vector<std::uint8_t>& shown)
                                    {
                                        const auto centre = pixelAt (shown, size, size / 2, size / 2);
                                        return centre.getRed() + centre.getGreen() + centre.getBlue() < 40;
                                    });
    ASSERT_EQ (screen.size(), std::size_t (size * size * 4));
    EXPECT_TRUE (test_support::writePng ("eye-component.png", size, size,
                                         [&screen]
                                         {
                                             // Rows from the bottom, as the writer takes them.
                                             std::vector<std::uint8_t> flipped (screen.size());
                                             const std::size_t row = size * 4;
                                             for (int y = 0; y < size; ++y)
                                                 std::copy_n (screen.begin() + std::ptrdiff_t (y * row), row,
                                                              flipped.begin() + std::ptrdiff_t ((size - 1 - y) * row));
                                             return flipped;
                                         }()));

    // The centre is the eye's dark middle; the widget is drawn over the eye.
    const auto centre = pixelAt (screen, size, size / 2, size / 2);
    EXPECT_LT (centre.getRed() + centre.getGreen() + centre.getBlue(), 40);
    EXPECT_TRUE (isButton (pixelAt (screen, size, 25, 34)));
}
