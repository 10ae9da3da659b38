#pragma once

// Counts what the calling thread hands to the message thread through JUCE's queue while an instance
// is alive: async updates triggered, messages posted, functions called asynchronously. Each of them
// can wait on the queue's lock and allocate. The test binary links with --wrap on those functions
// (see its CMakeLists), which routes calls from outside JUCE's events module here; calls inside that
// module are not seen.

#include <cstddef>

namespace test_support
{
class ScopedMessagePostCounter
{
public:
    ScopedMessagePostCounter();
    ~ScopedMessagePostCounter();

    std::size_t getPosts() const;

    ScopedMessagePostCounter (const ScopedMessagePostCounter&) = delete;
    ScopedMessagePostCounter& operator= (const ScopedMessagePostCounter&) = delete;

private:
    std::size_t startCount;
    bool wasCounting;
};
} // namespace test_support
