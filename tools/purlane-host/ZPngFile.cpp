/*
 * Turns a straight-alpha picture into a PNG and puts it at a path. Write first copies the pixels,
 * premultiplied, into a cairo ARGB32 surface. It then streams cairo's PNG encoding through
 * WriteAll into a ZOutputFile, and commits only when cairo reports success.
 */
#include "ZPngFile.h"

#include "ZHostError.h"
#include "ZOutputFile.h"

#include <cairo.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace osmy
{

namespace
{

struct SurfaceFree
{
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

struct Sink
{
    int fd;
    int error;
};

// Loops until every byte is written and retries on EINTR; a write of zero bytes is stored as EIO,
// so a failure always leaves a nonzero errno in the sink.
cairo_status_t WriteAll(void* closure, const unsigned char* data, unsigned int length)
{
    Sink& sink = *static_cast<Sink*>(closure);
    while (length > 0)
    {
        const ssize_t n = ::write(sink.fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            sink.error = n < 0 ? errno : EIO;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        data += n;
        length -= static_cast<unsigned int>(n);
    }
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

void ZPngFile::Write(const std::string& path, const ZPicture& picture)
{
    const auto fail = [&](const std::string& why) { return ZHostError("cannot write " + path + ": " + why); };
    if (picture.width <= 0 || picture.height <= 0 || picture.width > 32767 || picture.height > 32767 ||
        picture.pixels.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))
        throw fail("the picture is empty or not of its stated size");

    // Cairo keeps premultiplied pixels in its own row stride.
    std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw fail("no memory for the picture");
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < picture.height; ++y)
    {
        // Cairo's stride can exceed width * 4, so each row is found by stride, not by width.
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < picture.width; ++x)
        {
            const std::uint32_t p = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
            const std::uint32_t a = p >> 24;
            // Rounds to the nearest value: a = 128 and c = 255 give (32640 + 127) / 255 = 128.
            auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (pre((p >> 16) & 0xff) << 16) | (pre((p >> 8) & 0xff) << 8) | pre(p & 0xff);
        }
    }
    // Tells cairo its pixel memory was changed directly before it encodes.
    cairo_surface_mark_dirty(surface.get());

    // Opened only after the surface is built, so an earlier throw touches no file; a throw below
    // leaves the destructor to discard.
    ZOutputFile file(path);
    Sink sink{file.Descriptor(), 0};
    const cairo_status_t written = cairo_surface_write_to_png_stream(surface.get(), WriteAll, &sink);
    if (written != CAIRO_STATUS_SUCCESS)
        throw file.WriteFailure(sink.error != 0 ? std::strerror(sink.error) : cairo_status_to_string(written));
    file.Commit();
}

} // namespace osmy
