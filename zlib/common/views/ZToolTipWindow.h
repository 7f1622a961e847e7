#pragma once

#include "ZNativeWindow.h"
#include "ZPoint.h"
#include "ZRect.h"

#include <memory>
#include <string>
#include <vector>

namespace osmy {

class ZBackBuffer;
class ZToolTipControl;

// The native window that shows a window's tooltip: a borderless top-level
// window above everything (override-redirect on X) with the text, placed just
// below and right of the tip position and kept on the screen (moved left at its
// right edge, above the tip position at its bottom). A line break in the text
// starts a new line; a line wider than the tip allows wraps. It follows the tooltip
// model (ZToolTipControl) whenever the owning window syncs it. Headless, the
// text is the native window's title, so tests read what would show.
class ZToolTipWindow : public ZNativeWindowClient
{
public:
    static constexpr int kPadding = 4;
    static constexpr int kHeight = 18;     // one line
    static constexpr int kLineHeight = 13; // each further line
    static constexpr int kMaxWidth = 400;
    // Offset from the tip position (the pointer) so the tip never covers it.
    static constexpr int kOffset = 16;
    // Between the tip's bottom and the tip position when it shows above it.
    static constexpr int kGapAbove = 4;

    ZToolTipWindow() = default;
    ~ZToolTipWindow() override;
    ZToolTipWindow(const ZToolTipWindow&) = delete;
    ZToolTipWindow& operator=(const ZToolTipWindow&) = delete;

    // Shows the model's tip (text and place) or hides the window when nothing shows.
    void Sync(const ZToolTipControl& model);
    void Hide();
    bool IsShowing() const;
    const std::string& GetText() const { return mText; }
    ZNativeWindow* GetNativeWindow() const { return mNative.get(); }

    // The text's lines, and the tip's height for that many.
    static std::vector<std::string> SplitLines(const std::string& text);
    static int HeightFor(std::size_t lines);
    // The lines as shown (split and wrapped) and the tip's width for them.
    static std::vector<std::string> LayoutLines(const std::string& text, int& width);

    long WindowProc(ZWindowHandle handle, unsigned message, uintptr_t wParam, intptr_t lParam) override;

private:
    void Show(const std::string& text, const ZPoint& screen);
    // Lays the text out into mLines; the tip's rectangle on the screen.
    ZRect Place(const std::string& text, const ZPoint& screen);
    void Draw();

    std::unique_ptr<ZNativeWindow> mNative;
    std::unique_ptr<ZBackBuffer> mBuffer;
    std::string mText;
    std::vector<std::string> mLines;
    ZPoint mPosition{0, 0};
};

} // namespace osmy
