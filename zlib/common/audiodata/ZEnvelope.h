#pragma once

#include "ZLockedVector.h"
#include "ZObject.h"
#include "ZRange.h"

#include <boost/shared_ptr.hpp>

#include <memory>

namespace osmy {

class ZBuffer;
class ZXMLElement;

struct ZPointF
{
    ZPointF() = default;
    ZPointF(float x, float y) : mX(x), mY(y) {}
    // The float attributes "x" and "y" (0 when absent).
    explicit ZPointF(const boost::shared_ptr<ZXMLElement>& element);
    float mX = 0.0f;
    float mY = 0.0f;
};

// A piecewise-linear curve over 0 .. 1 given by points in ascending x (the
// first at x 0, the last at x 1, neither removable), evaluated through two
// 4096-entry tables, y and its square root, that are rebuilt lazily for the
// segments whose points changed. x is limited to 0 .. 1 everywhere; the root
// of a negative y is 0. One thread at a time.
class ZEnvelope : public ZObject
{
public:
    static constexpr int kTableSize = 4096;

    // Points (0, 0) and (1, 0).
    ZEnvelope();
    // The default points, then each "point" child added in document order.
    explicit ZEnvelope(const boost::shared_ptr<ZXMLElement>& element);
    ZEnvelope(const ZEnvelope& other);
    ~ZEnvelope() override;
    ZEnvelope& operator=(const ZEnvelope&) = delete;

    // Never written to or read from XML except through the constructor: these throw ZException -2.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void Restore(boost::shared_ptr<ZXMLElement> element) override;

    virtual boost::shared_ptr<ZEnvelope> Clone() const;
    // A point at an existing x replaces it; x is limited to 0 .. 1; non-finite values are ignored.
    virtual void AddPoint(const boost::shared_ptr<ZPointF>& point);
    virtual void AddPoint(float x, float y);
    // Only points between the first and the last.
    virtual void DeletePoint(int index);
    virtual int GetPointCount() const;
    // A copy; empty outside 0 .. count - 1.
    virtual boost::shared_ptr<ZPointF> GetPoint(int index) const;
    // The end points keep their x; a point between is kept between its neighbours.
    virtual void MovePoint(int index, float x, float y);
    // Shifts the segment under x so that it passes through (x, y), keeping both ends within 0 .. 1.
    virtual void DragSegment(float x, float y);
    // The nearest point within the radius, or -1.
    virtual int FindPoint(float x, float y, float radius) const;
    // The segment under x when y lies no more than tolerance above its line, or -1.
    virtual int FindSegment(float x, float y, float tolerance) const;
    // Table value at x (linear: y, else its root); exact evaluates the segment's line.
    virtual float Evaluate(float x, bool linear, bool exact);
    // out[k] = table at x0 + (x1 - x0) k / n; skip returns true at once.
    virtual bool Render(ZBuffer& out, float x0, float x1, bool linear, bool skip);
    // out[k] = in[k] * table; always false.
    virtual bool ApplyGain(ZBuffer& out, const ZBuffer& in, float x0, float x1, bool linear, bool skip);
    // out[k] = (1 - g) b[k] + g a[k]; always false.
    virtual bool Crossfade(ZBuffer& out, const ZBuffer& a, const ZBuffer& b, float x0, float x1, bool linear,
                           bool skip);
    // The largest y, never below 0.
    virtual float GetMaxY() const;
    // Brings the tables up to date.
    virtual void Update();

private:
    float LineValue(int segment, float x) const;
    int SegmentUnder(float x) const;
    void MarkDirty(int first, int last);
    void InsertAt(int index, const boost::shared_ptr<ZPointF>& point);
    template <class F> void Walk(int n, float x0, float x1, bool linear, F&& f);

    ZLockedVector<boost::shared_ptr<ZPointF>> mPoints{""};
    bool mDirty = true;
    ZRange mDirtyRange; // point indices: start, count
    std::unique_ptr<ZBuffer> mLinear;
    std::unique_ptr<ZBuffer> mRoot;
};

} // namespace osmy
