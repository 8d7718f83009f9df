/*
 * Puts malloc and free behind the global operator new and delete, and counts allocations while a
 * scope object is alive. The plain, array and nothrow forms of new all end in Allocate, which adds
 * to a thread-local counter, so other threads stay out of the count.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

void* Allocate(std::size_t size)
{
    if (counting)
        ++allocations;
    // malloc(0) may return null, which would pass for exhausted memory here.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

CountAllocationsOnThisThread::CountAllocationsOnThisThread()
{
    // Starts again from zero, so a count covers one scope only.
    allocations = 0;
    counting = true;
}
CountAllocationsOnThisThread::~CountAllocationsOnThisThread() { counting = false; }
std::size_t CountAllocationsOnThisThread::count() const { return allocations; }

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
