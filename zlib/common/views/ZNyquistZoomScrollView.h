#pragma once

// The graph views' scroller: zoom bars drawn with vector graphics (fixed
// 14-pixel arrows, no end handles) and a zoom box in the bottom-left corner
// whose drag sets the horizontal and vertical magnification.

#include "ZScrollBar.h"
#include "ZScrollView.h"

#include <boost/shared_ptr.hpp>

namespace osmy {

class ZBitmap;

class ZNyquistZoomScrollBar : public ZZoomScrollBar
{
public:
    static constexpr int kArrow = 14;
    // Width of a horizontal target left out of the zoom: the zoom box's room.
    static constexpr int kTargetMargin = 31;

    ZNyquistZoomScrollBar(const char* name, const ZRect& frame, int orientation,
                          const boost::shared_ptr<ZMessage>& message, ZLooper* looper);
    ~ZNyquistZoomScrollBar() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZNyquistZoomScrollBarClass"; }
    ZString GetClassNameString() override { return ZString("ZNyquistZoomScrollBarClass"); }
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;

    int HitTest(const ZPoint& point) override;
    void GetScrollRange(int& min, int& max) override;
    float GetZoom() override;
    int GetPartWidth(int part) override;
    int GetPartHeight(int part) override;
    void LoadSkin() override;
    void DrawTrack() override;
    void DrawThumb() override;
    void DrawArrows() override {}

    ZBitmap* GetTrackImage() const { return mTrackImage.get(); }

private:
    void BuildTrackImage();

    boost::shared_ptr<ZBitmap> mTrackImage;
};

class ZNyquistZoomScrollView : public ZScrollView
{
public:
    static constexpr float kMinZoom = 1.0f;
    static constexpr float kMaxZoom = 10.0f;
    // Pixels of drag that change a zoom by 1.
    static constexpr float kPixelsPerZoom = 200.0f;

    ZNyquistZoomScrollView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZNyquistZoomScrollView() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZNyquistZoomScrollViewClass"; }
    ZString GetClassNameString() override { return ZString("ZNyquistZoomScrollViewClass"); }
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void AttachedToWindow() override;
    void DrawOverSubviews(const ZRect& update) override;
    void MouseDown(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseUp(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseMoved(const ZPoint& point, std::uint32_t modifiers) override;

    // The bars are always shown.
    void HideScrollBar(int) override {}
    void ShowScrollBar(int) override {}

    // Left 1, top H - 28, right 32, bottom H - 3 of the view's bounds height H; edges included.
    ZRect ZoomBoxRect() const;
    float GetHorizontalZoom() const { return mHorizontalZoom; }
    float GetVerticalZoom() const { return mVerticalZoom; }
    bool IsZooming() const { return mZooming; }
    ZBitmap* GetScaleArrows() const { return mScaleArrows.get(); }
    void SetScaleArrows(const boost::shared_ptr<ZBitmap>& image) { mScaleArrows = image; }

private:
    bool InZoomBox(const ZPoint& point) const;

    boost::shared_ptr<ZBitmap> mScaleArrows;
    int mLastX = 0;
    int mLastY = 0;
    float mHorizontalZoom = 1.0f;
    float mVerticalZoom = 1.0f;
    bool mZooming = false;
};

} // namespace osmy
