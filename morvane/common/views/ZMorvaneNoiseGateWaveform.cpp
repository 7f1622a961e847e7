/*
 * Keeps a scrolling level history per channel and draws it under a draggable threshold band, with
 * a play/pause button shown on hover. Each change of a monitor element is pushed into that
 * channel's delay ring by HandleZMessage. A history timer started in AttachedToWindow reads the
 * ring back into a buffer and strokes it into an off-screen bitmap, which Draw then copies in. The
 * threshold element sets the band's height, and dragging either edge of the band writes the
 * threshold back. Entering the view shows the button; leaving starts a fade timer, Draw turns the
 * elapsed time into alpha and hides the button once alpha reaches zero.
 */
#include "ZMorvaneNoiseGateWaveform.h"

#include "MorvaneViewSupport.h"
#include "ZBitmap.h"
#include "ZBuffer.h"
#include "ZDelayBuffer.h"
#include "ZElement.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZWindow.h"

#include <algorithm>
#include <cmath>

namespace osmy {

ZMorvaneNoiseGateWaveform::ZMorvaneNoiseGateWaveform(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZView(element, looper)
{
    LoadTypedBitmaps(element, looper,
                     {{"background", &mBackground},
                      {"highlight", &mHighlight},
                      {"pausefaint", &mPauseFaint},
                      {"pausesolid", &mPauseSolid},
                      {"playfaint", &mPlayFaint},
                      {"playsolid", &mPlaySolid}});
    // At least one sample wide, so the rings and buffers are never empty even before layout gives
    // the view a width.
    const unsigned width = static_cast<unsigned>(std::max(1, GetWidth()));
    for (int c = 0; c < 2; ++c) {
        // Each channel gets a ring holding one level per pixel column, and a buffer of the same
        // length that RedrawHistory reads the ring into.
        mRings[c].reset(CreateZDelayBuffer(width));
        mBuffers[c].reset(new ZBuffer(width, "NoiseGateWaveformHistory"));
    }
}

ZMorvaneNoiseGateWaveform::~ZMorvaneNoiseGateWaveform()
{
    // Qualified so this class's detach runs, not a derived one. DetachedFromWindow zeroes the
    // timer ids, so a view that is already detached stops nothing here.
    ZMorvaneNoiseGateWaveform::DetachElements();
    if (ZWindow* window = GetWindow()) {
        if (mHistoryTimer != 0)
            window->StopTimer(mHistoryTimer);
        if (mFadeTimer != 0)
            window->StopTimer(mFadeTimer);
    }
}

boost::shared_ptr<ZXMLElement> ZMorvaneNoiseGateWaveform::ExtractHeader()
{
    ThrowNoExtractHeader();
}

void ZMorvaneNoiseGateWaveform::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ThrowNoExtractBody();
}

// ---------------------------------------------------------------------------
// Maths

int ZMorvaneNoiseGateWaveform::ThresholdHalfHeight(float decibels, int height)
{
    // A non-finite threshold is drawn as -60 dB, which gives a band of zero height.
    const float t = std::isfinite(decibels) ? decibels : -60.0f;
    // 0 dB maps to the whole usable half-height, and each 20 dB down divides it by ten. With
    // height 108 the usable half is (108 - 8) / 2 = 50, so -20 dB gives amplitude 100 and 50 * 100
    // / 1000 = 5 pixels.
    const float amplitude = static_cast<float>(std::pow(10.0f, (t + 60.0f) / 20.0f));
    return static_cast<int>(static_cast<float>((height - 8) / 2) * (amplitude / 1000.0f));
}

float ZMorvaneNoiseGateWaveform::ThresholdForDistance(int distance, int height)
{
    const int half = (height - 8) / 2;
    if (half <= 0)
        return -INFINITY;
    // Inverse of ThresholdHalfHeight, with integer division before the log. Height 108 and
    // distance 5 give 5 * 1000 / 50 = 100, and log10 100 = 2, so -20 dB. A zero distance gives
    // -infinity and a negative one gives NaN; MouseMoved drops both.
    return 20.0f * std::log10(static_cast<float>(distance * 1000 / half)) - 60.0f;
}

float ZMorvaneNoiseGateWaveform::FadeAlpha(std::int64_t elapsed)
{
    // The fade is linear: 375000 us in gives alpha 0.5, and anything at or past kFadeMicroseconds
    // gives 0.
    const float f = static_cast<float>(elapsed) / static_cast<float>(kFadeMicroseconds);
    return f > 1.0f ? 0.0f : 1.0f - f;
}

ZRect ZMorvaneNoiseGateWaveform::GetThresholdBand()
{
    // A missing or non-float threshold counts as 0 dB, which draws the full-height band.
    const float t = mThreshold && mThreshold->GetType() == ZFLOAT ? mThreshold->GetZFloat() : 0.0f;
    const int h = GetHeight();
    const int c = ThresholdHalfHeight(t, h);
    // The band is centred vertically and inset 2 pixels at the left and 3 at the right, matching
    // the lines that Draw strokes.
    return ZRect(2, h / 2 - c, GetWidth() - 3, h / 2 + c);
}

// ---------------------------------------------------------------------------
// Binding and window

void ZMorvaneNoiseGateWaveform::DocumentChanged()
{
    // Without a document there is nothing to look up, and the current bindings are kept.
    if (!GetDocument())
        return;
    // Old handlers are dropped first, so a rebind never leaves this view registered twice or on
    // stale elements.
    DetachElements();
    mThreshold = FindDocumentElement(this, "NoiseGateThreshold");
    if (mThreshold)
        mThreshold->AddHandler(this);
    // This element is only read in Draw, so no handler is added for it.
    mChannelView = FindDocumentElement(this, "NoiseGateWaveformChannelView");
    for (int c = 0; c < 2; ++c) {
        // The monitor elements are named NoiseGateMonitor0 and NoiseGateMonitor1.
        mMonitors[c] = FindDocumentElement(this, ("NoiseGateMonitor" + std::to_string(c)).c_str());
        if (mMonitors[c])
            mMonitors[c]->AddHandler(this);
    }
}

void ZMorvaneNoiseGateWaveform::DetachElements()
{
    ZView::DetachElements();
    // Removes the three handlers that DocumentChanged added; mChannelView never had one.
    DetachFromElement(mThreshold);
    DetachFromElement(mMonitors[0]);
    DetachFromElement(mMonitors[1]);
}

void ZMorvaneNoiseGateWaveform::AttachedToWindow()
{
    ZWindow* window = GetWindow();
    if (!window)
        return;
    // Attaching again replaces the running history timer rather than starting a second one.
    if (mHistoryTimer != 0)
        window->StopTimer(mHistoryTimer);
    mHistoryTimer = window->StartTimer(kHistoryMicroseconds);
    // The bitmaps are made once, at the view's size when it is first attached; later attaches keep
    // them.
    for (auto& bitmap : mHistory)
        if (!bitmap)
            bitmap.reset(new ZBitmap(GetWidth(), GetHeight(), window->GetDrawingContext(), 0, false));
}

void ZMorvaneNoiseGateWaveform::DetachedFromWindow()
{
    if (ZWindow* window = GetWindow()) {
        if (mHistoryTimer != 0)
            window->StopTimer(mHistoryTimer);
        if (mFadeTimer != 0)
            window->StopTimer(mFadeTimer);
    }
    // Zeroed even when there is no window, so the destructor and StopFade never stop these ids
    // again.
    mHistoryTimer = 0;
    mFadeTimer = 0;
}

void ZMorvaneNoiseGateWaveform::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    std::int32_t id = 0;
    // Only element-change messages that carry an id are handled here; everything else falls
    // through to ZView.
    if (message && message->GetCode() == ZELEMENTCHANGED && message->FindInt32("elementid", &id)) {
        for (int c = 0; c < 2; ++c)
            if (mMonitors[c] && mMonitors[c]->GetElementId() == static_cast<std::uint32_t>(id)) {
                // Each monitor notice pushes one sample, so the history advances per notice, not
                // per timer tick. A non-float monitor still consumes the message without pushing
                // anything.
                if (mMonitors[c]->GetType() == ZFLOAT)
                    mRings[c]->Push(mMonitors[c]->GetZFloat());
                return;
            }
        if (mThreshold && mThreshold->GetElementId() == static_cast<std::uint32_t>(id)) {
            // The band is recomputed from the element at draw time, so a repaint is all that is
            // needed.
            Invalidate();
            return;
        }
    }
    ZView::HandleZMessage(message);
}

bool ZMorvaneNoiseGateWaveform::HandleTimer(std::uint32_t id)
{
    // Any other timer id, the fade timer included, gets false.
    if (mHistoryTimer == 0 || id != static_cast<std::uint32_t>(mHistoryTimer))
        return false;
    // While the view is hidden or paused, the bitmap is left as it was, which freezes the picture;
    // the rings keep filling from HandleZMessage.
    if (!IsVisible() || !mPlaying)
        return false;
    RedrawHistory();
    Invalidate();
    return true;
}

void ZMorvaneNoiseGateWaveform::RedrawHistory()
{
    const int width = GetWidth();
    const int h = GetHeight() / 2;
    for (int c = 0; c < 2; ++c) {
        ZBitmap* bitmap = mHistory[c].get();
        if (!bitmap || bitmap->GetWidth() <= 0)
            continue;
        if (bitmap->LockPixels(false)) {
            // Cleared to transparent so that columns from the previous pass do not remain.
            bitmap->FillPixels(ZColor(0, 0, 0, 0));
            bitmap->UnlockPixels();
        }
        // Copies n samples out of the ring, with n capped at both the view width and the buffer
        // length.
        const unsigned n = std::min<unsigned>(static_cast<unsigned>(width), mBuffers[c]->GetLength());
        mRings[c]->ReadDelayed(mBuffers[c].get(), 0, n);
        const float* levels = mBuffers[c]->GetData();
        bitmap->SetAntialias(false);
        bitmap->SetPenColor(ZColor(50, 126, 236, 255));
        bitmap->SetPenWidth(1.0f);
        bitmap->ResetPath();
        for (unsigned i = 0; i < n; ++i) {
            // Levels are clamped to 0..1 and non-finite ones count as silence. Each level becomes
            // a vertical line centred on the middle row: in a view 100 high, h is 50, so level 0.5
            // draws column i from y 25 to 75.
            const float level = std::isfinite(levels[i]) ? std::clamp(levels[i], 0.0f, 1.0f) : 0.0f;
            const int t = static_cast<int>(level * static_cast<float>(h));
            bitmap->PathLine(ZPoint{static_cast<int>(i), h - t}, ZPoint{static_cast<int>(i), h + t});
        }
        bitmap->StrokePath();
        bitmap->SetAntialias(true);
    }
}

// ---------------------------------------------------------------------------
// Mouse

bool ZMorvaneNoiseGateWaveform::OverButton(const ZPoint& p) const
{
    // Hit box of the button bitmaps drawn at (9, 57), with edges included.
    return p.y >= 57 && p.y <= 77 && p.x >= 9 && p.x <= 51;
}

void ZMorvaneNoiseGateWaveform::StopFade()
{
    if (mFadeTimer != 0 && GetWindow())
        GetWindow()->StopTimer(mFadeTimer);
    mFadeTimer = 0;
}

void ZMorvaneNoiseGateWaveform::MouseEntered(const ZPoint&)
{
    // The id goes with the timer, so a later leave starts a fresh fade.
    StopFade();
    mShown = true;
    SetTracking(true, false);
    Invalidate();
}

void ZMorvaneNoiseGateWaveform::MouseLeft()
{
    if (ZWindow* window = GetWindow()) {
        // Any running fade is stopped before the new one starts, so only one fade timer exists;
        // Draw measures alpha from mFadeStart.
        StopFade();
        mFadeTimer = window->StartTimer(kFadeTickMicroseconds);
        mFadeStart = NowMicroseconds();
    } else {
        // With no window there is no timer to fade by, so the button is hidden at once.
        mShown = false;
        mOverButton = false;
    }
    SetTracking(false, false);
    Invalidate();
}

void ZMorvaneNoiseGateWaveform::MouseDown(const ZPoint& point, std::uint32_t)
{
    // The button toggles on press; history redrawing stops while mPlaying is false.
    if (OverButton(point))
        mPlaying = !mPlaying;
    const ZRect band = GetThresholdBand();
    // A drag starts only when the press lands exactly on the row of the top or bottom line; the
    // top line is checked first.
    if (point.y == band.top)
        mDraggingUpper = true;
    else if (point.y == band.bottom)
        mDraggingLower = true;
    if (IsDragging())
        SetTracking(true, true);
    Invalidate();
}

void ZMorvaneNoiseGateWaveform::MouseUp(const ZPoint&, std::uint32_t)
{
    const bool wasDragging = IsDragging();
    mDraggingUpper = false;
    mDraggingLower = false;
    if (wasDragging || IsTracking())
        SetTracking(false, true);
}

void ZMorvaneNoiseGateWaveform::MouseMoved(const ZPoint& point, std::uint32_t)
{
    mOverButton = OverButton(point);
    if (IsDragging()) {
        const int h = GetHeight();
        // Distance is measured from the middle row toward the dragged line, so dragging either
        // line outward raises the threshold.
        const int d = mDraggingUpper ? h / 2 - point.y : point.y - h / 2;
        const float t = ThresholdForDistance(d, h);
        // Non-finite values, and values outside the element's own Min..Max, are dropped and the
        // threshold stays where it was.
        if (mThreshold && mThreshold->GetType() == ZFLOAT && std::isfinite(t) && t >= mThreshold->Min() &&
            t <= mThreshold->Max())
            mThreshold->SetZFloat(t, false);
    }
    Invalidate();
}

// ---------------------------------------------------------------------------
// Drawing

void ZMorvaneNoiseGateWaveform::Draw(const ZRect&)
{
    if (mBackground)
        DrawBitmap(mBackground, ZPoint{0, 0});
    const ZRect bounds = GetBounds();
    const int wb = bounds.right - bounds.left;
    const int hb = bounds.bottom - bounds.top;
    // Channel view 0 or 1 shows that channel and 2 shows both; without the element the value is -1
    // and no history is drawn.
    const int shown = mChannelView ? mChannelView->GetDiscrete() : -1;
    for (int c = 0; c < 2; ++c)
        if (mHistory[c] && (shown == c || shown == 2))
            DrawBitmapRect(mHistory[c].get(), 0, 0, wb - 1, hb, 1, 0, wb - 2, hb);
    // The dark band and its two white lines go over the history, and then the highlight bitmap
    // goes over everything.
    const ZRect band = GetThresholdBand();
    SetBrushColor(ZColor(0, 0, 0, 128));
    FillRect(band.left, band.top, band.right, band.bottom);
    SetAntialias(false);
    SetPenWidth(1);
    SetPenColor(ZColor(255, 255, 255, 255));
    DrawLine(2, band.top, GetWidth() - 3, band.top);
    DrawLine(2, band.bottom, GetWidth() - 3, band.bottom);
    SetAntialias(true);
    if (mHighlight)
        DrawBitmap(mHighlight, ZPoint{0, 0});
    if (!mShown)
        return;
    float alpha = 1.0f;
    // Only a running fade dims the button. When alpha reaches zero, Draw itself ends the fade and
    // hides the button.
    if (mFadeTimer != 0) {
        alpha = FadeAlpha(NowMicroseconds() - mFadeStart);
        if (alpha <= 0.0f) {
            mShown = false;
            mOverButton = false;
            StopFade();
            return;
        }
    }
    ZDrawingContext* context = GetDrawingContext().get();
    if (!context)
        return;
    // Away from the button the faint image is drawn with the fade's alpha; over it the solid image
    // is drawn at full alpha. Either one shows pause while playing and play while paused.
    if (!mOverButton) {
        const boost::shared_ptr<ZBitmap>& faint = mPlaying ? mPauseFaint : mPlayFaint;
        if (faint)
            context->DrawBitmap(*faint, ZPoint{9, 57}, alpha);
    } else {
        const boost::shared_ptr<ZBitmap>& solid = mPlaying ? mPauseSolid : mPlaySolid;
        if (solid)
            context->DrawBitmap(*solid, ZPoint{9, 57}, 1.0f);
    }
}

} // namespace osmy
