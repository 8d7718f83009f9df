#pragma once
// Counts heap allocations made by the calling thread while a counting scope is open. Linking
// AllocationCounter.cpp replaces the global operator new for the whole test program.

#include <cstddef>

class CountAllocationsOnThisThread {
public:
    CountAllocationsOnThisThread();
    CountAllocationsOnThisThread(const CountAllocationsOnThisThread&) = delete;
    CountAllocationsOnThisThread& operator=(const CountAllocationsOnThisThread&) = delete;
    ~CountAllocationsOnThisThread();
    std::size_t count() const;
};
