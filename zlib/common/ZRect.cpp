/*
 * Inclusive-edge rectangles, built from numbers or XML attributes, with point containment and
 * overlap tests.
 */
#include "ZRect.h"

#include "ZXMLElement.h"

#include <algorithm>

namespace osmy {

ZRect::ZRect(const boost::shared_ptr<ZXMLElement>& element)
    : left(element->GetIntAttribute("left")),
      top(element->GetIntAttribute("top")),
      right(element->GetIntAttribute("right")),
      bottom(element->GetIntAttribute("bottom"))
{
    std::int32_t width = element->GetIntAttribute("width");
    std::int32_t height = element->GetIntAttribute("height");
    // Wrapping sums of outside values stay defined.
    if (right == -1 && width != -1) {
        // A right of -1 counts as absent and is derived only when width is not -1; e.g. left 10,
        // width 30 gives right 40.
        right = static_cast<std::int32_t>(static_cast<std::uint32_t>(left) + static_cast<std::uint32_t>(width));
    }
    if (bottom == -1 && height != -1) {
        bottom = static_cast<std::int32_t>(static_cast<std::uint32_t>(top) + static_cast<std::uint32_t>(height));
    }
}

bool ZRect::Contains(const ZPoint& point) const
{
    return left <= point.x && point.x <= right && top <= point.y && point.y <= bottom;
}

ZRect ZRect::Intersect(const ZRect& other) const
{
    // Each edge takes the tighter bound: (0,0,10,10) with (5,5,20,20) gives (5,5,10,10), while
    // disjoint inputs give left above right.
    return ZRect(std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                 std::min(bottom, other.bottom));
}

bool ZRect::Intersects(const ZRect& other) const
{
    // An all-zero rectangle never intersects; with inclusive edges, (1,1,10,10) and (10,10,20,20)
    // touch at one point and do intersect.
    if (IsZero() || other.IsZero()) {
        return false;
    }
    return left <= other.right && other.left <= right && top <= other.bottom && other.top <= bottom;
}

} // namespace osmy
