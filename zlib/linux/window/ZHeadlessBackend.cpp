/*
 * Gives each in-memory window a cairo RGB24 image as its screen. The image is made to the client
 * size, remade whenever that size changes, and NativePresent copies presented areas into it.
 * ZHeadlessBackend::MakeWindow hands out handles counting up from 0x10000. GetScreenPixels finds a
 * window by handle and copies its image row by row. Minimize and restore flip a flag and report
 * the change through SetIconic at once.
 */
#include "ZHeadlessBackend.h"

#include <cairo.h>

#include <cstring>

namespace osmy {

namespace {

class ZHeadlessWindow : public ZNativeWindow
{
public:
    ZHeadlessWindow(ZWindowBackend& backend, ZWindowHandle handle, const ZNativeCreateParams& params)
        : ZNativeWindow(backend, handle, params)
    {
        // Done at construction so the screen matches the client size before anything is presented.
        Resize();
    }
    ~ZHeadlessWindow() override
    {
        if (mScreen)
            cairo_surface_destroy(mScreen);
    }

    std::vector<uint32_t> Pixels() const
    {
        std::vector<uint32_t> pixels;
        // There is no surface when the client is empty or too large, so the result is then empty.
        if (!mScreen)
            return pixels;
        cairo_surface_flush(mScreen);
        int width = cairo_image_surface_get_width(mScreen);
        int height = cairo_image_surface_get_height(mScreen);
        int stride = cairo_image_surface_get_stride(mScreen);
        const unsigned char* data = cairo_image_surface_get_data(mScreen);
        // Rows are copied width * 4 bytes at a time because the stride can be longer than the
        // pixels. In RGB24 each pixel's top byte is unused.
        pixels.resize(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            std::memcpy(&pixels[static_cast<size_t>(y) * width], data + static_cast<size_t>(y) * stride,
                        static_cast<size_t>(width) * 4);
        return pixels;
    }

protected:
    void NativeMove(const ZRect&) override { Resize(); }

    // As a window manager that obeys at once: the window is iconified or back from its icon, and
    // says so as it would on the manager's notice.
    void NativeMinimize() override
    {
        // Set before SetIconic, so NativeIsIconic already gives the new state during that call.
        mIconified = true;
        SetIconic(true);
    }
    bool NativeIsIconic() const override { return mIconified; }
    void NativeRestoreFromIcon() override
    {
        mIconified = false;
        SetIconic(false);
    }

    void NativePresent(cairo_surface_t* buffer, const ZRect& rect) override
    {
        if (!mScreen)
            return;
        cairo_t* cr = cairo_create(mScreen);
        // SOURCE replaces the screen's pixels inside rect instead of blending them. The buffer
        // sits at 0,0, so rect addresses the same pixels in both.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, buffer, 0, 0);
        cairo_rectangle(cr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        cairo_fill(cr);
        cairo_destroy(cr);
    }

private:
    void Resize()
    {
        ZRect client = GetClientRect();
        int width = client.right > 0 ? client.right : 0;
        int height = client.bottom > 0 ? client.bottom : 0;
        // An unchanged size keeps the surface and its contents; any change starts from a fresh
        // image.
        if (mScreen && cairo_image_surface_get_width(mScreen) == width &&
            cairo_image_surface_get_height(mScreen) == height)
            return;
        if (mScreen)
            cairo_surface_destroy(mScreen);
        mScreen = nullptr;
        // A width or height of zero or above 16384 leaves mScreen null.
        if (width > 0 && height > 0 && width <= 16384 && height <= 16384)
            mScreen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    }

    cairo_surface_t* mScreen = nullptr;
    bool mIconified = false;
};

} // namespace

std::unique_ptr<ZNativeWindow> ZHeadlessBackend::MakeWindow(const ZNativeCreateParams& params)
{
    // Handles are never reused: each window takes the next number.
    ZWindowHandle handle = static_cast<ZWindowHandle>(mNextHandle++);
    return std::make_unique<ZHeadlessWindow>(*this, handle, params);
}

std::vector<uint32_t> ZHeadlessBackend::GetScreenPixels(ZWindowHandle handle) const
{
    // Null for an unknown handle or for a window of another type, which gives the empty result.
    auto* window = dynamic_cast<ZHeadlessWindow*>(Find(handle));
    return window ? window->Pixels() : std::vector<uint32_t>();
}

} // namespace osmy
