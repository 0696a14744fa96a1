#include "libs/movie/H264Session.h"

#include "libs/movie/FramePackingSEI.h"
#include "platform/taskqueue/RowBands.h"

#include <algorithm>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <x264.h>
}

namespace qb::movie {

namespace {

// Largest picture side libx264 takes (level 6.2 allows 8,192 × 4,320; leave room).
constexpr std::uint32_t kMaxSide = 16384;

void put16(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}
void putCode(std::vector<std::uint8_t>& b, const char (&c)[5]) { b.insert(b.end(), c, c + 4); }

std::uint8_t average(std::uint8_t a, std::uint8_t b) { return std::uint8_t((a + b + 1) / 2); }

// The studio-range BT.709 matrix of 8-bit B, G, R pixels; every conversion of BGRA here goes
// through these, so that the direct road to 4:2:0 gives the bytes the "2vuy" road gives.
int chromaB(const std::uint8_t* p) { return int(0.439f * float(p[0]) - 0.338f * float(p[1]) - 0.101f * float(p[2])); }
int chromaR(const std::uint8_t* p) { return int(-0.040f * float(p[0]) - 0.399f * float(p[1]) + 0.439f * float(p[2])); }
int luma(const std::uint8_t* p) { return int(0.062f * float(p[0]) + 0.614f * float(p[1]) + 0.183f * float(p[2])) + 16; }
std::uint8_t pairChroma(int a, int b) { return std::uint8_t((a + b + 256) / 2); }

// One row of B, G, R, A pixels to Cb, Y0, Cr, Y1 pairs. Pair i is written at i × 4 after its
// pixels at i × 8 have been read, so source and destination may be the same row.
void bgraRowToYUV422(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width)
{
    for (std::uint32_t i = 0; i < (width + 1) / 2; ++i) {
        const std::uint8_t* p0 = src + std::size_t(i) * 8;
        // An odd last pixel pairs with itself rather than being left unconverted.
        const std::uint8_t* p1 = 2 * i + 1 < width ? p0 + 4 : p0;
        const std::uint8_t out[4] = {pairChroma(chromaB(p0), chromaB(p1)), std::uint8_t(luma(p0)),
                                     pairChroma(chromaR(p0), chromaR(p1)), std::uint8_t(luma(p1))};
        std::memcpy(dst + std::size_t(i) * 4, out, 4);
    }
}

#if defined(__SSE2__)
// Four B, G, R, A pixels through the matrix, four lanes at a time in the scalar functions'
// order of operations (the file is built without contraction), so every byte is theirs.
struct Four {
    __m128i y, cb, cr;
};
Four bgraFour(const std::uint8_t* p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128 b = _mm_cvtepi32_ps(_mm_and_si128(v, byte));
    const __m128 g = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(v, 8), byte));
    const __m128 r = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(v, 16), byte));
    const auto k = [](float f) { return _mm_set1_ps(f); };
    Four f;
    f.y = _mm_add_epi32(
        _mm_cvttps_epi32(_mm_add_ps(_mm_add_ps(_mm_mul_ps(k(0.062f), b), _mm_mul_ps(k(0.614f), g)),
                                    _mm_mul_ps(k(0.183f), r))),
        _mm_set1_epi32(16));
    f.cb = _mm_cvttps_epi32(
        _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(k(0.439f), b), _mm_mul_ps(k(0.338f), g)), _mm_mul_ps(k(0.101f), r)));
    f.cr = _mm_cvttps_epi32(
        _mm_add_ps(_mm_sub_ps(_mm_mul_ps(k(-0.040f), b), _mm_mul_ps(k(0.399f), g)), _mm_mul_ps(k(0.439f), r)));
    return f;
}

// pairChroma of the pixel pairs of eight pixels' values, four lanes in a and four in b.
__m128i pairChroma4(__m128i a, __m128i b)
{
    const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
    const __m128i even = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(even, odd), _mm_set1_epi32(256)), 1);
}

// Sixteen pixels of each of two rows at a time: both luma rows and the averaged chroma of their
// eight pairs. Returns the pixels done (a multiple of 16); the rest are the caller's.
std::uint32_t bgraRowsToPlanesVector(const std::uint8_t* src0, const std::uint8_t* src1, std::uint32_t width,
                                     std::uint8_t* y0, std::uint8_t* y1, std::uint8_t* cb, std::uint8_t* cr)
{
    std::uint32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i cbRows[2][2], crRows[2][2];
        for (int row = 0; row < 2; ++row) {
            const std::uint8_t* s = (row ? src1 : src0) + std::size_t(x) * 4;
            const Four f0 = bgraFour(s), f1 = bgraFour(s + 16), f2 = bgraFour(s + 32), f3 = bgraFour(s + 48);
            const __m128i luma16 = _mm_packus_epi16(_mm_packs_epi32(f0.y, f1.y), _mm_packs_epi32(f2.y, f3.y));
            _mm_storeu_si128(reinterpret_cast<__m128i*>((row ? y1 : y0) + x), luma16);
            cbRows[row][0] = pairChroma4(f0.cb, f1.cb);
            cbRows[row][1] = pairChroma4(f2.cb, f3.cb);
            crRows[row][0] = pairChroma4(f0.cr, f1.cr);
            crRows[row][1] = pairChroma4(f2.cr, f3.cr);
        }
        // 4:2:2 to 4:2:0: the rounded average of the two rows' pairs.
        const __m128i one = _mm_set1_epi32(1);
        const auto average4 = [&](__m128i a, __m128i b) { return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(a, b), one), 1); };
        const __m128i cb8 = _mm_packs_epi32(average4(cbRows[0][0], cbRows[1][0]), average4(cbRows[0][1], cbRows[1][1]));
        const __m128i cr8 = _mm_packs_epi32(average4(crRows[0][0], crRows[1][0]), average4(crRows[0][1], crRows[1][1]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + x / 2), _mm_packus_epi16(cb8, cb8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + x / 2), _mm_packus_epi16(cr8, cr8));
    }
    return x;
}
#endif

// Two rows of B, G, R, A pixels (the same row twice for an odd height's last) to their two rows
// of the coded luma plane and one row of each chroma plane.
void bgraRowsToPlanes(const std::uint8_t* src0, const std::uint8_t* src1, std::uint32_t width,
                      std::size_t codedWidth, std::uint8_t* y0, std::uint8_t* y1, std::uint8_t* cb, std::uint8_t* cr)
{
    std::uint32_t done = 0;
#if defined(__SSE2__)
    done = bgraRowsToPlanesVector(src0, src1, width, y0, y1, cb, cr);
#endif
    // The rest of the rows one pixel at a time, as bgraRowToYUV422 makes them; the pad column
    // repeats the last pixel and an odd last pixel pairs with itself.
    for (std::uint32_t x = done; x < width; ++x) {
        y0[x] = std::uint8_t(luma(src0 + std::size_t(x) * 4));
        y1[x] = std::uint8_t(luma(src1 + std::size_t(x) * 4));
    }
    if (codedWidth > width) {
        y0[width] = y0[width - 1];
        y1[width] = y1[width - 1];
    }
    for (std::uint32_t i = done / 2; i < (width + 1) / 2; ++i) {
        const std::size_t next = 2 * i + 1 < width ? 4 : 0;
        const std::uint8_t* p = src0 + std::size_t(i) * 8;
        const std::uint8_t* q = src1 + std::size_t(i) * 8;
        cb[i] = average(pairChroma(chromaB(p), chromaB(p + next)), pairChroma(chromaB(q), chromaB(q + next)));
        cr[i] = average(pairChroma(chromaR(p), chromaR(p + next)), pairChroma(chromaR(q), chromaR(q + next)));
    }
}

}  // namespace

void ConvertBGRAToYUV422(std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t rowBytes)
{
    if (!pixels || rowBytes < std::size_t(width) * 4)
        return;
    for (std::uint32_t y = 0; y < height; ++y)
        bgraRowToYUV422(pixels + y * rowBytes, pixels + y * rowBytes, width);
}

void ConvertBGRAToI420(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t rowBytes,
                       std::uint8_t* y, std::uint8_t* cb, std::uint8_t* cr)
{
    if (!pixels || width == 0 || height == 0 || rowBytes < std::size_t(width) * 4)
        return;
    const std::size_t cw = width + (width & 1), chromaWidth = cw / 2;
    // Work by rows of the chroma planes, each with its two luma rows, on every core: one thread
    // alone cannot keep up with libx264's own threads.
    qb::platform::forEachRowBand(int((height + 1) / 2), [&](int first, int end) {
        for (std::size_t row = std::size_t(first); row < std::size_t(end); ++row) {
            const std::uint8_t* src0 = pixels + 2 * row * rowBytes;
            const std::uint8_t* src1 = pixels + std::min<std::size_t>(2 * row + 1, height - 1) * rowBytes;
            bgraRowsToPlanes(src0, src1, width, cw, y + 2 * row * cw, y + (2 * row + 1) * cw, cb + row * chromaWidth,
                             cr + row * chromaWidth);
        }
    });
}

std::unique_ptr<H264Session> H264Session::Create(const H264SessionSettings& s, std::string* error)
{
    auto fail = [&](const char* why) -> std::unique_ptr<H264Session> {
        if (error)
            *error = why;
        return nullptr;
    };
    if (s.width == 0 || s.height == 0 || s.width > kMaxSide || s.height > kMaxSide)
        return fail("the picture size is not one H.264 can hold");
    if (s.timeScale == 0 || s.frameDuration == 0)
        return fail("the frame rate has a zero time scale or frame duration");
    if (s.keyFrameInterval == 0)
        return fail("the key-frame interval is 0");
    if (s.timeScale > INT_MAX || s.frameDuration > INT_MAX || s.keyFrameInterval > INT_MAX)
        return fail("the frame rate or key-frame interval is out of range");

    std::unique_ptr<H264Session> session(new H264Session);
    session->settings_ = s;
    session->codedWidth_ = s.width + (s.width & 1);
    session->codedHeight_ = s.height + (s.height & 1);
    // Callers state the rate in bytes a second; libx264 counts kilobits.
    const std::uint64_t kbps = (s.averageBytesPerSecond * 8 + 999) / 1000;
    session->bitRateKbps_ = std::uint32_t(std::min<std::uint64_t>(kbps, INT_MAX));

    x264_param_t p;
    if (x264_param_default_preset(&p, "medium", nullptr) < 0)
        return fail("libx264 has no medium preset");
    p.i_log_level = X264_LOG_NONE;
    p.i_csp = X264_CSP_I420;
    p.i_width = int(session->codedWidth_);
    p.i_height = int(session->codedHeight_);
    p.i_fps_num = s.timeScale;
    p.i_fps_den = s.frameDuration;
    p.i_timebase_num = 1;
    p.i_timebase_den = s.timeScale;
    p.b_vfr_input = 0;
    p.i_keyint_max = int(s.keyFrameInterval);
    p.i_keyint_min = std::min(p.i_keyint_min, p.i_keyint_max);
    if (!s.frameReordering)
        p.i_bframe = 0;
    p.b_annexb = 0;  // 4-byte lengths in front of each NAL unit
    p.b_repeat_headers = 0;
    p.vui.i_colorprim = 1;  // BT.709
    p.vui.i_transfer = 1;
    p.vui.i_colmatrix = 1;
    p.vui.b_fullrange = 0;
    if (session->bitRateKbps_ > 0) {
        p.rc.i_rc_method = X264_RC_ABR;
        p.rc.i_bitrate = int(session->bitRateKbps_);
    }
    if (x264_param_apply_profile(&p, "high") < 0)
        return fail("libx264 refused the high profile");
    session->encoder_ = x264_encoder_open(&p);
    if (!session->encoder_)
        return fail("libx264 refused the settings");

    x264_nal_t* nals = nullptr;
    int count = 0;
    std::vector<std::uint8_t> sps, pps;
    if (x264_encoder_headers(session->encoder_, &nals, &count) < 0)
        return fail("libx264 gave no parameter sets");
    for (int i = 0; i < count; ++i) {
        if (nals[i].i_payload <= 4)
            continue;
        std::vector<std::uint8_t> unit(nals[i].p_payload + 4, nals[i].p_payload + nals[i].i_payload);
        if (nals[i].i_type == NAL_SPS)
            sps = std::move(unit);
        else if (nals[i].i_type == NAL_PPS)
            pps = std::move(unit);
    }
    if (sps.size() < 4 || pps.empty() || sps.size() > 0xFFFF || pps.size() > 0xFFFF)
        return fail("libx264 gave no usable parameter sets");

    std::vector<std::uint8_t>& c = session->avcC_;
    c = {1, sps[1], sps[2], sps[3], 0xFF, 0xE1};
    put16(c, std::uint32_t(sps.size()));
    c.insert(c.end(), sps.begin(), sps.end());
    c.push_back(1);
    put16(c, std::uint32_t(pps.size()));
    c.insert(c.end(), pps.begin(), pps.end());
    // High profiles add chroma format 4:2:0, 8-bit samples and no SPS extensions.
    if (sps[1] == 100 || sps[1] == 110 || sps[1] == 122 || sps[1] == 144)
        c.insert(c.end(), {0xFD, 0xF8, 0xF8, 0x00});

    if (s.framePackingSEI) {
        std::uint8_t prefix[kFramePackingPrefixSize];
        FramePackingPrefix(prefix);
        session->prefix_.assign(prefix, prefix + sizeof prefix);
    }
    const std::size_t cw = session->codedWidth_, ch = session->codedHeight_;
    session->luma_.resize(cw * ch);
    session->cb_.resize(cw / 2 * (ch / 2));
    session->cr_.resize(cw / 2 * (ch / 2));
    return session;
}

H264Session::~H264Session()
{
    if (encoder_)
        x264_encoder_close(encoder_);
}

bool H264Session::fillPicture(const H264Picture& picture)
{
    const std::uint32_t w = settings_.width, h = settings_.height;
    const std::size_t cw = codedWidth_, ch = codedHeight_;
    const std::uint8_t* data = picture.data;
    const std::size_t rowBytes = picture.rowBytes;
    auto tooSmall = [&](std::size_t rowNeed, std::size_t total) {
        return !data || rowBytes < rowNeed || picture.size < total;
    };

    if (picture.format == H264PixelFormat::I420) {
        const std::size_t chromaStride = (rowBytes + 1) / 2, chromaRows = (h + 1) / 2;
        const std::size_t lumaBytes = rowBytes * h, chromaBytes = chromaStride * chromaRows;
        if (tooSmall(w, lumaBytes + 2 * chromaBytes)) {
            lastError_ = "the I420 picture is smaller than its size";
            return false;
        }
        for (std::size_t y = 0; y < ch; ++y) {
            const std::uint8_t* src = data + std::min<std::size_t>(y, h - 1) * rowBytes;
            std::uint8_t* dst = &luma_[y * cw];
            std::memcpy(dst, src, w);
            if (cw > w)
                dst[w] = dst[w - 1];
        }
        for (std::size_t y = 0; y < ch / 2; ++y) {
            const std::size_t row = std::min(y, chromaRows - 1) * chromaStride;
            std::memcpy(&cb_[y * (cw / 2)], data + lumaBytes + row, cw / 2);
            std::memcpy(&cr_[y * (cw / 2)], data + lumaBytes + chromaBytes + row, cw / 2);
        }
        return true;
    }

    const std::size_t pairBytes = std::size_t((w + 1) / 2) * 4;
    const std::size_t chromaWidth = cw / 2;
    if (picture.format == H264PixelFormat::BGRA) {
        if (tooSmall(std::size_t(w) * 4, rowBytes * (h - 1) + std::size_t(w) * 4)) {
            lastError_ = "the BGRA picture is smaller than its size";
            return false;
        }
        ConvertBGRAToI420(data, w, h, rowBytes, luma_.data(), cb_.data(), cr_.data());
        return true;
    }
    // 2vuy: by rows of the 4:2:0 chroma planes, each with its two luma rows, on every core.
    if (tooSmall(pairBytes, rowBytes * (h - 1) + pairBytes)) {
        lastError_ = "the 2vuy picture is smaller than its size";
        return false;
    }

    qb::platform::forEachRowBand(int(ch / 2), [&](int first, int end) {
        for (std::size_t y = std::size_t(first); y < std::size_t(end); ++y) {
            // Luma: Y0 at byte 1 and Y1 at byte 3 of each pair; the pad column repeats the last pixel.
            for (std::size_t row = 2 * y; row < 2 * y + 2; ++row) {
                const std::uint8_t* src = data + std::min<std::size_t>(row, h - 1) * rowBytes;
                std::uint8_t* dst = &luma_[row * cw];
                for (std::size_t x = 0; x < cw; ++x) {
                    const std::size_t sx = std::min<std::size_t>(x, w - 1);
                    dst[x] = src[(sx / 2) * 4 + 1 + (sx & 1) * 2];
                }
            }
            // Chroma: 4:2:2 to 4:2:0 by averaging each pair of rows.
            const std::uint8_t* r0 = data + std::min<std::size_t>(2 * y, h - 1) * rowBytes;
            const std::uint8_t* r1 = data + std::min<std::size_t>(2 * y + 1, h - 1) * rowBytes;
            for (std::size_t x = 0; x < chromaWidth; ++x) {
                cb_[y * chromaWidth + x] = average(r0[x * 4], r1[x * 4]);
                cr_[y * chromaWidth + x] = average(r0[x * 4 + 2], r1[x * 4 + 2]);
            }
        }
    });
    return true;
}

bool H264Session::take(int nalCount, const void* nalsIn, const void* pictureIn, std::vector<H264EncodedFrame>& out)
{
    const auto* nals = static_cast<const x264_nal_t*>(nalsIn);
    const auto* picture = static_cast<const x264_picture_t*>(pictureIn);
    H264EncodedFrame frame;
    std::size_t bytes = prefix_.size();
    for (int i = 0; i < nalCount; ++i)
        bytes += std::size_t(nals[i].i_payload);
    frame.data.reserve(bytes);
    frame.data.insert(frame.data.end(), prefix_.begin(), prefix_.end());
    for (int i = 0; i < nalCount; ++i)
        frame.data.insert(frame.data.end(), nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
    frame.displayTime = picture->i_pts;
    frame.decodeTime = picture->i_dts;
    frame.keyFrame = picture->b_keyframe != 0;
    out.push_back(std::move(frame));
    return true;
}

bool H264Session::Encode(const H264Picture& picture, std::int64_t displayTime, std::vector<H264EncodedFrame>& out)
{
    if (!fillPicture(picture))
        return false;
    x264_picture_t in, encoded;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_I420;
    in.img.i_plane = 3;
    in.img.plane[0] = luma_.data();
    in.img.plane[1] = cb_.data();
    in.img.plane[2] = cr_.data();
    in.img.i_stride[0] = int(codedWidth_);
    in.img.i_stride[1] = in.img.i_stride[2] = int(codedWidth_ / 2);
    in.i_pts = displayTime;
    x264_nal_t* nals = nullptr;
    int count = 0;
    const int size = x264_encoder_encode(encoder_, &nals, &count, &in, &encoded);
    if (size < 0) {
        lastError_ = "libx264 failed to encode the picture";
        return false;
    }
    return size == 0 || take(count, nals, &encoded, out);
}

bool H264Session::CompleteFrames(std::vector<H264EncodedFrame>& out)
{
    while (x264_encoder_delayed_frames(encoder_) > 0) {
        x264_picture_t encoded;
        x264_nal_t* nals = nullptr;
        int count = 0;
        const int size = x264_encoder_encode(encoder_, &nals, &count, nullptr, &encoded);
        if (size < 0) {
            lastError_ = "libx264 failed to finish the delayed frames";
            return false;
        }
        if (size > 0)
            take(count, nals, &encoded, out);
    }
    return true;
}

std::vector<std::uint8_t> H264Session::SampleDescription(bool colourTags) const
{
    std::vector<std::uint8_t> d;
    put32(d, 0);  // size, set below
    putCode(d, "avc1");
    d.insert(d.end(), 6, 0);
    put16(d, 1);  // data reference index
    put16(d, 0);  // version
    put16(d, 0);  // revision
    put32(d, 0);  // vendor
    put32(d, 0);  // temporal quality
    put32(d, 512);  // spatial quality: normal
    put16(d, codedWidth_);
    put16(d, codedHeight_);
    put32(d, 0x00480000);  // 72 dpi
    put32(d, 0x00480000);
    put32(d, 0);
    put16(d, 1);  // frames a sample
    const std::uint8_t name[32] = {5, 'H', '.', '2', '6', '4'};
    d.insert(d.end(), name, name + sizeof name);
    put16(d, 24);
    put16(d, 0xFFFF);  // no colour table
    put32(d, std::uint32_t(8 + avcC_.size()));
    putCode(d, "avcC");
    d.insert(d.end(), avcC_.begin(), avcC_.end());
    if (colourTags) {
        put32(d, 18);
        putCode(d, "colr");
        putCode(d, "nclc");
        put16(d, 1);  // BT.709 primaries, transfer function and matrix
        put16(d, 1);
        put16(d, 1);
        put32(d, 12);
        putCode(d, "gama");
        put32(d, 0x00023333);  // 2.2 in 16.16
    }
    const std::uint32_t size = std::uint32_t(d.size());
    d[0] = std::uint8_t(size >> 24), d[1] = std::uint8_t(size >> 16), d[2] = std::uint8_t(size >> 8);
    d[3] = std::uint8_t(size);
    return d;
}

}  // namespace qb::movie
