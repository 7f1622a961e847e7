// The kinds of skin image: one drawing routine per kind, parameterised by the
// inventory line (state, accent, text, ...).

#include "SkinPainter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace skingen {
namespace {

using namespace palette;

// The wells' bevel greys (base, highlight, lowlight), which their faces share.
constexpr Colour kWellBase{169 / 255.0, 169 / 255.0, 169 / 255.0};
// Used as the rim stroke of the work area, the wells and the wave well.
constexpr Colour kWellHighlight{105 / 255.0, 105 / 255.0, 105 / 255.0};
// The top stop of the work area's gradient; the base is the bottom stop.
constexpr Colour kWellLowlight{196 / 255.0, 196 / 255.0, 196 / 255.0};
// Where the tool wells end (top 129, height 148) and the work area's footer starts.
constexpr double kFooterTop = 278;
// The pixel face at one face pixel per image pixel.
constexpr double kPixelSize = 8;

// Deterministic pseudo-random numbers for textures (no clock, no global state).
class Random
{
public:
    // The same seed always gives the same sequence, so every generated texture comes out identical
    // on every run.
    explicit Random(uint32_t seed) : mState(seed) {}
    double Next()
    {
        // Unsigned arithmetic wraps modulo 2^32, so the step is well defined for every state.
        mState = mState * 1664525u + 1013904223u;
        // Keeps the top 24 bits, divided by 2^24, so the result lies in [0, 1). E.g. from state 0
        // the state becomes 1013904223, which gives 3960563 / 16777216 ≈ 0.236.
        return (mState >> 8) / double(1u << 24);
    }

private:
    uint32_t mState;
};

// In the text parameter an underscore stands for a space, so SAVE_AS is drawn as SAVE AS.
std::string Text(const ImageSpec& s)
{
    std::string t = s.Param("text");
    for (char& c : t)
        if (c == '_')
            c = ' ';
    return t;
}

// Accent names the colour. If the spec gives none, the launch accent is used, or the one the
// caller passes.
Colour AccentOf(const ImageSpec& s, const char* fallback = "launch")
{
    return Accent(s.Param("accent", fallback));
}

// Silver metal face of a push button in one of its states.
void MetalFace(Canvas& c, double x, double y, double w, double h, double r, const std::string& state,
               const Colour& accent)
{
    // The off state, and any state not named below, keeps the plain silver from light to dark.
    // Over lightens it, press darkens the top, and on and glow tint it with the accent.
    Colour top = kSilverLight, bottom = kSilverDark;
    if (state == "over") {
        top = Mix(kSilverLight, kWhite, 0.5);
        bottom = Mix(kSilverDark, kSilver, 0.5);
    } else if (state == "press") {
        top = Mix(kSilverDark, kEdge, 0.3);
        bottom = kSilver;
    } else if (state == "on" || state == "glow") {
        top = Mix(accent, kWhite, 0.45);
        bottom = Mix(accent, kNavy, 0.25);
    }
    if (state == "glow") {
        // Three translucent halos, largest first. Each grows i pixels in width and height and i/2
        // in radius, so the overlapping 0.18 layers darken towards the face. E.g. i 3 starts at x
        // - 1.5 with width w + 3.
        for (int i = 3; i >= 1; --i)
            c.FillRoundRect(x - i * 0.5, y - i * 0.5, w + i, h + i, r + i * 0.5, WithAlpha(accent, 0.18));
    }
    c.GradientRoundRect(x, y, w, h, r, top, bottom);
    c.StrokeRoundRect(x, y, w, h, r, kEdge);
    // Light upper rim.
    cairo_t* cr = c.cr();
    // The 1-pixel line at y + 1.5 covers exactly one pixel row, so it stays sharp. A pressed face
    // dims the rim to 0.15.
    c.SetColour(WithAlpha(kWhite, state == "press" ? 0.15 : 0.55));
    cairo_set_line_width(cr, 1);
    // Runs from x + r to x + w - r, so the rim stays off the rounded corners.
    cairo_move_to(cr, x + r, y + 1.5);
    cairo_line_to(cr, x + w - r, y + 1.5);
    cairo_stroke(cr);
}

Colour InkFor(const std::string& state)
{
    // White reads on the accent-tinted on and glow faces; the other faces are light silver and
    // take dark ink.
    return (state == "on" || state == "glow") ? kWhite : kInk;
}

void Button(Canvas& c, const ImageSpec& s)
{
    std::string state = s.Param("state", "off");
    double w = c.Width(), h = c.Height();
    // The corner radius is min(4, h / 3): a 9-pixel-high button gets 3, and a 20-pixel-high one
    // gets 4.
    MetalFace(c, 0, 0, w, h, std::min(4.0, h / 3), state, AccentOf(s, "bb"));
    std::string text = Text(s);
    if (!text.empty()) {
        // Pressed text moves one pixel down and right, so it follows the face.
        double off = state == "press" ? 1 : 0;
        // Half the height, capped at 11: a 16-pixel-high button gets size 8.
        double size = std::min(h * 0.5, 11.0);
        c.Text(text, off, off, w, h, Face::SansBold, size, InkFor(state));
    }
}

// The strip and frames sit at fixed coordinates and reach x 444 and y 448, whatever the canvas
// size.
void Window(Canvas& c, const ImageSpec&)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(p, 0, kNavy.r, kNavy.g, kNavy.b);
    cairo_pattern_add_color_stop_rgb(p, 1, 0, 0, 46 / 255.0);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    // Preset strip band under the branding.
    cairo_rectangle(cr, 0, 33, w, 42);
    c.SetColour({20 / 255.0, 22 / 255.0, 48 / 255.0});
    cairo_fill(cr);
    // The half-pixel rows put the 1-pixel lines exactly on rows 33 and 74, the band's first and
    // last rows.
    for (double y : {33.5, 74.5}) {
        c.SetColour(WithAlpha(kSilver, 0.35));
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, w, y);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    // Frames behind the tool group and the tab strip.
    c.FillRoundRect(6, 79, 438, 294, 7, kGraphiteDark);
    c.FillRoundRect(10, 369, 430, 79, 6, kGraphiteDark);
    c.StrokeRoundRect(10, 369, 430, 79, 6, WithAlpha(kSilver, 0.25));
}

void Logo(Canvas& c, const ImageSpec& s)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(p, 0, 16 / 255.0, 18 / 255.0, 52 / 255.0);
    cairo_pattern_add_color_stop_rgb(p, 1, kNavy.r, kNavy.g, kNavy.b);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    // A small waveform mark before the name.
    c.SetColour(Accent("bb"));
    cairo_set_line_width(cr, 1.5);
    // 23 points from x 10 to 32. The amplitude shrinks from 6 to 6 - 22 * 0.22 ≈ 1.2, so the wave
    // dies out towards the name.
    for (int x = 0; x <= 22; ++x) {
        double y = h / 2 + std::sin(x * 0.75) * (6 - x * 0.22);
        if (x == 0)
            cairo_move_to(cr, 10 + x, y);
        else
            cairo_line_to(cr, 10 + x, y);
    }
    cairo_stroke(cr);
    // The name starts at x 40, clear of the waveform mark.
    c.Text(Text(s), 40, 0, 200, h, Face::SansBold, 17, kSilverLight, -1);
    c.SetColour(WithAlpha(Accent("bb"), 0.6));
    // A one-pixel accent line along the bottom row.
    cairo_rectangle(cr, 0, h - 1, w, 1);
    cairo_fill(cr);
}

void WorkArea(Canvas& c, const ImageSpec&)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    // The wells draw only their rims: their faces are this plate, in the wells' own greys, so the
    // black labels and values inside them read. Below the wells a dark footer carries the launch
    // area's white step labels.
    c.GradientRoundRect(0, 0, w, h, 6, kWellLowlight, kWellBase);
    // Clipped to the rounded plate, so the square footer does not paint past the bottom corners.
    // The clip is restored before the rim is stroked.
    cairo_save(cr);
    c.RoundRect(0, 0, w, h, 6);
    cairo_clip(cr);
    // The footer runs from y 278 to the bottom of the image.
    cairo_rectangle(cr, 0, kFooterTop, w, h - kFooterTop);
    c.SetColour(kGraphite);
    cairo_fill(cr);
    cairo_restore(cr);
    c.StrokeRoundRect(0, 0, w, h, 6, kWellHighlight);
}

void Well(Canvas& c, const ImageSpec&)
{
    double w = c.Width(), h = c.Height();
    // The top is the base grey darkened 15% towards the edge colour, and it fades to the base at
    // the bottom.
    c.GradientRoundRect(0, 0, w, h, 5, Mix(kWellBase, kEdge, 0.15), kWellBase);
    c.StrokeRoundRect(0, 0, w, h, 5, kWellHighlight);
}

void Line(Canvas& c, const ImageSpec& s)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    // Only vline is vertical; hline, which shares this painter, takes the horizontal branch.
    bool vertical = s.kind == "vline";
    cairo_pattern_t* p = vertical ? cairo_pattern_create_linear(0, 0, 0, h)
                                  : cairo_pattern_create_linear(0, 0, w, 0);
    // A light line fading at both ends; a hairline, on the light work area, is dark.
    const bool hairline = vertical && w < 2;
    const double ink = hairline ? 0 : 1;
    // The alpha is 0 at both ends and peaks at the middle, so the line fades out along its length.
    cairo_pattern_add_color_stop_rgba(p, 0, ink, ink, ink, 0.0);
    cairo_pattern_add_color_stop_rgba(p, 0.5, ink, ink, ink, hairline ? 0.55 : 0.8);
    cairo_pattern_add_color_stop_rgba(p, 1, ink, ink, ink, 0.0);
    // Column 0 is a 60% black groove; the remaining columns take the fading light gradient.
    if (vertical && w >= 2) {
        // Engraved: a dark groove beside a light line.
        c.SetColour(WithAlpha({0, 0, 0}, 0.6));
        cairo_rectangle(cr, 0, 0, 1, h);
        cairo_fill(cr);
        cairo_set_source(cr, p);
        cairo_rectangle(cr, 1, 0, w - 1, h);
    } else if (vertical) {
        cairo_set_source(cr, p);
        cairo_rectangle(cr, 0, 0, w, h);
    } else {
        // A dark row just above a light row. E.g. h 5 gives the dark row 1 and the light row 2.
        c.SetColour(WithAlpha({0, 0, 0}, 0.5));
        cairo_rectangle(cr, 0, std::floor(h / 2) - 1, w, 1);
        cairo_fill(cr);
        cairo_set_source(cr, p);
        cairo_rectangle(cr, 0, std::floor(h / 2), w, 1);
    }
    // Each branch leaves a rectangle path and the gradient as source, so this one fill serves all
    // three.
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void Title(Canvas& c, const ImageSpec& s)
{
    // Pixel titles are plain ink at size 8 in the pixel face, with no plate.
    if (s.IntParam("pixel")) {
        c.Text(Text(s), 0, 0, c.Width(), c.Height(), Face::Pixel, 8, kInk, -1);
        return;
    }
    // Translucent white on a dark plate of the tool's colour, which reads on the light work area.
    c.FillRoundRect(0, 0, c.Width(), c.Height(), 3, Mix(kGraphiteDark, AccentOf(s), 0.3));
    // The text starts 4 pixels in from the plate's left edge.
    c.Text(Text(s), 4, 0, c.Width() - 4, c.Height(), Face::Title, 10.5, WithAlpha(kWhite, 0.8), -1);
}

void PresetFrame(Canvas& c, const ImageSpec& s)
{
    double w = c.Width(), h = c.Height();
    // Only the state on lights the frame; any other state, or a missing one, gets the dim graphite
    // frame.
    bool on = s.Param("state") == "on";
    c.FillRoundRect(0, 0, w, h, 3, on ? WithAlpha(Accent("bb"), 0.45) : WithAlpha(kGraphiteDark, 0.9));
    c.StrokeRoundRect(0, 0, w, h, 3, on ? Mix(Accent("bb"), kWhite, 0.4) : WithAlpha(kSilver, 0.45));
}

void Icon(Canvas& c, const ImageSpec& s)
{
    cairo_t* cr = c.cr();
    std::string state = s.Param("state", "off");
    std::string glyph = s.Param("glyph");
    double w = c.Width(), h = c.Height();
    // The face is inset half a pixel, so its 1-pixel edge stroke falls on whole pixel rows and
    // columns.
    MetalFace(c, 0.5, 0.5, w - 1, h - 1, 3, state, Accent("bb"));
    // A pressed icon moves its glyph one pixel down and right, as the face does.
    double off = state == "press" ? 1 : 0;
    c.SetColour(kInk);
    if (glyph == "save") {
        // An arrow down into a tray.
        cairo_set_line_width(cr, 1.5);
        // At fixed heights: a shaft from y 3 to 9, a head from 7 to 10.5, and a tray bar at 11.5
        // that is 1.5 high and inset 4 on each side.
        cairo_move_to(cr, w / 2 + off, 3 + off);
        cairo_line_to(cr, w / 2 + off, 9 + off);
        cairo_stroke(cr);
        cairo_move_to(cr, w / 2 - 3 + off, 7 + off);
        cairo_line_to(cr, w / 2 + off, 10.5 + off);
        cairo_line_to(cr, w / 2 + 3 + off, 7 + off);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_rectangle(cr, 4 + off, 11.5 + off, w - 8, 1.5);
        cairo_fill(cr);
    } else if (glyph == "help") {
        // Any glyph other than save or help leaves the face bare.
        c.Text("?", off, off, w, h, Face::SansBold, 12, kInk);
    }
}

void CheckBox(Canvas& c, const ImageSpec& s)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    // The colour parameter names an accent and defaults to green.
    Colour colour = Accent(s.Param("colour", "green"));
    bool on = s.Param("state") == "on";
    // The silver fill, then a fill inset by 1, leaves a 1-pixel silver border.
    c.FillRoundRect(0, 0, w, h, 2, kSilver);
    c.GradientRoundRect(1, 1, w - 2, h - 2, 1.5, on ? Mix(colour, kWhite, 0.3) : kGraphiteDark,
                        on ? Mix(colour, kNavy, 0.3) : kGraphite);
    if (on) {
        c.SetColour(kWhite);
        cairo_set_line_width(cr, 1.6);
        // The check mark has fixed coordinates within about 9 pixels of the origin, whatever the
        // box's size.
        cairo_move_to(cr, 2.5, 5.5);
        cairo_line_to(cr, 4.5, 8);
        cairo_line_to(cr, 8.5, 2.5);
        cairo_stroke(cr);
    }
}

void Radio(Canvas& c, const ImageSpec& s)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    bool on = s.Param("state") == "on";
    // The silver disc of radius w/2 - 0.5, then the dark one of w/2 - 2, leave a 1.5-pixel silver
    // ring. The radii follow w alone.
    c.Circle(w / 2, h / 2, w / 2 - 0.5);
    c.SetColour(kSilver);
    cairo_fill(cr);
    c.Circle(w / 2, h / 2, w / 2 - 2);
    c.SetColour(kGraphiteDark);
    cairo_fill(cr);
    if (on) {
        Colour green = Accent("green");
        // The gradient's centre sits one pixel up and left of the dot's, so the lit dot shows a
        // highlight there.
        cairo_pattern_t* p = cairo_pattern_create_radial(w / 2 - 1, h / 2 - 1, 0, w / 2, h / 2, w / 2 - 2);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.85, 1.0, 0.85);
        cairo_pattern_add_color_stop_rgb(p, 1, green.r, green.g, green.b);
        c.Circle(w / 2, h / 2, w / 2 - 3);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
}

// The knob face turns with the value: its pointer mark points up at the middle of the range.
void Knob(Canvas& c, const ImageSpec& s)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    // KnobShadow and KnobHighlight derive the same radius, w * 0.36, so the three layers line up
    // when stacked. E.g. w 50 gives r 18.
    double r = w * 0.36;
    bool grey = s.IntParam("grey");
    Colour light = grey ? Colour{0.62, 0.62, 0.62} : kSilverLight;
    Colour dark = grey ? Colour{0.42, 0.42, 0.42} : kSilverDark;
    cairo_pattern_t* p = cairo_pattern_create_linear(w / 2 - r, h / 2 - r, w / 2 + r, h / 2 + r);
    cairo_pattern_add_color_stop_rgb(p, 0, light.r, light.g, light.b);
    cairo_pattern_add_color_stop_rgb(p, 1, dark.r, dark.g, dark.b);
    c.Circle(w / 2, h / 2, r);
    cairo_set_source(cr, p);
    // The preserved circle path is then stroked as the knob's edge.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    c.SetColour(kEdge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Knurled rim.
    c.SetColour(WithAlpha(kEdge, 0.35));
    // 24 ticks, one every 15 degrees, each running from r - 2 to r - 0.5.
    for (int i = 0; i < 24; ++i) {
        double a = i * M_PI / 12;
        cairo_move_to(cr, w / 2 + std::cos(a) * (r - 2), h / 2 + std::sin(a) * (r - 2));
        cairo_line_to(cr, w / 2 + std::cos(a) * (r - 0.5), h / 2 + std::sin(a) * (r - 0.5));
    }
    cairo_stroke(cr);
    c.SetColour(grey ? Colour{0.3, 0.3, 0.3} : kInk);
    cairo_set_line_width(cr, 2);
    // The pointer runs straight up, from 2 pixels inside the top of the rim to 0.35 r above the
    // centre.
    cairo_move_to(cr, w / 2, h / 2 - r + 2);
    cairo_line_to(cr, w / 2, h / 2 - r * 0.35);
    cairo_stroke(cr);
}

void KnobShadow(Canvas& c, const ImageSpec&)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    double r = w * 0.36;
    // Five discs from r + 2.4 down to r, each 12% black, offset 0.5 right and 1.5 down. Where all
    // five overlap, the shadow reaches about 1 - 0.88^5 ≈ 47% opacity.
    for (int i = 4; i >= 0; --i) {
        c.Circle(w / 2 + 0.5, h / 2 + 1.5, r + i * 0.6);
        c.SetColour(WithAlpha({0, 0, 0}, 0.12));
        cairo_fill(cr);
    }
}

void KnobHighlight(Canvas& c, const ImageSpec&)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    double r = w * 0.36;
    // The highlight is centred 0.4 r left and 0.5 r above the middle and fades to nothing at 0.9
    // r. It is filled only within r - 1, inside the rim.
    cairo_pattern_t* p = cairo_pattern_create_radial(w / 2 - r * 0.4, h / 2 - r * 0.5, 0, w / 2 - r * 0.4,
                                                     h / 2 - r * 0.5, r * 0.9);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.55);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.0);
    c.Circle(w / 2, h / 2, r - 1);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void Thumb(Canvas& c, const ImageSpec&)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    // The thumb is 15 pixels wide and centred, with floor keeping its left edge whole. E.g. w 21
    // gives x 3 and the groove at x 10.
    double tw = 15, x = std::floor((w - tw) / 2);
    // A 35% black copy, one pixel right and down, drawn first as a shadow.
    c.FillRoundRect(x + 1, 2, tw, h - 2, 3, WithAlpha({0, 0, 0}, 0.35));
    c.GradientRoundRect(x, 1, tw, h - 3, 3, kSilverLight, kSilverDark);
    c.StrokeRoundRect(x, 1, tw, h - 3, 3, kEdge);
    c.SetColour(WithAlpha(kInk, 0.7));
    // A 1-pixel groove down the thumb's middle, from y 4, that is h - 9 long.
    cairo_rectangle(cr, x + std::floor(tw / 2), 4, 1, h - 9);
    cairo_fill(cr);
}

void ValueWell(Canvas& c, const ImageSpec& s)
{
    double w = c.Width(), h = c.Height();
    // The grey variant is a flat grey fill and a darker grey rim, with no gradient.
    if (s.IntParam("grey")) {
        c.FillRoundRect(0, 0, w, h, 3, {0.62, 0.62, 0.62});
        c.StrokeRoundRect(0, 0, w, h, 3, {0.45, 0.45, 0.45});
        return;
    }
    c.GradientRoundRect(0, 0, w, h, 3, {0.80, 0.81, 0.83}, kSilverLight);
    c.StrokeRoundRect(0, 0, w, h, 3, {0.35, 0.36, 0.39});
}

void TopWindow(Canvas& c, const ImageSpec&)
{
    c.FillRoundRect(0, 0, c.Width(), c.Height(), 6, {6 / 255.0, 8 / 255.0, 34 / 255.0});
}

void TopGradient(Canvas& c, const ImageSpec&)
{
    cairo_t* cr = c.cr();
    double h = c.Height();
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    // Navy at 85% at the top and bottom edges, clear from 25% to 75% of the height, so only the
    // top and bottom bands darken what lies below.
    cairo_pattern_add_color_stop_rgba(p, 0, kNavy.r, kNavy.g, kNavy.b, 0.85);
    cairo_pattern_add_color_stop_rgba(p, 0.25, kNavy.r, kNavy.g, kNavy.b, 0.0);
    cairo_pattern_add_color_stop_rgba(p, 0.75, kNavy.r, kNavy.g, kNavy.b, 0.0);
    cairo_pattern_add_color_stop_rgba(p, 1, kNavy.r, kNavy.g, kNavy.b, 0.85);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
}

void TopMask(Canvas& c, const ImageSpec&)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    // Graphite outside a rounded window, a thin bevel on its edge.
    cairo_rectangle(cr, 0, 0, w, h);
    c.RoundRect(1, 1, w - 2, h - 2, 6);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    c.SetColour(kGraphite);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    // A dark rim on the window's edge, then a faint white line one pixel further in, make the
    // bevel.
    c.StrokeRoundRect(1, 1, w - 2, h - 2, 6, WithAlpha({0, 0, 0}, 0.8));
    c.StrokeRoundRect(2, 2, w - 4, h - 4, 5, WithAlpha(kWhite, 0.12));
}

// Rising bubbles that tile vertically, so the drifting background wraps without a seam.
void Bubbles(Canvas& c, const ImageSpec&)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, 0);
    cairo_pattern_add_color_stop_rgb(p, 0, 4 / 255.0, 10 / 255.0, 44 / 255.0);
    cairo_pattern_add_color_stop_rgb(p, 0.5, 10 / 255.0, 26 / 255.0, 70 / 255.0);
    cairo_pattern_add_color_stop_rgb(p, 1, 4 / 255.0, 10 / 255.0, 44 / 255.0);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    // A fixed seed, so the bubbles come out the same on every run.
    Random rnd(0x5eed);
    for (int i = 0; i < 90; ++i) {
        // The product of two uniform values skews sizes small: r lies between 2 and 16. E.g. draws
        // of 0.5 and 0.5 give 2 + 0.25 * 14 = 5.5.
        double x = rnd.Next() * w, y = rnd.Next() * h, r = 2 + rnd.Next() * rnd.Next() * 14;
        // Opacity lies in [0.08, 0.30). The fill uses half of it and the outline all of it.
        double a = 0.08 + rnd.Next() * 0.22;
        // Each bubble is drawn one image height above and below as well, so a bubble cut by the
        // bottom edge continues at the top. Only the vertical wrap is handled.
        for (double dy : {-h, 0.0, h}) {
            c.Circle(x, y + dy, r);
            c.SetColour(WithAlpha(Mix(Accent("bb"), kWhite, 0.4), a * 0.5));
            cairo_fill_preserve(cr);
            c.SetColour(WithAlpha(kWhite, a));
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
    }
}

void CreditLogo(Canvas& c, const ImageSpec& s)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    // The name fills the top 38 pixels; the wave sits below it, around y 45.
    c.Text(Text(s), 0, 0, w, 38, Face::SansBold, 32, kSilverLight);
    c.SetColour(Accent("bb"));
    cairo_set_line_width(cr, 2);
    // 201 points, centred horizontally. The sine is scaled by a bell centred on x 100, so the wave
    // swells in the middle. At the ends the bell is exp(-(100/60)^2) ≈ 0.06.
    for (int x = 0; x <= 200; ++x) {
        double y = 45 + std::sin(x * 0.16) * 4 * std::exp(-std::pow((x - 100) / 60.0, 2));
        if (x == 0)
            cairo_move_to(cr, (w - 200) / 2 + x, y);
        else
            cairo_line_to(cr, (w - 200) / 2 + x, y);
    }
    cairo_stroke(cr);
    (void)h;
}

void SeeMore(Canvas& c, const ImageSpec& s)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    c.FillRoundRect(0, 0, w, h, 4, WithAlpha(kGraphiteDark, 0.85));
    // The text area stops 14 pixels short of the right edge, leaving room for the arrow drawn from
    // w - 16 to w - 8.
    c.Text(Text(s), 0, 0, w - 14, h, Face::Pixel, 8, kSilverLight);
    bool up = s.IntParam("up");
    c.SetColour(kSilverLight);
    double x = w - 16, y = h / 2;
    // With up, the base is at y + 2 and the tip at y - 3, so the arrow points up; otherwise the
    // base is at y - 2 and the tip at y + 3.
    cairo_move_to(cr, x, up ? y + 2 : y - 2);
    cairo_line_to(cr, x + 8, up ? y + 2 : y - 2);
    cairo_line_to(cr, x + 4, up ? y - 3 : y + 3);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// A deterministic picture of a spectrogram: tones, a noise floor and a few clicks.
void SpectrogramPicture(Canvas& c, double x0, double y0, double w, double h)
{
    cairo_t* cr = c.cr();
    // A fixed seed and a walk in column order, so the same size always gives the same picture. Any
    // change of size shifts all of the noise.
    Random rnd(0xc0ffee);
    for (int x = 0; x < w; ++x) {
        // Click columns repeat every 97 pixels: x 40, 137, 234 and so on.
        bool click = (x % 97) == 40;
        for (int y = 0; y < h; ++y) {
            double f = 1.0 - y / h; // 0 at the bottom (low frequency)
            // 1 - f grows towards the bottom, so the noise floor is strongest at the low
            // frequencies, on top of up to 0.15 of random noise.
            double level = 0.25 * (1 - f) + 0.15 * rnd.Next();
            for (double tone : {0.06, 0.12, 0.18})
                level += 0.6 * std::exp(-std::pow((f - tone) * 90, 2));
            if (click)
                level += 0.5;
            level = std::min(1.0, level);
            // Black blends towards the accent and reaches it at level 0.625 (level * 1.6 = 1);
            // above 0.6 it also blends towards white, by at most 0.4. E.g. level 0.3 gives 48%
            // accent and no white.
            Colour col = Mix(Mix({0, 0, 0}, Accent("bb"), std::min(1.0, level * 1.6)), kWhite,
                             std::max(0.0, level - 0.6));
            c.SetColour(col);
            // One 1×1 rectangle per pixel, each filled with its own colour.
            cairo_rectangle(cr, x0 + x, y0 + y, 1, 1);
            cairo_fill(cr);
        }
    }
}

void SpectroBase(Canvas& c, const ImageSpec& s)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    c.FillRoundRect(0, 0, w, h, 3, kGraphiteDark);
    // A black data area, inset one pixel at the sides and 80 rows high. The example picture fills
    // rows 1 to 78 of it.
    cairo_rectangle(cr, 1, 0, w - 2, 80);
    c.SetColour({0, 0, 0});
    cairo_fill(cr);
    c.StrokeRoundRect(0, 0, w, h, 3, kEdge);
    // spectroexample shares this painter and adds the picture; spectrobase stops at the empty
    // area.
    if (s.kind == "spectroexample")
        SpectrogramPicture(c, 1, 1, w - 2, 78);
}

void SpectroData(Canvas& c, const ImageSpec&)
{
    SpectrogramPicture(c, 0, 0, c.Width(), c.Height());
}

void SpectroKey(Canvas& c, const ImageSpec&)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    c.FillRoundRect(0, 0, w, h, 4, WithAlpha(kGraphiteDark, 0.8));
    // Two key rows, at y 6 and 18: a 10×3 colour swatch at x 6 and its label from x 20.
    const std::pair<const char*, Colour> rows[] = {{"INPUT", kWhite}, {"OUTPUT", {0.9, 0.15, 0.1}}};
    for (int i = 0; i < 2; ++i) {
        double y = 6 + i * 12;
        c.SetColour(rows[i].second);
        cairo_rectangle(cr, 6, y + 2, 10, 3);
        cairo_fill(cr);
        c.Text(rows[i].first, 20, y - 1, w - 22, 8, Face::Pixel, 8, kSilverLight, -1);
    }
}

void OverlayButton(Canvas& c, const ImageSpec& s)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    // One alpha serves the fill, the rim and the glyph: 0.9 when solid is set, 0.35 otherwise.
    double alpha = s.IntParam("solid") ? 0.9 : 0.35;
    c.FillRoundRect(0, 0, w, h, 4, WithAlpha(kGraphiteDark, alpha));
    c.StrokeRoundRect(0, 0, w, h, 4, WithAlpha(kSilver, alpha));
    Colour ink = WithAlpha(kWhite, alpha);
    std::string glyph = s.Param("glyph");
    c.SetColour(ink);
    if (glyph == "play") {
        cairo_move_to(cr, w / 2 - 4, h / 2 - 5);
        cairo_line_to(cr, w / 2 + 5, h / 2);
        cairo_line_to(cr, w / 2 - 4, h / 2 + 5);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else if (glyph == "pause") {
        cairo_rectangle(cr, w / 2 - 4, h / 2 - 5, 3, 10);
        cairo_rectangle(cr, w / 2 + 1, h / 2 - 5, 3, 10);
        cairo_fill(cr);
    } else {
        // Any glyph other than play or pause, a missing one included, shows CLEAR.
        c.Text("CLEAR", 0, 0, w, h, Face::Pixel, 8, ink);
    }
}

void Meter(Canvas& c, const ImageSpec& s)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    std::string layer = s.Param("layer");
    Colour accent = AccentOf(s);
    // The layer parameter picks one of three images: background, fade, or, for any other value,
    // the gloss.
    if (layer == "background") {
        c.GradientRoundRect(0, 0, w, h, 3, kGraphiteDark, {0.06, 0.07, 0.09});
        c.StrokeRoundRect(0, 0, w, h, 3, kEdge);
        c.SetColour(WithAlpha(accent, 0.35));
        // 15 ticks at sixteenths of the width, rounded and offset half a pixel so each 1-pixel
        // line is sharp. E.g. w 160 puts them at 10.5, 20.5 and so on.
        for (int i = 1; i < 16; ++i) {
            double x = std::round(i * w / 16) + 0.5;
            cairo_move_to(cr, x, h - 5);
            cairo_line_to(cr, x, h - 2);
        }
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    } else if (layer == "fade") {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, 0);
        // From the accent 60% towards navy at the left to the full accent at the right. It is
        // inset 3 at the sides, 4 at the top and 6 at the bottom.
        Colour dim = Mix(accent, kNavy, 0.6);
        cairo_pattern_add_color_stop_rgb(p, 0, dim.r, dim.g, dim.b);
        cairo_pattern_add_color_stop_rgb(p, 1, accent.r, accent.g, accent.b);
        c.RoundRect(3, 4, w - 6, h - 10, 2);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    } else {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
        cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.35);
        cairo_pattern_add_color_stop_rgba(p, 0.5, 1, 1, 1, 0.05);
        cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.0);
        // Gloss over the top half only, fading from 35% white to nothing by half its height.
        c.RoundRect(1, 1, w - 2, h / 2, 3);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
}

void Lamp(Canvas& c, const ImageSpec& s)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    Colour accent = AccentOf(s);
    bool on = s.Param("state") == "on";
    // The silver disc and its dark edge share the radius w/2 - 1. The lens at w/2 - 4 leaves a
    // 3-pixel silver bezel.
    c.Circle(w / 2, h / 2, w / 2 - 1);
    c.SetColour(kSilver);
    cairo_fill(cr);
    c.Circle(w / 2, h / 2, w / 2 - 1);
    c.SetColour(kEdge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // An on lamp runs from near-white at the centre to the accent at the rim; an off lamp is the
    // accent sunk towards navy.
    Colour centre = on ? Mix(accent, kWhite, 0.7) : Mix(accent, kNavy, 0.55);
    Colour rim = on ? accent : Mix(accent, kNavy, 0.8);
    // The gradient's centre sits 2 pixels left and 3 up, so the lens looks lit from the upper
    // left.
    cairo_pattern_t* p = cairo_pattern_create_radial(w / 2 - 2, h / 2 - 3, 0, w / 2, h / 2, w / 2 - 4);
    cairo_pattern_add_color_stop_rgb(p, 0, centre.r, centre.g, centre.b);
    cairo_pattern_add_color_stop_rgb(p, 1, rim.r, rim.g, rim.b);
    c.Circle(w / 2, h / 2, w / 2 - 4);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void Camera(Canvas& c, const ImageSpec& s)
{
    cairo_t* cr = c.cr();
    std::string state = s.Param("state", "off");
    double w = c.Width(), h = c.Height();
    MetalFace(c, 0.5, 0.5, w - 1, h - 1, 3, state, AccentOf(s, "bb"));
    // A camera at the right; the label button writes its text on the left.
    double x = w - 16 + (state == "press" ? 1 : 0), y = 4 + (state == "press" ? 1 : 0);
    c.SetColour(InkFor(state));
    c.RoundRect(x, y + 1.5, 12, 8, 1.5);
    cairo_fill(cr);
    cairo_rectangle(cr, x + 4, y, 4, 2);
    cairo_fill(cr);
    c.Circle(x + 6, y + 5.5, 2.3);
    // The lens shows the accent on the on and glow faces and silver on the others.
    c.SetColour(state == "on" || state == "glow" ? AccentOf(s, "bb") : kSilver);
    cairo_fill(cr);
}

void Timer(Canvas& c, const ImageSpec& s)
{
    cairo_t* cr = c.cr();
    std::string state = s.Param("state", "off");
    double w = c.Width(), h = c.Height();
    MetalFace(c, 0.5, 0.5, w - 1, h - 1, 3, state, AccentOf(s, "bb"));
    double off = state == "press" ? 1 : 0;
    c.SetColour(InkFor(state));
    cairo_set_line_width(cr, 1.2);
    // A dial of radius 5 with two hands: one 3.5 up, one down and to the right.
    c.Circle(w / 2 + off, h / 2 + off, 5);
    cairo_stroke(cr);
    cairo_move_to(cr, w / 2 + off, h / 2 + off - 3.5);
    cairo_line_to(cr, w / 2 + off, h / 2 + off);
    cairo_line_to(cr, w / 2 + off + 2.5, h / 2 + off + 1.5);
    cairo_stroke(cr);
}

void Lock(Canvas& c, const ImageSpec& s)
{
    cairo_t* cr = c.cr();
    std::string state = s.Param("state", "off");
    double w = c.Width(), h = c.Height();
    Colour accent = AccentOf(s);
    bool locked = s.IntParam("locked");
    MetalFace(c, 0.5, 0.5, w - 1, h - 1, 3, state, accent);
    double off = state == "press" ? 1 : 0;
    double bx = w / 2 - 5 + off, by = h / 2 - 1 + off;
    // Shackle: closed when locked, swung open to the right when not.
    c.SetColour(kInk);
    cairo_set_line_width(cr, 1.6);
    // The shackle's centre is at w/2 when locked and 3 pixels right of it when open. The arc from
    // π to 2π is its upper half, since cairo's y axis points down.
    double sx = locked ? w / 2 + off : w / 2 + 3 + off;
    cairo_arc(cr, sx, by - 2, 3, M_PI, 2 * M_PI);
    // The right leg comes down to the body when locked and stops one pixel short of it when open;
    // the left leg is drawn on its own.
    cairo_line_to(cr, sx + 3, locked ? by : by - 1);
    cairo_move_to(cr, sx - 3, by - 2);
    cairo_line_to(cr, sx - 3, by);
    cairo_stroke(cr);
    // A 10×7 body at w/2 - 5, so it is centred, in the accent with an edge of it halfway to navy.
    c.FillRoundRect(bx, by, 10, 7, 1.5, accent);
    c.StrokeRoundRect(bx, by, 10, 7, 1.5, Mix(accent, kNavy, 0.5));
}

void SliderBase(Canvas& c, const ImageSpec&)
{
    cairo_t* cr = c.cr();
    double w = c.Width();
    // The base is a fixed 96 pixels high, whatever the canvas height, with a 2-pixel black slot at
    // the centre from y 4 to 92.
    c.FillRoundRect(3, 0, w - 6, 96, 3, kGraphiteDark);
    cairo_rectangle(cr, std::floor(w / 2) - 1, 4, 2, 88);
    c.SetColour({0, 0, 0});
    cairo_fill(cr);
    c.StrokeRoundRect(3, 0, w - 6, 96, 3, WithAlpha(kSilver, 0.35));
}

void SliderHighlight(Canvas& c, const ImageSpec&)
{
    cairo_t* cr = c.cr();
    double w = c.Width();
    // 18% white at the left fades out by the middle, so the left half of the slot face looks lit.
    cairo_pattern_t* p = cairo_pattern_create_linear(3, 0, w - 3, 0);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.18);
    cairo_pattern_add_color_stop_rgba(p, 0.5, 1, 1, 1, 0.0);
    c.RoundRect(4, 1, w - 8, 94, 2);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// Three frames at x 0, 132 and 264 (threshold alone, both side by side, reduction alone).
void Positions(Canvas& c, const ImageSpec& s)
{
    // Only the accent reduction takes the second branch; any other accent name draws the threshold
    // marks.
    std::string accentName = s.Param("accent");
    bool reduction = accentName == "reduction";
    Colour accent = Accent(accentName);
    auto thumb = [&](double x, double w) {
        c.GradientRoundRect(x, 1, w, 11, 2, Mix(accent, kWhite, 0.35), Mix(accent, kNavy, 0.2));
        c.StrokeRoundRect(x, 1, w, 11, 2, Mix(accent, kNavy, 0.6));
    };
    // Threshold: 20 wide in frame 0 and the left 10 of frame 132. Reduction: the right 10 of frame
    // 132, at 143, and 20 wide in frame 264.
    if (!reduction) {
        thumb(1, 20);
        thumb(132 + 1, 10);
    } else {
        thumb(132 + 11, 10);
        thumb(264 + 1, 20);
    }
}

void WaveBackground(Canvas& c, const ImageSpec& s)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    c.FillRoundRect(0, 0, w, h, 2, {0.03, 0.03, 0.06});
    c.SetColour(WithAlpha(kSilver, 0.15));
    cairo_set_line_width(cr, 1);
    for (int i = 1; i < 8; ++i) {
        // Seven faint grid lines at eighths of the width, on half pixels so each is one pixel
        // wide.
        double x = std::round(i * w / 8) + 0.5;
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x, h);
    }
    cairo_stroke(cr);
    c.SetColour(WithAlpha(kSilver, 0.35));
    // The zero line at the vertical middle, brighter than the grid.
    cairo_move_to(cr, 0, std::floor(h / 2) + 0.5);
    cairo_line_to(cr, w, std::floor(h / 2) + 0.5);
    cairo_stroke(cr);
    // waveexample shares this painter and adds a sample waveform; wavebackground is the empty
    // grid.
    if (s.kind == "waveexample") {
        Colour accent = AccentOf(s);
        c.SetColour(accent);
        Random rnd(0x9a7e);
        for (int x = 0; x < w; ++x) {
            // The envelope swings between 0.15 and 0.95 and repeats every 90 pixels, peaking at x
            // 45, 135 and so on.
            double env = 0.15 + 0.8 * std::pow(std::sin(x * M_PI / 90), 2);
            // Each column's half-height is 50–100% of the envelope times h/2 - 3. The bar is at
            // least one pixel tall, so silence still shows a line.
            double a = env * (0.5 + 0.5 * rnd.Next()) * (h / 2 - 3);
            cairo_rectangle(cr, x, std::floor(h / 2 - a), 1, std::max(1.0, 2 * a));
        }
        // All the column rectangles are filled at once.
        cairo_fill(cr);
    }
}

void WaveHighlight(Canvas& c, const ImageSpec&)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.16);
    // A highlight over the top 45% that ends in a hard edge at 46%, like glass.
    cairo_pattern_add_color_stop_rgba(p, 0.45, 1, 1, 1, 0.02);
    cairo_pattern_add_color_stop_rgba(p, 0.46, 1, 1, 1, 0.0);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    c.StrokeRoundRect(0, 0, w, h, 2, WithAlpha({0, 0, 0}, 0.7));
}

void WaveScale(Canvas& c, const ImageSpec&)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    // Five marks from top to bottom: 0 at both ends and -INF in the middle, matching the
    // waveform's two mirrored halves.
    const char* marks[] = {"0", "-6", "-INF", "-6", "0"};
    cairo_set_font_face(cr, c.GetFonts().Get(Face::Pixel));
    cairo_set_font_size(cr, kPixelSize);
    for (int i = 0; i < 5; ++i) {
        // Ticks evenly spread from row 1 to row h - 2. E.g. h 43 gives rows 1, 11, 21, 31 and 41.
        const double y = std::round(1 + i * (h - 3) / 4.0);
        c.SetColour(kInk);
        // A 4-pixel tick at the right edge.
        cairo_rectangle(cr, w - 4, y, 4, 1);
        cairo_fill(cr);
        // The mark's ink centred on its tick, the end marks moved inside the image.
        cairo_text_extents_t ink{};
        cairo_text_extents(cr, marks[i], &ink);
        // The ink is centred on the tick row's middle, then clamped between row 1 and the last row
        // that fits it. E.g. with h 43 and ink 5 high, the top tick computes -1 and is moved to 1;
        // the bottom bound is 37.
        const double top = std::clamp(std::round(y + 0.5 - ink.height / 2), 1.0, h - 1 - std::ceil(ink.height));
        const double baseline = top - ink.y_bearing; // the ink's top on a whole pixel: sharp rows
        // Right-aligned, so the text's advance ends 5 pixels from the right edge, one pixel short
        // of the tick.
        cairo_move_to(cr, std::round(w - 5 - ink.x_advance), baseline);
        cairo_show_text(cr, marks[i]);
    }
}

void WaveWell(Canvas& c, const ImageSpec&)
{
    double w = c.Width(), h = c.Height();
    // Like Well, but darkened 12% rather than 15% and with a radius of 3.
    c.GradientRoundRect(0, 0, w, h, 3, Mix(kWellBase, kEdge, 0.12), kWellBase);
    c.StrokeRoundRect(0, 0, w, h, 3, kWellHighlight);
}

void Tab(Canvas& c, const ImageSpec& s)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    bool active = s.IntParam("active");
    Colour accent = AccentOf(s);
    // Rounded at the top, square where the tab meets the strip's floor.
    auto shape = [&](double inset) {
        double r = 5;
        cairo_new_sub_path(cr);
        cairo_move_to(cr, 1 + inset, h - inset);
        cairo_arc(cr, 1 + inset + r, inset + r, r, M_PI, 3 * M_PI / 2);
        cairo_arc(cr, w - 1 - inset - r, inset + r, r, 3 * M_PI / 2, 2 * M_PI);
        cairo_line_to(cr, w - 1 - inset, h - inset);
        cairo_close_path(cr);
    };
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    // An active tab is lit with a quarter of the accent; an inactive one is darker and sinks
    // towards navy at the bottom.
    Colour top = active ? Mix(kGraphite, accent, 0.25) : kGraphiteDark;
    Colour bottom = active ? kGraphite : Mix(kGraphiteDark, kNavy, 0.5);
    cairo_pattern_add_color_stop_rgb(p, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(p, 1, bottom.r, bottom.g, bottom.b);
    shape(0);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    shape(0.5);
    c.SetColour(active ? Mix(accent, kWhite, 0.3) : WithAlpha(kSilver, 0.3));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    c.SetColour(active ? accent : WithAlpha(accent, 0.35));
    // A 3-pixel accent bar along the bottom, 3 pixels in from each side, at 35% alpha when
    // inactive.
    cairo_rectangle(cr, 3, h - 4, w - 6, 3);
    cairo_fill(cr);
    std::string text = Text(s);
    Colour ink = active ? kWhite : WithAlpha(kSilver, 0.8);
    if (!text.empty()) {
        // Beside the tab's check box (6, 62, 11 x 11).
        c.Text(text, 20, 61, w - 22, 11, Face::Pixel, 8, ink, -1);
    } else {
        // The launch tab: a house, standing for the start page.
        c.SetColour(ink);
        // A roof 12 wide and 6 high over an 8×6 body, centred on the tab.
        double cx = w / 2, cy = h / 2;
        cairo_move_to(cr, cx - 6, cy);
        cairo_line_to(cr, cx, cy - 6);
        cairo_line_to(cr, cx + 6, cy);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_rectangle(cr, cx - 4, cy, 8, 6);
        cairo_fill(cr);
    }
}

void ColourField(Canvas& c, const ImageSpec& s)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    Colour accent = AccentOf(s);
    c.GradientRoundRect(0, 0, w, h, 3, Mix(kNavy, accent, 0.45), Mix(kNavy, accent, 0.15));
    c.SetColour(WithAlpha(kWhite, 0.07));
    cairo_set_line_width(cr, 1);
    // Faint vertical lines every 8 pixels from x 8, on half pixels.
    for (int x = 8; x < w; x += 8) {
        cairo_move_to(cr, x + 0.5, 1);
        cairo_line_to(cr, x + 0.5, h - 1);
    }
    cairo_stroke(cr);
    c.StrokeRoundRect(0, 0, w, h, 3, WithAlpha(accent, 0.7));
}

void Arrow(Canvas& c, const ImageSpec& s)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    // The face is always drawn off; the arrow has no other states.
    MetalFace(c, 0.5, 0.5, w - 1, h - 1, 2, "off", Accent("bb"));
    std::string dir = s.Param("dir");
    // Up is 0, right π/2 and down π; left, and any other value, is -π/2. The triangle is drawn
    // pointing up and rotated, so for right its tip at (0, -2.5) turns to (2.5, 0).
    double angle = dir == "up" ? 0 : dir == "right" ? M_PI / 2 : dir == "down" ? M_PI : -M_PI / 2;
    // Saved and restored, so the translation and rotation do not outlast this image.
    cairo_save(cr);
    cairo_translate(cr, w / 2, h / 2);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, -3.5, 2);
    cairo_line_to(cr, 0, -2.5);
    cairo_line_to(cr, 3.5, 2);
    cairo_close_path(cr);
    c.SetColour(kInk);
    cairo_fill(cr);
    cairo_restore(cr);
}

void Track(Canvas& c, const ImageSpec&)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    // A track taller than it is wide is shaded across its width; otherwise it is shaded down its
    // height.
    bool vertical = h > w;
    cairo_pattern_t* p = vertical ? cairo_pattern_create_linear(0, 0, w, 0) : cairo_pattern_create_linear(0, 0, 0, h);
    // From 60% of dark graphite to graphite.
    cairo_pattern_add_color_stop_rgb(p, 0, kGraphiteDark.r * 0.6, kGraphiteDark.g * 0.6, kGraphiteDark.b * 0.6);
    cairo_pattern_add_color_stop_rgb(p, 1, kGraphite.r, kGraphite.g, kGraphite.b);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
}

void ThumbPart(Canvas& c, const ImageSpec& s)
{
    cairo_t* cr = c.cr();
    double w = c.Width(), h = c.Height();
    // For thumbend the flag follows dir, up or down. For thumbbody and gripper it is set when the
    // piece is wider than it is tall, and the gradient then runs across the width.
    bool vertical = s.kind == "thumbend" ? (s.Param("dir") == "up" || s.Param("dir") == "down") : w > h;
    cairo_pattern_t* p = vertical ? cairo_pattern_create_linear(0, 0, w, 0) : cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(p, 0, kSilverLight.r, kSilverLight.g, kSilverLight.b);
    cairo_pattern_add_color_stop_rgb(p, 1, kSilverDark.r, kSilverDark.g, kSilverDark.b);
    if (s.kind == "thumbend") {
        std::string dir = s.Param("dir");
        // A rounded cap: the body continues on the side that meets it.
        double r = 4;
        // The rounded rectangle overhangs the side named opposite dir by r, so only the far
        // corners show rounded and the side that meets the body stays square. E.g. up spans y 1 to
        // h + r + 1.
        if (dir == "up")
            c.RoundRect(1, 1, w - 2, h + r, r);
        else if (dir == "down")
            c.RoundRect(1, -r - 1, w - 2, h + r, r);
        else if (dir == "left")
            c.RoundRect(1, 1, w + r, h - 2, r);
        else
            c.RoundRect(-r - 1, 1, w + r, h - 2, r);
    } else if (vertical) {
        // The body is inset one pixel on its two long sides.
        cairo_rectangle(cr, 1, 0, w - 2, h);
    } else {
        cairo_rectangle(cr, 0, 1, w, h - 2);
    }
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // Three 1-pixel ridges, 2 pixels apart across the middle and inset 4 at each end. They run
    // across the width when vertical is set.
    if (s.kind == "gripper") {
        c.SetColour(WithAlpha(kInk, 0.6));
        for (int i = -1; i <= 1; ++i) {
            if (vertical)
                cairo_rectangle(cr, 4, std::floor(h / 2) + i * 2, w - 8, 1);
            else
                cairo_rectangle(cr, std::floor(w / 2) + i * 2, 4, 1, h - 8);
        }
        cairo_fill(cr);
    }
}

} // namespace

// Looks up the painter for the entry's kind and draws with it. Several kinds share one painter,
// which then branches on kind. The map is built once, on the first call.
void DrawImage(Canvas& canvas, const ImageSpec& entry)
{
    using Painter = std::function<void(Canvas&, const ImageSpec&)>;
    static const std::map<std::string, Painter> painters = {
        {"window", Window},          {"logo", Logo},
        {"workarea", WorkArea},      {"well", Well},
        {"vline", Line},             {"hline", Line},
        {"title", Title},            {"button", Button},
        {"presetframe", PresetFrame}, {"icon", Icon},
        {"checkbox", CheckBox},      {"radio", Radio},
        {"knob", Knob},              {"knobshadow", KnobShadow},
        {"knobhighlight", KnobHighlight}, {"thumb", Thumb},
        {"valuewell", ValueWell},    {"topwindow", TopWindow},
        {"topgradient", TopGradient}, {"topmask", TopMask},
        {"bubbles", Bubbles},        {"creditlogo", CreditLogo},
        {"seemore", SeeMore},        {"spectrobase", SpectroBase},
        {"spectroexample", SpectroBase}, {"spectrodata", SpectroData},
        {"spectrokey", SpectroKey},  {"overlaybutton", OverlayButton},
        {"meter", Meter},            {"lamp", Lamp},
        {"camera", Camera},          {"timer", Timer},
        {"lock", Lock},              {"sliderbase", SliderBase},
        {"sliderhighlight", SliderHighlight}, {"positions", Positions},
        {"wavebackground", WaveBackground}, {"waveexample", WaveBackground},
        {"wavehighlight", WaveHighlight}, {"wavescale", WaveScale},
        {"wavewell", WaveWell},      {"tab", Tab},
        {"colorfield", ColourField}, {"arrow", Arrow},
        {"track", Track},            {"thumbbody", ThumbPart},
        {"gripper", ThumbPart},      {"thumbend", ThumbPart},
    };
    auto it = painters.find(entry.kind);
    // An unknown kind throws, naming the spec's file and the kind.
    if (it == painters.end())
        throw std::runtime_error(entry.file + ": unknown kind '" + entry.kind + "'");
    it->second(canvas, entry);
}

} // namespace skingen
