/*
 * Solves the banded system of a crackle repair in two ways that perform the same arithmetic in the
 * same order. Eliminate builds the sample weights and the five-diagonal matrix W + kPenalty·DᵀD
 * for a segment of gap + 2·kBlend samples and factors it without pivoting. Kept caches that
 * factorisation for each short gap in one block sliced by KeptOffset, while longer gaps are
 * factored afresh into the member arrays. Solve then only carries the right-hand side through the
 * stored multipliers and back-substitutes, whereas SolvePlain eliminates matrix and right-hand
 * side together; both leave the double solution in mRhs and write floats back into x.
 */
#include "ZCrackleSmoother.h"

#include "ZCrackleGuards.h"

#include <initializer_list>

namespace osmy::crackle {

namespace {

constexpr unsigned KeptOffset(unsigned gap) // rows of the kept gaps below this one
{
    // Sums n = g + 2·kBlend over every gap g from 1 to gap − 1, so gap 3 starts after 31 + 32 = 63
    // values in each of its five rows.
    return (gap - 1) * 2 * ZCrackleSmoother::kBlend + (gap - 1) * gap / 2;
}

} // namespace

// Room for gaps 1 to kKeptGaps: KeptOffset(33) = 32·30 + 528 = 1488 values per row, 7440 doubles
// in all.
ZCrackleSmoother::ZCrackleSmoother()
    : mKept(new double[5 * static_cast<size_t>(KeptOffset(kKeptGaps + 1))])
{
}

// Fills weight with the sample weights and factors the matrix into per-row multipliers, an
// eliminated upper diagonal and pivots, with every pivot nonzero afterwards.
void ZCrackleSmoother::Eliminate(unsigned gap, double* weight, double* lower, double* second, double* upper,
                                 double* pivot)
{
    const unsigned n = gap + 2 * kBlend;
    const unsigned gapEnd = kBlend + gap;
    double* diag = pivot;
    for (unsigned j = 0; j < kBlend; ++j)
        weight[j] = 1.0 - static_cast<double>(j) / kBlend;
    for (unsigned j = kBlend; j < gapEnd; ++j)
        weight[j] = 0.0;
    for (unsigned j = gapEnd; j < n; ++j)
        weight[j] = static_cast<double>(j - gapEnd + 1) / kBlend;
    for (unsigned j = 0; j < n; ++j) {
        // A second difference's DᵀD has 1, 5, 6, …, 6, 5, 1 on its diagonal, −2, −4, …, −4, −2
        // beside it and 1 on the outer diagonals; interior values are written first and the end
        // rows overwritten after.
        diag[j] = weight[j] + kPenalty * 6.0;
        upper[j] = kPenalty * -4.0;
    }
    for (unsigned j : {0u, n - 1})
        diag[j] = weight[j] + kPenalty * 1.0;
    for (unsigned j : {1u, n - 2})
        diag[j] = weight[j] + kPenalty * 5.0;
    upper[0] = upper[n - 2] = kPenalty * -2.0;
    upper[n - 1] = 0.0;
    // lower[j] holds the lower diagonal's row j + 1 until it becomes that row's multiplier.
    for (unsigned j = 0; j + 1 < n; ++j)
        lower[j] = kPenalty * -4.0;
    lower[0] = lower[n - 2] = kPenalty * -2.0;
    for (unsigned j = 0; j < n; ++j) {
        // A pivot of exactly zero becomes kPivotGuard so that the divisions below never divide by
        // zero.
        if (diag[j] == 0.0)
            diag[j] = kPivotGuard;
        const double p = diag[j];
        if (j + 1 < n) {
            // Row j + 1's sub-diagonal entry, already reduced by row j − 1's pass, becomes its
            // multiplier; removing it changes that row's diagonal and, through row j's outer entry
            // kPenalty, its upper diagonal, which the last row lacks.
            const double f = lower[j] / p;
            lower[j] = f;
            diag[j + 1] -= f * upper[j];
            upper[j + 1] -= f * (j + 2 < n ? kPenalty : 0.0);
        }
        if (j + 2 < n) {
            // Row j + 2 holds kPenalty at column j by symmetry; its multiplier reduces that row's
            // sub-diagonal and diagonal, and its outer entry stays kPenalty because row j has
            // nothing beyond column j + 2.
            const double f = kPenalty / p;
            second[j] = f;
            lower[j + 1] -= f * upper[j];
            diag[j + 2] -= f * kPenalty;
        }
    }
}

// Computes a short gap's factorisation into its slice of mKept on first request and afterwards
// returns pointers to the stored rows.
ZCrackleSmoother::Elimination ZCrackleSmoother::Kept(unsigned gap)
{
    const unsigned n = gap + 2 * kBlend;
    double* rows = mKept.get() + 5 * static_cast<size_t>(KeptOffset(gap));
    Elimination e{rows, rows + n, rows + 2 * n, rows + 3 * n, rows + 4 * n};
    if (!mReady[gap]) {
        Eliminate(gap, rows, rows + n, rows + 2 * n, rows + 3 * n, rows + 4 * n);
        mReady[gap] = true;
    }
    return e;
}

void ZCrackleSmoother::Solve(float* x, unsigned gap)
{
    const unsigned n = gap + 2 * kBlend;
    Elimination e;
    // Gaps above kKeptGaps reuse the member arrays, so their factorisation is redone on every
    // call.
    if (gap <= kKeptGaps) {
        e = Kept(gap);
    } else {
        Eliminate(gap, mWeight.data(), mLower.data(), mSecond.data(), mUpper.data(), mPivot.data());
        e = {mWeight.data(), mLower.data(), mSecond.data(), mUpper.data(), mPivot.data()};
    }
    double* rhs = mRhs.data();
    for (unsigned j = 0; j < n; ++j)
        rhs[j] = e.weight[j] * static_cast<double>(x[j]);
    // The right-hand side through the elimination, in SolvePlain's order.
    for (unsigned j = 0; j + 2 < n; ++j) {
        rhs[j + 1] -= e.lower[j] * rhs[j];
        rhs[j + 2] -= e.second[j] * rhs[j];
    }
    // Row n − 1 has no row below it, so only its first multiplier, lower[n − 2], remains after the
    // loop.
    rhs[n - 1] -= e.lower[n - 2] * rhs[n - 2];
    // Back-substitution handles the last two rows apart, since their upper and outer entries fall
    // outside the matrix; the loop then begins at n − 3.
    rhs[n - 1] = rhs[n - 1] / e.pivot[n - 1];
    x[n - 1] = static_cast<float>(rhs[n - 1]);
    rhs[n - 2] = (rhs[n - 2] - e.upper[n - 2] * rhs[n - 1]) / e.pivot[n - 2];
    x[n - 2] = static_cast<float>(rhs[n - 2]);
    for (unsigned j = n - 2; j-- > 0;) {
        double v = rhs[j];
        v -= e.upper[j] * rhs[j + 1];
        v -= kPenalty * rhs[j + 2];
        rhs[j] = v / e.pivot[j];
        x[j] = static_cast<float>(rhs[j]);
    }
}

// The matrix is symmetric positive definite and five-diagonal, so elimination
// without pivoting is stable; double precision keeps the long gaps (whose
// smooth modes the penalty barely holds) accurate. The outer diagonals are
// kPenalty throughout and not stored.
void ZCrackleSmoother::SolvePlain(float* x, unsigned gap)
{
    const unsigned n = gap + 2 * kBlend;
    const unsigned gapBegin = kBlend;
    const unsigned gapEnd = gapBegin + gap;
    double* diag = mPivot.data();
    double* upper = mUpper.data();
    double* lower = mLower.data();
    double* rhs = mRhs.data();
    // Computes the same weights as Eliminate, on demand rather than stored.
    const auto weightAt = [&](unsigned j) {
        if (j < gapBegin)
            return 1.0 - static_cast<double>(j) / kBlend;
        if (j < gapEnd)
            return 0.0;
        return static_cast<double>(j - gapEnd + 1) / kBlend;
    };
    for (unsigned j = 0; j < n; ++j) {
        const double weight = weightAt(j);
        diag[j] = weight + kPenalty * 6.0;
        rhs[j] = weight * static_cast<double>(x[j]);
    }
    for (unsigned j : {0u, n - 1})
        diag[j] = weightAt(j) + kPenalty * 1.0;
    for (unsigned j : {1u, n - 2})
        diag[j] = weightAt(j) + kPenalty * 5.0;
    for (unsigned j = 0; j < n; ++j) {
        upper[j] = kPenalty * -4.0;
        // Here lower[j] is row j's own sub-diagonal entry (lower[0] unused), one place later than
        // in Eliminate.
        lower[j] = kPenalty * -4.0;
    }
    upper[0] = upper[n - 2] = kPenalty * -2.0;
    upper[n - 1] = 0.0;
    lower[1] = lower[n - 1] = kPenalty * -2.0;
    lower[0] = 0.0;

    for (unsigned j = 0; j < n; ++j) {
        if (diag[j] == 0.0)
            diag[j] = kPivotGuard;
        const double pivot = diag[j];
        if (j + 1 < n) {
            // The right-hand side is reduced in the same pass with the same multipliers, the order
            // Solve repeats.
            const double f = lower[j + 1] / pivot;
            diag[j + 1] -= f * upper[j];
            upper[j + 1] -= f * (j + 2 < n ? kPenalty : 0.0);
            rhs[j + 1] -= f * rhs[j];
        }
        if (j + 2 < n) {
            const double f = kPenalty / pivot;
            lower[j + 2] -= f * upper[j];
            diag[j + 2] -= f * kPenalty;
            rhs[j + 2] -= f * rhs[j];
        }
    }
    for (unsigned j = n; j-- > 0;) {
        double v = rhs[j];
        if (j + 1 < n)
            v -= upper[j] * rhs[j + 1];
        if (j + 2 < n)
            v -= kPenalty * rhs[j + 2];
        rhs[j] = v / diag[j];
        // x receives each value as a float while rhs keeps the double for GetSolution.
        x[j] = static_cast<float>(rhs[j]);
    }
}

} // namespace osmy::crackle
