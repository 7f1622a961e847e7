/*
 * Reads the text and image entries of a `creditslist` child and draws them all once into a single
 * tall bitmap. When the view is attached, it draws that bitmap and starts a timer. Each tick past
 * a start delay moves the offset down the bitmap by one pixel and wraps it back to the top. Draw
 * copies the view's height of rows from that offset, in two pieces when the window runs past the
 * bitmap's end. Detaching stops the timer but keeps the offset.
 */
#include "ZCreditsRoll.h"

#include "ZBitmap.h"
#include "ZException.h"
#include "ZFont.h"
#include "ZHandler.h"
#include "ZLooper.h"
#include "ZWindow.h"
#include "ZXMLElement.h"

#include <cstring>

namespace osmy {

ZCreditsLine::ZCreditsLine(const boost::shared_ptr<ZXMLElement>&, ZLooper* looper) : mLooper(looper) {}

ZCreditsLine::~ZCreditsLine() = default;

ZCreditsTextLine::ZCreditsTextLine(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZCreditsLine(element, looper)
{
    mType = 1;
    if (!element)
        return;
    if (const char* text = element->GetAttribute("text"))
        mText = ZString(text);
    const char* style = element->GetAttribute("style");
    // Only "bold" turns bold on, and only "center" centres the line; any other alignment, or none,
    // stays left (1).
    mBold = (style && std::strcmp(style, "bold") == 0) ? 1 : 0;
    const char* align = element->GetAttribute("align");
    mAlignment = (align && std::strcmp(align, "center") == 0) ? 0 : 1;
    mFontHeight = element->GetIntAttribute("fontheight");
}

ZCreditsImageLine::ZCreditsImageLine(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZCreditsLine(element, looper)
{
    mType = 2;
    // A line with no bitmap name holds no image, and RenderLines skips it.
    const char* name = element ? element->GetAttribute("bitmap") : nullptr;
    if (name)
        mImage.reset(new ZBitmap(ZString(name), looper ? looper->GetApp() : nullptr));
}

ZCreditsRoll::ZCreditsRoll(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZView(element, looper)
{
    auto list = element ? element->FindFirstChild("creditslist") : boost::shared_ptr<ZXMLElement>();
    if (!list)
        return;
    const int count = list->CountChildren();
    for (int i = 0; i < count; ++i) {
        auto child = list->GetChild(i);
        if (!child)
            continue;
        boost::shared_ptr<ZCreditsLine> line;
        // Children with any other tag are dropped.
        if (child->IsTag("credittext"))
            line.reset(new ZCreditsTextLine(child, looper));
        else if (child->IsTag("creditimage"))
            line.reset(new ZCreditsImageLine(child, looper));
        if (line)
            mLines.PushBack(line);
    }
}

ZCreditsRoll::~ZCreditsRoll()
{
    if (mRollTimer != 0 && GetWindow())
        GetWindow()->StopTimer(mRollTimer);
    mLines.Clear();
    mRollImage.reset();
}

boost::shared_ptr<ZXMLElement> ZCreditsRoll::ExtractHeader()
{
    throw ZException(-2, ZString("Implement ExtractHeader\n"), ZString("ZCreditsRoll"), __LINE__);
}

void ZCreditsRoll::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    throw ZException(-2, ZString("Implement ExtractBody\n"), ZString("ZCreditsRoll"), __LINE__);
}

void ZCreditsRoll::AttachedToWindow()
{
    RenderLines();
    StartRolling(kRollPeriodMicroseconds);
}

void ZCreditsRoll::DetachedFromWindow()
{
    // Only a running timer is stopped; the offset and the spent delay survive.
    if (mRollTimer != 0 && GetWindow())
        GetWindow()->StopTimer(mRollTimer);
    // Zeroing lets StartRolling start a new timer on reattach, since it refuses while one is
    // recorded.
    mRollTimer = 0;
}

void ZCreditsRoll::StartRolling(std::int64_t periodMicroseconds)
{
    if (!GetWindow() || mRollTimer != 0)
        return;
    mRollTimer = GetWindow()->StartTimer(periodMicroseconds);
}

void ZCreditsRoll::RenderLines()
{
    const int count = static_cast<int>(mLines.Size());
    // The height is budgeted, not measured: 10 lines give 14 × 12 = 168 pixels.
    mRollHeight = kLineAllowance * (count + 2);
    const int width = GetBounds().right - GetBounds().left;
    boost::shared_ptr<ZDrawingContext> windowContext = GetWindow() ? GetWindow()->GetDrawingContext() : nullptr;
    mRollImage.reset(new ZBitmap(width, mRollHeight, windowContext, 1, false));
    ZBitmap& image = *mRollImage;
    boost::shared_ptr<ZFont> viewFont = GetFont();
    image.SetFont(viewFont);
    image.SetFillColor(GetBackgroundColor());
    const ZRect whole = image.GetRect();
    image.FillRect(whole.left, whole.top, whole.right, whole.bottom);
    image.SetPenColor(GetPenColor());
    image.SetFillColor(GetBrushColor());

    int y = 0;
    for (int i = 0; i < count; ++i) {
        // The list lock is held only while one entry is fetched, not while it is drawn.
        mLines.GetLock().Acquire();
        boost::shared_ptr<ZCreditsLine> line = mLines.At(static_cast<std::size_t>(i));
        mLines.GetLock().Release();
        if (!line)
            continue;
        if (line->GetType() == 1) {
            auto* text = static_cast<ZCreditsTextLine*>(line.get());
            // Each text line gets its own font, copied from the view's typeface and height, before
            // its bold and height are applied.
            auto font = boost::shared_ptr<ZFont>(viewFont ? new ZFont(viewFont->GetTypeface(), viewFont->GetHeight())
                                                          : new ZFont());
            text->PrepareText();
            font->SetBold(text->IsBold());
            if (text->GetFontHeight() > 0)
                font->SetHeight(text->GetFontHeight());
            image.SetFont(font);
            const int k = font->GetHeight();
            if (!text->GetText().IsEmpty())
                image.DrawString(text->GetText(), ZRect(0, y, width, y + k), 1, text->GetAlignment(), 1);
            y += k + 2;
        } else if (line->GetType() == 2) {
            auto* picture = static_cast<ZCreditsImageLine*>(line.get());
            const boost::shared_ptr<ZBitmap>& bitmap = picture->GetImage();
            if (!bitmap)
                continue;
            // The image is centred across the width: a 100-pixel bitmap in a 300-pixel roll starts
            // at x 100.
            const int x = (image.GetWidth() - bitmap->GetWidth()) / 2;
            image.DrawBitmap(*bitmap, ZPoint(x, y), 1.0f);
            y += bitmap->GetHeight();
        }
    }
    // The view's font is put back on the bitmap after the per-line fonts.
    image.SetFont(viewFont);
}

bool ZCreditsRoll::HandleTimer(std::uint32_t id)
{
    if (mRollTimer == 0 || id != static_cast<std::uint32_t>(mRollTimer))
        return false;
    // The delay is read before it is decremented, so with 75 the first 75 ticks pass without
    // moving. At 66666 µs a tick, that is about five seconds.
    const int delay = mStartDelay;
    mStartDelay = delay - 1;
    if (delay > 0)
        return true;
    ++mScrollOffset;
    // The offset runs from 0 up to the roll height inclusive, then wraps to 0.
    if (mScrollOffset > mRollHeight)
        mScrollOffset = 0;
    mStartDelay = 0;
    Invalidate();
    return true;
}

void ZCreditsRoll::Draw(const ZRect&)
{
    if (!mRollImage)
        return;
    const ZRect b = GetBounds();
    const int w = b.right - b.left;
    const int h = b.bottom - b.top;
    const int o = mScrollOffset;
    const int r = mRollHeight;
    ZBitmap* image = mRollImage.get();
    // For example, with a view 100 high and a roll 168 high, offset 60 copies rows 60 to 160 in
    // one piece. Offset 120 copies rows 120 to 168 to the top 48 rows, then rows 0 to 52 below
    // them.
    if (o < r - h) {
        DrawBitmapRect(image, 0, o, w, o + h, 0, 0, w, h);
        return;
    }
    DrawBitmapRect(image, 0, o, w, r, 0, 0, w, r - o);
    const int m = o + h - r;
    DrawBitmapRect(image, 0, 0, w, m, 0, r - o, w, h);
}

} // namespace osmy
