#pragma once

// One tick on the message thread, 30 times a second, shared by everything in an editor that
// follows a value computed elsewhere (meters, modulation rings, the hexagon's handles, the
// playhead, the graphs) and by the editor's own periodic checks. One timer instead of dozens lets
// the message thread sleep between ticks, and the displays that change in a tick repaint together,
// in one frame, painted at the end of the tick.
//
// A display joins with the component it draws on, and is skipped while that component's window is
// not on the screen: hidden, minimised, or inside a host's window that is hidden. A check that must
// run whatever the window shows (handing the engine its pending work) joins with no component.
// While displays are joined but none of their windows shows, the tick rests at a slow rate unless a
// client asks for the full one; a window that paints, or a display's window found on the screen
// again, brings the full rate back.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <utility>
#include <vector>

namespace zod::gui
{
class RefreshTick : private juce::Timer
{
public:
    static constexpr int hz = 30;
    // While no display shows: often enough to notice a window that shows again without painting,
    // and, on a client's word, to be back at the full rate before work it hands over is due.
    static constexpr int restingHz = 5;

    class Client
    {
    public:
        Client() = default;
        virtual ~Client();

        /** Called on every tick while joined; with a component, only while its window shows. */
        virtual void tick() = 0;

        /** Asked of a client joined with no component after each of its ticks: true keeps the
            tick at its full rate while no display shows. */
        virtual bool needsFullRate() const { return false; }

        /** Joins the tick, tied to the window of the component (which may be null: no tie).
            Joining again only changes the component. */
        void joinRefreshTick (juce::Component* drawnOn);
        void leaveRefreshTick();
        bool isOnRefreshTick() const noexcept { return joined; }

    private:
        friend class RefreshTick;

        juce::SharedResourcePointer<RefreshTick> refreshTick;
        juce::WeakReference<juce::Component> window;
        bool tiedToWindow = false;
        bool joined = false;

        JUCE_DECLARE_NON_COPYABLE (Client)
    };

    RefreshTick();
    ~RefreshTick() override;

    /** False once the component's window is known not to be on the screen: not visible, or told
        off the screen by the window check. A component that is not on the desktop at all counts as
        shown: nothing it asks for is painted anyway. Answers are kept for the rest of a tick. */
    static bool windowShows (const juce::Component& component);
    /** windowShows, and the component and all its parents visible. */
    static bool shows (const juce::Component& component);

    /** How a window on the desktop is found to be on the screen. By default it is unless
        minimised; an editor on a windowing system that can tell more (an X window inside a
        hidden parent window) installs its own check. */
    using WindowCheck = bool (*) (juce::ComponentPeer&);
    static void setWindowCheck (WindowCheck check) noexcept;

    /** A window of the program painted, so it is on the screen: the tick goes back to its full
        rate at once if it rests, and asks the windowing system afresh on its next tick. */
    static void windowPainted();

    /** Clients joined, whether the timer runs, and whether it runs at the resting rate: for tests
        and measurements. */
    static int getNumClients() noexcept;
    static bool isTicking() noexcept;
    static bool isResting() noexcept;

private:
    void timerCallback() override;
    void add (Client& client);
    void remove (Client& client);
    bool windowShowsCached (const juce::Component& top);
    void paintShownWindows();
    void setResting (bool shouldRest);

    std::vector<Client*> clients;
    std::vector<std::pair<const juce::Component*, bool>> windows; // this tick's answers
    bool inTick = false;
    bool resting = false;

    JUCE_DECLARE_NON_COPYABLE (RefreshTick)
};

/** When a display shows a value that another thread moves: at once when it has moved by at least
    `resolution` from what is shown, and exactly once it stops moving. A value that eases towards
    rest in ever smaller steps is then redrawn only while the steps can be seen, and ends exactly
    where it comes to rest. */
class ShownValue
{
public:
    explicit ShownValue (float resolutionToUse = 0.0f) noexcept : resolution (resolutionToUse) {}

    /** Takes the newest value; true when the display should show it now. */
    bool update (float value) noexcept
    {
        const bool settled = same (value, previous);
        previous = value;

        if (hasShown && same (value, shown))
            return false;

        const bool visibleStep = ! hasShown || ! (std::abs (value - shown) < resolution);
        if (! (visibleStep || settled))
            return false;

        shown = value;
        hasShown = true;
        return true;
    }

    /** The value last shown; forget() makes the next update show whatever comes. */
    float get() const noexcept { return shown; }
    void forget() noexcept { hasShown = false; }

private:
    // NaN equals NaN here: a display that shows it once need not show it again.
    static bool same (float a, float b) noexcept { return a == b || (std::isnan (a) && std::isnan (b)); }

    float resolution = 0.0f;
    float shown = 0.0f, previous = std::nanf ("");
    bool hasShown = false;
};
} // namespace zod::gui
