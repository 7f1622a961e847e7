#pragma once

// The demonstration: a short noisy test recording made from a fixed seed, and the measures that
// say how much noise, hum and click energy a cleaned copy still holds.
//
// The recording (stereo, 44.1 kHz, 10 s): hiss (white noise at about -40 dBFS) and 50 Hz hum with
// four harmonics throughout; tones and a speech-like voice (a glottal pulse train through vowel
// resonances, in syllables) from 2 s to 7 s; clicks from 2 s on. The first 2 s are noise only
// (for learning the noise profile); the last 3 s are noise and clicks only, where the measures
// are taken.

#include "ZWavFile.h"

#include <cstdint>
#include <vector>

namespace osmy
{

struct ZDemoMeasures
{
    double hissRms = 0.0;     // broadband noise, outside the click windows
    double humAmplitude = 0.0; // 50 Hz and its harmonics together
    double clickEnergy = 0.0; // what the click windows hold (second difference), background included
};

class ZDemo
{
public:
    static constexpr int kSampleRate = 44100;
    static constexpr double kSeconds = 10.0;
    static constexpr double kLearnSeconds = 2.0;
    static constexpr double kContentEnd = 7.0;
    static constexpr double kMeasureStart = 7.5;
    static constexpr std::uint32_t kSeed = 20240613;

    // The recording; clickFrames receives where each click starts.
    static ZAudioClip MakeRecording(std::vector<std::int64_t>& clickFrames);
    // Measures over the noise-only stretch at the end, averaged over the channels.
    static ZDemoMeasures Measure(const ZAudioClip& clip, const std::vector<std::int64_t>& clickFrames);
    // 20 log10(before / after) for amplitudes (10 log10 for energies), capped for a vanished part.
    static double ReductionDb(double before, double after, bool energy);
};

} // namespace osmy
