#include <gtest/gtest.h>
#include "support/AllocationCounter.h"
#include <memory>
#include <vector>

// Escaping the pointers keeps clang from eliding the test's own allocations.
void* volatile escaped = nullptr;

TEST (AllocationCounter, CountsOnlyWhileAlive)
{
    std::size_t inside = 0;
    {
        ScopedAllocationCounter counter;
        auto p = std::make_unique<int> (3);
        std::vector<int> v (100);
        escaped = p.get();
        escaped = v.data();
        inside = counter.getAllocations();
    }
    EXPECT_EQ (inside, 2u);

    ScopedAllocationCounter counter;
    int x = 0;
    for (int i = 0; i < 10; ++i)
        x += i;
    EXPECT_EQ (counter.getAllocations(), 0u);
    EXPECT_EQ (x, 45);
}
