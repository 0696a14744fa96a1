// Fonts between QFont and the file, PostScript name and pixel height a title stores. The
// heights are checked against the font files' own 'head' tables, read here by hand; a font
// collection is built from two installed faces.
#include "app/corrections/dialogs/ZVFontUtils.h"

#include "libs/common/testing/TempDir.h"

#include <QFileInfo>

#include <fontconfig/fontconfig.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes readBytes(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

unsigned be16(const Bytes& b, std::size_t at) { return unsigned(b.at(at)) << 8 | b.at(at + 1); }
std::uint32_t be32(const Bytes& b, std::size_t at) { return std::uint32_t(be16(b, at)) << 16 | be16(b, at + 2); }
void putBe32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.at(at + std::size_t(i)) = std::uint8_t(v >> (24 - 8 * i));
}

// Bounding-box height over the em, from the 'head' table of a font starting at `font`.
float headRatio(const Bytes& file, std::size_t font = 0)
{
    const unsigned tables = be16(file, font + 4);
    for (unsigned i = 0; i < tables; ++i) {
        const std::size_t record = font + 12 + 16 * i;
        if (be32(file, record) != 0x68656164) continue;  // 'head'
        const std::size_t head = be32(file, record + 8);
        const auto yMin = std::int16_t(be16(file, head + 38));
        const auto yMax = std::int16_t(be16(file, head + 42));
        return float(yMax - yMin) / float(be16(file, head + 18));
    }
    return 0;
}

// A collection of whole fonts: each copied 4-aligned, its table offsets moved to the copy.
Bytes makeCollection(const std::vector<Bytes>& fonts)
{
    Bytes out(12 + 4 * fonts.size(), 0);
    putBe32(out, 0, 0x74746366);  // 'ttcf'
    putBe32(out, 4, 0x00010000);
    putBe32(out, 8, std::uint32_t(fonts.size()));
    for (std::size_t f = 0; f < fonts.size(); ++f) {
        while (out.size() % 4) out.push_back(0);
        const std::size_t at = out.size();
        putBe32(out, 12 + 4 * f, std::uint32_t(at));
        out.insert(out.end(), fonts[f].begin(), fonts[f].end());
        for (unsigned i = 0; i < be16(fonts[f], 4); ++i) {
            const std::size_t record = at + 12 + 16 * i + 8;
            putBe32(out, record, be32(out, record) + std::uint32_t(at));
        }
    }
    return out;
}

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

TEST(FontUtils, NamesAndFontsFindTheirInstalledFiles)
{
    struct Case {
        const char* name;  // a PostScript, family or full name, a font file's path, or none installed
        const char* file;  // empty: no font
    };
    // "Arial Black" is the titles' default and is not installed here: it names no font, though
    // the engine draws it with fontconfig's closest match.
    for (const Case& c : {Case{"DejaVuSans-Bold", "DejaVuSans-Bold.ttf"}, Case{"DejaVuSerif", "DejaVuSerif.ttf"},
                          Case{"DejaVu Sans Mono", "DejaVuSansMono.ttf"}, Case{"dejavu serif", "DejaVuSerif.ttf"},
                          Case{"DejaVu Sans Bold", "DejaVuSans-Bold.ttf"},
                          Case{"/Library/Fonts/DejaVu Sans Mono.ttf", "DejaVuSansMono.ttf"},
                          Case{"/Library/Fonts/DejaVuSerif-Bold.ttf", "DejaVuSerif-Bold.ttf"},
                          Case{"arial black", ""}, Case{"No Such Typeface", ""}, Case{"/Library/Fonts/Arial Black.ttf", ""},
                          Case{"", ""}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileName(ZVFontUtils::fontPathFromFontName(c.name)), c.file);
    }

    QFont serifBold("DejaVu Serif");
    serifBold.setStyleName("Bold");
    EXPECT_EQ(fileName(ZVFontUtils::fontPathFromFont(serifBold)), "DejaVuSerif-Bold.ttf");
    QFont sansItalicBold("DejaVu Sans");  // no style name: weight and slant decide
    sansItalicBold.setBold(true);
    sansItalicBold.setItalic(true);
    EXPECT_EQ(fileName(ZVFontUtils::fontPathFromFont(sansItalicBold)), "DejaVuSans-BoldOblique.ttf");
    EXPECT_EQ(ZVFontUtils::postScriptName(sansItalicBold), "DejaVuSans-BoldOblique");
    QFont noFamily;
    noFamily.setFamily(QString());
    EXPECT_TRUE(ZVFontUtils::fontPathFromFont(noFamily).isEmpty());
}

TEST(FontUtils, PostScriptNameOfAFileIncludingMissingAndBrokenOnes)
{
    const QString bold = ZVFontUtils::fontPathFromFontName("DejaVuSans-Bold");
    ASSERT_FALSE(bold.isEmpty());
    EXPECT_EQ(ZVFontUtils::fontNameFromFontPath(bold), "DejaVuSans-Bold");
    // A project from another machine names a file that is not here: the face the engine renders.
    EXPECT_EQ(ZVFontUtils::fontNameFromFontPath("/Library/Fonts/DejaVu Serif.ttf"), "DejaVuSerif");

    qb::test::TempDir dir("fontutils");
    const auto junk = dir.path / "junk.ttf";
    std::ofstream(junk) << "not a font at all";
    EXPECT_TRUE(ZVFontUtils::fontNameFromFontPath(QString::fromStdString(junk.string())).isEmpty());
    EXPECT_TRUE(ZVFontUtils::fontNameFromFontPath(QString()).isEmpty());
    EXPECT_TRUE(ZVFontUtils::fontNameFromFontPath("/Library/Fonts/No Such Typeface.ttf").isEmpty());
}

TEST(FontUtils, PixelHeightsFollowTheFacesBoundingBox)
{
    for (const char* name : {"DejaVuSans", "DejaVuSerif-Bold", "DejaVuSansMono"}) {
        SCOPED_TRACE(name);
        const QString path = ZVFontUtils::fontPathFromFontName(name);
        const float ratio = headRatio(readBytes(path));
        ASSERT_GT(ratio, 1.0f);
        const auto font = ZVFontUtils::fontWithName(name, 100.0f);
        ASSERT_TRUE(font);
        EXPECT_EQ(ZVFontUtils::postScriptName(*font), name);
        EXPECT_NEAR(font->pointSizeF(), 100.0 / double(ratio), 1e-3);

        for (float points : {9.0f, 36.0f, 72.0f, 288.0f}) {
            const float pixels = ZVFontUtils::pixelHeightFromPoints(points, *font);
            EXPECT_NEAR(pixels, points * ratio, 1e-3f * points);
            EXPECT_NEAR(ZVFontUtils::pointsFromPixelHeight(pixels, *font), points, 1e-3f * points);
        }
        for (float bad : {0.0f, -3.0f}) {
            EXPECT_EQ(ZVFontUtils::pixelHeightFromPoints(bad, *font), 0.0f);
            EXPECT_EQ(ZVFontUtils::pointsFromPixelHeight(bad, *font), 0.0f);
            EXPECT_FALSE(ZVFontUtils::fontWithName(name, bad));
        }
    }
    QFont noFamily;
    noFamily.setFamily(QString());
    EXPECT_EQ(ZVFontUtils::pixelHeightFromPoints(72, noFamily), 0.0f);
    EXPECT_FALSE(ZVFontUtils::fontWithName(QString(), 72));
    // Not installed: no font, rather than another one passed off as it.
    for (const char* missing : {"No Such Typeface", "arial black", "NoSuchFont-Regular", "/nonexistent/NoSuch.ttf"})
        EXPECT_FALSE(ZVFontUtils::fontWithName(missing, 80.0f)) << missing;
}

TEST(FontUtils, CollectionsNameTheirFirstFaceAndMeasureEachFace)
{
    const QString serif = ZVFontUtils::fontPathFromFontName("DejaVuSerif");
    const QString sansBold = ZVFontUtils::fontPathFromFontName("DejaVuSans-Bold");
    const Bytes first = readBytes(serif), second = readBytes(sansBold);
    ASSERT_NE(headRatio(first), headRatio(second));

    qb::test::TempDir dir("fontutils");
    const QString ttc = QString::fromStdString((dir.path / "Pair.TTC").string());
    {
        const Bytes collection = makeCollection({first, second});
        std::ofstream(ttc.toStdString(), std::ios::binary)
            .write(reinterpret_cast<const char*>(collection.data()), std::streamsize(collection.size()));
    }
    EXPECT_EQ(ZVFontUtils::fontNameFromFontPath(ttc), "DejaVuSerif");
    EXPECT_EQ(ZVFontUtils::postScriptName(ZVFontFace{ttc, 1}), "DejaVuSans-Bold");
    EXPECT_NEAR(ZVFontUtils::pixelsPerPoint({ttc, 0}), headRatio(first), 1e-5f);
    EXPECT_NEAR(ZVFontUtils::pixelsPerPoint({ttc, 1}), headRatio(second), 1e-5f);
    EXPECT_EQ(ZVFontUtils::pixelsPerPoint({ttc, 2}), 0.0f);

    for (const auto& [path, isCollection] : {std::pair{"a/Pair.TTC", true}, std::pair{"b.ttc", true},
                                             std::pair{"c.ttf", false}, std::pair{"ttc", false},
                                             std::pair{"x.ttc/font.otf", false}})
        EXPECT_EQ(ZVFontUtils::isTTCFileFromFontPath(path), isCollection) << path;
}
