/*
 * Runs Fourier transforms through FFTW plans shared across the process. Init checks the order and
 * direction, sizes the private arrays and fetches the cached plan. Each transform then only
 * executes that plan on arrays whose alignment matches the planned ones, copying through mScratch
 * when a caller's buffer differs. Real transforms pass through mPackingBuffer, whose interleaved
 * (re, im) bins are split into, or gathered from, the caller's separate buffers by AVX2, SSE2 or
 * scalar loops. Forward results are divided by N and inverse ones are not; the base class refuses
 * every transform, and CreateZFourierTransform returns the FFTW-based one already initialised.
 */
#include "ZFourierTransform.h"

#include "ZCpuFeatures.h"
#include "ZSpectrumKernels.h"

#include "ZBuffer.h"
#include "ZException.h"
#include "ZFourierPlans.h"
#include "ZGain.h"

#include <fftw3.h>

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <new>

namespace osmy {

namespace {

// FFTW's new-array execute needs arrays with the alignment the plan was made for; mScratch is
// allocated like the planning arrays, so it serves as the reference.
bool SameAlignment(float* a, float* b)
{
    return fftwf_alignment_of(a) == fftwf_alignment_of(b);
}

} // namespace

// ---------------------------------------------------------------------------
// ZFourierTransform

ZFourierTransform::ZFourierTransform()
{
    SetName("ZFourierTransform");
}

ZFourierTransform::~ZFourierTransform() = default;

// The base never sets up a plan: Init does nothing and every transform below throws.
void ZFourierTransform::Init(int, int, int)
{
}

void ZFourierTransform::TransformReal(ZBuffer*, ZBuffer*, ZBuffer*)
{
    ZTHROW(-1, "Fourier Transform is not supported on your processor.");
}

void ZFourierTransform::TransformComplex(ZBuffer*, ZBuffer*, ZBuffer*, ZBuffer*)
{
    ZTHROW(-1, "Fourier Transform is not supported on your processor.");
}

void ZFourierTransform::TransformComplexInPlace(ZBuffer*, ZBuffer*)
{
    ZTHROW(-1, "Fourier Transform is not supported on your processor.");
}

// ---------------------------------------------------------------------------
// ZFourierTransformSSE

ZFourierTransformSSE::ZFourierTransformSSE()
{
    SetName("ZFourierTransformSSE");
}

ZFourierTransformSSE::~ZFourierTransformSSE()
{
    ReleasePlans();
}

// Only forgets the pointers: the plans stay in the shared cache, which destroys them itself, and
// other transforms of the same size run the same plans.
void ZFourierTransformSSE::ReleasePlans()
{
    // The plans belong to the process-wide cache.
    mRealPlan = nullptr;
    mComplexPlan = nullptr;
}

void ZFourierTransformSSE::Init(int order, int direction, int real)
{
    // Orders beyond 2^24 points are far outside any use and would overflow
    // the plan's int size.
    if (order < 1 || order > 24)
        ZTHROW(-1, "Unsupported Fourier transform order.");
    if (direction != kForward && direction != kInverse)
        ZTHROW(-1, "Unsupported Fourier transform direction.");
    // Validation comes first, so a refused call leaves the previous setup intact; after this point
    // a failed plan leaves both pointers null and later transforms throw.
    ReleasePlans();

    // For example order 10 gives mSize 1024 and, for a real transform, 513 bins in 1026 packed
    // floats.
    mSize = 1u << order;
    mDirection = direction;
    // Any value other than 1 selects the complex transform.
    mReal = real == 1 ? 1 : 0;
    const int n = static_cast<int>(mSize);

    // The arrays have the alignment and layout the shared plans were made for.
    if (mReal) {
        mPackingBuffer = ZAlignedFloats(mSize + 2);
        mScratch = ZAlignedFloats(mSize);
        mRealPlan = fourier::SharedRealPlan(n, mDirection);
        if (!mRealPlan)
            ZTHROW(-1, "Unable to plan the Fourier transform.");
    } else {
        // Real parts, then imaginary parts; the inverse swaps the two.
        mScratch = ZAlignedFloats(2 * static_cast<std::size_t>(mSize));
        mComplexPlan = fourier::SharedSplitPlan(n, mDirection);
        if (!mComplexPlan)
            ZTHROW(-1, "Unable to plan the Fourier transform.");
    }
}

void ZFourierTransformSSE::TransformReal(ZBuffer* time, ZBuffer* re, ZBuffer* im)
{
    if (!mRealPlan)
        ZTHROW(-1, "Fourier transform is not set up for real data.");
    fftwf_plan plan = static_cast<fftwf_plan>(mRealPlan);
    float* pack = mPackingBuffer.Data();
    float* t = time->GetData();
    float* r = re->GetData();
    float* i = im->GetData();
    const unsigned bins = mSize / 2 + 1;

    if (mDirection == kForward) {
        float* in = t;
        // Out-of-place r2c leaves its input intact, so an aligned caller buffer is read directly
        // and only a misaligned one is copied first.
        if (!SameAlignment(t, mScratch.Data())) {
            std::memcpy(mScratch.Data(), t, mSize * sizeof(float));
            in = mScratch.Data();
        }
        fftwf_execute_dft_r2c(plan, in, reinterpret_cast<fftwf_complex*>(pack));
        const float scale = 1.0f / static_cast<float>(mSize);
        unsigned k = 0;
        // The AVX2 kernel converts every bin, so setting k to bins skips the SSE2 and scalar
        // loops.
        if (UseAvx2()) {
            spectrumkernels::UnpackAvx2(pack, r, i, bins, scale);
            k = bins;
        }
#ifdef __SSE2__
        // Four bins at a time: the same products, without the strided loop.
        const __m128 s4 = _mm_set1_ps(scale);
        // lo holds re, im of bins k and k+1 and hi those of k+2 and k+3; the (2,0,2,0) shuffle
        // gathers the four real parts and (3,1,3,1) the four imaginary ones. With N = 8 there are
        // 5 bins: this loop takes bins 0 to 3 and the scalar loop bin 4.
        for (; k + 4 <= bins; k += 4) {
            const __m128 lo = _mm_loadu_ps(pack + 2 * k);
            const __m128 hi = _mm_loadu_ps(pack + 2 * k + 4);
            _mm_storeu_ps(r + k, _mm_mul_ps(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)), s4));
            _mm_storeu_ps(i + k, _mm_mul_ps(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)), s4));
        }
#endif
        // Scalar tail for the bins past the last group of four, or every bin when neither vector
        // path ran.
        for (; k < bins; ++k) {
            r[k] = pack[2 * k] * scale;
            i[k] = pack[2 * k + 1] * scale;
        }
        // Packed layout: DC and Nyquist are real.
        i[0] = 0.0f;
        i[bins - 1] = 0.0f;
    } else {
        unsigned k = 0;
        if (UseAvx2()) {
            spectrumkernels::PackAvx2(r, i, pack, bins);
            k = bins;
        }
#ifdef __SSE2__
        for (; k + 4 <= bins; k += 4) {
            const __m128 re4 = _mm_loadu_ps(r + k);
            const __m128 im4 = _mm_loadu_ps(i + k);
            // unpacklo interleaves re0, im0, re1, im1 and unpackhi the next two bins, the layout
            // c2r reads.
            _mm_storeu_ps(pack + 2 * k, _mm_unpacklo_ps(re4, im4));
            _mm_storeu_ps(pack + 2 * k + 4, _mm_unpackhi_ps(re4, im4));
        }
#endif
        for (; k < bins; ++k) {
            pack[2 * k] = r[k];
            pack[2 * k + 1] = i[k];
        }
        // c2r writes straight into a time buffer aligned like the plan's; otherwise into mScratch,
        // then copied out.
        if (SameAlignment(t, mScratch.Data())) {
            fftwf_execute_dft_c2r(plan, reinterpret_cast<fftwf_complex*>(pack), t);
        } else {
            fftwf_execute_dft_c2r(plan, reinterpret_cast<fftwf_complex*>(pack), mScratch.Data());
            std::memcpy(t, mScratch.Data(), mSize * sizeof(float));
        }
    }
}

void ZFourierTransformSSE::TransformComplex(ZBuffer* srcRe, ZBuffer* srcIm, ZBuffer* dstRe, ZBuffer* dstIm)
{
    // The sources are copied into the destinations unless they are the same buffers, and the
    // destinations are then transformed in place.
    if (dstIm != srcIm)
        dstIm->Copy(srcIm);
    if (dstRe != srcRe)
        dstRe->Copy(srcRe);
    TransformComplexInPlace(dstRe, dstIm);
}

void ZFourierTransformSSE::TransformComplexInPlace(ZBuffer* re, ZBuffer* im)
{
    if (!mComplexPlan)
        ZTHROW(-1, "Fourier transform is not set up for complex data.");
    float* r = re->GetData();
    float* i = im->GetData();
    float* wr = mScratch.Data();
    float* wi = wr + mSize;
    // The caller's buffers are separate and of unknown alignment, while the plan wants the
    // imaginary parts exactly mSize floats after the real ones, so both are copied into mScratch.
    std::memcpy(wr, r, mSize * sizeof(float));
    std::memcpy(wi, i, mSize * sizeof(float));
    // The inverse plan was made with real and imaginary parts swapped, the split form of an
    // inverse DFT, so it must be executed with the same swap.
    if (mDirection == kForward)
        fftwf_execute_split_dft(static_cast<fftwf_plan>(mComplexPlan), wr, wi, wr, wi);
    else
        fftwf_execute_split_dft(static_cast<fftwf_plan>(mComplexPlan), wi, wr, wi, wr);
    // Only the forward result is divided by N.
    if (mDirection == kForward) {
        const float scale = 1.0f / static_cast<float>(mSize);
        for (unsigned k = 0; k < mSize; ++k) {
            wr[k] *= scale;
            wi[k] *= scale;
        }
    }
    std::memcpy(r, wr, mSize * sizeof(float));
    std::memcpy(i, wi, mSize * sizeof(float));
}

// ---------------------------------------------------------------------------

ZFourierTransform* CreateZFourierTransform(int order, int direction, int real)
{
    const int processorClass = GetProcessorClass();
    if (processorClass != 1 && processorClass != 3 && processorClass != 4)
        ZTHROW(2, "Could not create a ZFourierTransform object");
    ZFourierTransformSSE* transform = new (std::nothrow) ZFourierTransformSSE();
    if (!transform)
        ZTHROW(2, "Could not create a ZFourierTransform object");
    // A failed Init deletes the half-made object and rethrows, so the caller gets either a ready
    // transform or the exception.
    try {
        transform->Init(order, direction, real);
    } catch (...) {
        delete transform;
        throw;
    }
    return transform;
}

} // namespace osmy
