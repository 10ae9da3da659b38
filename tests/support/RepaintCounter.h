#pragma once

// Counts, for every component of a tree, the repaints it asks for itself and the times it is
// painted. Each component gets a cached image that only counts and then paints the component as
// the framework does without one; a component that already has a cached image of its own (the
// OpenGL context's) is left alone. A repaint passed up from a child to its parent counts for the
// child only. Message thread only.

#include <JuceHeader.h>

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace test_support
{
class RepaintCounter
{
public:
    struct Counts
    {
        int requests = 0;                // repaints this component asked for
        juce::Rectangle<int> requested;  // their union, in the component's own coordinates
        juce::Rectangle<int> largest;    // the largest single one
        int paints = 0;                  // times it was painted
        juce::int64 paintedPixels = 0;   // the clip areas it was painted with
    };

    explicit RepaintCounter (juce::Component& rootToWatch) : root (&rootToWatch) { hookNewComponents(); }

    ~RepaintCounter()
    {
        for (auto& [component, hook] : state->hooks)
            if (auto* c = component.getComponent(); c != nullptr && c->getCachedComponentImage() == hook)
                c->setCachedComponentImage (nullptr);
        state->hooks.clear();
    }

    // Hooks the components added to the tree since the last call.
    void hookNewComponents()
    {
        if (auto* r = root.getComponent())
            hookTree (*r);
    }

    void reset()
    {
        state->counts.clear();
        state->lastInvalidated = nullptr;
    }

    const std::map<const juce::Component*, Counts>& counts() const { return state->counts; }

    // Components that asked for at least one repaint since the last reset.
    std::vector<const juce::Component*> requesters() const
    {
        std::vector<const juce::Component*> found;
        for (auto& [component, c] : state->counts)
            if (c.requests > 0)
                found.push_back (component);
        return found;
    }

    int totalRequests() const
    {
        int total = 0;
        for (auto& [component, c] : state->counts)
            total += c.requests;
        return total;
    }

    int totalPaints() const
    {
        int total = 0;
        for (auto& [component, c] : state->counts)
            total += c.paints;
        return total;
    }

    int paintsOf (const juce::Component& c) const
    {
        const auto found = state->counts.find (&c);
        return found != state->counts.end() ? found->second.paints : 0;
    }

    int requestsOf (const juce::Component& c) const
    {
        const auto found = state->counts.find (&c);
        return found != state->counts.end() ? found->second.requests : 0;
    }

    // "ClassName 'name' #id" of a component, for reports.
    static std::string describe (const juce::Component& c)
    {
        int status = 0;
        const char* mangled = typeid (c).name();
        char* demangled = abi::__cxa_demangle (mangled, nullptr, nullptr, &status);
        std::string text = status == 0 && demangled != nullptr ? demangled : mangled;
        std::free (demangled);
        if (c.getName().isNotEmpty())
            text += " '" + c.getName().toStdString() + "'";
        if (c.getComponentID().isNotEmpty())
            text += " #" + c.getComponentID().toStdString();
        return text;
    }

private:
    struct State
    {
        std::map<const juce::Component*, Counts> counts;
        std::vector<std::pair<juce::Component::SafePointer<juce::Component>, juce::CachedComponentImage*>> hooks;
        const juce::Component* lastInvalidated = nullptr;
        bool hooking = false; // installing a hook repaints the component: not the component's doing
        juce::Rectangle<int> lastArea; // in the last invalidated component's parent
    };

    class Hook : public juce::CachedComponentImage
    {
    public:
        Hook (juce::Component& c, std::shared_ptr<State> s) : component (c), state (std::move (s)) {}

        void paint (juce::Graphics& g) override
        {
            auto& counts = state->counts[&component];
            ++counts.paints;
            counts.paintedPixels += (juce::int64) g.getClipBounds().getWidth() * g.getClipBounds().getHeight();
            component.paintEntireComponent (g, false);
        }

        bool invalidateAll() override { return note (component.getLocalBounds()); }
        bool invalidate (const juce::Rectangle<int>& area) override { return note (area); }
        void releaseResources() override {}

    private:
        bool note (juce::Rectangle<int> area)
        {
            if (state->hooking)
                return true;

            // A child's repaint reaches its parent as the child's area in the parent's coordinates,
            // clipped to the parent: that is the child's, not the parent's own.
            const bool passedUp = state->lastInvalidated != nullptr && state->lastInvalidated->getParentComponent() == &component
                                  && state->lastArea.getIntersection (component.getLocalBounds()) == area;

            state->lastInvalidated = &component;
            state->lastArea = component.getParentComponent() != nullptr
                                  ? component.getParentComponent()->getLocalArea (&component, area)
                                  : area;
            if (! passedUp)
            {
                auto& counts = state->counts[&component];
                ++counts.requests;
                counts.requested = counts.requested.isEmpty() ? area : counts.requested.getUnion (area);
                if ((juce::int64) area.getWidth() * area.getHeight() > (juce::int64) counts.largest.getWidth() * counts.largest.getHeight())
                    counts.largest = area;
            }
            return true;
        }

        juce::Component& component;
        std::shared_ptr<State> state;
    };

    void hookTree (juce::Component& c)
    {
        if (c.getCachedComponentImage() == nullptr)
        {
            auto* hook = new Hook (c, state);
            const juce::ScopedValueSetter<bool> installing (state->hooking, true);
            c.setCachedComponentImage (hook);
            state->hooks.emplace_back (juce::Component::SafePointer<juce::Component> (&c), hook);
        }
        for (auto* child : c.getChildren())
            hookTree (*child);
    }

    juce::Component::SafePointer<juce::Component> root;
    std::shared_ptr<State> state = std::make_shared<State>();
};
} // namespace test_support
