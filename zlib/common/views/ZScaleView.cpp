/*
 * Draws labelled value scales, engraved rules and a magnifying container. LeftRightSpanScale finds
 * its range element by name when the document changes. Marks spaces the ticks down the height and
 * labels them from the range's maximum down to its minimum. Draw paints each label with a two-row
 * tick on the sides TicksLeft and TicksRight allow, which VertScale limits to one. HorizTicks
 * spaces full-width rules the same way, and ZScaleView paints its content and subviews through a
 * clip from ContentClip under a translate, scale, translate transform.
 */
#include "ZScaleView.h"

#include "ZDocument.h"
#include "ZDrawingContext.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cstring>

namespace osmy {

namespace {

// The two rows of an engraved tick: a dark line with a light line beneath it.
const ZColor kDark(0, 0, 0, 117);
const ZColor kLight(255, 255, 255, 28);

} // namespace

LeftRightSpanScale::LeftRightSpanScale(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZView(element, looper)
{
    if (!element)
        return;
    if (element->HasAttribute("numticks"))
        mTickCount = element->GetIntAttribute("numticks");
    if (element->HasAttribute("ticklen"))
        mTickLength = element->GetIntAttribute("ticklen");
    if (const char* name = element->GetAttribute("rangeelement"))
        mRangeElementName = name;
}

LeftRightSpanScale::~LeftRightSpanScale() = default;

void LeftRightSpanScale::DocumentChanged()
{
    ZDocument* document = GetDocument();
    // With no document or no name, and on a failed lookup, the element found earlier is kept.
    if (document == nullptr || mRangeElementName.empty())
        return;
    boost::shared_ptr<ZElement> found;
    if (document->FindElement(mRangeElementName.c_str(), found) && found)
        mRangeElement = found;
}

std::vector<ZScaleMark> LeftRightSpanScale::Marks() const
{
    std::vector<ZScaleMark> marks;
    // One tick has no spacing: it is drawn as none, like a count of 0.
    if (!mRangeElement || mRangeElement->GetType() != ZFLOAT || mTickCount < 2)
        return marks;
    // Integer spacing leaves the remainder below the last tick, and the end ticks move one pixel
    // inward. A height of 100 with 4 ticks gives y values of 1, 33, 66 and 98. A range of 0 to 10
    // then gives labels 10, 6, 3 and 0, since the cast truncates.
    const int n = mTickCount;
    const int s = GetHeight() / (n - 1);
    const double d = (static_cast<double>(mRangeElement->Max()) - mRangeElement->Min()) / (n - 1);
    for (int i = 0; i < n; ++i) {
        int y = i * s;
        if (i == 0)
            y += 1;
        if (i == n - 1)
            y -= 1;
        const double value = mRangeElement->Max() - i * d;
        marks.push_back({y, std::to_string(static_cast<long long>(value))});
    }
    return marks;
}

void LeftRightSpanScale::Draw(const ZRect&)
{
    const std::vector<ZScaleMark> marks = Marks();
    if (marks.empty())
        return;
    const int W = GetWidth();
    const int t = mTickLength;
    SetPenWidth(1);
    // Labels span the space between the tick areas on the sides that have them.
    const int left = TicksLeft() ? t + 1 : 1;
    const int right = TicksRight() ? W - t - 1 : W - 1;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const int y = marks[i].y;
        const ZString label(marks[i].label.c_str());
        const int h = static_cast<int>(GetTextHeight(label));
        // The label box sits roughly centred on its tick, but the first label hangs below its tick
        // and the last sits above it. A 12-high first label at y 1 spans 0 to 13 instead of -6 to
        // 7.
        int top = y - (h + 1) / 2 - 1;
        int bottom = y - (h + 1) / 2 + h;
        if (i == 0) {
            top += (h + 1) / 2;
            bottom += (h + 1) / 2;
        } else if (i + 1 == marks.size()) {
            top -= (h + 1) / 2;
            bottom -= (h + 1) / 2;
        }
        SetPenColor(ZColor(51, 51, 51, 255));
        DrawString(label, ZRect(left, top, right, bottom), 0, 0, 0);
        // Row 0 is dark at y and row 1 is light at y + 1; right-side ticks run from the right edge
        // inward.
        for (int row = 0; row < 2; ++row) {
            SetPenColor(row == 0 ? kDark : kLight);
            if (TicksLeft())
                DrawLine(0, y + row, t, y + row);
            if (TicksRight())
                DrawLine(W - 1, y + row, W - t - 1, y + row);
        }
    }
}

// ---------------------------------------------------------------------------

VertScale::VertScale(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : LeftRightSpanScale(element, looper)
{
    // Only an exact "right" puts ticks on the right; no element or any other value keeps them on
    // the left.
    mTicksLeft = !(element && element->AttributeEquals("tickposition", "right"));
}

VertScale::~VertScale() = default;

// ---------------------------------------------------------------------------

HorizTicks::HorizTicks(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZView(element, looper)
{
    if (element && element->HasAttribute("numticks"))
        mTickCount = element->GetIntAttribute("numticks");
}

HorizTicks::~HorizTicks() = default;

std::vector<int> HorizTicks::Rules() const
{
    std::vector<int> rules;
    if (mTickCount < 2)
        return rules;
    const int n = mTickCount;
    const int s = GetHeight() / (n - 1);
    for (int i = 0; i < n; ++i) {
        int y = i * s;
        if (i == 0)
            y += 1;
        if (i == n - 1)
            y -= 1;
        rules.push_back(y);
    }
    return rules;
}

void HorizTicks::Draw(const ZRect&)
{
    const std::vector<int> rules = Rules();
    if (rules.empty())
        return;
    SetPenWidth(1);
    SetAntialias(false);
    const int W = GetWidth();
    for (int y : rules) {
        SetPenColor(mDark);
        DrawLine(0, y, W, y);
        SetPenColor(mLight);
        DrawLine(0, y + 1, W, y + 1);
    }
}

// ---------------------------------------------------------------------------

ZScaleView::ZScaleView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZView(element, looper) {}

ZScaleView::~ZScaleView() = default;

bool ZScaleView::IsKindOf(const char* className) const
{
    if (className != nullptr && std::strcmp(className, "ZScaleViewClass") == 0)
        return true;
    return ZView::IsKindOf(className);
}

boost::shared_ptr<ZXMLElement> ZScaleView::ExtractHeader()
{
    ZTHROW(ZException::kNotImplemented, "Implement ExtractHeader\n");
}

void ZScaleView::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(ZException::kNotImplemented, "Implement ExtractBody\n");
}

bool ZScaleView::ContentClip(const ZRect& u, ZRect& r) const
{
    const ZRect f = GetFrame();
    const ZRect b = GetBounds();
    // Touching edges count as meeting.
    if (u.left > f.right || f.left > u.right || u.top > f.bottom || f.top > u.bottom)
        return false;
    // Intersect in parent coordinates, move into bounds coordinates, clamp to the bounds, grow one
    // pixel up and left, then divide the size by each positive scale. Frame (10,10,110,60), bounds
    // (0,0,100,50), update (0,0,40,40) and scale 2 give (10,10,40,40), then (0,0,30,30), then
    // (-1,-1,30,30), and finally (-1,-1,14,14).
    r = ZRect(std::max(u.left, f.left), std::max(u.top, f.top), std::min(u.right, f.right), std::min(u.bottom, f.bottom));
    r = ZRect(r.left - f.left + b.left, r.top - f.top + b.top, r.right - f.left + b.left, r.bottom - f.top + b.top);
    r = ZRect(std::max(r.left, b.left), std::max(r.top, b.top), std::min(r.right, b.right), std::min(r.bottom, b.bottom));
    r = ZRect(r.left - 1, r.top - 1, r.right, r.bottom);
    const float sx = GetHorizontalScale();
    const float sy = GetVerticalScale();
    // A zero or negative scale leaves that side unscaled.
    if (sx > 0.0f)
        r.right = r.left + static_cast<int>((r.right - r.left) / sx);
    if (sy > 0.0f)
        r.bottom = r.top + static_cast<int>((r.bottom - r.top) / sy);
    return true;
}

void ZScaleView::Paint(const ZRect& update)
{
    boost::shared_ptr<ZDrawingContext> context = GetDrawingContext();
    ZRect r;
    if (!IsVisible() || !context || !ContentClip(update, r))
        return;
    const ZRect f = GetFrame();
    const ZRect b = GetBounds();
    ZGraphicsStateScope state(context, 0);
    // This order puts content point (b.left, b.top) on the frame's top-left and makes each content
    // unit the scale factor in pixels.
    context->Translate(f.left, f.top);
    context->Scale(GetHorizontalScale(), GetVerticalScale());
    context->Translate(-b.left, -b.top);
    context->SetClipRect(r);
    if (GetDrawsBackground())
        DrawBackground(r);
    Draw(r);
    // Subviews paint under the same transform and clip, so they are magnified too.
    for (int i = 0, n = CountSubviews(); i < n; ++i) {
        boost::shared_ptr<ZView> child;
        if (GetSubview(i, child) && child)
            child->Paint(r);
    }
    DrawOverSubviews(r);
}

} // namespace osmy
