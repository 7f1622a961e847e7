/*
 * Wraps the framework window for the host's custom-UI interface: Open places it as a native child
 * of the host's parent handle, Close tears that child down and hides it, and GetRect reports
 * bounds cached by UpdateRect, narrowed to 16 bits. A DAE_PluginWindow uses its own child-window
 * and bounds calls, and any other window uses the generic ZWindow ones. The no-UI view hands
 * drawing to its custom UI inside the host's drawing calls.
 */
#include "CTemplateCustomUI.h"

#include "DAEHostCalls.h"
#include "DAE_PluginWindow.h"
#include "ZException.h"
#include "ZWindow.h"

#include <algorithm>
#include <climits>

namespace osmy {

namespace {
std::int16_t To16(int value)
{
    // Out-of-range values saturate instead of wrapping, e.g. 40000 becomes 32767.
    return static_cast<std::int16_t>(std::clamp(value, SHRT_MIN, SHRT_MAX));
}
} // namespace

CTemplateCustomUI::CTemplateCustomUI(const boost::shared_ptr<ZWindow>& window) : mWindow(window)
{
    // The bounds are cached at construction, so GetRect answers before any Open.
    UpdateRect();
}

CTemplateCustomUI::~CTemplateCustomUI()
{
    // Only a window that still has a native child is closed; a ZException is reported, not let out
    // of the destructor.
    try {
        if (mWindow && mWindow->GetNativeWindow())
            Close();
    } catch (const ZException& error) {
        error.Report();
    }
}

DAE_PluginWindow* CTemplateCustomUI::PluginWindow() const
{
    return dynamic_cast<DAE_PluginWindow*>(mWindow.get());
}

bool CTemplateCustomUI::UpdateRect()
{
    if (DAE_PluginWindow* window = PluginWindow()) {
        window->GetBounds(mLeft, mTop, mRight, mBottom);
    } else if (mWindow) {
        const ZRect bounds = mWindow->GetLocalBounds();
        mLeft = bounds.left;
        mTop = bounds.top;
        mRight = bounds.right;
        mBottom = bounds.bottom;
    }
    // Always true; with a null window the cached bounds stay as they were.
    return true;
}

bool CTemplateCustomUI::Open(ZWindowHandle parent, int x, int y)
{
    if (parent == ZWindowHandle{} || !mWindow)
        return false;
    mParent = parent;
    // Only the plugin window uses x and y; the generic path creates a native window once and
    // reuses it afterwards.
    if (DAE_PluginWindow* window = PluginWindow())
        window->CreateChildWindow(parent, x, y);
    else if (!mWindow->GetNativeWindow())
        mWindow->CreateNativeWindow(nullptr, parent);
    mWindow->Show();
    mWindow->InvalidateAll();
    mWindow->UpdateNow();
    return true;
}

bool CTemplateCustomUI::Close()
{
    if (!mWindow)
        return true;
    if (mWindow->GetNativeWindow()) {
        mWindow->DestroyNativeWindow();
        mWindow->MoveToStoredRect(ZPoint(0, 0));
    }
    mWindow->Hide();
    mWindow->DetachViews();
    return true;
}

void CTemplateCustomUI::GetRect(std::int16_t* left, std::int16_t* top, std::int16_t* right, std::int16_t* bottom)
{
    if (left)
        *left = To16(mLeft);
    if (top)
        *top = To16(mTop);
    if (right)
        *right = To16(mRight);
    if (bottom)
        *bottom = To16(mBottom);
}

void CTemplateNoUIView::Draw(const dae::DAERect& area)
{
    // The begin and end calls are made even when no custom UI is set.
    dae::DAEBeginCustomDraw();
    if (mCustomUI)
        mCustomUI->Draw(area.left, area.top, area.right, area.bottom);
    dae::DAEEndCustomDraw();
}

dae::CCustomView* NewTemplateNoUIView()
{
    return new CTemplateNoUIView();
}

} // namespace osmy
