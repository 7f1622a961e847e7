#pragma once

#include "ZPoint.h"
#include "ZRect.h"

#include <boost/shared_ptr.hpp>

#include <vector>

typedef struct _cairo cairo_t;

namespace osmy {

struct ZPathPoint {
    float x = 0;
    float y = 0;
};

// Retained geometry of figures made of lines and circular arcs, replayed into a
// cairo context when it is stroked, filled or used as a clip. Consecutive parts
// of one figure are joined by a straight line, as GDI+ paths join them; angles
// are degrees, clockwise from the positive x axis (y grows downwards).
class ZPathGeometry
{
public:
    void AddLine(float x1, float y1, float x2, float y2);
    void AddLines(const ZPathPoint* points, int count);
    void AddArc(float cx, float cy, float radius, float startAngle, float sweepAngle);
    // A closed figure of its own.
    void AddRectangle(float x, float y, float width, float height);
    // The next part begins a new figure; CloseFigure also closes the current one.
    void StartFigure();
    void CloseFigure();
    // connect: the other's first figure continues the current open figure.
    void Append(const ZPathGeometry& other, bool connect);
    void Reset();

    bool IsEmpty() const { return mFigures.empty(); }
    int CountFigures() const { return static_cast<int>(mFigures.size()); }
    bool IsFigureClosed(int figure) const;
    // The end of the last part added; false when the path is empty.
    bool GetLastPoint(ZPathPoint& point) const;
    // First and last point of a figure; false when out of range.
    bool GetFigureEnds(int figure, ZPathPoint& first, ZPathPoint& last) const;

    // Adds the figures to the context's current path in its user space. Parts
    // with coordinates that are not finite are left out.
    void Replay(cairo_t* cr) const;

private:
    struct Part {
        enum Kind { kLine, kArc } kind = kLine;
        // Line: (a, b) to (c, d). Arc: centre (a, b), radius c, start d, sweep e.
        float a = 0, b = 0, c = 0, d = 0, e = 0;
        ZPathPoint First() const;
        ZPathPoint Last() const;
    };
    struct Figure {
        std::vector<Part> parts;
        bool closed = false;
    };

    Figure& OpenFigure();

    std::vector<Figure> mFigures;
    bool mStartNew = true;
};

// A path of lines and arcs that also tracks where it started, where it is and
// how many segments its own line operations and appends added, so that paths
// built piece by piece can be joined and closed.
class ZPath
{
public:
    ZPath();
    virtual ~ZPath();

    virtual ZPathGeometry* GetPathHandle() { return &mPath; }
    const ZPathGeometry* GetPathHandle() const { return &mPath; }
    // Closes the current figure and starts a new one with a zero-length line at the point.
    virtual void MoveTo(const ZPoint& point);
    // A line from the path's last point (the point itself when empty).
    virtual void LineTo(const ZPoint& point);
    virtual void AddLine(const ZPoint& from, const ZPoint& to);
    virtual void AddLines(const ZPoint* points, int count);
    virtual void AddArc(const ZPoint& centre, int radius, int startAngle, int sweepAngle);
    virtual void AppendPath(const boost::shared_ptr<ZPath>& other);
    virtual void AppendPath(const ZPath* other);
    // The rectangle mirrored in the x axis: y runs from -bottom to -top.
    virtual void AddRect(const ZRect& rect);
    virtual void LineToInt(const ZPoint& point);
    virtual void LineToFloat(float x, float y);
    virtual float GetStartX() const { return mStartX; }
    virtual float GetStartY() const { return mStartY; }
    virtual float GetCurrentX() const { return mCurrentX; }
    virtual float GetCurrentY() const { return mCurrentY; }
    virtual int GetSegmentCount() const { return mSegmentCount; }
    // Empties the geometry and the count; start and current point stay.
    virtual void Reset();
    // A line back to the start point, then closes the figure; nothing on an empty path.
    virtual void Close();

private:
    ZPathGeometry mPath;
    float mStartX = 0;
    float mStartY = 0;
    float mCurrentX = 0;
    float mCurrentY = 0;
    int mSegmentCount = 0;
};

} // namespace osmy
