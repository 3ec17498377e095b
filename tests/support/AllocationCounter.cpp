/*
 * Counts heap allocations on each thread by replacing the global operator new and delete and, on
 * glibc builds without sanitizers, the C allocation functions as well. Every replacement records
 * the allocation in a thread-local counter and then forwards to glibc's own allocator or to
 * std::malloc, so the replaced deletes can release everything with std::free. A
 * ScopedAllocationCounter switches counting on for its thread and reports how many allocations
 * happened since it was created; guards can nest because each one restores the state it found.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Thread-local, so allocations on other threads never enter a guard's count.
thread_local bool counting = false;
// Never reset; guards work with differences from a starting value.
thread_local std::size_t allocations = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}
} // namespace

// JUCE's own containers (HeapBlock, AudioBuffer, Array) allocate with malloc, not with
// operator new, so the C allocator is counted too. glibc allows replacing it as long as
// the replacement hands out memory that its free accepts: forward to its own functions.
#if defined (__GLIBC__) && ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);

// realloc counts as one allocation even when it shrinks or frees; free itself is not replaced and
// is not counted.
void* malloc (std::size_t size) noexcept { noteAllocation(); return __libc_malloc (size); }
void* calloc (std::size_t n, std::size_t size) noexcept { noteAllocation(); return __libc_calloc (n, size); }
void* realloc (void* p, std::size_t size) noexcept { noteAllocation(); return __libc_realloc (p, size); }
void* memalign (std::size_t alignment, std::size_t size) noexcept { noteAllocation(); return __libc_memalign (alignment, size); }
void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept { noteAllocation(); return __libc_memalign (alignment, size); }

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();

    // The result is left untouched when the alignment is rejected or memory runs out.
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL

    void* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return 12; // ENOMEM

    *result = p;
    return 0;
}
}
 // Tells rawAlloc to call glibc directly, because going through the replaced malloc would count
 // each operator new twice.
 #define ZELKOR_COUNTS_MALLOC 1
#endif

namespace
{
void* rawAlloc (std::size_t size)
{
   #if ZELKOR_COUNTS_MALLOC
    return __libc_malloc (size);
   #else
    return std::malloc (size);
   #endif
}

// A size of zero is rounded up to one so that new returns a distinct, non-null pointer; a failure
// throws std::bad_alloc without calling a new-handler.
void* countedAlloc (std::size_t size)
{
    noteAllocation();

    if (auto* p = rawAlloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* countedAlignedAlloc (std::size_t size, std::size_t alignment)
{
    noteAllocation();

    // posix_memalign requires at least pointer alignment, so an alignment of 4 becomes 8 on a
    // 64-bit build.
    if (alignment < sizeof (void*))
        alignment = sizeof (void*);

   #if ZELKOR_COUNTS_MALLOC
    if (auto* p = __libc_memalign (alignment, size == 0 ? 1 : size))
        return p;
   #else
    void* p = nullptr;

    if (posix_memalign (&p, alignment, size == 0 ? 1 : size) == 0)
        return p;
   #endif

    throw std::bad_alloc();
}
} // namespace

// Sanitizer runtimes replace these themselves.
#if ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
// The nothrow forms turn the std::bad_alloc from countedAlloc into a null result.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAlloc (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAlloc (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, (std::size_t) a); }
// std::free matches every allocation path above, since they all end in glibc's allocator,
// std::malloc or posix_memalign.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
// Defined only when operator new is replaced; allocationCountingAvailable reports it.
#define ZELKOR_COUNTING_ALLOCATOR 1
#endif

namespace testing_support
{
// Saves the current total and the previous flag, so an inner guard does not switch counting off
// for an outer one.
ScopedAllocationCounter::ScopedAllocationCounter()
    : startCount (allocations), wasActive (counting)
{
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    counting = wasActive;
}

std::size_t ScopedAllocationCounter::count() const
{
    // Includes allocations made while nested guards were alive on the same thread.
    return allocations - startCount;
}

bool allocationCountingAvailable()
{
#ifdef ZELKOR_COUNTING_ALLOCATOR
    // True whenever operator new is replaced, even on builds where malloc is not counted.
    return true;
#else
    return false;
#endif
}
} // namespace testing_support
