#pragma once

#include <xmmintrin.h>

namespace osmy {

// Sets flush-to-zero and denormals-are-zero for the current thread while it
// lives and puts the caller's MXCSR back when it goes. Render entry points
// hold one so that decaying filters and averages never drop into the slow
// denormal path, whatever the host left in the control register.
class ZDenormalGuard {
public:
    static constexpr unsigned int kFlushToZero = 0x8000;      // MXCSR bit 15
    static constexpr unsigned int kDenormalsAreZero = 0x0040; // MXCSR bit 6

    ZDenormalGuard() : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero); }
    ~ZDenormalGuard() { _mm_setcsr(mSaved); }

    ZDenormalGuard(const ZDenormalGuard&) = delete;
    ZDenormalGuard& operator=(const ZDenormalGuard&) = delete;

    unsigned int GetSavedState() const { return mSaved; }

private:
    unsigned int mSaved;
};

} // namespace osmy
