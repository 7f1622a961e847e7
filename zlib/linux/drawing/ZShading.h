#pragma once

#include "ZColor.h"
#include "ZPoint.h"

#include <boost/shared_ptr.hpp>

typedef struct _cairo_pattern cairo_pattern_t;

namespace osmy {

class ZString;

// A gradient brush: an owned cairo pattern in the user space of the fill.
class ZBrush
{
public:
    explicit ZBrush(cairo_pattern_t* pattern);
    ~ZBrush();
    ZBrush(const ZBrush&) = delete;
    ZBrush& operator=(const ZBrush&) = delete;

    cairo_pattern_t* GetPattern() const { return mPattern; }

private:
    cairo_pattern_t* mPattern;
};

// Makers of gradient brushes between two points, chosen by name in view
// descriptions or made directly by controls for their faces.
class ZShadingFunction
{
public:
    virtual ~ZShadingFunction();
    // The brush for a gradient from p1 to p2; the base makes none.
    virtual boost::shared_ptr<ZBrush> MakeBrush(const ZPoint& p1, const ZPoint& p2) const;

    // "ZNyquistBkgdShader" or "ZNyquistTitleShader"; any other name throws
    // ZException -1 "Unimplemented Shader Function".
    static boost::shared_ptr<ZShadingFunction> CreateByName(const ZString& name);
    static boost::shared_ptr<ZShadingFunction> CreateLinearGradient(const ZColor& start, const ZColor& end,
                                                                    float midpoint, float second);
};

// Start colour at p1, end colour at p2, half way at the midpoint; repeats
// beyond the two points.
class ZLinearGradientShader : public ZShadingFunction
{
public:
    ZLinearGradientShader(const ZColor& start, const ZColor& end, float midpoint, float second);
    boost::shared_ptr<ZBrush> MakeBrush(const ZPoint& p1, const ZPoint& p2) const override;

    const ZColor& GetStartColor() const { return mStartColor; }
    const ZColor& GetEndColor() const { return mEndColor; }
    float GetMidpoint() const { return mMidpoint; }
    float GetSecondParameter() const { return mSecond; }

private:
    ZColor mStartColor;
    ZColor mEndColor;
    float mMidpoint;
    float mSecond; // kept, unused by the brush
};

// Dark grey at both ends, lighter grey in the middle.
class ZNyquistBkgdShader : public ZLinearGradientShader
{
public:
    ZNyquistBkgdShader();
    boost::shared_ptr<ZBrush> MakeBrush(const ZPoint& p1, const ZPoint& p2) const override;
};

class ZNyquistTitleShader : public ZLinearGradientShader
{
public:
    ZNyquistTitleShader();
    boost::shared_ptr<ZBrush> MakeBrush(const ZPoint& p1, const ZPoint& p2) const override;
};

// The brush one shading function made for one pair of points; may be empty.
class ZShader
{
public:
    ZShader(const boost::shared_ptr<ZShadingFunction>& function, const ZPoint& p1, const ZPoint& p2);
    virtual ~ZShader();

    const boost::shared_ptr<ZBrush>& GetBrush() const { return mBrush; }

private:
    boost::shared_ptr<ZBrush> mBrush;
};

} // namespace osmy
