#pragma once

#include "ZDrawingContext.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace osmy {

class ZApp;
class ZXMLElement;

// The area of a pixel lock: straight (not premultiplied) 32-bit ARGB words,
// alpha in the top byte, row y at scan0 + y * stride bytes.
struct ZBitmapData {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    std::uint32_t* scan0 = nullptr;
    bool readOnly = true;
    std::vector<std::uint32_t> pixels;
};

// An image that is also a drawing context: a skin image from the module's
// "IMAGE" resources, or an off-screen image of a given size. Its pixels live
// premultiplied in a cairo image surface; pixel locks hand out straight ARGB.
class ZBitmap : public ZDrawingContext
{
public:
    // Off-screen image; the context, integer and flag have no effect. A size
    // that is not positive (or too large for an image) gives an empty bitmap.
    ZBitmap(int width, int height, const boost::shared_ptr<ZDrawingContext>& context, int unused, bool unusedFlag);
    ZBitmap(int width, int height, ZDrawingContext* context, int unused, bool unusedFlag);
    // Skin image by its case-insensitive resource name. Its size is known at
    // once; its pixels are decoded (once per module) when first read or drawn.
    ZBitmap(const ZString& name, ZApp* app);
    ZBitmap(const boost::shared_ptr<ZString>& name, ZApp* app);
    ~ZBitmap() override;

    // Loads the named image when there is none yet; a missing resource, or
    // one that is not a PNG image, leaves the bitmap empty (0 x 0), without an
    // error. One whose pixel data does not decode reads as transparent.
    void LoadImage(ZApp* app);
    ZRect GetRect() const override;
    ZString GetResourceName() const { return mResourceName; }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    bool HasImage() const { return mImage != nullptr; }

    // A lock is refused (false, and "Lock failed!!" traced) outside the image,
    // on an empty bitmap and while another lock is held; the held lock stays.
    bool LockPixels(bool readOnly);
    bool LockPixelRect(int l, int t, int r, int b, bool readOnly);
    bool IsLocked() const { return mLocked; }
    const ZBitmapData* GetLockData() const { return mLockData; }
    // Column x, row y of the locked area; nothing outside it or when not locked.
    void SetPixel(int x, int y, const ZColor& color);
    // The ARGB word there; 0 outside the locked area or when not locked.
    std::uint32_t GetPixel(int x, int y) const;
    void FillPixels(const ZColor& color);
    // Writes a write lock's pixels back into the image.
    void UnlockPixels();
    // Copies the area both images share.
    void CopyPixelsFrom(const boost::shared_ptr<ZBitmap>& other);
    // The alpha, box-blurred with radius r and moved by (dx, dy), in the colour.
    boost::shared_ptr<ZBitmap> CreateDropShadow(int radius, int dx, int dy, const ZColor& color);
    // Appends `bitmap` with "type" = state and "id" = the resource name.
    void ExtractElement(const boost::shared_ptr<ZXMLElement>& parent, const char* state) const;

    cairo_surface_t* GetSurface() const
    {
        Realise();
        return mImage;
    }
    cairo_t* GetGraphics() const override
    {
        Realise();
        return ZDrawingContext::GetGraphics();
    }
    // A PNG of the image (for galleries and checks); false when empty or unwritable.
    bool WritePNG(const std::string& path) const;

    static std::uint32_t ToARGB(const ZColor& color);
    // Frees the skin images decoded for every bitmap so far (the module's detach, once nothing
    // draws); they are decoded again when next wanted.
    static void ReleaseDecodedImages();

protected:
    void BeforeDrawing() const override { Realise(); }

private:
    // Copies in a skin image's pixels that were not needed until now.
    void Realise() const
    {
        if (mPendingImage)
            RealisePending();
    }
    void RealisePending() const;
    void MakeImage(int width, int height);
    void Adopt(cairo_surface_t* surface);

    ZString mResourceName;
    int mWidth = 0;
    int mHeight = 0;
    bool mLocked = false;
    ZBitmapData* mLockData = nullptr;
    cairo_surface_t* mImage = nullptr;
    cairo_t* mImageGraphics = nullptr;
    // The resource whose pixels mImage is still waiting for.
    mutable const unsigned char* mPendingImage = nullptr;
    mutable std::size_t mPendingSize = 0;
};

} // namespace osmy
