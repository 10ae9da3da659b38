#include <gtest/gtest.h>
#include "support/AllocationCounter.h"
#include <cstdlib>
#include <cstring>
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

// What never goes through operator new: the C allocator, called by C libraries and by the C
// library itself.
TEST (AllocationCounter, CountsTheCAllocator)
{
    if (! ScopedAllocationCounter::countsCAllocations())
        GTEST_SKIP() << "a sanitizer owns the C allocator in this build";

    std::size_t inside = 0;
    {
        ScopedAllocationCounter counter;
        void* a = std::malloc (16);
        void* b = std::calloc (4, 8);
        escaped = a;
        escaped = b;
        void* c = std::realloc (a, 64);
        escaped = c;
        void* d = nullptr;
        EXPECT_EQ (posix_memalign (&d, 64, 128), 0);
        escaped = d;
        char* e = strdup ("kinora");
        escaped = e;
        std::free (b);
        std::free (c);
        std::free (d);
        std::free (e);
        inside = counter.getAllocations();
    }
    EXPECT_EQ (inside, 5u);
}
