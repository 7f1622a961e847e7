#pragma once

#include "ZDSPObject.h"

namespace osmy {

class ZBuffer;

// Processor class for choosing the kernel forms: 3 when packed four-wide float
// arithmetic (SSE2) is available, 1 otherwise. Computed once and cached.
int GetProcessorClass();
// Test hook: makes GetProcessorClass answer the given class; 0 goes back to detection.
void ForceProcessorClass(int processorClass);

// Stateless gain, ramp, multiply, peak and decibel kernels on ZBuffers.
// Whole-buffer forms run over the length of the first buffer argument. The plain form
// forms a product that is written or added only when it cannot be denormal (else 0).
// A ramp scales sample i by startGain + i * step, step = (end - start) / (length - 1);
// over one sample or less the step is 0.
// Peaks are the largest absolute value of the samples written (0 when none).
class ZGain : public ZDSPObject {
public:
    ZGain();
    ~ZGain() override;

    virtual void RampGain(ZBuffer* buf, float startGain, float endGain);
    virtual void Multiply(ZBuffer* a, const ZBuffer* b);
    virtual void GainRange(ZBuffer* buf, float gain, int offset, int count);
    virtual void Gain(ZBuffer* buf, float gain);
    virtual float MultiplySum(ZBuffer* a, const ZBuffer* b, int count);
    virtual void MultiplyRangeTo(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst, int aOffset, int dstOffset,
                                 int bOffset, int count);
    virtual void RampGainTo(const ZBuffer* src, float startGain, float endGain, ZBuffer* dst);
    virtual void MultiplyTo(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst);
    virtual void GainRangeTo(const ZBuffer* src, float gain, ZBuffer* dst, int offset, int count);
    virtual void GainTo(const ZBuffer* src, float gain, ZBuffer* dst);
    virtual void RampGainAdd(const ZBuffer* src, float startGain, float endGain, ZBuffer* dst);
    virtual void MultiplyAddCount(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst, int count);
    virtual void MultiplyAdd(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst);
    virtual void GainAddCount(const ZBuffer* src, float gain, ZBuffer* dst, int count);
    virtual void GainAdd(const ZBuffer* src, float gain, ZBuffer* dst);
    // Scales in place and reports the smallest and largest product (both 0 when empty).
    virtual void GainMinMax(ZBuffer* buf, float gain, float& smallest, float& largest);
    virtual float RampGainPeak(ZBuffer* buf, float startGain, float endGain);
    virtual float MultiplyPeak(ZBuffer* a, const ZBuffer* b);
    virtual float GainPeak(ZBuffer* buf, float gain);
    virtual float RampGainToPeak(const ZBuffer* src, float startGain, float endGain, ZBuffer* dst);
    virtual float MultiplyToPeak(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst);
    virtual float GainToPeak(const ZBuffer* src, float gain, ZBuffer* dst);
    virtual float RampGainAddPeak(const ZBuffer* src, float startGain, float endGain, ZBuffer* dst);
    virtual float MultiplyAddPeak(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst);
    virtual float GainAddPeak(const ZBuffer* src, float gain, ZBuffer* dst);
    // dst[dstOffset + i] += gain * src[i] over the length of src.
    virtual void GainAddAt(const ZBuffer* src, float gain, ZBuffer* dst, int dstOffset);
    // In place decibels: 10 log10(x) above 10^(floorDb/10), else floorDb (NaN gives the floor).
    virtual void PowerToDb(ZBuffer* buf, float floorDb);
    virtual void PowerToDb96(ZBuffer* buf);
    virtual void AmplitudeToDb96(ZBuffer* buf);
    // out = a * b as complex numbers, over the length of outRe.
    virtual void ComplexMultiply(const ZBuffer* aRe, const ZBuffer* aIm, const ZBuffer* bRe, const ZBuffer* bIm,
                                 ZBuffer* outRe, ZBuffer* outIm);

    // Other names some callers use for the same kernels.
    void AddScaled(const ZBuffer* src, float gain, ZBuffer* dst) { GainAdd(src, gain, dst); }
    void AddScaledAt(const ZBuffer* src, float gain, ZBuffer* dst, int dstOffset) { GainAddAt(src, gain, dst, dstOffset); }
    void ScaleMinMax(ZBuffer* buf, float gain, float& smallest, float& largest) { GainMinMax(buf, gain, smallest, largest); }
    void MultiplyTo(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst, int aOffset, int dstOffset, int bOffset, int count)
    {
        MultiplyRangeTo(a, b, dst, aOffset, dstOffset, bOffset, count);
    }
};

// Packed form: four samples at a time with aligned loads, over the first buffer's
// capacity (the spare samples past the length are processed too); GainRange scales
// only whole groups of four; no denormal guard.
class ZGainSSE : public ZGain {
public:
    ZGainSSE();
    ~ZGainSSE() override;

    using ZGain::MultiplyTo;

    void RampGain(ZBuffer* buf, float startGain, float endGain) override;
    void Multiply(ZBuffer* a, const ZBuffer* b) override;
    void GainRange(ZBuffer* buf, float gain, int offset, int count) override;
    void Gain(ZBuffer* buf, float gain) override;
    void RampGainTo(const ZBuffer* src, float startGain, float endGain, ZBuffer* dst) override;
    void MultiplyTo(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst) override;
    void GainTo(const ZBuffer* src, float gain, ZBuffer* dst) override;
    void RampGainAdd(const ZBuffer* src, float startGain, float endGain, ZBuffer* dst) override;
    void MultiplyAdd(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst) override;
    void GainAdd(const ZBuffer* src, float gain, ZBuffer* dst) override;
    void GainMinMax(ZBuffer* buf, float gain, float& smallest, float& largest) override;
    float RampGainPeak(ZBuffer* buf, float startGain, float endGain) override;
    float MultiplyPeak(ZBuffer* a, const ZBuffer* b) override;
    float GainPeak(ZBuffer* buf, float gain) override;
    float RampGainToPeak(const ZBuffer* src, float startGain, float endGain, ZBuffer* dst) override;
    float MultiplyToPeak(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst) override;
    float GainToPeak(const ZBuffer* src, float gain, ZBuffer* dst) override;
    float RampGainAddPeak(const ZBuffer* src, float startGain, float endGain, ZBuffer* dst) override;
    float MultiplyAddPeak(const ZBuffer* a, const ZBuffer* b, ZBuffer* dst) override;
    float GainAddPeak(const ZBuffer* src, float gain, ZBuffer* dst) override;
    void GainAddAt(const ZBuffer* src, float gain, ZBuffer* dst, int dstOffset) override;
    // A polynomial logarithm four at a time: within 1e-4 dB of the plain form.
    void PowerToDb(ZBuffer* buf, float floorDb) override;
    void ComplexMultiply(const ZBuffer* aRe, const ZBuffer* aIm, const ZBuffer* bRe, const ZBuffer* bIm,
                         ZBuffer* outRe, ZBuffer* outIm) override;
};

// A new gain object owned by the caller: plain when forcePlain, else the form the
// processor class chooses. Throws ZException 2 "Could not create a ZGain object".
ZGain* CreateZGain(bool forcePlain);

} // namespace osmy
