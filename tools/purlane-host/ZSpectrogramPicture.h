#pragma once

// A spectrogram of a clip for people to look at: time left to right, frequency bottom to top on a
// log scale (30 Hz to the Nyquist frequency), level as colour from -110 dBFS (black) through blue,
// red and yellow to 0 dBFS (white). The channels are mixed to mono. The same scale for every clip,
// so a before and an after picture compare directly.

#include "ZPngFile.h"
#include "ZWavFile.h"

namespace osmy
{

class ZSpectrogramPicture
{
public:
    static constexpr int kFftSize = 2048;
    static constexpr double kFloorDb = -110.0;
    static constexpr double kLowestHz = 30.0;

    // A width x height picture; an empty clip gives a black one.
    static ZPicture Draw(const ZAudioClip& clip, int width = 800, int height = 300);
};

} // namespace osmy
