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

} // namespace test_support
