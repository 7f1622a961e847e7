/*
 * Replaces every global operator new and delete and, when no sanitizer is detected, malloc,
 * calloc, realloc and free, counting calls in thread-local counters while the calling thread is
 * armed. The C functions forward to glibc's __libc entry points. The new forms count once and then
 * disarm around their own std::malloc, so one request counts as one allocation. ZAllocationGuard
 * only flips the flag and reads or zeroes the counters of the thread it is called on.
 */
#include "support/ZAllocationGuard.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer or ThreadSanitizer the runtime supplies its own malloc family, so those
// functions are not replaced.
#define OSMY_GUARD_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define OSMY_GUARD_MALLOC 0
#endif
#endif
#if !defined(OSMY_GUARD_MALLOC) && defined(__SANITIZE_THREAD__)
#define OSMY_GUARD_MALLOC 0
#endif
#ifndef OSMY_GUARD_MALLOC
#define OSMY_GUARD_MALLOC 1
#endif

namespace {

// Plain thread-locals: no constructor, so touching them never allocates.
thread_local bool tArmed = false;
thread_local std::size_t tAllocations = 0;
thread_local std::size_t tFrees = 0;

inline void CountAllocation()
{
    if (tArmed)
        ++tAllocations;
}

// free(nullptr) releases nothing and is not counted.
inline void CountFree(void* pointer)
{
    if (tArmed && pointer)
        ++tFrees;
}

} // namespace

#if OSMY_GUARD_MALLOC
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);

void* malloc(std::size_t size)
{
    CountAllocation();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    CountAllocation();
    return __libc_calloc(count, size);
}

// Every realloc counts as one allocation, whether it grows, shrinks or is given a null pointer.
void* realloc(void* pointer, std::size_t size)
{
    CountAllocation();
    return __libc_realloc(pointer, size);
}

void free(void* pointer)
{
    CountFree(pointer);
    __libc_free(pointer);
}
}
#endif

namespace {

// The previous armed state is restored rather than set to true, so an unarmed thread stays
// unarmed. A size of 0 becomes 1 so a usable non-null pointer comes back.
void* Allocate(std::size_t size)
{
    CountAllocation();
    const bool armed = tArmed;
    tArmed = false; // malloc below is the same allocation
    void* pointer = std::malloc(size ? size : 1);
    tArmed = armed;
    if (!pointer)
        throw std::bad_alloc();
    return pointer;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    CountAllocation();
    const bool armed = tArmed;
    tArmed = false;
    std::size_t align = static_cast<std::size_t>(alignment);
    // posix_memalign needs a power of two that is a multiple of sizeof(void*), so a request for 4
    // becomes 8 on a 64-bit build.
    if (align < sizeof(void*))
        align = sizeof(void*);
    void* pointer = nullptr;
    const int result = posix_memalign(&pointer, align, size ? size : 1);
    tArmed = armed;
    if (result != 0 || !pointer)
        throw std::bad_alloc();
    return pointer;
}

void Release(void* pointer)
{
    CountFree(pointer);
    const bool armed = tArmed;
    tArmed = false;
    std::free(pointer);
    tArmed = armed;
}

} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// The nothrow forms turn the bad_alloc from Allocate into a null return.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
// Every delete form, sized or aligned, goes to Release, since memory from posix_memalign is freed
// with free.
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { Release(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { Release(pointer); }

namespace osmy::test {

// Construction zeroes the constructing thread's counts but does not arm.
ZAllocationGuard::ZAllocationGuard()
{
    ResetCounts();
}

// Only the destroying thread is disarmed.
ZAllocationGuard::~ZAllocationGuard()
{
    Disarm();
}

void ZAllocationGuard::Arm()
{
    tArmed = true;
}

void ZAllocationGuard::Disarm()
{
    tArmed = false;
}

std::size_t ZAllocationGuard::GetAllocations() const
{
    return tAllocations;
}

std::size_t ZAllocationGuard::GetFrees() const
{
    return tFrees;
}

void ZAllocationGuard::ResetCounts()
{
    tAllocations = 0;
    tFrees = 0;
}

bool ZAllocationGuard::CountsMalloc()
{
    return OSMY_GUARD_MALLOC != 0;
}

} // namespace osmy::test
