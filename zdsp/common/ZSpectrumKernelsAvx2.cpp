// The spectrum path's element loops built for AVX2 by function attribute only
// (the rest of the module keeps the x86-64 baseline), and the dispatch. No FMA:
// the products and sums are rounded as in the plain forms.

#include "ZSpectrumKernels.h"

#include "ZCpuFeatures.h"

namespace osmy::spectrumkernels {

// Builds each function below for AVX2 through its own attribute, so the inlined plain loop inside
// can be vectorised with 256-bit operations while the rest of the module keeps its baseline flags.
// Only avx2 is named here, and no FMA target.
#define PURLANE_AVX2 __attribute__((target("avx2")))

// Each AVX2 form is the inline plain loop compiled under the AVX2 target, so the two forms share
// one source and compute the same sums in the same order.
PURLANE_AVX2 void WindowAvx2(float* x, const float* w, unsigned n)
{
    WindowPlain(x, w, n);
}

PURLANE_AVX2 void WindowToAvx2(float* d, const float* x, const float* w, unsigned n)
{
    WindowToPlain(d, x, w, n);
}

// As in the plain form, s[begin - 1] and s[end] are read, so the caller must keep begin at least 1
// and end below the array's length.
PURLANE_AVX2 void Smooth3Avx2(float* d, const float* s, float c0, float c1, std::size_t begin, std::size_t end)
{
    Smooth3Plain(d, s, c0, c1, begin, end);
}

PURLANE_AVX2 void SynthesisAvx2(float* out, const float* old, const float* f, const float* c, unsigned summed,
                                unsigned first)
{
    SynthesisPlain(out, old, f, c, summed, first);
}

PURLANE_AVX2 void CarryAvx2(float* old, const float* ahead, unsigned hop, unsigned carried, unsigned keep)
{
    CarryPlain(old, ahead, hop, carried, keep);
}

PURLANE_AVX2 void UnpackAvx2(const float* pack, float* re, float* im, unsigned bins, float scale)
{
    UnpackPlain(pack, re, im, bins, scale);
}

PURLANE_AVX2 void PackAvx2(const float* re, const float* im, float* pack, unsigned bins)
{
    PackPlain(re, im, pack, bins);
}

PURLANE_AVX2 void PowerAvx2(const float* re, const float* im, float* power, float* sum, unsigned bins)
{
    PowerPlain(re, im, power, sum, bins);
}

PURLANE_AVX2 void GainsAvx2(const float* gain, const float* re, const float* im, float* reOut, float* imOut,
                            unsigned n)
{
    GainsPlain(gain, re, im, reOut, imOut, n);
}

#undef PURLANE_AVX2

// Asks UseAvx2 on every call and otherwise takes the plain loop. Both forms give the same bits, so
// which one runs on a given CPU cannot change the output.
void Window(float* x, const float* w, unsigned n)
{
    UseAvx2() ? WindowAvx2(x, w, n) : WindowPlain(x, w, n);
}

void WindowTo(float* d, const float* x, const float* w, unsigned n)
{
    UseAvx2() ? WindowToAvx2(d, x, w, n) : WindowToPlain(d, x, w, n);
}

void Smooth3(float* d, const float* s, float c0, float c1, std::size_t begin, std::size_t end)
{
    UseAvx2() ? Smooth3Avx2(d, s, c0, c1, begin, end) : Smooth3Plain(d, s, c0, c1, begin, end);
}

void Synthesis(float* out, const float* old, const float* f, const float* c, unsigned summed, unsigned first)
{
    UseAvx2() ? SynthesisAvx2(out, old, f, c, summed, first) : SynthesisPlain(out, old, f, c, summed, first);
}

void Carry(float* old, const float* ahead, unsigned hop, unsigned carried, unsigned keep)
{
    UseAvx2() ? CarryAvx2(old, ahead, hop, carried, keep) : CarryPlain(old, ahead, hop, carried, keep);
}

void Unpack(const float* pack, float* re, float* im, unsigned bins, float scale)
{
    UseAvx2() ? UnpackAvx2(pack, re, im, bins, scale) : UnpackPlain(pack, re, im, bins, scale);
}

void Pack(const float* re, const float* im, float* pack, unsigned bins)
{
    UseAvx2() ? PackAvx2(re, im, pack, bins) : PackPlain(re, im, pack, bins);
}

void Power(const float* re, const float* im, float* power, float* sum, unsigned bins)
{
    UseAvx2() ? PowerAvx2(re, im, power, sum, bins) : PowerPlain(re, im, power, sum, bins);
}

// GainsPlain itself tells apart the in-place case (re == reOut and im == imOut) from separate
// outputs, so both forms accept either.
void Gains(const float* gain, const float* re, const float* im, float* reOut, float* imOut, unsigned n)
{
    UseAvx2() ? GainsAvx2(gain, re, im, reOut, imOut, n) : GainsPlain(gain, re, im, reOut, imOut, n);
}

} // namespace osmy::spectrumkernels
