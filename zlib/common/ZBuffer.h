#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "ZRange.h"

namespace osmy {

class ZXMLElement;

// Float sample buffer. The storage is 64-byte aligned and holds at least 2 x capacity
// floats, capacity being the length rounded up to a multiple of four, so the packed
// gain kernels may run whole aligned groups of four up to the capacity.
// Owned by plain pointer or as a member; never shared, never copied.
class ZBuffer {
public:
    // Throws ZException -1 for a length whose capacity is 0, 2 when allocation fails.
    ZBuffer(uint32_t length, const char* name);
    ~ZBuffer();
    ZBuffer(const ZBuffer&) = delete;
    ZBuffer& operator=(const ZBuffer&) = delete;

    // Reallocates for the new length; the contents are zero afterwards. Not for the
    // audio thread.
    void SetLength(uint32_t length);
    uint32_t GetLength() const { return mLength; }
    uint32_t GetCapacity() const { return mCapacity; }
    float* GetData() { return mData; }
    const float* GetData() const { return mData; }
    const char* GetName() const { return mName; }
    float GetSampleRate() const { return mSampleRate; }
    void SetSampleRate(float rate) { mSampleRate = rate; }

    void Clear();
    void Fill(float value);
    // Range operations throw ZException -1 when the range leaves the buffer.
    void ClearRange(const ZRange& range);
    void ClearRange(int64_t start, int64_t count) { ClearRange(ZRange::FromStartLength(start, count)); }
    void FillRange(float value, const ZRange& range);
    // Copies min(own length, source length) samples from the start of the source.
    void Copy(const ZBuffer& source);
    void Copy(const ZBuffer* source) { Copy(*source); }
    // Copies the range of the source to this buffer from destIndex on.
    void CopyRange(const ZBuffer& source, const ZRange& range, int64_t destIndex);
    void CopyRange(const ZBuffer* source, const ZRange& range, int64_t destIndex) { CopyRange(*source, range, destIndex); }
    void CopyRange(const ZBuffer* source, int64_t start, int64_t count, int64_t destIndex)
    {
        CopyRange(*source, ZRange::FromStartLength(start, count), destIndex);
    }

    // Above high becomes high, else below low becomes low; NaN stays.
    void Clip(float low, float high);
    // Largest absolute value (0 when empty); largest value (-infinity when empty).
    float GetPeak() const;
    float GetMaximum() const;

    // XML form: <buffer name length samplerate><data values="8 hex digits per sample"/>.
    boost::shared_ptr<ZXMLElement> Save() const;
    // Restores from the XML form. With allowResize a stored length other than the buffer's
    // own is taken, up to kMaxRestoredLength: the text is untrusted and a larger claim is
    // refused (ZException -1) before anything is allocated.
    static constexpr uint32_t kMaxRestoredLength = 1u << 20;
    void Restore(const boost::shared_ptr<ZXMLElement>& element, bool allowResize);

    // Interleaved integer samples: samples 0 .. count-1 from/to the elements start,
    // start + stride, ... (stride and start in elements). Counts above the length, a
    // negative count or start, or a stride below 1 throw ZException -1.
    // Loads divide by 128, 32767, 2147483647; stores multiply by the same in double,
    // truncate toward zero and saturate to the type's range (NaN stores 0).
    void LoadInt8(const int8_t* src, int stride, int start, int count);
    void LoadInt16(const int16_t* src, int stride, int start, int count);
    void LoadInt32(const int32_t* src, int stride, int start, int count);
    void StoreInt8(int8_t* dst, int stride, int start, int count) const;
    // Offset binary: int((x + 1) * 128), saturated to 0 .. 255.
    void StoreUInt8(uint8_t* dst, int stride, int start, int count) const;
    void StoreInt16(int16_t* dst, int stride, int start, int count) const;
    void StoreInt32(int32_t* dst, int stride, int start, int count) const;

    // Float samples: sample k = source[offset + k * stride] for k < count, and back.
    // A count above the length throws ZException -1 (source "ZBuffer"), as do a
    // negative count or offset and a stride below 1; nothing is allocated, so the
    // audio thread may call them. Stride 1 is a plain copy.
    void LoadFloat(const float* source, int stride, int offset, int count);
    void StoreFloat(float* destination, int stride, int offset, int count) const;

private:
    void Allocate(uint32_t length);
    void Release();
    void CheckRange(int64_t start, int64_t count) const;
    void CheckTransfer(int stride, int start, int count, const char* tooMuch, const char* source = nullptr) const;

    uint32_t mLength = 0;
    uint32_t mCapacity = 0;
    float* mData = nullptr;
    char* mName = nullptr;
    float mSampleRate = 0.0f;
};

} // namespace osmy
