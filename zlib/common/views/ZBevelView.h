#pragma once

#include "ZView.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <utility>

namespace osmy {

class ZBitmap;
class ZDrawingContext;
class ZPath;

// The corner radius of the rounded outline the wells and area panels share:
// 5, halved down to fit a low or narrow rectangle.
int RoundedOutlineRadius(const ZRect& bounds);
// Four quarter arcs of that radius around the rectangle.
void AddRoundedOutline(ZPath& path, const ZRect& bounds);

// A sunken well around a group of controls: a square bevel shaded from three
// colours, or (with a radius) a rounded well with fixed translucent shading.
class ZBevelView : public ZView {
public:
    ZBevelView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZBevelView() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZBevelViewClass"; }
    ZString GetClassNameString() override { return ZString("ZBevelViewClass"); }
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void Draw(const ZRect& update) override;

    virtual void DrawSquareBevel();
    virtual void DrawRoundedBevel();

    int GetBevelSize() const { return mBevelSize; }
    int GetRadius() const { return mRadius; }
    // The pen colour of square bevel line k (n .. 1) on the light or dark sides.
    static ZColor StepColor(const ZColor& base, const ZColor& end, int size, int k, bool light);

private:
    int mBevelSize = 0;
    int mRadius = 0;
    ZColor mHighlight{0, 255, 0, 255};
    ZColor mLowlight{0, 255, 0, 255};
    ZColor mBase{0, 255, 0, 255};
};

// One image of the image resources, drawn at the view's origin.
class DrawImage : public ZView {
public:
    DrawImage(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~DrawImage() override;

    void Draw(const ZRect& update) override;
    const ZString& GetImageName() const { return mImageName; }

private:
    ZString mImageName;
    std::unique_ptr<ZBitmap> mImage;
};

// A work area whose background image is tiled inside a rounded rectangle,
// rendered once.
class ZWorkAreaBackground : public ZView {
public:
    ZWorkAreaBackground(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZWorkAreaBackground() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZWorkAreaBackgroundClass"; }
    ZString GetClassNameString() override { return ZString("ZWorkAreaBackgroundClass"); }
    ZRegion GetOpaqueRegion() override;
    void DrawBackground(const ZRect& rect) override;
    void Draw(const ZRect& update) override;

    ZRect GetTitleFrame() const { return mTitleFrame; }
    bool HasCachedImage() const { return mCache != nullptr; }
    // Rows and columns of whole tiles that cover an image (none for an empty tile).
    static std::pair<int, int> TileGrid(int width, int height, int tileWidth, int tileHeight);

private:
    void Render();

    ZRect mTitleFrame{0, 0, 0, 0};
    boost::shared_ptr<ZBitmap> mCache;
};

// A grey rounded panel with an optional title line and title text, rendered once.
class ZGraphAreaBackground : public ZView {
public:
    ZGraphAreaBackground(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZGraphAreaBackground() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZGraphAreaBackgroundClass"; }
    ZString GetClassNameString() override { return ZString("ZGraphAreaBackgroundClass"); }
    void DrawBackground(const ZRect& rect) override;
    void Draw(const ZRect& update) override;

    ZRect GetTitleFrame() const { return mTitleFrame; }
    const ZString& GetTitle() const { return mTitle; }
    int GetTitleAlignment() const { return mTitleAlign; }

private:
    void Render();

    ZRect mTitleFrame{0, 0, 0, 0};
    boost::shared_ptr<ZBitmap> mCache;
    ZString mTitle;
    int mTitleAlign = 1;
};

} // namespace osmy
