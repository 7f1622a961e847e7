#pragma once

#include <algorithm>
#include <cstdint>

#include <boost/shared_ptr.hpp>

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

    // Frame-range operations of the audio data model; end is exclusive.
    bool Equals(const ZRange& other) const { return *this == other; }
    bool Contains(int64_t position) const { return mStart <= position && position < GetEnd(); }
    // start += startDelta; end -= endDelta (negative deltas widen); the length never goes below 0.
    void Adjust(int64_t startDelta, int64_t endDelta)
    {
        const int64_t end = GetEnd() - endDelta;
        mStart += startDelta;
        mLength = std::max<int64_t>(end - mStart, 0);
    }
    // The overlap, or empty when the ranges share no frame (a zero-length overlap is none).
    boost::shared_ptr<ZRange> Intersect(const ZRange* other) const
    {
        if (!other)
            return {};
        const int64_t start = std::max(mStart, other->mStart);
        const int64_t end = std::min(GetEnd(), other->GetEnd());
        if (end <= start)
            return {};
        return boost::shared_ptr<ZRange>(new ZRange(start, end));
    }
    boost::shared_ptr<ZRange> Intersect(const boost::shared_ptr<ZRange>& other) const { return Intersect(other.get()); }
    // Nothing is written for equal ranges. Otherwise before starts at the smaller start
    // (this range's when the starts are equal) and after ends at the larger end; with an
    // overlap, before ends where it begins and after starts where it ends, so a range that
    // contains the other keeps its trailing piece. Without one both ranges stay whole.
    void Split(const ZRange& other, boost::shared_ptr<ZRange>& before, boost::shared_ptr<ZRange>& after) const
    {
        if (Equals(other))
            return;
        const ZRange& first = other.mStart < mStart ? other : *this;
        const ZRange& second = &first == this ? other : *this;
        boost::shared_ptr<ZRange> overlap = Intersect(&other);
        if (!overlap) {
            before.reset(new ZRange(first));
            after.reset(new ZRange(second));
            return;
        }
        before.reset(new ZRange(first.mStart, overlap->mStart));
        after.reset(new ZRange(overlap->GetEnd(), std::max(first.GetEnd(), second.GetEnd())));
    }
    boost::shared_ptr<ZRange> Union(const ZRange& other) const
    {
        return boost::shared_ptr<ZRange>(
            new ZRange(std::min(mStart, other.mStart), std::max(GetEnd(), other.GetEnd())));
    }

private:
    int64_t mStart = 0;
    int64_t mLength = 0;
};

} // namespace osmy
