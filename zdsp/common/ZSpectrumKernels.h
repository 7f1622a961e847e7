#pragma once

// Element loops of the short-time spectrum path: window products, overlap-add
// synthesis, the real transform's packing, power and the spectral gains. The
// plain forms are the reference; the AVX2 forms (ZSpectrumKernelsAvx2.cpp) are
// the same loops built for AVX2 without fused multiply-adds, so every form
// gives the same bits. Callers take the dispatching forms at the bottom.

#include <cstddef>

namespace osmy::spectrumkernels {

// x[i] *= w[i]
inline void WindowPlain(float* __restrict x, const float* __restrict w, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        x[i] *= w[i];
}

// d[i] = x[i] * w[i] (a window applied while copying)
inline void WindowToPlain(float* __restrict d, const float* __restrict x, const float* __restrict w, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        d[i] = x[i] * w[i];
}

// Three-tap smoothing across bins: d[k] = c0 * s[k] + c1 * (s[k - 1] + s[k + 1])
// for k in [begin, end) (s[begin - 1] and s[end] are read).
inline void Smooth3Plain(float* __restrict d, const float* __restrict s, float c0, float c1, std::size_t begin,
                         std::size_t end)
{
    const float* below = s - 1;
    const float* above = s + 1;
    for (std::size_t k = begin; k < end; ++k)
        d[k] = c0 * s[k] + c1 * (below[k] + above[k]);
}

// The first hop out of the running sum: out[j] = (old[j] + f[j]) * c[j] over
// `summed`, then f[j] * c[j] up to `first`.
inline void SynthesisPlain(float* __restrict out, const float* __restrict old, const float* __restrict f,
                           const float* __restrict c, unsigned summed, unsigned first)
{
    for (unsigned j = 0; j < summed; ++j)
        out[j] = (old[j] + f[j]) * c[j];
    for (unsigned j = summed; j < first; ++j)
        out[j] = f[j] * c[j];
}

// The running sum moves on a hop: old[j] = old[j + hop] + ahead[j] over
// `carried`, then ahead[j] up to `keep` (ahead never overlaps old).
inline void CarryPlain(float* old, const float* __restrict ahead, unsigned hop, unsigned carried, unsigned keep)
{
    for (std::size_t j = 0; j < carried; ++j)
        old[j] = old[j + hop] + ahead[j];
    for (std::size_t j = carried; j < keep; ++j)
        old[j] = ahead[j];
}

// Interleaved (re, im) pairs to split arrays, scaled.
inline void UnpackPlain(const float* __restrict pack, float* __restrict re, float* __restrict im, unsigned bins,
                        float scale)
{
    for (std::size_t k = 0; k < bins; ++k) {
        re[k] = pack[2 * k] * scale;
        im[k] = pack[2 * k + 1] * scale;
    }
}

inline void PackPlain(const float* __restrict re, const float* __restrict im, float* __restrict pack, unsigned bins)
{
    for (std::size_t k = 0; k < bins; ++k) {
        pack[2 * k] = re[k];
        pack[2 * k + 1] = im[k];
    }
}

// power[k] = re² + im²; sum[k] += power[k]
inline void PowerPlain(const float* __restrict re, const float* __restrict im, float* __restrict power,
                       float* __restrict sum, unsigned bins)
{
    for (unsigned k = 0; k < bins; ++k) {
        power[k] = re[k] * re[k] + im[k] * im[k];
        sum[k] += power[k];
    }
}

// reOut = gain * re, imOut = gain * im; re and reOut (im and imOut) may be one array.
inline void GainsPlain(const float* __restrict gain, const float* re, const float* im, float* reOut, float* imOut,
                       unsigned n)
{
    if (re == reOut && im == imOut) {
        float* __restrict r = reOut;
        float* __restrict i = imOut;
        for (unsigned k = 0; k < n; ++k) {
            r[k] = gain[k] * r[k];
            i[k] = gain[k] * i[k];
        }
        return;
    }
    for (unsigned k = 0; k < n; ++k)
        reOut[k] = gain[k] * re[k];
    for (unsigned k = 0; k < n; ++k)
        imOut[k] = gain[k] * im[k];
}

void WindowAvx2(float* x, const float* w, unsigned n);
void WindowToAvx2(float* d, const float* x, const float* w, unsigned n);
void Smooth3Avx2(float* d, const float* s, float c0, float c1, std::size_t begin, std::size_t end);
void SynthesisAvx2(float* out, const float* old, const float* f, const float* c, unsigned summed, unsigned first);
void CarryAvx2(float* old, const float* ahead, unsigned hop, unsigned carried, unsigned keep);
void UnpackAvx2(const float* pack, float* re, float* im, unsigned bins, float scale);
void PackAvx2(const float* re, const float* im, float* pack, unsigned bins);
void PowerAvx2(const float* re, const float* im, float* power, float* sum, unsigned bins);
void GainsAvx2(const float* gain, const float* re, const float* im, float* reOut, float* imOut, unsigned n);

// The forms callers take: AVX2 where the CPU has it (UseAvx2), else plain
// (which the compiler vectorises for SSE2).
void Window(float* x, const float* w, unsigned n);
void WindowTo(float* d, const float* x, const float* w, unsigned n);
void Smooth3(float* d, const float* s, float c0, float c1, std::size_t begin, std::size_t end);
void Synthesis(float* out, const float* old, const float* f, const float* c, unsigned summed, unsigned first);
void Carry(float* old, const float* ahead, unsigned hop, unsigned carried, unsigned keep);
void Unpack(const float* pack, float* re, float* im, unsigned bins, float scale);
void Pack(const float* re, const float* im, float* pack, unsigned bins);
void Power(const float* re, const float* im, float* power, float* sum, unsigned bins);
void Gains(const float* gain, const float* re, const float* im, float* reOut, float* imOut, unsigned n);

} // namespace osmy::spectrumkernels
