/*
 * Builds an n-point Hamming window and the table of its reciprocals, and multiplies buffers by
 * either through a ZGain; the normalize calls hand both tables to NormalizeWindowTables for the
 * given overlap, so they need Init to have run.
 */
#include "ZHammingWindow.h"

#include "ZBuffer.h"
#include "ZException.h"
#include "ZGain.h"
#include "ZSignalWindow.h"

#include <cmath>
#include <new>

namespace osmy {

ZHammingWindow::ZHammingWindow()
{
    SetName("ZHammingWindow");
}

ZHammingWindow::~ZHammingWindow()
{
    delete mInverseWindow;
    delete mWindow;
    delete mGain;
}

void ZHammingWindow::Init(unsigned n)
{
    // With n = 1 the step below would divide by n - 1 = 0.
    if (n < 2)
        ZTHROW(-1, "A window needs at least two points.");
    // Each old pointer is nulled once deleted, so a throw during the new allocations leaves the
    // destructor deleting only live objects.
    delete mGain;
    mGain = nullptr;
    delete mWindow;
    mWindow = nullptr;
    delete mInverseWindow;
    mInverseWindow = nullptr;

    mGain = CreateZGain(false);
    mWindow = new (std::nothrow) ZBuffer(n, "mWindow");
    if (!mWindow)
        ZTHROW(2, "Unable to allocate a ZBuffer");
    mInverseWindow = new (std::nothrow) ZBuffer(n, "mInverseWindow");
    if (!mInverseWindow)
        ZTHROW(2, "Unable to allocate a ZBuffer");

    // The cosine runs over one full period from i = 0 to i = n - 1, so both ends come to about
    // 0.54 - 0.46 = 0.08 and the middle to about 1; the reciprocal is therefore at most about 12.5
    // and never divides by zero.
    const float omega = 6.2831855f / static_cast<float>(n - 1);
    float* w = mWindow->GetData();
    float* inv = mInverseWindow->GetData();
    for (unsigned i = 0; i < n; ++i) {
        w[i] = 0.54f - 0.46f * std::cos(omega * static_cast<float>(i));
        inv[i] = 1.0f / w[i];
    }
}

void ZHammingWindow::NormalizeSquared(unsigned overlap)
{
    NormalizeWindowTables(mWindow, mInverseWindow, overlap, true);
}

void ZHammingWindow::NormalizeLinear(unsigned overlap)
{
    NormalizeWindowTables(mWindow, mInverseWindow, overlap, false);
}

void ZHammingWindow::Apply(ZBuffer* src, ZBuffer* dst)
{
    mGain->MultiplyTo(mWindow, src, dst);
}

void ZHammingWindow::ApplyInPlace(ZBuffer* buffer)
{
    mGain->Multiply(buffer, mWindow);
}

void ZHammingWindow::ApplyInverse(ZBuffer* src, ZBuffer* dst)
{
    mGain->MultiplyTo(src, mInverseWindow, dst);
}

ZHammingWindow* CreateZHammingWindow(unsigned n)
{
    ZHammingWindow* window = new (std::nothrow) ZHammingWindow();
    if (!window)
        ZTHROW(2, "Unable to allocate a ZHammingWindow.");
    // A failed Init deletes the object and rethrows, so no half-built window reaches the caller.
    try {
        window->Init(n);
    } catch (...) {
        delete window;
        throw;
    }
    return window;
}

} // namespace osmy
