// A view drawn again alone lands on a fresh picture of what lies under it, unless it is opaque.

#include "ControlTestSupport.h"

#include "ZRegion.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace osmy {
namespace {

using namespace test;

// Its own painting: a horizontal gradient, drawn in one-pixel columns.
class GradientView : public ZView {
public:
    using ZView::ZView;
    void Draw(const ZRect&) override
    {
        ++draws;
        for (int x = 0; x < GetWidth(); ++x) {
            SetBrushColor(ZColor(static_cast<std::uint8_t>(40 + 2 * x), 90, 200, 255));
            FillRect(x, 0, x + 1, GetHeight());
        }
    }
    int draws = 0;
};

// Fills its frame with a colour that lets what lies under it show through (or not).
class TintView : public ZView {
public:
    TintView(const char* name, const ZRect& frame, ZLooper* looper, const ZColor& colour, bool opaque)
        : ZView(name, frame, looper, 0), mColour(colour), mOpaque(opaque)
    {
    }
    void Draw(const ZRect&) override
    {
        SetBrushColor(mColour);
        FillRect(0, 0, GetWidth(), GetHeight());
    }
    ZRegion GetOpaqueRegion() override { return mOpaque ? ZRegion(GetBounds()) : ZRegion(); }

private:
    ZColor mColour;
    bool mOpaque;
};

class ZViewRepaintTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // The root's colour fill would cover, at every paint, whatever does not draw again.
        window->GetRootView()->SetDrawsBackground(false);
    }
    std::vector<std::uint32_t> Picture()
    {
        window->UpdateNow();
        ZBackBuffer* buffer = window->GetBackBuffer();
        cairo_surface_flush(buffer->GetSurface());
        const unsigned char* data = cairo_image_surface_get_data(buffer->GetSurface());
        const int stride = cairo_image_surface_get_stride(buffer->GetSurface());
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < buffer->GetHeight(); ++y)
            for (int x = 0; x < buffer->GetWidth(); ++x)
                pixels.push_back(*reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4));
        return pixels;
    }
    static size_t Differences(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
    {
        size_t n = a.size() == b.size() ? 0 : SIZE_MAX;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += a[i] != b[i];
        return n;
    }
};

// A gradient parent holds a half-transparent view that overlaps an earlier sibling and lies partly
// under a later one. However often the view draws again alone, the window keeps its first picture;
// the parent's painting is done again under it each time, clipped to the view.
TEST_F(ZViewRepaintTest, TranslucentViewDrawnAgainKeepsThePicture)
{
    auto parent = boost::make_shared<GradientView>("parent", ZRect(10, 10, 110, 90), &app, 0);
    auto below = boost::make_shared<TintView>("below", ZRect(5, 5, 35, 35), &app, ZColor(0, 160, 0, 100), false);
    auto tint = boost::make_shared<TintView>("tint", ZRect(20, 20, 60, 60), &app, ZColor(200, 0, 0, 120), false);
    auto above = boost::make_shared<TintView>("above", ZRect(50, 50, 80, 70), &app, ZColor(0, 0, 0, 90), false);
    parent->AddSubview(below);
    parent->AddSubview(tint);
    parent->AddSubview(above);
    Add(parent);
    const std::vector<std::uint32_t> first = Picture();
    ASSERT_FALSE(first.empty());
    const int drawsAtFirst = parent->draws;

    for (int i = 0; i < 5; ++i) {
        tint->Invalidate();
        EXPECT_EQ(Differences(Picture(), first), 0u) << "after redraw " << i + 1;
    }
    EXPECT_EQ(parent->draws, drawsAtFirst + 5);
    // A part of the view alone, and two overlapping views together.
    tint->InvalidateRect(ZRect(0, 0, 12, 7));
    EXPECT_EQ(Differences(Picture(), first), 0u);
    below->Invalidate();
    EXPECT_EQ(Differences(Picture(), first), 0u);
    above->Invalidate();
    EXPECT_EQ(Differences(Picture(), first), 0u);
    below->Invalidate();
    tint->Invalidate();
    above->Invalidate();
    EXPECT_EQ(Differences(Picture(), first), 0u);
}

// A row of views drawn again together is repainted as one area, gaps and a view lying across the
// row (drawn again too, since it is not opaque and lies on top) included.
TEST_F(ZViewRepaintTest, RowOfTranslucentViewsDrawnAgainTogetherKeepsThePicture)
{
    auto parent = boost::make_shared<GradientView>("parent", ZRect(10, 10, 110, 90), &app, 0);
    std::vector<boost::shared_ptr<TintView>> row;
    for (int i = 0; i < 4; ++i) {
        row.push_back(boost::make_shared<TintView>("cell", ZRect(5 + 21 * i, 10, 25 + 21 * i, 70), &app,
                                                   ZColor(255, 255, 255, 70), false));
        parent->AddSubview(row.back());
    }
    parent->AddSubview(boost::make_shared<TintView>("bar", ZRect(0, 35, 100, 45), &app, ZColor(0, 0, 0, 60), false));
    Add(parent);
    const std::vector<std::uint32_t> first = Picture();
    for (int i = 0; i < 3; ++i) {
        for (const auto& cell : row)
            cell->Invalidate();
        EXPECT_EQ(Differences(Picture(), first), 0u) << "after redraw " << i + 1;
    }
}

// An opaque view covers its rectangle: nothing under it draws again.
TEST_F(ZViewRepaintTest, OpaqueViewDrawnAgainAloneRepaintsNothingUnderIt)
{
    auto parent = boost::make_shared<GradientView>("parent", ZRect(10, 10, 110, 90), &app, 0);
    auto solid = boost::make_shared<TintView>("solid", ZRect(20, 20, 60, 60), &app, ZColor(200, 0, 0, 255), true);
    parent->AddSubview(solid);
    Add(parent);
    const std::vector<std::uint32_t> first = Picture();
    const int drawsAtFirst = parent->draws;
    for (int i = 0; i < 3; ++i)
        solid->Invalidate();
    EXPECT_EQ(Differences(Picture(), first), 0u);
    EXPECT_EQ(parent->draws, drawsAtFirst);
}

} // namespace
} // namespace osmy
