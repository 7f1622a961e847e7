#pragma once

#include "ZBitmap.h"
#include "ZFont.h"
#include "ZPrivateFonts.h"
#include "support/ZTestBuildDir.h"

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cstdint>
#include <string>

namespace osmy::test {

// An off-screen canvas cleared to opaque white, anti-aliasing off, black pen, black brush.
inline boost::shared_ptr<ZBitmap> MakeCanvas(int width, int height)
{
    boost::shared_ptr<ZBitmap> canvas(new ZBitmap(width, height, static_cast<ZDrawingContext*>(nullptr), 1, false));
    canvas->SetFillColor(ZColor(255, 255, 255, 255));
    canvas->FillRect(-1, -1, width, height);
    canvas->SetFillColor(ZColor(0, 0, 0, 255));
    canvas->SetAntialias(false);
    return canvas;
}

// The straight ARGB word at (x, y); 0 when it cannot be read.
inline std::uint32_t PixelAt(ZBitmap& bitmap, int x, int y)
{
    if (!bitmap.LockPixelRect(x, y, x + 1, y + 1, true))
        return 0;
    const std::uint32_t word = bitmap.GetPixel(0, 0);
    bitmap.UnlockPixels();
    return word;
}

inline int Red(std::uint32_t argb) { return static_cast<int>((argb >> 16) & 0xFF); }
inline int Green(std::uint32_t argb) { return static_cast<int>((argb >> 8) & 0xFF); }
inline int Blue(std::uint32_t argb) { return static_cast<int>(argb & 0xFF); }
inline int Alpha(std::uint32_t argb) { return static_cast<int>(argb >> 24); }
// Dark enough to count as ink on a white canvas.
inline bool IsInk(std::uint32_t argb) { return Red(argb) < 160 && Green(argb) < 160 && Blue(argb) < 160; }

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBlack = 0xFF000000u;

// Ink bounds of the canvas: false when there is no ink.
inline bool InkBounds(ZBitmap& bitmap, int& left, int& top, int& right, int& bottom)
{
    if (!bitmap.LockPixels(true))
        return false;
    left = top = 1 << 30;
    right = bottom = -1;
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        for (int x = 0; x < bitmap.GetWidth(); ++x)
            if (IsInk(bitmap.GetPixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    bitmap.UnlockPixels();
    return right >= 0;
}

// The module's private fonts with the user-interface face, as an application holds them.
inline boost::shared_ptr<ZPrivateFontCollection> UserInterfaceFonts()
{
    static boost::shared_ptr<ZPrivateFontCollection> fonts = [] {
        auto collection = ZPrivateFontCollection::Acquire();
        ZFont::AddUserInterfaceFont(collection);
        return collection;
    }();
    return fonts;
}

inline std::string BuildPath(const std::string& name)
{
    return TestBuildDir() + "/" + name;
}

} // namespace osmy::test
