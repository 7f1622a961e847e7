#pragma once

#include <cstddef>

namespace osmy::test {

// Counts heap allocations and frees made on the calling thread while armed:
// every form of operator new and delete, and in builds without a sanitizer
// also malloc, calloc, realloc and free (ASan owns those there; CountsMalloc
// says which). Used around the audio-thread calls of the test hosts.
class ZAllocationGuard
{
public:
    ZAllocationGuard();
    ~ZAllocationGuard();
    ZAllocationGuard(const ZAllocationGuard&) = delete;
    ZAllocationGuard& operator=(const ZAllocationGuard&) = delete;

    // Counting is on between Arm and Disarm, on the arming thread only.
    void Arm();
    void Disarm();

    // The calling thread's counts: read them on the thread that armed.
    std::size_t GetAllocations() const;
    std::size_t GetFrees() const;
    void ResetCounts();

    static bool CountsMalloc();
};

} // namespace osmy::test
