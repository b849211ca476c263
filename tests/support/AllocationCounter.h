#pragma once

// Counts heap allocations made by the current thread while a ScopedAllocationCount is alive
// (the test binary replaces the global operator new to do so).
namespace test
{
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
