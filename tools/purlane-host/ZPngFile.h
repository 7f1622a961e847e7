#pragma once

// Pictures written as PNG through cairo's writer: into a temporary file beside the target, flushed
// and renamed over it only when whole, so a failed write leaves no half-written picture (and the
// file that was there is kept).

#include <cstdint>
#include <string>
#include <vector>

namespace osmy
{

struct ZPicture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0xAARRGGBB, straight alpha, rows of `width`
};

class ZPngFile
{
public:
    // Throws ZHostError for an empty or inconsistent picture and for a path that cannot be written.
    static void Write(const std::string& path, const ZPicture& picture);
};

} // namespace osmy
