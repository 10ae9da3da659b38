#pragma once

// Reads what the X server shows, for tests whose pixels are drawn through OpenGL (component
// snapshots do not hold them, and llvmpipe's front buffer reads back black). JUCE-free header.

#include <cstdint>
#include <vector>

namespace test_support
{

// The RGBA pixels of the screen area (x, y, w, h), rows from the top; empty when the display
// cannot be read.
std::vector<std::uint8_t> captureScreen (int x, int y, int w, int h);

// True once a window manager runs on the display: it names its check window on the root window
// (_NET_SUPPORTING_WM_CHECK), as matchbox and every EWMH window manager do.
bool windowManagerRuns();

} // namespace test_support
