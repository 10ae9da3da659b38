// The user area of a display: the window manager's work area (physical pixels, one rectangle over
// the whole root window) is read in the display's logical pixels, and only on the primary display.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "editor/ScreenFit.h"

namespace
{
// Total and user area both start as the logical rectangle, so each case either keeps that whole
// area or gets it from the work area; dpi is 96 times the scale.
juce::Displays::Display displayAt (juce::Rectangle<int> logical, juce::Point<int> physicalTopLeft, double scale, bool isMain)
{
    juce::Displays::Display display;
    display.totalArea = logical;
    display.userArea = logical;
    display.topLeftPhysical = physicalTopLeft;
    display.scale = scale;
    display.dpi = 96.0 * scale;
    display.isMain = isMain;
    return display;
}
} // namespace

TEST (ScreenUserArea, WorkAreaIsReadInLogicalPixelsOnThePrimaryDisplayOnly)
{
    struct Case
    {
        const char* what;
        juce::Displays::Display display;
        juce::Rectangle<int> workArea, expected;
    };
    // The expected areas shift the physical work area by the display's physical top-left, divide
    // by the scale and add the logical origin: for the scaled primary right of another, x 2060
    // minus 1920 is 140, halved to 70, plus 1920 gives 1990. Odd edges round inwards: left 141
    // becomes 71, right 141 + 3698 = 3839 becomes 1919, so the width is 1848.
    const Case cases[] = {
        { "a panel and a dock", displayAt ({ 0, 0, 1920, 1080 }, {}, 1.0, true), { 70, 60, 1850, 1020 }, { 70, 60, 1850, 1020 } },
        { "scaled by 2", displayAt ({ 0, 0, 1920, 1080 }, {}, 2.0, true), { 140, 120, 3700, 2040 }, { 70, 60, 1850, 1020 } },
        { "scaled by 2, odd pixels round inwards", displayAt ({ 0, 0, 1920, 1080 }, {}, 2.0, true), { 141, 121, 3698, 2038 },
          { 71, 61, 1848, 1018 } },
        { "primary right of another", displayAt ({ 1920, 0, 1920, 1080 }, { 1920, 0 }, 1.0, true), { 0, 60, 3840, 1020 },
          { 1920, 60, 1920, 1020 } },
        { "primary scaled by 2 right of another", displayAt ({ 1920, 0, 1920, 1080 }, { 1920, 0 }, 2.0, true),
          { 2060, 120, 3700, 2040 }, { 1990, 60, 1850, 1020 } },
        { "another display keeps its whole area", displayAt ({ 1920, 0, 1920, 1080 }, { 1920, 0 }, 1.0, false),
          { 70, 60, 3770, 1020 }, { 1920, 0, 1920, 1080 } },
        { "no work area", displayAt ({ 0, 0, 1920, 1080 }, {}, 1.0, true), {}, { 0, 0, 1920, 1080 } },
        { "a work area on no part of the display", displayAt ({ 0, 0, 1920, 1080 }, {}, 1.0, true), { 2000, 0, 100, 100 },
          { 0, 0, 1920, 1080 } },
    };

    // An empty work area, one on no part of the display, or a display that is not the primary one
    // all give back the display's whole area.
    for (const auto& c : cases)
        EXPECT_EQ (screen_fit::userAreaOfDisplay (c.display, c.workArea), c.expected) << c.what;
}
