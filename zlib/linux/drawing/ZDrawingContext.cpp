/*
 * Draws lines, shapes, text and bitmaps onto a cairo context that the object holds one reference
 * to. Each drawing call first checks Ready, which lets a subclass prepare its target, then builds
 * a cairo path under a half-pixel shift so that integer coordinates fall on pixel centres, and
 * strokes or fills it with the pen, brush and font state kept on the object. Saved states are
 * tracked by ids in a stack attached to the cairo context as user data, so a restore can unwind
 * every newer cairo save in order. Scope classes attach a context for the length of a block, and
 * undo that at its end.
 */
#include "ZDrawingContext.h"

#include "ZWindow.h"

#include "ZBitmap.h"
#include "ZFont.h"
#include "ZRegion.h"
#include "ZShading.h"
#include "ZTextLayout.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace osmy {

namespace {

// Used for full-circle arcs and for converting degrees to radians in Rotate.
constexpr double kPi = 3.14159265358979323846;

// Ids of the states saved on one cairo context, oldest first; kept with the
// cairo context, since saves live in its own stack.
struct ZStateStack {
    // SaveState pushes one id for each cairo_save it makes; RestoreState removes its id and
    // everything after it, making one cairo_restore per removed id.
    std::vector<std::uint64_t> ids;
};

// Only its address serves as the key; cairo finds user data by the key's address, not by its
// contents.
const cairo_user_data_key_t kStateStackKey = {};

// Destroy callback that cairo calls when the context is destroyed or this user data is replaced.
void DeleteStateStack(void* data)
{
    delete static_cast<ZStateStack*>(data);
}

// Returns null when no stack is attached and create is false, or when attaching fails; in that
// case cairo did not take the new stack, so it is freed here.
ZStateStack* GetStateStack(cairo_t* cr, bool create)
{
    auto* stack = static_cast<ZStateStack*>(cairo_get_user_data(cr, &kStateStackKey));
    if (!stack && create) {
        stack = new ZStateStack;
        if (cairo_set_user_data(cr, &kStateStackKey, stack, DeleteStateStack) != CAIRO_STATUS_SUCCESS) {
            delete stack;
            stack = nullptr;
        }
    }
    return stack;
}

// The increment is atomic, so ids handed out by concurrent saves do not collide.
std::atomic<std::uint64_t> gNextStateId{1};

// Inverting a copy leaves the caller's matrix untouched; a matrix that inverts to infinities or
// NaNs counts as not invertible.
bool Invertible(const cairo_matrix_t& matrix)
{
    cairo_matrix_t copy = matrix;
    return cairo_matrix_invert(&copy) == CAIRO_STATUS_SUCCESS && std::isfinite(copy.xx) &&
           std::isfinite(copy.yy) && std::isfinite(copy.xy) && std::isfinite(copy.yx) && std::isfinite(copy.x0) &&
           std::isfinite(copy.y0);
}

} // namespace

ZDrawingContext::ZSavedGraphicsState::~ZSavedGraphicsState() = default;

ZDrawingContext::ZDrawingContext() = default;

// Goes through SetGraphics so that only this object's reference to the cairo context is dropped.
ZDrawingContext::~ZDrawingContext()
{
    SetGraphics(nullptr);
}

// BeforeDrawing runs first so a subclass can make its target ready (ZBitmap copies in pending
// pixels); a null or errored context refuses all drawing.
bool ZDrawingContext::Ready() const
{
    BeforeDrawing();
    return mGraphics && cairo_status(mGraphics) == CAIRO_STATUS_SUCCESS;
}

// The half-pixel shift is added to the device translation, so with an identity transform a line at
// y = 3 covers row 3 exactly instead of half of rows 2 and 3. cairo stores the path in device
// space, so restoring the matrix afterwards keeps the shifted path while the stroke width uses the
// unshifted matrix.
template <typename Build> void ZDrawingContext::WithPixelCentres(Build build)
{
    cairo_matrix_t saved;
    cairo_get_matrix(mGraphics, &saved);
    cairo_matrix_t centred = saved;
    centred.x0 += 0.5;
    centred.y0 += 0.5;
    cairo_set_matrix(mGraphics, &centred);
    build();
    cairo_set_matrix(mGraphics, &saved);
}

// ZColor channels run 0–255 and cairo takes 0.0–1.0; for example 128 becomes about 0.502.
void ZDrawingContext::SetSourceColor(const ZColor& color)
{
    cairo_set_source_rgba(mGraphics, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
                          color.alpha / 255.0);
}

void ZDrawingContext::ApplyPen()
{
    SetSourceColor(mPenDrawColor);
    double width = mPenWidth;
    // Device length of one user unit along each axis.
    cairo_matrix_t m;
    cairo_get_matrix(mGraphics, &m);
    // Each value is the device length of one user unit along an axis; the smaller one decides the
    // minimum width. With a scale of 2, a 0.3 pen and anti-aliasing off, 0.3 × 2 = 0.6 < 1, so the
    // width becomes 0.5 user units, one device pixel.
    const double unitX = std::hypot(m.xx, m.yx);
    const double unitY = std::hypot(m.xy, m.yy);
    const double unit = std::min(unitX, unitY);
    // Without anti-aliasing GDI+ never draws a line thinner than one pixel;
    // a zero-width pen is such a line too.
    if (unit > 0 && (width <= 0 || (cairo_get_antialias(mGraphics) == CAIRO_ANTIALIAS_NONE && width * unit < 1.0)))
        width = 1.0 / unit;
    // Covers a zero or degenerate transform, where unit is 0 and the width could not be derived.
    if (!(width > 0) || !std::isfinite(width))
        width = 1.0;
    cairo_set_line_width(mGraphics, width);
    // A pen with only one round end gets butt caps here; StrokeCurrentPath then adds the round end
    // as a dot.
    cairo_set_line_cap(mGraphics, mRoundStart && mRoundEnd ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(mGraphics, CAIRO_LINE_JOIN_MITER);
}

// The dot's radius is half the current line width, and it is built under the same half-pixel shift
// as the stroked path so it sits on the line's end.
void ZDrawingContext::RoundEndDot(const ZPathPoint& at)
{
    const double radius = cairo_get_line_width(mGraphics) / 2.0;
    WithPixelCentres([&] {
        cairo_new_path(mGraphics);
        cairo_arc(mGraphics, at.x, at.y, radius, 0, 2 * kPi);
    });
    cairo_fill(mGraphics);
}

// ends is null for shapes such as rectangles, which then get no extra dots.
void ZDrawingContext::StrokeCurrentPath(const ZPathGeometry* ends)
{
    ApplyPen();
    cairo_stroke(mGraphics);
    // cairo has one cap for both ends; a lone round end gets a dot of its own.
    if (!ends || mRoundStart == mRoundEnd)
        return;
    for (int i = 0; i < ends->CountFigures(); ++i) {
        ZPathPoint first;
        ZPathPoint last;
        // Closed figures have no ends, and a figure whose ends cannot be read is skipped.
        if (ends->IsFigureClosed(i) || !ends->GetFigureEnds(i, first, last))
            continue;
        // Only the end marked round gets a dot; the other keeps its butt cap.
        RoundEndDot(mRoundStart ? first : last);
    }
}

void ZDrawingContext::DrawLine(int x1, int y1, int x2, int y2)
{
    if (!Ready())
        return;
    // A one-segment geometry is built, rather than a cairo path directly, so StrokeCurrentPath can
    // find the line's two ends.
    ZPathGeometry line;
    line.AddLine(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
    WithPixelCentres([&] {
        cairo_new_path(mGraphics);
        line.Replay(mGraphics);
    });
    StrokeCurrentPath(&line);
}

void ZDrawingContext::DrawLine(const ZPoint& from, const ZPoint& to)
{
    DrawLine(from.x, from.y, to.x, to.y);
}

// Only cairo's current path is used up by the stroke; mPath stays as it is until ResetPath, so it
// can be stroked or filled again.
void ZDrawingContext::StrokePath()
{
    if (!Ready())
        return;
    WithPixelCentres([&] {
        cairo_new_path(mGraphics);
        mPath.Replay(mGraphics);
    });
    StrokeCurrentPath(&mPath);
}

void ZDrawingContext::FillPath()
{
    if (!Ready())
        return;
    WithPixelCentres([&] {
        cairo_new_path(mGraphics);
        mPath.Replay(mGraphics);
    });
    SetSourceColor(mBrushColor);
    // Even-odd filling leaves holes where figures overlap an odd number of times.
    cairo_set_fill_rule(mGraphics, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(mGraphics);
}

void ZDrawingContext::FillRegion(const ZShader& shader, const ZRegion& region)
{
    if (!Ready() || !shader.GetBrush())
        return;
    // The brush's points are pixel centres; the region's rectangles are whole pixels.
    WithPixelCentres([&] { cairo_set_source(mGraphics, shader.GetBrush()->GetPattern()); });
    cairo_new_path(mGraphics);
    const int count = cairo_region_num_rectangles(region.GetHandle());
    for (int i = 0; i < count; ++i) {
        cairo_rectangle_int_t rect;
        cairo_region_get_rectangle(region.GetHandle(), i, &rect);
        cairo_rectangle(mGraphics, rect.x, rect.y, rect.width, rect.height);
    }
    cairo_fill(mGraphics);
}

void ZDrawingContext::ShadeRect(const ZShader& shader, const ZRect& rect)
{
    if (!Ready() || !shader.GetBrush())
        return;
    // Here right and bottom are exclusive: a rectangle from 10 to 20 is 10 units wide.
    const double width = static_cast<double>(rect.right) - rect.left;
    const double height = static_cast<double>(rect.bottom) - rect.top;
    if (width <= 0 || height <= 0)
        return;
    WithPixelCentres([&] {
        cairo_set_source(mGraphics, shader.GetBrush()->GetPattern());
        cairo_new_path(mGraphics);
        cairo_rectangle(mGraphics, rect.left, rect.top, width, height);
    });
    cairo_fill(mGraphics);
}

// A move adds nothing to the path; each PathLine carries its own start point.
void ZDrawingContext::PathMoveTo(const ZPoint&) {}

void ZDrawingContext::PathLine(const ZPoint& from, const ZPoint& to)
{
    mPath.AddLine(static_cast<float>(from.x), static_cast<float>(from.y), static_cast<float>(to.x),
                  static_cast<float>(to.y));
}

void ZDrawingContext::PathArc(const ZPoint& centre, int radius, float startAngle, float sweepAngle)
{
    mPath.AddArc(static_cast<float>(centre.x), static_cast<float>(centre.y), static_cast<float>(radius),
                 startAngle, sweepAngle);
}

void ZDrawingContext::AddPath(const boost::shared_ptr<ZPath>& path)
{
    if (path)
        AddPath(*path);
}

void ZDrawingContext::AddPath(const ZPath& path)
{
    mPath.Append(*path.GetPathHandle(), true);
}

void ZDrawingContext::ClosePath()
{
    mPath.CloseFigure();
}

void ZDrawingContext::ResetPath()
{
    mPath.Reset();
}

void ZDrawingContext::FrameRect(int l, int t, int r, int b)
{
    if (!Ready())
        return;
    const double width = static_cast<double>(r) - l;
    const double height = static_cast<double>(b) - t;
    // Unlike FillRect, a zero width or height is accepted, so a degenerate frame still draws a
    // line or a point.
    if (width < 0 || height < 0)
        return;
    WithPixelCentres([&] {
        cairo_new_path(mGraphics);
        cairo_rectangle(mGraphics, l, t, width, height);
    });
    StrokeCurrentPath(nullptr);
}

void ZDrawingContext::FillRect(int l, int t, int r, int b)
{
    if (!Ready())
        return;
    const double width = static_cast<double>(r) - l;
    const double height = static_cast<double>(b) - t;
    if (width <= 0 || height <= 0)
        return;
    WithPixelCentres([&] {
        cairo_new_path(mGraphics);
        cairo_rectangle(mGraphics, l, t, width, height);
    });
    SetSourceColor(mBrushColor);
    cairo_fill(mGraphics);
}

void ZDrawingContext::InvertRect(int l, int t, int r, int b)
{
    if (!Ready())
        return;
    const double width = static_cast<double>(r) - l;
    const double height = static_cast<double>(b) - t;
    if (width <= 0 || height <= 0)
        return;
    // DIFFERENCE with white gives 1 − destination per channel, which inverts the colours; save and
    // restore put back the previous operator and source.
    cairo_save(mGraphics);
    cairo_set_operator(mGraphics, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(mGraphics, 1, 1, 1);
    cairo_new_path(mGraphics);
    cairo_rectangle(mGraphics, l, t, width, height);
    cairo_fill(mGraphics);
    cairo_restore(mGraphics);
}

void ZDrawingContext::DrawCross(int l, int t, int r, int b)
{
    DrawLine(ZPoint(l, t), ZPoint(r, b));
    DrawLine(ZPoint(r, t), ZPoint(l, b));
}

void ZDrawingContext::DrawString(const ZString& text, const ZRect& rect, int, int alignment, int)
{
    if (!Ready() || !mFont)
        return;
    const double x = rect.left;
    const double y = rect.top;
    // Here right and bottom are inclusive: left 10 and right 19 give a width of 10.
    const double width = static_cast<double>(rect.right) - rect.left + 1;
    const double height = static_cast<double>(rect.bottom) - rect.top + 1;
    if (width <= 0 || height <= 0)
        return;
    // The clip and source set below are undone by the restore; the layout lives in an inner block
    // so it is gone before the restore.
    cairo_save(mGraphics);
    {
        ZTextLayout layout(mGraphics, *mFont);
        if (layout.IsValid()) {
            cairo_new_path(mGraphics);
            cairo_rectangle(mGraphics, x, y, width, height);
            cairo_clip(mGraphics);
            SetSourceColor(mPenColor);
            const std::vector<ZTextLine> lines =
                layout.Layout(ZTextLayout::ToUTF32(text), width, !mNoWrap, mNoWrap);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const double top = y + static_cast<double>(i) * layout.GetLineHeight();
                // Lines stop once a line's top reaches the rectangle's bottom; the clip cuts a
                // line that only partly fits.
                if (top >= y + height)
                    break;
                double lineX = x;
                // Alignment 0 centres each line, 2 right-aligns it, and any other value leaves it
                // at the left edge.
                if (alignment == 0)
                    lineX += (width - lines[i].width) / 2.0;
                else if (alignment == 2)
                    lineX += width - lines[i].width;
                layout.ShowLine(lines[i], lineX, top + layout.GetAscent(), mFont->IsUnderline());
            }
        }
    }
    cairo_restore(mGraphics);
}

void ZDrawingContext::DrawBitmapRect(ZBitmap& bitmap, int sl, int st, int sr, int sb, int dl, int dt, int dr, int db,
                                     float alpha)
{
    if (!Ready())
        return;
    // A skin bitmap without an image yet is loaded before its surface is read.
    if (!bitmap.HasImage())
        bitmap.LoadImage(nullptr);
    // GetSurface also copies in pixels still pending for a skin image.
    cairo_surface_t* image = bitmap.GetSurface();
    if (!image)
        return;
    if (sr <= sl || sb <= st || dr <= dl || db <= dt || !std::isfinite(alpha))
        return;
    // A source rectangle reaching past the image is cut to it, and the
    // destination with it in proportion: nothing is read outside the pixels.
    const int iw = cairo_image_surface_get_width(image);
    const int ih = cairo_image_surface_get_height(image);
    const double fx = (static_cast<double>(dr) - dl) / (static_cast<double>(sr) - sl);
    const double fy = (static_cast<double>(db) - dt) / (static_cast<double>(sb) - st);
    const int cl = std::max(sl, 0), ct = std::max(st, 0), cr = std::min(sr, iw), cb = std::min(sb, ih);
    if (cr <= cl || cb <= ct)
        return;
    // Each pixel cut from the source removes fx or fy destination units on that side. Example: a
    // 100-pixel-wide image, source −10..90 and destination 0..200 give fx = 2, so the left edge
    // moves to 0 + 10 × 2 = 20 and source 0..90 is drawn into 20..200.
    const double dleft = dl + (cl - sl) * fx, dtop = dt + (ct - st) * fy;
    const double dright = dr - (sr - cr) * fx, dbottom = db - (sb - cb) * fy;
    sl = cl;
    st = ct;
    const double sw = static_cast<double>(cr) - cl;
    const double sh = static_cast<double>(cb) - ct;
    const double dw = dright - dleft;
    const double dh = dbottom - dtop;
    if (dw <= 0 || dh <= 0)
        return;
    alpha = std::clamp(alpha, 0.0f, 1.0f);

    // Only the source rectangle's pixels take part, also at its edges when scaled.
    cairo_surface_t* source = cairo_surface_create_for_rectangle(image, sl, st, sw, sh);
    // Painting from the target surface itself would read pixels that are being written, so the
    // source area is copied first.
    if (image == cairo_get_target(mGraphics)) {
        // Drawing an image into itself: read from a copy.
        cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(sw),
                                                           static_cast<int>(sh));
        cairo_t* cr = cairo_create(copy);
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(source);
        source = copy;
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
    cairo_surface_destroy(source);
    cairo_matrix_t toSource;
    // cairo_matrix_translate acts before the existing scale, so a user point p maps to (p − dleft)
    // × sw / dw. With dleft 20, dw 180 and sw 90, user x 110 reads source x 45.
    cairo_matrix_init_scale(&toSource, sw / dw, sh / dh);
    cairo_matrix_translate(&toSource, -dleft, -dtop);
    cairo_pattern_set_matrix(pattern, &toSource);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_matrix_t ctm;
    cairo_get_matrix(mGraphics, &ctm);
    // Translation is allowed, but any scale, rotation or shear in the context's transform counts
    // as not 1:1.
    const bool oneToOne = sw == dw && sh == dh && ctm.xx == 1 && ctm.yy == 1 && ctm.xy == 0 && ctm.yx == 0;
    // Exact copies at 1:1, bilinear filtering when scaled.
    cairo_pattern_set_filter(pattern, oneToOne ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);

    cairo_save(mGraphics);
    cairo_set_source(mGraphics, pattern);
    cairo_new_path(mGraphics);
    cairo_rectangle(mGraphics, dleft, dtop, dw, dh);
    cairo_clip(mGraphics);
    if (alpha == 1.0f)
        cairo_paint(mGraphics);
    else
        cairo_paint_with_alpha(mGraphics, alpha);
    cairo_restore(mGraphics);
    cairo_pattern_destroy(pattern);
}

void ZDrawingContext::DrawBitmapAt(ZBitmap& bitmap, int x, int y, float alpha)
{
    if (!bitmap.HasImage())
        bitmap.LoadImage(nullptr);
    // The size is read after the load attempt, so the bitmap is drawn at its image's full size.
    const int width = bitmap.GetWidth();
    const int height = bitmap.GetHeight();
    DrawBitmapRect(bitmap, 0, 0, width, height, x, y, x + width, y + height, alpha);
}

void ZDrawingContext::DrawBitmap(ZBitmap& bitmap, const ZPoint& point, float alpha)
{
    DrawBitmapAt(bitmap, point.x, point.y, alpha);
}

void ZDrawingContext::Translate(int dx, int dy)
{
    if (Ready())
        cairo_translate(mGraphics, dx, dy);
}

void ZDrawingContext::Rotate(int cx, int cy, float degrees)
{
    if (!Ready() || !std::isfinite(degrees))
        return;
    // Translating to the centre, rotating and translating back turns the drawing about (cx, cy)
    // rather than the origin.
    cairo_translate(mGraphics, cx, cy);
    cairo_rotate(mGraphics, degrees * kPi / 180.0);
    cairo_translate(mGraphics, -cx, -cy);
}

void ZDrawingContext::Scale(float sx, float sy)
{
    // A zero factor would make the transform singular, which leaves cairo dead.
    if (sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy))
        return;
    if (mGraphics) {
        cairo_matrix_t m;
        cairo_get_matrix(mGraphics, &m);
        cairo_matrix_scale(&m, sx, sy);
        // A product that would not invert is refused as a whole, and the scale factors are then
        // not recorded either.
        if (!Invertible(m))
            return;
        if (Ready())
            cairo_set_matrix(mGraphics, &m);
    }
    // The factors are recorded even without a context, for SetPenWidth's later use.
    mScaleX = sx;
    mScaleY = sy;
}

void ZDrawingContext::ResetTransform()
{
    mScaleX = 1.0f;
    mScaleY = 1.0f;
    // Identity also drops any translation and rotation, not only the scale.
    if (Ready())
        cairo_identity_matrix(mGraphics);
}

void ZDrawingContext::SetCompositing(bool blend)
{
    // Without blending, SOURCE replaces destination pixels, alpha included.
    if (Ready())
        cairo_set_operator(mGraphics, blend ? CAIRO_OPERATOR_OVER : CAIRO_OPERATOR_SOURCE);
}

void ZDrawingContext::SetAntialias(bool on)
{
    // The flag is kept so SetGraphics can apply it to any context attached later.
    mAntialias = on;
    if (Ready())
        cairo_set_antialias(mGraphics, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void ZDrawingContext::SetPenWidth(float width)
{
    // The width is divided by the larger scale so the stroke keeps its device width: width 4 at a
    // scale of 2 becomes 2 user units, 4 device pixels. When both factors are negative, e.g. −2
    // and −3, the larger absolute value, 3, is used.
    float divisor = std::max(mScaleX, mScaleY);
    if (!(divisor > 0))
        divisor = std::max(std::fabs(mScaleX), std::fabs(mScaleY));
    const float penWidth = std::fabs(width / divisor);
    // A zero divisor gives an infinite width, which is not stored.
    if (std::isfinite(penWidth))
        mPenWidth = penWidth;
}

void ZDrawingContext::SetPenCaps(bool roundStart, bool roundEnd)
{
    mRoundStart = roundStart;
    mRoundEnd = roundEnd;
}

void ZDrawingContext::SetPenColor(const ZColor& color)
{
    mPenColor = color;
    mPenDrawColor = color;
}

void ZDrawingContext::SetFillColor(const ZColor& color)
{
    mFillColor = color;
    mBrushColor = color;
}

void ZDrawingContext::SetFont(const boost::shared_ptr<ZFont>& font)
{
    mFont = font;
}

float ZDrawingContext::GetTextWidth(const ZString& text)
{
    // The layout gets no width limit and no wrapping, so only explicit line breaks split the text,
    // and the widest line is returned.
    if (!Ready() || !mFont)
        return 0;
    cairo_save(mGraphics);
    float width = 0;
    {
        ZTextLayout layout(mGraphics, *mFont);
        for (const ZTextLine& line : layout.Layout(ZTextLayout::ToUTF32(text), 0, false, false))
            width = std::max(width, static_cast<float>(line.width));
    }
    cairo_restore(mGraphics);
    return width;
}

float ZDrawingContext::GetTextHeight(const ZString& text)
{
    if (!Ready() || !mFont)
        return 0;
    cairo_save(mGraphics);
    float height = 0;
    {
        ZTextLayout layout(mGraphics, *mFont);
        // The height is the line count times the line height; for example 3 lines of 14 give 42.
        const std::size_t lines = layout.Layout(ZTextLayout::ToUTF32(text), 0, false, false).size();
        height = static_cast<float>(static_cast<double>(lines) * layout.GetLineHeight());
    }
    cairo_restore(mGraphics);
    return height;
}

ZRect ZDrawingContext::MeasureText(const ZRect& rect, const ZString& text)
{
    // Without a ready context or font, an empty rectangle at the given top-left corner comes back.
    ZRect bounds(rect.left, rect.top, rect.left, rect.top);
    if (!Ready() || !mFont)
        return bounds;
    cairo_save(mGraphics);
    {
        ZTextLayout layout(mGraphics, *mFont);
        const double width = static_cast<double>(rect.right) - rect.left; // 0: unlimited
        const std::vector<ZTextLine> lines = layout.Layout(ZTextLayout::ToUTF32(text), width, true, false);
        double widest = 0;
        for (const ZTextLine& line : lines)
            widest = std::max(widest, line.width);
        const double height = static_cast<double>(lines.size()) * layout.GetLineHeight();
        // Extents are truncated toward zero, so a width of 57.8 from left 10 gives right 67.
        bounds.right = static_cast<std::int32_t>(std::trunc(rect.left + widest));
        bounds.bottom = static_cast<std::int32_t>(std::trunc(rect.top + height));
    }
    cairo_restore(mGraphics);
    return bounds;
}

void ZDrawingContext::SetTextNoWrap(bool noWrap)
{
    mNoWrap = noWrap;
}

void ZDrawingContext::SetClipRect(const ZRect& rect)
{
    if (!Ready())
        return;
    // A reversed rectangle becomes an empty clip, through which nothing is drawn.
    const double width = std::max(0.0, static_cast<double>(rect.right) - rect.left);
    const double height = std::max(0.0, static_cast<double>(rect.bottom) - rect.top);
    // Resetting first makes this rectangle replace any earlier clip; IntersectClipRect keeps it
    // instead.
    cairo_reset_clip(mGraphics);
    cairo_new_path(mGraphics);
    cairo_rectangle(mGraphics, rect.left, rect.top, width, height);
    cairo_clip(mGraphics);
}

void ZDrawingContext::SetClipPath(const ZPath& path)
{
    if (!Ready())
        return;
    cairo_reset_clip(mGraphics);
    cairo_new_path(mGraphics);
    path.GetPathHandle()->Replay(mGraphics);
    cairo_set_fill_rule(mGraphics, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(mGraphics);
}

void ZDrawingContext::IntersectClipRect(const ZRect& rect)
{
    if (!Ready())
        return;
    const double width = std::max(0.0, static_cast<double>(rect.right) - rect.left);
    const double height = std::max(0.0, static_cast<double>(rect.bottom) - rect.top);
    cairo_new_path(mGraphics);
    cairo_rectangle(mGraphics, rect.left, rect.top, width, height);
    cairo_clip(mGraphics);
}

void ZDrawingContext::SetClipRectToo(const ZRect& rect)
{
    SetClipRect(rect);
}

ZRect ZDrawingContext::GetRect() const
{
    // The base context has no extent of its own; ZBitmap overrides this with its image size.
    return ZRect();
}

ZDrawingContext::ZSavedGraphicsState* ZDrawingContext::SaveState(int)
{
    // A state object is returned in every case and the caller owns it; without a ready context or
    // a stack it holds no context, so RestoreState only deletes it.
    auto* state = new ZSavedGraphicsState;
    if (!Ready())
        return state;
    ZStateStack* stack = GetStateStack(mGraphics, true);
    if (!stack)
        return state;
    cairo_save(mGraphics);
    state->mGraphics = mGraphics;
    state->mAntialias = mAntialias;
    state->mId = gNextStateId++;
    stack->ids.push_back(state->mId);
    return state;
}

// Restoring a state also unwinds every newer state still on the stack: with ids [5, 6, 7],
// restoring 6 makes two cairo_restore calls and leaves [5], and a later restore of 7 finds
// nothing. With another context attached by then, the state is only deleted.
void ZDrawingContext::RestoreState(ZSavedGraphicsState*& state)
{
    if (!state)
        return;
    if (state->mGraphics && state->mGraphics == mGraphics && Ready()) {
        ZStateStack* stack = GetStateStack(mGraphics, false);
        if (stack) {
            auto found = std::find(stack->ids.begin(), stack->ids.end(), state->mId);
            // A state already restored (or dropped with an older one) restores nothing.
            if (found != stack->ids.end()) {
                for (auto it = found; it != stack->ids.end(); ++it)
                    cairo_restore(mGraphics);
                stack->ids.erase(found, stack->ids.end());
                // The flag says what the surface does: a view's anti-aliasing ends with its
                // scope, and the next surface attached (a reopened window's back buffer) starts
                // as the first one did.
                mAntialias = state->mAntialias;
            }
        }
    }
    delete state;
    state = nullptr;
}

void ZDrawingContext::SetGraphics(cairo_t* graphics)
{
    // Returning early when unchanged keeps the reference count as it is.
    if (graphics == mGraphics)
        return;
    // This object takes its own reference, and the caller keeps its own.
    if (graphics)
        cairo_reference(graphics);
    if (mGraphics)
        cairo_destroy(mGraphics); // our reference only
    mGraphics = graphics;
    // Settings only: nothing is drawn, so the target need not be made ready.
    if (mGraphics && cairo_status(mGraphics) == CAIRO_STATUS_SUCCESS) {
        cairo_set_antialias(mGraphics, mAntialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        cairo_set_fill_rule(mGraphics, CAIRO_FILL_RULE_EVEN_ODD);
    }
}

// The state is saved on construction and restored when the scope ends; there is no state without a
// context.
ZGraphicsStateScope::ZGraphicsStateScope(const boost::shared_ptr<ZDrawingContext>& context, int unused)
    : mContext(context), mState(context ? context->SaveState(unused) : nullptr)
{
}

ZGraphicsStateScope::~ZGraphicsStateScope()
{
    if (mContext)
        mContext->RestoreState(mState);
    delete mState;
}

ZWindowDrawingScope::ZWindowDrawingScope(const boost::shared_ptr<ZDrawingContext>& context, ZWindow* window)
    : mContext(context)
{
    // A context that already has graphics is left alone, and the scope then attaches nothing.
    if (!mContext || mContext->GetGraphics())
        return;
    // The window's own back buffer when it has one; else a one-pixel image,
    // which is all measuring text needs.
    if (ZBackBuffer* buffer = window ? window->GetBackBuffer() : nullptr) {
        // The scope holds this reference in addition to the one SetGraphics takes.
        mGraphics = cairo_reference(buffer->GetGraphics());
    } else {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        mGraphics = cairo_create(surface);
        // The context keeps its own reference to the surface, so the surface lives on after this
        // call.
        cairo_surface_destroy(surface);
    }
    mContext->SetGraphics(mGraphics);
}

ZWindowDrawingScope::~ZWindowDrawingScope()
{
    if (!mGraphics)
        return;
    // The context is detached only if this scope's graphics are still attached; graphics attached
    // in the meantime stay.
    if (mContext->GetGraphics() == mGraphics)
        mContext->SetGraphics(nullptr);
    cairo_destroy(mGraphics);
}

} // namespace osmy
