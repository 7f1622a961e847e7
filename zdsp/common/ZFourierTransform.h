#pragma once

#include "ZAlignedFloats.h"
#include "ZDSPObject.h"

namespace osmy {

class ZBuffer;

// Fourier transform interface. The forward transform is divided by N and the
// inverse is not, so inverse(forward(x)) == x. Real spectra are handed out as
// bins 0..N/2 in separate real and imaginary buffers.
class ZFourierTransform : public ZDSPObject {
public:
    enum { kForward = 0, kInverse = 1 };

    ZFourierTransform();
    ~ZFourierTransform() override;

    virtual void Init(int order, int direction, int real);
    // time: N samples; re, im: N/2 + 1 bins.
    virtual void TransformReal(ZBuffer* time, ZBuffer* re, ZBuffer* im);
    virtual void TransformComplex(ZBuffer* srcRe, ZBuffer* srcIm, ZBuffer* dstRe, ZBuffer* dstIm);
    virtual void TransformComplexInPlace(ZBuffer* re, ZBuffer* im);

    unsigned GetSize() const { return mSize; }
    int GetDirection() const { return mDirection; }
    int IsReal() const { return mReal; }

protected:
    unsigned mSize = 0;
    int mDirection = kForward;
    int mReal = 1;
};

// The implementation over FFTW single precision. Init takes the process-wide
// plan of its size and direction (planned once, see ZFourierPlans.h);
// transforms only execute it on their own arrays and allocate nothing.
class ZFourierTransformSSE : public ZFourierTransform {
public:
    ZFourierTransformSSE();
    ~ZFourierTransformSSE() override;

    void Init(int order, int direction, int real) override;
    void TransformReal(ZBuffer* time, ZBuffer* re, ZBuffer* im) override;
    void TransformComplex(ZBuffer* srcRe, ZBuffer* srcIm, ZBuffer* dstRe, ZBuffer* dstIm) override;
    void TransformComplexInPlace(ZBuffer* re, ZBuffer* im) override;

private:
    void ReleasePlans();

    void* mComplexPlan = nullptr; // shared fftwf_plan, null for a real transform
    void* mRealPlan = nullptr;    // shared fftwf_plan, null for a complex transform
    // N + 2 floats: (re, im) pairs of bins 0..N/2, the layout r2c writes and
    // c2r reads. c2r overwrites its input, so it only ever gets this buffer.
    ZAlignedFloats mPackingBuffer;
    // Real: stand-in for a caller's time buffer whose alignment differs from
    // the planned one. Complex: the real parts the split plan runs on, then
    // the imaginary parts, N floats on (the distance the plan was made for).
    ZAlignedFloats mScratch;
};

// Throws ZException code 2 "Could not create a ZFourierTransform object" when
// the processor class is not 1, 3 or 4 or allocation fails.
ZFourierTransform* CreateZFourierTransform(int order, int direction, int real);

} // namespace osmy
