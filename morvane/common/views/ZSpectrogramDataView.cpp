/*
 * Reads two spectrum buffers named by the XML element (input and processed), turns each animation
 * tick's spectra into one column of byte intensities and paints that column into a live bitmap as
 * a blended ARGB pixel. The bytes are kept in two column-major rings of history width by height,
 * and the write column wraps, so it always marks the oldest column. The document binding and the
 * window attachment may come in either order; the bitmaps and rings are made once both elements
 * are buffers. Pausing copies the live bitmap into a frozen one that Draw shows instead. Drawing
 * starts at the write column and wraps, skipping top rows above the shown maximum frequency.
 */
#include "ZSpectrogramDataView.h"

#include "MorvaneViewSupport.h"
#include "ZBitmap.h"
#include "ZBuffer.h"
#include "ZElement.h"
#include "ZXMLDocument.h"
#include "ZXMLElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace osmy {

ZSpectrogramDataView::ZSpectrogramDataView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper)
    : ZView(element, looper)
{
    // Without an element the names stay empty and the history size stays 0, so no bitmaps are ever
    // made; the maximum stays 0, meaning up to the Nyquist frequency.
    if (element) {
        for (int i = 0, n = element->CountChildren(); i < n; ++i) {
            boost::shared_ptr<ZXMLElement> child = element->GetChild(i);
            if (!child)
                continue;
            if (child->IsTag("element")) {
                if (const char* input = child->GetAttribute("inputdata"))
                    mInputName = input;
                if (const char* processed = child->GetAttribute("processeddata"))
                    mProcessedName = processed;
            } else if (child->IsTag("history")) {
                if (child->HasAttribute("width"))
                    mHistoryWidth = std::max(0, child->GetIntAttribute("width"));
                if (child->HasAttribute("height"))
                    mHistoryHeight = std::max(0, child->GetIntAttribute("height"));
            }
        }
        const float maximum = element->GetFloatAttribute("maxdisplayfrequency");
        // A non-finite or non-positive value becomes 0, which ShownMaximum reads as the Nyquist
        // frequency.
        mMaximumFrequency = std::isfinite(maximum) && maximum > 0.0f ? maximum : 0.0f;
    }
    SetAnimated(true);
}

ZSpectrogramDataView::~ZSpectrogramDataView() = default;

bool ZSpectrogramDataView::IsKindOf(const char* className) const
{
    // A null name skips the own-class test and goes to ZView alone.
    return (className && std::strcmp(className, "ZSpectrogramDataViewClass") == 0) || ZView::IsKindOf(className);
}

float ZSpectrogramDataView::SampleRate()
{
    return ProcessingSampleRate(GetLooper());
}

// ---------------------------------------------------------------------------
// Maths

std::uint8_t ZSpectrogramDataView::SpectrumByte(float power)
{
    float level;
    // Worked case: power 0.01 gives -20 dB, then (1 - 20/96) * 255 = 201.875, truncated to 201;
    // power 1 or more gives 255, and -96 dB or less gives 0.
    if (!(power > 0.0f))
        level = -96.0f; // zero, negative or not a number
    else if (power >= 1.0f)
        level = 0.0f;
    else
        level = std::clamp(10.0f * std::log10(power), -96.0f, 0.0f);
    return static_cast<std::uint8_t>((level * (1.0f / 96.0f) + 1.0f) * 255.0f);
}

float ZSpectrogramDataView::ShownMaximum(float maximum, float sampleRate)
{
    // A sample rate that is not positive falls back to a Nyquist frequency of 22050.
    const float nyquist = sampleRate > 0.0f ? sampleRate * 0.5f : 22050.0f;
    // For example, at 48000 Hz the Nyquist frequency is 24000: a maximum of 8000 is kept, while 0
    // or 30000 becomes 24000.
    return maximum > 0.0f && maximum < nyquist ? maximum : nyquist;
}

int ZSpectrogramDataView::ShownBinCount(float maximum, float sampleRate, int length)
{
    const float nyquist = sampleRate > 0.0f ? sampleRate * 0.5f : 22050.0f;
    // For example, maximum 8000, rate 48000 and 1024 bins: 8000 / 24000 * 1024 = 341.33, so 341
    // bins. The clamp keeps the count within 0..length, and a negative length gives 0.
    const int count = static_cast<int>(ShownMaximum(maximum, sampleRate) / nyquist * static_cast<float>(length));
    return std::clamp(count, 0, std::max(length, 0));
}

void ZSpectrogramDataView::ConvertSpectrum(const float* bins, int length, float maximum, float sampleRate, int height,
                                           std::uint8_t* column)
{
    if (!column || height <= 0)
        return;
    // The column is zeroed first, so null bins or a zero count leave a blank column.
    std::memset(column, 0, static_cast<std::size_t>(height));
    const int count = bins ? ShownBinCount(maximum, sampleRate, length) : 0;
    if (count <= 0)
        return;
    // The scale is at most 1: with more bins than rows several bins share a row, and with fewer
    // bins each takes one of the lowest rows, leaving the rows above at 0. For example, 341 bins
    // in 128 rows gives a scale of 0.3754, so bin 340 lands on row 127.
    const float scale = std::min(1.0f, static_cast<float>(height) / static_cast<float>(count));
    for (int i = 0; i < count; ++i) {
        const std::uint8_t value = SpectrumByte(bins[i]);
        // The min keeps float rounding on the last bins inside the column.
        const int row = std::min(height - 1, static_cast<int>(static_cast<float>(i) * scale));
        if (value > column[row])
            column[row] = value;
    }
}

std::uint32_t ZSpectrogramDataView::ColumnPixel(std::uint8_t input, std::uint8_t processed)
{
    // Integer parts taken step by step: the processed colour (red) over the input (white).
    const float e = static_cast<float>(input) / 255.0f;
    const float d = static_cast<float>(processed) / 255.0f;
    // Each channel takes the input colour scaled by the input intensity, weights it by (1 - d) and
    // adds the processed colour scaled by d. So input 255 with processed 0 gives opaque white, and
    // processed 255 gives opaque red whatever the input.
    const auto channel = [e, d](int in, int out) {
        const int ci = static_cast<int>(static_cast<float>(in) * e);
        const int cp = static_cast<int>(static_cast<float>(out) * d);
        return static_cast<std::uint32_t>(static_cast<int>(static_cast<float>(ci) * (1.0f - d) + static_cast<float>(cp)));
    };
    const std::uint32_t r = channel(255, 255);
    const std::uint32_t g = channel(255, 0);
    const std::uint32_t b = channel(255, 0);
    // The alpha is d + e(1 - d), so both intensities at 0 give a fully transparent pixel.
    const std::uint32_t a = static_cast<std::uint32_t>((d + e * (1.0f - d)) * 255.0f);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// ---------------------------------------------------------------------------
// Binding and history

void ZSpectrogramDataView::DocumentChanged()
{
    if (!GetDocument())
        return;
    // A failed lookup keeps the element already bound rather than clearing it.
    if (!mInputName.empty())
        if (boost::shared_ptr<ZElement> found = FindDocumentElement(this, mInputName.c_str()))
            mInput = found;
    if (!mProcessedName.empty())
        if (boost::shared_ptr<ZElement> found = FindDocumentElement(this, mProcessedName.c_str()))
            mProcessed = found;
    // The document may come after the window: the history is made at whichever comes last.
    if (IsAttached())
        AttachedToWindow();
}

void ZSpectrogramDataView::DocumentClosed()
{
    // With both elements gone AnimationTick returns at once, while the bitmaps and rings stay.
    mInput.reset();
    mProcessed.reset();
}

void ZSpectrogramDataView::AttachedToWindow()
{
    // Both elements must be buffers, because ConvertInto reads them through GetZBuffer.
    if (!mInput || !mProcessed || mInput->GetType() != ZBUFFER || mProcessed->GetType() != ZBUFFER)
        return;
    // The history is made only once; later calls keep the columns already painted and only
    // recompute the empty rows.
    if (!mLive)
        MakeHistory();
    UpdateEmptyRows();
}

void ZSpectrogramDataView::MakeHistory()
{
    if (mHistoryWidth <= 0 || mHistoryHeight <= 0)
        return; // no history to keep
    mLive.reset(new ZBitmap(mHistoryWidth, mHistoryHeight, GetDrawingContext(), 0, false));
    mFrozen.reset(new ZBitmap(mHistoryWidth, mHistoryHeight, GetDrawingContext(), 0, false));
    // A bitmap that comes back at another width is dropped, and a null live bitmap keeps Draw and
    // AnimationTick idle.
    if (mLive->GetWidth() != mHistoryWidth || mFrozen->GetWidth() != mHistoryWidth) {
        mLive.reset();
        mFrozen.reset();
        return;
    }
    // Column c occupies bytes c*height to c*height + height - 1, with row 0 the lowest frequency;
    // for example, 400 by 128 gives 51200 bytes per ring.
    const std::size_t size = static_cast<std::size_t>(mHistoryWidth) * static_cast<std::size_t>(mHistoryHeight);
    mInputRing.assign(size, 0);
    mProcessedRing.assign(size, 0);
}

void ZSpectrogramDataView::UpdateEmptyRows()
{
    mEmptyTopRows = 0;
    if (!mInput || mInput->GetType() != ZBUFFER)
        return;
    const float rate = SampleRate();
    // When the shown maximum reaches the Nyquist frequency, no rows are skipped.
    if (ShownMaximum(mMaximumFrequency, rate) >= rate * 0.5f)
        return;
    // For example, at 48000 Hz with a maximum of 8000 and 1024 bins, 341 rows hold data: a height
    // of 512 leaves 171 empty top rows, and a height of 128 leaves none.
    const int n = ShownBinCount(mMaximumFrequency, rate, static_cast<int>(mInput->GetZBuffer()->GetLength()));
    if (n < mHistoryHeight)
        mEmptyTopRows = mHistoryHeight - n;
}

void ZSpectrogramDataView::ConvertInto(ZElement& element, std::vector<std::uint8_t>& ring)
{
    // The buffer is fixed in size and written in place by the audio thread: a
    // torn frame shows for one column at worst.
    const ZBuffer* bins = element.GetZBuffer();
    // Writes into the current column's slice of the ring.
    ConvertSpectrum(bins->GetData(), static_cast<int>(bins->GetLength()), mMaximumFrequency, SampleRate(),
                    mHistoryHeight, &ring[static_cast<std::size_t>(mCurrentColumn) * mHistoryHeight]);
}

void ZSpectrogramDataView::AnimationTick()
{
    // An empty ring means MakeHistory has not run or failed.
    if (!mLive || !mInput || !mProcessed || mInputRing.empty())
        return;
    // Recomputed each tick, so a change of sample rate or buffer length shows on the next column.
    UpdateEmptyRows();
    ConvertInto(*mInput, mInputRing);
    ConvertInto(*mProcessed, mProcessedRing);
    PaintColumn(mCurrentColumn);
    // The column is painted before the index advances, so mCurrentColumn always points at the
    // oldest column, the next one to be overwritten.
    if (++mCurrentColumn >= mLive->GetWidth())
        mCurrentColumn = 0;
    // While paused, columns are still painted into the live bitmap but no redraw is asked for;
    // Draw shows the frozen copy.
    if (mPlaying)
        Invalidate();
}

void ZSpectrogramDataView::PaintColumn(int column)
{
    const int height = mHistoryHeight;
    // If the lock fails, the ring keeps the new bytes but the bitmap column keeps its old pixels.
    if (!mLive->LockPixelRect(column, 0, column + 1, mLive->GetHeight(), false))
        return;
    const ZBitmapData* data = mLive->GetLockData();
    const std::uint8_t* input = &mInputRing[static_cast<std::size_t>(column) * height];
    const std::uint8_t* processed = &mProcessedRing[static_cast<std::size_t>(column) * height];
    for (int r = 0; r < height && r < data->height; ++r) {
        // Row r goes to y = height - 1 - r, so low frequencies are at the bottom; the stride is
        // counted in bytes.
        auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(data->scan0) +
                                                     static_cast<std::ptrdiff_t>(height - 1 - r) * data->stride);
        row[0] = ColumnPixel(input[r], processed[r]);
    }
    mLive->UnlockPixels();
}

void ZSpectrogramDataView::SetPlaying(bool playing)
{
    mPlaying = playing;
    // Before the bitmaps exist there is nothing to freeze.
    if (!playing && mLive && mFrozen) {
        // The column is frozen with the pixels, so the frozen picture wraps at the same place the
        // live one did.
        mFrozen->CopyPixelsFrom(mLive);
        mFrozenColumn = mCurrentColumn;
    }
}

void ZSpectrogramDataView::Clear()
{
    // Only the live bitmap is blanked; the rings and the frozen copy stay.
    if (mLive && mLive->LockPixels(false)) {
        mLive->FillPixels(ZColor(0, 0, 0, 0));
        mLive->UnlockPixels();
    }
    Invalidate();
}

void ZSpectrogramDataView::SetBoundsOrigin(int x, int y)
{
    mOriginX = x;
    mOriginY = y;
    Invalidate();
}

// ---------------------------------------------------------------------------
// Drawing

void ZSpectrogramDataView::Draw(const ZRect& update)
{
    if (!mLive)
        return;
    DrawBackground(update);
    if (mPlaying)
        DrawHistory(mLive, mCurrentColumn);
    else
        DrawHistory(mFrozen, mFrozenColumn);
}

void ZSpectrogramDataView::DrawHistory(const boost::shared_ptr<ZBitmap>& bitmap, int column)
{
    const int width = bitmap->GetWidth();
    const int height = bitmap->GetHeight();
    const ZRect bounds = GetBounds();
    const int bw = bounds.right - bounds.left;
    const int fw = GetFrame().right - GetFrame().left;
    const float sh = GetHorizontalScale() > 0.0f ? GetHorizontalScale() : 1.0f;
    const float sv = GetVerticalScale() > 0.0f ? GetVerticalScale() : 1.0f;
    // For example, a width of 400 with bounds equal to the frame and a horizontal scale of 2 gives
    // 200 source columns.
    const int srcW = static_cast<int>(static_cast<float>(width + bw - fw) * (1.0f / sh));
    const int srcH = static_cast<int>(static_cast<float>(height) * (1.0f / sv));
    if (width <= 0 || srcW <= 0 || bw <= 0)
        return;
    // Scrolled far enough the start passes the last column: it wraps like the ring.
    int start = (column + 2 * mOriginX) % width;
    // The C++ % keeps the sign of its left side, so a negative origin needs the width added back.
    if (start < 0)
        start += width;
    const int end1 = std::min(start + srcW, width);
    const int w1 = end1 - start;
    const int w2 = std::min(std::max(0, srcW - w1), width);
    const int dw2 = static_cast<int>(static_cast<float>(bw) * (static_cast<float>(w2) / static_cast<float>(srcW)) + 0.5f);
    const int dw1 = bw - dw2;
    // The source rows start below the empty top rows, so the highest shown frequency sits at the
    // top of the bounds.
    if (w1 > 0)
        DrawBitmapRect(bitmap.get(), start, mEmptyTopRows, end1, srcH, 0, bounds.top, dw1, bounds.bottom);
    if (w2 > 0)
        DrawBitmapRect(bitmap.get(), 0, mEmptyTopRows, w2, srcH, dw1, bounds.top, bw, bounds.bottom);
}

} // namespace osmy
