#include "ZBuffer.h"

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include <boost/make_shared.hpp>

#include "ZException.h"
#include "ZString.h"
#include "ZXMLElement.h"

namespace osmy {

namespace {

constexpr size_t kAlignment = 64;

// The product is rounded to single precision, as the float arithmetic of the audio
// data model always did (this keeps load/store round trips of 8- and 16-bit samples
// exact), then truncated toward zero and saturated in double: +1.0 must never wrap to
// the most negative sample, and over-range samples clip.
template <typename T>
T ToInteger(float sample, double scale)
{
    const float product = static_cast<float>(static_cast<double>(sample) * scale);
    const double v = std::trunc(static_cast<double>(product));
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (v <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return static_cast<T>(v);
}

char* CopyName(const char* name)
{
    return name != nullptr ? strdup(name) : nullptr;
}

} // namespace

ZBuffer::ZBuffer(uint32_t length, const char* name)
{
    Allocate(length);
    mName = CopyName(name);
}

ZBuffer::~ZBuffer()
{
    Release();
    std::free(mName);
}

void ZBuffer::Allocate(uint32_t length)
{
    // Rounds up to a multiple of four; a length near the top of the range wraps to 0.
    const uint32_t capacity = (length + 3u) & ~3u;
    if (capacity == 0)
        ZTHROW(-1, "Error Trying to create a buffer of improper size.");
    // Room for 2 x capacity floats, as the complex allocator of the original platform gave.
    size_t bytes = static_cast<size_t>(capacity) * 2 * sizeof(float);
    bytes = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    float* data = static_cast<float*>(std::aligned_alloc(kAlignment, bytes));
    if (data == nullptr)
        ZTHROW(2, "Unable to allocate zfloat buffer.");
    std::memset(data, 0, bytes);
    // Only now drop the old storage, so a failed resize leaves the buffer usable.
    Release();
    mData = data;
    mLength = length;
    mCapacity = capacity;
}

void ZBuffer::Release()
{
    std::free(mData);
    mData = nullptr;
}

void ZBuffer::SetLength(uint32_t length)
{
    Allocate(length);
}

void ZBuffer::Clear()
{
    std::memset(mData, 0, static_cast<size_t>(mLength) * sizeof(float));
}

void ZBuffer::Fill(float value)
{
    for (uint32_t i = 0; i < mLength; ++i)
        mData[i] = value;
}

void ZBuffer::CheckRange(int64_t start, int64_t count) const
{
    if (start < 0 || count < 0 || start > static_cast<int64_t>(mLength) ||
        count > static_cast<int64_t>(mLength) - start)
        ZTHROW(-1, "Range outside the Zbuffer.");
}

void ZBuffer::ClearRange(const ZRange& range)
{
    CheckRange(range.GetStart(), range.GetLength());
    std::memset(mData + range.GetStart(), 0, static_cast<size_t>(range.GetLength()) * sizeof(float));
}

void ZBuffer::FillRange(float value, const ZRange& range)
{
    CheckRange(range.GetStart(), range.GetLength());
    float* p = mData + range.GetStart();
    for (int64_t i = 0; i < range.GetLength(); ++i)
        p[i] = value;
}

void ZBuffer::Copy(const ZBuffer& source)
{
    if (&source == this)
        return;
    const uint32_t n = mLength < source.mLength ? mLength : source.mLength;
    std::memcpy(mData, source.mData, static_cast<size_t>(n) * sizeof(float));
}

void ZBuffer::CopyRange(const ZBuffer& source, const ZRange& range, int64_t destIndex)
{
    source.CheckRange(range.GetStart(), range.GetLength());
    CheckRange(destIndex, range.GetLength());
    std::memmove(mData + destIndex, source.mData + range.GetStart(),
                 static_cast<size_t>(range.GetLength()) * sizeof(float));
}

void ZBuffer::Clip(float low, float high)
{
    for (uint32_t i = 0; i < mLength; ++i) {
        if (mData[i] > high)
            mData[i] = high;
        else if (mData[i] < low)
            mData[i] = low;
    }
}

float ZBuffer::GetPeak() const
{
    float peak = 0.0f;
    uint32_t i = 0;
#ifdef __SSE2__
    // Four lanes at a time; maxps keeps its second operand when the first is
    // NaN, so NaN samples are passed over as in the loop below.
    if (mLength >= 8) {
        const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        // Two accumulators (max is order-free, NaN lanes are passed over either way).
        __m128 lanes = _mm_setzero_ps();
        __m128 more = _mm_setzero_ps();
        for (; i + 8 <= mLength; i += 8) {
            lanes = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(mData + i), sign), lanes);
            more = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(mData + i + 4), sign), more);
        }
        for (; i + 4 <= mLength; i += 4)
            lanes = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(mData + i), sign), lanes);
        lanes = _mm_max_ps(more, lanes);
        alignas(16) float l[4];
        _mm_store_ps(l, lanes);
        for (float v : l)
            if (v > peak)
                peak = v;
    }
#endif
    for (; i < mLength; ++i) {
        const float a = std::fabs(mData[i]);
        if (a > peak)
            peak = a;
    }
    return peak;
}

float ZBuffer::GetMaximum() const
{
    float maximum = -std::numeric_limits<float>::infinity();
    for (uint32_t i = 0; i < mLength; ++i) {
        if (mData[i] > maximum)
            maximum = mData[i];
    }
    return maximum;
}

void ZBuffer::CheckTransfer(int stride, int start, int count, const char* tooMuch, const char* source) const
{
    const char* message = nullptr;
    if (stride < 1 || start < 0 || count < 0)
        message = "Invalid stride, start or count for a Zbuffer transfer.";
    else if (static_cast<uint32_t>(count) > mLength)
        message = tooMuch;
    if (!message)
        return;
    if (source)
        throw ZException(-1, ZString(message), ZString(source), __LINE__);
    ZTHROW(-1, message);
}

namespace {
const char kLoadTooMuch[] = "Trying to load a Zbuffer with too much data.";
const char kStoreTooMuch[] = "Trying to store more data than a Zbuffer holds.";
} // namespace

void ZBuffer::LoadInt8(const int8_t* src, int stride, int start, int count)
{
    CheckTransfer(stride, start, count, kLoadTooMuch);
    const int8_t* p = src + start;
    for (int i = 0; i < count; ++i)
        mData[i] = static_cast<float>(p[static_cast<int64_t>(i) * stride]) / 128.0f;
}

void ZBuffer::LoadInt16(const int16_t* src, int stride, int start, int count)
{
    CheckTransfer(stride, start, count, kLoadTooMuch);
    const int16_t* p = src + start;
    for (int i = 0; i < count; ++i)
        mData[i] = static_cast<float>(p[static_cast<int64_t>(i) * stride]) / 32767.0f;
}

void ZBuffer::LoadInt32(const int32_t* src, int stride, int start, int count)
{
    CheckTransfer(stride, start, count, kLoadTooMuch);
    const int32_t* p = src + start;
    for (int i = 0; i < count; ++i)
        mData[i] = static_cast<float>(static_cast<double>(p[static_cast<int64_t>(i) * stride]) / 2147483647.0);
}

void ZBuffer::StoreInt8(int8_t* dst, int stride, int start, int count) const
{
    CheckTransfer(stride, start, count, kStoreTooMuch);
    int8_t* p = dst + start;
    for (int i = 0; i < count; ++i)
        p[static_cast<int64_t>(i) * stride] = ToInteger<int8_t>(mData[i], 128.0);
}

void ZBuffer::StoreUInt8(uint8_t* dst, int stride, int start, int count) const
{
    CheckTransfer(stride, start, count, kStoreTooMuch);
    uint8_t* p = dst + start;
    for (int i = 0; i < count; ++i) {
        const double v = std::trunc((static_cast<double>(mData[i]) + 1.0) * 128.0);
        // +1.0 would give 256 and wrap to 0: saturate instead.
        p[static_cast<int64_t>(i) * stride] = std::isnan(v) ? 128 : static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
    }
}

void ZBuffer::StoreInt16(int16_t* dst, int stride, int start, int count) const
{
    CheckTransfer(stride, start, count, kStoreTooMuch);
    int16_t* p = dst + start;
    for (int i = 0; i < count; ++i)
        p[static_cast<int64_t>(i) * stride] = ToInteger<int16_t>(mData[i], 32767.0);
}

void ZBuffer::StoreInt32(int32_t* dst, int stride, int start, int count) const
{
    CheckTransfer(stride, start, count, kStoreTooMuch);
    int32_t* p = dst + start;
    for (int i = 0; i < count; ++i)
        p[static_cast<int64_t>(i) * stride] = ToInteger<int32_t>(mData[i], 2147483647.0);
}

void ZBuffer::LoadFloat(const float* source, int stride, int offset, int count)
{
    CheckTransfer(stride, offset, count, kLoadTooMuch, "ZBuffer");
    if (count == 0)
        return;
    const float* p = source + offset;
    if (stride == 1) {
        std::memcpy(mData, p, static_cast<std::size_t>(count) * sizeof(float));
        return;
    }
    for (int i = 0; i < count; ++i)
        mData[i] = p[static_cast<int64_t>(i) * stride];
}

void ZBuffer::StoreFloat(float* destination, int stride, int offset, int count) const
{
    CheckTransfer(stride, offset, count, kStoreTooMuch, "ZBuffer");
    if (count == 0)
        return;
    float* p = destination + offset;
    if (stride == 1) {
        std::memcpy(p, mData, static_cast<std::size_t>(count) * sizeof(float));
        return;
    }
    for (int i = 0; i < count; ++i)
        p[static_cast<int64_t>(i) * stride] = mData[i];
}

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Index named by an old-form attribute "i<decimal>" (as "i" followed by the index is
// written), or -1 for any other name.
int64_t OldFormIndex(const char* name)
{
    if (name == nullptr || name[0] != 'i' || name[1] == '\0')
        return -1;
    if (name[1] == '0' && name[2] != '\0')
        return -1;
    int64_t index = 0;
    for (const char* p = name + 1; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || index > 0xFFFFFFFFll)
            return -1;
        index = index * 10 + (*p - '0');
    }
    return index;
}

} // namespace

boost::shared_ptr<ZXMLElement> ZBuffer::Save() const
{
    auto element = boost::make_shared<ZXMLElement>("buffer");
    element->SetAttribute("name", mName != nullptr ? mName : "");
    element->SetIntAttribute("length", static_cast<int32_t>(mLength));
    element->SetFloatAttribute("samplerate", mSampleRate);

    // Fixed-width fields, so a restore can index sample i at character 8 i.
    static const char kHex[] = "0123456789abcdef";
    std::string values(static_cast<size_t>(mLength) * 8, '0');
    for (uint32_t i = 0; i < mLength; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &mData[i], sizeof bits);
        char* field = &values[static_cast<size_t>(i) * 8];
        for (int k = 7; k >= 0; --k) {
            field[k] = kHex[bits & 0xfu];
            bits >>= 4;
        }
    }
    auto data = boost::make_shared<ZXMLElement>("data");
    data->SetAttribute("values", values.c_str());
    element->WriteChild(data, 0);
    return element;
}

void ZBuffer::Restore(const boost::shared_ptr<ZXMLElement>& element, bool allowResize)
{
    if (!element)
        ZTHROW(-1, "No buffer element to restore from.");
    // An absent length reads as -1, a count no buffer can take.
    const uint32_t n = static_cast<uint32_t>(element->GetIntAttribute("length"));
    if (n != mLength) {
        if (!allowResize)
            ZTHROW(-1, "Incompatible buffer restore. Buffers are of different size.");
        if (n > kMaxRestoredLength && n != 0xFFFFFFFFu)
            ZTHROW(-1, "Buffer length in the text is too large.");
        SetLength(n);
    }
    std::free(mName);
    mName = CopyName(element->GetTagName());
    mSampleRate = element->GetFloatAttribute("samplerate");

    const boost::shared_ptr<ZXMLElement> data = element->FindFirstChild("data");
    if (!data)
        return;
    if (const char* values = data->GetAttribute("values")) {
        // Bit patterns, restored unchanged (NaNs and -0.0 included). A short text
        // leaves the samples past its end as they are.
        const size_t textLength = std::strlen(values);
        for (uint32_t i = 0; i < n; ++i) {
            const size_t pos = static_cast<size_t>(i) * 8;
            if (pos >= textLength)
                break;
            uint32_t bits = 0;
            int digits = 0;
            for (; digits < 8 && pos + digits < textLength; ++digits) {
                const int d = HexDigit(values[pos + digits]);
                if (d < 0)
                    break;
                bits = (bits << 4) | static_cast<uint32_t>(d);
            }
            if (digits > 0)
                std::memcpy(&mData[i], &bits, sizeof bits);
        }
        return;
    }
    // Older form: one decimal attribute per sample, "i0", "i1", ...; absent ones are 0.
    // Walking the attributes (last to first, so the first of a repeated name wins)
    // costs the same for any claimed length.
    Clear();
    for (int k = data->CountAttributes() - 1; k >= 0; --k) {
        const int64_t index = OldFormIndex(data->GetAttributeName(k));
        if (index >= 0 && index < static_cast<int64_t>(n))
            mData[index] = static_cast<float>(ZXMLElement::ParseDouble(data->GetAttributeValue(k)));
    }
}

} // namespace osmy
