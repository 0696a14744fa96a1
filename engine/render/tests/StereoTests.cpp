/*
 * Checks stereo row functions, the finisher that applies them to whole images, and the reader of a
 * file-based display type override. The row functions run directly on small BGRA buffers and are
 * compared with hand-worked bytes, with their own one-pixel results and, where ffmpeg is
 * installed, with its stereo3d filter. The finisher tests put two eyes and a display into an image
 * set, where the display's image type selects the layout, then read the display back. The override
 * tests build tagged tuples byte by byte in a scratch folder, and the last one reaches its file
 * through a preference domain.
 */
#include "engine/render/testing/PipelineTestSupport.h"

#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/render/QBMediaPlayer3DDisplayTypeUtilities.h"
#include "engine/render/QBMediaPlayerBandWorkerPool.h"
#include "engine/render/QBMediaPlayerFinisherManager.h"
#include "libs/common/Value.h"
#include "platform/PreferenceDomain.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace pipelinetest;
using D = QBMediaPlayer3DDisplayTypeUtilities;
using Override = QBMediaPlayerQuorbeamCodec3DDisplayTypeUtilities;

namespace {

using RowFn = unsigned (*)(D::Row, D::Row, D::Out, unsigned, unsigned, unsigned, unsigned, unsigned);

// Applies a row function to two equally long BGRA buffers. The right eye comes first, as in the
// row functions themselves, so swapping the arguments swaps the eyes.
Bytes run(RowFn fn, const Bytes& right, const Bytes& left)
{
    // The 0xEE fill makes a pixel the function failed to write show up in the comparison.
    Bytes out(left.size(), 0xEE);
    // The trailing 2, 1, 0, 3 are the byte offsets of red, green, blue and alpha within a pixel,
    // matching the order px() builds.
    EXPECT_EQ(fn(right.data(), left.data(), out.data(), unsigned(left.size() / 4), 2, 1, 0, 3), 0u);
    return out;
}

Bytes px(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) { return {b, g, r, a}; }

// The colour bytes of BGRA pixels, as rgb24 (ffmpeg's anaglyphs read packed RGB).
Bytes rgb(const Bytes& bgra)
{
    Bytes out;
    for (std::size_t i = 0; i < bgra.size(); i += 4) out.insert(out.end(), {bgra[i + 2], bgra[i + 1], bgra[i]});
    return out;
}

// The name serves only to identify the function in a failure message.
struct Named {
    const char* name;
    RowFn fn;
};
// Functions whose output pixel i depends on pixel i of the two inputs alone. SideBySide and
// FreeView merge neighbouring pixels, so they cannot join the width comparison and have their own
// test.
const Named kPerPixel[] = {
    {"RedCyan", D::RedCyan_RGBA_SSE_8To8},           {"RedCyanBW", D::RedCyanBW_RGBA_SSE_8To8},
    {"Optimized", D::Optimized_RGBA_SSE_8To8},       {"AmberBlue", D::AmberBlue_RGBA_SSE_8To8},
    {"AmberBlueBW", D::AmberBlueBW_RGBA_SSE_8To8},   {"GreenMagenta", D::GreenMagenta_RGBA_SSE_8To8},
    {"GreenMagentaBW", D::GreenMagentaBW_RGBA_SSE_8To8}, {"OnionSkin", D::OnionSkin_RGBA_SSE_8To8},
    {"Difference", D::Difference_RGBA_SSE_8To8},     {"AverageRows", D::AverageRows_RGBA_SSE_8To8},
};

}  // namespace

TEST(StereoRows, HandComputedPixels)
{
    // The alphas differ on purpose: the expected results carry the larger of the two, whichever
    // eye it belongs to.
    const Bytes red = px(0, 0, 255, 200), black = px(0, 0, 0, 100), white = px(255, 255, 255, 255);
    // Red comes from the left eye, green and blue from the right, so a red left eye over a black
    // right eye stays pure red.
    EXPECT_EQ(run(D::RedCyan_RGBA_SSE_8To8, black, red), px(0, 0, 255, 200));
    EXPECT_EQ(run(D::RedCyan_RGBA_SSE_8To8, red, black), px(0, 0, 0, 200)) << "swapped eyes";
    EXPECT_EQ(run(D::Optimized_RGBA_SSE_8To8, white, white), white);
    const Bytes p = px(77, 140, 33, 9);
    // Equal eyes give mid-grey 128 rather than black, leaving room for differences of either sign.
    EXPECT_EQ(run(D::Difference_RGBA_SSE_8To8, p, p), px(128, 128, 128, 9));
    // Grey in sixteenths: (5 x 33 + 10 x 140 + 77) / 16 = 102.
    EXPECT_EQ(run(D::RedCyanBW_RGBA_SSE_8To8, black, p), px(0, 0, 102, 100));
    // The grey of the right eye lands in blue, again 1642 / 16 = 102, while the black left eye
    // leaves red and green at 0.
    EXPECT_EQ(run(D::AmberBlueBW_RGBA_SSE_8To8, p, black), px(102, 0, 0, 100));
    // Both eyes are halved before adding, so the fractions are lost separately: blue is 9 / 2 + 5
    // / 2 = 4 + 2 = 6, not 7.
    EXPECT_EQ(run(D::OnionSkin_RGBA_SSE_8To8, px(9, 9, 9, 9), px(5, 4, 3, 2)), px(6, 6, 5, 9));

    // Status 2 reports bad arguments: a null row, a width of 0, or a channel offset beyond the
    // four bytes of a pixel.
    Bytes out(16);
    EXPECT_EQ(D::RedCyan_RGBA_SSE_8To8(nullptr, red.data(), out.data(), 1, 2, 1, 0, 3), 2u);
    EXPECT_EQ(D::RedCyan_RGBA_SSE_8To8(red.data(), red.data(), out.data(), 0, 2, 1, 0, 3), 2u);
    EXPECT_EQ(D::RedCyan_RGBA_SSE_8To8(red.data(), red.data(), out.data(), 1, 2, 1, 0, 4), 2u);
}

TEST(StereoRows, VectorGroupsGiveWhatSinglePixelsGive)
{
    // A fixed seed makes a failing width reproducible.
    std::mt19937 rng(11);
    for (const Named& f : kPerPixel)
        for (unsigned w = 1; w <= 40; ++w) {
            const Bytes l = randomBytes(w * 4, &rng), r = randomBytes(w * 4, &rng);
            const Bytes whole = run(f.fn, r, l);
            // Calls of width 1 leave nothing to group, so they serve as the reference for the
            // grouped path and for whatever remainder a wider row leaves.
            Bytes single(w * 4);
            for (unsigned i = 0; i < w; ++i)
                ASSERT_EQ(f.fn(r.data() + i * 4, l.data() + i * 4, single.data() + i * 4, 1, 2, 1, 0, 3), 0u);
            ASSERT_EQ(whole, single) << f.name << " width " << w;
        }
}

// Covers the layouts that squeeze two source pixels into one, where rounding and the row's end
// matter.
TEST(StereoRows, SideBySideAndFreeViewPacking)
{
    Bytes l, r;
    // Blue rises by 2 per pixel and the right eye starts at 100, so an output value tells which
    // eye and which pair it came from.
    for (std::uint8_t i = 0; i < 12; ++i) {
        l.insert(l.end(), {std::uint8_t(2 * i), 0, 0, 255});
        r.insert(r.end(), {std::uint8_t(100 + 2 * i), 0, 0, 255});
    }
    const Bytes out = run(D::SideBySide_RGBA_SSE_8To8, r, l);
    // Pair k averages source pixels 2k and 2k + 1. For k = 1 the left eye gives 4 / 2 + 6 / 2 = 5
    // at pixel 1, and the right gives 104 / 2 + 106 / 2 = 105 at pixel 7.
    for (unsigned k = 0; k < 6; ++k) {
        EXPECT_EQ(out[k * 4], (2 * 2 * k) / 2 + (2 * (2 * k + 1)) / 2) << "left pair " << k;
        EXPECT_EQ(out[(6 + k) * 4], (100 + 4 * k) / 2 + (100 + 4 * k + 2) / 2) << "right pair " << k;
    }
    // An odd width: the right half's last pair repeats the row's last pixel.
    const Bytes l7(l.begin(), l.begin() + 28), r7(r.begin(), r.begin() + 28);
    // With seven pixels the final output pixel comes from right pixel 6 alone, whose blue is 100 +
    // 2 x 6 = 112.
    const Bytes odd = run(D::SideBySide_RGBA_SSE_8To8, r7, l7);
    EXPECT_EQ(odd[6 * 4], 112 / 2 + 112 / 2);

    // Free view beyond one group of eight: the tail uses quarters.
    std::mt19937 rng(5);
    // Identical eyes and repeated rows let the expected values be written from one buffer. Ten
    // pixels make one group of eight plus a tail of two.
    const Bytes l2 = randomBytes(10 * 4, &rng), r2 = l2;
    Bytes fv(40);
    ASSERT_EQ(D::FreeView_RGBA_SSE_8To8(l2.data(), l2.data(), r2.data(), r2.data(), fv.data(), 10, 2, 1, 0, 3), 0u);
    for (int c = 0; c < 4; ++c) {
        const int a = l2[c], b = l2[4 + c];
        // The two paths round differently, so they need separate formulas. If the source bytes are
        // all 3, the grouped path gives (1 + 1) / 2 twice, which is 2, while the quarters of the
        // tail give 0.
        EXPECT_EQ(fv[c], ((a / 2 + a / 2) / 2) + ((b / 2 + b / 2) / 2)) << "grouped";
        const int p = l2[32 + c], q = l2[36 + c];
        // Eight source pixels fill four output pixels, so the tail's result is pixel 4, at byte
        // 16, made from source pixels 8 and 9 at bytes 32 and 36.
        EXPECT_EQ(fv[16 + c], p / 4 + q / 4 + p / 4 + q / 4) << "tail";
    }
}

// ffmpeg's stereo3d on a side-by-side pair: the colour anaglyphs and row interleave agree
// exactly, the optimised (Dubois) matrix within one level.
TEST(StereoAgainstFfmpeg, AnaglyphsAndRowInterleave)
{
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    ScratchDir dir;
    std::mt19937 rng(21);
    const unsigned w = 64, h = 32;
    const Bytes left = randomBytes(w * h * 4, &rng), right = randomBytes(w * h * 4, &rng);
    // Joins row y of the left eye and row y of the right into one row of 128 pixels, the
    // left-first layout that sbsl names and the frame size given to ffmpeg.
    Bytes sbs;
    for (unsigned y = 0; y < h; ++y) {
        const Bytes lrow = rgb(Bytes(left.begin() + y * w * 4, left.begin() + (y + 1) * w * 4));
        const Bytes rrow = rgb(Bytes(right.begin() + y * w * 4, right.begin() + (y + 1) * w * 4));
        sbs.insert(sbs.end(), lrow.begin(), lrow.end());
        sbs.insert(sbs.end(), rrow.begin(), rrow.end());
    }
    writeFile(dir.path() / "sbs.raw", sbs);
    // Runs one stereo3d output mode over the shared input. The output file is named after the
    // mode, so runs do not overwrite one another.
    auto theirs = [&](const std::string& mode) {
        const auto out = dir.path() / (mode + ".raw");
        EXPECT_TRUE(ffmpeg({"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "128x32", "-i", (dir.path() / "sbs.raw").string(),
                            "-vf", "stereo3d=sbsl:" + mode, "-f", "rawvideo", "-pix_fmt", "rgb24", out.string()}));
        return readFile(out);
    };
    struct Mode {
        const char* name;
        RowFn fn;
        // Largest difference allowed in a single colour byte.
        int tolerance;
        bool swapped;
    };
    // ffmpeg's yellow/blue filters the other way round (amber on the right eye), so it is
    // compared with our amber/blue of the swapped pair.
    for (const Mode& m : {Mode{"arcc", D::RedCyan_RGBA_SSE_8To8, 0, false},
                          Mode{"agmc", D::GreenMagenta_RGBA_SSE_8To8, 0, false},
                          Mode{"aybc", D::AmberBlue_RGBA_SSE_8To8, 0, true},
                          Mode{"arcd", D::Optimized_RGBA_SSE_8To8, 1, false}}) {
        // The whole image goes through as a single row of 64 x 32 pixels, which is valid because
        // these functions have no dependence on row boundaries.
        const Bytes ours = rgb(m.swapped ? run(m.fn, left, right) : run(m.fn, right, left));
        const Bytes ref = theirs(m.name);
        ASSERT_EQ(ours.size(), ref.size()) << m.name;
        int worst = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(ref[i])));
        EXPECT_LE(worst, m.tolerance) << m.name;
    }

    // Row interleave through the finisher; ffmpeg's output keeps every row of both eyes
    // (left row i at 2i, right row i at 2i + 1), ours takes the even rows of the left eye
    // and the odd rows of the right.
    QBMediaPlayerImage l, r, display;
    makeBGRA(&l, w, h, left);
    makeBGRA(&r, w, h, right);
    makeBGRA(&display, w, h);
    QBMediaPlayerImageSet set;
    set.InsertImage(QBMediaPlayerEnums::ImageTypeLeftEye, &l);
    set.InsertImage(QBMediaPlayerEnums::ImageTypeRightEye, &r);
    // FinishImageSet takes no layout argument; filing the display under RowInterleave is what
    // requests it.
    set.InsertImage(QBMediaPlayerEnums::ImageTypes(D::RowInterleave), &display);
    QBMediaPlayerBandWorkerPool workers(4);
    ASSERT_EQ(QBMediaPlayerFinisherManager::FinishImageSet(&set, false, &workers), 0u);
    const Bytes ours = rgb(pixelsOf(&display)), ref = theirs("irl");
    ASSERT_EQ(ref.size(), ours.size() * 2);
    for (unsigned y = 0; y < h; ++y) {
        // Picks the ffmpeg row holding the same source row: y = 2 maps to row 4, left row 2, and y
        // = 3 maps to row 7, right row 3.
        const unsigned theirRow = (y % 2 == 0) ? 2 * y : 2 * y + 1;
        EXPECT_TRUE(std::equal(ours.begin() + y * w * 3, ours.begin() + (y + 1) * w * 3, ref.begin() + theirRow * w * 3))
            << "row " << y;
    }
}

namespace {

// An eye whose rows are reported further apart than its pixels are.
class WidePitchImage : public QBMediaPlayerImage {
public:
    // Only the reported figure changes; the pixel storage is not touched here.
    unsigned GetPitch(unsigned* pitch) override
    {
        unsigned p = 0;
        QBMediaPlayerImage::GetPitch(&p);
        *pitch = p + 16;
        return 0;
    }
};

// Two eyes of flat coloured rows and a display, already joined in a set. The set hands back the
// addresses of these members, so an instance must stay where it was built.
struct StereoSet {
    QBMediaPlayerImage left, right, display;
    QBMediaPlayerImageSet set;
    StereoSet(unsigned w, unsigned h, unsigned type)
    {
        Bytes lp, rp;
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                // Blue encodes the source row: 10 per row, plus 100 for the right eye. Up to ten
                // rows the two eyes share no value; from row 16 on the right eye's would no longer
                // fit a byte.
                lp.insert(lp.end(), {std::uint8_t(y * 10), 0, 0, 255});
                rp.insert(rp.end(), {std::uint8_t(100 + y * 10), 0, 0, 255});
            }
        makeBGRA(&left, w, h, lp);
        makeBGRA(&right, w, h, rp);
        // The 7s are a marker that differs from the finished values the tests expect.
        makeBGRA(&display, w, h, Bytes(std::size_t(w) * h * 4, 7));
        set.InsertImage(QBMediaPlayerEnums::ImageTypeLeftEye, &left);
        set.InsertImage(QBMediaPlayerEnums::ImageTypeRightEye, &right);
        set.InsertImage(QBMediaPlayerEnums::ImageTypes(type), &display);
    }
    // Reads blue, byte 0 of a pixel, treating the copied pixels as packed rows of w x 4 bytes.
    std::uint8_t blueAt(unsigned x, unsigned y)
    {
        unsigned w = 0;
        display.GetWidth(&w);
        return pixelsOf(&display)[(y * w + x) * 4];
    }
};

}  // namespace

TEST(Finisher, TopAndBottomAndFreeViewRows)
{
    QBMediaPlayerBandWorkerPool workers(4);
    {
        StereoSet s(4, 8, D::TopAndBottom);
        ASSERT_EQ(QBMediaPlayerFinisherManager::FinishImageSet(&s.set, false, &workers), 0u);
        EXPECT_EQ(s.blueAt(0, 0), 0 / 2 + 10 / 2);     // left rows 0, 1
        EXPECT_EQ(s.blueAt(0, 3), 60 / 2 + 70 / 2);    // left rows 6, 7
        EXPECT_EQ(s.blueAt(0, 4), 100 / 2 + 110 / 2);  // right rows 0, 1
    }
    {
        // An odd height: the last output row pairs the right eye's last row with itself
        // rather than reading the row after it.
        StereoSet s(4, 5, D::TopAndBottom);
        ASSERT_EQ(QBMediaPlayerFinisherManager::FinishImageSet(&s.set, false, &workers), 0u);
        // Five rows leave two for the left eye and three for the right, so the right eye starts at
        // row 2 and its row 4, with blue 140, has no partner.
        EXPECT_EQ(s.blueAt(0, 4), 140 / 2 + 140 / 2);
        EXPECT_EQ(s.blueAt(0, 2), 100 / 2 + 110 / 2);
    }
    {
        StereoSet s(8, 8, D::FreeView);
        ASSERT_EQ(QBMediaPlayerFinisherManager::FinishImageSet(&s.set, false, &workers), 0u);
        EXPECT_EQ(pixelsOf(&s.display)[3], 0) << "row 0 black with alpha 0";
        EXPECT_EQ(s.blueAt(0, 7), 0);
        // Two rows average to 5, and then two equal neighbours are halved and added: 5 / 2 x 2 =
        // 4, not 5. The right eye gives 105 / 2 x 2 = 104 in the same way, starting at column 4.
        EXPECT_EQ(s.blueAt(0, 2), (0 / 2 + 10 / 2) / 2 * 2);  // left rows 0, 1
        EXPECT_EQ(s.blueAt(4, 2), (100 / 2 + 110 / 2) / 2 * 2);
    }
}

TEST(Finisher, SwapsEyesAndLeavesMismatchedDisplaysAlone)
{
    QBMediaPlayerBandWorkerPool workers(2);
    StereoSet s(4, 2, D::RedCyan);
    ASSERT_EQ(QBMediaPlayerFinisherManager::FinishImageSet(&s.set, true, &workers), 0u);
    QBMediaPlayerImage* left = nullptr;
    s.set.GetImage(QBMediaPlayerEnums::ImageTypeLeftEye, &left);
    // The swap is made in the set itself and outlasts the call: its left entry is now the former
    // right image.
    EXPECT_EQ(left, &s.right);
    // Blue (a cyan channel) now comes from the former left eye.
    EXPECT_EQ(s.blueAt(0, 1), 10);

    // Rows of different pitch cannot share one row address: the display stays as it was.
    QBMediaPlayerImage l, display;
    WidePitchImage r;
    makeBGRA(&l, 4, 2);
    makeBGRA(&r, 4, 2);
    // 4 x 2 pixels of 4 bytes give the 32 marker bytes.
    makeBGRA(&display, 4, 2, Bytes(32, 7));
    QBMediaPlayerImageSet set;
    set.InsertImage(QBMediaPlayerEnums::ImageTypeLeftEye, &l);
    set.InsertImage(QBMediaPlayerEnums::ImageTypeRightEye, &r);
    set.InsertImage(QBMediaPlayerEnums::ImageTypes(D::Difference), &display);
    // The mismatch still returns 0, so only the untouched marker bytes reveal that nothing was
    // drawn.
    ASSERT_EQ(QBMediaPlayerFinisherManager::FinishImageSet(&set, false, &workers), 0u);
    EXPECT_EQ(pixelsOf(&display), Bytes(32, 7));
}

namespace {

// Builds a tag, a little-endian word with the size in its low 24 bits and 'H' in the top byte,
// then the value. A size of 4 becomes 04 00 00 48 in hex. The size is not checked against the
// value, which lets cases state a wrong or unpadded one.
Bytes tuple(const char* tag, std::uint32_t size, const Bytes& value)
{
    Bytes t(tag, tag + 4);
    for (int i = 0; i < 4; ++i) t.push_back(std::uint8_t((size | ('H' << 24)) >> (8 * i)));
    t.insert(t.end(), value.begin(), value.end());
    return t;
}
Bytes le(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; }
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(CodecDisplayType, ReadsTheOverrideTuples)
{
    ScratchDir dir;
    const auto file = dir.path() / "override.colr";
    struct Case {
        const char* what;
        Bytes bytes;
        unsigned type;
    };
    // CACT 1 selects the left eye, 2 the right and 3 both; CMIX picks the layout only when both
    // are active, and the two may come in either order. Type 8, the left eye, is also the result
    // when nothing usable is found. In the "third counted tag" case, CACT and two CMVL use up the
    // limit, so the CMIX behind them is not read.
    const Case cases[] = {
        {"side by side", cat({tuple("CACT", 4, le(3)), tuple("CMIX", 4, le(2))}), 65536},
        {"left eye", cat({tuple("CACT", 4, le(1)), tuple("CMIX", 4, le(0))}), 8},
        {"right eye", cat({tuple("CMIX", 4, le(0)), tuple("CACT", 4, le(2))}), 16},
        {"a mix with one eye", cat({tuple("CACT", 4, le(1)), tuple("CMIX", 4, le(16))}), 8},
        {"other tags only", cat({tuple("PRCS", 4, le(3)), tuple("LOOK", 8, Bytes(8, 1))}), 8},
        {"third counted tag stops", cat({tuple("CACT", 4, le(3)), tuple("CMVL", 4, le(0)), tuple("CMVL", 4, le(0)),
                                         tuple("CMIX", 4, le(16))}),
         8},
        // A value of 5 bytes is padded to 8: the next tuple starts after the padding.
        {"padded value", cat({tuple("NOTE", 5, Bytes(8, 0)), tuple("CACT", 4, le(3)), tuple("CMIX", 4, le(22))}), 128},
        // Sizes below 4 neither loop nor read a neighbour's bytes as the value.
        {"empty values", cat({tuple("ABCD", 0, {}), tuple("CACT", 2, Bytes(4, 0)), tuple("CACT", 4, le(3)),
                              tuple("CMIX", 4, le(4))}),
         8192},
        {"truncated", Bytes{'C', 'A', 'C', 'T', 4, 0}, 8},
    };
    for (const Case& c : cases) {
        // The same path is rewritten for each case, so a result remembered from an earlier read
        // would fail here.
        writeFile(file, c.bytes);
        EXPECT_EQ(Override::Get3DDisplayTypeFromFile(file), c.type) << c.what;
    }
    EXPECT_EQ(Override::Get3DDisplayTypeFromFile(dir.path() / "missing.colr"), 8u);
}

TEST(CodecDisplayType, FollowsTheDomainsOverridePathOfAnyLength)
{
    ScratchDir dir;
    const auto config = dir.path() / "config";
    std::filesystem::create_directories(config);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied because a later setenv may invalidate the text that getenv returned; afterwards the
    // pointer is only tested for null.
    const std::string saved = old ? old : "";
    // Must come before the domain is written and read, so that both use the scratch folder and not
    // the user's own settings.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // Longer than any fixed path buffer: five folders of 240 characters.
    auto folder = dir.path();
    // The length is spread over five names because common file systems limit a single name to 255
    // bytes.
    for (int i = 0; i < 5; ++i) folder /= std::string(240, char('a' + i));
    std::filesystem::create_directories(folder);
    writeFile(folder / "override.colr", cat({tuple("CACT", 4, le(3)), tuple("CMIX", 4, le(5))}));
    qb::platform::PreferenceDomain domain("com.quorbeam.codec");
    std::error_code ec;
    // The preference holds the folder; the reader adds the file name override.colr itself.
    ASSERT_TRUE(domain.setValue("OverridePath", qb::Value(folder.string()), ec)) << ec.message();
    EXPECT_EQ(Override::Get3DDisplayType(), 16384u);
    // The environment is shared by the whole process, and an unset variable differs from an empty
    // one, so the two cases are put back differently.
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}
