#pragma once

namespace osmy::fourier {

// FFTW plans shared by every transform in the module: each size and kind is planned once, under
// the planner lock, and kept until the module (or process) ends. Plans are only ever run through
// FFTW's new-array execute functions, which may run one plan on many threads at once, each on its
// own arrays, with the same alignment and layout the plan was made for:
// - real forward (r2c) and inverse (c2r), out of place, both arrays aligned to 64 bytes;
// - split complex in place, imaginary parts n floats after the real parts (the inverse swaps them),
//   the real parts aligned to 64 bytes.
// Return an fftwf_plan, or null when FFTW cannot plan.
//
// The modules link FFTW statically with its symbols kept private, so FFTW's planner and wisdom
// are the module's own: a host or another library using FFTW never sees or disturbs them.
void* SharedRealPlan(int n, int direction);
void* SharedSplitPlan(int n, int direction);

// The FFTW wisdom the real plans come from: timed on the build machine for this FFTW build
// (bench/fourier_wisdom prints it). Taken once, before the first plan.
const char* EmbeddedPlanWisdom();

// For tests and the wisdom tool: a new real plan in the shared plans' layout (the caller destroys
// it), made under the planner lock. Given `wisdom`, FFTW first forgets what it knows and takes that
// text instead (null keeps what it has). The plan comes from the wisdom alone when it applies to
// this FFTW build and CPU (then *fromWisdom is true), else it is planned with `flags`. The next
// shared plan takes the embedded wisdom again.
void* PlanRealWithWisdom(int n, int direction, const char* wisdom, unsigned flags, bool* fromWisdom);

} // namespace osmy::fourier
