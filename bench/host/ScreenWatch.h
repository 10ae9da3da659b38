#pragma once

// The display seen from outside the editors: every change drawn on the screen (the X DAMAGE
// extension on the root window, which reports drawing into any window), and the window-manager
// side of minimising. On X connections of its own; JUCE-free, so Xlib's names stay out of the files
// that use JUCE.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace hostbench
{

using Clock = std::chrono::steady_clock;

struct DamagedArea
{
    Clock::time_point time;
    int x = 0, y = 0, width = 0, height = 0;
};

class ScreenWatch
{
public:
    ScreenWatch() = default;
    ~ScreenWatch();

    ScreenWatch (const ScreenWatch&) = delete;
    ScreenWatch& operator= (const ScreenWatch&) = delete;

    // Connects to $DISPLAY and starts watching; false without the display or its DAMAGE extension.
    bool start();
    void stop();

    struct Totals
    {
        std::uint64_t rectangles = 0;
        // Runs of drawing with no pause of more than a few milliseconds: one repaint of one or more
        // windows each.
        std::uint64_t repaints = 0;
        std::uint64_t pixels = 0;
    };
    Totals totals() const;

    // The first full paint of an area: every pixel of it drawn at least once since `from` (or since
    // it was last found cleared to one colour), and the area's pixels (0xAARRGGBB, rows from the top)
    // as the screen showed them right after.
    struct FullPaint
    {
        Clock::time_point time {};
        int width = 0, height = 0;
        std::vector<std::uint32_t> pixels;
    };

    // Follows the drawing into the windows that another client (a plug-in, which draws through an X
    // connection of its own) has put inside the host's window, and watches for their first full paint
    // from `from`. Call on the thread that made the host's window, before it paints: the drawing is
    // followed from here on. False when the host's window holds no such window.
    bool watchForFullPaint (unsigned long hostWindow, Clock::time_point from);
    // Stops following those windows. Empty when they were never fully painted.
    std::optional<FullPaint> takeFullPaint();

    // The area's pixels now, 0xAARRGGBB; empty when they cannot be read.
    static std::vector<std::uint32_t> readArea (int x, int y, int width, int height);

    // A window manager's minimise and restore: unmapped with its WM_STATE iconic, and mapped back in
    // the normal state. On a display without a window manager this is what the application sees.
    static bool iconify (unsigned long window);
    static bool restore (unsigned long window);
    static bool isViewable (unsigned long window);
    static bool displayHasExtension (const char* name);

private:
    void run();

    static constexpr auto repaintGap = std::chrono::milliseconds (3);

    std::thread thread;
    std::atomic<bool> running { false };
    void* display = nullptr;
    int damageEventBase = 0;
    unsigned long damage = 0;

    std::atomic<std::uint64_t> rectangles { 0 }, repaints { 0 }, pixels { 0 };
    Clock::time_point lastDamage {};

    // Marks the part of the watched area that a rectangle (in screen coordinates) covers; true when
    // that completed it.
    bool cover (const DamagedArea& area);

    std::mutex captureLock;
    struct WatchedWindow
    {
        unsigned long damage = 0;
        int x = 0, y = 0; // the window's place on the screen
    };
    struct Watched
    {
        Clock::time_point from;
        std::vector<WatchedWindow> windows;
        int x = 0, y = 0, width = 0, height = 0;
        std::vector<std::uint8_t> drawn;
        std::uint64_t covered = 0;
    };
    std::optional<Watched> watched;
    std::optional<FullPaint> fullPaint;
};

// Before any other Xlib call: the harness's threads each use connections of their own.
void initialiseXlibForThreads();

// Xlib's default handler ends the process on any X error; a plug-in's own JUCE can put it back.
void installQuietXErrorHandler();

} // namespace hostbench
