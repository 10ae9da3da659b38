#include "framework/zod_gui/RefreshTick.h"

#include <algorithm>

namespace zod::gui
{
namespace
{
bool notMinimised (juce::ComponentPeer& peer)
{
    return ! peer.isMinimised();
}

RefreshTick::WindowCheck windowCheck = &notMinimised;
RefreshTick* liveTick = nullptr;
} // namespace

//==============================================================================
RefreshTick::Client::~Client()
{
    leaveRefreshTick();
}

void RefreshTick::Client::joinRefreshTick (juce::Component* drawnOn)
{
    JUCE_ASSERT_MESSAGE_THREAD
    window = drawnOn;
    tiedToWindow = drawnOn != nullptr;

    if (! joined)
    {
        joined = true;
        refreshTick->add (*this);
    }
}

void RefreshTick::Client::leaveRefreshTick()
{
    if (! joined)
        return;

    joined = false;
    refreshTick->remove (*this);
}

//==============================================================================
RefreshTick::RefreshTick()
{
    liveTick = this;
}

RefreshTick::~RefreshTick()
{
    stopTimer();
    if (liveTick == this)
        liveTick = nullptr;
}

void RefreshTick::setWindowCheck (WindowCheck check) noexcept
{
    windowCheck = check != nullptr ? check : &notMinimised;
}

int RefreshTick::getNumClients() noexcept
{
    if (liveTick == nullptr)
        return 0;
    return (int) std::count_if (liveTick->clients.begin(), liveTick->clients.end(), [] (Client* c) { return c != nullptr; });
}

bool RefreshTick::isTicking() noexcept
{
    return liveTick != nullptr && liveTick->isTimerRunning();
}

bool RefreshTick::isResting() noexcept
{
    return isTicking() && liveTick->resting;
}

void RefreshTick::windowPainted()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (liveTick == nullptr || ! liveTick->resting || ! liveTick->isTimerRunning())
        return;

    liveTick->windows.clear();
    liveTick->setResting (false);
}

void RefreshTick::setResting (bool shouldRest)
{
    if (resting == shouldRest)
        return;

    resting = shouldRest;
    startTimerHz (resting ? restingHz : hz);
}

void RefreshTick::add (Client& client)
{
    clients.push_back (&client);
    if (! isTimerRunning())
        startTimerHz (hz);
}

void RefreshTick::remove (Client& client)
{
    const auto found = std::find (clients.begin(), clients.end(), &client);
    if (found == clients.end())
        return;

    // A tick under way walks the list by index: the place stays, empty, until the tick ends.
    if (inTick)
        *found = nullptr;
    else
        clients.erase (found);

    if (clients.empty())
    {
        stopTimer();
        resting = false;
    }
}

void RefreshTick::timerCallback()
{
    windows.clear();
    inTick = true;
    bool displayShown = false, displayHidden = false, fullRateAsked = false;

    // Clients that join during the tick wait for the next one.
    const auto count = clients.size();
    for (size_t i = 0; i < count; ++i)
    {
        auto* client = clients[i];
        if (client == nullptr)
            continue;

        if (client->tiedToWindow)
        {
            auto* component = client->window.get();
            if (component == nullptr)
                continue;
            if (! windowShows (*component))
            {
                displayHidden = true;
                continue;
            }
            displayShown = true;
            client->tick();
            continue;
        }

        client->tick();
        // The client may have left during its tick.
        fullRateAsked = fullRateAsked || (clients[i] != nullptr && client->needsFullRate());
    }

    inTick = false;
    paintShownWindows();
    clients.erase (std::remove (clients.begin(), clients.end(), nullptr), clients.end());
    if (clients.empty())
    {
        stopTimer();
        resting = false;
        return;
    }

    // Nothing to draw: wake only to notice a window that shows again, unless a client has work due.
    setResting (displayHidden && ! displayShown && ! fullRateAsked);
}

void RefreshTick::paintShownWindows()
{
    // What the displays asked for is painted in this round rather than at the window's next frame:
    // waking the message thread once per tick instead of twice. A paint may close windows (its own
    // or others): the list of peers is read afresh after each, and each window is painted once.
    std::vector<const juce::Component*> painted;
    for (;;)
    {
        juce::ComponentPeer* next = nullptr;
        for (int i = 0; i < juce::ComponentPeer::getNumPeers() && next == nullptr; ++i)
        {
            auto* peer = juce::ComponentPeer::getPeer (i);
            if (peer == nullptr)
                continue;
            const auto* top = &peer->getComponent();
            if (std::find (painted.begin(), painted.end(), top) != painted.end())
                continue;
            const auto found = std::find_if (windows.begin(), windows.end(), [top] (const auto& w) { return w.first == top; });
            if (found != windows.end() && found->second)
                next = peer;
        }
        if (next == nullptr)
            return;
        painted.push_back (&next->getComponent());
        next->performAnyPendingRepaintsNow();
    }
}

//==============================================================================
bool RefreshTick::windowShowsCached (const juce::Component& top)
{
    for (const auto& [window, shown] : windows)
        if (window == &top)
            return shown;

    auto* peer = top.getPeer();
    const bool shown = peer != nullptr && windowCheck (*peer);
    windows.emplace_back (&top, shown);
    return shown;
}

bool RefreshTick::windowShows (const juce::Component& component)
{
    const auto* top = component.getTopLevelComponent();
    if (! top->isOnDesktop())
        return true;
    if (! top->isVisible())
        return false;

    // Between ticks the answers of the last one stand: a window check may ask the windowing
    // system, and that is done at most once a tick.
    if (liveTick != nullptr && liveTick->isTimerRunning())
        return liveTick->windowShowsCached (*top);

    auto* peer = top->getPeer();
    return peer != nullptr && windowCheck (*peer);
}

bool RefreshTick::shows (const juce::Component& component)
{
    for (const auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return windowShows (component);
}
} // namespace zod::gui
