#pragma once

#include "ZBitmapButton.h"
#include "ZPopupMenu.h"
#include "ZSlider.h"

#include <boost/shared_ptr.hpp>

namespace osmy {

class ZBitmap;

// A bitmap button that renders its own state images (a bevelled metal face
// with a label) each time it is attached to a window.
class ZMetalButton : public ZBitmapButton {
public:
    ZMetalButton(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZMetalButton() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZMetalButtonClass"; }
    ZString GetClassNameString() override { return ZString("ZMetalButtonClass"); }
    void AttachedToWindow() override;

    virtual void DrawOffLabel(const ZRect& rect);
    virtual void DrawOverLabel(const ZRect& rect);
    virtual void DrawOnLabel(const ZRect& rect);
    virtual void DrawDisabledLabel(const ZRect& rect);

    ZRect GetButtonFrame() const { return mButtonFrame; }
    const ZString& GetLabel() const { return mLabel; }

private:
    boost::shared_ptr<ZBitmap> RenderFace(const ZRect& frame, float shadowOpacity, bool strokeEdges);
    void DrawLabel(ZBitmap& image, const ZRect& rect, const ZColor& color);

    ZString mLabel;
    int mLabelAlign = 0;
    ZRect mButtonFrame{0, 0, 0, 0};
    bool mHasButtonFrame = false;
    ZColor mLabelOffColor{0, 0, 0, 255};
    ZColor mDisabledColor{0, 0, 0, 255};
    boost::shared_ptr<ZBitmap> mOff, mOver, mOn, mDisabled, mPressWhileOn, mPressWhileOff;
};

// An engraved divider line, vertical when the view is taller than wide.
class ZMetalDividerView : public ZView {
public:
    ZMetalDividerView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZMetalDividerView() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZMetalDividerViewClass"; }
    ZString GetClassNameString() override { return ZString("ZMetalDividerViewClass"); }
    void Draw(const ZRect& update) override;
};

// A pop-up menu whose face is rendered in a tint colour on its first draw,
// unless the layout gives a menu image.
class ZMetalPopupMenu : public ZPopupMenu {
public:
    ZMetalPopupMenu(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZMetalPopupMenu() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZMetalPopupMenuClass"; }
    ZString GetClassNameString() override { return ZString("ZMetalPopupMenuClass"); }
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void Draw(const ZRect& update) override;

    virtual void BuildMenuImage();
    ZBitmap* GetMenuImage() const { return mMenuBitmap.get(); }
    ZColor GetTintColor() const { return mTint; }

private:
    ZColor mTint{233, 233, 233, 255};
};

// A slider with an engraved two-line track and scale marks. It answers to the
// slider's class name; the registry makes it as "ZMetalSliderClass".
class ZMetalSlider : public ZSlider {
public:
    ZMetalSlider(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZMetalSlider() override;

    const char* GetClassName() const override { return "ZSliderClass"; }
    ZString GetClassNameString() override { return ZString("ZSliderClass"); }
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void DrawTrack(const ZRect& update) override;
    void DrawScaleMarks() override;

private:
    boost::shared_ptr<ZBitmap> mScaleImage;
};

} // namespace osmy
