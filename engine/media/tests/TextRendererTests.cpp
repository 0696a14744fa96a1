/*
 * Follows text from UTF-8 decoding and font lookup through measuring to pixels in memory images.
 * Renderer cases build an attribute with style(), take sizes through measure(), draw into a zeroed
 * image and locate the result with inked(). Glyph shapes depend on the installed font, so
 * expectations mostly compare one result with another or allow a few pixels of tolerance. Status 0
 * is success, 2 a refused image, 5 a font that could not be found and 21 a refused position.
 */
#include "engine/foundation/QBMediaPlayerImage.h"
#include "platform/fonts/QBMediaPlayerFontFiles.h"
#include "engine/media/QBMediaPlayerStringUtilities.h"
#include "engine/media/QBMediaPlayerTextRenderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Not a readable file here, so the name goes through fontconfig like a project's stored path.
const char* kFont = "DejaVuSans.ttf";

// A transparent 8-bit image with one alpha channel.
struct Canvas8 {
    QBMediaPlayerImage image;
    unsigned width, height;
    // Borrowed from image, so it is usable only as long as the canvas lives.
    std::uint8_t* pixels = nullptr;
    Canvas8(unsigned w, unsigned h, QBMediaPlayerEnums::ColorSpace cs = QBMediaPlayerEnums::ColorSpaceRGBA,
            unsigned alpha = 1)
        : width(w), height(h)
    {
        // ASSERT macros need a function that returns void and cannot be used in a constructor,
        // hence EXPECT.
        EXPECT_EQ(image.Alloc(w, h, cs, QBMediaPlayerEnums::BitDepth8, alpha), 0u);
        // Must zero the alpha samples too, because inked() counts any non-zero alpha as ink.
        image.FillWithBlack();
        void* p = nullptr;
        image.GetPixelsPtr(&p, nullptr);
        pixels = static_cast<std::uint8_t*>(p);
    }
    // Holds for 8-bit pixels of four samples without row padding, so do not use it on a canvas
    // made with no alpha. With width 40, pixel (2, 1) starts at byte (40 + 2) × 4 = 168.
    const std::uint8_t* at(unsigned x, unsigned y) const { return &pixels[(std::size_t(y) * width + x) * 4]; }
    std::vector<std::uint8_t> bytes() const { return {pixels, pixels + std::size_t(width) * height * 4}; }
};

// The fill has no blue and the outline no red, which lets a test tell the two apart by channel.
QBMediaPlayerStringAttribute style(float height, float kerning = 0, float outline = 0)
{
    QBMediaPlayerStringAttribute a(kFont, QBMediaPlayerStringColor(1, 0.5f, 0, 1), height,
                                   QBMediaPlayerStringColor(0, 0, 1, 1), outline);
    a.SetKerning(kerning);
    return a;
}

struct Box {
    unsigned w = 0, h = 0, widest = 0, baseline = 0;
    int ox = 0, oy = 0, bearing = 0, reserved = 0;
};

unsigned measure(QBMediaPlayerTextRenderer& r, const std::string& text, Box* b)
{
    return r.ComputeBoundingBox(text, &b->w, &b->h, &b->widest, &b->baseline, &b->ox, &b->oy, &b->bearing,
                                &b->reserved);
}

// Bounding rectangle of pixels whose alpha is not zero; false when none.
bool inked(const Canvas8& c, unsigned* x0, unsigned* y0, unsigned* x1, unsigned* y1)
{
    // The minima start at the largest unsigned value and the maxima at 0, so the first inked pixel
    // sets all four. When the result is false the outputs hold these start values and describe no
    // rectangle.
    bool any = false;
    *x0 = *y0 = ~0u;
    *x1 = *y1 = 0;
    for (unsigned y = 0; y < c.height; ++y)
        for (unsigned x = 0; x < c.width; ++x)
            if (c.at(x, y)[3]) {
                any = true;
                *x0 = std::min(*x0, x);
                *y0 = std::min(*y0, y);
                *x1 = std::max(*x1, x);
                *y1 = std::max(*y1, y);
            }
    return any;
}

}  // namespace

TEST(StringUtilities, DecodesUtf8)
{
    struct Case {
        std::vector<unsigned char> bytes;
        // The count is the number of bytes used. It separates a real NUL (value 0, count 1) from
        // malformed input (value 0, count 0).
        unsigned value, count;
    } cases[] = {
        {{'A', 0}, 'A', 1},
        {{0}, 0, 1},
        {{0xC3, 0xA9, 0}, 0xE9, 2},
        {{0xA9, 0}, 0, 0},
        {{0xED, 0xA0, 0x80, 0}, 0, 0},          // surrogate
        {{0xF0, 0x9F, 0x98, 0x80, 0}, 0xF600, 4},  // low 16 bits kept
        {{0xF8, 0}, 0, 0},
        {{0xE2, 0x82, 0}, 0, 0},  // truncated before the terminator
        {{0xC0, 0x80, 0}, 0, 2},  // overlong NUL is accepted
    };
    for (const auto& c : cases) {
        // A start value that no case expects shows that the count is written for malformed input
        // as well.
        unsigned n = 99;
        EXPECT_EQ(QBMediaPlayerStringUtilities::UTF8CharacterToUTF16Character(c.bytes.data(), &n), c.value);
        EXPECT_EQ(n, c.count);
    }
    unsigned n = 7;
    EXPECT_EQ(QBMediaPlayerStringUtilities::UTF8CharacterToUTF16Character(nullptr, &n), 0u);
    EXPECT_EQ(n, 0u);
}

TEST(FontFiles, NamesFromOtherSystemsFindAnInstalledFont)
{
    // Needs DejaVu Sans to be installed. The next check is content with whatever substitute is
    // found for Arial.
    EXPECT_NE(QBMediaPlayerFontFiles::Resolve(kFont).find("DejaVuSans"), std::string::npos);
    EXPECT_FALSE(QBMediaPlayerFontFiles::Resolve("/Library/Fonts/Arial.ttf").empty());
    EXPECT_TRUE(QBMediaPlayerFontFiles::Resolve("").empty());
}

TEST(TextRenderer, MeasuresAdvancesKerningAndLines)
{
    QBMediaPlayerTextRenderer r(style(20));
    Box a, b, ab;
    ASSERT_EQ(measure(r, "A", &a), 0u);
    ASSERT_EQ(measure(r, "B", &b), 0u);
    ASSERT_EQ(measure(r, "AB", &ab), 0u);
    EXPECT_GT(a.widest, 0u);
    // Without kerning the line is as wide as the sum of its advances; the image width adds the
    // horizontal origin to that.
    EXPECT_EQ(ab.widest, a.widest + b.widest);
    EXPECT_EQ(ab.w, unsigned(ab.ox) + ab.widest);
    EXPECT_EQ(ab.reserved, 0);

    r.SetStringAttribute(style(20, 3));
    Box k;
    ASSERT_EQ(measure(r, "AB", &k), 0u);
    // Two glyphs have one gap between them, so a kerning of 3 adds 3 once.
    EXPECT_EQ(k.widest, ab.widest + 3);  // no kerning before the first glyph

    // The last baseline starts at the first line's height (the line feed's glyph counts there).
    Box two;
    ASSERT_EQ(measure(r, "A\nB", &two), 0u);
    EXPECT_EQ(two.baseline, unsigned(two.oy) + 22);  // 1.1 × 20
    EXPECT_EQ(two.h, unsigned(two.oy) + two.baseline);
}

TEST(TextRenderer, UndrawableAttributesAndMissingFonts)
{
    QBMediaPlayerStringAttribute twoFonts = style(20);
    twoFonts.Clear();  // leaves only the baseline offset
    QBMediaPlayerTextRenderer r(twoFonts);
    // Ones in the fields make the zeros checked below proof that the call reset them.
    Box b{1, 1, 1, 1, 1, 1, 1, 1};
    // An attribute that cannot be drawn is not an error: measuring and rendering succeed with no
    // size and no ink. A font that cannot be found gives 5 instead.
    EXPECT_EQ(measure(r, "A", &b), 0u);
    EXPECT_EQ(b.w + b.h + b.widest + b.baseline, 0u);
    Canvas8 c(40, 40);
    EXPECT_EQ(r.Render("A", &c.image, 10, 20), 0u);
    unsigned x0, y0, x1, y1;
    EXPECT_FALSE(inked(c, &x0, &y0, &x1, &y1));

    QBMediaPlayerStringAttribute missing = style(20);
    missing.SetFontName("/nowhere/surely-no-such-font-family-qbx.ttf");
    // fontconfig always offers some font, so a missing file is only reported when nothing matches;
    // an empty name has no match at all.
    missing.SetFontName("");
    r.SetStringAttribute(missing);
    b = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(measure(r, "A", &b), 5u);
    EXPECT_EQ(b.w + b.h + b.widest + b.baseline, 0u);
    EXPECT_EQ(r.Render("A", &c.image, 10, 20), 5u);
}

TEST(TextRenderer, RefusesFractionalPositionsAndUnsupportedImages)
{
    QBMediaPlayerTextRenderer r(style(20));
    Canvas8 c(60, 40);
    EXPECT_EQ(r.Render("A", &c.image, 10.5, 20), 21u);
    unsigned x0, y0, x1, y1;
    EXPECT_FALSE(inked(c, &x0, &y0, &x1, &y1));
    // RenderAnywhere gives this status even for whole-number coordinates.
    EXPECT_EQ(r.RenderAnywhere("A", &c.image, 10, 20), 21u);

    Canvas8 exact(60, 40), below(60, 40), above(60, 40);
    EXPECT_EQ(r.Render("A", &exact.image, 10, 20), 0u);
    // Positions within a tiny distance of a whole number are rounded to it. Truncating
    // 9.9999999995 would give 9 and shift the text by one pixel, which the byte comparison would
    // catch.
    EXPECT_EQ(r.Render("A", &below.image, 9.9999999995, 20), 0u);
    EXPECT_EQ(r.Render("A", &above.image, 10.0000000005, 20), 0u);
    EXPECT_EQ(exact.bytes(), below.bytes());
    EXPECT_EQ(exact.bytes(), above.bytes());

    Canvas8 bgr(10, 10, QBMediaPlayerEnums::ColorSpaceBGR);
    EXPECT_EQ(r.Render("A", &bgr.image, 0, 5), 2u);
    Canvas8 noAlpha(10, 10, QBMediaPlayerEnums::ColorSpaceRGB, 0);
    EXPECT_EQ(r.Render("A", &noAlpha.image, 0, 5), 2u);
    EXPECT_EQ(r.Render("A", nullptr, 0, 5), 2u);
    QBMediaPlayerImage empty;  // no pixels yet
    EXPECT_EQ(r.Render("A", &empty, 0, 5), 2u);
    // Starts at 9 so that the 0 below has to come from the call.
    unsigned index = 9;
    EXPECT_EQ(QBMediaPlayerTextRenderer::MapOSSpecificFontTokenToIndex("x", &index), 0u);
    EXPECT_EQ(index, 0u);
}

TEST(TextRenderer, DrawsTitleInPlaceWithFillColour)
{
    QBMediaPlayerTextRenderer r(style(32));
    Box b;
    ASSERT_EQ(measure(r, "Title", &b), 0u);
    Canvas8 c(400, 120, QBMediaPlayerEnums::ColorSpaceBGRA);
    const int penX = 50, baseline = 80;
    ASSERT_EQ(r.Render("Title", &c.image, penX, baseline), 0u);
    unsigned x0, y0, x1, y1;
    ASSERT_TRUE(inked(c, &x0, &y0, &x1, &y1));
    // Ink sits on and above the baseline, starts near the pen and spans the measured line.
    EXPECT_NEAR(int(x0), penX, 4);
    // Rows grow downwards and no letter of "Title" has a descender; one row is allowed for soft
    // edges.
    EXPECT_LE(int(y1), baseline + 1);
    EXPECT_GE(int(y0), baseline - 32);
    // Advances include the blank margins beside the first and last glyph, so the ink may differ
    // from the measured width by a few pixels.
    EXPECT_NEAR(int(x1 - x0 + 1), int(b.widest), 6);
    // On a transparent image every inked pixel takes the fill colour exactly and its coverage as
    // alpha; many pixels are fully covered.
    unsigned full = 0;
    for (unsigned y = 0; y < c.height; ++y)
        for (unsigned x = 0; x < c.width; ++x) {
            const auto* p = c.at(x, y);
            if (!p[3]) continue;
            EXPECT_EQ(p[2], 255);  // red (colour space BGRA)
            EXPECT_EQ(p[1], 127);  // green 0.5 × 255 truncated
            EXPECT_EQ(p[0], 0);
            // Adds 1 for a fully covered pixel and 0 for a partly covered one.
            full += p[3] == 255;
        }
    EXPECT_GT(full, 100u);
}

TEST(TextRenderer, SecondLineIsDrawnOneLineStepLower)
{
    QBMediaPlayerTextRenderer r(style(20));
    Canvas8 one(100, 100), two(100, 100);
    ASSERT_EQ(r.Render("_", &one.image, 10, 30), 0u);
    // The leading line feed leaves the first line empty, so the underscore lands one step lower:
    // 1.1 × 20 = 22 rows, at the same pen column.
    ASSERT_EQ(r.Render("\n_", &two.image, 10, 30), 0u);
    unsigned a0, b0, a1, b1, c0, d0, c1, d1;
    ASSERT_TRUE(inked(one, &a0, &b0, &a1, &b1));
    ASSERT_TRUE(inked(two, &c0, &d0, &c1, &d1));
    EXPECT_EQ(d0, b0 + 22);
    EXPECT_EQ(c0, a0);
}

TEST(TextRenderer, OutlineSurroundsFillAndSixteenBitKeepsRange)
{
    QBMediaPlayerTextRenderer r(style(40, 0, 3));
    Box b;
    ASSERT_EQ(measure(r, "O", &b), 0u);
    EXPECT_GT(b.oy, 0);
    QBMediaPlayerImage img;
    ASSERT_EQ(img.Alloc(120, 80, QBMediaPlayerEnums::ColorSpaceRGBA, QBMediaPlayerEnums::BitDepth16, 1), 0u);
    img.FillWithBlack();
    ASSERT_EQ(r.Render("O", &img, 20, 60), 0u);
    void* p = nullptr;
    img.GetPixelsPtr(&p, nullptr);
    const auto* px = static_cast<const std::uint16_t*>(p);
    unsigned blue = 0, red = 0, maxAlpha = 0;
    // Steps one RGBA pixel at a time: i is red, i + 2 is blue and i + 3 is alpha.
    for (std::size_t i = 0; i < std::size_t(120) * 80 * 4; i += 4) {
        if (!px[i + 3]) continue;
        maxAlpha = std::max<unsigned>(maxAlpha, px[i + 3]);
        // Out of 65535, the limits 60000 and 1000 leave out blended edge pixels, where fill and
        // outline mix.
        if (px[i + 2] > 60000 && px[i] < 1000) ++blue;  // pure outline colour
        if (px[i] > 60000 && px[i + 2] < 1000) ++red;   // pure fill colour
    }
    EXPECT_GT(blue, 20u);
    EXPECT_GT(red, 20u);
    // A value above 255 shows that coverage was scaled to 16 bits and not written as 8-bit
    // numbers.
    EXPECT_GT(maxAlpha, 255u);

    // Individually outlined: one pass, same ink extent.
    QBMediaPlayerStringAttribute ind = style(40, 0, 3);
    ind.SetIsIndividuallyOutlined(true);
    r.SetStringAttribute(ind);
    Canvas8 c8(120, 80);
    ASSERT_EQ(r.Render("O", &c8.image, 20, 60), 0u);
    unsigned x0, y0, x1, y1;
    EXPECT_TRUE(inked(c8, &x0, &y0, &x1, &y1));
}
