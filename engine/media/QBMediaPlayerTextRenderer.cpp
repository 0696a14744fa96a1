/*
 * Lays out title text glyph by glyph with FreeType and blends the glyph coverage into an image's
 * samples. Measuring and drawing both take a flat copy of the style, open missing faces on demand,
 * then move a pen through the decoded characters. Drawing and ink bounds share one walk that hands
 * each placed bitmap to a callback, while the bounding box has its own loop and its own
 * arithmetic. The library and faces are kept between calls and fit only the current attribute, so
 * they must be released whenever it changes.
 */
#include "engine/media/QBMediaPlayerTextRenderer.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "platform/fonts/QBMediaPlayerFontFiles.h"
#include "engine/media/QBMediaPlayerStringUtilities.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace QBMediaPlayerStatus;

// The attribute's whole-string values in flat form. The fields have no defaults and hold nothing
// usable until Styled has returned true.
struct QBMediaPlayerTextRenderer::Style {
    float pixelHeight, outlineWidth, kerning, baselineOffset;
    QBMediaPlayerStringColor inner, outline;
    bool individuallyOutlined;
    // Pixels from one baseline to the next: an offset of 1.2 at height 50 gives 60.
    float LineStep() const { return baselineOffset * pixelHeight; }
};

// A glyph bitmap as placed relative to the pen, with the pen's advance after it.
struct QBMediaPlayerTextRenderer::Glyph {
    // Borrowed: it points into the fill face's slot, which the next load on that face overwrites,
    // or into a held outline glyph, which must outlive its use.
    const FT_Bitmap* bitmap = nullptr;
    // left runs right from the pen and top runs up from the baseline, so the first row is drawn at
    // pen y minus top.
    int left = 0, top = 0;
    long advance = 0;
};

namespace {

// The pixels drawn into, as read from the image once per drawing.
struct Canvas {
    void* pixels = nullptr;
    unsigned long long size = 0;
    unsigned width = 0, height = 0;
    QBMediaPlayerEnums::ColorSpace colorSpace = QBMediaPlayerEnums::ColorSpaceNone;
    QBMediaPlayerEnums::BitDepth bitDepth = QBMediaPlayerEnums::BitDepthNone;
    unsigned alphaChannels = 0;
};

// Walks UTF-8 text; stops at the end, a NUL or an undecodable character.
class CharWalk {
public:
    explicit CharWalk(const std::string& text)
        : p_(reinterpret_cast<const unsigned char*>(text.c_str())), end_(p_ + text.size())
    {
    }
    // A false answer ends the whole walk, so text behind a malformed byte is neither measured nor
    // drawn.
    bool Next(unsigned* code)
    {
        if (p_ >= end_) return false;
        unsigned n = 0;
        const unsigned c = QBMediaPlayerStringUtilities::UTF8CharacterToUTF16Character(p_, &n);
        if (c == 0 || n == 0) return false;
        p_ += n;
        *code = c;
        return true;
    }

private:
    const unsigned char* p_;
    const unsigned char* end_;
};

// Draw reads one coverage byte from 0 to 255 per pixel, so bitmaps in another format must be kept
// from it.
bool greyBitmap(const FT_Bitmap& b) { return b.pixel_mode == FT_PIXEL_MODE_GRAY && b.num_grays == 256; }

// Datum positions of red, green, blue and alpha inside a pixel of the supported colour spaces.
struct Layout {
    int r, g, b, a;
};

// For ARGB the result {1, 2, 3, 0} puts red in the second datum and alpha in the first. Other
// colour spaces answer false and leave the layout unset.
bool layoutOf(QBMediaPlayerEnums::ColorSpace cs, Layout* l)
{
    switch (cs) {
    case QBMediaPlayerEnums::ColorSpaceRGBA: *l = {0, 1, 2, 3}; return true;
    case QBMediaPlayerEnums::ColorSpaceARGB: *l = {1, 2, 3, 0}; return true;
    case QBMediaPlayerEnums::ColorSpaceBGRA: *l = {2, 1, 0, 3}; return true;
    case QBMediaPlayerEnums::ColorSpaceABGR: *l = {3, 2, 1, 0}; return true;
    default: return false;
    }
}

// The largest sample value also selects the storage: 255 means one byte per sample, and the larger
// values mean 16-bit samples.
bool fullScale(QBMediaPlayerEnums::BitDepth bd, unsigned* m)
{
    switch (bd) {
    case QBMediaPlayerEnums::BitDepth8: *m = 255; return true;
    case QBMediaPlayerEnums::BitDepth10: *m = 1023; return true;
    case QBMediaPlayerEnums::BitDepth12: *m = 4095; return true;
    case QBMediaPlayerEnums::BitDepth13: *m = 8191; return true;
    case QBMediaPlayerEnums::BitDepth16: *m = 65535; return true;
    default: return false;
    }
}

class Painter {
public:
    Painter(const Canvas& c, Layout l, unsigned m) : c_(c), l_(l), m_(m) {}

    // x0 and y0 are the bitmap's top-left pixel and may lie off the canvas. Rows and columns
    // before the edge are skipped one by one, and those past the far edge end the loop.
    void Draw(const FT_Bitmap& bmp, int x0, int y0, const QBMediaPlayerStringColor& color, bool outline)
    {
        const double rgb[3] = {color.red, color.green, color.blue};
        for (unsigned row = 0; row < bmp.rows; ++row) {
            const long y = long(y0) + row;
            if (y < 0) continue;
            if (y >= long(c_.height)) break;
            const unsigned char* src = bmp.buffer + long(row) * bmp.pitch;
            for (unsigned col = 0; col < bmp.width; ++col) {
                const long x = long(x0) + col;
                if (x < 0) continue;
                if (x >= long(c_.width)) break;
                const unsigned cov = src[col];
                // Without this skip, an empty spot of the bitmap would still overwrite the colour
                // of a fully transparent pixel.
                if (cov == 0) continue;
                Blend(std::size_t(y) * c_.width + std::size_t(x), cov, rgb, outline);
            }
        }
    }

private:
    unsigned Get(std::size_t i) const
    {
        return m_ == 255 ? static_cast<const std::uint8_t*>(c_.pixels)[i]
                         : static_cast<const std::uint16_t*>(c_.pixels)[i];
    }
    void Put(std::size_t i, unsigned v)
    {
        if (m_ == 255)
            static_cast<std::uint8_t*>(c_.pixels)[i] = std::uint8_t(v);
        else
            static_cast<std::uint16_t*>(c_.pixels)[i] = std::uint16_t(v);
    }
    void Blend(std::size_t pixel, unsigned cov, const double rgb[3], bool outline)
    {
        const std::size_t base = pixel * 4;
        // Coverage is stretched to the sample range: 128 becomes 513 at 10 bits and stays 128 at 8
        // bits.
        const unsigned s = m_ == 255 ? cov : unsigned(cov * (double(m_) / 255.0));
        const int pos[3] = {l_.r, l_.g, l_.b};
        const unsigned a = Get(base + l_.a);
        // A transparent pixel has no colour worth mixing, so it takes the text colour at full
        // strength and the coverage goes into alpha alone. Mixing with the hidden colour would
        // darken or tint soft edges.
        if (a == 0) {
            for (int k = 0; k < 3; ++k) Put(base + pos[k], unsigned(rgb[k] * m_));
            Put(base + l_.a, s);
            return;
        }
        // For an outline t is the weight of the old colour: alpha 255 under coverage 85 keeps 0.75
        // of it. For a fill t is the weight of the new colour, so full coverage replaces the old
        // one. The alpha is above 0 here, which keeps the division defined.
        double t = outline ? double(a) / (double(a) + s) : double(s) / m_;
        t = std::clamp(t, 0.0, 1.0);
        for (int k = 0; k < 3; ++k) {
            const double old = Get(base + pos[k]);
            const double v = outline ? old * t + rgb[k] * (1.0 - t) * m_ : rgb[k] * t * m_ + old * (1.0 - t);
            Put(base + pos[k], unsigned(std::clamp(v, 0.0, double(m_))));
        }
        // Alpha can only rise, so a glyph's soft edge does not thin out what is already drawn
        // beneath it.
        Put(base + l_.a, std::max(a, s));
    }

    // Held by reference, so the canvas must outlive the painter.
    const Canvas& c_;
    Layout l_;
    unsigned m_;
};

// Owns one stroker and one glyph object for the duration of an outlined character.
struct StrokedGlyph {
    FT_Stroker stroker = nullptr;
    FT_Glyph glyph = nullptr;
    // Covers the early returns of OutlineGlyph. A glyph passed on to the caller has been set to
    // null by then and is left alone.
    ~StrokedGlyph()
    {
        if (glyph) FT_Done_Glyph(glyph);
        if (stroker) FT_Stroker_Done(stroker);
    }
};

}  // namespace

QBMediaPlayerTextRenderer::QBMediaPlayerTextRenderer() = default;

// No font is opened here; the first measurement or drawing does that through Load.
QBMediaPlayerTextRenderer::QBMediaPlayerTextRenderer(const QBMediaPlayerStringAttribute& attribute)
    : attribute_(attribute)
{
}

QBMediaPlayerTextRenderer::~QBMediaPlayerTextRenderer() { Release(); }

// Faces belong to the library and must be closed before it. The nulls let Load start afresh and
// make a second call harmless.
void QBMediaPlayerTextRenderer::Release()
{
    if (outlineFace_) FT_Done_Face(outlineFace_);
    if (fillFace_) FT_Done_Face(fillFace_);
    if (library_) FT_Done_FreeType(library_);
    outlineFace_ = nullptr;
    fillFace_ = nullptr;
    library_ = nullptr;
}

// False means there is nothing to draw, which callers other than Load treat as success. The
// getters' results are not checked because IsDrawable has already established that the needed
// entries exist.
bool QBMediaPlayerTextRenderer::Styled(Style* s) const
{
    if (!attribute_.IsDrawable()) return false;
    attribute_.GetPixelHeight(&s->pixelHeight);
    attribute_.GetPixelWidthOutline(&s->outlineWidth);
    attribute_.GetKerning(&s->kerning);
    attribute_.GetBaselineOffset(&s->baselineOffset);
    attribute_.GetInnerColor(&s->inner);
    attribute_.GetOutlineColor(&s->outline);
    attribute_.GetIsIndividuallyOutlined(&s->individuallyOutlined);
    return true;
}

// Opens only what is still missing, so repeated calls are cheap and a call after a failure resumes
// where the last one stopped. It does not notice a changed font or size; SetStringAttribute
// handles that by releasing first.
unsigned QBMediaPlayerTextRenderer::Load()
{
    Style style;
    if (!Styled(&style)) return Failed;
    if (!library_ && FT_Init_FreeType(&library_) != 0) {
        library_ = nullptr;
        return Failed;
    }
    std::string name;
    attribute_.GetFontName(&name);
    auto open = [&](FT_Face* face) -> unsigned {
        const std::string path = QBMediaPlayerFontFiles::Resolve(name);
        if (path.empty() || FT_New_Face(library_, path.c_str(), 0, face) != 0) {
            *face = nullptr;
            return Failed;
        }
        // Rounds to the nearest pixel: 47.6 becomes 48. A NaN or a value outside the range becomes
        // 0, because converting it to an unsigned integer would be undefined.
        const double h = double(style.pixelHeight) + 0.5;
        const FT_UInt pixels = h > 0 && h < 65536 ? FT_UInt(h) : 0;
        if (FT_Set_Pixel_Sizes(*face, 0, pixels) != 0) {
            // A face without its size must not stay behind, since a non-null pointer counts as
            // ready on the next call.
            FT_Done_Face(*face);
            *face = nullptr;
            return Failed;
        }
        return Success;
    };
    if (!fillFace_)
        if (unsigned s = open(&fillFace_); s != Success) return s;
    // Outlines get a face of their own, so loading a character for one purpose leaves the other's
    // glyph slot intact.
    if (style.outlineWidth > 0 && !outlineFace_)
        if (unsigned s = open(&outlineFace_); s != Success) return s;
    return Success;
}

unsigned QBMediaPlayerTextRenderer::SetStringAttribute(const QBMediaPlayerStringAttribute& attribute)
{
    attribute_ = attribute;
    // Load keeps any face it finds, so faces opened for the previous font and size have to go
    // first.
    Release();
    if (attribute_.IsDrawable() && Load() != Success) Release();
    return Success;
}

// Loads and renders in one step into the fill face's slot. On false the caller skips the
// character.
bool QBMediaPlayerTextRenderer::FillGlyph(unsigned code, Glyph* g)
{
    if (FT_Load_Char(fillFace_, code, FT_LOAD_RENDER) != 0) return false;
    const FT_GlyphSlot slot = fillFace_->glyph;
    g->bitmap = &slot->bitmap;
    g->left = slot->bitmap_left;
    g->top = slot->bitmap_top;
    // Advances come in 64ths of a pixel, and the fraction is dropped: 1312 is 20.5 pixels and
    // gives 20.
    g->advance = slot->advance.x >> 6;
    return true;
}

// Copies the unrendered glyph out of its slot, grows it with the stroker and renders the result.
// On success the caller owns *held and must free it after using the bitmap; on failure *held is
// untouched.
bool QBMediaPlayerTextRenderer::OutlineGlyph(unsigned code, const Style& style, Glyph* g, FT_Glyph* held)
{
    StrokedGlyph sg;
    if (FT_Stroker_New(library_, &sg.stroker) != 0) return false;
    // The stroker's radius is also in 64ths of a pixel, so a width of 2.5 is passed as 160.
    FT_Stroker_Set(sg.stroker, FT_Fixed(style.outlineWidth * 64), FT_STROKER_LINECAP_ROUND,
                   FT_STROKER_LINEJOIN_ROUND, 0);
    if (FT_Load_Char(outlineFace_, code, FT_LOAD_DEFAULT) != 0) return false;
    if (FT_Get_Glyph(outlineFace_->glyph, &sg.glyph) != 0) return false;
    // Only the outer border is kept, which renders as a solid, enlarged letter rather than a ring.
    // The fill therefore has to be painted after it.
    if (FT_Glyph_StrokeBorder(&sg.glyph, sg.stroker, false, true) != 0) return false;
    if (FT_Glyph_To_Bitmap(&sg.glyph, FT_RENDER_MODE_NORMAL, nullptr, true) != 0) return false;
    auto* bg = reinterpret_cast<FT_BitmapGlyph>(sg.glyph);
    g->bitmap = &bg->bitmap;
    g->left = bg->left;
    g->top = bg->top;
    // Taken from the slot, not the stroked copy, so the outline does not widen the letter spacing.
    g->advance = outlineFace_->glyph->advance.x >> 6;
    *held = sg.glyph;  // the caller releases it
    // Keeps the destructor from freeing the glyph just handed over.
    sg.glyph = nullptr;
    return true;
}

// Each output pointer may be null. An attribute that cannot be drawn gives zeros with Success, and
// a failure gives zeros with its status, so partial results don't leak out.
unsigned QBMediaPlayerTextRenderer::ComputeBoundingBox(const std::string& text, unsigned* width, unsigned* height,
                                                       unsigned* widestLine, unsigned* lastBaseline, int* originX,
                                                       int* originY, int* firstLeftBearing, int* reserved)
{
    unsigned out[4] = {0, 0, 0, 0};
    int sout[4] = {0, 0, 0, 0};
    Style style;
    unsigned status = Success;
    if (Styled(&style)) {
        status = Load();
        if (status == Success) status = Measure(text, style, out, sout);
        if (status != Success) {
            std::fill(out, out + 4, 0u);
            std::fill(sout, sout + 4, 0);
        }
    }
    if (width) *width = out[0];
    if (height) *height = out[1];
    if (widestLine) *widestLine = out[2];
    if (lastBaseline) *lastBaseline = out[3];
    if (originX) *originX = sout[0];
    if (originY) *originY = sout[1];
    if (firstLeftBearing) *firstLeftBearing = sout[2];
    if (reserved) *reserved = sout[3];
    return status;
}

unsigned QBMediaPlayerTextRenderer::Measure(const std::string& text, const Style& style, unsigned out[4],
                                            int sout[4])
{
    // Example without outline: two glyphs 20 rows high, the first 10 wide with advance 12, the
    // second with advance 14, kerning 1. The line is 12, then 27; the width is 10 + 27 = 37 and
    // the height 20 + 20 = 40.
    const bool outlined = style.outlineWidth > 0;
    long firstHeight = 0;  // L (fill) or T (outline)
    long firstRows = 0;    // R (outline only)
    long baseline = 0;
    long widest = 0, line = 0;
    long originX = 0, bearing = 0;
    bool anyGlyph = false, firstLine = true, lineStarted = false;

    auto endLine = [&] { widest = std::max(widest, line); };
    CharWalk walk(text);
    unsigned code;
    while (walk.Next(&code)) {
        Glyph g;
        FT_Glyph held = nullptr;
        // A character that cannot be loaded adds nothing to the measurement, and a newline is no
        // exception.
        if (outlined ? !OutlineGlyph(code, style, &g, &held) : !FillGlyph(code, &g)) continue;
        const long rows = long(g.bitmap->rows);
        const long bmpWidth = long(g.bitmap->width);
        if (!anyGlyph) {
            anyGlyph = true;
            originX = bmpWidth;
            if (outlined) {
                firstHeight = g.top;
                firstRows = rows;
                bearing = g.left;
            } else {
                firstHeight = rows;
            }
        } else if (firstLine) {
            // With an outline the glyph reaching highest above the baseline wins, and its row
            // count travels with it, even if another glyph has more rows.
            if (outlined && g.top > firstHeight) {
                firstHeight = g.top;
                firstRows = rows;
            } else if (!outlined && rows > firstHeight) {
                firstHeight = rows;
            }
        }
        // The newline has already been loaded as a glyph above, so it can count towards the first
        // line's height before it ends the line.
        if (code == 0x0A) {
            endLine();
            if (firstLine) baseline = outlined ? firstRows : firstHeight;
            firstLine = false;
            // The fraction is dropped at each line: from 20 with a step of 40.6 the baseline goes
            // to 60, then 100.
            baseline = long(double(baseline) + double(style.LineStep()));
            line = 0;
            lineStarted = false;
        } else if (!lineStarted) {
            // The first glyph of a line takes no kerning, and with an outline it counts by its
            // bitmap width instead of its advance.
            line = outlined ? bmpWidth : g.advance;
            lineStarted = true;
        } else {
            line = long(double(line) + double(g.advance) + double(style.kerning));
        }
        if (held) FT_Done_Glyph(held);
    }
    endLine();
    // Text without a newline never set the baseline in the loop.
    if (firstLine) baseline = outlined ? firstRows : firstHeight;
    // Negative kerning or line steps can push a sum below zero, which would wrap to a huge
    // unsigned value.
    auto u = [](long v) { return v < 0 ? 0u : unsigned(v); };
    out[0] = u(originX + widest);
    out[1] = u(firstHeight + baseline);
    out[2] = u(widest);
    out[3] = u(baseline);
    sout[0] = int(originX);
    sout[1] = int(firstHeight);
    sout[2] = int(bearing);
    sout[3] = 0;
    return Success;
}

unsigned QBMediaPlayerTextRenderer::Render(const std::string& text, QBMediaPlayerImage* image, double x,
                                           double y)
{
    const double rx = std::round(x), ry = std::round(y);
    // The negated comparisons also catch NaN and infinity, whose differences are NaN. So 10.5 is
    // Unsupported, while a whole number too large for int is a BadArgument below.
    if (!(std::fabs(x - rx) <= 1e-9) || !(std::fabs(y - ry) <= 1e-9)) return Unsupported;
    if (rx < -2147483648.0 || rx > 2147483647.0 || ry < -2147483648.0 || ry > 2147483647.0) return BadArgument;
    return RenderOnPixelBoundaries(text, image, int(rx), int(ry));
}

unsigned QBMediaPlayerTextRenderer::RenderAnywhere(const std::string&, QBMediaPlayerImage*, double, double)
{
    return Unsupported;
}

unsigned QBMediaPlayerTextRenderer::MapOSSpecificFontTokenToIndex(const std::string&, unsigned* index)
{
    if (!index) return BadArgument;
    *index = 0;
    return Success;
}

// Every glyph bitmap of the text in drawing order with its top-left pixel, its colour and
// whether it is an outline: the single walk that drawing and measuring the ink both follow.
template <class Sink>
void QBMediaPlayerTextRenderer::Walk(const std::string& text, const Style& style, int x, int y, Sink&& sink)
{
    // The bitmap passed to the sink is valid only during that call. Fonts must be loaded
    // beforehand.
    const bool outlined = style.outlineWidth > 0;
    // Kerning follows each glyph, and the pen drops back to a whole pixel every time: 100 + 12 +
    // 0.6 gives 112.
    auto advance = [&](long pen, long adv) { return long(double(pen) + double(adv) + double(style.kerning)); };
    auto nextLine = [&](long penY) { return long(double(penY) + double(style.LineStep())); };

    // Outline and fill alternate per character here, so a letter's outline can cover part of the
    // fill before it.
    if (outlined && style.individuallyOutlined) {
        long px = x, py = y;
        CharWalk walk(text);
        unsigned code;
        while (walk.Next(&code)) {
            Glyph og;
            FT_Glyph held = nullptr;
            if (!OutlineGlyph(code, style, &og, &held)) continue;
            if (code == 0x0A) {
                // The newline's own glyph is not drawn but still has to be freed.
                FT_Done_Glyph(held);
                px = x;
                py = nextLine(py);
                continue;
            }
            if (greyBitmap(*og.bitmap)) sink(*og.bitmap, px + og.left, py - og.top, style.outline, true);
            FT_Done_Glyph(held);
            Glyph fg;
            // Leaving here skips the advance too, so the next character starts at the same pen
            // position.
            if (!FillGlyph(code, &fg) || !greyBitmap(*fg.bitmap)) continue;
            sink(*fg.bitmap, px + fg.left, py - fg.top, style.inner, false);
            px = advance(px, fg.advance);
        }
        return;
    }

    // Lays down the outlines of the whole text first, so that no outline covers a neighbour's
    // fill. Control then falls through to the fill pass.
    if (outlined) {
        long px = x, py = y;
        CharWalk walk(text);
        unsigned code;
        while (walk.Next(&code)) {
            Glyph g;
            FT_Glyph held = nullptr;
            if (!OutlineGlyph(code, style, &g, &held)) continue;
            if (code == 0x0A) {
                px = x;
                py = nextLine(py);
            } else if (greyBitmap(*g.bitmap)) {
                sink(*g.bitmap, px + g.left, py - g.top, style.outline, true);
                px = advance(px, g.advance);
            }
            FT_Done_Glyph(held);
        }
    }
    // The pen starts again at the origin. Both faces have the same font and size, so the fills
    // land inside their outlines.
    long px = x, py = y;
    CharWalk walk(text);
    unsigned code;
    while (walk.Next(&code)) {
        Glyph g;
        if (!FillGlyph(code, &g)) continue;
        if (code == 0x0A) {
            px = x;
            py = nextLine(py);
        } else if (greyBitmap(*g.bitmap)) {
            sink(*g.bitmap, px + g.left, py - g.top, style.inner, false);
            px = advance(px, g.advance);
        }
    }
}

unsigned QBMediaPlayerTextRenderer::RenderOnPixelBoundaries(const std::string& text, QBMediaPlayerImage* image,
                                                            int x, int y, int imageLeft, int imageTop)
{
    if (!image) return BadArgument;
    Canvas canvasStore;
    Canvas* canvas = &canvasStore;
    // A nonzero status from any getter stops the chain.
    if (image->GetWidth(&canvas->width) || image->GetHeight(&canvas->height) ||
        image->GetColorSpace(&canvas->colorSpace) || image->GetBitDepth(&canvas->bitDepth) ||
        image->GetNumAC(&canvas->alphaChannels) || image->GetPixelsPtr(&canvas->pixels, &canvas->size))
        return Failed;
    Layout layout;
    unsigned m;
    if (!layoutOf(canvas->colorSpace, &layout) || !fullScale(canvas->bitDepth, &m)) return BadArgument;
    // The alpha sample sits inside the pixel: an image without exactly one alpha channel cannot
    // take text.
    if (canvas->alphaChannels != 1) return BadArgument;
    const unsigned long long datum = m == 255 ? 1 : 2;
    // Dividing the byte size avoids a product that could overflow: 8294400 bytes at 8 bits and
    // width 1920 give 1080 rows, the most the height may be. The max guards against a zero width.
    if (!canvas->pixels || canvas->size / 4 / datum / std::max(1u, canvas->width) < canvas->height) return Failed;

    Style style;
    // The image is checked before this point, so a bad image is reported even when there is
    // nothing to draw.
    if (!Styled(&style)) return Success;
    if (unsigned s = Load(); s != Success) return s;
    Painter painter(*canvas, layout, m);
    // The pen moves in the whole picture's pixels; only the drawing is shifted onto the image.
    Walk(text, style, x, y, [&](const FT_Bitmap& bmp, long x0, long y0, const QBMediaPlayerStringColor& color,
                                bool outline) {
        // A glyph at row 530 on an image starting at row 540 gets top -10, and Draw clips its
        // first ten rows.
        const long left = x0 - imageLeft, top = y0 - imageTop;
        // A position beyond int would change in the cast and could land on the image.
        if (left < INT32_MIN || left > INT32_MAX || top < INT32_MIN || top > INT32_MAX) return;
        painter.Draw(bmp, int(left), int(top), color, outline);
    });
    return Success;
}

unsigned QBMediaPlayerTextRenderer::InkBounds(const std::string& text, int x, int y, int* left, int* top,
                                              int* right, int* bottom)
{
    // All four edges are required here, unlike the outputs of ComputeBoundingBox.
    if (!left || !top || !right || !bottom) return BadArgument;
    long l = 0, t = 0, r = 0, b = 0;
    Style style;
    if (Styled(&style)) {
        if (unsigned s = Load(); s != Success) return s;
        Walk(text, style, x, y, [&](const FT_Bitmap& bmp, long x0, long y0, const QBMediaPlayerStringColor&, bool) {
            // Blank glyphs such as a space touch no pixels and must not stretch the box.
            if (bmp.width == 0 || bmp.rows == 0) return;
            const long x1 = x0 + long(bmp.width), y1 = y0 + long(bmp.rows);
            // An empty box means no ink so far. The first bitmap replaces it, since merging with
            // the initial zeros would drag the box to the origin. Columns 100 to 112 and then 115
            // to 130 give 100 to 130.
            if (r <= l) {
                l = x0, t = y0, r = x1, b = y1;
            } else {
                l = std::min(l, x0), t = std::min(t, y0), r = std::max(r, x1), b = std::max(b, y1);
            }
        });
    }
    // Edges beyond int stop at its limits instead of wrapping round.
    auto narrow = [](long v) { return int(std::clamp<long>(v, INT32_MIN, INT32_MAX)); };
    *left = narrow(l), *top = narrow(t), *right = narrow(r), *bottom = narrow(b);
    return Success;
}
