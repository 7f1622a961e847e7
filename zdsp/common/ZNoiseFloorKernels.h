#pragma once

// The element passes of ZAdaptiveNoiseFloor's hop outside a learning run, in
// an SSE2 form and an AVX2 form (ZNoiseFloorKernelsAvx2.cpp, reached only when
// UseAvx2()). Both make the bin-by-bin loop's operations per bin, so the same
// bits. Each pass covers bins 0..n-1 for the n it returns (a multiple of its
// width); the caller finishes the rest bin by bin.

#include <cstddef>
#include <cstdint>

namespace osmy::noisefloorkernels {

// Below this a histogram's scale is taken into its stored values: they would
// grow past what a float holds well. A factor of 0 (the first counted hop)
// empties the histogram at the rescale exactly.
constexpr float kRescaleBelow = 1e-6f;

// A histogram (class c at hist[c * stride]) and its masses take the scale; the
// scale becomes 1.
inline void Rescale(float& scale, float* hist, std::size_t stride, std::size_t classes, float* mass, std::size_t masses)
{
    for (std::size_t c = 0; c < classes; ++c)
        hist[c * stride] *= scale;
    for (std::size_t k = 0; k < masses; ++k)
        mass[k] *= scale;
    scale = 1.0f;
}

// One channel's per-bin state and this hop's constants. Histograms are stored
// class by class: class c of bin k at c * stride + k.
struct Bins {
    const float* level;
    const int* levelClass;
    const float* levelMass;
    const int* noiseClass;
    float* noiseMass;
    float* noiseHist;
    float* noiseScale;
    // Outputs: this hop's classes and cells in the level and noise histograms,
    // -1 for a noise bin (else 0), the noise additions (0 for other bins),
    // noise quantile targets, and one bit per bin whose quantile may move.
    int* levelSlot;
    int* noiseSlot;
    int* levelCell;
    int* noiseCell;
    int* noiseLane;
    float* noiseAdd;
    float* noiseTarget;
    std::uint64_t* levelWalks;
    std::uint64_t* noiseWalks;
    int stride;
    int levelClasses;
    int noiseClasses;
    float levelTarget;
    float slow;
    float add;
    int kmax;
    bool warmingUp;
};

// Rescales the noise histograms of bins first + i for each bit i of `lanes`
// (rare: out of line, so it takes no registers from the passes' loops).
void RescaleLanes(const Bins& b, unsigned first, unsigned lanes);

// level[k] = fast * level[k] + (1 - fast) * scratch[k], the level's smoothing
// over hops (the plain loop in ZAdaptiveNoiseFloor::Process is the reference).
unsigned SmoothLevelAvx2(float* level, const float* scratch, float fast, unsigned n);

// Cells of both histograms; the level walk bits (a class at or below the
// quantile, or the mass below the target: where TrackAdd could move).
unsigned CellsSse2(const Bins& b, unsigned n);
unsigned CellsAvx2(const Bins& b, unsigned n);
// Noise decisions (after the level walks); the noise bins' scales decay and are
// rescaled where small; additions, targets and noise walk bits.
unsigned NoiseSse2(const Bins& b, unsigned n);
unsigned NoiseAvx2(const Bins& b, unsigned n);
// thr[k] of the noise bins follows noiseClass[k] (0.5 dB classes from -120 dB,
// raised by `offset` + 7 dB).
unsigned ThresholdsSse2(const int* noiseLane, const int* noiseClass, float* thr, float offset, unsigned n);
unsigned ThresholdsAvx2(const int* noiseLane, const int* noiseClass, float* thr, float offset, unsigned n);

} // namespace osmy::noisefloorkernels
