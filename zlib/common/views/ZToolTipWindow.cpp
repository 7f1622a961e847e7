/*
 * Turns the tooltip model's text and screen position into a native tip window drawn with cairo.
 * Sync reads the model and either hides the window or calls Show. Show lays the text out:
 * SplitLines breaks it into lines and Wrap fits them to the maximum inner width, measured in a
 * throwaway one-pixel cairo context. Show then places the rectangle on the screen, creates the
 * native window on first use or after it was destroyed, sizes the back buffer, draws into it and
 * shows it. WindowProc answers paint messages by presenting the buffer drawn in Show, and the
 * destructor detaches this object as the native window's client before releasing it.
 */
#include "ZToolTipWindow.h"

#include "ZToolTipControl.h"
#include "ZWindow.h"
#include "ZWindowBackend.h"
#include "ZWindowClassTable.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace osmy {

namespace {

// The same size is set in the measuring context and in Draw, so measured widths match drawn ones.
constexpr double kFontSize = 11.0;

// Measures lines in the tip's face.
class ZTipMeasure
{
public:
    ZTipMeasure()
    {
        // A one-pixel image surface is enough: only text extents in the selected face are needed,
        // and nothing is drawn on it.
        mSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        mCr = cairo_create(mSurface);
        cairo_select_font_face(mCr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(mCr, kFontSize);
    }
    ~ZTipMeasure()
    {
        cairo_destroy(mCr);
        cairo_surface_destroy(mSurface);
    }
    ZTipMeasure(const ZTipMeasure&) = delete;
    ZTipMeasure& operator=(const ZTipMeasure&) = delete;

    double Width(const std::string& line)
    {
        cairo_text_extents_t extents{};
        cairo_text_extents(mCr, line.c_str(), &extents);
        // The advance rather than the ink width is used, so trailing blanks count toward a line's
        // width.
        return extents.x_advance;
    }

private:
    cairo_surface_t* mSurface;
    cairo_t* mCr;
};

// The length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
std::size_t SequenceLength(unsigned char lead)
{
    // Lead bytes from 0xF0 start four-byte sequences, from 0xE0 three and from 0xC0 two.
    // Continuation bytes and ASCII count as one, so a cut never falls inside a well-formed
    // character.
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// A line too wide for the tip breaks at its last blank that fits, or inside a word too long for
// a line of its own.
std::vector<std::string> Wrap(const std::vector<std::string>& lines, double width, ZTipMeasure& measure)
{
    std::vector<std::string> out;
    for (std::string rest : lines) {
        // Each pass takes one line off the front of rest until what remains fits.
        while (measure.Width(rest) > width) {
            std::size_t fit = 0;  // bytes of the longest prefix that fits
            std::size_t blank = 0; // the last blank within it
            // The prefix grows one character at a time and is measured whole each time, so the
            // width of multibyte glyphs and joined characters is measured as drawn, at one
            // measurement per character.
            for (std::size_t i = 0; i < rest.size();) {
                const std::size_t next = std::min(rest.size(), i + SequenceLength(static_cast<unsigned char>(rest[i])));
                if (measure.Width(rest.substr(0, next)) > width)
                    break;
                // A blank at index 0 is never used as a break point, because blank stays 0 and 0
                // means no blank was found.
                if (rest[i] == ' ')
                    blank = i;
                fit = next;
                i = next;
            }
            if (fit == 0) // not even one character fits: it goes alone
                fit = SequenceLength(static_cast<unsigned char>(rest[0]));
            // Example: 'aaa bbb ccc' with room for 'aaa bbb c' gives blank 7, so the line cut is
            // 'aaa bbb'. The blank and any blanks after it are dropped before the next pass.
            const std::size_t cut = blank > 0 ? blank : fit;
            out.push_back(rest.substr(0, cut));
            rest.erase(0, cut);
            while (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
        }
        out.push_back(rest);
    }
    return out;
}

} // namespace

std::vector<std::string> ZToolTipWindow::SplitLines(const std::string& text)
{
    // A line break is a new line (cairo would draw the control character as a missing glyph).
    std::vector<std::string> lines(1);
    // '\r\n' counts as one break and a lone '\r' or '\n' as one each, so 'a\r\nb\n' gives the
    // lines 'a', 'b' and an empty last one.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else if (static_cast<unsigned char>(c) < 0x20) {
            lines.back() += ' '; // no other control character has a glyph either
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

int ZToolTipWindow::HeightFor(std::size_t lines)
{
    // Zero lines get the one-line height; three lines give 18 + 2 × 13 = 44 pixels.
    return kHeight + static_cast<int>(lines > 0 ? lines - 1 : 0) * kLineHeight;
}

ZToolTipWindow::~ZToolTipWindow()
{
    if (mNative)
        mNative->SetClient(nullptr);
    mNative.reset();
    mBuffer.reset();
}

void ZToolTipWindow::Sync(const ZToolTipControl& model)
{
    // An empty text hides the window even while the model shows a view, so no blank box appears.
    const std::string text = model.IsShowing() ? model.GetShownText().ToUTF8String() : std::string();
    if (text.empty()) {
        Hide();
        return;
    }
    Show(text, model.GetTipPosition());
}

void ZToolTipWindow::Hide()
{
    if (mNative && mNative->IsVisible())
        mNative->Show(false);
}

bool ZToolTipWindow::IsShowing() const
{
    return mNative && mNative->IsVisible() && !mNative->IsDestroyed();
}

std::vector<std::string> ZToolTipWindow::LayoutLines(const std::string& text, int& width)
{
    ZTipMeasure measure;
    // The wrap width leaves room for padding on both sides: 400 − 8 = 392 pixels of text.
    std::vector<std::string> lines = Wrap(SplitLines(text), kMaxWidth - 2 * kPadding, measure);
    double widest = 0.0;
    for (const std::string& line : lines)
        widest = std::max(widest, measure.Width(line));
    // Example: a widest line of 100.3 pixels gives 101 + 8 = 109. The result never goes below the
    // padding alone nor above kMaxWidth.
    width = std::clamp(static_cast<int>(std::ceil(widest)) + 2 * kPadding, 2 * kPadding, kMaxWidth);
    return lines;
}

ZRect ZToolTipWindow::Place(const std::string& text, const ZPoint& screen)
{
    int width = 0;
    mLines = LayoutLines(text, width);
    const int height = HeightFor(mLines.size());
    // Below and right of the pointer; moved left where the screen ends on the right, and above
    // the pointer where it ends below.
    const ZRect area = ZWindowBackend::Get().GetScreenRect();
    int left = screen.x + kOffset;
    int top = screen.y + kOffset;
    // Example: a 200-pixel tip at pointer x 1800, on a screen ending at 1920, would span 1816 to
    // 2016, so it moves to start at 1720. The max keeps it from starting left of the screen.
    if (left + width > area.right)
        left = std::max(area.left, area.right - width);
    // Flipping puts the tip's bottom kGapAbove pixels above the pointer, not just shifted up, so
    // the tip does not cover the pointer.
    if (top + height > area.bottom)
        top = std::max(area.top, screen.y - kGapAbove - height);
    return ZRect(left, top, left + width, top + height);
}

void ZToolTipWindow::Show(const std::string& text, const ZPoint& screen)
{
    // The same text at the same place on a visible window changes nothing, so repeated syncs
    // neither redraw nor re-raise it.
    if (IsShowing() && text == mText && screen.x == mPosition.x && screen.y == mPosition.y)
        return;
    const ZRect rect = Place(text, screen);
    if (!mNative || mNative->IsDestroyed()) {
        // A destroyed native window is detached from this object before the new one replaces it.
        if (mNative)
            mNative->SetClient(nullptr);
        ZNativeCreateParams params;
        // The tip uses the framework's window class name, or the default name when that name is
        // empty.
        params.className = ZWindow::GetWindowClass().className.empty() ? "ZWindowClass"
                                                                         : ZWindow::GetWindowClass().className;
        params.instance = ZWindowClassTable::GetResourceModule();
        params.kind = ZNativeKind::kToolTip;
        params.rect = rect;
        params.title = text;
        params.client = this;
        mNative = ZWindowBackend::Get().CreateNativeWindow(params);
        // When creation fails, mText and mPosition keep their old values, so the next Show tries
        // again.
        if (!mNative)
            return;
    }
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    mText = text;
    mPosition = screen;
    mNative->SetTitle(text);
    mNative->Move(rect, false);
    // The buffer is kept across tips of the same size and rebuilt only when the size changes.
    if (!mBuffer || mBuffer->GetWidth() != width || mBuffer->GetHeight() != height)
        mBuffer = std::make_unique<ZBackBuffer>(width, height);
    // Drawing comes before showing, so the first paint presents finished content.
    Draw();
    mNative->Show(true);
    mNative->Raise();
    mNative->Invalidate(nullptr);
}

void ZToolTipWindow::Draw()
{
    cairo_t* cr = mBuffer->GetGraphics();
    const double w = mBuffer->GetWidth();
    const double h = mBuffer->GetHeight();
    cairo_save(cr);
    // A light yellow fill, then a one-pixel gray border stroked at half-pixel coordinates so that
    // it covers whole pixels.
    cairo_set_source_rgb(cr, 1.0, 1.0, 0.88);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, 0.5, 0.5, w - 1.0, h - 1.0);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kFontSize);
    // The first baseline where a one-line tip has it; each further line one line height lower.
    for (std::size_t i = 0; i < mLines.size(); ++i) {
        // With kHeight 18 the first baseline is at 13 and the next at 26, matching HeightFor's
        // 13-pixel steps.
        cairo_move_to(cr, kPadding, kHeight - 5.0 + static_cast<double>(i) * kLineHeight);
        cairo_show_text(cr, mLines[i].c_str());
    }
    cairo_restore(cr);
    // Flushing completes the pending cairo drawing on the surface before it is presented.
    cairo_surface_flush(mBuffer->GetSurface());
}

long ZToolTipWindow::WindowProc(ZWindowHandle, unsigned message, uintptr_t, intptr_t)
{
    // Only paint is handled here; every other message returns -1.
    if (message != wm::kPaint || !mNative)
        return -1;
    // Without a buffer the paint is still begun, but nothing is presented.
    const ZRect rect = mNative->BeginPaint();
    if (mBuffer)
        mNative->Present(mBuffer->GetSurface(), rect);
    return 0;
}

} // namespace osmy
