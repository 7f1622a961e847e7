#pragma once

// Drawing primitives of the skin generator over cairo, with the fixed font
// files and the one palette every skin image is drawn in.

#include <cairo.h>

#include <map>
#include <stdexcept>
#include <string>

namespace skingen {

struct Colour
{
    double r, g, b, a = 1.0;
};

// The palette: window navy, graphite panels, silver metal, one accent per tool.
namespace palette {
inline constexpr Colour kNavy{0 / 255.0, 0 / 255.0, 30 / 255.0};
inline constexpr Colour kGraphite{58 / 255.0, 61 / 255.0, 68 / 255.0};
inline constexpr Colour kGraphiteDark{34 / 255.0, 36 / 255.0, 42 / 255.0};
inline constexpr Colour kSilverLight{232 / 255.0, 234 / 255.0, 238 / 255.0};
inline constexpr Colour kSilver{196 / 255.0, 199 / 255.0, 205 / 255.0};
inline constexpr Colour kSilverDark{136 / 255.0, 139 / 255.0, 146 / 255.0};
inline constexpr Colour kEdge{52 / 255.0, 54 / 255.0, 60 / 255.0};
inline constexpr Colour kInk{22 / 255.0, 22 / 255.0, 26 / 255.0};
inline constexpr Colour kWhite{1, 1, 1};
} // namespace palette

// Accent by name: hum, click, bb, gate, launch, monitor, threshold, reduction, grey, green, red.
Colour Accent(const std::string& name);
Colour Mix(const Colour& a, const Colour& b, double t);
Colour WithAlpha(const Colour& c, double a);

enum class Face { Sans, SansBold, Title, Pixel };

class Fonts
{
public:
    Fonts(); // throws std::runtime_error when a font file is missing
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;
    cairo_font_face_t* Get(Face face) const;

private:
    struct Impl;
    Impl* mImpl;
};

// One image being drawn: an ARGB surface and its context.
class Canvas
{
public:
    Canvas(int width, int height, const Fonts& fonts);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return mCr; }
    const Fonts& GetFonts() const { return mFonts; }
    cairo_surface_t* Surface() const { return mSurface; }
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }

    void SetColour(const Colour& c);
    void RoundRect(double x, double y, double w, double h, double r);
    void FillRoundRect(double x, double y, double w, double h, double r, const Colour& c);
    // Vertical gradient from top colour to bottom colour over the path of a rounded rectangle.
    void GradientRoundRect(double x, double y, double w, double h, double r, const Colour& top,
                           const Colour& bottom);
    void StrokeRoundRect(double x, double y, double w, double h, double r, const Colour& c,
                         double width = 1.0);
    // Text centred in (or, align < 0, left in; align > 0, right in) a box, size in pixels.
    void Text(const std::string& text, double x, double y, double w, double h, Face face,
              double size, const Colour& c, int align = 0);
    void Circle(double cx, double cy, double r);
    // Writes the PNG beside the target and renames it into place.
    void WritePNG(const std::string& path) const;

private:
    int mWidth, mHeight;
    const Fonts& mFonts;
    cairo_surface_t* mSurface;
    cairo_t* mCr;
};

// Parameters of one inventory line.
struct ImageSpec
{
    std::string file;
    int width = 0;
    int height = 0;
    std::string kind;
    std::map<std::string, std::string> params;

    std::string Param(const std::string& key, const std::string& fallback = "") const;
    int IntParam(const std::string& key, int fallback = 0) const;
};

// Draws one image by its kind; throws std::runtime_error for an unknown kind.
void DrawImage(Canvas& canvas, const ImageSpec& entry);

} // namespace skingen
