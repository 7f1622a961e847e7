#include "ZTextLayout.h"

#include "ZFont.h"
#include "ZPrivateFonts.h"
#include "ZString.h"
#include "ZUnicode.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace osmy {

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Typefaces the layouts name, answered by the free faces scripts/setup installs.
struct ZFamilyAlias {
    const char* typeface;
    const char* family;
};
const ZFamilyAlias kAliases[] = {
    {"arial", "Liberation Sans"},
    {"verdana", "DejaVu Sans"},
    {"trebuchet ms", "DejaVu Sans Condensed"},
};

// Pixel faces among the private fonts, drawn so their grid meets whole pixels.
struct ZPixelFace {
    const char* family;   // lower case
    double emPerHeight;   // em size for one pixel of height asked
    double gridPhase;     // how far the face's pixel rows sit below the baseline, in em
    double ascent;        // from a line's top to its baseline, in em
    double lineHeight;    // in em
    double bearing;       // where a glyph's ink starts after its origin, in em
};
// The user-interface stand-in is drawn on an 8-unit em grid: at height 5 one
// face pixel is one screen pixel, its capitals 6 rows, 5 of them above the baseline,
// descenders one row more. Its own metrics (ascent 6.4, line 8.7, one blank column
// before each glyph) would put capitals a row below a line's top and the last column
// of right-aligned text past its box: the small labels' boxes are drawn to whole rows
// and columns, capitals from the box's top row, ink from the box's first column.
const ZPixelFace kPixelFaces[] = {
    {"vosk 5pt", 8.0 / 5.0, 0.075, 6.0 / 8.0, 1.0, 1.0 / 8.0},
};

// Typefaces found only among the module's private fonts.
bool IsPrivateOnly(const std::string& lowerTypeface)
{
    for (const ZPixelFace& face : kPixelFaces)
        if (lowerTypeface == face.family)
            return true;
    return false;
}

// (lower-case family, bold, italic) -> accepted match, or null when refused.
using ZMatchCache = std::map<std::tuple<std::string, bool, bool>, FcPattern*>;

// Made on first use and freed whole by ReleaseCaches: the module's detach calls it, so an
// unloaded module leaves none of it behind. std::mutex ends trivially, so the lock outlives
// static destructors, which may run before the detach.
std::mutex gMatchMutex;
ZMatchCache* gMatches = nullptr;

// The installed face of exactly that family (a reference the caller releases), or null.
FcPattern* MatchInstalled(const std::string& typeface, bool bold, bool italic)
{
    const std::string family = ZTextLayout::MapFamily(typeface);
    auto key = std::make_tuple(Lower(family), bold, italic);
    std::lock_guard<std::mutex> lock(gMatchMutex);
    if (!gMatches)
        gMatches = new ZMatchCache;
    auto found = gMatches->find(key);
    if (found == gMatches->end()) {
        FcPattern* accepted = nullptr;
        FcPattern* pattern = FcPatternCreate();
        if (pattern) {
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
            FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
            FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            FcPattern* match = FcFontMatch(nullptr, pattern, &result);
            FcPatternDestroy(pattern);
            // fontconfig always answers with something; only the family asked counts.
            FcChar8* name = nullptr;
            for (int i = 0; match && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
                if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) {
                    accepted = match;
                    match = nullptr;
                    break;
                }
            }
            if (match)
                FcPatternDestroy(match);
        }
        found = gMatches->emplace(key, accepted).first;
    }
    if (found->second)
        FcPatternReference(found->second);
    return found->second;
}

// Faces that stood in for characters a face lacked, and the characters no installed face has:
// kept between calls (a match per character would cost a fontconfig search each) and freed by
// ReleaseCaches, under gMatchMutex.
std::vector<FcPattern*>* gFallbacks = nullptr;
std::set<char32_t>* gUncovered = nullptr;

bool Covers(FcPattern* pattern, char32_t c)
{
    FcCharSet* charset = nullptr;
    return FcPatternGetCharSet(pattern, FC_CHARSET, 0, &charset) == FcResultMatch && charset &&
           FcCharSetHasChar(charset, static_cast<FcChar32>(c));
}

// An installed face that has the character (a reference the caller releases), or null.
FcPattern* MatchFallback(char32_t c, bool bold, bool italic)
{
    std::lock_guard<std::mutex> lock(gMatchMutex);
    if (!gFallbacks) {
        gFallbacks = new std::vector<FcPattern*>;
        gUncovered = new std::set<char32_t>;
    }
    for (FcPattern* known : *gFallbacks) {
        if (Covers(known, c)) {
            FcPatternReference(known);
            return known;
        }
    }
    if (gUncovered->count(c))
        return nullptr;
    FcPattern* found = nullptr;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* charset = FcCharSetCreate();
    if (pattern && charset && FcCharSetAddChar(charset, static_cast<FcChar32>(c)) &&
        FcPatternAddCharSet(pattern, FC_CHARSET, charset)) {
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        found = FcFontMatch(nullptr, pattern, &result);
        // fontconfig answers with its best face even when no face has the character.
        if (found && !Covers(found, c)) {
            FcPatternDestroy(found);
            found = nullptr;
        }
    }
    if (charset)
        FcCharSetDestroy(charset);
    if (pattern)
        FcPatternDestroy(pattern);
    if (!found) {
        if (gUncovered->size() >= 4096) // arbitrary text cannot grow it without bound
            gUncovered->clear();
        gUncovered->insert(c);
        return nullptr;
    }
    gFallbacks->push_back(found);
    FcPatternReference(found);
    return found;
}

const cairo_user_data_key_t kPrivateFaceKey = {};

void ReleasePrivateFace(void* data)
{
    delete static_cast<boost::shared_ptr<ZPrivateFace>*>(data);
}

void AppendUTF8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsBlank(char32_t c)
{
    return c == U' ' || c == U'\t';
}

std::u32string TrimRight(const std::u32string& text)
{
    std::size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    return text.substr(0, end);
}

} // namespace

std::string ZTextLayout::MapFamily(const std::string& typeface)
{
    const std::string lower = Lower(typeface);
    for (const ZFamilyAlias& alias : kAliases)
        if (lower == alias.typeface)
            return alias.family;
    return typeface;
}

void ZTextLayout::ReleaseCaches()
{
    std::lock_guard<std::mutex> lock(gMatchMutex);
    if (gFallbacks) {
        for (FcPattern* pattern : *gFallbacks)
            FcPatternDestroy(pattern);
        delete gFallbacks;
        delete gUncovered;
        gFallbacks = nullptr;
        gUncovered = nullptr;
    }
    if (!gMatches)
        return;
    for (auto& entry : *gMatches)
        if (entry.second)
            FcPatternDestroy(entry.second);
    delete gMatches;
    gMatches = nullptr;
}

bool ZTextLayout::IsInstalled(const std::string& typeface)
{
    if (typeface.empty() || IsPrivateOnly(Lower(typeface)))
        return false;
    FcPattern* match = MatchInstalled(typeface, false, false);
    if (!match)
        return false;
    FcPatternDestroy(match);
    return true;
}

std::u32string ZTextLayout::ToUTF32(const ZString& text)
{
    std::u32string out = ZUnicode::ToUTF32(text.View());
    // Drawn up to the terminator, as the platform did.
    const std::size_t end = out.find(U'\0');
    if (end != std::u32string::npos)
        out.resize(end);
    return out;
}

ZTextLayout::ZTextLayout(cairo_t* cr, const ZFont& font) : mCr(cr)
{
    if (!cr || font.GetHeight() <= 0)
        return;
    const std::string typeface = font.GetTypeface().ToUTF8String();
    if (typeface.empty())
        return;
    const std::string lower = Lower(typeface);
    double emPerHeight = 1.0;
    const ZPixelFace* pixelFace = nullptr;
    mBold = font.IsBold();
    mItalic = font.IsItalic();

    if (!IsPrivateOnly(lower)) {
        if (FcPattern* match = MatchInstalled(typeface, font.IsBold(), font.IsItalic())) {
            mFace = cairo_ft_font_face_create_for_pattern(match);
            FcPatternDestroy(match);
        }
    }
    if (!mFace) {
        boost::shared_ptr<ZPrivateFontCollection> fonts = ZPrivateFontCollection::Current();
        if (fonts)
            mPrivateFace = fonts->FindFace(typeface, font.IsBold(), font.IsItalic());
        if (!mPrivateFace)
            return;
        mFaceLock = std::unique_lock<std::mutex>(mPrivateFace->GetMutex());
        mFace = cairo_ft_font_face_create_for_ft_face(mPrivateFace->GetFace(), 0);
        // cairo keeps the face past this call; it keeps the private face alive with it.
        if (!cairo_font_face_get_user_data(mFace, &kPrivateFaceKey)) {
            auto* holder = new boost::shared_ptr<ZPrivateFace>(mPrivateFace);
            if (cairo_font_face_set_user_data(mFace, &kPrivateFaceKey, holder, ReleasePrivateFace) !=
                CAIRO_STATUS_SUCCESS)
                delete holder;
        }
        if (font.IsBold() && !mPrivateFace->IsBold())
            cairo_ft_font_face_set_synthesize(mFace, CAIRO_FT_SYNTHESIZE_BOLD);
        for (const ZPixelFace& pixel : kPixelFaces) {
            if (lower == pixel.family) {
                mPixelGrid = true;
                emPerHeight = pixel.emPerHeight;
                mGridPhase = pixel.gridPhase;
                pixelFace = &pixel;
            }
        }
    }
    if (!mFace || cairo_font_face_status(mFace) != CAIRO_STATUS_SUCCESS)
        return;

    mEm = font.GetHeight() * emPerHeight;
    cairo_set_font_face(cr, mFace);
    cairo_set_font_size(cr, mEm);
    cairo_font_options_t* options = cairo_font_options_create();
    // Anti-aliased, grid-fitted text; pixel faces are placed on the grid instead.
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, mPixelGrid ? CAIRO_HINT_STYLE_NONE : CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, mPixelGrid ? CAIRO_HINT_METRICS_OFF : CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);

    cairo_scaled_font_t* scaled = cairo_get_scaled_font(cr);
    if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS)
        return;
    mScaledFont = cairo_scaled_font_reference(scaled);
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(mScaledFont, &extents);
    mAscent = extents.ascent;
    mLineHeight = extents.height;
    if (pixelFace) {
        mAscent = std::round(pixelFace->ascent * mEm);
        mLineHeight = std::round(pixelFace->lineHeight * mEm);
        mBearing = std::round(pixelFace->bearing * mEm);
    }
}

ZTextLayout::~ZTextLayout()
{
    for (const Fallback& fallback : mFallbacks) {
        cairo_scaled_font_destroy(fallback.font);
        FcPatternDestroy(fallback.pattern);
    }
    if (mScaledFont)
        cairo_scaled_font_destroy(mScaledFont);
    if (mFace)
        cairo_font_face_destroy(mFace);
}

const ZTextLayout::Glyph& ZTextLayout::Lookup(char32_t c)
{
    auto found = mGlyphs.find(c);
    if (found != mGlyphs.end())
        return found->second;
    Glyph glyph = GlyphIn(mScaledFont, c == U'\t' ? U' ' : c);
    // A character the face lacks comes from an installed face that has it.
    if (glyph.index == 0 && c >= 0x20 && c != 0x7f) {
        if (cairo_scaled_font_t* fallback = FallbackFor(c)) {
            Glyph other = GlyphIn(fallback, c);
            if (other.index != 0) {
                other.font = fallback;
                glyph = other;
            }
        }
    }
    return mGlyphs.emplace(c, glyph).first->second;
}

ZTextLayout::Glyph ZTextLayout::GlyphIn(cairo_scaled_font_t* font, char32_t c)
{
    Glyph glyph;
    std::string utf8;
    AppendUTF8(utf8, c);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &count,
                                         nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
        count > 0) {
        glyph.index = glyphs[0].index;
        cairo_text_extents_t extents;
        cairo_scaled_font_glyph_extents(font, glyphs, 1, &extents);
        glyph.advance = extents.x_advance;
    }
    if (glyphs)
        cairo_glyph_free(glyphs);
    return glyph;
}

cairo_scaled_font_t* ZTextLayout::FallbackFor(char32_t c)
{
    for (const Fallback& fallback : mFallbacks)
        if (Covers(fallback.pattern, c))
            return fallback.font;
    FcPattern* pattern = MatchFallback(c, mBold, mItalic);
    if (!pattern)
        return nullptr;
    // The same size, transformation and options as the face it stands in for.
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
    cairo_matrix_t size;
    cairo_matrix_t ctm;
    cairo_scaled_font_get_font_matrix(mScaledFont, &size);
    cairo_scaled_font_get_ctm(mScaledFont, &ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_scaled_font_get_font_options(mScaledFont, options);
    cairo_scaled_font_t* font = cairo_scaled_font_create(face, &size, &ctm, options);
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(face);
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(font);
        FcPatternDestroy(pattern);
        return nullptr;
    }
    mFallbacks.push_back(Fallback{pattern, font});
    return font;
}

double ZTextLayout::Advance(char32_t c)
{
    return IsValid() ? Lookup(c).advance : 0.0;
}

double ZTextLayout::Width(const std::u32string& text)
{
    double width = 0;
    for (char32_t c : text)
        width += Advance(c);
    return width;
}

std::u32string ZTextLayout::Ellipsis()
{
    // The face's own ellipsis only: one from another face would not match the text it ends.
    const Glyph& glyph = Lookup(U'\u2026');
    if (glyph.index != 0 && !glyph.font)
        return U"\u2026";
    return U"...";
}

void ZTextLayout::AddLine(std::vector<ZTextLine>& lines, const std::u32string& text, double width, bool ellipsis)
{
    ZTextLine line;
    line.text = TrimRight(text);
    line.width = Width(line.text);
    if (ellipsis && width > 0 && line.width > width) {
        // Cut at a character so that the text and the ellipsis fit.
        const std::u32string mark = Ellipsis();
        const double markWidth = Width(mark);
        std::u32string kept;
        double keptWidth = 0;
        for (char32_t c : line.text) {
            const double advance = Advance(c);
            if (keptWidth + advance + markWidth > width)
                break;
            kept += c;
            keptWidth += advance;
        }
        line.text = TrimRight(kept) + mark;
        line.width = Width(line.text);
    }
    lines.push_back(std::move(line));
}

std::vector<ZTextLine> ZTextLayout::Layout(const std::u32string& text, double width, bool wrap, bool ellipsis)
{
    std::vector<ZTextLine> lines;
    if (!IsValid() || text.empty())
        return lines;
    std::u32string paragraph;
    auto flush = [&]() {
        if (!wrap || width <= 0) {
            AddLine(lines, paragraph, width, ellipsis);
            return;
        }
        std::size_t begin = 0;
        const std::size_t n = paragraph.size();
        if (n == 0) {
            AddLine(lines, paragraph, width, false);
            return;
        }
        while (begin < n) {
            double used = 0;
            std::size_t lastBreak = begin; // index after the last blank run of this line
            std::size_t k = begin;
            for (; k < n; ++k) {
                const char32_t c = paragraph[k];
                if (IsBlank(c)) {
                    lastBreak = k + 1;
                    used += Advance(c);
                    continue;
                }
                const double advance = Advance(c);
                if (used + advance > width && k > begin)
                    break;
                used += advance;
            }
            std::size_t end = k;
            std::size_t next = k;
            if (k < n && lastBreak > begin) {
                end = lastBreak;
                next = lastBreak;
            }
            AddLine(lines, paragraph.substr(begin, end - begin), width, false);
            begin = next;
            while (begin < n && IsBlank(paragraph[begin]))
                ++begin;
        }
    };
    bool open = true; // a line has begun that no line feed has ended
    for (char32_t c : text) {
        if (c == U'\r')
            continue;
        if (c == U'\n') {
            flush();
            paragraph.clear();
            open = false;
            continue;
        }
        paragraph += c;
        open = true;
    }
    // A final line feed ends the last line and opens none ("1\n" is one line high).
    if (open)
        flush();
    return lines;
}

void ZTextLayout::ShowLine(const ZTextLine& line, double x, double baseline, bool underline)
{
    if (!IsValid())
        return;
    // Whole pixels for the origin; a pixel face also lifts its rows onto the pixel grid.
    x = std::round(x);
    baseline = std::round(baseline);
    if (mPixelGrid) {
        const double phase = mGridPhase * mEm;
        baseline -= phase - std::floor(phase);
        x -= mBearing;
    }
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(line.text.size());
    double pen = x;
    cairo_scaled_font_t* runFont = nullptr;
    // Runs of glyphs from one face; a face that stands in for missing characters draws its own.
    auto flush = [&]() {
        if (glyphs.empty())
            return;
        if (runFont) {
            cairo_set_scaled_font(mCr, runFont);
            cairo_show_glyphs(mCr, glyphs.data(), static_cast<int>(glyphs.size()));
            cairo_set_scaled_font(mCr, mScaledFont);
        } else {
            ShowPrimaryGlyphs(glyphs);
        }
        glyphs.clear();
    };
    for (char32_t c : line.text) {
        const Glyph& glyph = Lookup(c);
        if (glyph.font != runFont) {
            flush();
            runFont = glyph.font;
        }
        glyphs.push_back(cairo_glyph_t{glyph.index, pen, baseline});
        pen += glyph.advance;
    }
    flush();
    if (underline && line.width > 0) {
        const double thickness = std::max(1.0, std::round(mEm / 14.0));
        cairo_rectangle(mCr, x, baseline + std::max(1.0, std::round(mEm / 10.0)), line.width, thickness);
        cairo_fill(mCr);
    }
}

void ZTextLayout::ShowPrimaryGlyphs(const std::vector<cairo_glyph_t>& glyphs)
{
    if (!mPixelGrid) {
        cairo_show_glyphs(mCr, glyphs.data(), static_cast<int>(glyphs.size()));
        return;
    }
    // Outlines on whole pixels fill exactly, without hinting's guesses.
    cairo_new_path(mCr);
    cairo_glyph_path(mCr, glyphs.data(), static_cast<int>(glyphs.size()));
    // Glyph contours touch and overlap: nonzero winding, and cairo's
    // unsmoothed rasterizer fills such outlines wrongly, so always smoothed
    // (text is anti-aliased anyway).
    cairo_set_fill_rule(mCr, CAIRO_FILL_RULE_WINDING);
    cairo_set_antialias(mCr, CAIRO_ANTIALIAS_GRAY);
    cairo_fill(mCr);
}

} // namespace osmy
