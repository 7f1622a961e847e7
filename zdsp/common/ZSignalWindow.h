#pragma once

#include "ZDSPObject.h"

namespace osmy {

class ZBuffer;
class ZGain;

// Analysis window of N points with its inverse table.
class ZSignalWindow : public ZDSPObject {
public:
    enum Type { kHamming = 0, kHann = 1, kKaiser = 2, kBlackman = 3, kTriangular = 4 };

    ZSignalWindow();
    ~ZSignalWindow() override;

    // attenuation: stop-band attenuation in dB, Kaiser only. Types outside
    // 0..4 and sizes below 2 are refused (ZException code -1).
    virtual void Init(unsigned n, int type, float attenuation);
    // Scales the window so that its values every N/overlap samples sum
    // (squared, or linearly) to 1; the inverse table takes the reciprocal scale.
    virtual void NormalizeSquared(unsigned overlap);
    virtual void NormalizeLinear(unsigned overlap);
    virtual void Apply(ZBuffer* src, ZBuffer* dst);
    virtual void ApplyInPlace(ZBuffer* buffer);
    virtual void ApplyInverse(ZBuffer* src, ZBuffer* dst);
    virtual float GetSum();
    virtual float GetSumOfSquares();
    virtual float GetWindowData();

    ZBuffer* GetWindow() const { return mWindow; }
    ZBuffer* GetInverseWindow() const { return mInverseWindow; }

    // Kaiser shape parameter for an attenuation in dB.
    static float KaiserBeta(float attenuation);
    // Modified Bessel function of the first kind, order 0.
    static float BesselI0(float x);

private:
    void Normalize(unsigned overlap, bool squared);

    ZGain* mGain = nullptr;
    ZBuffer* mWindow = nullptr;
    ZBuffer* mInverseWindow = nullptr;
    float mSum = 0.0f;
    float mSumOfSquares = 0.0f;
};

// Throws ZException code 2 "Unable to allocate a ZSignalWindow." when the
// object cannot be made.
ZSignalWindow* CreateZSignalWindow(unsigned n, int type, float attenuation);

// Scales a window table and its inverse so that the samples every
// n/overlap points sum (squared or linearly) to 1. Shared by both window classes.
void NormalizeWindowTables(ZBuffer* window, ZBuffer* inverse, unsigned overlap, bool squared);

} // namespace osmy
