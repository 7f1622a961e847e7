#pragma once

#include "ZRect.h"

#include <boost/shared_ptr.hpp>

#include <vector>

typedef struct _cairo_region cairo_region_t;

namespace osmy {

class ZDrawingContext;

// An area of whole pixels; view painting uses it to leave out what opaque
// subviews cover.
class ZRegion
{
public:
    ZRegion();
    // x = left, y = top, width right - left, height bottom - top; empty when
    // either is not positive.
    explicit ZRegion(const ZRect& rect);
    ZRegion(const ZRegion& other);
    ZRegion& operator=(const ZRegion& other);
    ~ZRegion();

    void Exclude(const ZRegion& other);
    // Adds the other's area.
    void Union(const ZRegion& other);
    void Translate(int dx, int dy);
    // True only when the context has a surface attached and the region is empty.
    bool IsEmpty(const boost::shared_ptr<ZDrawingContext>& context) const;
    // (x, y, x + width, y + height); all zero without a context surface.
    ZRect GetBounds(const boost::shared_ptr<ZDrawingContext>& context) const;
    // The disjoint rectangles that make up the area, top to bottom.
    std::vector<ZRect> GetRects() const;

    cairo_region_t* GetHandle() const { return mRegion; }

private:
    cairo_region_t* mRegion;
};

} // namespace osmy
