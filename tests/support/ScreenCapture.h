#pragma once

// Reads what the X server shows, for tests whose pixels are drawn through OpenGL (component
// snapshots do not hold them, and llvmpipe's front buffer reads back black). JUCE-free header.

#include <cstdint>
#include <string>
#include <vector>

namespace test_support
{

// The RGBA pixels of the screen area (x, y, w, h), rows from the top; empty when the display
// cannot be read.
std::vector<std::uint8_t> captureScreen (int x, int y, int w, int h);

// True while a window manager runs on the display: the root window names its check window
// (_NET_SUPPORTING_WM_CHECK), and that window, still there, names itself, as matchbox and every
// EWMH window manager do.
bool windowManagerRuns();
// "runs", or what stands in the way, for a test's failure message.
std::string describeWindowManager();

} // namespace test_support
