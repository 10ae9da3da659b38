#pragma once

#include <JuceHeader.h>

#include <array>
#include <cstddef>
#include <memory>

namespace movement
{
// Objects the audio thread replaced, kept under their owner's lock until the message thread frees them: the audio
// thread only moves pointers in and never frees.
template <typename Object, size_t capacity>
struct RetiredObjects
{
    bool hasRoom() const noexcept { return used < capacity; }

    // The caller checks hasRoom() first: a full store would free the object here.
    void add (std::unique_ptr<Object> object) noexcept
    {
        jassert (hasRoom());

        if (object != nullptr && hasRoom())
            slots[used++] = std::move (object);
    }

    std::array<std::unique_ptr<Object>, capacity> takeAll() noexcept
    {
        std::array<std::unique_ptr<Object>, capacity> taken;

        for (size_t i = 0; i < used; ++i)
            taken[i] = std::move (slots[i]);

        used = 0;
        return taken;
    }

    std::array<std::unique_ptr<Object>, capacity> slots;
    size_t used = 0;
};
} // namespace movement
