#include "MorvaneSpectroGramView.h"

#include "MorvaneViewSupport.h"
#include "ZApp.h"
#include "ZBitmap.h"
#include "ZClassRegistry.h"
#include "ZDrawingContext.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZSpectrogramDataView.h"
#include "ZWindow.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <cmath>

namespace osmy {

namespace {

bool Within(const ZPoint& p, int l, int t, int r, int b)
{
    return p.x >= l && p.x <= r && p.y >= t && p.y <= b;
}

} // namespace

MorvaneSpectroGramView::MorvaneSpectroGramView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZView(element, looper)
{
    LoadTypedBitmaps(element, looper,
                     {{"key", &mKey},
                      {"clearfaint", &mClearFaint},
                      {"clearsolid", &mClearSolid},
                      {"pausefaint", &mPauseFaint},
                      {"pausesolid", &mPauseSolid},
                      {"playfaint", &mPlayFaint},
                      {"playsolid", &mPlaySolid}});
    if (!element)
        return;
    const float maximum = element->GetFloatAttribute("maxdisplayfrequency");
    mMaximumFrequency = std::isfinite(maximum) && maximum > 0.0f ? maximum : 0.0f;
    // The picture: the first view of the "targetview" child, made by the application's registry.
    boost::shared_ptr<ZXMLElement> target = element->FindFirstChild("targetview");
    boost::shared_ptr<ZXMLElement> view = target ? target->FindFirstChild("view") : boost::shared_ptr<ZXMLElement>();
    ZApp* app = looper ? looper->GetApp() : nullptr;
    if (view && app && app->GetClassRegistry()) {
        const char* className = view->GetAttribute("class");
        mTarget = boost::dynamic_pointer_cast<ZView>(
            app->GetClassRegistry()->CreateObject(className ? className : "ZViewClass", view));
        if (mTarget)
            AddSubview(mTarget);
    }
}

MorvaneSpectroGramView::~MorvaneSpectroGramView()
{
    StopFade();
    DetachFromElement(mPlaying);
}

boost::shared_ptr<ZXMLElement> MorvaneSpectroGramView::ExtractHeader()
{
    ThrowNoExtractHeader();
}

void MorvaneSpectroGramView::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ThrowNoExtractBody();
}

ZSpectrogramDataView* MorvaneSpectroGramView::GetDataView()
{
    boost::shared_ptr<ZView> found;
    if (!FindSubview("SpectroGramImage", found))
        return nullptr;
    return dynamic_cast<ZSpectrogramDataView*>(found.get());
}

// ---------------------------------------------------------------------------
// Elements

void MorvaneSpectroGramView::DocumentChanged()
{
    if (!GetDocument())
        return;
    DetachFromElement(mPlaying);
    mPlaying = FindDocumentElement(this, "SpectrogramPlaying");
    if (mPlaying)
        mPlaying->AddHandler(this);
}

void MorvaneSpectroGramView::DetachElements()
{
    ZView::DetachElements();
    DetachFromElement(mPlaying);
}

void MorvaneSpectroGramView::ElementChanged(ZElement* element)
{
    if (!element || element != mPlaying.get())
        return;
    if (ZSpectrogramDataView* data = GetDataView())
        data->SetPlaying(element->GetDiscrete() == 1);
    Invalidate();
}

// ---------------------------------------------------------------------------
// Pointer

bool MorvaneSpectroGramView::OverClear(const ZPoint& p)
{
    return Within(p, 55, 49, 97, 69);
}

bool MorvaneSpectroGramView::OverPlay(const ZPoint& p)
{
    return Within(p, 107, 49, 149, 69);
}

float MorvaneSpectroGramView::FadeAlpha(std::int64_t elapsed)
{
    const float c = static_cast<float>(elapsed) / static_cast<float>(kFadeMicroseconds);
    return c > 1.0f ? 0.0f : 1.0f - c;
}

bool MorvaneSpectroGramView::FindViewAt(const ZPoint& point, ZView*& found)
{
    // Moves and clicks over the picture come here, not to the data view.
    if (point.x < 0 || point.y < 0 || point.x >= GetWidth() || point.y >= GetHeight())
        return false;
    found = this;
    return true;
}

void MorvaneSpectroGramView::InvalidateTarget()
{
    if (mTarget)
        mTarget->Invalidate();
    Invalidate();
}

void MorvaneSpectroGramView::StopFade()
{
    if (mFadeTimer != 0 && GetWindow())
        GetWindow()->StopTimer(mFadeTimer);
    mFadeTimer = 0;
}

void MorvaneSpectroGramView::MouseMoved(const ZPoint& p, std::uint32_t)
{
    const ZRect b = GetBounds();
    if (Within(p, b.left, b.top, b.right, b.bottom - kScrollBarThickness))
        mShown = true;
    mOverClear = OverClear(p);
    mOverPlay = OverPlay(p);
    InvalidateTarget();
}

void MorvaneSpectroGramView::MouseEntered(const ZPoint&)
{
    StopFade();
    SetTracking(true, false);
    InvalidateTarget();
}

void MorvaneSpectroGramView::MouseLeft()
{
    if (ZWindow* window = GetWindow()) {
        StopFade();
        mFadeTimer = window->StartTimer(kFadeTickMicroseconds);
        mFadeStart = NowMicroseconds();
    } else {
        mShown = mOverClear = mOverPlay = false;
    }
    SetTracking(false, false);
    InvalidateTarget();
}

bool MorvaneSpectroGramView::HandleTimer(std::uint32_t id)
{
    if (mFadeTimer == 0 || id != static_cast<std::uint32_t>(mFadeTimer))
        return false;
    InvalidateTarget();
    return true;
}

void MorvaneSpectroGramView::DetachedFromWindow()
{
    StopFade();
}

void MorvaneSpectroGramView::MouseDown(const ZPoint& p, std::uint32_t)
{
    if (OverClear(p)) {
        if (ZSpectrogramDataView* data = GetDataView())
            data->Clear();
    } else if (OverPlay(p) && mPlaying) {
        mPlaying->SetDiscrete(mPlaying->GetDiscrete() == 0 ? 1 : 0, false);
    }
}

void MorvaneSpectroGramView::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message || message->GetCode() != ZMOUSEDOWN) {
        ZView::HandleZMessage(message);
        return;
    }
    ZPoint p;
    std::uint32_t mods = 0;
    if (!message->FindPoint("ClickPoint", &p))
        ZTHROW(-1, "Couldn't find ClickPoint in Message");
    if (!message->FindUInt32("MouseMods", &mods))
        ZTHROW(-1, "Couldn't find MouseMods in Message");
    if (OverClear(p) || OverPlay(p)) {
        MouseDown(p, mods);
        return;
    }
    if (ZView* sub = FindVisibleSubviewAt(p)) {
        boost::shared_ptr<ZMessage> down(new ZMessage(ZMOUSEDOWN));
        down->AddPoint("ClickPoint", ZPoint{p.x - sub->GetFrame().left, p.y - sub->GetFrame().top});
        down->AddUInt32("MouseMods", mods);
        sub->HandleZMessage(down);
        return;
    }
    MouseDown(p, mods);
}

// ---------------------------------------------------------------------------
// Drawing

std::vector<MorvaneSpectroGramView::ScaleLabel> MorvaneSpectroGramView::ScaleLabels(float maximumFrequency,
                                                                                   float sampleRate, int boundsHeight)
{
    int top, step, divisor;
    const char* unit;
    if (maximumFrequency > 0.0f) {
        top = static_cast<int>(maximumFrequency);
        step = static_cast<int>(maximumFrequency / 5.0f);
        divisor = 1;
        unit = "Hz";
    } else {
        top = static_cast<int>(sampleRate * 0.5f);
        step = top / 5;
        divisor = 1000;
        unit = "KHz";
    }
    const int rowStep = (boundsHeight - kScrollBarThickness) / 5;
    std::vector<ScaleLabel> labels;
    for (int k = 1; k <= 4; ++k) {
        ScaleLabel label;
        label.y = k * rowStep;
        label.textRect = ZRect(5, k * rowStep - 4, 40, k * rowStep + 11);
        label.text = std::to_string((top - k * step) / divisor) + unit;
        labels.push_back(label);
    }
    return labels;
}

float MorvaneSpectroGramView::CurrentAlpha()
{
    if (!mShown)
        return 0.0f;
    if (mFadeTimer == 0)
        return 1.0f;
    const float alpha = FadeAlpha(NowMicroseconds() - mFadeStart);
    if (alpha <= 0.0f) {
        mShown = mOverClear = mOverPlay = false;
        StopFade();
    }
    return alpha;
}

void MorvaneSpectroGramView::DrawOverSubviews(const ZRect&)
{
    ZDrawingContext* context = GetDrawingContext().get();
    if (!context)
        return;
    const ZRect target = mTarget ? mTarget->GetFrame() : GetBounds();
    SetAntialias(false);
    for (const ScaleLabel& label :
         ScaleLabels(mMaximumFrequency, ProcessingSampleRate(GetLooper()), GetBounds().bottom - GetBounds().top)) {
        SetPenWidth(1);
        SetPenColor(ZColor(255, 255, 255, 51));
        DrawLine(target.left, target.top + label.y, target.right - 1, target.top + label.y);
        SetPenColor(ZColor(255, 255, 255, 179));
        DrawString(ZString(label.text.c_str()), label.textRect, 0, 2, 0);
    }
    SetAntialias(true);
    const float alpha = CurrentAlpha();
    if (!mShown)
        return;
    if (mKey)
        context->DrawBitmap(*mKey, ZPoint{345, 15}, alpha);
    if (mOverClear) {
        if (mClearSolid)
            context->DrawBitmap(*mClearSolid, ZPoint{55, 49}, 1.0f);
    } else if (mClearFaint) {
        context->DrawBitmap(*mClearFaint, ZPoint{55, 49}, alpha);
    }
    if (!mPlaying)
        return; // without the element there is no button to offer
    const bool stopped = mPlaying->GetDiscrete() == 0;
    if (mOverPlay) {
        const boost::shared_ptr<ZBitmap>& solid = stopped && mPlaySolid ? mPlaySolid : mPauseSolid;
        if (solid)
            context->DrawBitmap(*solid, ZPoint{107, 49}, 1.0f);
    } else {
        const boost::shared_ptr<ZBitmap>& faint = stopped && mPlayFaint ? mPlayFaint : mPauseFaint;
        if (faint)
            context->DrawBitmap(*faint, ZPoint{107, 49}, alpha);
    }
}

} // namespace osmy
