#pragma once

#include "ZControl.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace osmy {

class ZBitmap;

// A single-line text field drawn by the framework: caret, selection, mouse
// placement and dragging, and editing through the window's key and text
// messages. Positions count characters (code points) of the text.
class ZTextEdit : public ZControl {
public:
    enum CaretMove { kHome = 0, kLeft = 1, kRight = 2, kEnd = 3 };

    ZTextEdit(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZTextEdit() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZTextEditClass"; }
    ZString GetClassNameString() override { return ZString("ZTextEditClass"); }
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    // The disabled background shows from binding when the element already is disabled; the
    // control's own flag is left as it is (the element's state is asked at each edit).
    void FollowElementEnabled(bool enabled) override;

    void DetachedFromWindow() override;
    void Draw(const ZRect& update) override;
    void MouseDoubleClick(const ZPoint& point) override;
    void MouseDown(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseUp(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseMoved(const ZPoint& point, std::uint32_t modifiers) override;
    void MouseWheel(const ZPoint& point, std::uint32_t modifiers, std::uint16_t axis, std::int32_t delta) override;
    bool HandleTimer(std::uint32_t id) override;
    void SetFocus(bool focus) override;
    void FocusByKey() override;

    virtual ZString GetText();
    virtual void SetText(const ZString& text);
    virtual int GetSelectionLength();
    virtual void ReplaceSelection(const ZString& text);
    virtual void InsertText(const ZString& text);
    virtual void MoveCaret(int kind, bool extend);
    virtual void DeleteChar(bool forward);
    virtual void SetEditRect(int left, int top, int right, int bottom);
    virtual bool AcceptsText(const ZString&) { return true; }
    // Selects the whole text, the caret at its end.
    void SelectAll();

    int GetSelectionStart() const { return mSelStart; }
    int GetSelectionEnd() const { return mSelEnd; }
    int GetCaret() const { return mCaret; }
    bool IsCaretVisible() const { return mCaretVisible; }
    ZRect GetEditRect() const { return mEditRect; }
    ZBitmap* GetCurrentBackground() const { return mCurrentBackground.get(); }
    // The character position under a horizontal view coordinate.
    int PositionAt(int x);
    // How far the text is scrolled left to keep the caret in the edit rectangle (pixels), and
    // the view x of the boundary before a character position as drawn.
    int GetScroll() const { return mScroll; }
    int TextX(int position);
    // Where the text is drawn: the edit rectangle moved by the scroll and as wide as the text.
    ZRect TextRect();

protected:
    void Redraw();
    void StopBlinking();
    // Caret and selection collapse to the start and the text shows from its first character:
    // for a text that is shown rather than being edited.
    void ShowFromStart();
    // How wide the part of the edit rectangle is that lies inside the view (pixels).
    int VisibleTextWidth() const;

private:
    float PrefixWidth(int count);
    void KeepCaretInView();

    ZRect mEditRect{0, 0, 0, 0};
    std::u32string mText;
    int mSelStart = 0;
    int mSelEnd = 0;
    int mCaret = 0;
    int mAnchor = 0; // where a mouse drag began
    int mScroll = 0;
    bool mCaretVisible = true;
    int mBlinkTimer = -1;
    ZWindow* mTimerWindow = nullptr;
    boost::shared_ptr<ZBitmap> mCurrentBackground;
    boost::shared_ptr<ZBitmap> mBackground;
    boost::shared_ptr<ZBitmap> mDisabledBackground;
};

} // namespace osmy
