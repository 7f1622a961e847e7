#pragma once

#include "ZColor.h"
#include "ZPath.h"
#include "ZPoint.h"
#include "ZRect.h"
#include "ZString.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

typedef struct _cairo cairo_t;

namespace osmy {

class ZBitmap;
class ZFont;
class ZRegion;
class ZShader;
class ZWindow;

// The editor's drawing surface: pen, brush, font, one current path, text
// options and the last scale factors over an attached cairo context, in
// integer pixel coordinates.
//
// Pixel rules as the layouts expect them: integer coordinates are pixel
// centres, so strokes and fills are placed half a pixel on (images and clips
// are not); with anti-aliasing off a stroke is never thinner than one pixel.
//
// The context never owns the cairo context attached to it: it holds one
// reference while attached, so neither the window's back buffer nor the
// context can free it under the other. Arguments cairo would fail on (a
// singular transform, sizes that are not finite) are refused, since a cairo
// error would leave the surface dead for good.
class ZDrawingContext
{
public:
    class ZSavedGraphicsState
    {
    public:
        virtual ~ZSavedGraphicsState();

    private:
        friend class ZDrawingContext;
        cairo_t* mGraphics = nullptr; // not a reference: compared only
        bool mAntialias = false;
        std::uint64_t mId = 0;
    };

    ZDrawingContext();
    virtual ~ZDrawingContext();
    ZDrawingContext(const ZDrawingContext&) = delete;
    ZDrawingContext& operator=(const ZDrawingContext&) = delete;

    virtual void DrawLine(int x1, int y1, int x2, int y2);
    virtual void DrawLine(const ZPoint& from, const ZPoint& to);
    virtual void StrokePath();
    virtual void FillPath();
    virtual void FillRegion(const ZShader& shader, const ZRegion& region);
    virtual void ShadeRect(const ZShader& shader, const ZRect& rect);
    virtual void PathMoveTo(const ZPoint& point);
    virtual void PathLine(const ZPoint& from, const ZPoint& to);
    // An arc of the circle about centre; degrees, clockwise from the x axis.
    virtual void PathArc(const ZPoint& centre, int radius, float startAngle, float sweepAngle);
    virtual void AddPath(const boost::shared_ptr<ZPath>& path);
    virtual void AddPath(const ZPath& path);
    virtual void ClosePath();
    virtual void ResetPath();
    // Outline of a (r - l) x (b - t) rectangle: columns l and r, rows t and b.
    virtual void FrameRect(int l, int t, int r, int b);
    virtual void FillRect(int l, int t, int r, int b);
    virtual void InvertRect(int l, int t, int r, int b);
    virtual void DrawCross(int l, int t, int r, int b);
    // Alignment 0 centre, 2 right, anything else left. Text is drawn in the pen
    // colour; it wraps in the rectangle unless the no-wrap flag is set, in
    // which case a line too long ends in an ellipsis. The two integers have no effect.
    virtual void DrawString(const ZString& text, const ZRect& rect, int unused1, int alignment, int unused2);
    virtual void DrawBitmapRect(ZBitmap& bitmap, int sl, int st, int sr, int sb, int dl, int dt, int dr, int db,
                                float alpha);
    virtual void DrawBitmapAt(ZBitmap& bitmap, int x, int y, float alpha);
    virtual void DrawBitmap(ZBitmap& bitmap, const ZPoint& point, float alpha);
    virtual void Translate(int dx, int dy);
    virtual void Rotate(int cx, int cy, float degrees);
    // Refused (nothing changes) when either factor is zero or not finite.
    virtual void Scale(float sx, float sy);
    virtual void ResetTransform();
    // true: source over; false: source copy.
    virtual void SetCompositing(bool blend);
    virtual void SetAntialias(bool on);
    // Width divided by the larger scale factor, so strokes keep their pixel width.
    virtual void SetPenWidth(float width);
    virtual void SetPenCaps(bool roundStart, bool roundEnd);
    virtual ZColor GetPenColor() const { return mPenColor; }
    virtual void SetPenColor(const ZColor& color);
    virtual ZColor GetFillColor() const { return mFillColor; }
    virtual void SetFillColor(const ZColor& color);
    virtual boost::shared_ptr<ZFont> GetFont() const { return mFont; }
    virtual void SetFont(const boost::shared_ptr<ZFont>& font);
    virtual float GetTextWidth(const ZString& text);
    virtual float GetTextHeight(const ZString& text);
    virtual ZRect MeasureText(const ZRect& rect, const ZString& text);
    virtual void SetTextNoWrap(bool noWrap);
    virtual void SetClipRect(const ZRect& rect);
    virtual void SetClipPath(const ZPath& path);
    virtual void SetClipRectToo(const ZRect& rect);
    // Narrows the clip: drawing stays inside rect and whatever clip was set before. A view's Draw
    // clips with this, so it never draws outside the part of it being painted.
    virtual void IntersectClipRect(const ZRect& rect);
    virtual cairo_t* GetGraphics() const { return mGraphics; }
    // All zero for a window context.
    virtual ZRect GetRect() const;
    virtual void BeginFrame() {}
    // Transform, clip and modes (the antialias flag with them); restoring one also drops the
    // states saved after it.
    virtual ZSavedGraphicsState* SaveState(int unused);
    virtual void RestoreState(ZSavedGraphicsState*& state);
    // Attaches a cairo context (taking a reference) or detaches with null.
    virtual void SetGraphics(cairo_t* graphics);

    // Read-back for callers and tests.
    float GetPenWidth() const { return mPenWidth; }
    float GetScaleX() const { return mScaleX; }
    float GetScaleY() const { return mScaleY; }
    bool GetAntialias() const { return mAntialias; }
    bool GetTextNoWrap() const { return mNoWrap; }
    ZColor GetBrushColor() const { return mBrushColor; }
    const ZPathGeometry& GetCurrentPath() const { return mPath; }

protected:
    // Called before anything is drawn through the context, so a context can
    // make its target's pixels ready first.
    virtual void BeforeDrawing() const {}

private:
    enum class Paint { kPen, kBrush };
    bool Ready() const;
    // Builds geometry with integer coordinates on pixel centres.
    template <typename Build> void WithPixelCentres(Build build);
    void SetSourceColor(const ZColor& color);
    void ApplyPen();
    void StrokeCurrentPath(const ZPathGeometry* ends);
    void RoundEndDot(const ZPathPoint& at);

    cairo_t* mGraphics = nullptr;
    ZColor mPenColor{0, 0, 0, 255};
    ZColor mFillColor{100, 100, 100, 255};
    boost::shared_ptr<ZFont> mFont;
    bool mNoWrap = false;
    float mScaleX = 1.0f;
    float mScaleY = 1.0f;
    // The pen: colour, width in user units and end caps.
    ZColor mPenDrawColor{0, 0, 0, 255};
    float mPenWidth = 1.0f;
    bool mRoundStart = false;
    bool mRoundEnd = false;
    // The brush starts black, whatever the stored fill colour says.
    ZColor mBrushColor{0, 0, 0, 255};
    bool mAntialias = false;
    ZPathGeometry mPath;
};

// Saves the context's state for the length of a scope.
class ZGraphicsStateScope
{
public:
    ZGraphicsStateScope(const boost::shared_ptr<ZDrawingContext>& context, int unused);
    ~ZGraphicsStateScope();
    ZGraphicsStateScope(const ZGraphicsStateScope&) = delete;
    ZGraphicsStateScope& operator=(const ZGraphicsStateScope&) = delete;

private:
    boost::shared_ptr<ZDrawingContext> mContext;
    ZDrawingContext::ZSavedGraphicsState* mState;
};

// Gives a context without a surface a temporary one for the length of a scope,
// so text can be measured outside painting: the window's back buffer, or a
// one-pixel image for a window without one.
class ZWindowDrawingScope
{
public:
    ZWindowDrawingScope(const boost::shared_ptr<ZDrawingContext>& context, ZWindow* window);
    ~ZWindowDrawingScope();
    ZWindowDrawingScope(const ZWindowDrawingScope&) = delete;
    ZWindowDrawingScope& operator=(const ZWindowDrawingScope&) = delete;

private:
    cairo_t* mGraphics = nullptr;
    boost::shared_ptr<ZDrawingContext> mContext;
};

} // namespace osmy
