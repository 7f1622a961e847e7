#pragma once

#include "ZDSPObject.h"

namespace osmy {

class ZBuffer;
class ZGain;

// Fixed Hamming window of N points with its inverse table.
class ZHammingWindow : public ZDSPObject {
public:
    ZHammingWindow();
    ~ZHammingWindow() override;

    virtual void Init(unsigned n);
    virtual void NormalizeSquared(unsigned overlap);
    virtual void NormalizeLinear(unsigned overlap);
    virtual void Apply(ZBuffer* src, ZBuffer* dst);
    virtual void ApplyInPlace(ZBuffer* buffer);
    virtual void ApplyInverse(ZBuffer* src, ZBuffer* dst);

    ZBuffer* GetWindow() const { return mWindow; }
    ZBuffer* GetInverseWindow() const { return mInverseWindow; }

private:
    ZGain* mGain = nullptr;
    ZBuffer* mWindow = nullptr;
    ZBuffer* mInverseWindow = nullptr;
};

// Throws ZException code 2 "Unable to allocate a ZHammingWindow." when the
// object cannot be made.
ZHammingWindow* CreateZHammingWindow(unsigned n);

} // namespace osmy
