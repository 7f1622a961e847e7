#include "ZToolTipWindow.h"

#include "ZToolTipControl.h"
#include "ZWindow.h"
#include "ZWindowBackend.h"
#include "ZWindowClassTable.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace osmy {

namespace {

constexpr double kFontSize = 11.0;

double TextWidth(const std::string& text)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kFontSize);
    cairo_text_extents_t extents{};
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return extents.x_advance;
}

} // namespace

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
    const int width =
        std::clamp(static_cast<int>(std::ceil(TextWidth(text))) + 2 * kPadding, 2 * kPadding, kMaxWidth);
    const ZRect rect(screen.x + kOffset, screen.y + kOffset, screen.x + kOffset + width, screen.y + kOffset + kHeight);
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
    mPosition = screen;
    mNative->SetTitle(text);
    mNative->Move(rect, false);
    if (!mBuffer || mBuffer->GetWidth() != width)
        mBuffer = std::make_unique<ZBackBuffer>(width, kHeight);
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
    cairo_move_to(cr, kPadding, h - 5.0);
    cairo_show_text(cr, mText.c_str());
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
