/*
 * Implements the colour helpers, the font set and the Canvas drawing calls of the skin generator
 * over cairo and FreeType. Fonts opens four TrueType files once and hands out cairo font faces
 * built on them. A Canvas keeps a reference to a Fonts, which must outlive it, and owns one ARGB32
 * surface and its context. It draws rounded rectangles, circles and boxed text into that surface
 * before WritePNG saves it. ImageSpec reads the key=value parameters of one inventory line.
 */
#include "SkinPainter.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace skingen {

// Looks the name up in a table built once on the first call. Names match exactly, so case matters,
// and any other name throws std::runtime_error naming it.
Colour Accent(const std::string& name)
{
    static const std::map<std::string, Colour> accents = {
        {"hum", {236 / 255.0, 160 / 255.0, 46 / 255.0}},
        {"click", {104 / 255.0, 196 / 255.0, 92 / 255.0}},
        {"bb", {72 / 255.0, 170 / 255.0, 226 / 255.0}},
        {"gate", {178 / 255.0, 118 / 255.0, 230 / 255.0}},
        {"launch", {200 / 255.0, 205 / 255.0, 215 / 255.0}},
        {"monitor", {222 / 255.0, 72 / 255.0, 60 / 255.0}},
        {"threshold", {64 / 255.0, 125 / 255.0, 158 / 255.0}},
        {"reduction", {204 / 255.0, 68 / 255.0, 15 / 255.0}},
        {"grey", {128 / 255.0, 128 / 255.0, 128 / 255.0}},
        {"green", {86 / 255.0, 190 / 255.0, 80 / 255.0}},
        {"red", {214 / 255.0, 58 / 255.0, 48 / 255.0}},
    };
    auto it = accents.find(name);
    if (it == accents.end())
        throw std::runtime_error("unknown accent '" + name + "'");
    return it->second;
}

// Blends every channel, alpha included, linearly. t 0 gives a, t 1 gives b, and t 0.25 between r
// 0.2 and 0.6 gives 0.3. t is not clamped, so values outside 0..1 extrapolate.
Colour Mix(const Colour& a, const Colour& b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

Colour WithAlpha(const Colour& c, double a)
{
    return {c.r, c.g, c.b, a};
}

// ---------------------------------------------------------------- fonts

#ifndef SKINGEN_FONT_SANS
#define SKINGEN_FONT_SANS "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
#endif
#ifndef SKINGEN_FONT_SANS_BOLD
#define SKINGEN_FONT_SANS_BOLD "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"
#endif
#ifndef SKINGEN_FONT_TITLE
#define SKINGEN_FONT_TITLE "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"
#endif
#ifndef SKINGEN_FONT_PIXEL
#define SKINGEN_FONT_PIXEL "/usr/share/fonts/truetype/fonts-atarismall/AtariSmall.ttf"
#endif

struct Fonts::Impl
{
    FT_Library library = nullptr;
    std::map<Face, FT_Face> faces;
    std::map<Face, cairo_font_face_t*> cairoFaces;
};

// Opens each file as face index 0, in the order Sans, SansBold, Title, Pixel. The first file that
// fails to open ends construction with an error naming its path.
Fonts::Fonts() : mImpl(new Impl)
{
    if (FT_Init_FreeType(&mImpl->library) != 0) {
        delete mImpl;
        throw std::runtime_error("cannot start FreeType");
    }
    const std::pair<Face, const char*> files[] = {{Face::Sans, SKINGEN_FONT_SANS},
                                                  {Face::SansBold, SKINGEN_FONT_SANS_BOLD},
                                                  {Face::Title, SKINGEN_FONT_TITLE},
                                                  {Face::Pixel, SKINGEN_FONT_PIXEL}};
    for (const auto& [face, path] : files) {
        FT_Face ft = nullptr;
        if (FT_New_Face(mImpl->library, path, 0, &ft) != 0) {
            std::string message = std::string("missing font file ") + path;
            this->~Fonts();
            throw std::runtime_error(message);
        }
        mImpl->faces[face] = ft;
        // The cairo face uses ft without owning it, so the destructor destroys the cairo faces
        // before the FreeType faces.
        mImpl->cairoFaces[face] = cairo_ft_font_face_create_for_ft_face(ft, 0);
    }
}

Fonts::~Fonts()
{
    // A null mImpl returns at once, and mImpl is set null at the end, so a second run of the
    // destructor does nothing.
    if (!mImpl)
        return;
    for (auto& [face, cf] : mImpl->cairoFaces)
        cairo_font_face_destroy(cf);
    for (auto& [face, ft] : mImpl->faces)
        FT_Done_Face(ft);
    FT_Done_FreeType(mImpl->library);
    delete mImpl;
    mImpl = nullptr;
}

cairo_font_face_t* Fonts::Get(Face face) const
{
    return mImpl->cairoFaces.at(face);
}

// ---------------------------------------------------------------- canvas

Canvas::Canvas(int width, int height, const Fonts& fonts)
    : mWidth(width), mHeight(height), mFonts(fonts),
      mSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      mCr(cairo_create(mSurface))
{
    // Fixed rasterisation: grey-level antialiasing, no hinting, so the output
    // depends on nothing but the font files and this code.
    cairo_set_antialias(mCr, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    cairo_set_font_options(mCr, options);
    cairo_font_options_destroy(options);
}

Canvas::~Canvas()
{
    cairo_destroy(mCr);
    cairo_surface_destroy(mSurface);
}

void Canvas::SetColour(const Colour& c)
{
    cairo_set_source_rgba(mCr, c.r, c.g, c.b, c.a);
}

void Canvas::RoundRect(double x, double y, double w, double h, double r)
{
    // Clamps the radius to 0..half the shorter side. w 40, h 10 and r 8 give r 5, so the short
    // ends become half circles; a negative r gives square corners.
    r = std::max(0.0, std::min(r, std::min(w, h) / 2));
    // A new sub-path keeps the shape from being joined by a line to the previous point. The arcs
    // then run clockwise from the top-right corner on cairo's downward y axis.
    cairo_new_sub_path(mCr);
    cairo_arc(mCr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(mCr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(mCr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(mCr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(mCr);
}

void Canvas::FillRoundRect(double x, double y, double w, double h, double r, const Colour& c)
{
    RoundRect(x, y, w, h, r);
    SetColour(c);
    cairo_fill(mCr);
}

void Canvas::GradientRoundRect(double x, double y, double w, double h, double r, const Colour& top,
                               const Colour& bottom)
{
    // The gradient varies along y only, from y to y + h, so its two stops sit on the rectangle's
    // top and bottom edges.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    RoundRect(x, y, w, h, r);
    cairo_set_source(mCr, p);
    cairo_fill(mCr);
    cairo_pattern_destroy(p);
}

void Canvas::StrokeRoundRect(double x, double y, double w, double h, double r, const Colour& c,
                             double width)
{
    // Insets the path by half the line width so the stroke, centred on the path, stays inside the
    // box. A 1-pixel line on a box at x 0 runs along x 0.5 and covers column 0 exactly.
    RoundRect(x + width / 2, y + width / 2, w - width, h - width, r);
    SetColour(c);
    cairo_set_line_width(mCr, width);
    cairo_stroke(mCr);
}

void Canvas::Text(const std::string& text, double x, double y, double w, double h, Face face,
                  double size, const Colour& c, int align)
{
    cairo_set_font_face(mCr, mFonts.Get(face));
    cairo_set_font_size(mCr, size);
    cairo_text_extents_t te;
    cairo_text_extents(mCr, text.c_str(), &te);
    cairo_font_extents_t fe;
    cairo_font_extents(mCr, &fe);
    // Placement uses the advance width: align < 0 starts at x, align > 0 ends at x + w, and 0
    // centres. For w 100 and an advance of 40, centred text starts at x + 30.
    double tx = align < 0 ? x : align > 0 ? x + w - te.x_advance : x + (w - te.x_advance) / 2;
    // Centre the cap height: the ascent of capitals is about 0.72 of the size.
    double ty = y + (h + size * 0.72) / 2;
    // Pixel-font text also gets a whole-pixel baseline; x is rounded for every face.
    if (face == Face::Pixel)
        ty = std::round(ty);
    SetColour(c);
    cairo_move_to(mCr, std::round(tx), ty);
    cairo_show_text(mCr, text.c_str());
}

void Canvas::Circle(double cx, double cy, double r)
{
    cairo_new_sub_path(mCr);
    cairo_arc(mCr, cx, cy, r, 0, 2 * M_PI);
}

void Canvas::WritePNG(const std::string& path) const
{
    // Flushes pending drawing, writes to path plus .tmp and only then renames it over path. A
    // failed write leaves any earlier file at path untouched and removes the temporary file.
    cairo_surface_flush(mSurface);
    std::string temp = path + ".tmp";
    if (cairo_surface_write_to_png(mSurface, temp.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::remove(temp.c_str());
        throw std::runtime_error("cannot write " + path);
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec)
        throw std::runtime_error("cannot rename " + temp + " to " + path);
}

// ---------------------------------------------------------------- parameters

std::string ImageSpec::Param(const std::string& key, const std::string& fallback) const
{
    // Returns fallback only when the key is absent; a key given with an empty value yields the
    // empty string.
    auto it = params.find(key);
    return it == params.end() ? fallback : it->second;
}

int ImageSpec::IntParam(const std::string& key, int fallback) const
{
    // std::stoi reads a leading integer, so "12px" gives 12. It throws std::invalid_argument or
    // std::out_of_range for text with no number or one outside int.
    auto it = params.find(key);
    return it == params.end() ? fallback : std::stoi(it->second);
}

} // namespace skingen
