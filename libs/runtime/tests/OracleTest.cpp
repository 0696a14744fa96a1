// Packings checked bit for bit against ffmpeg's rawvideo and v210 output, and matrix
// conversions checked against libswscale (accurate rounding, same matrix and range).

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "libs/common/FileUtil.h"
#include "libs/common/testing/TempDir.h"
#include "libs/runtime/PixelPacking.h"
#include "libs/runtime/videoFrame.h"

namespace qb::runtime {
namespace {

// 96 pixels are two groups of 48, so a v210 row is 96 * 16 / 6 = 256 bytes. With W * H = 768, the
// plane offsets below stay small enough to check by hand.
constexpr std::uint32_t W = 96, H = 8;  // a whole number of v210 groups of 48 pixels

// Runs the ffmpeg command line through files in a temporary directory and hands the bytes back.
// source() makes a picture and convert() turns given bytes into another format; both end in run().
// ffmpeg has to be on the path for these tests.
class FfmpegFixtures : public ::testing::Test {
protected:
    // The test picture in a pixel format, as ffmpeg writes it.
    std::vector<std::uint8_t> source(const std::string& pixFmt) {
        // The picture is generated in the wanted format and dumped without a header, so the planes
        // start at byte 0 and follow each other without padding.
        return run("-f lavfi -i testsrc2=s=" + size() + ":d=1 -frames:v 1 -pix_fmt " + pixFmt + " -f rawvideo",
                   pixFmt + ".src");
    }
    // A raw picture of `fromFmt` converted by ffmpeg (extra output options in `out`).
    std::vector<std::uint8_t> convert(const std::vector<std::uint8_t>& raw, const std::string& fromFmt,
                                      const std::string& out, const std::string& name) {
        std::error_code ec;
        // The input gets the suffix .in, the output takes the plain name and source() uses .src,
        // so the files of one test do not overwrite each other.
        const auto in = dir_ / (name + ".in");
        EXPECT_TRUE(qb::writeFileAtomically(in, raw, ec));
        // A raw file says nothing about its contents, so format and size must be given before -i;
        // `out` comes after it and therefore applies to the output.
        return run("-f rawvideo -pix_fmt " + fromFmt + " -s " + size() + " -i " + in.string() + " " + out + " -f rawvideo",
                   name);
    }

private:
    static std::string size() { return std::to_string(W) + "x" + std::to_string(H); }
    std::vector<std::uint8_t> run(const std::string& args, const std::string& name) {
        const auto out = dir_ / name;
        // -nostdin keeps ffmpeg from reading the terminal, and -y lets it replace an existing file
        // instead of asking.
        const std::string cmd = "ffmpeg -nostdin -v error -y " + args + " " + out.string();
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::error_code ec;
        auto bytes = qb::readWholeFile(out, ec);
        // An unreadable file gives an empty vector, which the size checks in the tests then
        // report.
        return bytes ? *bytes : std::vector<std::uint8_t>{};
    }
    // Must stay declared before dir_, which refers to its path: members are initialised in
    // declaration order.
    qb::test::TempDir tmp_{"qbrt-oracle"};
    const std::filesystem::path& dir_ = tmp_.path;
};

// A W x H frame whose only field is `data`; pitch is the length of one source row in bytes, such
// as 3 * W for 24-bit pixels.
videoFrame frameWith(std::vector<std::uint8_t> data, FourCC format, std::uint32_t pitch) {
    tVFInfo info;
    info.width = W;
    info.height = H;
    videoFrame f(info);
    f.addField(data, format, static_cast<std::int32_t>(pitch));
    return f;
}

TEST_F(FfmpegFixtures, PlanarAndSemiPlanarEightBitToUYVY) {
    const auto p422 = source("yuv422p");
    ASSERT_EQ(p422.size(), W * H * 2);
    const auto uyvy = convert(p422, "yuv422p", "-pix_fmt uyvy422", "uyvy");
    std::vector<std::uint8_t> ours(W * H * 2);
    // Planar 4:2:2 holds 768 bytes of Y, then 384 of U at offset 768 and 384 of V at offset 1152,
    // with chroma rows of W / 2 = 48 bytes.
    packUYVYFromPlanar422({p422.data(), W}, {p422.data() + W * H, W / 2}, {p422.data() + W * H * 3 / 2, W / 2}, W, H,
                          ours.data(), 2 * W);
    EXPECT_EQ(ours, uyvy);

    const auto p420 = source("yuv420p");
    const auto nv12 = convert(p420, "yuv420p", "-pix_fmt nv12", "nv12");
    ASSERT_EQ(nv12.size(), W * H * 3 / 2);
    // NV12 keeps U and V interleaved in one plane after the luma, so its chroma row is W bytes
    // long although it has only W / 2 samples of each.
    packUYVYFromNV12({nv12.data(), W}, {nv12.data() + W * H, W}, W, H, ours.data(), 2 * W);
    // Reference from ffmpeg's planar 4:2:0: each chroma row serves two picture rows.
    const std::uint8_t *y = p420.data(), *u = y + W * H, *v = u + W * H / 4;
    // Walks pixel pairs, as two pixels share one U and one V. For r = 3 and x = 10 the output
    // group starts at 3 * 192 + 20 = 596, and its chroma is sample 1 * 48 + 5 = 53 of each plane.
    for (std::uint32_t r = 0; r < H; ++r)
        for (std::uint32_t x = 0; x < W; x += 2) {
            const std::uint8_t* o = &ours[r * 2 * W + 2 * x];
            ASSERT_EQ(o[0], u[(r / 2) * (W / 2) + x / 2]);
            ASSERT_EQ(o[1], y[r * W + x]);
            ASSERT_EQ(o[2], v[(r / 2) * (W / 2) + x / 2]);
            ASSERT_EQ(o[3], y[r * W + x + 1]);
        }
}

TEST_F(FfmpegFixtures, SixteenBitPlanarToYU64AndV210) {
    const auto p10 = source("yuv422p10le");
    const auto p16 = convert(p10, "yuv422p10le", "-pix_fmt yuv422p16le", "p16");
    const auto v210 = convert(p10, "yuv422p10le", "-c:v v210", "v210");
    // Two bytes per sample: 2 * W * H of luma and W * H for each chroma plane, 3072 bytes in all.
    ASSERT_EQ(p16.size(), W * H * 4);
    // v210 packs six pixels into 16 bytes, so 768 pixels take 2048 bytes.
    ASSERT_EQ(v210.size(), W * H * 16 / 6);
    tVFInfo info;
    info.width = W;
    info.height = H;
    videoFrame f(info);
    // The format comes first, because the packing below writes straight into the frame's buffer
    // with the frame's own row size.
    f.setPixelFormat(kYU64);
    packYU64FromPlanar16({p16.data(), 2 * W}, {p16.data() + 2 * W * H, W}, {p16.data() + 3 * W * H, W}, W, H,
                         f.imageData().data(), f.rowSize());
    // Unpacking must give back the planes bit for bit; only then does a mismatch in the v210 step
    // below point to the conversion alone.
    std::vector<std::uint8_t> back(p16.size());
    unpackYU64ToPlanar16(f.imageData().data(), f.rowSize(), W, H, back.data(), back.data() + 2 * W * H,
                         back.data() + 3 * W * H, 2 * W, W);
    EXPECT_EQ(back, p16);
    // Starts from the 16-bit samples, while ffmpeg packed the 10-bit originals. Equal bytes mean
    // that the reduction to 10 bits restores the original values.
    ASSERT_TRUE(f.convertTo(kV210));
    EXPECT_EQ(f.imageData(), v210);
}

TEST_F(FfmpegFixtures, RGB48ToTenBitDPXWords) {
    const auto rgb48 = source("rgb48le");
    const auto gbrp10 = convert(rgb48, "rgb48le", "-pix_fmt gbrp10le", "gbrp10");
    ASSERT_EQ(gbrp10.size(), W * H * 6);
    videoFrame f = frameWith(rgb48, kRG48, 6 * W);
    ASSERT_TRUE(f.convertTo(kDPX0));
    // Sample i of plane p, moved to the top of 16 bits to match what Unpack10 returns: 1023
    // becomes 1023 << 6 = 65472.
    auto plane = [&](int p, std::uint64_t i) {
        std::uint16_t v;
        std::memcpy(&v, &gbrp10[(p * W * H + i) * 2], 2);
        return std::int32_t(v << 6);
    };
    for (std::uint64_t i = 0; i < W * H; ++i) {
        std::uint32_t word;
        std::memcpy(&word, &f.imageData()[4 * i], 4);
        std::int32_t r, g, b;
        Unpack10(word, &r, &g, &b);
        // gbrp stores its planes in the order G, B, R, hence 0 for green, 1 for blue and 2 for
        // red.
        ASSERT_EQ(g, plane(0, i)) << i;
        ASSERT_EQ(b, plane(1, i)) << i;
        ASSERT_EQ(r, plane(2, i)) << i;
    }
}

TEST_F(FfmpegFixtures, BottomUpBGRToBGRA) {
    const auto bgr = source("bgr24");
    const auto bgra = convert(bgr, "bgr24", "-pix_fmt bgra", "bgra");
    std::vector<std::uint8_t> bottomUp(bgr.size());
    // Turns the picture upside down, since the raw format is read bottom row first: row 0 receives
    // source row 7, from byte 7 * 288 = 2016. The converted frame must come out top row first,
    // like ffmpeg's.
    for (std::uint32_t r = 0; r < H; ++r) std::memcpy(&bottomUp[r * 3 * W], &bgr[(H - 1 - r) * 3 * W], 3 * W);
    videoFrame f = frameWith(bottomUp, kRaw, 3 * W);
    ASSERT_TRUE(f.convertTo(kBGRA));
    EXPECT_EQ(f.imageData(), bgra);
}

// libswscale over whole planes, with the given matrix on the YUV side and studio range.
void swscale(AVPixelFormat from, const std::vector<const std::uint8_t*>& src, const std::vector<int>& srcStride,
             AVPixelFormat to, const std::vector<std::uint8_t*>& dst, const std::vector<int>& dstStride, int colorspace,
             std::uint32_t w, std::uint32_t h) {
    // Source and destination have the same size, so nothing is scaled and only the format and
    // matrix conversion is compared.
    SwsContext* ctx = sws_getContext(int(w), int(h), from, int(w), int(h), to,
                                     SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr,
                                     nullptr, nullptr);
    ASSERT_NE(ctx, nullptr);
    const int* coefficients = sws_getCoefficients(colorspace);
    // Both range arguments are 0, for studio range. Brightness 0 with contrast and saturation at 1
    // << 16, which is 1.0 in 16.16 fixed point, leaves the picture otherwise unadjusted.
    sws_setColorspaceDetails(ctx, coefficients, 0, coefficients, 0, 0, 1 << 16, 1 << 16);
    sws_scale(ctx, src.data(), srcStride.data(), 0, int(h), dst.data(), dstStride.data());
    sws_freeContext(ctx);
}

TEST(Swscale, YU64ToBGRAWithinTwoForStudioMatrices) {
    constexpr std::uint32_t w = 64, h = 16;
    // A fixed seed, so that a failure can be repeated with the same picture.
    std::mt19937 rng(5);
    // Random luma; chroma constant along each row, so that chroma siting cannot matter.
    std::vector<std::uint16_t> y(w * h), u(w / 2 * h), v(w / 2 * h);
    // Legal studio luma, 16 to 235, in the high byte: the top value is 235 << 8 = 60160. Chroma
    // below runs from 16 to 240.
    for (auto& s : y) s = std::uint16_t((16 + rng() % 220) << 8);
    for (std::uint32_t r = 0; r < h; ++r) {
        const auto cu = std::uint16_t((16 + rng() % 225) << 8), cv = std::uint16_t((16 + rng() % 225) << 8);
        for (std::uint32_t x = 0; x < w / 2; ++x) u[r * w / 2 + x] = cu, v[r * w / 2 + x] = cv;
    }
    std::vector<std::uint8_t> yu64(w * 4 * h);
    packYU64FromPlanar16({reinterpret_cast<std::uint8_t*>(y.data()), 2 * w}, {reinterpret_cast<std::uint8_t*>(u.data()), w},
                         {reinterpret_cast<std::uint8_t*>(v.data()), w}, w, h, yu64.data(), 4 * w);
    // Pairs our matrix number with the swscale colour space it must agree with: 0 with BT.601 and
    // 2 with BT.709.
    for (auto [matrix, cs] : {std::pair{0, SWS_CS_ITU601}, std::pair{2, SWS_CS_ITU709}}) {
        std::vector<std::uint8_t> ours(w * 4 * h), theirs(w * 4 * h);
        // The return value is the number of rows converted, so anything but h means an incomplete
        // picture.
        ASSERT_EQ(ConvertYU64ToARGB32(yu64.data(), int(4 * w), ours.data(), int(4 * w), int(w), int(h), 255, matrix), int(h));
        swscale(AV_PIX_FMT_YUV422P16LE,
                {reinterpret_cast<const std::uint8_t*>(y.data()), reinterpret_cast<const std::uint8_t*>(u.data()),
                 reinterpret_cast<const std::uint8_t*>(v.data())},
                {int(2 * w), int(w), int(w)}, AV_PIX_FMT_BGRA, {theirs.data()}, {int(4 * w)}, cs, w, h);
        int worst = 0;
        // Compares all four bytes of each pixel, alpha included, and keeps the largest difference;
        // two steps of 255 are allowed for different rounding.
        for (std::uint64_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(theirs[i])));
        EXPECT_LE(worst, 2) << "matrix " << matrix;
    }
}

// Rows of one random colour each: the 4:2:2 chroma reduction cannot differ.
std::vector<std::uint16_t> colourRows(std::uint32_t w, std::uint32_t h) {
    std::mt19937 rng(9);
    std::vector<std::uint16_t> rgb(3 * w * h);
    for (std::uint32_t r = 0; r < h; ++r) {
        // The cast keeps the low 16 bits, so the colours cover the full RGB range, not only the
        // studio one.
        const std::uint16_t c[3] = {std::uint16_t(rng()), std::uint16_t(rng()), std::uint16_t(rng())};
        for (std::uint32_t x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) rgb[3 * (r * w + x) + k] = c[k];
    }
    return rgb;
}

TEST(Swscale, RGB48ToYU64AndV210WithinTwoTenBitSteps) {
    constexpr std::uint32_t w = 48, h = 32;
    const auto rgb = colourRows(w, h);
    std::vector<std::uint8_t> bytes(rgb.size() * 2);
    std::memcpy(bytes.data(), rgb.data(), bytes.size());
    // Converts the same RGB picture with swscale and rearranges its planes into packed order.
    // `shift` brings the samples to 10 bits: 6 for 16-bit output, 0 for output that is 10-bit
    // already.
    auto reference = [&](int cs, AVPixelFormat fmt, int shift) {
        std::vector<std::uint16_t> y(w * h), u(w / 2 * h), v(w / 2 * h);
        swscale(AV_PIX_FMT_RGB48LE, {bytes.data()}, {int(6 * w)}, fmt,
                {reinterpret_cast<std::uint8_t*>(y.data()), reinterpret_cast<std::uint8_t*>(u.data()),
                 reinterpret_cast<std::uint8_t*>(v.data())},
                {int(2 * w), int(w), int(w)}, cs, w, h);
        std::vector<int> yu(2 * w * h);  // 10-bit samples in YU64 order
        for (std::uint32_t r = 0; r < h; ++r)
            for (std::uint32_t x = 0; x < w; x += 2) {
                // Two pixels fill four samples, Y V Y U. For r = 1 and x = 2 they start at 2 * (48
                // + 2) = 100 and take chroma sample 24 + 1 = 25.
                int* o = &yu[2 * (r * w + x)];
                o[0] = y[r * w + x] >> shift, o[1] = v[r * w / 2 + x / 2] >> shift;
                o[2] = y[r * w + x + 1] >> shift, o[3] = u[r * w / 2 + x / 2] >> shift;
            }
        return yu;
    };
    tVFInfo info;
    info.width = w;
    info.height = h;
    {
        videoFrame f(info);
        f.addField(bytes, kRG48, int(6 * w));
        ASSERT_TRUE(f.convertTo(0));  // BT.709 studio range, 16-bit
        const auto want = reference(SWS_CS_ITU709, AV_PIX_FMT_YUV422P16LE, 6);
        int worst = 0;
        for (std::uint64_t i = 0; i < want.size(); ++i) {
            std::uint16_t s;
            std::memcpy(&s, &f.imageData()[2 * i], 2);
            // Compared as 10-bit values, so a tolerance of 2 is 128 steps at 16 bits.
            worst = std::max(worst, std::abs((s >> 6) - want[i]));
        }
        EXPECT_LE(worst, 2);
    }
    {
        videoFrame f(info);  // narrower than 721 and shorter than 577: BT.601
        f.addField(bytes, kRG48, int(6 * w));
        ASSERT_TRUE(f.convertTo(kV210));
        const auto want = reference(SWS_CS_ITU601, AV_PIX_FMT_YUV422P10LE, 0);
        int worst = 0;
        std::vector<std::uint16_t> row(2 * w);
        for (std::uint32_t r = 0; r < h; ++r) {
            // Unpacked row by row, because a row's byte length comes from the frame and not from
            // the sample count. Each row gives 2 * w = 96 samples in the same order as the
            // reference.
            unpackV210Row(&f.imageData()[r * f.rowSize()], w, row.data());
            for (std::uint32_t i = 0; i < 2 * w; ++i) worst = std::max(worst, std::abs(row[i] - want[r * 2 * w + i]));
        }
        EXPECT_LE(worst, 2);
    }
}

}  // namespace
}  // namespace qb::runtime
