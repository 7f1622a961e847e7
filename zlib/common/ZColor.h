#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace osmy {

class ZXMLElement;

struct ZColor {
    std::uint8_t red = 255;
    std::uint8_t green = 255;
    std::uint8_t blue = 255;
    std::uint8_t alpha = 255;

    // Opaque white.
    ZColor() = default;
    ZColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255)
        : red(r), green(g), blue(b), alpha(a) {}
    // Integer attributes "red", "green", "blue", "alpha", each cut to its low
    // byte, so an absent one (-1) gives 255.
    explicit ZColor(const boost::shared_ptr<ZXMLElement>& element);

    static ZColor Red() { return ZColor(255, 0, 0, 255); }
    static ZColor Green() { return ZColor(0, 255, 0, 255); }

    bool operator==(const ZColor& other) const = default;
};

} // namespace osmy
