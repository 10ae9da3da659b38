#include "support/MessagePosts.h"

#include <JuceHeader.h>

namespace
{
thread_local bool counting = false;
thread_local std::size_t posts = 0;

void count() noexcept
{
    if (counting)
        ++posts;
}
} // namespace

namespace test_support
{
ScopedMessagePostCounter::ScopedMessagePostCounter() : startCount (posts), wasCounting (counting)
{
    counting = true;
}

ScopedMessagePostCounter::~ScopedMessagePostCounter()
{
    counting = wasCounting;
}

std::size_t ScopedMessagePostCounter::getPosts() const
{
    return posts - startCount;
}
} // namespace test_support

// The linker routes calls to these members here (--wrap); the real ones keep their own names with a
// __real_ prefix. `this` comes first, as for any member function.
extern "C"
{
void __real__ZN4juce12AsyncUpdater18triggerAsyncUpdateEv (juce::AsyncUpdater*);
bool __real__ZN4juce14MessageManager11MessageBase4postEv (juce::MessageManager::MessageBase*);
bool __real__ZN4juce14MessageManager9callAsyncESt8functionIFvvEE (std::function<void()>*);
void __real__ZNK4juce15MessageListener11postMessageEPNS_7MessageE (const juce::MessageListener*, juce::Message*);

void __wrap__ZN4juce12AsyncUpdater18triggerAsyncUpdateEv (juce::AsyncUpdater* updater)
{
    count();
    __real__ZN4juce12AsyncUpdater18triggerAsyncUpdateEv (updater);
}

bool __wrap__ZN4juce14MessageManager11MessageBase4postEv (juce::MessageManager::MessageBase* message)
{
    count();
    return __real__ZN4juce14MessageManager11MessageBase4postEv (message);
}

// std::function is not trivially copyable: the Itanium ABI passes it by address.
bool __wrap__ZN4juce14MessageManager9callAsyncESt8functionIFvvEE (std::function<void()>* function)
{
    count();
    return __real__ZN4juce14MessageManager9callAsyncESt8functionIFvvEE (function);
}

void __wrap__ZNK4juce15MessageListener11postMessageEPNS_7MessageE (const juce::MessageListener* listener, juce::Message* message)
{
    count();
    __real__ZNK4juce15MessageListener11postMessageEPNS_7MessageE (listener, message);
}
}
