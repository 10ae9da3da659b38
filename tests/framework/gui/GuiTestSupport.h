#pragma once

// Helpers for widget tests: a message loop on the test thread (timers, async updates, paints)
// and a repaint counter that works without a display.

#include <JuceHeader.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace gui_test
{
template <typename Predicate>
bool runMessagesUntil (Predicate done, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    return done();
}

inline void runMessages (int milliseconds)
{
    runMessagesUntil ([] { return false; }, milliseconds);
}

inline bool haveDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

// A plain mouse event on a component, for calling its mouse handlers directly.
inline juce::MouseEvent eventOn (juce::Component& component)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, {}, now, 1, false);
}

// Counts repaint() requests of one component: a visible component hands every repaint to its
// cached image before anything else, with or without a window. The component must outlive the
// counter.
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& c) : component (c)
    {
        component.setVisible (true);
        component.setCachedComponentImage (new Image (repaints));
        repaints = 0;
    }

    ~RepaintCounter() { component.setCachedComponentImage (nullptr); }

    int count() const noexcept { return repaints; }
    void reset() noexcept { repaints = 0; }

private:
    struct Image : juce::CachedComponentImage
    {
        explicit Image (int& counter) : count (counter) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++count; return false; }
        bool invalidate (const juce::Rectangle<int>&) override { ++count; return false; }
        void releaseResources() override {}
        int& count;
    };

    juce::Component& component;
    int repaints = 0;

    JUCE_DECLARE_NON_COPYABLE (RepaintCounter)
};
} // namespace gui_test
