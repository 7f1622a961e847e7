#pragma once

// The crackle repair's solver: replaces a gap and the kBlend samples on each
// side of it by the solution y of (W + DᵀD)·y = W·x, W weighing the samples
// (0 over the gap, ramps of 15 to 1 outside it), D taking second differences.
//
// The matrix depends on the gap's length alone, so its elimination (the
// multipliers, the eliminated upper diagonal and the pivots) is kept for the
// short gaps crackle mostly leaves; a repair then only carries the right-hand
// side through it. SolvePlain eliminates every time and is the reference:
// Solve gives its results to the bit.

#include <array>
#include <memory>

namespace osmy::crackle {

class ZCrackleSmoother {
public:
    static constexpr unsigned kBlend = 15;
    static constexpr unsigned kMaxGap = 256;
    static constexpr unsigned kMaxSegment = kMaxGap + 2 * kBlend;
    // Gaps up to this length keep their elimination (lazily, on first use).
    static constexpr unsigned kKeptGaps = 32;

    // Allocates the kept eliminations' room (none is computed yet).
    ZCrackleSmoother();

    // x points at the first of gap + 2·kBlend samples; the gap starts at
    // x + kBlend. gap 1 .. kMaxGap.
    void Solve(float* x, unsigned gap);
    void SolvePlain(float* x, unsigned gap);
    // The last solution in double precision (gap + 2·kBlend values).
    const double* GetSolution() const { return mRhs.data(); }

private:
    struct Elimination {
        const double* weight; // n of each
        const double* lower;  // the first multiplier of row j (to row j + 1)
        const double* second; // the second (to row j + 2)
        const double* upper;  // eliminated upper diagonal
        const double* pivot;  // eliminated diagonal
    };
    Elimination Kept(unsigned gap);
    // Eliminates the matrix of a gap into the given rows (n each).
    static void Eliminate(unsigned gap, double* weight, double* lower, double* second, double* upper,
                          double* pivot);

    // 5 rows of n per kept gap, gap after gap; left uninitialised (and its
    // pages untouched) until a gap of that length is first met.
    std::unique_ptr<double[]> mKept;
    std::array<bool, kKeptGaps + 1> mReady{}; // by gap length
    std::array<double, kMaxSegment> mWeight{};
    std::array<double, kMaxSegment> mLower{};
    std::array<double, kMaxSegment> mSecond{};
    std::array<double, kMaxSegment> mUpper{};
    std::array<double, kMaxSegment> mPivot{};
    std::array<double, kMaxSegment> mRhs{};
};

} // namespace osmy::crackle
