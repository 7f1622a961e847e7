#pragma once

#include "ZControl.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace osmy {

class ZBitmap;
class ZCommand;

// A button drawn from skin images, one per visual state: momentary (acts at a
// release inside after a press on it) or a toggle that flips its discrete
// element between 0 and 1 at each press. It may run a command of the
// application's list at a momentary click and when a toggle turns on or off.
class ZBitmapButton : public ZControl {
public:
    ZBitmapButton(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZBitmapButton() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZBitmapButtonClass"; }
    ZString GetClassNameString() override { return ZString("ZBitmapButtonClass"); }
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void ElementChanged(ZElement* element) override;
    void DocumentChanged() override;
    void ElementAttached() override;
    void Draw(const ZRect& update) override;
    void MouseDown(const ZPoint& point, std::uint32_t mods) override;
    void MouseUp(const ZPoint& point, std::uint32_t mods) override;
    void MouseMoved(const ZPoint& point, std::uint32_t mods) override;
    void MouseEntered(const ZPoint& point) override;
    void MouseLeft() override;
    void AnimationTick() override;
    void SetEnabled(bool enabled) override;

    virtual void SetMomentary(bool momentary);
    // Leaves the previous command's handler list, joins the new one's, and
    // makes the button momentary.
    virtual void SetMomentaryCommand(const boost::shared_ptr<ZCommand>& command);
    virtual void SetOffImage(const boost::shared_ptr<ZBitmap>& image);
    virtual void SetOnImage(const boost::shared_ptr<ZBitmap>& image);
    virtual void SetPressImage(const boost::shared_ptr<ZBitmap>& image);
    virtual void SetDisabledOffImage(const boost::shared_ptr<ZBitmap>& image);
    virtual void SetDisabledOnImage(const boost::shared_ptr<ZBitmap>& image);
    // Bound to an element whose discrete value is 1 or more.
    virtual bool IsOn();
    virtual bool IsPressed() { return mPressed; }
    virtual void SetInvertWhenOn(bool invert) { mInvertWhenOn = invert; }
    virtual void UpdateStateBitmap();
    // A latched button looks on whatever its element holds (the learn button while it extracts).
    void SetLatched(bool latched);
    bool IsLatched() const { return mLatched; }

    bool IsMomentary() const { return mMomentary; }
    bool IsOver() const { return mOver; }
    bool IsFlashing() const { return mFlashing; }
    boost::shared_ptr<ZBitmap> GetCurrentImage() const { return mCurrent; }
    boost::shared_ptr<ZCommand> GetMomentaryCommand() const { return mMomentaryCommand; }
    // Images by their description type ("off", "over", "flash"...); false for another type.
    bool SetStateImage(const char* type, const boost::shared_ptr<ZBitmap>& image);

protected:
    bool HasPressImage() const { return mPressImage != nullptr; }
    bool HasOverImage() const { return mOverImage != nullptr; }

private:
    bool EnabledLook();
    bool CanAct();
    void Flip();
    bool Inside(const ZPoint& point) const;

    bool mMomentary = false;
    bool mPressed = false;
    bool mInvertWhenOn = false;
    bool mOver = false;
    boost::shared_ptr<ZBitmap> mOffImage;
    boost::shared_ptr<ZBitmap> mOnImage;
    boost::shared_ptr<ZBitmap> mPressImage;
    boost::shared_ptr<ZBitmap> mPressWhileOnImage;
    boost::shared_ptr<ZBitmap> mPressWhileOffImage;
    boost::shared_ptr<ZBitmap> mDisabledOffImage;
    boost::shared_ptr<ZBitmap> mDisabledOnImage;
    boost::shared_ptr<ZBitmap> mCurrent;
    boost::shared_ptr<ZBitmap> mOverImage;
    boost::shared_ptr<ZBitmap> mOverWhileOnImage;
    boost::shared_ptr<ZBitmap> mOverWhileOffImage;
    boost::shared_ptr<ZBitmap> mFlashImage;
    boost::shared_ptr<ZCommand> mMomentaryCommand;
    boost::shared_ptr<ZCommand> mTurnOnCommand;
    boost::shared_ptr<ZCommand> mTurnOffCommand;
    bool mHasFlash = false;
    bool mFlashing = false;
    bool mLatched = false;
    std::uint32_t mTickCount = 0;
};

// A bitmap button with a text label over its image: a text and colour per
// state, drawn into a label frame.
class ZLabelButton : public ZBitmapButton {
public:
    ZLabelButton(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZLabelButton() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZLabelButtonClass"; }
    ZString GetClassNameString() override { return ZString("ZLabelButtonClass"); }
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void Draw(const ZRect& update) override;

    void SetLabelText(const ZString& text);
    const ZString& GetLabelText() const { return mText; }
    // The text the next draw shows.
    ZString ChooseText();
    ZRect GetLabelFrame() const;

private:
    ZString mText;
    ZString mOnText;
    ZString mPressText;
    ZString mDisabledOffText;
    ZString mDisabledOnText;
    ZString mOverText;
    ZString mPressedWhileOnText;
    ZString mPressedWhileOffText;
    ZRect mLabelFrame;
    bool mHasLabelFrame = false;
    ZColor mLabelOnColor{0, 0, 0, 255};
    ZColor mLabelOffColor{0, 0, 0, 255};
    ZColor mDisabledColor{128, 128, 128, 255};
    int mLabelAlign = 0;
};

} // namespace osmy
