#pragma once

#include "ZPoint.h"

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace osmy {

class ZXMLElement;

// Right and bottom are inclusive coordinates, as the view code uses them.
struct ZRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    ZRect() = default;
    ZRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
        : left(l), top(t), right(r), bottom(b) {}
    // "left", "top", "right", "bottom"; an absent right or bottom comes from
    // left + "width" or top + "height" when those are given.
    explicit ZRect(const boost::shared_ptr<ZXMLElement>& element);

    // left <= x <= right and top <= y <= bottom.
    bool Contains(const ZPoint& point) const;
    // (max left, max top, min right, min bottom); inverted when they do not overlap.
    ZRect Intersect(const ZRect& other) const;
    // False when either rectangle is all zero; otherwise overlap with edges counting.
    bool Intersects(const ZRect& other) const;
    bool IsZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    ZPoint TopLeft() const { return ZPoint(left, top); }

    bool operator==(const ZRect& other) const = default;
};

} // namespace osmy
