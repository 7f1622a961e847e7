#pragma once

#include <cstdint>

namespace osmy {

// A span of samples or frames: 64-bit start and length. Shown to users and in XML
// as start and inclusive end (start + length - 1).
class ZRange {
public:
    ZRange() = default;

    // From a start and an exclusive end; an end before the start gives an empty range.
    ZRange(int64_t start, int64_t end) : mStart(start), mLength(end >= start ? end - start : 0) {}

    static ZRange FromStartLength(int64_t start, int64_t length)
    {
        ZRange r;
        r.mStart = start;
        r.mLength = length;
        return r;
    }

    int64_t GetStart() const { return mStart; }
    int64_t GetLength() const { return mLength; }
    int64_t GetEnd() const { return mStart + mLength; }           // exclusive
    int64_t GetInclusiveEnd() const { return mStart + mLength - 1; }

    void SetStart(int64_t start) { mStart = start; }
    void SetLength(int64_t length) { mLength = length; }

    bool operator==(const ZRange& other) const = default;

private:
    int64_t mStart = 0;
    int64_t mLength = 0;
};

} // namespace osmy
