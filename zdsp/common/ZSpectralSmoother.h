#pragma once

#include "ZDSPObject.h"

#include <vector>

namespace osmy {

class ZBuffer;

// Smooths a spectrum across neighbouring bins with a short symmetric
// half-Hamming kernel; also a peak-spreading and a median filter.
// Source and destination must be different buffers of equal length.
class ZSpectralSmoother : public ZDSPObject {
public:
    ZSpectralSmoother();
    ~ZSpectralSmoother() override;

    // n: kernel width (centre plus n - 1 neighbours each side); 0 counts as 1.
    virtual void Init(unsigned n);
    virtual void SmoothAboveLowBand(ZBuffer* source, ZBuffer* destination);
    virtual void Smooth(ZBuffer* source, ZBuffer* destination);
    virtual void Spread(ZBuffer* source, ZBuffer* destination);
    virtual void Median(ZBuffer* source, ZBuffer* destination);

    unsigned GetWidth() const { return mWidth; }
    float GetCoefficient(unsigned i) const { return mKernel[i]; }

private:
    void SmoothFrom(const float* s, float* d, unsigned len, unsigned lowBand);

    unsigned mWidth = 0;
    std::vector<float> mKernel;  // n + 1 values, the first n used
    std::vector<float> mScratch; // n values for the median
};

// Throws ZException code 2 "Unable to allocate a ZSpectralSmoother." when the
// object cannot be made.
ZSpectralSmoother* CreateZSpectralSmoother(unsigned n);

} // namespace osmy
