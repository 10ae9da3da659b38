#pragma once

// Writes read-back OpenGL pixels as a PNG for a person to look at. GL-free and JUCE-free header.

#include <cstdint>
#include <string>
#include <vector>

namespace test_support
{

// `rgba` holds width × height RGBA pixels, rows from the bottom (as glReadPixels gives them).
// Returns false when the file could not be written.
bool writePng (const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba);

} // namespace test_support
