/*
 * Builds a one-line text view from a layout element's `label` child, writes it back out in the
 * same form, and draws it from a cached bitmap. The text is measured when the view joins a window,
 * so its size limits follow the text. Each setter drops the cache and invalidates the view, so the
 * next Draw rebuilds the bitmap with the current font, pen colour, alignment and wrap setting.
 * Leaving the window drops the cache as well.
 */
#include "ZStringView.h"

#include "ZApp.h"
#include "ZBitmap.h"
#include "ZDrawingContext.h"
#include "ZLooper.h"
#include "ZViewXML.h"
#include "ZXMLElement.h"

#include <boost/make_shared.hpp>

#include <cstring>

namespace osmy {

ZString ReadLabelText(const boost::shared_ptr<ZXMLElement>& label, ZLooper* looper)
{
    ZString text;
    if (!label)
        return text;
    if (const char* t = label->GetAttribute("text"))
        text = ZString(t);
    // The resource replaces "text" only when the application loads it; without a looper, an
    // application or a successful load, "text" stays.
    if (label->HasAttribute("key") && looper != nullptr) {
        ZString resource;
        if (ZApp* app = looper->GetApp(); app != nullptr && app->LoadResourceString(label->GetIntAttribute("key"), resource))
            text = resource;
    }
    return text;
}

ZStringView::ZStringView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZView(element, looper)
{
    // Without a label child, the view keeps empty text and alignment 0.
    if (auto label = viewxml::FindNamedChild(element, "label", nullptr)) {
        mText = ReadLabelText(label, looper);
        mAlignment = viewxml::ReadAlign(label, 0);
    }
}

ZStringView::ZStringView(const char* name, const ZRect& frame, ZLooper* looper) : ZView(name, frame, looper, 0) {}

ZStringView::~ZStringView() = default;

bool ZStringView::IsKindOf(const char* className) const
{
    if (className != nullptr && std::strcmp(className, "ZStringViewClass") == 0)
        return true;
    return ZView::IsKindOf(className);
}

boost::shared_ptr<ZXMLElement> ZStringView::ExtractHeader()
{
    return ZView::ExtractHeader();
}

void ZStringView::ExtractBody(boost::shared_ptr<ZXMLElement> element)
{
    if (!element)
        return;
    auto label = boost::make_shared<ZXMLElement>("label");
    label->SetStringAttribute("text", mText);
    if (const char* align = viewxml::AlignName(mAlignment))
        label->SetAttribute("align", align);
    element->WriteChild(label, 0);
    ZView::ExtractBody(element);
}

void ZStringView::MeasureText()
{
    boost::shared_ptr<ZDrawingContext> context = GetDrawingContext();
    // Without a drawing context, the previous measurements stay, e.g. 0 and 0 before the first
    // attach.
    if (!context)
        return;
    mTextWidth = static_cast<int>(GetTextWidth(mText));
    mTextHeight = static_cast<int>(GetTextHeight(mText));
}

void ZStringView::AttachedToWindow()
{
    MeasureText();
}

void ZStringView::DetachedFromWindow()
{
    DropCache();
}

void ZStringView::SetText(const ZString& text)
{
    if (text.IsEmpty())
        return;
    mText = text;
    // A detached view is measured later, by AttachedToWindow.
    if (IsAttached())
        MeasureText();
    DropCache();
    Invalidate();
}

void ZStringView::SetTextColor(const ZColor& color)
{
    SetPenColor(color);
    DropCache();
    Invalidate();
}

void ZStringView::SetTextFont(const boost::shared_ptr<ZFont>& font)
{
    SetFont(font);
    DropCache();
    Invalidate();
}

void ZStringView::SetTextAlignment(int alignment)
{
    mAlignment = alignment;
    DropCache();
    Invalidate();
}

void ZStringView::Draw(const ZRect&)
{
    // The bitmap is built at the view's size at its first draw and then reused for every later
    // update rectangle.
    if (!mCache) {
        mCache = boost::make_shared<ZBitmap>(GetWidth(), GetHeight(), GetDrawingContext(), 0, false);
        mCache->SetTextNoWrap(mNoWrap);
        mCache->SetFont(GetFont());
        mCache->SetPenColor(GetPenColor());
        mCache->DrawString(mText, ZRect(0, 0, GetWidth(), GetHeight()), 0, mAlignment, 0);
        // No-wrap applies to the cache bitmap only for this one string and is turned off again
        // after it.
        mCache->SetTextNoWrap(false);
    }
    DrawBitmap(mCache, ZPoint(0, 0));
}

} // namespace osmy
