#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

void* countedAlloc (std::size_t size)
{
    if (counting)
        ++allocations;

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* countedAlignedAlloc (std::size_t size, std::size_t alignment)
{
    if (counting)
        ++allocations;

    void* p = nullptr;

    if (posix_memalign (&p, alignment < sizeof (void*) ? sizeof (void*) : alignment, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();

    return p;
}
} // namespace

// Sanitizer runtimes replace these themselves.
#if ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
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
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#define ZELKOR_COUNTING_ALLOCATOR 1
#endif

namespace testing_support
{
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
    return allocations - startCount;
}

bool allocationCountingAvailable()
{
#ifdef ZELKOR_COUNTING_ALLOCATOR
    return true;
#else
    return false;
#endif
}
} // namespace testing_support
