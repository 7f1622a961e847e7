/*
 * Provides a slider control that maps an element's value onto a track, and a discrete variant that
 * maps a choice index instead. Attributes, skin bitmaps and colours read at construction set the
 * thumb size, orientation and look. UpdateTrackLength and UpdateRange rerun after attach, resize
 * or element changes, because Position, GetThumbRect and TrackTo all scale by mTrackLength and by
 * the span from mMin to mMax. A mouse down fixes a grab offset and starts tracking. Moves and the
 * final release turn the pointer position back into a value written to the element, and drawing
 * reads it back through GetValue.
 */
#include "ZSlider.h"

#include "ZBitmap.h"
#include "ZDrawingContext.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZWindow.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace osmy {

namespace {

// Modifier bit that makes a press do nothing and a release reset the element to its default.
constexpr std::uint32_t kSliderAltBit = 8;

boost::shared_ptr<ZBitmap> LoadSkin(const boost::shared_ptr<ZXMLElement>& child, ZApp* app)
{
    const char* id = child->GetAttribute("id");
    // A missing "id" attribute gives the bitmap an empty name.
    return boost::shared_ptr<ZBitmap>(new ZBitmap(ZString(id ? id : ""), app));
}

} // namespace

// ---------------------------------------------------------------------------
// ZSlider

ZSlider::ZSlider(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZControl(element, looper)
{
    if (element) {
        mThumbSize = element->GetIntAttribute("thumbsize");
        mThumbHeight = element->GetIntAttribute("thumbheight");
        mThumbRange = element->GetIntAttribute("thumbrange");
        // One mark per pixel at most: a larger count draws the same lines again.
        mScaleMarks = std::min(element->GetIntAttribute("numberscalemarks"), kMaxScaleMarks);
        mDrawScaleText = element->GetBoolAttribute("drawscaletext");
        if (element->AttributeEquals("orient", "vertical"))
            mVertical = true;
        const int count = element->CountChildren();
        for (int i = 0; i < count; ++i) {
            boost::shared_ptr<ZXMLElement> child = element->GetChild(i);
            if (!child)
                continue;
            const char* type = child->GetAttribute("type");
            if (!type)
                continue;
            if (child->IsTag("bitmap")) {
                if (std::strcmp(type, "background") == 0)
                    mBackground = LoadSkin(child, GetApp());
                else if (std::strcmp(type, "thumb") == 0)
                    mThumb = LoadSkin(child, GetApp());
                else if (std::strcmp(type, "thumb_disabled") == 0)
                    mDisabledThumb = LoadSkin(child, GetApp());
            } else if (child->IsTag("color")) {
                if (std::strcmp(type, "enabledtrail") == 0) {
                    // Only an enabled trail colour turns trails on; a disabled trail colour given
                    // alone is never drawn.
                    mEnabledTrail.reset(new ZColor(child));
                    mHasTrail = true;
                } else if (std::strcmp(type, "disabledtrail") == 0) {
                    mDisabledTrail.reset(new ZColor(child));
                }
            }
        }
    }
    // While this constructor runs, virtual calls resolve to ZSlider's own versions even in a
    // ZDiscreteSlider, so a derived slider's overrides take no part here.
    ZSlider::ElementAttached();
}

ZSlider::~ZSlider() = default;

bool ZSlider::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZSliderClass") == 0)
        return true;
    return ZControl::IsKindOf(className);
}

boost::shared_ptr<ZXMLElement> ZSlider::ExtractHeader()
{
    boost::shared_ptr<ZXMLElement> element = ZControl::ExtractHeader();
    if (element) {
        element->SetIntAttribute("thumbsize", mThumbSize);
        element->SetIntAttribute("thumbheight", mThumbHeight);
        element->SetAttribute("orient", mVertical ? "vertical" : "horizontal");
    }
    return element;
}

void ZSlider::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    if (!element)
        return;
    const std::pair<const char*, const boost::shared_ptr<ZBitmap>*> skins[] = {
        {"background", &mBackground}, {"thumb", &mThumb}, {"thumb_disabled", &mDisabledThumb}};
    // Each loaded skin becomes a "bitmap" child holding its type and resource name, as the
    // constructor reads them; an absent skin writes nothing.
    for (const auto& [type, bitmap] : skins) {
        if (!*bitmap)
            continue;
        auto child = boost::shared_ptr<ZXMLElement>(new ZXMLElement("bitmap"));
        child->SetAttribute("type", type);
        child->SetStringAttribute("id", (*bitmap)->GetResourceName());
        element->WriteChild(child, 0);
    }
    ZControl::ExtractBody(element);
}

bool ZSlider::ElementEnabled()
{
    boost::shared_ptr<ZElement> element = GetElement();
    // No element counts as disabled, which blocks mouse and wheel input.
    return element && element->IsEnabled();
}

void ZSlider::UpdateRange()
{
    // Without an element, the previous mMin and mMax stay.
    if (boost::shared_ptr<ZElement> element = GetElement()) {
        mMin = element->Min();
        mMax = element->Max();
    }
}

void ZSlider::UpdateTrackLength()
{
    // An explicit "thumbrange" wins; otherwise one thumb size is taken off each end. Example:
    // width 120 and thumbsize 10 give 100.
    if (mThumbRange > 0)
        mTrackLength = mThumbRange;
    else
        mTrackLength = (mVertical ? GetHeight() : GetWidth()) - 2 * mThumbSize;
}

void ZSlider::ElementAttached()
{
    ZControl::ElementAttached();
    UpdateTrackLength();
    UpdateRange();
    Invalidate();
}

void ZSlider::ElementChanged(ZElement* element)
{
    if (element == nullptr || element != GetElement().get())
        return;
    UpdateTrackLength();
    UpdateRange();
    Invalidate();
}

void ZSlider::SizeChanged()
{
    UpdateTrackLength();
    UpdateRange();
    Invalidate();
}

float ZSlider::Position()
{
    const float v = GetValue();
    // Gives the value's fraction between mMin and mMax, inverted when vertical so the maximum sits
    // at the top. Example with mMin 0, mMax 10 and a range of 10: value 2.5 gives 0.25
    // horizontally and 0.75 vertically. A zero range makes the quotient infinite or NaN, reported
    // as 0.
    const float p = mVertical ? (mMax - v) / GetRange() : (v - mMin) / GetRange();
    return std::isfinite(p) ? p : 0.0f;
}

ZRect ZSlider::GetThumbRect()
{
    const int width = mThumb ? mThumb->GetWidth() : mThumbSize;
    const int height = mThumb ? mThumb->GetHeight() : mThumbSize;
    // Example: a track of 100 and a position of 0.25 put the thumb's near edge at 25.
    const int a = static_cast<int>(Position() * static_cast<float>(mTrackLength));
    if (mVertical)
        return ZRect(0, a, width, a + height);
    return ZRect(a, 0, a + width, height);
}

void ZSlider::WriteValue(float value)
{
    boost::shared_ptr<ZElement> element = GetElement();
    if (!element || !std::isfinite(value))
        return;
    element->SetZFloat(value, false);
}

void ZSlider::TrackTo(const ZPoint& point, std::uint32_t)
{
    // An empty track or range has no value to give.
    if (mTrackLength <= 0 || !(GetRange() > 0.0f))
        return;
    // The grab offset is subtracted so that the grabbed point of the thumb stays under the
    // pointer. Example, horizontal: x 60, offset 5, track 100, range 10 and mMin 0 give 5.5.
    const float g = static_cast<float>(GetGrabOffset());
    const float length = static_cast<float>(mTrackLength);
    float v;
    if (mVertical) {
        const float fraction = (static_cast<float>(point.y) - g) / length;
        // Vertical tracks count down from mMax, matching Position.
        v = mMax - fraction * GetRange();
    } else {
        v = (static_cast<float>(point.x) - g) * GetRange() / length + mMin;
    }
    // Clamping holds drags past either end at the limit.
    WriteValue(std::clamp(v, mMin, mMax));
}

void ZSlider::MouseDown(const ZPoint& point, std::uint32_t modifiers)
{
    if (!ElementEnabled() || (modifiers & kSliderAltBit))
        return;
    ZRect thumb = GetThumbRect();
    // Points on the edges count as inside the thumb.
    const bool onThumb = point.x >= thumb.left && point.x <= thumb.right && point.y >= thumb.top &&
                         point.y <= thumb.bottom;
    // A press off the thumb grabs its middle, so the thumb jumps to sit centred under the pointer.
    if (mVertical)
        mGrabOffset = onThumb ? point.y - thumb.top : (thumb.bottom - thumb.top) / 2;
    else
        mGrabOffset = onThumb ? point.x - thumb.left : (thumb.right - thumb.left) / 2;
    BeginTracking();
    // The press itself already moves the value.
    TrackTo(point, modifiers);
}

void ZSlider::MouseMoved(const ZPoint& point, std::uint32_t modifiers)
{
    if (ElementEnabled() && IsTracking())
        TrackTo(point, modifiers);
}

void ZSlider::MouseUp(const ZPoint& point, std::uint32_t modifiers)
{
    boost::shared_ptr<ZElement> element = GetElement();
    if (!element || !element->IsEnabled())
        return; // the base still ends a gesture begun while enabled
    if (modifiers & kSliderAltBit)
        element->SetZFloat(element->GetZFloatDefault(), false);
    else if (GetWindow() && GetWindow()->IsCaptureView(this))
        TrackTo(point, modifiers);
    EndTracking();
}

void ZSlider::MouseWheel(const ZPoint& point, std::uint32_t modifiers, std::uint16_t axis, std::int32_t delta)
{
    if (ElementEnabled())
        NudgeByWheel(point, modifiers, axis, delta);
}

void ZSlider::Draw(const ZRect& update)
{
    // The thumb is drawn last, over the track and the marks.
    DrawTrack(update);
    DrawScaleMarks();
    DrawThumb();
}

void ZSlider::DrawTrack(const ZRect& update)
{
    const int w = GetWidth();
    const int h = GetHeight();
    const int ts = mThumbSize;
    const bool enabled = ElementEnabled();
    if (mBackground) {
        // The background skin is centred along the track's length.
        if (mVertical)
            DrawBitmapAt(mBackground.get(), 0, h / 2 - mBackground->GetHeight() / 2);
        else
            DrawBitmapAt(mBackground.get(), w / 2 - mBackground->GetWidth() / 2, 0);
        return;
    }
    if (mVertical) {
        SetPenColor(ZColor(100, 100, 100, enabled ? 255 : 64));
        // The vertical line runs down the middle, inset by half a thumb at each end.
        DrawLine(w / 2, ts / 2, w / 2, (update.bottom - update.top) - ts / 2);
        return;
    }
    // The horizontal groove is a dark line with a lighter line one pixel below, both fainter when
    // disabled.
    SetPenColor(ZColor(100, 100, 100, enabled ? 128 : 64));
    DrawLine(ts / 2, h / 2, w - ts / 2, h / 2);
    SetPenColor(ZColor(200, 200, 200, enabled ? 128 : 10));
    DrawLine(ts / 2, h / 2 + 1, w - ts / 2, h / 2 + 1);
}

void ZSlider::DrawScaleMarks()
{
    const int n = mScaleMarks;
    if (n <= 0)
        return;
    const int w = GetWidth();
    const int h = GetHeight();
    const int ts = mThumbSize;
    for (int i = 0; i < n; ++i) {
        // A single mark sits at the track's start.
        if (mVertical) {
            // Marks are spread over the size less one thumb, with integer spacing. Example: width
            // 110, thumb 10 and 5 marks give a spacing of 25, at x 5, 30, 55, 80 and 105.
            const int y = (n > 1 ? i * ((h - ts) / (n - 1)) : 0) + ts / 2;
            SetPenColor(ZColor(100, 100, 100, 255));
            // Marks fill the half of the view past the track line: the right half when vertical,
            // the lower half when horizontal.
            DrawLine(w / 2 + 1, y, w, y);
        } else {
            const int x = (n > 1 ? i * ((w - ts) / (n - 1)) : 0) + ts / 2;
            SetPenColor(ZColor(100, 100, 100, 128));
            DrawLine(x, h / 2 + 2, x, h);
            SetPenColor(ZColor(200, 200, 200, 128));
            DrawLine(x + 1, h / 2 + 2, x + 1, h);
        }
    }
}

void ZSlider::DrawThumb()
{
    boost::shared_ptr<ZDrawingContext> context = GetDrawingContext();
    if (!GetElement() || !context)
        return;
    const int w = GetWidth();
    const int h = GetHeight();
    const int ts = mThumbSize;
    const bool enabled = ElementEnabled();
    if (mThumb) {
        ZRect r = GetThumbRect();
        if (mHasTrail && mVertical) {
            const boost::shared_ptr<ZColor>& trail = enabled ? mEnabledTrail : mDisabledTrail;
            if (trail) {
                // The trail runs up to the thumb's middle from the track's bottom end. That end is
                // inset by half the height left around mThumbRange when a background is drawn, and
                // by half a thumb otherwise.
                const int b = mBackground ? h - (h - mThumbRange) / 2 : h - ts / 2;
                SetPenWidth(3);
                SetPenColor(*trail);
                DrawLine(w / 2, b, w / 2, r.top + ts / 2);
                SetPenWidth(1);
            }
        }
        // Without a disabled thumb the thumb itself stands in, so it never vanishes.
        ZBitmap* thumb = (!enabled && mDisabledThumb) ? mDisabledThumb.get() : mThumb.get();
        DrawBitmapAt(thumb, r.left, r.top);
        return;
    }
    ZGraphicsStateScope state(context, 0);
    context->SetAntialias(true);
    const ZColor ink(0, 0, 0, enabled ? 255 : 64);
    context->SetFillColor(ink);
    context->SetPenColor(ink);
    context->ResetPath();
    // The vector thumb's centre is offset by one thumb size: a track of 100, position 0.25 and
    // thumb 10 give 35.
    const int c = static_cast<int>(Position() * static_cast<float>(mTrackLength)) + ts;
    const int half = ts / 2;
    if (mVertical) {
        // The triangle points right when vertical and down when horizontal, reaching half a thumb
        // around its centre.
        context->PathLine(ZPoint(w / 2 + half, c), ZPoint(w / 2 - half, c - half));
        context->PathLine(ZPoint(w / 2 - half, c - half), ZPoint(w / 2 - half, c + half));
        context->PathLine(ZPoint(w / 2 - half, c + half), ZPoint(w / 2 + half, c));
    } else {
        context->PathLine(ZPoint(c - half, h / 2 - half), ZPoint(c + half, h / 2 - half));
        context->PathLine(ZPoint(c + half, h / 2 - half), ZPoint(c, h / 2 + half));
        context->PathLine(ZPoint(c, h / 2 + half), ZPoint(c - half, h / 2 - half));
    }
    context->FillPath();
    context->ResetPath();
}

// ---------------------------------------------------------------------------
// ZDiscreteSlider

ZDiscreteSlider::ZDiscreteSlider(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZSlider(element, looper)
{
    if (!element)
        return;
    // The same "thumbheight" attribute also sets the base's mThumbHeight; here it places the drawn
    // track line.
    mTrackLineHeight = element->GetIntAttribute("thumbheight");
    if (auto light = element->FindFirstChild("lightcolor"))
        mLightColor = ZColor(light);
    if (auto dark = element->FindFirstChild("darkcolor"))
        mDarkColor = ZColor(dark);
}

ZDiscreteSlider::~ZDiscreteSlider() = default;

bool ZDiscreteSlider::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZDiscreteSliderClass") == 0)
        return true;
    return ZSlider::IsKindOf(className);
}

boost::shared_ptr<ZXMLElement> ZDiscreteSlider::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZDiscreteSlider::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZDiscreteSlider::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    // These two messages recompute the length and range and redraw here, instead of going to the
    // base.
    if (message && (message->GetCode() == ZELEMENTCHANGED || message->GetCode() == ZATTACHEDTOELEMENT)) {
        UpdateTrackLength();
        UpdateRange();
        Invalidate();
        return;
    }
    ZSlider::HandleZMessage(message);
}

void ZDiscreteSlider::ElementAttached()
{
    ZSlider::ElementAttached();
}

float ZDiscreteSlider::GetValue()
{
    boost::shared_ptr<ZElement> element = GetElement();
    // The value is the element's discrete index; no element reads as 0.
    return element ? static_cast<float>(element->GetDiscrete()) : 0.0f;
}

void ZDiscreteSlider::SetValue(float value)
{
    WriteIndex(value);
}

void ZDiscreteSlider::WriteIndex(float value)
{
    boost::shared_ptr<ZElement> element = GetElement();
    if (!element || !std::isfinite(value))
        return;
    // The cast truncates toward zero, so 2.9 stores index 2.
    element->SetDiscrete(static_cast<int>(value), false);
}

void ZDiscreteSlider::UpdateRange()
{
    if (boost::shared_ptr<ZElement> element = GetElement()) {
        mMin = 0.0f;
        // The range covers indices 0 to count minus 1: four choices give 0 to 3, and a single
        // choice gives a zero range that TrackTo refuses.
        mMax = static_cast<float>(element->CountDiscreteValues() - 1);
    }
}

void ZDiscreteSlider::TrackTo(const ZPoint& point, std::uint32_t)
{
    if (mTrackLength <= 0 || !(GetRange() > 0.0f))
        return;
    const float g = static_cast<float>(GetGrabOffset());
    const float length = static_cast<float>(mTrackLength);
    // Example: x 55, offset 5, track 100 and four choices (range 3) give 1.5, stored as index 1.
    float v = mVertical ? (1.0f - (static_cast<float>(point.y) - g) / length) * GetRange()
                        : (static_cast<float>(point.x) - g) * GetRange() / length;
    WriteIndex(std::clamp(v + mMin, mMin, mMax));
    // Redrawn at once, since the labels' highlight depends on the index.
    Invalidate();
}

void ZDiscreteSlider::MouseUp(const ZPoint& point, std::uint32_t modifiers)
{
    boost::shared_ptr<ZElement> element = GetElement();
    if (!element || !element->IsEnabled())
        return;
    if (modifiers & kSliderAltBit)
        element->SetDiscrete(element->GetDiscreteDefault(), false);
    else if (GetWindow() && GetWindow()->IsCaptureView(this))
        TrackTo(point, modifiers);
    EndTracking();
}

void ZDiscreteSlider::MouseWheel(const ZPoint&, std::uint32_t, std::uint16_t axis, std::int32_t delta)
{
    if (!ElementEnabled())
        return;
    float v = GetValue();
    // Axis 1 adds delta. Other axes subtract delta on horizontal sliders only and leave vertical
    // ones unchanged.
    if (axis == 1)
        v += static_cast<float>(delta);
    else if (!mVertical)
        v -= static_cast<float>(delta);
    // std::clamp needs its upper bound to be no lower than its lower bound. Taking the larger
    // keeps that true when there are no choices and mMax is -1.
    WriteIndex(std::clamp(v, mMin, std::max(mMin, mMax)));
}

void ZDiscreteSlider::DrawTrack(const ZRect&)
{
    boost::shared_ptr<ZElement> element = GetElement();
    // Vertical or disabled discrete sliders draw no labels, line or ticks. Past this check the
    // element is non-null, since ElementEnabled requires it.
    if (mVertical || !ElementEnabled())
        return;
    const int n = element->CountDiscreteValues();
    const int w = GetWidth();
    const int h = GetHeight();
    const int ts = mThumbSize;
    const int th = mTrackLineHeight;
    // A single choice sits at the track's start.
    const int step = n > 1 ? (w - 2 * ts) / (n - 1) : 0;
    const int current = static_cast<int>(GetValue());
    for (int i = 0; i < n; ++i) {
        boost::shared_ptr<ZString> name = element->GetDiscreteString(i);
        const ZString text = name ? *name : ZString("");
        const int tw = static_cast<int>(GetTextWidth(text));
        const int tht = static_cast<int>(GetTextHeight(text));
        // Each label is centred on its stop with 3 pixels of padding along the bottom edge, and
        // the current choice is drawn in the light colour.
        const int left = ts + i * step - (tw + 3) / 2;
        SetPenColor(i == current ? mLightColor : mDarkColor);
        DrawString(text, ZRect(left, h - tht - 1, left + tw + 3, h - 1), 0, 0, 0);
    }
    SetPenWidth(2);
    SetPenColor(ZColor(182, 182, 182, 255));
    // A grey 2-pixel line is drawn just below the track centre, then a tick at each stop reaching
    // 2 pixels either side, then the dark track line on top.
    DrawLine(ts, th / 2 + 1, w + 1 - ts, th / 2 + 1);
    SetPenColor(mDarkColor);
    for (int i = 0; i < n; ++i)
        DrawLine(ts + i * step, th / 2 - 2, ts + i * step, th / 2 + 2);
    DrawLine(ts, th / 2, w - ts, th / 2);
    SetPenWidth(1);
}

} // namespace osmy
