#pragma once

// Counts calls into the heap made by the current thread while a ScopedAllocationCount is alive:
// malloc, calloc, realloc, free, posix_memalign, aligned_alloc, memalign, valloc and every form
// of operator new and delete (the test binary replaces them all). Under a sanitizer, which owns
// the allocator itself, nothing is counted and allocationsAreCounted() is false.
namespace test
{
bool allocationsAreCounted();

class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    long count() const;

private:
    long start;
};
} // namespace test
