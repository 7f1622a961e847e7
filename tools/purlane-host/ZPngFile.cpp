#include "ZPngFile.h"

#include "ZHostError.h"

#include <cairo.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace osmy
{

namespace
{

struct SurfaceFree
{
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

cairo_status_t WriteAll(void* closure, const unsigned char* data, unsigned int length)
{
    const int fd = *static_cast<int*>(closure);
    while (length > 0)
    {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return CAIRO_STATUS_WRITE_ERROR;
        data += n;
        length -= static_cast<unsigned int>(n);
    }
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

void ZPngFile::Write(const std::string& path, const ZPicture& picture)
{
    const auto fail = [&](const std::string& why) {
        return ZHostError("cannot write " + path + ": " + why + " (the file was left as it was)");
    };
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
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < picture.width; ++x)
        {
            const std::uint32_t p = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
            const std::uint32_t a = p >> 24;
            auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (pre((p >> 16) & 0xff) << 16) | (pre((p >> 8) & 0xff) << 8) | pre(p & 0xff);
        }
    }
    cairo_surface_mark_dirty(surface.get());

    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string temp = (folder / std::string(".").append(target.filename().string()).append(".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        throw fail(std::strerror(errno));
    // mkostemp makes the file 0600: a picture is for everyone who may read the folder.
    (void)::fchmod(fd, 0644);
    int fdCopy = fd;
    const cairo_status_t written = cairo_surface_write_to_png_stream(surface.get(), WriteAll, &fdCopy);
    const bool synced = written == CAIRO_STATUS_SUCCESS && ::fsync(fd) == 0;
    const int syncError = errno;
    const bool closed = ::close(fd) == 0;
    if (written != CAIRO_STATUS_SUCCESS || !synced || !closed)
    {
        ::unlink(temp.c_str());
        throw fail(written != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(written) : std::strerror(syncError));
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0)
    {
        const int error = errno;
        ::unlink(temp.c_str());
        throw fail(std::strerror(error));
    }
}

} // namespace osmy
