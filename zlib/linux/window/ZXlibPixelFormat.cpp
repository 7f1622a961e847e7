/*
 * Turns the back buffer's 32-bit x8r8g8b8 words into a window visual's pixel values and draws
 * rectangles of them with Xlib. The constructor fills one 256-entry table per channel from the
 * visual's masks, and only for a TrueColor visual with all three masks; Pixel ORs the three table
 * entries. Put wraps the caller's buffer in an XImage and sends it unchanged when its layout
 * already matches; otherwise MakeImage allocates a copy of just the rectangle and fills it through
 * Write.
 */
#include "ZXlibPixelFormat.h"

#include <X11/Xutil.h>

#include <bit>
#include <cstdlib>
#include <cstring>

namespace osmy {

namespace {

// An 8-bit channel value placed in a mask: cut to its width, or widened with its own top bits
// (so that 255 fills a 10-bit channel).
void FillChannel(unsigned long mask, unsigned long (&table)[256])
{
    if (mask == 0)
        return;
    // Example: a 5-bit mask 0xF800 gives shift 11, and 255 >> 3 = 31 lands as 0xF800. A 10-bit
    // mask 0x3FF00000 gives shift 20: 255 repeats to 0xFFFF, then drops (2*8-10) = 6 bits to
    // 0x3FF, so 128 becomes 0x8080 >> 6 = 0x202.
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    for (unsigned long value = 0; value < 256; ++value) {
        unsigned long scaled = value;
        if (bits < 8) {
            scaled = value >> (8 - bits);
        } else {
            for (int have = 8; have < bits; have += 8)
                scaled = (scaled << 8) | value;
            scaled >>= ((bits + 7) / 8) * 8 - bits;
        }
        table[value] = (scaled << shift) & mask;
    }
}

const char* ClassName(int visualClass)
{
    switch (visualClass) {
    case StaticGray: return "StaticGray";
    case GrayScale: return "GrayScale";
    case StaticColor: return "StaticColor";
    case PseudoColor: return "PseudoColor";
    case TrueColor: return "TrueColor";
    case DirectColor: return "DirectColor";
    default: return "unknown";
    }
}

// The Xlib byte-order constant that matches how this machine stores a uint32, so an image's
// byte_order can be compared with the back buffer's words.
constexpr int kHostByteOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

} // namespace

ZXlibPixelFormat::ZXlibPixelFormat(Visual* visual, int depth) : mVisual(visual), mDepth(depth)
{
    if (!visual)
        return;
    mClass = visual->c_class;
    // When this is false the tables stay all zero, so Pixel would give 0 for every word.
    mCanDraw = mClass == TrueColor && visual->red_mask && visual->green_mask && visual->blue_mask;
    if (!mCanDraw)
        return;
    FillChannel(visual->red_mask, mRed);
    FillChannel(visual->green_mask, mGreen);
    FillChannel(visual->blue_mask, mBlue);
}

std::string ZXlibPixelFormat::WhyNotDrawn() const
{
    if (mCanDraw)
        return {};
    return std::string("The editor cannot be drawn on this display: it needs a TrueColor visual (16, 24 or 30 "
                       "bits), and its window has a ") +
           ClassName(mClass) + " visual of " + std::to_string(mDepth) +
           " bits. Start the X server with a depth of 16 or more to see it.";
}

bool ZXlibPixelFormat::IsBackBufferLayout(const XImage& image) const
{
    // The masks must sit exactly where the x8r8g8b8 word keeps its channels, at 32 bits in host
    // order, so that XPutImage can read the buffer without any conversion.
    return mCanDraw && image.bits_per_pixel == 32 && image.byte_order == kHostByteOrder &&
           mVisual->red_mask == 0xFF0000 && mVisual->green_mask == 0xFF00 && mVisual->blue_mask == 0xFF;
}

void ZXlibPixelFormat::Write(const unsigned char* data, int stride, const ZRect& from, XImage& image, int x,
                             int y) const
{
    const int width = from.right - from.left;
    const int height = from.bottom - from.top;
    const int bits = image.bits_per_pixel;
    // Whole-byte formats of up to 4 bytes are stored by hand; any other width goes through
    // XPutPixel, one pixel at a time. Example: a 16-bit MSBFirst pixel 0xF800 is stored as 0xF8,
    // 0x00.
    const bool bytewise = bits % 8 == 0 && bits <= 32;
    const int bytes = bits / 8;
    const bool msb = image.byte_order == MSBFirst;
    for (int row = 0; row < height; ++row) {
        // The source is read at the rectangle's own offsets and written at (x, y), so the image
        // must already be large enough to hold it there.
        const auto* source = reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(from.top + row) * stride) +
                             from.left;
        auto* target = reinterpret_cast<unsigned char*>(image.data) +
                       static_cast<size_t>(y + row) * image.bytes_per_line;
        for (int column = 0; column < width; ++column) {
            const unsigned long pixel = Pixel(source[column]);
            if (!bytewise) {
                XPutPixel(&image, x + column, y + row, pixel);
                continue;
            }
            unsigned char* at = target + static_cast<size_t>(x + column) * bytes;
            for (int i = 0; i < bytes; ++i)
                at[i] = static_cast<unsigned char>(pixel >> (8 * (msb ? bytes - 1 - i : i)));
        }
    }
}

XImage* ZXlibPixelFormat::MakeImage(Display* display, const unsigned char* data, int stride, const ZRect& from) const
{
    const int width = from.right - from.left;
    const int height = from.bottom - from.top;
    if (!mCanDraw || width <= 0 || height <= 0)
        return nullptr;
    // A bytes_per_line of 0 lets Xlib work out the row length for this depth, and the malloc below
    // then uses that length.
    XImage* image = XCreateImage(display, mVisual, static_cast<unsigned>(mDepth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!image)
        return nullptr;
    // Freed by XDestroyImage.
    image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * height));
    if (!image->data) {
        XDestroyImage(image);
        return nullptr;
    }
    // The image is exactly the rectangle's size, so the rectangle is written at its origin.
    Write(data, stride, from, *image, 0, 0);
    return image;
}

void ZXlibPixelFormat::Put(Display* display, Drawable drawable, GC gc, unsigned char* data, int width, int height,
                            int stride, const ZRect& from, int x, int y) const
{
    if (!mCanDraw)
        return;
    const unsigned w = static_cast<unsigned>(from.right - from.left);
    const unsigned h = static_cast<unsigned>(from.bottom - from.top);
    // Wraps the whole buffer without copying it, only to learn the bits per pixel and byte order
    // that Xlib picks for this depth.
    XImage* image = XCreateImage(display, mVisual, static_cast<unsigned>(mDepth), ZPixmap, 0,
                                 reinterpret_cast<char*>(data), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 32, stride);
    if (image && IsBackBufferLayout(*image)) {
        XPutImage(display, drawable, gc, image, from.left, from.top, x, y, w, h);
        image->data = nullptr; // the pixels belong to the back buffer
        XDestroyImage(image);
        return;
    }
    if (image) {
        image->data = nullptr;
        XDestroyImage(image);
    }
    // The slow path copies only the rectangle, which is why it is put from (0, 0) and not from the
    // rectangle's offsets.
    XImage* converted = MakeImage(display, data, stride, from);
    if (!converted)
        return;
    XPutImage(display, drawable, gc, converted, 0, 0, x, y, w, h);
    XDestroyImage(converted);
}

} // namespace osmy
