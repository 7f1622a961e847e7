#pragma once

#include "ZColor.h"
#include "ZView.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace osmy {

class ZBitmap;
class ZElement;

// The scrolling time-by-frequency picture of a spectrogram: the input spectrum
// (white) and the processed one (red) painted over each other, one column per
// animation frame, read from the difference bay's fixed-size spectrum buffers.
class ZSpectrogramDataView : public ZView
{
public:
    ZSpectrogramDataView(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZSpectrogramDataView() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZSpectrogramDataViewClass"; }
    ZString GetClassNameString() override { return ZString("ZSpectrogramDataViewClass"); }
    void AttachedToWindow() override;
    void DocumentChanged() override;
    void DocumentClosed() override;
    void Draw(const ZRect& update) override;
    void AnimationTick() override;
    void SetBoundsOrigin(int x, int y) override;
    ZPoint GetBoundsOrigin() const override { return ZPoint{mOriginX, mOriginY}; }

    virtual void Clear();
    virtual void SetPlaying(bool playing);

    // Intensity of one bin's power: -96..0 dB onto 0..255.
    static std::uint8_t SpectrumByte(float power);
    // The highest shown frequency: the given maximum, or the Nyquist frequency
    // when none is given or it lies above.
    static float ShownMaximum(float maximum, float sampleRate);
    // The number of bins (of `length`, spanning 0..Nyquist) at or below the shown maximum.
    static int ShownBinCount(float maximum, float sampleRate, int length);
    // Converts `length` bins into the `height` rows of one column (row 0 lowest);
    // each row keeps the largest byte of its bins.
    static void ConvertSpectrum(const float* bins, int length, float maximum, float sampleRate, int height,
                                std::uint8_t* column);
    // The straight ARGB pixel of an input and a processed intensity.
    static std::uint32_t ColumnPixel(std::uint8_t input, std::uint8_t processed);

    int GetHistoryWidth() const { return mHistoryWidth; }
    int GetHistoryHeight() const { return mHistoryHeight; }
    int GetCurrentColumn() const { return mCurrentColumn; }
    int GetFrozenColumn() const { return mFrozenColumn; }
    int GetEmptyTopRows() const { return mEmptyTopRows; }
    bool IsPlaying() const { return mPlaying; }
    float GetMaximumFrequency() const { return mMaximumFrequency; }
    const boost::shared_ptr<ZBitmap>& GetLiveBitmap() const { return mLive; }
    const boost::shared_ptr<ZBitmap>& GetFrozenBitmap() const { return mFrozen; }
    const std::vector<std::uint8_t>& GetInputRing() const { return mInputRing; }
    const std::vector<std::uint8_t>& GetProcessedRing() const { return mProcessedRing; }

private:
    void MakeHistory();
    void UpdateEmptyRows();
    void ConvertInto(ZElement& element, std::vector<std::uint8_t>& ring);
    void PaintColumn(int column);
    void DrawHistory(const boost::shared_ptr<ZBitmap>& bitmap, int column);
    float SampleRate();

    std::string mInputName;
    std::string mProcessedName;
    boost::shared_ptr<ZElement> mInput;
    boost::shared_ptr<ZElement> mProcessed;
    boost::shared_ptr<ZBitmap> mLive;
    boost::shared_ptr<ZBitmap> mFrozen;
    int mHistoryWidth = 0;
    int mHistoryHeight = 0;
    std::vector<std::uint8_t> mInputRing;
    std::vector<std::uint8_t> mProcessedRing;
    int mCurrentColumn = 0;
    int mFrozenColumn = 0;
    float mMaximumFrequency = 0.0f; // 0: up to the Nyquist frequency
    bool mPlaying = true;
    int mEmptyTopRows = 0;
    int mOriginX = 0;
    int mOriginY = 0;
    const ZColor mInputColor{255, 255, 255, 255};
    const ZColor mProcessedColor{255, 0, 0, 255};
};

} // namespace osmy
