/*
 * Draws a meter as a thin vertical track with a filled bar rising from its bottom by the value. A
 * titled, hovered meter shows its level in dB in the title. Otherwise the title's strip is still
 * kept free.
 */
#include "widgets/CreativeLookAndFeel.h"
#include "framework/zod_gui/Colours.h"
#include "framework/zod_gui/ComponentProperties.h"
#include "widgets/LookAndFeelDrawing.h"

namespace
{
// Meters: 0..1 maps linearly onto -72..0 dB.
constexpr float meterFloorDb = -72.0f;
constexpr int meterTrackWidth = 2;
constexpr float meterCorner = 4.0f;
} // namespace

void CreativeLookAndFeel::drawMeterComponent (MeterComponent& meter, juce::Graphics& g, float value)
{
    auto area = meter.getLocalBounds();
    const auto& properties = meter.getProperties();

    if ((bool) properties.getWithDefault (zod::gui::sTitleIdentifier, false)
        && (bool) properties.getWithDefault (zod::gui::sHoveredIdentifier, false))
    {
        // Value 0.5 gives -72 + 36 = -36 dB. Value 0 gives exactly the floor, shown as "-inf".
        const float level = meterFloorDb - meterFloorDb * value;
        const auto label = level == meterFloorDb ? juce::String ("-inf") : juce::String (level) + "dB";
        drawComponentTitle (g, &meter, area, label, true);
    }
    else
    {
        area.removeFromBottom (lnf::smallTitleStripHeight);
    }

    // The track is 2 px shorter than the area left after the title.
    const int trackHeight = area.getHeight() - juce::jmin (area.getHeight(), 2);
    const int x = area.getX() + (area.getWidth() - meterTrackWidth) / 2;
    g.setColour (lnf::whiteAt (0.2f));
    g.fillRoundedRectangle (juce::Rectangle<int> (x, area.getY(), meterTrackWidth, trackHeight).toFloat(), meterCorner);

    // A unit-range meter passes levels above 1 through; the bar still stops at the track's top.
    const int top = juce::jmax (area.getY(), area.getY() + (int) ((1.0f - value) * (float) trackHeight));
    const int bottom = area.getY() + trackHeight;
    g.setColour (colors::mainControl);
    // Value 0 puts top at the track's bottom, so the bar has zero height.
    g.fillRoundedRectangle (juce::Rectangle<int> (x, top, meterTrackWidth, juce::jmax (0, bottom - top)).toFloat(), meterCorner);
}
