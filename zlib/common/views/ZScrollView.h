#pragma once

#include "ZView.h"

#include <boost/shared_ptr.hpp>

namespace osmy {

class ZScrollBar;

// Shows a larger target view through a window of its own size, with a
// horizontal and a vertical scroll bar that appear only while the target does
// not fit. The target's frame is its whole content; its bounds origin is the
// scroll offset the bars set.
class ZScrollView : public ZView
{
public:
    ZScrollView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ZScrollView(const char* name, const ZRect& frame, ZLooper* looper);
    ~ZScrollView() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZScrollViewClass"; }
    ZString GetClassNameString() override { return ZString("ZScrollViewClass"); }
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void MouseWheel(const ZPoint& point, std::uint32_t modifiers, std::uint16_t axis, std::int32_t delta) override;
    void SizeChanged() override;
    void ViewShown() override { SizeChanged(); }
    void ChildResized() override { SizeChanged(); }

    virtual void HideScrollBar(int which);
    virtual void ShowScrollBar(int which);
    virtual void SetTarget(const boost::shared_ptr<ZView>& target);

    const boost::shared_ptr<ZView>& GetTarget() const { return mTarget; }
    ZScrollBar* GetHorizontalBar() const;
    ZScrollBar* GetVerticalBar() const;
    int GetHorizontalStep() const { return mHorizontalStep; }
    int GetVerticalStep() const { return mVerticalStep; }

protected:
    virtual boost::shared_ptr<ZView> MakeBar(const char* name, const ZRect& frame, int orientation,
                                            const boost::shared_ptr<ZMessage>& message);
    void ApplyProportion(ZScrollBar* bar, int visible, int content, int step);

    boost::shared_ptr<ZView> mHorizontalBar;
    boost::shared_ptr<ZView> mVerticalBar;
    boost::shared_ptr<ZView> mTarget;
    int mHorizontalStep = 1;
    int mVerticalStep = 1;
};

// The scroll view with zoom bars, so that the target can also be magnified.
class ZZoomScrollView : public ZScrollView
{
public:
    ZZoomScrollView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ZZoomScrollView(const char* name, const ZRect& frame, ZLooper* looper);
    ~ZZoomScrollView() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZZoomScrollViewClass"; }
    ZString GetClassNameString() override { return ZString("ZZoomScrollViewClass"); }

protected:
    boost::shared_ptr<ZView> MakeBar(const char* name, const ZRect& frame, int orientation,
                                    const boost::shared_ptr<ZMessage>& message) override;
};

} // namespace osmy
