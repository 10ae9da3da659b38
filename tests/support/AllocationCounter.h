#pragma once

#include <cstddef>

// Counts heap allocations made on the calling thread while an instance is alive.
// The test binary replaces the global operator new/delete to feed it, and the C allocator too
// where no sanitizer owns it (countsCAllocations()).
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t getAllocations() const;
    static bool countsCAllocations();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    std::size_t startCount;
    bool wasCounting;
};
