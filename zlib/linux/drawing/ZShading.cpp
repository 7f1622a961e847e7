/*
 * Builds gradient brushes for fills. CreateByName or CreateLinearGradient picks a
 * ZShadingFunction, and ZShader asks it once for the brush between two points. MakeLinearBrush
 * turns colour stops into a repeating cairo linear pattern and wraps it in a ZBrush, which owns
 * the pattern and destroys it. The two named shaders override MakeBrush with fixed grey stops. An
 * empty brush is a valid result.
 */
#include "ZShading.h"

#include "ZException.h"
#include "ZString.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace osmy {

namespace {

// Offset is the position along p1 to p2, from 0 at p1 to 1 at p2.
struct ZColorStop {
    double offset;
    ZColor color;
};

void AddStop(cairo_pattern_t* pattern, double offset, const ZColor& color)
{
    // cairo takes channels from 0 to 1, so each 0–255 byte is divided by 255; for example, 128
    // becomes about 0.502.
    cairo_pattern_add_color_stop_rgba(pattern, offset, color.red / 255.0, color.green / 255.0,
                                      color.blue / 255.0, color.alpha / 255.0);
}

// Linear gradient from p1 to p2, tiled beyond them; none when the points
// coincide (GDI+ refuses such a brush, so the fill draws nothing).
boost::shared_ptr<ZBrush> MakeLinearBrush(const ZPoint& p1, const ZPoint& p2, const ZColorStop* stops, int count)
{
    if (p1 == p2)
        return {};
    cairo_pattern_t* pattern = cairo_pattern_create_linear(p1.x, p1.y, p2.x, p2.y);
    // A failed pattern is still an object that must be destroyed, and the caller gets no brush.
    if (cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS) {
        cairo_pattern_destroy(pattern);
        return {};
    }
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    for (int i = 0; i < count; ++i)
        AddStop(pattern, stops[i].offset, stops[i].color);
    // The ZBrush takes ownership of the pattern; it is freed when the last shared_ptr to the brush
    // goes.
    return boost::shared_ptr<ZBrush>(new ZBrush(pattern));
}

ZColor Mix(const ZColor& a, const ZColor& b, double f)
{
    // Each channel is interpolated and rounded; for example, 0 and 255 at f = 0.5 give
    // lround(127.5) = 128.
    auto mix = [f](int x, int y) { return static_cast<std::uint8_t>(std::lround(x + (y - x) * f)); };
    return ZColor(mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue), mix(a.alpha, b.alpha));
}

} // namespace

ZBrush::ZBrush(cairo_pattern_t* pattern) : mPattern(pattern) {}

// A ZBrush may hold a null pattern, and destroying it then does nothing.
ZBrush::~ZBrush()
{
    if (mPattern)
        cairo_pattern_destroy(mPattern);
}

ZShadingFunction::~ZShadingFunction() = default;

// The base maker returns no brush, so a fill using it draws nothing.
boost::shared_ptr<ZBrush> ZShadingFunction::MakeBrush(const ZPoint&, const ZPoint&) const
{
    return {};
}

boost::shared_ptr<ZShadingFunction> ZShadingFunction::CreateByName(const ZString& name)
{
    if (name.Equals(ZString("ZNyquistBkgdShader")))
        return boost::shared_ptr<ZShadingFunction>(new ZNyquistBkgdShader);
    if (name.Equals(ZString("ZNyquistTitleShader")))
        return boost::shared_ptr<ZShadingFunction>(new ZNyquistTitleShader);
    // Names are matched with ZString::Equals, and an unmatched name throws rather than returning
    // null.
    throw ZException(ZException::kFailed, ZString("Unimplemented Shader Function"), ZString("ZShading"), 28);
}

boost::shared_ptr<ZShadingFunction> ZShadingFunction::CreateLinearGradient(const ZColor& start, const ZColor& end,
                                                                           float midpoint, float second)
{
    return boost::shared_ptr<ZShadingFunction>(new ZLinearGradientShader(start, end, midpoint, second));
}

ZLinearGradientShader::ZLinearGradientShader(const ZColor& start, const ZColor& end, float midpoint, float second)
    : mStartColor(start), mEndColor(end), mMidpoint(midpoint), mSecond(second)
{
}

boost::shared_ptr<ZBrush> ZLinearGradientShader::MakeBrush(const ZPoint& p1, const ZPoint& p2) const
{
    // Blend factors 0, 0.5 and 1 at 0, the midpoint and 1.
    const double mid = std::isfinite(mMidpoint) ? std::clamp(static_cast<double>(mMidpoint), 0.0, 1.0) : 0.5;
    // A NaN or infinite midpoint gives 0.5, and other values are clamped to 0..1, so 1.7 puts the
    // half-way colour at offset 1 beside the end colour.
    const ZColorStop stops[3] = {{0.0, mStartColor}, {mid, Mix(mStartColor, mEndColor, 0.5)}, {1.0, mEndColor}};
    return MakeLinearBrush(p1, p2, stops, 3);
}

// The stored colours and midpoint only feed the getters, because this class's MakeBrush uses its
// own stops.
ZNyquistBkgdShader::ZNyquistBkgdShader()
    : ZLinearGradientShader(ZColor(0, 0, 0, 255), ZColor(255, 255, 255, 255), 0.5f, 0.5f)
{
}

boost::shared_ptr<ZBrush> ZNyquistBkgdShader::MakeBrush(const ZPoint& p1, const ZPoint& p2) const
{
    const ZColorStop stops[3] = {
        {0.0, ZColor(40, 40, 40, 255)}, {0.5, ZColor(73, 73, 73, 255)}, {1.0, ZColor(40, 40, 40, 255)}};
    return MakeLinearBrush(p1, p2, stops, 3);
}

ZNyquistTitleShader::ZNyquistTitleShader()
    : ZLinearGradientShader(ZColor(0, 0, 0, 255), ZColor(255, 255, 255, 255), 0.5f, 0.5f)
{
}

boost::shared_ptr<ZBrush> ZNyquistTitleShader::MakeBrush(const ZPoint& p1, const ZPoint& p2) const
{
    const ZColorStop stops[3] = {
        {0.0, ZColor(88, 88, 88, 255)}, {0.5, ZColor(162, 162, 162, 255)}, {1.0, ZColor(73, 73, 73, 255)}};
    return MakeLinearBrush(p1, p2, stops, 3);
}

ZShader::ZShader(const boost::shared_ptr<ZShadingFunction>& function, const ZPoint& p1, const ZPoint& p2)
{
    // A null function leaves mBrush empty, and the brush is made only here, at construction.
    if (function)
        mBrush = function->MakeBrush(p1, p2);
}

ZShader::~ZShader() = default;

} // namespace osmy
