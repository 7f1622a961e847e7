#pragma once

namespace osmy::fourier {

// FFTW plans shared by every transform in the process: each size and kind is planned once, under
// the process-wide planner lock, and kept until the process (or module) ends. Plans are only ever
// run through FFTW's new-array execute functions, which may run one plan on many threads at once,
// each on its own arrays, with the same alignment and layout the plan was made for:
// - real forward (r2c) and inverse (c2r), out of place, both arrays aligned to 64 bytes;
// - split complex in place, imaginary parts n floats after the real parts (the inverse swaps them),
//   the real parts aligned to 64 bytes.
// Return an fftwf_plan, or null when FFTW cannot plan.
void* SharedRealPlan(int n, int direction);
void* SharedSplitPlan(int n, int direction);

} // namespace osmy::fourier
