/*
 * Wraps a cairo integer region that each ZRegion owns alone: the copy constructor and copy
 * assignment make a new region with cairo_region_copy, and the destructor destroys it. Exclude,
 * Union and Translate change it in place. IsEmpty and GetBounds answer only when the given context
 * has a cairo context attached. GetRects lists the region's rectangles with exclusive right and
 * bottom edges.
 */
#include "ZRegion.h"

#include "ZDrawingContext.h"

#include <cairo.h>

#include <cstdint>

namespace osmy {

ZRegion::ZRegion() : mRegion(cairo_region_create()) {}

ZRegion::ZRegion(const ZRect& rect)
{
    // Width and height are computed in 64 bits, so left -2000000000 and right 2000000000 give
    // 4000000000 instead of overflowing, and that rectangle is then rejected as too wide.
    const long long width = static_cast<long long>(rect.right) - rect.left;
    const long long height = static_cast<long long>(rect.bottom) - rect.top;
    // An empty, inverted or oversized rectangle gives an empty region instead of a failed call.
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) {
        mRegion = cairo_region_create();
        return;
    }
    const cairo_rectangle_int_t area{rect.left, rect.top, static_cast<int>(width), static_cast<int>(height)};
    mRegion = cairo_region_create_rectangle(&area);
}

ZRegion::ZRegion(const ZRegion& other) : mRegion(cairo_region_copy(other.mRegion)) {}

ZRegion& ZRegion::operator=(const ZRegion& other)
{
    if (this != &other) {
        // The copy is made before the old region is destroyed, and the self check keeps a region
        // from being destroyed before it is copied.
        cairo_region_t* copy = cairo_region_copy(other.mRegion);
        cairo_region_destroy(mRegion);
        mRegion = copy;
    }
    return *this;
}

ZRegion::~ZRegion()
{
    cairo_region_destroy(mRegion);
}

void ZRegion::Exclude(const ZRegion& other)
{
    cairo_region_subtract(mRegion, other.mRegion);
}

void ZRegion::Union(const ZRegion& other)
{
    cairo_region_union(mRegion, other.mRegion);
}

void ZRegion::Translate(int dx, int dy)
{
    cairo_region_translate(mRegion, dx, dy);
}

bool ZRegion::IsEmpty(const boost::shared_ptr<ZDrawingContext>& context) const
{
    // Without a context or an attached cairo context, the region is reported as not empty.
    if (!context || !context->GetGraphics())
        return false;
    return cairo_region_is_empty(mRegion) != 0;
}

ZRect ZRegion::GetBounds(const boost::shared_ptr<ZDrawingContext>& context) const
{
    if (!context || !context->GetGraphics())
        return ZRect();
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(mRegion, &extents);
    // cairo's x, y, width and height become left, top, right and bottom, with the right and bottom
    // edges exclusive.
    return ZRect(extents.x, extents.y, extents.x + extents.width, extents.y + extents.height);
}

std::vector<ZRect> ZRegion::GetRects() const
{
    std::vector<ZRect> rects;
    const int n = cairo_region_num_rectangles(mRegion);
    rects.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(mRegion, i, &r);
        rects.emplace_back(r.x, r.y, r.x + r.width, r.y + r.height);
    }
    return rects;
}

} // namespace osmy
