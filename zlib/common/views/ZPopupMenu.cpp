/*
 * Shows and edits a discrete element through a pop-up menu. The constructor reads an optional menu
 * bitmap, the string rect and the text alignment from XML. ElementAttached fills the menu with one
 * item per discrete value, using item id = index + 1. MouseDown checks the current item, tracks
 * the menu at MenuOrigin and writes the pick back with SetDiscrete, while element change and
 * update messages redraw the label and, on update, rebuild the items. Draw paints the label in the
 * string rect over either the bitmap or a small vector arrow, and DrawBackground draws a rounded,
 * stroked frame only when there is no bitmap.
 */
#include "ZPopupMenu.h"

#include "ZBitmap.h"
#include "ZDrawingContext.h"
#include "ZElement.h"
#include "ZException.h"
#include "ZMenu.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZWindow.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cstring>

namespace osmy {

ZPopupMenu::ZPopupMenu(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZView(element, looper), mMenu(new ZMenu("popupmenu", true))
{
    // Without XML, the empty string rect and left alignment (1) stay in place.
    if (!element)
        return;
    if (const char* bitmap = element->GetAttribute("menubitmap"))
        mMenuBitmap.reset(new ZBitmap(ZString(bitmap), GetApp()));
    const int count = element->CountChildren();
    // Every child is scanned, so if several rects are named stringrect, the last one wins.
    for (int i = 0; i < count; ++i) {
        boost::shared_ptr<ZXMLElement> child = element->GetChild(i);
        if (child && child->IsTag("rect") && child->AttributeEquals("name", "stringrect"))
            mStringRect = ZRect(child);
    }
    if (auto text = element->FindFirstChild("text")) {
        // The codes 2 right, 1 left, 0 center are passed straight to DrawString; any other align
        // value keeps the default of 1.
        if (text->AttributeEquals("align", "right"))
            mTextAlignment = 2;
        else if (text->AttributeEquals("align", "left"))
            mTextAlignment = 1;
        else if (text->AttributeEquals("align", "center"))
            mTextAlignment = 0;
    }
}

ZPopupMenu::~ZPopupMenu() = default;

bool ZPopupMenu::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZPopupMenuClass") == 0)
        return true;
    return ZView::IsKindOf(className);
}

boost::shared_ptr<ZXMLElement> ZPopupMenu::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZPopupMenu::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

void ZPopupMenu::ElementAttached()
{
    // Items are removed first so that a rebuild after ZELEMENTUPDATED does not duplicate them; an
    // unbound or non-discrete element leaves the menu empty.
    mMenu->RemoveAll();
    boost::shared_ptr<ZElement> element = GetElement();
    if (!element || element->GetType() != ZDISCRETE)
        return;
    const int count = element->CountDiscreteValues();
    for (int i = 0; i < count; ++i) {
        boost::shared_ptr<ZString> name = element->GetDiscreteString(i);
        // A value with no name still gets an empty item, so each id stays equal to its index + 1.
        mMenu->InsertItem(name ? *name : ZString(""), i + 1, 0);
    }
}

void ZPopupMenu::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message && message->GetCode() == ZELEMENTCHANGED) {
        Invalidate();
        // The item checked for the old index is cleared before mShownIndex takes the new
        // selection.
        mMenu->CheckItem(mShownIndex + 1, false);
        if (boost::shared_ptr<ZElement> element = GetElement(); element && element->GetType() == ZDISCRETE)
            mShownIndex = element->GetDiscrete();
        return;
    }
    if (message && message->GetCode() == ZELEMENTUPDATED) {
        ElementAttached();
        Invalidate();
        return;
    }
    ZView::HandleZMessage(message);
}

ZString ZPopupMenu::GetLabel()
{
    boost::shared_ptr<ZElement> element = GetElement();
    if (!element)
        return ZString("Unknown");
    // A discrete element with no values would make GetDiscreteString meaningless, so the
    // placeholder is shown instead.
    if (element->GetType() != ZDISCRETE || element->CountDiscreteValues() <= 0)
        return ZString("--");
    boost::shared_ptr<ZString> name = element->GetDiscreteString(element->GetDiscrete());
    return name ? *name : ZString("--");
}

ZPoint ZPopupMenu::MenuOrigin(const ZPoint& click)
{
    // A zero-width string rect makes the menu open at the click; otherwise it opens at the rect's
    // top-left wherever the click was. E.g. a rect at (4,2), window origin (50,80) and screen
    // origin (300,200) give (354,282).
    ZPoint at = mStringRect.right - mStringRect.left != 0 ? mStringRect.TopLeft() : click;
    const ZPoint origin = GetWindowOrigin();
    at.x += origin.x;
    at.y += origin.y;
    if (ZWindow* window = GetWindow()) {
        const ZPoint screen = window->GetScreenOrigin();
        at.x += screen.x;
        at.y += screen.y;
    }
    return at;
}

void ZPopupMenu::MouseDown(const ZPoint& point, std::uint32_t)
{
    boost::shared_ptr<ZElement> element = GetElement();
    // Unbound, or bound to anything but a list of choices, there is nothing to pick from.
    if (!element || element->GetType() != ZDISCRETE)
        return;
    const int current = element->GetDiscrete();
    // The current choice is checked before the menu is shown, so the user sees which item is
    // selected.
    mMenu->CheckItem(current + 1, true);
    const ZPoint at = MenuOrigin(point);
    ZWindow* window = GetWindow();
    int picked = 0;
    // When TrackPopup returns false, nothing else changes and the current item stays checked.
    if (!mMenu->TrackPopup(at.x, at.y, window ? window->GetHandle() : ZWindowHandle{}, &picked))
        return;
    mMenu->CheckItem(current + 1, false);
    mMenu->CheckItem(picked, true);
    // Subtracting 1 turns the picked item id back into the element's value index.
    element->SetDiscrete(picked - 1, false);
}

void ZPopupMenu::Draw(const ZRect&)
{
    boost::shared_ptr<ZDrawingContext> context = GetDrawingContext();
    if (!context)
        return;
    if (mMenuBitmap) {
        context->SetCompositing(true);
        context->DrawBitmapAt(*mMenuBitmap, 0, 0, 1.0f);
    } else {
        const int f = GetFrameWidth();
        const int r = GetBounds().right;
        context->ResetPath();
        // The arrow is a filled triangle near the right edge; e.g. r=100, f=2 gives (86,6),
        // (94,6), (90,14), a downward point in the stroke colour.
        context->PathLine(ZPoint(r - f - 12, f + 4), ZPoint(r - f - 4, f + 4));
        context->PathLine(ZPoint(r - f - 4, f + 4), ZPoint(r - f - 8, f + 12));
        context->ClosePath();
        context->SetFillColor(GetStrokeColor());
        context->FillPath();
        context->ResetPath();
    }
    // Wrapping is off only while the label is drawn and is turned back on afterwards.
    SetTextNoWrap(true);
    DrawString(GetLabel(), mStringRect, 0, mTextAlignment, 0);
    SetTextNoWrap(false);
}

void ZPopupMenu::DrawBackground(const ZRect& rect)
{
    if (mMenuBitmap) {
        ZView::DrawBackground(rect);
        return;
    }
    boost::shared_ptr<ZDrawingContext> context = GetDrawingContext();
    if (!context)
        return;
    ZGraphicsStateScope state(context, 0);
    // Pen and fill colours are saved here and put back at the end, as well as kept by the state
    // scope.
    const ZColor pen = context->GetPenColor();
    const ZColor brush = context->GetFillColor();
    context->SetAntialias(true);
    context->ResetPath();
    const ZRect b = GetBounds();
    const int f = GetFrameWidth();
    // The path is inset by half the frame width, so the stroke, which is centred on the path,
    // stays inside the bounds.
    const int h = f / 2;
    const int left = b.left;
    const int top = b.top + h;
    const int right = b.right - h;
    const int bottom = b.bottom - h;
    int radius = GetFrameRadius();
    // The radius is clamped to half the inset height and half the inset width, and never below 0;
    // e.g. height 20, f=2 (h=1) and radius 15 give min(15, 9) = 9.
    radius = std::min(radius, (b.bottom - b.top - 2 * h) / 2);
    radius = std::min(radius, (b.right - b.left - 2 * h) / 2);
    radius = std::max(radius, 0);
    context->PathArc(ZPoint(left + h + radius, top + radius), radius, 180.0f, 90.0f);
    context->PathArc(ZPoint(right - radius, top + radius), radius, 270.0f, 90.0f);
    context->PathArc(ZPoint(right - radius, bottom - radius), radius, 0.0f, 90.0f);
    context->PathArc(ZPoint(left + h + radius, bottom - radius), radius, 90.0f, 90.0f);
    context->ClosePath();
    context->SetFillColor(GetFrameFillColor());
    context->FillPath();
    context->SetPenWidth(static_cast<float>(f));
    context->SetPenColor(GetStrokeColor());
    context->StrokePath();
    context->ResetPath();
    context->SetPenColor(pen);
    context->SetFillColor(brush);
}

} // namespace osmy
