/*
 * A single-line text edit control. It keeps its text as code points, together with a selection
 * (mSelStart..mSelEnd), a caret, an anchor for mouse drags and a horizontal pixel scroll. Typed
 * text, key and mouse messages change these positions and then call Redraw, which rescrolls with
 * KeepCaretInView and invalidates. Draw then paints the background bitmap, the selection, the text
 * shifted by the scroll, the focus frame and the caret. Taking focus starts a window timer whose
 * ticks reach HandleTimer and toggle the caret. Losing focus, detaching or destruction stops that
 * timer through StopBlinking.
 */
#include "ZTextEdit.h"

#include "ZBitmap.h"
#include "ZDrawingContext.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZUnicode.h"
#include "ZWindow.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace osmy {

namespace {

// The interval handed to the window's timer while focused; each tick flips the caret's visibility.
constexpr std::int64_t kBlinkMicroseconds = 500000;

// Positions run from 0 to length inclusive, because length is the slot after the last character:
// Clamp(7, 5) is 5 and Clamp(-1, 5) is 0.
int Clamp(int value, int length)
{
    return std::clamp(value, 0, length);
}

// Control characters, Delete among them, are keys, never text.
bool IsControlText(const ZString& text)
{
    // Checks every UTF-16 unit: below 32, or 127 through 159. A single such unit marks the whole
    // string as control text.
    for (char16_t c : text.View())
        if (c < 32 || (c >= 127 && c < 160))
            return true;
    return false;
}

// With one element per code point, indices and caret moves never split a surrogate pair.
std::u32string CodePoints(const ZString& text)
{
    return ZUnicode::ToUTF32(text.View());
}

} // namespace

ZTextEdit::ZTextEdit(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZControl(element, looper)
{
    // Without an element the control keeps its defaults and is not made navigable.
    if (!element)
        return;
    SetOptions(kNavigable); // takes part in keyboard focus navigation
    // This runs before any editbounds rectangle is read, so the scroll it computes is 0; Draw
    // rescrolls later.
    if (auto init = element->FindFirstChild("initstring"))
        if (const char* text = init->GetAttribute("text"))
            SetText(ZString(text));
    const int count = element->CountChildren();
    for (int i = 0; i < count; ++i) {
        boost::shared_ptr<ZXMLElement> child = element->GetChild(i);
        if (!child)
            continue;
        if (child->IsTag("rect") && child->AttributeEquals("name", "editbounds")) {
            const int left = child->GetIntAttribute("left");
            const int top = child->GetIntAttribute("top");
            // Width and height become right and bottom: left 10 with width 100 gives right 110.
            mEditRect = ZRect(left, top, left + child->GetIntAttribute("width"), top + child->GetIntAttribute("height"));
        } else if (child->IsTag("bgbitmap")) {
            if (const char* id = child->GetAttribute("resource")) {
                mBackground.reset(new ZBitmap(ZString(id), GetApp()));
                // The enabled image is current until a disable switches it.
                mCurrentBackground = mBackground;
                // The bitmap takes the place of the control's own background fill.
                SetDrawsBackground(false);
            }
            if (const char* id = child->GetAttribute("disabled_resource")) {
                mDisabledBackground.reset(new ZBitmap(ZString(id), GetApp()));
                SetDrawsBackground(false);
            }
        }
    }
}

ZTextEdit::~ZTextEdit()
{
    // Releases the blink timer on the window that started it.
    StopBlinking();
}

bool ZTextEdit::IsKindOf(const char* className) const
{
    // Answers to its own class name and otherwise asks the base.
    if (className && std::strcmp(className, "ZTextEditClass") == 0)
        return true;
    return ZControl::IsKindOf(className);
}

boost::shared_ptr<ZXMLElement> ZTextEdit::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZTextEdit::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZTextEdit::Redraw()
{
    // Scroll is fixed before repainting; an animated control is not invalidated here.
    KeepCaretInView();
    if (!GetAnimated())
        Invalidate();
}

ZString ZTextEdit::GetText()
{
    return ZString(ZUnicode::ToUTF16(mText));
}

void ZTextEdit::SetText(const ZString& text)
{
    // Only the positions are clamped, not reset: a caret at 8 lands at 5 when the new text has 5
    // code points.
    mText = CodePoints(text);
    const int length = static_cast<int>(mText.size());
    mSelStart = Clamp(mSelStart, length);
    mSelEnd = Clamp(mSelEnd, length);
    mCaret = Clamp(mCaret, length);
    mAnchor = Clamp(mAnchor, length);
    KeepCaretInView();
}

int ZTextEdit::GetSelectionLength()
{
    // abs makes the length correct whichever end is larger.
    return std::abs(mSelEnd - mSelStart);
}

void ZTextEdit::InsertText(const ZString& text)
{
    const std::u32string inserted = CodePoints(text);
    // Inserts at mSelStart only and ignores mSelEnd; the text-input handler calls this only when
    // nothing is selected.
    const int at = Clamp(mSelStart, static_cast<int>(mText.size()));
    mText.insert(static_cast<std::size_t>(at), inserted);
    // The caret goes after the insert: inserting "ab" at 2 leaves it at 4. The anchor is not
    // moved.
    mSelStart = mSelEnd = mCaret = at + static_cast<int>(inserted.size());
    Redraw();
}

void ZTextEdit::ReplaceSelection(const ZString& text)
{
    const std::u32string inserted = CodePoints(text);
    const int length = static_cast<int>(mText.size());
    const int from = Clamp(std::min(mSelStart, mSelEnd), length);
    const int to = Clamp(std::max(mSelStart, mSelEnd), length);
    // For example, "hello" with selection 1..4 replaced by "X" becomes "hXo", with the caret at 2.
    mText.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), inserted);
    mSelStart = mSelEnd = mCaret =
        std::min(from + static_cast<int>(inserted.size()), static_cast<int>(mText.size()));
    Redraw();
}

void ZTextEdit::DeleteChar(bool forward)
{
    // There is nothing to delete in empty text, so no redraw either.
    if (mText.empty())
        return;
    // A selection is removed whole, whichever direction was pressed.
    if (GetSelectionLength() > 0) {
        ReplaceSelection(ZString(""));
        return;
    }
    std::u32string text = mText;
    const int length = static_cast<int>(text.size());
    if (forward) {
        // Forward deletion removes the character after the caret and leaves positions as they are;
        // at the end it does nothing.
        if (mSelStart >= 0 && mSelStart < length)
            text.erase(static_cast<std::size_t>(mSelStart), 1);
    } else if (mSelStart > 0) {
        // Backward deletion removes the character before the caret and shifts the three positions
        // left; SetText clamps the anchor afterwards.
        text.erase(static_cast<std::size_t>(mSelStart - 1), 1);
        --mSelStart;
        --mSelEnd;
        --mCaret;
    }
    // Round-trips through UTF-16 so that SetText reclamps every position and rescrolls.
    SetText(ZString(ZUnicode::ToUTF16(text)));
    Redraw();
}

// The caret sits on one end of the selection, and the arrow keys move that end. With extend the
// other end stays put; without it the selection collapses. For "abc" with 1..3 and the caret at 3,
// Left with extend gives 1..2, and without extend gives 2..2.
void ZTextEdit::MoveCaret(int kind, bool extend)
{
    const int length = static_cast<int>(mText.size());
    switch (kind) {
    case kHome:
        mSelStart = mCaret = 0;
        if (!extend)
            mSelEnd = 0;
        break;
    case kLeft:
        if (mCaret == mSelStart) {
            mSelStart = std::max(0, mSelStart - 1);
            mCaret = mSelStart;
            if (!extend)
                mSelEnd = mSelStart;
        } else {
            mSelEnd = std::max(0, mSelEnd - 1);
            mCaret = mSelEnd;
            if (!extend)
                mSelStart = mSelEnd;
        }
        break;
    case kRight:
        if (mCaret == mSelEnd) {
            mSelEnd = std::min(length, mSelEnd + 1);
            mCaret = mSelEnd;
            if (!extend)
                mSelStart = mSelEnd;
        } else {
            mSelStart = std::min(length, mSelStart + 1);
            mCaret = mSelStart;
            if (!extend)
                mSelEnd = mSelStart;
        }
        break;
    case kEnd:
        mSelEnd = length;
        mCaret = mSelEnd;
        if (!extend)
            mSelStart = mSelEnd;
        break;
    // An unknown kind changes nothing and does not redraw.
    default:
        return;
    }
    Redraw();
}

void ZTextEdit::SetEditRect(int left, int top, int right, int bottom)
{
    mEditRect = ZRect(left, top, right, bottom);
    // A new rectangle changes the room available, so the scroll is recomputed.
    KeepCaretInView();
    Invalidate();
}

void ZTextEdit::SelectAll()
{
    mSelStart = mAnchor = 0;
    // The caret ends at the end of the text, unlike a double-click.
    mSelEnd = mCaret = static_cast<int>(mText.size());
    Redraw();
}

void ZTextEdit::ShowFromStart()
{
    mSelStart = mSelEnd = mCaret = mAnchor = 0;
    // Clears the scroll as well, so the text's first character shows.
    mScroll = 0;
    Redraw();
}

int ZTextEdit::VisibleTextWidth() const
{
    const ZRect bounds = GetBounds();
    // The overlap of the edit rectangle and the bounds, 0 when they are disjoint: edit 10..200
    // with bounds 0..150 gives 140.
    return std::max(0, std::min(mEditRect.right, bounds.right) - std::max(mEditRect.left, bounds.left));
}

float ZTextEdit::PrefixWidth(int count)
{
    if (count <= 0 || mText.empty())
        return 0.0f;
    // Measures the whole prefix with the current font each time, so one call costs time
    // proportional to count; counts past the end are cut to the length.
    const std::u32string prefix = mText.substr(0, static_cast<std::size_t>(std::min<int>(count, mText.size())));
    return GetTextWidth(ZString(ZUnicode::ToUTF16(prefix)));
}

void ZTextEdit::KeepCaretInView()
{
    // The caret line and one pixel beside it stay inside the rectangle; the text is scrolled
    // no further than its end needs.
    const int room = mEditRect.right - mEditRect.left - 2;
    // Too narrow a rectangle or empty text needs no scroll.
    if (room <= 0 || mText.empty()) {
        mScroll = 0;
        return;
    }
    const int caret = static_cast<int>(std::ceil(PrefixWidth(mCaret)));
    const int end = static_cast<int>(std::ceil(PrefixWidth(static_cast<int>(mText.size()))));
    // For example, with room 98, a caret at 150 and scroll 0, the scroll becomes 52. The last
    // clamp then pulls it back when the text shrinks: an end of 100 limits it to 2.
    if (caret - mScroll > room)
        mScroll = caret - room;
    if (caret < mScroll)
        mScroll = caret;
    mScroll = std::clamp(mScroll, 0, std::max(0, end - room));
}

ZRect ZTextEdit::TextRect()
{
    // As wide as the whole text, so that a long one is scrolled and clipped, never wrapped.
    ZRect rect = mEditRect;
    rect.left -= mScroll;
    // The right edge is at least the rectangle's, or the text end plus 2 pixels.
    rect.right = std::max(mEditRect.right,
                          rect.left + static_cast<int>(std::ceil(PrefixWidth(static_cast<int>(mText.size())))) + 2);
    return rect;
}

int ZTextEdit::TextX(int position)
{
    // Truncates the width where KeepCaretInView rounds up, so the caret can sit one pixel left of
    // its scrolled limit.
    return mEditRect.left - mScroll + static_cast<int>(PrefixWidth(position));
}

int ZTextEdit::PositionAt(int x)
{
    const int n = static_cast<int>(mText.size());
    const float offset = static_cast<float>(x - mEditRect.left + mScroll);
    // This gives the character under x, with no rounding to the nearer gap: at 10 pixels per
    // character, x 15 returns 1. Points past the text give n.
    for (int k = 0; k < n; ++k)
        if (PrefixWidth(k + 1) > offset)
            return k;
    return n;
}

void ZTextEdit::FollowElementEnabled(bool enabled)
{
    // The disabled look is used only when such an image exists.
    mCurrentBackground = !enabled && mDisabledBackground ? mDisabledBackground : mBackground;
    Invalidate();
}

void ZTextEdit::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (!message) {
        ZControl::HandleZMessage(message);
        return;
    }
    switch (message->GetCode()) {
    // Enable and disable are consumed here and not passed to the base handler.
    case ZENABLE:
        mCurrentBackground = mBackground;
        Invalidate();
        return;
    case ZDISABLE:
        // Without an image of its own for the disabled look the edit keeps its background: with
        // none its text would be drawn over its previous picture.
        mCurrentBackground = mDisabledBackground ? mDisabledBackground : mBackground;
        Invalidate();
        return;
    case ZTEXTINPUT: {
        ZString text;
        // A text message without Text is an error and throws.
        if (!message->FindString("Text", &text))
            ZTHROW(ZException::kFailed, "Couldn't find Text in Message");
        // A string with any control character is dropped whole, not filtered.
        if (!AcceptsText(text) || IsControlText(text))
            return;
        if (GetSelectionLength() > 0)
            ReplaceSelection(text);
        else
            InsertText(text);
        return;
    }
    case ZKEYDOWN: {
        std::uint8_t key = 0;
        bool shift = false;
        // Both Key and shift must be present, or the handler throws.
        if (!message->FindUInt8("Key", &key))
            ZTHROW(ZException::kFailed, "Couldn't find Key in Message");
        if (!message->FindBool("shift", &shift))
            ZTHROW(ZException::kFailed, "Couldn't find shift in Message");
        switch (key) {
        case 8: DeleteChar(false); return;
        case 9:
            if (ZWindow* window = GetWindow()) {
                // With shift, focus moves to the previous view, otherwise to the next.
                if (shift)
                    window->FocusPreviousView();
                else
                    window->FocusNextView();
            }
            return;
        case 35: MoveCaret(kEnd, shift); return;
        case 36: MoveCaret(kHome, shift); return;
        case 37: MoveCaret(kLeft, shift); return;
        case 38: Nudge(1); return;
        case 39: MoveCaret(kRight, shift); return;
        case 40: Nudge(-1); return;
        case 46: DeleteChar(true); return;
        default: break;
        }
        // Keys not handled above go on to the base handler.
        break;
    }
    default:
        break;
    }
    ZControl::HandleZMessage(message);
}

void ZTextEdit::MouseDown(const ZPoint& point, std::uint32_t)
{
    boost::shared_ptr<ZElement> element = GetElement();
    // Edges count as inside; clicks elsewhere are ignored.
    if (point.x < mEditRect.left || point.x > mEditRect.right || point.y < mEditRect.top || point.y > mEditRect.bottom)
        return;
    // Both the control and its element must be enabled.
    if (!IsEnabled() || !element || !element->IsEnabled())
        return;
    SetFocus(true);
    SetTracking(true, true);
    // A press collapses the selection at the clicked character and sets the drag anchor.
    mSelStart = mSelEnd = mCaret = mAnchor = PositionAt(point.x);
    Redraw();
}

void ZTextEdit::MouseMoved(const ZPoint& point, std::uint32_t)
{
    // The selection changes only during a drag and while the point is inside; outside points leave
    // it as it was at the last inside point.
    if (!IsTracking() || point.x < mEditRect.left || point.x > mEditRect.right || point.y < mEditRect.top ||
        point.y > mEditRect.bottom)
        return;
    SetFocus(true);
    const int p = PositionAt(point.x);
    // The selection always runs between the press and the mouse.
    mCaret = p;
    mSelStart = std::min(mAnchor, p);
    mSelEnd = std::max(mAnchor, p);
    Redraw();
}

void ZTextEdit::MouseUp(const ZPoint&, std::uint32_t)
{
    // Ends the drag, so later moves no longer select.
    if (IsTracking())
        SetTracking(false, true);
}

void ZTextEdit::MouseDoubleClick(const ZPoint& point)
{
    if (point.x < mEditRect.left || point.x > mEditRect.right || point.y < mEditRect.top || point.y > mEditRect.bottom)
        return;
    SetFocus(true);
    // Selects everything with the caret at the start, where SelectAll leaves it at the end; it
    // does not check whether the control is enabled.
    mSelStart = mCaret = mAnchor = 0;
    mSelEnd = static_cast<int>(mText.size());
    Redraw();
}

void ZTextEdit::MouseWheel(const ZPoint& point, std::uint32_t modifiers, std::uint16_t axis, std::int32_t delta)
{
    NudgeByWheel(point, modifiers, axis, delta);
}

void ZTextEdit::SetFocus(bool focus)
{
    ZWindow* window = GetWindow();
    if (focus) {
        // The early return keeps a second timer from starting.
        if (HasFocus())
            return; // already the focus view: nothing to start again
        ZControl::SetFocus(true);
        if (window && mBlinkTimer == -1) {
            mBlinkTimer = window->StartTimer(kBlinkMicroseconds);
            // The window is kept so the timer is stopped on the same window that started it.
            mTimerWindow = window;
        }
        // The caret shows at once instead of waiting for the first tick.
        mCaretVisible = true;
        if (window)
            window->FocusHelperWindow();
        return;
    }
    ZControl::SetFocus(false);
    // The caret is no longer drawn once focus is lost, whatever mCaretVisible holds.
    StopBlinking();
}

void ZTextEdit::FocusByKey()
{
    SetFocus(true);
    // Keyboard focus selects the whole text so that typing replaces it.
    SelectAll();
}

void ZTextEdit::StopBlinking()
{
    // -1 means no timer; calling this again does nothing.
    if (mBlinkTimer != -1 && mTimerWindow)
        mTimerWindow->StopTimer(mBlinkTimer);
    mBlinkTimer = -1;
    mTimerWindow = nullptr;
}

bool ZTextEdit::HandleTimer(std::uint32_t id)
{
    // Returns false for other timers so they can be handled elsewhere.
    if (mBlinkTimer == -1 || id != static_cast<std::uint32_t>(mBlinkTimer))
        return false;
    mCaretVisible = !mCaretVisible;
    Redraw();
    return true;
}

void ZTextEdit::DetachedFromWindow()
{
    // A detached control has no window to blink on.
    StopBlinking();
}

void ZTextEdit::Draw(const ZRect&)
{
    boost::shared_ptr<ZDrawingContext> context = GetDrawingContext();
    if (!context)
        return;
    ZGraphicsStateScope state(context, 0);
    if (mCurrentBackground)
        context->DrawBitmapAt(*mCurrentBackground, 0, 0, 1.0f);
    // Within the part being painted: text drawn where its background was not would thicken.
    context->IntersectClipRect(mEditRect);
    KeepCaretInView(); // the font may have come after the last change
    const bool focused = HasFocus();
    const int left = mEditRect.left;
    // The selection highlight is painted only while focused and is drawn before the text, so the
    // text sits on top.
    if (focused && GetSelectionLength() > 0) {
        SetBrushColor(ZColor(173, 216, 230, 255));
        FillRect(TextX(mSelStart), mEditRect.top, TextX(mSelEnd), mEditRect.bottom);
    }
    SetPenColor(ZColor(0, 0, 0, 255));
    // The text rectangle starts left of the edit rectangle by the scroll; the clip hides the part
    // scrolled out.
    DrawString(GetText(), TextRect(), 0, 1, 0);
    if (focused) {
        SetPenColor(ZColor(255, 0, 0, 128));
        SetPenWidth(1);
        // The right and bottom are inset by one so the frame stays inside the clip.
        FrameRect(left, mEditRect.top, mEditRect.right - 1, mEditRect.bottom - 1);
        if (mCaretVisible) {
            const int x = TextX(mCaret);
            SetPenColor(ZColor(0, 0, 0, 255));
            // The caret line stops 2 pixels short of the top and bottom.
            DrawLine(x, mEditRect.top + 2, x, mEditRect.bottom - 2);
        }
    }
}

} // namespace osmy
