/*
 * Implements a breakpoint envelope over x in 0 .. 1, with points kept sorted by x and joined by
 * straight lines; the end points can neither be deleted nor moved in x. Two lookup tables of
 * kTableSize entries hold the line values and their square roots. Every edit of the points records
 * the affected indices through MarkDirty, and Update, which Evaluate and Walk call before reading,
 * refills only the segments in that range. Render, ApplyGain and Crossfade step through a table
 * with Walk, one entry per output sample, while exact evaluation interpolates the points directly.
 */
#include "ZEnvelope.h"

#include "ZBuffer.h"
#include "ZException.h"
#include "ZSemaphore.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cmath>

namespace osmy {

namespace {

float Clamp01(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}

// Negative x and NaN both fail x > 0 and map to entry 0; otherwise the index is x times the table
// size, rounded down and capped, so x 0.5 reads the middle entry.
int TableIndex(float x)
{
    // Entries past the table's end are never read: x 1 reads the last entry.
    if (!(x > 0.0f))
        return 0;
    return std::min(static_cast<int>(static_cast<float>(ZEnvelope::kTableSize) * x), ZEnvelope::kTableSize - 1);
}

float Root(float v)
{
    // Negative values and NaN give 0 rather than NaN.
    return v > 0.0f ? std::sqrt(v) : 0.0f;
}

} // namespace

ZPointF::ZPointF(const boost::shared_ptr<ZXMLElement>& element)
{
    // A null element keeps the point's default coordinates.
    if (element) {
        mX = element->GetFloatAttribute("x");
        mY = element->GetFloatAttribute("y");
    }
}

ZEnvelope::ZEnvelope()
    : ZObject(""), mLinear(new ZBuffer(kTableSize, "ZBuffer")), mRoot(new ZBuffer(kTableSize, "ZBuffer"))
{
    // The envelope starts flat at 0 with points at x 0 and 1, and the dirty range covers both.
    mPoints.PushBack(boost::shared_ptr<ZPointF>(new ZPointF(0.0f, 0.0f)));
    mPoints.PushBack(boost::shared_ptr<ZPointF>(new ZPointF(1.0f, 0.0f)));
    mDirtyRange = ZRange::FromStartLength(0, 2);
}

ZEnvelope::ZEnvelope(const boost::shared_ptr<ZXMLElement>& element) : ZEnvelope()
{
    if (!element)
        return;
    // Point children go through AddPoint, so those at x 0 or 1 replace the default end points and
    // the others are inserted in order; other tags are skipped.
    const int n = element->CountChildren();
    for (int i = 0; i < n; ++i) {
        boost::shared_ptr<ZXMLElement> child = element->GetChild(i);
        if (child && child->IsTag("point"))
            AddPoint(boost::shared_ptr<ZPointF>(new ZPointF(child)));
    }
}

ZEnvelope::ZEnvelope(const ZEnvelope& other) : ZEnvelope()
{
    // The other's points are added over the default pair, replacing its ends where the other has
    // points at x 0 and 1, and the whole list is marked for the table rebuild.
    for (const boost::shared_ptr<ZPointF>& p : other.mPoints.GetItems())
        AddPoint(p->mX, p->mY);
    mDirty = true;
    mDirtyRange = ZRange::FromStartLength(0, GetPointCount());
}

ZEnvelope::~ZEnvelope() = default;

boost::shared_ptr<ZXMLElement> ZEnvelope::ExtractHeader()
{
    // Serialization is not supported: ExtractHeader, ExtractBody and Restore all throw ZException
    // -2.
    throw ZException(-2, ZString("ZEnvelope::ExtractHeader"), ZString("ZEnvelope"), 102);
}

void ZEnvelope::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    throw ZException(-2, ZString("ZEnvelope::ExtractBody"), ZString("ZEnvelope"), 114);
}

void ZEnvelope::Restore(boost::shared_ptr<ZXMLElement>)
{
    throw ZException(-2, ZString("ZEnvelope::Load"), ZString("ZEnvelope"), 121);
}

boost::shared_ptr<ZEnvelope> ZEnvelope::Clone() const
{
    return boost::shared_ptr<ZEnvelope>(new ZEnvelope(*this));
}

void ZEnvelope::InsertAt(int index, const boost::shared_ptr<ZPointF>& point)
{
    ZSemaphoreLocker lock(mPoints.GetLock());
    // There is no bounds check: callers pass an index from 0 to the point count.
    mPoints.GetItems().insert(mPoints.GetItems().begin() + index, point);
}

void ZEnvelope::AddPoint(const boost::shared_ptr<ZPointF>& point)
{
    if (point)
        AddPoint(point->mX, point->mY);
}

void ZEnvelope::AddPoint(float x, float y)
{
    // Non-finite coordinates are dropped; x is clamped to 0 .. 1, while y is kept as given.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    x = Clamp01(x);
    auto& items = mPoints.GetItems();
    const int count = static_cast<int>(items.size());
    int index = count;
    // Example with points at x 0 and 1: adding (0.5, y) inserts at index 1 and marks 0 .. 2, while
    // adding at x 1 replaces index 1. An x beyond every point is appended.
    for (int i = 0; i < count; ++i) {
        if (x == items[i]->mX) {
            ZSemaphoreLocker lock(mPoints.GetLock());
            items[i].reset(new ZPointF(x, y));
            index = i;
            break;
        }
        if (i + 1 < count && items[i]->mX < x && x < items[i + 1]->mX) {
            index = i + 1;
            InsertAt(index, boost::shared_ptr<ZPointF>(new ZPointF(x, y)));
            break;
        }
    }
    if (index == count)
        InsertAt(index, boost::shared_ptr<ZPointF>(new ZPointF(x, y)));
    // For the first point index - 1 is -1; Update clamps it.
    MarkDirty(index - 1, index + 1);
}

void ZEnvelope::DeletePoint(int index)
{
    const int count = GetPointCount();
    // The first and last points are never deleted.
    if (index <= 0 || index >= count - 1)
        return;
    {
        ZSemaphoreLocker lock(mPoints.GetLock());
        mPoints.GetItems().erase(mPoints.GetItems().begin() + index);
    }
    MarkDirty(index - 1, index + 1);
}

int ZEnvelope::GetPointCount() const
{
    return static_cast<int>(mPoints.Size());
}

boost::shared_ptr<ZPointF> ZEnvelope::GetPoint(int index) const
{
    if (index < 0 || index >= GetPointCount())
        return {};
    // A copy is returned, so changes to it do not touch the envelope; out-of-range indices give
    // null.
    return boost::shared_ptr<ZPointF>(new ZPointF(*mPoints.GetItems()[static_cast<std::size_t>(index)]));
}

void ZEnvelope::MovePoint(int index, float x, float y)
{
    const int count = GetPointCount();
    if (index < 0 || index >= count || !std::isfinite(x) || !std::isfinite(y))
        return;
    auto& items = mPoints.GetItems();
    ZPointF& p = *items[static_cast<std::size_t>(index)];
    if (p.mX == x && p.mY == y)
        return;
    p.mY = y;
    // End points keep their x and only change y; interior points have their x held between their
    // neighbours.
    if (index == 0) {
        MarkDirty(0, 1);
    } else if (index == count - 1) {
        MarkDirty(index - 1, index);
    } else {
        p.mX = std::clamp(x, items[index - 1]->mX, items[index + 1]->mX);
        MarkDirty(index - 1, index + 1);
    }
}

void ZEnvelope::DragSegment(float x, float y)
{
    // A segment is dragged when the point lies at most 1 above its line, which includes every
    // point below it.
    const int i = FindSegment(x, y, 1.0f);
    if (i < 0)
        return;
    auto& items = mPoints.GetItems();
    ZPointF& a = *items[i];
    ZPointF& b = *items[i + 1];
    // The offset f moves both ends and is cut so that neither leaves 0 .. 1. Example: ends at 0.2
    // and 0.9, line value 0.4 under x, y 0.6: f 0.2 would lift the right end to 1.1, so f becomes
    // 0.1.
    float f = y - LineValue(i, Clamp01(x));
    if (f > 0.0f) {
        if (a.mY + f > 1.0f)
            f = 1.0f - a.mY;
        if (b.mY + f > 1.0f)
            f = 1.0f - b.mY;
    } else {
        if (a.mY + f < 0.0f)
            f = -a.mY;
        if (b.mY + f < 0.0f)
            f = -b.mY;
    }
    a.mY += f;
    b.mY += f;
    // The neighbouring segments change too, so the marks reach from i - 1 to i + 2 where those
    // points exist.
    const int last = i + 2 < GetPointCount() ? i + 2 : i + 1;
    MarkDirty(std::max(i - 1, 0), last);
}

int ZEnvelope::FindPoint(float x, float y, float radius) const
{
    // best starts at 2, so only points whose squared distance is under 2 are candidates; the
    // radius then decides, giving -1 when the nearest point is too far.
    float best = 2.0f;
    int index = 0;
    const auto& items = mPoints.GetItems();
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const float dx = x - items[i]->mX;
        const float dy = y - items[i]->mY;
        const float d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return radius > std::sqrt(best) ? index : -1;
}

int ZEnvelope::SegmentUnder(float x) const
{
    const auto& items = mPoints.GetItems();
    const int segments = static_cast<int>(items.size()) - 1;
    // The segment is the first whose right point lies beyond x: with points at 0, 0.5 and 1, x 0.5
    // falls in segment 1. A single point gives no segments and -1.
    for (int i = 0; i < segments; ++i)
        if (x < items[i + 1]->mX)
            return i;
    return segments - 1; // x at or beyond the last point: the last segment
}

float ZEnvelope::LineValue(int i, float x) const
{
    const auto& items = mPoints.GetItems();
    const ZPointF& a = *items[i];
    const ZPointF& b = *items[i + 1];
    const float dx = b.mX - a.mX;
    // A zero-width segment gives its left point's y, which avoids a division by zero.
    if (dx == 0.0f)
        return a.mY;
    return a.mY + (x - a.mX) * (b.mY - a.mY) / dx;
}

int ZEnvelope::FindSegment(float x, float y, float tolerance) const
{
    // A NaN x finds no segment.
    if (std::isnan(x))
        return -1;
    const float cx = Clamp01(x);
    const int i = SegmentUnder(cx);
    if (i < 0)
        return -1;
    return y - LineValue(i, cx) <= tolerance ? i : -1;
}

float ZEnvelope::Evaluate(float x, bool linear, bool exact)
{
    if (std::isnan(x))
        x = 0.0f;
    x = Clamp01(x);
    // Exact evaluation interpolates the points and takes the root on demand; otherwise the tables
    // are refreshed and read at the entry for x.
    if (exact) {
        const int i = SegmentUnder(x);
        if (i < 0)
            return 0.0f;
        const float v = LineValue(i, x);
        return linear ? v : Root(v);
    }
    Update();
    const int j = TableIndex(x);
    return (linear ? mLinear : mRoot)->GetData()[j];
}

// Calls f(k, value) for n samples stepping evenly through a table from x0 towards x1. Example: x0
// 0, x1 1 and n half the table size give a step of 2, reading every other entry; an x1 below x0
// walks backwards.
template <class F> void ZEnvelope::Walk(int n, float x0, float x1, bool linear, F&& f)
{
    // Update runs even when n is 0.
    Update();
    if (n <= 0)
        return;
    if (std::isnan(x0))
        x0 = 0.0f;
    if (std::isnan(x1))
        x1 = 0.0f;
    x0 = Clamp01(x0);
    x1 = Clamp01(x1);
    const float* table = (linear ? mLinear : mRoot)->GetData();
    float e = static_cast<float>(kTableSize) * x0;
    const float step = (x1 - x0) * static_cast<float>(kTableSize) / static_cast<float>(n);
    for (int k = 0; k < n; ++k) {
        // The running position is rounded down and held inside the table.
        const int j = std::clamp(static_cast<int>(e), 0, kTableSize - 1);
        f(k, table[j]);
        e += step;
    }
}

bool ZEnvelope::Render(ZBuffer& out, float x0, float x1, bool linear, bool skip)
{
    // Skipping returns true and leaves the output as it was; otherwise each output sample is set
    // to the envelope's gain.
    if (skip)
        return true;
    float* o = out.GetData();
    Walk(static_cast<int>(out.GetLength()), x0, x1, linear, [o](int k, float g) { o[k] = g; });
    return true;
}

bool ZEnvelope::ApplyGain(ZBuffer& out, const ZBuffer& in, float x0, float x1, bool linear, bool skip)
{
    // ApplyGain and Crossfade return false whether or not they skip.
    if (skip)
        return false;
    float* o = out.GetData();
    const float* s = in.GetData();
    const int n = static_cast<int>(std::min(out.GetLength(), in.GetLength()));
    // The walk spans the whole output, as the buffer's length says; only the samples the input holds are written.
    Walk(static_cast<int>(out.GetLength()), x0, x1, linear, [&](int k, float g) {
        if (k < n)
            o[k] = s[k] * g;
    });
    return false;
}

bool ZEnvelope::Crossfade(ZBuffer& out, const ZBuffer& a, const ZBuffer& b, float x0, float x1, bool linear,
                          bool skip)
{
    if (skip)
        return false;
    float* o = out.GetData();
    const float* pa = a.GetData();
    const float* pb = b.GetData();
    // Samples beyond the shortest buffer are not written.
    const int n = static_cast<int>(std::min({out.GetLength(), a.GetLength(), b.GetLength()}));
    // The gain weights a and its complement weights b, so a gain rising from 0 to 1 fades from b
    // to a.
    Walk(static_cast<int>(out.GetLength()), x0, x1, linear, [&](int k, float g) {
        if (k < n)
            o[k] = (1.0f - g) * pb[k] + g * pa[k];
    });
    return false;
}

float ZEnvelope::GetMaxY() const
{
    // The maximum starts at 0, so the result is never negative.
    float m = 0.0f;
    for (const boost::shared_ptr<ZPointF>& p : mPoints.GetItems())
        m = std::max(m, p->mY);
    return m;
}

void ZEnvelope::MarkDirty(int first, int last)
{
    // The marks cover first .. last inclusive and join any pending range: MarkDirty(-1, 1) after
    // AddPoint at index 0 records start -1, length 3.
    ZRange range = ZRange::FromStartLength(first, std::max(last + 1 - first, 0));
    if (mDirty)
        range = *mDirtyRange.Union(range);
    mDirtyRange = range;
    mDirty = true;
}

void ZEnvelope::Update()
{
    if (!mDirty)
        return;
    const auto& items = mPoints.GetItems();
    const int count = static_cast<int>(items.size());
    if (mDirtyRange.GetLength() > 0) {
        // Indices may be stale after insertions and removals: keep them inside the list.
        const int64_t first = std::clamp<int64_t>(mDirtyRange.GetStart(), 0, std::max(count - 1, 0));
        // last is the final point index to touch, and the loop fills segment i .. i + 1 for each i
        // from first up to it.
        const int64_t last = std::min<int64_t>(mDirtyRange.GetEnd() - 1, count - 1);
        float* lin = mLinear->GetData();
        float* root = mRoot->GetData();
        for (int64_t i = first; i < last; ++i) {
            const ZPointF& a = *items[static_cast<std::size_t>(i)];
            const ZPointF& b = *items[static_cast<std::size_t>(i + 1)];
            // Each segment fills entries from its left x up to, not including, its right x: a
            // segment from x 0 to 0.5 fills the first half of the table. x 1 maps to the table
            // size, one past the end, and is never written.
            const int j0 = std::clamp(static_cast<int>(kTableSize * Clamp01(a.mX)), 0, kTableSize);
            const int j1 = std::clamp(static_cast<int>(kTableSize * Clamp01(b.mX)), 0, kTableSize);
            // Segments narrower than one entry are skipped.
            if (j1 <= j0)
                continue;
            const float step = (b.mY - a.mY) / static_cast<float>(j1 - j0);
            float v = a.mY;
            for (int j = j0; j < j1; ++j) {
                lin[j] = v;
                root[j] = Root(v);
                v += step;
            }
        }
    }
    // Clearing the range and the flag makes later reads skip the rebuild until the next edit.
    mDirtyRange = ZRange::FromStartLength(0, 0);
    mDirty = false;
}

} // namespace osmy
