#include "ZWindow.h"

#include "ZApp.h"
#include "ZDrawingContext.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZFrameworkClasses.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZPlugin.h"
#include "ZToolTipControl.h"
#include "ZView.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace osmy {

namespace {
std::atomic<bool> gToolTipsEnabled{true};
} // namespace

void SetToolTipsEnabled(bool enabled)
{
    gToolTipsEnabled.store(enabled);
}

bool GetToolTipsEnabled()
{
    return gToolTipsEnabled.load();
}

ZWindow::ZWindow(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZHandler(element, looper)
{
    boost::shared_ptr<ZXMLElement> rect = element ? element->FindFirstChild("rect") : nullptr;
    if (!rect)
        ZTHROW(ZException::kFailed, "XML Parser error: No bounds information found in Window!\n");
    mLeft = rect->GetIntAttribute("left");
    mTop = rect->GetIntAttribute("top");
    mWidth = rect->GetIntAttribute("width");
    mHeight = rect->GetIntAttribute("height");
    if (element->HasAttribute("title"))
        mTitle = ZString(element->GetAttribute("title"), 0);
    if (element->HasAttribute("maxfps")) {
        int fps = element->GetIntAttribute("maxfps");
        mMaxFrameRate = fps < 1 ? 30 : fps;
    }

    mRootView = boost::shared_ptr<ZView>(new ZView("main", ZRect(0, 0, 0, 0), GetApp(), 0));
    mRootView->SetName(GetName());
    mRootView->SetResizeFlags(ZView::kResizeAll);
    mRootView->SetSize(mWidth, mHeight);
    mContext = boost::shared_ptr<ZDrawingContext>(new ZDrawingContext());
    mRootView->SetDrawingContext(mContext);
    if (boost::shared_ptr<ZXMLElement> subviews = element->FindFirstChild("subviews"))
        mRootView->AddSubviews(subviews);
}

ZWindow::~ZWindow()
{
    if (mFrameTimer != -1) {
        StopTimer(mFrameTimer);
        mFrameTimer = -1;
    }
    // The tree goes first: views that die tell this window, whose lists still exist.
    mRootView.reset();
    mContext.reset();
}

bool ZWindow::IsKindOf(const char* className) const
{
    if (className != nullptr && std::strcmp(className, "ZWindowClass") == 0)
        return true;
    return ZHandler::IsKindOf(className);
}

bool ZWindow::FindView(const char* name, boost::shared_ptr<ZView>& out)
{
    out.reset();
    if (!mRootView || name == nullptr)
        return false;
    if (std::strcmp(mRootView->GetName(), name) == 0) {
        out = mRootView;
        return true;
    }
    return mRootView->FindSubview(name, out);
}

void ZWindow::SetDrawingContext(const boost::shared_ptr<ZDrawingContext>& context)
{
    mContext = context;
    if (mRootView)
        mRootView->SetDrawingContext(context);
}

void ZWindow::AttachViews()
{
    if (mAttached || !mRootView)
        return;
    auto message = boost::shared_ptr<ZMessage>(new ZMessage(ZATTACHED));
    message->AddItem<ZWindow*>("AttachedWindow", this);
    mRootView->HandleZMessage(message);
    OnViewsAttached();
    mAttached = true;
}

ZPoint ZWindow::ClientToScreen(const ZPoint& client) const
{
    return ZPoint(client.x + mLeft, client.y + mTop);
}

void ZWindow::InvalidateRect(const ZRect& rect)
{
    ++mOwnInvalidations;
    mDamage.push_back(rect);
}

void ZWindow::InvalidateAll()
{
    InvalidateRect(GetLocalBounds());
    if (mRootView)
        mRootView->MarkSubtreeForRedraw();
}

void ZWindow::PaintViews(const ZRect& rect)
{
    if (mRootView)
        mRootView->Paint(rect);
}

void ZWindow::PaintRect(const ZRect& rect)
{
    if (!mRootView)
        return;
    ZRect r = mRootView->GetFrame();
    if (rect.left <= r.left && r.left <= r.right && r.right <= rect.right && rect.top <= r.top &&
        r.top <= r.bottom && r.bottom <= rect.bottom) {
        ++mOwnInvalidations;
        mRootView->MarkSubtreeForRedraw();
    }
    if (mOwnInvalidations == 0)
        mRootView->MarkSubtreeForRedraw();
    mOwnInvalidations = 0;
    PaintViews(rect);
}

void ZWindow::PaintDamage()
{
    std::vector<ZRect> damage;
    damage.swap(mDamage);
    mOwnInvalidations = damage.empty() ? 0 : 1;
    for (const ZRect& rect : damage)
        PaintViews(rect);
    mOwnInvalidations = 0;
}

void ZWindow::UpdateNow()
{
    PaintDamage();
}

void ZWindow::SetFocusView(ZView* view)
{
    if (mFocusView != nullptr) {
        ZView* old = mFocusView;
        old->SetFocus(false);
        if (!old->GetAnimated())
            old->Invalidate();
    }
    mFocusView = view;
    if (view == nullptr)
        SetFocus();
    else if (!view->GetAnimated())
        view->Invalidate();
}

void ZWindow::FocusNextView()
{
    // A snapshot: a view's SetFocus may change the list.
    mNavigableViews.GetLock().Acquire();
    std::vector<ZView*> views(mNavigableViews.GetItems().begin(), mNavigableViews.GetItems().end());
    mNavigableViews.GetLock().Release();

    auto qualifies = [](ZView* v) { return v->IsVisible() && (v->GetOptions() & ZView::kNavigable) != 0; };
    auto at = std::find(views.begin(), views.end(), mFocusView);
    if (at != views.end()) {
        for (auto it = at + 1; it != views.end(); ++it) {
            if (qualifies(*it)) {
                (*it)->SetFocus(true);
                return;
            }
        }
    }
    for (auto it = views.begin(); it != at; ++it) {
        if (qualifies(*it)) {
            (*it)->SetFocus(true);
            return;
        }
    }
}

void ZWindow::AddNavigableView(ZView* view)
{
    mNavigableViews.PushBack(view);
}

void ZWindow::SetTrackingView(bool begin, ZView* view, bool capture)
{
    ZPlugin* plugin = dynamic_cast<ZPlugin*>(GetApp());
    boost::shared_ptr<ZElement> element = view ? view->GetElement() : boost::shared_ptr<ZElement>();
    if (begin) {
        if (capture)
            mTrackingView = view;
        if (plugin && element)
            plugin->BeginParameterEdit(element);
    } else {
        if (capture)
            mTrackingView = nullptr;
        if (plugin && element)
            plugin->EndParameterEdit(element);
    }
}

ZToolTipControl* ZWindow::GetOrCreateToolTipControl()
{
    if (!mToolTips) {
        mToolTips = std::make_unique<ZToolTipControl>(this);
        mToolTips->SetDelays(ZToolTipControl::kInitialDelay, ZToolTipControl::kAutoPopDelay,
                             ZToolTipControl::kReshowDelay);
    }
    return mToolTips.get();
}

void ZWindow::AddAnimatedView(ZView* view)
{
    if (mFrameTimer == -1 && mFrameRate != 0)
        mFrameTimer = StartTimer(1000000 / mFrameRate);
    mAnimatedViews.PushBack(view);
    view->SetFrameRate(static_cast<float>(mFrameRate));
}

void ZWindow::RemoveAnimatedView(ZView* view)
{
    mAnimatedViews.GetLock().Acquire();
    mAnimatedViews.Remove(view);
    bool empty = mAnimatedViews.IsEmpty();
    mAnimatedViews.GetLock().Release();
    if (empty && mFrameTimer != -1) {
        StopTimer(mFrameTimer);
        mFrameTimer = -1;
    }
}

void ZWindow::AnimationTick()
{
    // Ticks run over a snapshot, without the lock: a view may start or stop
    // animating (or go away) from its own tick.
    mAnimatedViews.GetLock().Acquire();
    std::vector<ZView*> views(mAnimatedViews.GetItems().begin(), mAnimatedViews.GetItems().end());
    mAnimatedViews.GetLock().Release();
    for (ZView* view : views) {
        mAnimatedViews.GetLock().Acquire();
        const auto& items = mAnimatedViews.GetItems();
        bool listed = std::find(items.begin(), items.end(), view) != items.end();
        mAnimatedViews.GetLock().Release();
        if (listed)
            view->AnimationTick();
    }
}

int ZWindow::StartTimer(std::int64_t)
{
    return mNextTimerId++;
}

void ZWindow::StopTimer(int) {}

void ZWindow::AddIdleView(ZView* view)
{
    mIdleViews.PushBack(view);
}

void ZWindow::RemoveIdleView(ZView* view)
{
    mIdleViews.GetLock().Acquire();
    mIdleViews.Remove(view);
    mIdleViews.GetLock().Release();
}

void ZWindow::RemoveView(ZView* view)
{
    if (view == nullptr)
        return;
    if (mFocusView == view)
        mFocusView = nullptr;
    if (mTrackingView == view)
        mTrackingView = nullptr;
    if (mMouseOverView == view)
        mMouseOverView = nullptr;
    mNavigableViews.GetLock().Acquire();
    mNavigableViews.Remove(view);
    mNavigableViews.GetLock().Release();
    RemoveIdleView(view);
    RemoveAnimatedView(view);
    if (mToolTips)
        mToolTips->RemoveTool(view);
}

} // namespace osmy
