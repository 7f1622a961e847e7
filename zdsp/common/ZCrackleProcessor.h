#pragma once

#include "ZDSPObject.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace osmy {

class ZBuffer;
namespace crackle {
class ZCrackleSmoother;
}

// Finds and repairs crackle on one channel: a fifth-order NLMS predictor flags
// samples whose prediction error stands far above the error's running average,
// and every run of flagged samples is replaced by a smooth curve (penalised
// least squares on second differences) that joins the signal on both sides.
// Works on blocks of the length given at construction; delays by 291 frames.
class ZCrackleProcessor : public ZDSPObject {
public:
    static constexpr unsigned kDelay = 291;
    static constexpr unsigned kBlend = 15;      // weighted samples on each side of a run
    static constexpr unsigned kMaxRun = 256;    // longest run repaired in one piece
    static constexpr unsigned kMaxSegment = kMaxRun + 2 * kBlend;
    static constexpr unsigned kOrder = 5;
    static constexpr unsigned kMaxBlockLength = 1u << 20;
    // Thresholds in dB outside this range (or not finite) fall back to the default.
    static constexpr float kMinThresholdDB = 10.0f;
    static constexpr float kMaxThresholdDB = 30.0f;
    static constexpr float kDefaultThresholdDB = 30.0f;

    // blockLength 1 .. kMaxBlockLength (ZException -1 otherwise).
    ZCrackleProcessor(unsigned blockLength, float sampleRate);
    ~ZCrackleProcessor() override;

    // Factor 10^(dB/20); out of range or not finite gives 30 dB.
    void SetThreshold(float decibels);
    // Rates outside 8 kHz .. 192 kHz are clamped; a rate that is not finite gives 44.1 kHz.
    void SetSampleRate(float rate);
    unsigned GetLatency() const { return kDelay; }
    // Clears the signal buffers and the coefficients; the error average is kept.
    void Reset();
    // Processes n = block length frames; in and out may be the same buffer.
    // Returns true when at least one run was repaired. A wrong n or a buffer
    // shorter than n leaves the state alone, writes silence where out has room
    // and returns false.
    bool Process(ZBuffer* in, ZBuffer* out, unsigned n);
    // Two channels' blocks: the same as a.Process(inA, outA, n) and
    // b.Process(inB, outB, n) (their results, in that order). With AVX2 the
    // two detection recursions run side by side, which hides much of each
    // one's latency.
    static std::pair<bool, bool> ProcessPair(ZCrackleProcessor& a, ZBuffer* inA, ZBuffer* outA, ZCrackleProcessor& b,
                                             ZBuffer* inB, ZBuffer* outB, unsigned n);

    float GetThreshold() const { return mThreshold; }
    float GetSampleRate() const { return mSampleRate; }
    // NLMS step size for the current rate.
    float GetStepSize() const { return mStepSize; }
    unsigned GetBlockLength() const { return mBlockLength; }
    float GetErrorAverage() const { return mErrorAverage; }
    const float* GetCoefficients() const;

private:
    void Detect(float mu);
    // The same detection with the five taps' products four at a time and the
    // step sizes (which need no coefficients) for four samples at once (SSE2);
    // sums keep their order, so the results are Detect's to the bit.
    void DetectPacked(float mu);
    // The same with all five taps in one register (AVX2, ZCrackleProcessorAvx2.cpp;
    // only when the CPU has it) and everything but the coefficient recursion
    // taken eight samples at a time before or after it: Detect's results to the bit.
    void DetectAvx2(float mu);
    // DetectAvx2's parts: step sizes and exponent limits ahead of the
    // recursion; error averages and scores after it.
    void PrepareAvx2(float mu);
    void ScoreAvx2();
    static void DetectAvx2Pair(ZCrackleProcessor& a, ZCrackleProcessor& b);
    bool Accepts(ZBuffer* in, ZBuffer* out, unsigned n);
    void Detect();
    bool Finish(ZBuffer* out);
    // The step sizes mu / (energy + floor) of the block into mStep.
    void ComputeSteps(float mu);
    bool Repair();
    void Shift();

    unsigned mBlockLength;
    unsigned mLength;
    float mThreshold = 1.0f;
    float mSampleRate = 44100.0f;
    float mStepSize = 0.005f;
    float mErrorAverage = 0.0f;
    bool mWritten = true; // history, scores or coefficients changed since they were last cleared
    std::unique_ptr<ZBuffer> mHistory;
    std::unique_ptr<ZBuffer> mScore;
    // DetectPacked's step sizes mu / (energy + floor) of the block, taken four
    // samples at a time before the sequential part.
    std::unique_ptr<ZBuffer> mStep;
    std::unique_ptr<ZBuffer> mCoefficients;
    // DetectAvx2's scratch: 127 minus the biased exponent of each step size and
    // of each sample the taps meet (a guarded product is kept when the other
    // factor's exponent stands above it), and the error average after each sample.
    std::vector<int32_t> mStepLimit;
    std::vector<int32_t> mPastLimit;
    std::vector<float> mSquare; // guarded squares of the same samples
    std::vector<float> mAverage;
    // The repair's solver, with its kept eliminations (no allocation while processing).
    std::unique_ptr<crackle::ZCrackleSmoother> mSmoother;
};

// Throws ZException 2 "Unable to allocate a ZCrackleProcessor." when the
// object cannot be made, -1 for a block length out of range.
ZCrackleProcessor* CreateZCrackleProcessor(unsigned blockLength, float sampleRate);

} // namespace osmy
