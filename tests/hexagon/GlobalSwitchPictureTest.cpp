// The global on switch as the real editor paints it: the "ON" picture while the plug-in processes,
// the "OFF" picture while it is bypassed.
#include "tests/hexagon/HexagonPageRig.h"

#include "widgets/DrawableHolder.h"
#include "editor/EditorPictures.h"

using hexagon_test::PageRig;

namespace
{
// The artwork is drawn stretched to the switch's bounds on a blank image, so it can be compared
// pixel by pixel with the painted switch.
juce::Image globalSwitchPicture (juce::Drawable& picture, juce::Rectangle<int> bounds)
{
    auto image = editor_test::blankImage (bounds.getWidth(), bounds.getHeight());
    juce::Graphics g (image);
    picture.drawWithin (g, bounds.toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
    return image;
}

// Mean difference per channel and pixel, 0 to 255.
double globalSwitchDistance (const juce::Image& a, const juce::Image& b)
{
    // This is the sum of absolute channel differences over a's size. For example, one channel off
    // by 255 on every pixel gives 255 / 4 = 63.75.
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                   + std::abs (p.getBlue() - q.getBlue()) + std::abs (p.getAlpha() - q.getAlpha());
        }
    return sum / (4.0 * a.getWidth() * a.getHeight());
}
} // namespace

TEST (GlobalSwitchPicture, ReadsOnWhileProcessingAndOffWhileBypassed)
{
    PageRig rig;
    auto& globalSwitch = *rig.inner().getGeneralGui().buttonWidgets[general::bypass];
    auto& holder = rig.inner().getDrawableHolder();
    auto* onArt = holder.getDrawable (DrawableHolder::kinoraVastelOn);
    auto* offArt = holder.getDrawable (DrawableHolder::kinoraVastelOff);
    ASSERT_NE (onArt, nullptr);
    ASSERT_NE (offArt, nullptr);

    const auto bounds = globalSwitch.getLocalBounds();
    ASSERT_EQ (bounds.getWidth(), 85);
    const auto onPicture = globalSwitchPicture (*onArt, bounds);
    const auto offPicture = globalSwitchPicture (*offArt, bounds);
    // If the two artworks were nearly alike, the 0.5 and 4.0 thresholds below could not tell the
    // states apart.
    ASSERT_GT (globalSwitchDistance (onPicture, offPicture), 4.0) << "the two pictures must tell the states apart";

    struct State
    {
        const char* what;
        bool processing;
    };
    juce::Image pictures[2];
    for (const auto& s : { State { "processing", true }, State { "bypassed", false } })
    {
        SCOPED_TRACE (s.what);
        rig.set ("generalbypass", s.processing ? 1.0f : 0.0f);
        // Messages are pumped until the toggle state follows the parameter. Here a value of 1
        // means processing and 0 means bypassed.
        ASSERT_TRUE (test_support::pumpMessagesUntil ([&] { return globalSwitch.getToggleState() == s.processing; }));

        // The switch's own picture; its fading to show the state is a separate matter.
        auto painted = editor_test::blankImage (bounds.getWidth(), bounds.getHeight());
        {
            juce::Graphics g (painted);
            // Passing true paints at full opacity, so the component's alpha does not enter the
            // comparison.
            globalSwitch.paintEntireComponent (g, true);
        }
        const auto toOn = globalSwitchDistance (painted, onPicture);
        const auto toOff = globalSwitchDistance (painted, offPicture);
        // The painted switch must lie within 0.5 of the matching picture and more than 4.0 from
        // the other.
        EXPECT_LT (s.processing ? toOn : toOff, 0.5) << "on " << toOn << ", off " << toOff;
        EXPECT_GT (s.processing ? toOff : toOn, 4.0) << "on " << toOn << ", off " << toOff;

        // The corner of the page where the switch sits, as the editor paints it, twice the size.
        const auto page = editor_test::paintComponent (rig.inner(), juce::Colours::black);
        // Slot 0 holds processing and slot 1 bypassed; each is the 240 x 100 corner scaled to 480
        // x 200.
        pictures[s.processing ? 0 : 1] = page.getClippedImage ({ 0, 0, 240, 100 }).rescaled (480, 200);
    }

    // The sheet is 410 high: two 200-high crops with a 10 px dark grey gap between them.
    juce::Image sheet (juce::Image::ARGB, 480, 410, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::darkgrey);
        g.drawImageAt (pictures[0], 0, 0);
        g.drawImageAt (pictures[1], 0, 210);
    }
    EXPECT_NE (editor_test::writePng (sheet, "global-switch-processing-then-bypassed"), juce::File());
}
