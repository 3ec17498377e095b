#pragma once

#include <cstddef>

namespace testing_support
{
// Counts global operator new calls made on the calling thread while a guard is alive.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t count() const;


    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    std::size_t startCount;
    bool wasActive;
};

// False in sanitizer builds, whose runtimes own operator new.
bool allocationCountingAvailable();
} // namespace testing_support
