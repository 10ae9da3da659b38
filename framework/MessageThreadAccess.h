#pragma once

#include <juce_events/juce_events.h>

namespace zod
{

// True where the user interface may be changed now: on the message thread, or on a thread that
// holds the message manager's lock. A Linux VST3 host builds the editor on its own thread under
// that lock while the plug-in's messages still run on a thread of the plug-in's, which becomes the
// host's only once the view is attached; work deferred to the message thread from there runs on
// that other thread, at the same time as the host's own.
inline bool mayChangeTheInterfaceNow() noexcept
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->currentThreadHasLockedMessageManager();
}

} // namespace zod
