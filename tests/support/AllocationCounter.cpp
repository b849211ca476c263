/*
 * Counts, per thread, every call into the heap made while a ScopedAllocationCount is alive. It
 * does this by replacing the C allocation functions and every form of operator new and delete with
 * versions that call note() and then forward to glibc's __libc_ entry points. The counter and the
 * depth are thread_local, so calls from other threads never mix in, and nested scopes share one
 * running total. Under a sanitizer the replacements are compiled out and note() is never reached,
 * so allocationsAreCounted() reports false and tests can skip their checks.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizer runtimes supply their own malloc and operator new, so with any of them detected the
// replacements below are left out of the build.
#define QUOR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUOR_SANITIZED 1
#endif
#endif

namespace
{
// Initial-exec TLS in the executable: reading it never allocates.
thread_local int countingDepth = 0;
// Only grows, for the life of the thread; a scope reads a difference from it, never its absolute
// value.
thread_local long calls = 0;

[[maybe_unused]] inline void note() noexcept
{
    // Counts only while at least one scope is alive on this thread, and once per call however many
    // scopes are nested.
    if (countingDepth > 0)
        ++calls;
}
} // namespace

#ifndef QUOR_SANITIZED

// glibc's own entry points, which the replacements below forward to.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        note();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        note();
        return __libc_calloc (count, size);
    }

    void* realloc (void* memory, std::size_t size)
    {
        note();
        return __libc_realloc (memory, size);
    }

    // Each free counts as one call, free (nullptr) included, so a scope that mallocs and frees one
    // block reads 2.
    void free (void* memory)
    {
        note();
        __libc_free (memory);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }

    void* valloc (std::size_t size)
    {
        note();
        return __libc_memalign (4096, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        note();
        // Rejects an alignment below a pointer's size or not a power of two before allocating: for
        // 24, 24 & 23 is 16, so EINVAL; for 16, 16 & 15 is 0 and it passes. The call is counted
        // even when rejected, and *result is left untouched on every failure.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* memory = __libc_memalign (alignment, size);
        if (memory == nullptr)
            return ENOMEM;
        *result = memory;
        return 0;
    }
}

namespace
{
void* allocate (std::size_t size)
{
    note();
    // A zero-size request becomes one byte, so operator new (0) still gets a distinct non-null
    // pointer; a null from glibc becomes std::bad_alloc.
    if (void* memory = __libc_malloc (size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    note();
    // The align_val_t is passed on as the byte alignment; size 0 becomes 1, as in allocate.
    if (void* memory = __libc_memalign ((std::size_t) alignment, size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void release (void* memory) noexcept
{
    note();
    __libc_free (memory);
}
} // namespace

// clang-format off
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms reuse the throwing path and turn bad_alloc into nullptr, so each still counts
// exactly once.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { try { return allocateAligned (size, alignment); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { try { return allocateAligned (size, alignment); } catch (...) { return nullptr; } }
// Every delete form, sized or aligned, ends in release, because __libc_free needs neither the size
// nor the alignment.
void operator delete (void* memory) noexcept { release (memory); }
void operator delete[] (void* memory) noexcept { release (memory); }
void operator delete (void* memory, std::size_t) noexcept { release (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { release (memory); }
void operator delete (void* memory, const std::nothrow_t&) noexcept { release (memory); }
void operator delete[] (void* memory, const std::nothrow_t&) noexcept { release (memory); }
void operator delete (void* memory, std::align_val_t) noexcept { release (memory); }
void operator delete[] (void* memory, std::align_val_t) noexcept { release (memory); }
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept { release (memory); }
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept { release (memory); }
void operator delete (void* memory, std::align_val_t, const std::nothrow_t&) noexcept { release (memory); }
void operator delete[] (void* memory, std::align_val_t, const std::nothrow_t&) noexcept { release (memory); }
// clang-format on

#endif

namespace test
{
// Fixed at compile time by QUOR_SANITIZED, so it is true exactly when the replacements above are
// built in.
bool allocationsAreCounted()
{
#ifdef QUOR_SANITIZED
    return false;
#else
    return true;
#endif
}

// Records the thread's running total at construction and count() subtracts it, so a scope must be
// read on the thread that made it.
ScopedAllocationCount::ScopedAllocationCount() : start (calls)
{
    ++countingDepth;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    // Drops the depth by only one, so an outer scope keeps counting after an inner one ends.
    --countingDepth;
}

long ScopedAllocationCount::count() const
{
    // Includes calls made inside nested scopes; reading two thread_local longs does not itself
    // allocate.
    return calls - start;
}
} // namespace test
