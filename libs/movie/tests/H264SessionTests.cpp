// The libx264 session: samples and parameter sets judged by ffmpeg and ffprobe, timing and key
// frames, odd sizes, the rate unit, the frame-packing message and the BT.709 pixel conversion.
#include "libs/movie/FramePackingSEI.h"
#include "libs/movie/H264Session.h"
#include "libs/movie/testing/TestTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using qb::movie::H264EncodedFrame;
using qb::movie::H264Picture;
using qb::movie::H264PixelFormat;
using qb::movie::H264Session;
using qb::movie::H264SessionSettings;

// ffmpeg's moving test pattern as raw frames of a pixel format.
std::vector<uint8_t> testPattern(const qbtest::ScratchDir& dir, int w, int h, int frames, const char* pixFmt)
{
    const std::string path = dir.file(std::string("pattern_") + pixFmt + ".raw");
    int rc = 0;
    // The pattern comes in even sizes only: odd ones are scaled from the next even size.
    qbtest::run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(w + (w & 1)) + "x" +
                    std::to_string(h + (h & 1)) + ":rate=30 -frames:v " + std::to_string(frames) + " -vf scale=" +
                    std::to_string(w) + ":" + std::to_string(h) + " -pix_fmt " + pixFmt + " -f rawvideo '" + path + "'",
                &rc);
    return rc == 0 ? qbtest::readBytes(path) : std::vector<uint8_t>{};
}

struct Encoded {
    std::unique_ptr<H264Session> session;
    std::vector<H264EncodedFrame> frames;  // decode order
};

// Encodes consecutive pictures of `bytesPerFrame` from `pixels`, display times n × duration.
Encoded encode(const H264SessionSettings& s, const std::vector<uint8_t>& pixels, size_t bytesPerFrame,
               uint32_t rowBytes, H264PixelFormat format)
{
    Encoded e;
    std::string error;
    e.session = H264Session::Create(s, &error);
    EXPECT_TRUE(e.session) << error;
    if (!e.session)
        return e;
    for (size_t n = 0; (n + 1) * bytesPerFrame <= pixels.size(); ++n) {
        H264Picture p{&pixels[n * bytesPerFrame], bytesPerFrame, rowBytes, format};
        EXPECT_TRUE(e.session->Encode(p, int64_t(n) * s.frameDuration, e.frames)) << e.session->lastError();
    }
    EXPECT_TRUE(e.session->CompleteFrames(e.frames));
    return e;
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// The NAL unit types of a length-prefixed sample; empty when the lengths do not end exactly
// at the sample's end.
std::vector<int> nalTypes(const std::vector<uint8_t>& sample)
{
    std::vector<int> types;
    size_t at = 0;
    while (at + 4 < sample.size()) {
        const uint32_t length = be32(&sample[at]);
        if (length == 0 || at + 4 + length > sample.size())
            return {};
        types.push_back(sample[at + 4] & 0x1F);
        at += 4 + length;
    }
    return at == sample.size() ? types : std::vector<int>{};
}

// The parameter sets from the 'avcC' and every sample, with start codes, as ffmpeg reads a
// raw H.264 stream.
std::vector<uint8_t> annexB(const H264Session& session, const std::vector<H264EncodedFrame>& frames)
{
    const std::vector<uint8_t>& c = session.avcC();
    std::vector<uint8_t> out;
    const uint8_t start[4] = {0, 0, 0, 1};
    const size_t spsLength = size_t(c[6]) << 8 | c[7];
    out.insert(out.end(), start, start + 4);
    out.insert(out.end(), c.begin() + 8, c.begin() + 8 + spsLength);
    const size_t pps = 8 + spsLength + 1;
    const size_t ppsLength = size_t(c[pps]) << 8 | c[pps + 1];
    out.insert(out.end(), start, start + 4);
    out.insert(out.end(), c.begin() + pps + 2, c.begin() + pps + 2 + ppsLength);
    for (const H264EncodedFrame& f : frames) {
        for (size_t at = 0; at + 4 <= f.data.size();) {
            const uint32_t length = be32(&f.data[at]);
            out.insert(out.end(), start, start + 4);
            out.insert(out.end(), f.data.begin() + at + 4, f.data.begin() + at + 4 + length);
            at += 4 + length;
        }
    }
    return out;
}

double averagePsnr(const std::string& text)
{
    const size_t at = text.find("average:");
    return at == std::string::npos ? 0.0 : std::atof(text.c_str() + at + 8);
}

TEST(FramePackingSEI, SideBySideMessageAndEmulationPrevention)
{
    uint8_t unit[16] = {};
    ASSERT_EQ(CreateFramePackingArrangement(unit), 13u);
    const uint8_t expected[13] = {0x06, 0x2D, 0x08, 0x81, 0x81, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x80};
    EXPECT_EQ(std::vector<uint8_t>(unit, unit + 13), std::vector<uint8_t>(expected, expected + 13));
    uint8_t prefix[kFramePackingPrefixSize];
    FramePackingPrefix(prefix);
    EXPECT_EQ(be32(prefix), 13u);
    EXPECT_EQ(std::vector<uint8_t>(prefix + 4, prefix + 17), std::vector<uint8_t>(expected, expected + 13));

    const struct {
        std::vector<uint8_t> in, out;
    } cases[] = {
        {{0, 0, 1}, {0, 0, 3, 1}},
        {{0, 0, 0, 0}, {0, 0, 3, 0, 0}},
        {{0, 0, 4, 0, 0, 2}, {0, 0, 4, 0, 0, 3, 2}},
        {{0, 0, 3}, {0, 0, 3, 3}},
        {{5, 0, 7, 0}, {5, 0, 7, 0}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out(c.in.size() * 3 / 2 + 1);
        out.resize(CopyPayload(out.data(), c.in.data(), c.in.size()));
        EXPECT_EQ(out, c.out);
    }
}

TEST(BGRAToYUV422, StudioRangeBT709AndOddWidths)
{
    // B, G, R, A pixels; white and black pairs, then a row of three whose last pixel has no
    // partner.
    std::vector<uint8_t> pixels = {255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    qb::movie::ConvertBGRAToYUV422(pixels.data(), 4, 1, 16);
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 8),
              (std::vector<uint8_t>{128, 235, 128, 235, 128, 16, 128, 16}));

    std::vector<uint8_t> odd = {0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255};
    qb::movie::ConvertBGRAToYUV422(odd.data(), 3, 1, 12);
    EXPECT_EQ(std::vector<uint8_t>(odd.begin(), odd.begin() + 8),
              (std::vector<uint8_t>{128, 16, 128, 16, 128, 235, 128, 235}));
    std::vector<uint8_t> one = {0, 0, 255, 255};  // pure red
    qb::movie::ConvertBGRAToYUV422(one.data(), 1, 1, 4);
    EXPECT_EQ(one, (std::vector<uint8_t>{103, 62, 239, 62}));
}

TEST(H264Session, RefusesSettingsItCannotEncode)
{
    const struct {
        uint32_t w, h, scale, duration, keyint;
    } cases[] = {{0, 240, 30000, 1001, 30}, {320, 0, 30000, 1001, 30}, {320, 240, 0, 1001, 30},
                 {320, 240, 30000, 0, 30}, {320, 240, 30000, 1001, 0}, {70000, 240, 30000, 1001, 30}};
    for (const auto& c : cases) {
        H264SessionSettings s;
        s.width = c.w, s.height = c.h, s.timeScale = c.scale, s.frameDuration = c.duration;
        s.keyFrameInterval = c.keyint;
        std::string error;
        EXPECT_FALSE(H264Session::Create(s, &error));
        EXPECT_FALSE(error.empty());
    }

    H264SessionSettings s;
    s.width = 64, s.height = 48, s.timeScale = 30, s.frameDuration = 1;
    auto session = H264Session::Create(s, nullptr);
    ASSERT_TRUE(session);
    std::vector<uint8_t> small(64 * 2 * 47);  // a row short
    std::vector<H264EncodedFrame> out;
    EXPECT_FALSE(session->Encode({small.data(), small.size(), 128, H264PixelFormat::YUV422}, 0, out));
    EXPECT_FALSE(session->lastError().empty());
    EXPECT_FALSE(session->Encode({nullptr, 0, 128, H264PixelFormat::YUV422}, 0, out));
    EXPECT_FALSE(session->Encode({small.data(), small.size(), 64, H264PixelFormat::BGRA}, 0, out));
}

// 2vuy pictures: every one comes back, in decode order with B-frames, key frames 30 apart,
// length-prefixed samples that ffmpeg decodes cleanly and close to the source.
TEST(H264Session, EncodesYUV422StreamsThatFfmpegDecodes)
{
    qbtest::ScratchDir dir;
    const int w = 320, h = 240, count = 75;
    const std::vector<uint8_t> source = testPattern(dir, w, h, count, "uyvy422");
    ASSERT_EQ(source.size(), size_t(w) * h * 2 * count);

    H264SessionSettings s;
    s.width = w, s.height = h, s.timeScale = 30000, s.frameDuration = 1001;
    s.keyFrameInterval = 30;
    s.averageBytesPerSecond = 50000;
    Encoded e = encode(s, source, size_t(w) * h * 2, w * 2, H264PixelFormat::YUV422);
    ASSERT_TRUE(e.session);
    ASSERT_EQ(e.frames.size(), size_t(count));
    EXPECT_EQ(e.session->bitRateKbps(), 400u);  // bytes a second, in kilobits
    EXPECT_EQ(e.session->codedWidth(), uint32_t(w));

    std::set<int64_t> shown;
    std::vector<int64_t> keys;
    bool reordered = false;
    uint64_t bytes = 0;
    for (size_t i = 0; i < e.frames.size(); ++i) {
        const H264EncodedFrame& f = e.frames[i];
        shown.insert(f.displayTime);
        EXPECT_GE(f.displayOffset(), 0);
        if (i > 0) {
            EXPECT_GT(f.decodeTime, e.frames[i - 1].decodeTime);
            reordered |= f.displayTime < e.frames[i - 1].displayTime;
        }
        if (f.keyFrame)
            keys.push_back(f.displayTime / 1001);
        const std::vector<int> types = nalTypes(f.data);
        ASSERT_FALSE(types.empty()) << "frame " << i << " is not length-prefixed";
        EXPECT_EQ(std::count(types.begin(), types.end(), 7), 0);  // parameter sets stay in the avcC
        bytes += f.data.size();
    }
    EXPECT_EQ(shown.size(), size_t(count));
    EXPECT_EQ(*shown.begin(), 0);
    EXPECT_EQ(*shown.rbegin(), int64_t(count - 1) * 1001);
    EXPECT_TRUE(reordered) << "no B-frames";
    EXPECT_EQ(keys, (std::vector<int64_t>{0, 30, 60}));
    // 2.5 seconds at 50,000 bytes a second.
    EXPECT_GT(bytes, 125000 / 2);
    EXPECT_LT(bytes, 125000 * 2);

    const std::vector<uint8_t>& c = e.session->avcC();
    ASSERT_GT(c.size(), 12u);
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[4], 0xFF);  // 4-byte lengths
    EXPECT_EQ(c[5], 0xE1);  // one SPS
    const std::vector<uint8_t> description = e.session->SampleDescription(true);
    EXPECT_EQ(be32(description.data()), description.size());
    EXPECT_EQ(std::string(description.begin() + 4, description.begin() + 8), "avc1");

    const std::string stream = dir.file("out.h264"), raw = dir.file("source.yuv");
    qbtest::writeBytes(stream, annexB(*e.session, e.frames));
    qbtest::writeBytes(raw, source);
    int rc = 0;
    const std::string errors = qbtest::run("ffmpeg -nostdin -v error -i '" + stream + "' -f null - 2>&1", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(errors, "");
    const std::string psnr = qbtest::run("ffmpeg -nostdin -v info -f rawvideo -pix_fmt uyvy422 -s 320x240 -i '" +
                                         raw + "' -i '" + stream +
                                         "' -lavfi '[0:v]settb=1/30,setpts=N[a];[1:v]settb=1/30,setpts=N[b];[a][b]psnr' -f null - 2>&1");
    EXPECT_GT(averagePsnr(psnr), 30.0) << psnr;
}

// Odd sizes are padded to even ones: the decoded picture is the coded size, the source sits in
// its top left corner and the pad repeats the last column and row.
TEST(H264Session, PadsOddSizesFromI420AndBGRA)
{
    qbtest::ScratchDir dir;
    const int w = 161, h = 121, count = 6;
    for (const char* fmt : {"yuv420p", "bgra"}) {
        const bool bgra = std::string(fmt) == "bgra";
        const std::vector<uint8_t> source = testPattern(dir, w, h, count, fmt);
        const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
        const size_t frameBytes = bgra ? size_t(w) * 4 * h : size_t(w) * h + 2 * cw * ch;
        ASSERT_EQ(source.size(), frameBytes * count) << fmt;

        H264SessionSettings s;
        s.width = w, s.height = h, s.timeScale = 25, s.frameDuration = 1;
        Encoded e = encode(s, source, frameBytes, bgra ? w * 4 : w, bgra ? H264PixelFormat::BGRA : H264PixelFormat::I420);
        ASSERT_TRUE(e.session);
        EXPECT_EQ(e.session->codedWidth(), 162u);
        EXPECT_EQ(e.session->codedHeight(), 122u);
        ASSERT_EQ(e.frames.size(), size_t(count));

        const std::string stream = dir.file(std::string(fmt) + ".h264"), decoded = dir.file(std::string(fmt) + ".yuv");
        qbtest::writeBytes(stream, annexB(*e.session, e.frames));
        int rc = 0;
        qbtest::run("ffmpeg -nostdin -v error -y -i '" + stream + "' -f rawvideo -pix_fmt yuv420p '" + decoded + "'", &rc);
        ASSERT_EQ(rc, 0);
        const std::vector<uint8_t> luma = qbtest::readBytes(decoded);  // the first frame's luma leads
        ASSERT_EQ(luma.size(), size_t(162) * 122 * 3 / 2 * count);

        // The source's luma (BGRA through the studio-range BT.709 conversion).
        std::vector<uint8_t> expected(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!bgra) {
                    expected[y * w + x] = source[y * w + x];
                    continue;
                }
                const uint8_t* p = &source[(size_t(y) * w + x) * 4];
                expected[y * w + x] = uint8_t(int(0.062f * p[0] + 0.614f * p[1] + 0.183f * p[2]) + 16);
            }
        double error = 0;
        int padDiffers = 0;
        for (int y = 0; y < 122; ++y)
            for (int x = 0; x < 162; ++x) {
                const int got = luma[y * 162 + x];
                const int want = expected[std::min(y, h - 1) * w + std::min(x, w - 1)];
                if (x < w && y < h)
                    error += double(got - want) * (got - want);
                else  // the pad repeats the decoded edge
                    padDiffers += std::abs(got - luma[std::min(y, h - 1) * 162 + std::min(x, w - 1)]) > 8;
            }
        const double psnr = 10 * std::log10(255.0 * 255.0 / (error / (double(w) * h)));
        EXPECT_GT(psnr, 30.0) << fmt;
        EXPECT_LT(padDiffers, 10) << fmt;
    }
}

// The direct conversion to 4:2:0, whole vectors and the pixels after them, against the "2vuy"
// conversion with each two rows' chroma averaged: noise reaches every value of the matrix; odd
// sizes have a pad column and row and a last pair of one pixel; a pitch may exceed the row.
TEST(BGRAToI420, EveryByteIsTheYUV422ConversionsAveraged)
{
    struct Size {
        uint32_t w, h, pad;
    };
    for (const Size c : {Size{161, 121, 0}, Size{64, 16, 0}, Size{48, 3, 12}, Size{7, 5, 4}, Size{1, 1, 0},
                         Size{1920, 6, 0}}) {
        const size_t rowBytes = size_t(c.w) * 4 + c.pad;
        std::vector<uint8_t> bgra(rowBytes * c.h);
        uint32_t seed = 12345 + c.w;
        for (uint8_t& b : bgra) {
            seed = seed * 1664525u + 1013904223u;
            b = uint8_t(seed >> 24);
        }
        const size_t cw = c.w + (c.w & 1), ch = c.h + (c.h & 1);
        std::vector<uint8_t> y(cw * ch, 0xAA), cb(cw / 2 * (ch / 2), 0xAA), cr(cb.size(), 0xAA);
        qb::movie::ConvertBGRAToI420(bgra.data(), c.w, c.h, rowBytes, y.data(), cb.data(), cr.data());

        std::vector<uint8_t> yuv = bgra;
        qb::movie::ConvertBGRAToYUV422(yuv.data(), c.w, c.h, rowBytes);
        auto pair = [&](size_t row, size_t i) { return &yuv[std::min<size_t>(row, c.h - 1) * rowBytes + i * 4]; };
        std::vector<uint8_t> wantY(y.size()), wantCb(cb.size()), wantCr(cr.size());
        for (size_t row = 0; row < ch; ++row)
            for (size_t x = 0; x < cw; ++x) {
                const size_t sx = std::min<size_t>(x, c.w - 1);
                wantY[row * cw + x] = pair(row, sx / 2)[1 + (sx & 1) * 2];
            }
        for (size_t row = 0; row < ch / 2; ++row)
            for (size_t i = 0; i < cw / 2; ++i) {
                wantCb[row * (cw / 2) + i] = uint8_t((pair(2 * row, i)[0] + pair(2 * row + 1, i)[0] + 1) / 2);
                wantCr[row * (cw / 2) + i] = uint8_t((pair(2 * row, i)[2] + pair(2 * row + 1, i)[2] + 1) / 2);
            }
        EXPECT_EQ(y, wantY) << c.w << "x" << c.h;
        EXPECT_EQ(cb, wantCb) << c.w << "x" << c.h;
        EXPECT_EQ(cr, wantCr) << c.w << "x" << c.h;
    }
}

// BGRA goes to the encoder's 4:2:0 planes directly, split in bands of rows: the planes must be
// those of its "2vuy" conversion, so that the samples are byte for byte the ones encoded from it.
// Noise reaches every value of the matrix; an odd size has a pad column and row and a last pair
// of one pixel.
TEST(H264Session, BGRAEncodesExactlyAsItsYUV422Conversion)
{
    const uint32_t w = 161, h = 121, frames = 3;
    const size_t bgraBytes = size_t(w) * 4 * h, pairBytes = size_t((w + 1) / 2) * 4;
    std::vector<uint8_t> bgra(bgraBytes * frames);
    uint32_t seed = 12345;
    for (uint8_t& b : bgra) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    std::vector<uint8_t> yuv(pairBytes * h * frames);
    for (uint32_t f = 0; f < frames; ++f) {
        std::vector<uint8_t> picture(bgra.begin() + f * bgraBytes, bgra.begin() + (f + 1) * bgraBytes);
        qb::movie::ConvertBGRAToYUV422(picture.data(), w, h, size_t(w) * 4);
        for (uint32_t y = 0; y < h; ++y)
            std::copy_n(&picture[y * size_t(w) * 4], pairBytes, &yuv[(f * h + y) * pairBytes]);
    }
    H264SessionSettings s;
    s.width = w, s.height = h, s.timeScale = 25, s.frameDuration = 1;
    Encoded direct = encode(s, bgra, bgraBytes, w * 4, H264PixelFormat::BGRA);
    Encoded through = encode(s, yuv, pairBytes * h, uint32_t(pairBytes), H264PixelFormat::YUV422);
    ASSERT_EQ(direct.frames.size(), size_t(frames));
    ASSERT_EQ(through.frames.size(), size_t(frames));
    for (uint32_t f = 0; f < frames; ++f)
        EXPECT_EQ(direct.frames[f].data, through.frames[f].data) << f;
}

// Side-by-side stereo: every sample starts with the frame-packing message, which ffprobe
// reports as stereo side data on every frame.
TEST(H264Session, FramePackingMessageBeforeEveryFrame)
{
    qbtest::ScratchDir dir;
    const int w = 128, h = 64, count = 8;
    const std::vector<uint8_t> source = testPattern(dir, w, h, count, "uyvy422");
    H264SessionSettings s;
    s.width = w, s.height = h, s.timeScale = 30, s.frameDuration = 1;
    s.framePackingSEI = true;
    Encoded e = encode(s, source, size_t(w) * h * 2, w * 2, H264PixelFormat::YUV422);
    ASSERT_EQ(e.frames.size(), size_t(count));
    uint8_t prefix[kFramePackingPrefixSize];
    FramePackingPrefix(prefix);
    for (const H264EncodedFrame& f : e.frames) {
        ASSERT_GT(f.data.size(), sizeof prefix);
        EXPECT_TRUE(std::equal(prefix, prefix + sizeof prefix, f.data.begin()));
        EXPECT_FALSE(nalTypes(f.data).empty());
    }
    const std::string stream = dir.file("stereo.h264");
    qbtest::writeBytes(stream, annexB(*e.session, e.frames));
    const std::string frames = qbtest::run("ffprobe -v error -show_frames '" + stream + "'");
    size_t sideData = 0;
    for (size_t at = 0; (at = frames.find("side_data_type=Stereo 3D", at)) != std::string::npos; ++at)
        ++sideData;
    EXPECT_EQ(sideData, size_t(count)) << frames.substr(0, 2000);
    const std::string info = qbtest::run("ffmpeg -nostdin -v info -i '" + stream + "' -vf showinfo -f null - 2>&1");
    EXPECT_NE(info.find("stereoscopic information: type - side by side"), std::string::npos);
}

}  // namespace
