/*
 * Tests a spectrogram view in two layers. The first layer is its static helpers: power to byte,
 * how many of 513 bins fit under a maximum frequency, bins spread over rows, and a column's pixel
 * colour. The second layer is a whole view built from XML and driven by AnimationTick. The fixture
 * builds that view from the shipped layout, fills the named input and processed spectrum buffers,
 * and reads pixels from the live bitmap under a lock. Rows above the shown bins stay empty,
 * columns wrap after 844, and pausing keeps a frozen copy while recording goes on.
 */
#include "ProductViewsTestSupport.h"

#include "ZBitmap.h"
#include "ZSignalLooper.h"
#include "ZSpectrogramDataView.h"

#include <cmath>
#include <limits>

using namespace osmy;
using namespace osmy::test;

namespace {

// The shipped data view: 844 columns of 78 rows in a 421 x 80 view.
std::string DataViewXml(const char* extra = "")
{
    return std::string("<view name=\"SpectroGramImage\" class=\"ZSpectrogramDataViewClass\" ") + extra +
           "><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"421\" height=\"80\"/>"
           "<element inputdata=\"InputSpectrum\" processeddata=\"ProcessedSpectrum\"/>"
           "<history width=\"844\" height=\"78\"/></view>";
}

class ZSpectrogramDataViewTest : public ::testing::Test
{
protected:
    // Replaces any earlier view, so calling Make again in a loop starts a fresh view at the rate
    // set just before.
    ZSpectrogramDataView* Make(const char* extra = "")
    {
        view.reset(new ZSpectrogramDataView(w.Xml(DataViewXml(extra)), &w.product.app));
        return w.Add(view);
    }
    void FillSpectrum(const char* name, float value)
    {
        w.product.Find(name)->GetZBuffer()->Fill(value);
    }
    void SetRate(float rate) { w.product.app.GetSignalLooper()->SetSampleRate(rate); }
    std::uint32_t LivePixel(int x, int y)
    {
        ZBitmap& live = *view->GetLiveBitmap();
        live.LockPixels(true);
        const std::uint32_t pixel = live.GetPixel(x, y);
        live.UnlockPixels();
        return pixel;
    }

    ProductWindow w;
    boost::shared_ptr<ZSpectrogramDataView> view;
};

} // namespace

TEST(ZSpectrogramDataViewMathTest, PowerToIntensity)
{
    const struct {
        float power;
        int byte;
    } cases[] = {{0.0f, 0},   {-1.0f, 0},  {std::numeric_limits<float>::quiet_NaN(), 0}, {1e-12f, 0},
                 {1e-5f, 122}, {1.0f, 255}, {4.0f, 255}};
    // Zero, negative, NaN and very small powers all map to 0, and a power of 1 or more saturates
    // at 255.
    for (const auto& c : cases)
        EXPECT_EQ(ZSpectrogramDataView::SpectrumByte(c.power), c.byte) << c.power;
}

TEST(ZSpectrogramDataViewMathTest, BinsFollowTheProcessingRate)
{
    // Bins span 0 .. the processing side's Nyquist frequency, whatever it is.
    const struct {
        float maximum, rate;
        int count;
    } cases[] = {{0.0f, 44100.0f, 513},    {30000.0f, 44100.0f, 513}, {1000.0f, 44100.0f, 23},
                 {1000.0f, 48000.0f, 21},  {0.0f, 48000.0f, 513},     {22050.0f, 48000.0f, 471}};
    // The expected counts agree with 513 × maximum / Nyquist, truncated: 513 × 1000 / 22050 ≈ 23.3
    // gives 23, 513 × 1000 / 24000 ≈ 21.4 gives 21, and 513 × 22050 / 24000 ≈ 471.3 gives 471. A
    // maximum of 0 or one above Nyquist shows all 513.
    for (const auto& c : cases)
        EXPECT_EQ(ZSpectrogramDataView::ShownBinCount(c.maximum, c.rate, 513), c.count) << c.maximum << " " << c.rate;
    // ShownMaximum clamps to Nyquist, and 0 stands for Nyquist itself.
    EXPECT_EQ(ZSpectrogramDataView::ShownMaximum(30000.0f, 44100.0f), 22050.0f);
    EXPECT_EQ(ZSpectrogramDataView::ShownMaximum(0.0f, 48000.0f), 24000.0f);
}

TEST(ZSpectrogramDataViewMathTest, RowsKeepTheLoudestOfTheirBins)
{
    std::vector<float> bins(513, 0.0f);
    bins[512] = 1.0f;  // the top bin lands in the top row
    bins[0] = 1e-5f;   // row 0 shares bins 0..6: the louder wins
    bins[3] = 1e-3f;
    // Seeded with 7 so the row-40 check proves every row is cleared, not merely left unwritten.
    std::vector<std::uint8_t> column(78, 7);
    ZSpectrogramDataView::ConvertSpectrum(bins.data(), 513, 0.0f, 44100.0f, 78, column.data());
    EXPECT_EQ(column[77], 255);
    EXPECT_EQ(column[0], ZSpectrogramDataView::SpectrumByte(1e-3f));
    EXPECT_EQ(column[40], 0) << "cleared before the bins are written";

    // 1000 Hz at 44.1 kHz: one row per bin for 23 bins; at 48 kHz 21 bins.
    bins.assign(513, 1.0f);
    for (float rate : {44100.0f, 48000.0f}) {
        ZSpectrogramDataView::ConvertSpectrum(bins.data(), 513, 1000.0f, rate, 78, column.data());
        const int count = rate == 44100.0f ? 23 : 21;
        // Rows 0 to count-1 each take one bin of power 1 and read 255, and the rows above get no
        // bin and read 0.
        for (int r = 0; r < 78; ++r)
            EXPECT_EQ(column[r], r < count ? 255 : 0) << rate << " row " << r;
    }
}

TEST(ZSpectrogramDataViewMathTest, ProcessedRedOverInputWhite)
{
    EXPECT_EQ(ZSpectrogramDataView::ColumnPixel(0, 0), 0x00000000u);
    EXPECT_EQ(ZSpectrogramDataView::ColumnPixel(255, 0), 0xFFFFFFFFu);
    EXPECT_EQ(ZSpectrogramDataView::ColumnPixel(0, 255), 0xFFFF0000u);
    EXPECT_EQ(ZSpectrogramDataView::ColumnPixel(255, 255), 0xFFFF0000u);
}

TEST_F(ZSpectrogramDataViewTest, ReadsTheLayoutAndAnswersItsOwnClass)
{
    // 30000 is above the Nyquist frequency, so every row is used and no top row stays empty.
    Make("maxdisplayfrequency=\"30000\"");
    EXPECT_EQ(view->GetHistoryWidth(), 844);
    EXPECT_EQ(view->GetHistoryHeight(), 78);
    EXPECT_STREQ(view->GetClassName(), "ZSpectrogramDataViewClass");
    EXPECT_TRUE(view->IsKindOf("ZViewClass"));
    ASSERT_TRUE(view->GetLiveBitmap());
    EXPECT_EQ(view->GetEmptyTopRows(), 0);
}

TEST_F(ZSpectrogramDataViewTest, HumPageRowsAtTheRealRate)
{
    const struct {
        float rate;
        int empty;
    } cases[] = {{44100.0f, 55}, {48000.0f, 57}};
    for (const auto& c : cases) {
        SetRate(c.rate);
        Make("maxdisplayfrequency=\"1000.0\"");
        view->AnimationTick();
        EXPECT_EQ(view->GetEmptyTopRows(), c.empty) << c.rate;
    }
}

TEST_F(ZSpectrogramDataViewTest, ColumnsWrapAndPauseFreezesThePicture)
{
    Make();
    FillSpectrum("InputSpectrum", 1.0f);
    FillSpectrum("ProcessedSpectrum", 0.0f);
    // The first tick writes column 0, so pausing afterwards freezes at column 1.
    view->AnimationTick();
    EXPECT_EQ(LivePixel(0, 77), 0xFFFFFFFFu) << "input alone paints white";
    EXPECT_EQ(view->GetInputRing()[0], 255);

    view->SetPlaying(false);
    EXPECT_EQ(view->GetFrozenColumn(), 1);
    FillSpectrum("ProcessedSpectrum", 1.0f);
    // 843 more ticks make 844 in all, one per history column, which brings the current column back
    // to 0.
    for (int i = 1; i < 844; ++i)
        view->AnimationTick();
    EXPECT_EQ(view->GetCurrentColumn(), 0) << "after the last column comes the first";
    EXPECT_EQ(LivePixel(5, 0), 0xFFFF0000u) << "recording goes on while paused";
    EXPECT_EQ(view->GetFrozenColumn(), 1);
    view->GetFrozenBitmap()->LockPixels(true);
    EXPECT_EQ(view->GetFrozenBitmap()->GetPixel(5, 0), 0u) << "the frozen copy stands still";
    view->GetFrozenBitmap()->UnlockPixels();

    view->Clear();
    EXPECT_EQ(LivePixel(5, 0), 0u);
    view->SetPlaying(true);
    EXPECT_TRUE(view->IsPlaying());
}

TEST_F(ZSpectrogramDataViewTest, WithoutItsElementsNothingIsMadeAndNothingBreaks)
{
    // The element names an input spectrum the product lacks, and there is no history element, so
    // every call below must return without making a bitmap.
    view.reset(new ZSpectrogramDataView(
        w.Xml("<view name=\"v\"><rect name=\"bounds\" left=\"0\" top=\"0\" width=\"421\" height=\"80\"/>"
              "<element inputdata=\"NoSuchSpectrum\" processeddata=\"ProcessedSpectrum\"/></view>"),
        &w.product.app));
    view->SetPlaying(false); // before any bitmap exists
    w.Add(view);
    view->AnimationTick();
    view->SetPlaying(false);
    view->Clear();
    EXPECT_FALSE(view->GetLiveBitmap());
    // The window still holds a nonzero pixel where the view sits, so drawing went on without the
    // view's bitmap.
    EXPECT_NE(w.Pixel(10, 10), 0u);
}
