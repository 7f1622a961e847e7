#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace osmy {

class ZXMLElement;

// A position in pixels of the view or window concerned.
struct ZPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    ZPoint() = default;
    ZPoint(std::int32_t px, std::int32_t py) : x(px), y(py) {}
    // Integer attributes "x" and "y"; an absent one reads as -1.
    explicit ZPoint(const boost::shared_ptr<ZXMLElement>& element);

    ZPoint operator-() const { return ZPoint(-x, -y); }
    bool operator==(const ZPoint& other) const = default;
};

} // namespace osmy
