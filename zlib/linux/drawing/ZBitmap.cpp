/*
 * Keeps an ARGB32 cairo image surface as a bitmap's pixels, with a cairo context for drawing on
 * it. Resource bitmaps load in two steps: LoadImage reads only the PNG header's size and makes a
 * blank image, and RealisePending later copies in pixels decoded once per resource and cached in a
 * process-wide map. Pixel access goes through a lock: LockPixelRect copies a rectangle into a
 * separate buffer of straight (unpremultiplied) ARGB, SetPixel, GetPixel and FillPixels work on
 * that buffer, and UnlockPixels writes it back premultiplied unless the lock was read-only. Only
 * one lock may be held at a time.
 */
#include "ZBitmap.h"

#include "ZException.h"
#include "ZResources.h"
#include "ZTrace.h"
#include "ZXMLElement.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <span>

namespace osmy {

namespace {

struct ZPNGReader {
    std::span<const unsigned char> bytes;
    std::size_t offset = 0;
};

// Cairo's stream callback must fill exactly length bytes, so a request past the end of the
// resource is a read error rather than a short read.
cairo_status_t ReadPNG(void* closure, unsigned char* data, unsigned int length)
{
    auto* reader = static_cast<ZPNGReader*>(closure);
    if (length > reader->bytes.size() - reader->offset)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes.data() + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

// Turns straight ARGB into cairo's premultiplied form with rounding: alpha 128 and red 255 give
// (255*128+127)/255 = 128. Fully opaque pixels pass unchanged, and fully transparent ones become
// 0, colour included.
std::uint32_t Premultiply(std::uint32_t argb)
{
    const std::uint32_t a = argb >> 24;
    if (a == 255)
        return argb;
    if (a == 0)
        return 0;
    auto scale = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (scale((argb >> 16) & 0xFF) << 16) | (scale((argb >> 8) & 0xFF) << 8) | scale(argb & 0xFF);
}

// The inverse, rounding to nearest and capped at 255: alpha 128 with a stored 128 gives
// (128*255+64)/128 = 255. A pixel with alpha 0 reads as 0, so its colour is lost both ways.
std::uint32_t Unpremultiply(std::uint32_t premultiplied)
{
    const std::uint32_t a = premultiplied >> 24;
    if (a == 255)
        return premultiplied;
    if (a == 0)
        return 0;
    auto scale = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (scale((premultiplied >> 16) & 0xFF) << 16) | (scale((premultiplied >> 8) & 0xFF) << 8) |
           scale(premultiplied & 0xFF);
}

// An image resource decoded to ARGB, or null when it does not decode.
cairo_surface_t* Decode(std::span<const unsigned char> bytes)
{
    ZPNGReader reader{bytes, 0};
    // Reads from the in-memory bytes through ReadPNG; cairo hands back an error surface rather
    // than null, hence the status check.
    cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(ReadPNG, &reader);
    if (cairo_surface_status(decoded) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(decoded);
        return nullptr;
    }
    if (cairo_image_surface_get_format(decoded) == CAIRO_FORMAT_ARGB32)
        return decoded;
    // Opaque and grey images become ARGB, so pixel locks read a real alpha.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(decoded),
                                                        cairo_image_surface_get_height(decoded));
    cairo_t* cr = cairo_create(image);
    cairo_set_source_surface(cr, decoded, 0, 0);
    // SOURCE copies the decoded pixels, alpha included, instead of blending them onto the new
    // surface.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(decoded);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    cairo_surface_flush(image);
    return image;
}

// Skin images decoded once per module: every instance's views load the same
// few dozen images, many of them several times. The decoded images are never
// drawn on; each bitmap gets its own copy of the pixels, which it may change.
// Made on first use and freed whole by ReleaseDecodedImages (the module's
// detach, once nothing draws): no static destructor, which a host's exit()
// would run while the service thread may still draw. Keyed by the resource's
// bytes, which stay put for the module's life.
std::mutex gImagesMutex;
std::map<const unsigned char*, cairo_surface_t*>* gImages = nullptr;

cairo_surface_t* FindDecoded(std::span<const unsigned char> bytes)
{
    // Lookup and decode both run under the lock, so two threads asking for the same image decode
    // it once.
    std::lock_guard<std::mutex> lock(gImagesMutex);
    if (!gImages)
        gImages = new std::map<const unsigned char*, cairo_surface_t*>;
    auto found = gImages->find(bytes.data());
    if (found == gImages->end())
        found = gImages->emplace(bytes.data(), Decode(bytes)).first;
    return found->second;
}

// The size a PNG image's header gives; false when the bytes are not a PNG image.
bool ReadPNGSize(std::span<const unsigned char> bytes, int& width, int& height)
{
    static constexpr unsigned char kStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // The first 16 bytes must match kStart exactly; width and height then follow as big-endian
    // 32-bit words at offsets 16 and 20, which is why at least 24 bytes are needed.
    if (bytes.size() < 24 || std::memcmp(bytes.data(), kStart, sizeof kStart) != 0)
        return false;
    auto word = [&](std::size_t at) {
        return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
               (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
    };
    const std::uint32_t w = word(16), h = word(20);
    // Zero sizes and values that don't fit an int are refused, so the casts below stay in range.
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

} // namespace

// Destroys each cached surface, skipping the null entries, and frees the map; a later FindDecoded
// starts a fresh map and decodes again.
void ZBitmap::ReleaseDecodedImages()
{
    std::lock_guard<std::mutex> lock(gImagesMutex);
    if (!gImages)
        return;
    for (auto& entry : *gImages)
        if (entry.second)
            cairo_surface_destroy(entry.second);
    delete gImages;
    gImages = nullptr;
}

// Packs a colour as straight ARGB with alpha in the top byte, the lock buffer's layout, not the
// surface's premultiplied one.
std::uint32_t ZBitmap::ToARGB(const ZColor& color)
{
    return (static_cast<std::uint32_t>(color.alpha) << 24) | (static_cast<std::uint32_t>(color.red) << 16) |
           (static_cast<std::uint32_t>(color.green) << 8) | color.blue;
}

ZBitmap::ZBitmap(int width, int height, const boost::shared_ptr<ZDrawingContext>&, int, bool)
{
    MakeImage(width, height);
}

ZBitmap::ZBitmap(int width, int height, ZDrawingContext*, int, bool)
{
    MakeImage(width, height);
}

ZBitmap::ZBitmap(const ZString& name, ZApp* app) : mResourceName(name)
{
    LoadImage(app);
}

ZBitmap::ZBitmap(const boost::shared_ptr<ZString>& name, ZApp* app)
{
    if (name)
        mResourceName = *name;
    LoadImage(app);
}

ZBitmap::~ZBitmap()
{
    delete mLockData;
    // The graphics pointer is cleared before the cairo context it was given in Adopt is destroyed,
    // and the surface goes last.
    SetGraphics(nullptr);
    if (mImageGraphics)
        cairo_destroy(mImageGraphics);
    if (mImage)
        cairo_surface_destroy(mImage);
}

void ZBitmap::MakeImage(int width, int height)
{
    // A zero or negative size leaves the bitmap without an image; the methods that touch pixels
    // check mImage or a lock first.
    if (width <= 0 || height <= 0)
        return;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    const cairo_status_t status = cairo_surface_status(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        // Only running out of memory throws; other failures, such as a size cairo refuses, leave
        // the bitmap empty.
        if (status == CAIRO_STATUS_NO_MEMORY)
            throw ZException(ZException::kFailed, ZString("Failed to create new Bitmap object"), ZString("ZBitmap"),
                             94);
        return; // too large for an image: stays empty
    }
    Adopt(surface);
}

void ZBitmap::Adopt(cairo_surface_t* surface)
{
    // Adopt owns surface from here: on failure it is destroyed, and on success the width and
    // height are read back from the surface itself.
    cairo_t* graphics = cairo_create(surface);
    if (cairo_status(graphics) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(graphics);
        cairo_surface_destroy(surface);
        return;
    }
    mImage = surface;
    mImageGraphics = graphics;
    mWidth = cairo_image_surface_get_width(surface);
    mHeight = cairo_image_surface_get_height(surface);
    SetGraphics(mImageGraphics);
}

void ZBitmap::LoadImage(ZApp*)
{
    // The framework's application supplies no images of its own, so only the
    // module's resources can answer; the application is not asked.
    if (mImage || mResourceName.IsEmpty())
        return;
    const std::string name = mResourceName.ToUTF8String();
    const std::span<const unsigned char> bytes = ZResources::Find("IMAGE", name);
    if (!bytes.data() || bytes.empty())
        return;
    // Views need the sizes of their images at once, their pixels only when
    // they draw: decoding waits until then.
    int width = 0, height = 0;
    // A resource that is not a PNG leaves the bitmap empty, while one whose header reads gets a
    // blank image of that size at once.
    if (!ReadPNGSize(bytes, width, height))
        return;
    MakeImage(width, height);
    if (!mImage)
        return;
    // Only a pointer and length are kept; RealisePending turns them back into the span whose data
    // pointer keys the cache.
    mPendingImage = bytes.data();
    mPendingSize = bytes.size();
}

void ZBitmap::RealisePending() const
{
    const std::span<const unsigned char> bytes(mPendingImage, mPendingSize);
    // Cleared before decoding, so each bitmap attempts its decode once, even when it fails.
    mPendingImage = nullptr;
    mPendingSize = 0;
    cairo_surface_t* decoded = FindDecoded(bytes);
    if (!decoded || !mImage)
        return; // the header read but the image does not decode: it stays transparent
    // Copies only the overlap, should the decoded size differ from the header's; both surfaces are
    // premultiplied ARGB32, so rows copy as raw bytes, 4 per pixel.
    const int width = std::min(mWidth, cairo_image_surface_get_width(decoded));
    const int height = std::min(mHeight, cairo_image_surface_get_height(decoded));
    const unsigned char* from = cairo_image_surface_get_data(decoded);
    const int fromStride = cairo_image_surface_get_stride(decoded);
    // Flush before touching the data directly and mark dirty afterwards, as cairo requires for
    // direct access to an image surface's memory.
    cairo_surface_flush(mImage);
    unsigned char* to = cairo_image_surface_get_data(mImage);
    const int toStride = cairo_image_surface_get_stride(mImage);
    for (int y = 0; y < height; ++y)
        std::memcpy(to + static_cast<std::ptrdiff_t>(y) * toStride, from + static_cast<std::ptrdiff_t>(y) * fromStride,
                    static_cast<std::size_t>(width) * 4);
    cairo_surface_mark_dirty(mImage);
}

ZRect ZBitmap::GetRect() const
{
    return ZRect(0, 0, mWidth, mHeight);
}

bool ZBitmap::LockPixels(bool readOnly)
{
    return LockPixelRect(0, 0, mWidth, mHeight, readOnly);
}

bool ZBitmap::LockPixelRect(int l, int t, int r, int b, bool readOnly)
{
    Realise();
    if (mLocked) {
        // The image is already locked: refused, the first lock stays valid.
        ZTRACE("Lock failed!!\n");
        return false;
    }
    // Computed in 64 bits so r - l cannot overflow an int before the checks.
    const long long width = static_cast<long long>(r) - l;
    const long long height = static_cast<long long>(b) - t;
    // The rectangle must be non-empty and inside the image: locking (0,0,10,5) of a 10 by 5 bitmap
    // succeeds, (0,0,11,5) fails.
    if (!mImage || l < 0 || t < 0 || width <= 0 || height <= 0 || r > mWidth || b > mHeight) {
        ZTRACE("Lock failed!!\n");
        delete mLockData;
        mLockData = nullptr;
        mLocked = false;
        return false;
    }
    auto* data = new ZBitmapData;
    data->x = l;
    data->y = t;
    data->width = static_cast<int>(width);
    data->height = static_cast<int>(height);
    // The lock buffer is packed, so its stride is always width*4 whatever the surface's own
    // stride; scan0 points into pixels, which the lock data owns.
    data->stride = data->width * 4;
    data->readOnly = readOnly;
    data->pixels.resize(static_cast<std::size_t>(data->width) * static_cast<std::size_t>(data->height));
    data->scan0 = data->pixels.data();
    cairo_surface_flush(mImage);
    const unsigned char* base = cairo_image_surface_get_data(mImage);
    const int stride = cairo_image_surface_get_stride(mImage);
    for (int y = 0; y < data->height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(base + static_cast<std::ptrdiff_t>(t + y) * stride);
        std::uint32_t* out = data->scan0 + static_cast<std::ptrdiff_t>(y) * data->width;
        for (int x = 0; x < data->width; ++x)
            out[x] = Unpremultiply(row[l + x]);
    }
    delete mLockData;
    mLockData = data;
    mLocked = true;
    return true;
}

void ZBitmap::SetPixel(int x, int y, const ZColor& color)
{
    // x and y are relative to the locked rectangle; writes outside it or with no lock are ignored.
    if (!mLocked || !mLockData || x < 0 || y < 0 || x >= mLockData->width || y >= mLockData->height)
        return;
    mLockData->scan0[static_cast<std::ptrdiff_t>(y) * mLockData->width + x] = ToARGB(color);
}

std::uint32_t ZBitmap::GetPixel(int x, int y) const
{
    if (!mLocked || !mLockData || x < 0 || y < 0 || x >= mLockData->width || y >= mLockData->height)
        return 0;
    // Returns straight ARGB, and 0 when out of range or unlocked, which is also what a fully
    // transparent pixel reads as.
    return mLockData->scan0[static_cast<std::ptrdiff_t>(y) * mLockData->width + x];
}

void ZBitmap::FillPixels(const ZColor& color)
{
    if (!mLocked || !mLockData)
        return;
    std::fill(mLockData->pixels.begin(), mLockData->pixels.end(), ToARGB(color));
}

void ZBitmap::UnlockPixels()
{
    // A read-only lock is released without touching the surface; otherwise only the locked
    // rectangle is marked dirty for cairo.
    if (mLockData && !mLockData->readOnly && mImage) {
        cairo_surface_flush(mImage);
        unsigned char* base = cairo_image_surface_get_data(mImage);
        const int stride = cairo_image_surface_get_stride(mImage);
        for (int y = 0; y < mLockData->height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(mLockData->y + y) * stride);
            const std::uint32_t* in = mLockData->scan0 + static_cast<std::ptrdiff_t>(y) * mLockData->width;
            for (int x = 0; x < mLockData->width; ++x)
                row[mLockData->x + x] = Premultiply(in[x]);
        }
        cairo_surface_mark_dirty_rectangle(mImage, mLockData->x, mLockData->y, mLockData->width, mLockData->height);
    }
    delete mLockData;
    mLockData = nullptr;
    mLocked = false;
}

void ZBitmap::CopyPixelsFrom(const boost::shared_ptr<ZBitmap>& other)
{
    if (!other || other.get() == this || !mImage || !other->mImage || mLocked || other->mLocked)
        return;
    // Only the top-left overlap of the two bitmaps is copied; both locks use that same size, so
    // the buffers match in length for std::copy.
    const int width = std::min(mWidth, other->mWidth);
    const int height = std::min(mHeight, other->mHeight);
    if (!LockPixelRect(0, 0, width, height, false))
        return;
    // If the source cannot be locked, this bitmap's lock is still released, writing back its own
    // unchanged pixels.
    if (other->LockPixelRect(0, 0, width, height, true)) {
        std::copy(other->mLockData->pixels.begin(), other->mLockData->pixels.end(), mLockData->pixels.begin());
        other->UnlockPixels();
    }
    UnlockPixels();
}

boost::shared_ptr<ZBitmap> ZBitmap::CreateDropShadow(int radius, int dx, int dy, const ZColor& color)
{
    // The shadow is made the size of this bitmap, even when nothing can be read from it.
    boost::shared_ptr<ZBitmap> shadow(new ZBitmap(mWidth, mHeight, static_cast<ZDrawingContext*>(this), 1, false));
    if (!mImage || !shadow->mImage || mLocked || !LockPixels(true))
        return shadow; // nothing readable: the shadow stays empty
    // Beyond about a million pixels the window covers any image; bounded so the area cannot overflow.
    radius = std::clamp(radius, 0, 1 << 20);
    const int w = mWidth;
    const int h = mHeight;
    // Summed alpha table, one row and column larger, for the box sums.
    std::vector<std::int64_t> sums(static_cast<std::size_t>(w + 1) * static_cast<std::size_t>(h + 1), 0);
    auto at = [w](int x, int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(w + 1) + x; };
    for (int y = 0; y < h; ++y) {
        std::int64_t row = 0;
        for (int x = 0; x < w; ++x) {
            row += GetPixel(x, y) >> 24;
            sums[at(x + 1, y + 1)] = sums[at(x + 1, y)] + row;
        }
    }
    UnlockPixels();
    if (!shadow->LockPixels(false))
        return shadow;
    shadow->FillPixels(ZColor(0, 0, 0, 0));
    // The divisor is always the full box, (2r+1)^2, even where the box is clipped at the image
    // edge, so edges fade: with radius 1 an all-opaque image gives a corner pixel 4*255/9 = 113.
    const std::int64_t area = static_cast<std::int64_t>(2 * static_cast<std::int64_t>(radius) + 1) *
                              (2 * static_cast<std::int64_t>(radius) + 1);
    const std::uint32_t rgb = ToARGB(color) & 0x00FFFFFFu;
    for (int y = 0; y < h; ++y) {
        // Each shadow pixel averages the box around (x-dx, y-dy) in the source, so the shadow
        // appears shifted by (dx, dy); a pixel whose box lies wholly outside the image stays
        // transparent.
        const long long y0 = std::max<long long>(0, static_cast<long long>(y) - radius - dy);
        const long long y1 = std::min<long long>(h - 1, static_cast<long long>(y) + radius - dy);
        if (y0 > y1)
            continue;
        for (int x = 0; x < w; ++x) {
            const long long x0 = std::max<long long>(0, static_cast<long long>(x) - radius - dx);
            const long long x1 = std::min<long long>(w - 1, static_cast<long long>(x) + radius - dx);
            if (x0 > x1)
                continue;
            const std::int64_t sum = sums[at(static_cast<int>(x1 + 1), static_cast<int>(y1 + 1))] -
                                     sums[at(static_cast<int>(x0), static_cast<int>(y1 + 1))] -
                                     sums[at(static_cast<int>(x1 + 1), static_cast<int>(y0))] +
                                     sums[at(static_cast<int>(x0), static_cast<int>(y0))];
            // Integer division rounds down, so averages below 1 leave the pixel transparent; the
            // colour's own alpha is dropped in favour of this average.
            const std::int64_t alpha = sum / area;
            if (alpha > 0)
                shadow->mLockData->scan0[static_cast<std::ptrdiff_t>(y) * w + x] =
                    (static_cast<std::uint32_t>(std::min<std::int64_t>(alpha, 255)) << 24) | rgb;
        }
    }
    shadow->UnlockPixels();
    return shadow;
}

void ZBitmap::ExtractElement(const boost::shared_ptr<ZXMLElement>& parent, const char* state) const
{
    if (!parent)
        return;
    boost::shared_ptr<ZXMLElement> element(new ZXMLElement("bitmap"));
    // A null state writes an empty type; the id is the resource name, which is empty for bitmaps
    // made by size.
    element->SetAttribute("type", state ? state : "");
    element->SetStringAttribute("id", mResourceName);
    parent->WriteChild(element, 1);
}

bool ZBitmap::WritePNG(const std::string& path) const
{
    Realise();
    // Returns false for a bitmap without an image, or when cairo cannot write the file.
    if (!mImage)
        return false;
    cairo_surface_flush(mImage);
    return cairo_surface_write_to_png(mImage, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

} // namespace osmy
