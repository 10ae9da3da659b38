#pragma once

// The display's real pointer, driven through the XTEST extension as a person's mouse would drive
// it, and the screen read back, on an X connection of the test's own. JUCE-free, so Xlib's names
// stay out of the files that use JUCE.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host_test
{

struct ScreenArea
{
    int x = 0, y = 0, width = 0, height = 0;
};

class RealPointer
{
public:
    RealPointer();  // connects to $DISPLAY
    ~RealPointer();

    RealPointer (const RealPointer&) = delete;
    RealPointer& operator= (const RealPointer&) = delete;

    // Connected, with the XTEST extension.
    bool isUsable() const noexcept;
    bool displayHasExtension (const char* name) const;

    // Each request reaches the server before the call returns.
    void moveTo (int x, int y);
    void moveBy (int dx, int dy);
    void pressLeft();
    void releaseLeft();

    // The screen's pixels in the area, 0xRRGGBB, rows from the top; empty when it cannot be read.
    std::vector<std::uint32_t> read (const ScreenArea& area) const;

    // Where a top-level window of that name lies on the screen (the first found, depth first).
    std::optional<ScreenArea> findWindowNamed (const std::string& name) const;

    // Where a window lies on the screen, and where each of its mapped descendants that draws lies.
    std::optional<ScreenArea> windowArea (unsigned long window) const;
    std::vector<ScreenArea> drawingDescendants (unsigned long window) const;

    // Asks the window of that name to close, as its close button or a window manager would
    // (WM_DELETE_WINDOW); false when there is no such window.
    bool askWindowNamedToClose (const std::string& name);

private:
    struct Connection;
    Connection* connection = nullptr;
};

// Xlib's default handler ends the process on any X error; a plug-in's own JUCE can put it back.
void installQuietXErrorHandler();

} // namespace host_test
