/*
 * Renders an HTML resource's top-level "p" and "h1" children once, at the first attach, into a
 * transparent bitmap the size of the view, which Draw then copies over the background. Each block
 * moves a shared layout rectangle down by its measured height plus a gap, so child order is screen
 * order. Headings borrow the view's font, made bold and kHeadingHeight tall, and restore it
 * afterwards.
 */
#include "ZSimpleHTMLView.h"

#include "ZBitmap.h"
#include "ZException.h"
#include "ZFont.h"
#include "ZResources.h"
#include "ZWindow.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <cstring>
#include <string>

namespace osmy {

ZSimpleHTMLView::ZSimpleHTMLView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZView(element, looper)
{
    // A missing element, "html" child or "resource" attribute leaves mDocument empty. A named
    // resource that cannot be found throws instead.
    auto html = element ? element->FindFirstChild("html") : boost::shared_ptr<ZXMLElement>();
    const char* name = html ? html->GetAttribute("resource") : nullptr;
    if (!name)
        return; // no text: the view draws its background alone
    const std::span<const unsigned char> bytes = ZResources::Find("HTML", name);
    if (!bytes.data())
        throw ZException(-1, ZString("Application failed to load HTML resource."), ZString("ZSimpleHTMLView"), 55);
    mDocument.reset(
        new ZSimpleHTMLDocument(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
}

ZSimpleHTMLView::~ZSimpleHTMLView()
{
    mImage.reset();
    mDocument.reset();
}

bool ZSimpleHTMLView::IsKindOf(const char* className) const
{
    return (className && std::strcmp(className, "ZSimpleHTMLViewClass") == 0) || ZView::IsKindOf(className);
}

void ZSimpleHTMLView::AttachedToWindow()
{
    // Because mImage survives a detach, a later attach keeps the first rendering and the size it
    // had.
    if (mImage)
        return; // rendered once per view
    // The frame's size: a scroll view narrows the bounds to the visible part.
    const int w = GetWidth();
    const int h = GetHeight();
    boost::shared_ptr<ZDrawingContext> context = GetWindow() ? GetWindow()->GetDrawingContext() : nullptr;
    // A zero-sized view still gets a 1 by 1 bitmap.
    mImage.reset(new ZBitmap(std::max(w, 1), std::max(h, 1), context, 1, false));
    mImage->LockPixels(false);
    mImage->FillPixels(ZColor(0, 0, 0, 0));
    mImage->UnlockPixels();
    if (!mDocument)
        return;
    mImage->SetCompositing(true);
    mImage->SetAntialias(true);
    // Laid out in the view's own coordinates, wherever its frame lies in the parent.
    ZRect layout(0, kTopMargin, w, h + kTopMargin);
    const int count = mDocument->CountChildren();
    for (int i = 0; i < count; ++i) {
        auto child = mDocument->GetChild(i);
        if (!child)
            continue;
        if (child->IsTag("p"))
            DrawParagraph(layout, child);
        else if (child->IsTag("h1"))
            DrawHeading(layout, child);
    }
    mImage->SetAntialias(false);
    mImage->SetCompositing(false);
}

void ZSimpleHTMLView::DrawBlock(ZRect& layout, const boost::shared_ptr<ZXMLElement>& element, int advanceHeight)
{
    // The text is measured within the layout, and the layout takes the measured right and bottom
    // edges. Afterwards it moves down by the block's height plus advanceHeight, with its width
    // restored. Example: top 16, measured bottom 40 and advance 12 give d = 36, so the next block
    // starts at 52.
    const std::string raw(element->GetTextView());
    const ZString text(raw.c_str(), kCodePageANSI);
    const int width = layout.right - layout.left;
    // Setting the font here, for each block, picks up the heading style that DrawHeading has just
    // applied.
    mImage->SetFont(GetFont());
    const ZRect measured = mImage->MeasureText(layout, text);
    layout.right = measured.right;
    layout.bottom = measured.bottom;
    mImage->DrawString(text, layout, 1, 1, 1);
    const int d = (layout.bottom - layout.top) + advanceHeight;
    layout.top += d;
    layout.bottom += d;
    layout.right = layout.left + width;
}

void ZSimpleHTMLView::DrawParagraph(ZRect& layout, const boost::shared_ptr<ZXMLElement>& element)
{
    if (!mImage || !element)
        return;
    const boost::shared_ptr<ZFont> font = GetFont();
    // A paragraph is followed by one font height of space, or by none without a font.
    DrawBlock(layout, element, font ? font->GetHeight() : 0);
}

void ZSimpleHTMLView::DrawHeading(ZRect& layout, const boost::shared_ptr<ZXMLElement>& element)
{
    if (!mImage || !element)
        return;
    const boost::shared_ptr<ZFont> font = GetFont();
    if (!font) {
        // Without a font the heading is drawn unstyled and without kHeadingGap, but is still
        // followed by kHeadingHeight of space.
        DrawBlock(layout, element, kHeadingHeight);
        return;
    }
    const int height = font->GetHeight();
    const bool bold = font->IsBold();
    // The view's own font object is changed in place and put back after the block.
    font->SetHeight(kHeadingHeight);
    font->SetBold(true);
    layout.top += kHeadingGap;
    layout.bottom += kHeadingGap;
    DrawBlock(layout, element, kHeadingHeight);
    font->SetHeight(height);
    font->SetBold(bold);
}

void ZSimpleHTMLView::Draw(const ZRect& update)
{
    DrawBackground(update);
    if (mImage)
        DrawBitmap(mImage, ZPoint(0, 0));
}

} // namespace osmy
