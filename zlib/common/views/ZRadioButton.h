#pragma once

#include "ZControl.h"

#include <boost/shared_ptr.hpp>

namespace osmy {

class ZBitmap;
class ZBox;

// One button of a radio group: a state image (off, on, pressed, over,
// disabled) and a label. A press only tells the group; the group switches
// the buttons on and off.
class ZRadioButton : public ZControl {
public:
    struct Images {
        boost::shared_ptr<ZBitmap> off, on, disabledOff, disabledOn, over, pressed;
    };

    ZRadioButton(const char* name, const boost::shared_ptr<ZMessage>& message, ZHandler* group, const ZString& label,
                 const Images& images, int orientation, int labelPosition, ZLooper* looper, int groupWidth,
                 int groupHeight);
    ~ZRadioButton() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZRadioButtonClass"; }
    ZString GetClassNameString() override { return ZString("ZRadioButtonClass"); }
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void SetEnabled(bool enabled) override;
    void Draw(const ZRect& update) override;
    void MouseDown(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseUp(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseEntered(const ZPoint& point) override;
    void MouseLeft() override;

    virtual void UpdateImage();
    void SetOn(bool on);
    bool IsOn() const { return mOn; }
    ZString GetLabel() const { return mLabel; }
    ZBitmap* GetCurrentImage() const { return mCurrent.get(); }

private:
    bool mOn = false;
    ZHandler* mGroup;
    ZString mLabel;
    bool mOver = false;
    bool mPressed = false;
    Images mImages;
    boost::shared_ptr<ZBitmap> mCurrent;
    int mOrientation;
    int mLabelPosition;
};

// A control over a discrete element showing one radio button per choice in a
// row or column; the selected button is always the element's value.
class ZRadioButtonGroup : public ZControl {
public:
    ZRadioButtonGroup(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZRadioButtonGroup() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZRadioButtonGroupClass"; }
    ZString GetClassNameString() override { return ZString("ZRadioButtonGroupClass"); }
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void AttachedToWindow() override;
    void ElementAttached() override;

    boost::shared_ptr<ZBox> GetBox() const { return mBox; }
    ZRadioButton* GetButton(int index) const;
    int GetOrientation() const { return mOrientation; }
    int GetLabelLocation() const { return mLabelLocation; }

private:
    void ShowSelection();

    boost::shared_ptr<ZBox> mBox;
    ZRadioButton::Images mImages;
    int mOrientation = 1;
    ZRect mButtonBounds{0, 0, 0, 0};
    int mLabelLocation = 1;
};

} // namespace osmy
