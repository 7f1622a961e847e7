#pragma once

// A read-only look over a block of samples, for the guards that run on every
// block: is any sample NaN or infinite, is any finite one louder than a
// ceiling. The common answer (no to both) then costs one packed pass and no
// writes. Worked on the magnitudes' bit patterns, where integer order is float
// order; the plain form is the reference, the SSE2 and AVX2 forms give the
// same answers.

#include <cstdint>

namespace osmy {

struct ZSampleScan
{
    bool nonFinite = false;
    bool beyond = false; // a finite |sample| > ceiling
};

ZSampleScan ScanSamplesPlain(const float* samples, uint32_t n, float ceiling);
ZSampleScan ScanSamplesSse2(const float* samples, uint32_t n, float ceiling);
// Call only when CpuHasAvx2().
ZSampleScan ScanSamplesAvx2(const float* samples, uint32_t n, float ceiling);
// AVX2 where the CPU has it (UseAvx2), else SSE2. `ceiling` must be finite and >= 0.
ZSampleScan ScanSamples(const float* samples, uint32_t n, float ceiling);

} // namespace osmy
