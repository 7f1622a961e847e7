/*
 * Builds an n-point window of one of five shapes together with a table of its reciprocals, and
 * records the window's sum and sum of squares. The Apply methods multiply a buffer by either table
 * through a ZGain, so Init must run first; CreateZSignalWindow runs it and deletes the object if
 * it throws. Normalizing scales the window by 1/s and the inverse by s so that each product stays
 * 1, but the stored sums keep the values Init computed.
 */
#include "ZSignalWindow.h"

#include "ZBuffer.h"
#include "ZException.h"
#include "ZGain.h"

#include <cmath>
#include <numbers>
#include <new>

namespace osmy {

namespace {

ZBuffer* MakeTable(unsigned n, const char* name)
{
    ZBuffer* table = new (std::nothrow) ZBuffer(n, name);
    if (!table)
        ZTHROW(2, "Unable to allocate a ZBuffer");
    return table;
}

} // namespace

ZSignalWindow::ZSignalWindow()
{
    SetName("ZSignalWindow");
}

ZSignalWindow::~ZSignalWindow()
{
    delete mInverseWindow;
    delete mWindow;
    delete mGain;
}

// At 60 dB beta is 0.1102*51.3, about 5.65. At 21 dB or less it is 0, which makes the Kaiser
// window all ones.
float ZSignalWindow::KaiserBeta(float a)
{
    if (a >= 50.0f)
        return 0.1102f * (a - 8.7f);
    if (a > 21.0f)
        return 0.5842f * std::pow(a - 21.0f, 0.4f) + 0.07886f * (a - 21.0f);
    return 0.0f;
}

// Sums (y^k/k!)^2 with y = x/2, starting from the k=0 and k=1 terms, until an added term is 1e-6
// or less. With x 2 the sum stops after k 7 at about 2.2796.
float ZSignalWindow::BesselI0(float x)
{
    const double y = static_cast<double>(x) * 0.5;
    const double y2 = y * y;
    double sum = 1.0 + y2;
    if (y2 > 1e-6) {
        double term = y; // y^k / k!
        for (int k = 2;; ++k) {
            term *= y / k;
            const double added = term * term;
            sum += added;
            if (!(added > 1e-6))
                break;
        }
    }
    return static_cast<float>(sum);
}

// Arguments are checked before anything is freed, so a refused call keeps the old tables; each
// pointer is nulled as it is freed, so a throw from a later allocation leaves none dangling.
void ZSignalWindow::Init(unsigned n, int type, float attenuation)
{
    if (type < kHamming || type > kTriangular)
        ZTHROW(-1, "Unsupported window type.");
    if (n < 2)
        ZTHROW(-1, "A window needs at least two points.");

    delete mGain;
    mGain = nullptr;
    delete mWindow;
    mWindow = nullptr;
    delete mInverseWindow;
    mInverseWindow = nullptr;

    mGain = CreateZGain(false);
    mWindow = MakeTable(n, "mWindow");
    mInverseWindow = MakeTable(n, "mInverseWindow");

    mSum = 0.0f;
    mSumOfSquares = 0.0f;
    // Dividing by n-1 puts the last point at angle 2π, so the cosine shapes end where they start.
    const float omega = static_cast<float>(2.0 * std::numbers::pi / static_cast<double>(n - 1));
    float* w = mWindow->GetData();

    switch (type) {
    case kHamming:
        for (unsigned i = 0; i < n; ++i) {
            const float angle = omega * static_cast<float>(i);
            w[i] = 0.54f - 0.46f * std::cos(angle);
        }
        break;
    case kHann:
        for (unsigned i = 0; i < n; ++i) {
            const float angle = omega * static_cast<float>(i);
            w[i] = 0.5f - 0.5f * std::cos(angle);
        }
        break;
    case kKaiser: {
        const float beta = KaiserBeta(attenuation);
        const float centre = static_cast<float>(n - 1) / 2.0f; // 511.5 for 1024
        const float norm = BesselI0(beta);
        for (unsigned i = 0; i < n; ++i) {
            const float r = (static_cast<float>(i) - centre) / centre;
            float arg = 1.0f - r * r;
            if (arg < 0.0f)
                arg = 0.0f;
            w[i] = BesselI0(beta * std::sqrt(arg)) / norm;
        }
        break;
    }
    case kBlackman:
        for (unsigned i = 0; i < n; ++i) {
            const float angle = omega * static_cast<float>(i);
            w[i] = 0.42f - 0.5f * std::cos(angle) + 0.08f * std::cos(2.0f * angle);
        }
        break;
    case kTriangular: {
        // The integer half puts the peak of 1 at i = n/2; with n 8 the points run 0, 0.25, 0.5,
        // 0.75, 1, 0.75, 0.5, 0.25.
        const float g = static_cast<float>(n / 2);
        for (unsigned i = 0; i < n; ++i) {
            const float x = static_cast<float>(i);
            w[i] = x < g ? 1.0f - (g - x) / g : 1.0f - (x - g) / g;
        }
        break;
    }
    }

    float* inv = mInverseWindow->GetData();
    for (unsigned i = 0; i < n; ++i) {
        inv[i] = 1.0f / w[i];
        mSum += w[i];
        mSumOfSquares += w[i] * w[i];
    }
}

// Sums one sample every n/overlap points, starting at 0: n 1024 with overlap 4 takes samples 0,
// 256, 512 and 768. When overlap does not divide n, more samples are taken: n 10 with overlap 3
// takes 0, 3, 6 and 9.
void NormalizeWindowTables(ZBuffer* window, ZBuffer* inverse, unsigned overlap, bool squared)
{
    const unsigned n = window->GetLength();
    if (overlap == 0 || overlap > n)
        ZTHROW(-1, "Window overlap out of range.");
    const unsigned step = n / overlap;
    const float* w = window->GetData();
    float s = 0.0f;
    for (unsigned k = 0; k < n; k += step)
        s += squared ? w[k] * w[k] : w[k];
    const float scale = 1.0f / s;
    float* wd = window->GetData();
    float* id = inverse->GetData();
    for (unsigned i = 0; i < n; ++i) {
        wd[i] *= scale;
        id[i] *= s;
    }
}

void ZSignalWindow::NormalizeSquared(unsigned overlap)
{
    NormalizeWindowTables(mWindow, mInverseWindow, overlap, true);
}

void ZSignalWindow::NormalizeLinear(unsigned overlap)
{
    NormalizeWindowTables(mWindow, mInverseWindow, overlap, false);
}

void ZSignalWindow::Apply(ZBuffer* src, ZBuffer* dst)
{
    mGain->MultiplyTo(mWindow, src, dst);
}

void ZSignalWindow::ApplyInPlace(ZBuffer* buffer)
{
    mGain->Multiply(buffer, mWindow);
}

void ZSignalWindow::ApplyInverse(ZBuffer* src, ZBuffer* dst)
{
    mGain->MultiplyTo(src, mInverseWindow, dst);
}

float ZSignalWindow::GetSum()
{
    return mSum;
}

float ZSignalWindow::GetSumOfSquares()
{
    return mSumOfSquares;
}

// Returns only the window's first sample.
float ZSignalWindow::GetWindowData()
{
    return mWindow->GetData()[0];
}

ZSignalWindow* CreateZSignalWindow(unsigned n, int type, float attenuation)
{
    ZSignalWindow* window = new (std::nothrow) ZSignalWindow();
    if (!window)
        ZTHROW(2, "Unable to allocate a ZSignalWindow.");
    try {
        window->Init(n, type, attenuation);
    } catch (...) {
        delete window;
        throw;
    }
    return window;
}

} // namespace osmy
