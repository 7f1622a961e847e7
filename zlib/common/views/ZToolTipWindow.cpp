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

constexpr double kFontSize = 11.0;

// The widest line's advance.
double TextWidth(const std::vector<std::string>& lines)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kFontSize);
    double widest = 0.0;
    for (const std::string& line : lines) {
        cairo_text_extents_t extents{};
        cairo_text_extents(cr, line.c_str(), &extents);
        widest = std::max(widest, extents.x_advance);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return widest;
}

} // namespace

std::vector<std::string> ZToolTipWindow::SplitLines(const std::string& text)
{
    // A line break is a new line (cairo would draw the control character as a missing glyph).
    std::vector<std::string> lines(1);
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

void ZToolTipWindow::Show(const std::string& text, const ZPoint& screen)
{
    if (IsShowing() && text == mText && screen.x == mPosition.x && screen.y == mPosition.y)
        return;
    std::vector<std::string> lines = SplitLines(text);
    const int width =
        std::clamp(static_cast<int>(std::ceil(TextWidth(lines))) + 2 * kPadding, 2 * kPadding, kMaxWidth);
    const int height = HeightFor(lines.size());
    const ZRect rect(screen.x + kOffset, screen.y + kOffset, screen.x + kOffset + width, screen.y + kOffset + height);
    if (!mNative || mNative->IsDestroyed()) {
        if (mNative)
            mNative->SetClient(nullptr);
        ZNativeCreateParams params;
        params.className = ZWindow::GetWindowClass().className.empty() ? "ZWindowClass"
                                                                         : ZWindow::GetWindowClass().className;
        params.instance = ZWindowClassTable::GetResourceModule();
        params.kind = ZNativeKind::kToolTip;
        params.rect = rect;
        params.title = text;
        params.client = this;
        mNative = ZWindowBackend::Get().CreateNativeWindow(params);
        if (!mNative)
            return;
    }
    mText = text;
    mLines = std::move(lines);
    mPosition = screen;
    mNative->SetTitle(text);
    mNative->Move(rect, false);
    if (!mBuffer || mBuffer->GetWidth() != width || mBuffer->GetHeight() != height)
        mBuffer = std::make_unique<ZBackBuffer>(width, height);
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
        cairo_move_to(cr, kPadding, kHeight - 5.0 + static_cast<double>(i) * kLineHeight);
        cairo_show_text(cr, mLines[i].c_str());
    }
    cairo_restore(cr);
    cairo_surface_flush(mBuffer->GetSurface());
}

long ZToolTipWindow::WindowProc(ZWindowHandle, unsigned message, uintptr_t, intptr_t)
{
    if (message != wm::kPaint || !mNative)
        return -1;
    const ZRect rect = mNative->BeginPaint();
    if (mBuffer)
        mNative->Present(mBuffer->GetSurface(), rect);
    return 0;
}

} // namespace osmy
