#pragma once

// Include after the framework's headers: Xlib's macros come with it.

#include "ZRect.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

namespace osmy {

// How a window's pixels hold a colour, from its visual: the back buffer's 8-bit channels
// (cairo's x8r8g8b8 words) go to the visual's red, green and blue masks at whatever depth
// (16, 24 or 30 bits). Only a TrueColor visual takes colours as they are: on any other
// (a colour map's indices) nothing can be drawn.
class ZXlibPixelFormat
{
public:
    ZXlibPixelFormat() = default;
    ZXlibPixelFormat(Visual* visual, int depth);

    bool CanDraw() const { return mCanDraw; }
    Visual* GetVisual() const { return mVisual; }
    int GetDepth() const { return mDepth; }
    // Why nothing can be drawn, for the user (empty when it can).
    std::string WhyNotDrawn() const;
    // The image holds pixels as the back buffer does: its rows can be copied as they are.
    bool IsBackBufferLayout(const XImage& image) const;
    // The pixel value of a back-buffer word.
    unsigned long Pixel(std::uint32_t word) const
    {
        return mRed[(word >> 16) & 0xFF] | mGreen[(word >> 8) & 0xFF] | mBlue[word & 0xFF];
    }
    // Writes the rectangle `from` of the back buffer into the image with its top-left corner at
    // (x, y), in the image's own bits per pixel and byte order.
    void Write(const unsigned char* data, int stride, const ZRect& from, XImage& image, int x, int y) const;
    // A new image of the rectangle's size holding it (null when Xlib makes none); the caller
    // destroys it.
    XImage* MakeImage(Display* display, const unsigned char* data, int stride, const ZRect& from) const;
    // Draws the rectangle `from` of a back buffer (width x height) into a drawable of this visual
    // with its top-left corner at (x, y): as it is when the visual takes the buffer's layout, else
    // converted to its pixels. Nothing on a visual that cannot be drawn on.
    void Put(Display* display, Drawable drawable, GC gc, unsigned char* data, int width, int height, int stride,
             const ZRect& from, int x, int y) const;

private:
    Visual* mVisual = nullptr;
    int mDepth = 0;
    int mClass = -1;
    bool mCanDraw = false;
    unsigned long mRed[256]{};
    unsigned long mGreen[256]{};
    unsigned long mBlue[256]{};
};

} // namespace osmy
