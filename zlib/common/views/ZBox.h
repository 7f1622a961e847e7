#pragma once

#include "ZView.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>

namespace osmy {

class ZBitmap;

// The kind of redistribution a ZBOXREDISTIBUTE message asks for (item "Mode").
enum ZResizeTargetMode : int { kResizeOneView = 0, kResizeViewAndBox = 1, kResizeTwoViews = 2 };

// A row (horizontal) or column (vertical) of subviews: fixed children keep
// their length, flexible ones share the rest by weight within their limits,
// and every child is aligned across the box. Its own limits come from its
// children, so boxes nest.
class ZBox : public ZView {
public:
    enum Orientation { kHorizontal = 0, kVertical = 1 };
    enum Packing { kPackStart = 0, kPackEnd = 1, kPackCentre = 2 };

    ZBox(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ZBox(const char* name, const ZRect& frame, int orientation, int packing, ZLooper* looper);
    ~ZBox() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZBoxClass"; }
    ZString GetClassNameString() override { return ZString("ZBoxClass"); }
    // A box is not written back: both throw.
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void ElementChanged(ZElement* element) override;
    void AttachedToWindow() override;
    void SizeChanged() override;
    int GetMinWidth() const override;
    int GetMaxWidth() const override;
    int GetMinHeight() const override;
    int GetMaxHeight() const override;

    // Adds one subview per item of a `boxviews` element.
    virtual void LayoutSubviews(const boost::shared_ptr<ZXMLElement>& boxviews);

    int GetOrientation() const { return mOrientation; }
    int GetPacking() const { return mPacking; }

private:
    struct Limits;
    int MainLength(const ZView& v) const;
    int CrossLength(const ZView& v) const;
    int MainMin(const ZView& v) const;
    int MainMax(const ZView& v) const;
    int OwnMainLength() const { return MainLength(*this); }
    void SetMainLength(ZView& v, int length, bool layOut);
    void Place(ZView& child, int along, int length);
    void Redistribute(const ZMessage& message);
    std::vector<boost::shared_ptr<ZView>> Children() const;

    int mOrientation = 0;
    int mPacking = 0;
};

// The draggable bar a box places between two children: dragging it asks the
// box to move the boundary. Itself a centred box holding a grip between two
// flexible fillers.
class ZSplitterBar : public ZBox {
public:
    enum Side { kClosest = 0, kFarthest = 1, kGrow = 2, kNone = 3 };

    ZSplitterBar(const char* name, const ZRect& frame, int orientation, int packing, ZLooper* looper);
    ~ZSplitterBar() override;

    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void DrawOverSubviews(const ZRect& update) override;
    void MouseDown(const ZPoint& point, std::uint32_t mods) override;
    void MouseUp(const ZPoint& point, std::uint32_t mods) override;
    void MouseMoved(const ZPoint& point, std::uint32_t mods) override;

    void SetBefore(int before) { mBefore = before; }
    void SetAfter(int after) { mAfter = after; }
    void SetGrippy(bool grippy);
    bool IsGrippy() const { return mGripShown; }

private:
    int SizingCursor() const { return GetOrientation() == kVertical ? 8 : 9; }

    int mBefore = 0;
    int mAfter = 0;
    ZPoint mPressPoint{0, 0};
    boost::shared_ptr<ZView> mGripView;
    bool mGripShown = false;
};

} // namespace osmy
