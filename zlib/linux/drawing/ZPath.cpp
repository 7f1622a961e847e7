/*
 * Stores path geometry as figures of line and arc parts and turns it into cairo path operations on
 * demand. ZPathGeometry keeps the figures and a start-new flag: OpenFigure begins a figure when
 * that flag is set or the last figure is closed, and StartFigure and CloseFigure set the flag.
 * Replay walks the figures and joins consecutive parts with straight lines. ZPath wraps one
 * geometry in integer-point calls and also tracks a start point, a current point and a segment
 * count. Only LineToFloat, LineToInt and AppendPath update that tracking, and Close and AppendPath
 * read it back.
 */
#include "ZPath.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace osmy {

namespace {

constexpr double kPathPi = 3.14159265358979323846;

double Radians(double degrees)
{
    return degrees * kPathPi / 180.0;
}

bool Finite(float v)
{
    return std::isfinite(v);
}

} // namespace

ZPathPoint ZPathGeometry::Part::First() const
{
    // An arc's first point lies on the circle at the start angle; for example, centre (10, 10),
    // radius 5 and start 90 give (10, 15), since y grows downwards.
    if (kind == kLine)
        return {a, b};
    const double angle = Radians(d);
    return {static_cast<float>(a + c * std::cos(angle)), static_cast<float>(b + c * std::sin(angle))};
}

ZPathPoint ZPathGeometry::Part::Last() const
{
    if (kind == kLine)
        return {c, d};
    // The end angle is start plus sweep, worked out in double before conversion.
    const double angle = Radians(static_cast<double>(d) + e);
    return {static_cast<float>(a + c * std::cos(angle)), static_cast<float>(b + c * std::sin(angle))};
}

ZPathGeometry::Figure& ZPathGeometry::OpenFigure()
{
    // A closed last figure is never extended, so parts added after CloseFigure always start a new
    // figure even without StartFigure.
    if (mStartNew || mFigures.empty() || mFigures.back().closed) {
        mFigures.emplace_back();
        mStartNew = false;
    }
    return mFigures.back();
}

void ZPathGeometry::AddLine(float x1, float y1, float x2, float y2)
{
    Part part;
    part.kind = Part::kLine;
    part.a = x1;
    part.b = y1;
    part.c = x2;
    part.d = y2;
    OpenFigure().parts.push_back(part);
}

void ZPathGeometry::AddLines(const ZPathPoint* points, int count)
{
    if (!points || count <= 0)
        return;
    // One point gives a zero-length line, so the figure still has a position; n points give n - 1
    // lines.
    if (count == 1) {
        AddLine(points[0].x, points[0].y, points[0].x, points[0].y);
        return;
    }
    for (int i = 1; i < count; ++i)
        AddLine(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
}

void ZPathGeometry::AddArc(float cx, float cy, float radius, float startAngle, float sweepAngle)
{
    Part part;
    part.kind = Part::kArc;
    part.a = cx;
    part.b = cy;
    part.c = radius;
    part.d = startAngle;
    // GDI+ draws at most one full turn.
    part.e = std::clamp(sweepAngle, -360.0f, 360.0f);
    OpenFigure().parts.push_back(part);
}

void ZPathGeometry::AddRectangle(float x, float y, float width, float height)
{
    StartFigure();
    const ZPathPoint corners[5] = {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}, {x, y}};
    AddLines(corners, 5);
    CloseFigure();
}

void ZPathGeometry::StartFigure()
{
    mStartNew = true;
}

void ZPathGeometry::CloseFigure()
{
    // When a new figure is already pending, the last figure is left open, so a second CloseFigure
    // in a row closes nothing more.
    if (!mFigures.empty() && !mStartNew)
        mFigures.back().closed = true;
    mStartNew = true;
}

void ZPathGeometry::Append(const ZPathGeometry& other, bool connect)
{
    // Appending the path to itself goes through a copy, because pushing figures onto mFigures
    // while iterating other.mFigures would invalidate the loop.
    if (&other == this) {
        const ZPathGeometry copy(other);
        Append(copy, connect);
        return;
    }
    for (std::size_t i = 0; i < other.mFigures.size(); ++i) {
        const Figure& figure = other.mFigures[i];
        // Only the first appended figure can merge, and only into a figure that is still open and
        // not waiting for a new start; it takes on that figure's closed flag.
        if (i == 0 && connect && !mStartNew && !mFigures.empty() && !mFigures.back().closed) {
            Figure& current = mFigures.back();
            current.parts.insert(current.parts.end(), figure.parts.begin(), figure.parts.end());
            current.closed = figure.closed;
        } else {
            mFigures.push_back(figure);
        }
    }
    if (!other.mFigures.empty())
        mStartNew = other.mStartNew || mFigures.back().closed;
}

void ZPathGeometry::Reset()
{
    mFigures.clear();
    mStartNew = true;
}

bool ZPathGeometry::IsFigureClosed(int figure) const
{
    return figure >= 0 && figure < CountFigures() && mFigures[static_cast<std::size_t>(figure)].closed;
}

bool ZPathGeometry::GetLastPoint(ZPathPoint& point) const
{
    // Walks backwards past figures that have no parts.
    for (auto it = mFigures.rbegin(); it != mFigures.rend(); ++it) {
        if (!it->parts.empty()) {
            point = it->parts.back().Last();
            return true;
        }
    }
    return false;
}

bool ZPathGeometry::GetFigureEnds(int figure, ZPathPoint& first, ZPathPoint& last) const
{
    if (figure < 0 || figure >= CountFigures())
        return false;
    const Figure& f = mFigures[static_cast<std::size_t>(figure)];
    if (f.parts.empty())
        return false;
    first = f.parts.front().First();
    last = f.parts.back().Last();
    return true;
}

void ZPathGeometry::Replay(cairo_t* cr) const
{
    if (!cr)
        return;
    for (const Figure& figure : mFigures) {
        bool started = false;
        for (const Part& part : figure.parts) {
            // Any non-finite field drops the whole part, including the join to it, so the next
            // part joins straight to the previous one.
            if (!Finite(part.a) || !Finite(part.b) || !Finite(part.c) || !Finite(part.d) || !Finite(part.e))
                continue;
            const ZPathPoint first = part.First();
            // The first drawable part of a figure moves to its first point; later parts draw a
            // connecting line from the previous end.
            if (started)
                cairo_line_to(cr, first.x, first.y);
            else
                cairo_move_to(cr, first.x, first.y);
            started = true;
            if (part.kind == Part::kLine) {
                cairo_line_to(cr, part.c, part.d);
            } else if (part.c > 0 && part.e != 0) {
                const double start = Radians(part.d);
                const double end = Radians(static_cast<double>(part.d) + part.e);
                // Positive sweeps run with increasing angle (clockwise when y points down) and
                // negative sweeps against it.
                if (part.e > 0)
                    cairo_arc(cr, part.a, part.b, part.c, start, end);
                else
                    cairo_arc_negative(cr, part.a, part.b, part.c, start, end);
            }
        }
        if (started && figure.closed)
            cairo_close_path(cr);
    }
}

ZPath::ZPath() = default;

ZPath::~ZPath() = default;

void ZPath::MoveTo(const ZPoint& point)
{
    // Closes the current figure before starting the next one.
    mPath.CloseFigure();
    mPath.StartFigure();
    const float x = static_cast<float>(point.x);
    const float y = static_cast<float>(point.y);
    // The zero-length line gives the new figure its starting position, so a later LineTo starts
    // from here.
    mPath.AddLine(x, y, x, y);
}

void ZPath::LineTo(const ZPoint& point)
{
    const float x = static_cast<float>(point.x);
    const float y = static_cast<float>(point.y);
    ZPathPoint last{x, y};
    // When the path is empty, last keeps the target, which gives a zero-length line.
    mPath.GetLastPoint(last);
    mPath.AddLine(last.x, last.y, x, y);
}

void ZPath::AddLine(const ZPoint& from, const ZPoint& to)
{
    mPath.AddLine(static_cast<float>(from.x), static_cast<float>(from.y), static_cast<float>(to.x),
                  static_cast<float>(to.y));
}

void ZPath::AddLines(const ZPoint* points, int count)
{
    if (!points || count <= 0)
        return;
    std::vector<ZPathPoint> floats(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        floats[static_cast<std::size_t>(i)] = {static_cast<float>(points[i].x), static_cast<float>(points[i].y)};
    mPath.AddLines(floats.data(), count);
}

void ZPath::AddArc(const ZPoint& centre, int radius, int startAngle, int sweepAngle)
{
    mPath.AddArc(static_cast<float>(centre.x), static_cast<float>(centre.y), static_cast<float>(radius),
                 static_cast<float>(startAngle), static_cast<float>(sweepAngle));
}

void ZPath::AppendPath(const boost::shared_ptr<ZPath>& other)
{
    AppendPath(other.get());
}

void ZPath::AppendPath(const ZPath* other)
{
    if (!other)
        return;
    // Copied first: the other may be this path.
    const ZPath source(*other);
    // A path that already has counted segments is joined to the other's start by a line, which
    // adds one more segment; otherwise this path takes the other's start point.
    if (mSegmentCount > 0) {
        LineToFloat(source.mStartX, source.mStartY);
    } else {
        mStartX = source.mStartX;
        mStartY = source.mStartY;
    }
    mPath.Append(source.mPath, true);
    mCurrentX = source.mCurrentX;
    mCurrentY = source.mCurrentY;
    // The count grows by the other's segments only, on top of the joining segment counted by
    // LineToFloat.
    mSegmentCount += source.mSegmentCount;
}

void ZPath::AddRect(const ZRect& rect)
{
    mPath.AddRectangle(static_cast<float>(rect.left), -static_cast<float>(rect.bottom),
                       static_cast<float>(rect.right) - static_cast<float>(rect.left),
                       static_cast<float>(rect.bottom) - static_cast<float>(rect.top));
}

void ZPath::LineToInt(const ZPoint& point)
{
    const float x = static_cast<float>(point.x);
    const float y = static_cast<float>(point.y);
    ZPathPoint last;
    if (!mPath.GetLastPoint(last))
        mPath.AddLine(x, y, x, y);
    else
        mPath.AddLine(std::trunc(last.x), std::trunc(last.y), x, y);
    ++mSegmentCount;
}

void ZPath::LineToFloat(float x, float y)
{
    // The first counted segment is a zero-length line that also sets the start and current point.
    if (mSegmentCount <= 0) {
        mStartX = mCurrentX = x;
        mStartY = mCurrentY = y;
        mPath.AddLine(x, y, x, y);
    } else {
        mPath.AddLine(mCurrentX, mCurrentY, x, y);
    }
    ++mSegmentCount;
    mCurrentX = x;
    mCurrentY = y;
}

void ZPath::Reset()
{
    mPath.Reset();
    mSegmentCount = 0;
}

void ZPath::Close()
{
    ZPathPoint last;
    if (!mPath.GetLastPoint(last))
        return;
    // The closing line goes to the tracked start point, which need not be the figure's first point
    // if the path was built with MoveTo or AddLine.
    mPath.AddLine(last.x, last.y, mStartX, mStartY);
    mPath.CloseFigure();
}

} // namespace osmy
