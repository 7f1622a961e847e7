#pragma once

// Wider kernels than the x86-64 baseline (SSE2) are chosen at run time: the
// module must load and run on a CPU without them.

namespace osmy {

// The CPU reports AVX2 (detected once).
bool CpuHasAvx2();
// CpuHasAvx2() unless a test held AVX2 back (AllowAvx2(false)), so the SSE2
// forms are exercised on an AVX2 machine too.
bool UseAvx2();
void AllowAvx2(bool allowed);

} // namespace osmy
