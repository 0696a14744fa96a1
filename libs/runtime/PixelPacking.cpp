#include "libs/runtime/PixelPacking.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "libs/common/SampleWalk.h"
#include "libs/runtime/WordAccess.h"

namespace {

using qb::runtime::load16;
using qb::runtime::store16;

void store32le(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v), p[1] = std::uint8_t(v >> 8), p[2] = std::uint8_t(v >> 16), p[3] = std::uint8_t(v >> 24);
}
std::uint32_t load32le(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Fixed-point coefficients in units of 1/16384 (Cb to B halved), by matrix & 3.
struct YuvToRgb {
    int yOffset, yGain, crR, crG, cbG, cbBHalf;
};
constexpr YuvToRgb kYuvToRgb[4] = {
    {2048, 19070, 26148, 13320, 6406, 16531},  // BT.601 studio range
    {0, 16384, 22462, 11436, 5506, 14189},     // BT.601 full range
    {2048, 19070, 29376, 8750, 3490, 17326},   // BT.709 studio range
    {0, 16384, 25232, 7520, 2998, 14877},      // BT.709 full range
};

// The sums stay within 31 bits: |Y'| < 2^15 × 19070 and each chroma term < 2^14 × 2^16.
std::uint8_t to8(std::int32_t v) {
    v >>= 21;  // 15-bit samples times 2^14, down to 8 bits, rounded down
    return static_cast<std::uint8_t>(std::clamp<std::int32_t>(v, 0, 255));
}

void yuvPixel(const YuvToRgb& m, int y16, int cr16, int cb16, std::uint8_t alpha, std::uint8_t* out) {
    const std::int32_t y = ((y16 >> 1) - m.yOffset) * m.yGain;
    const std::int32_t cr = (cr16 >> 1) - 16384, cb = (cb16 >> 1) - 16384;
    out[0] = to8(y + 2 * m.cbBHalf * cb);
    out[1] = to8(y - m.crG * cr - m.cbG * cb);
    out[2] = to8(y + m.crR * cr);
    out[3] = alpha;
}

}  // namespace

extern "C" {

int ConvertYU64ToARGB32(const void* src, int srcRowBytes, void* dst, int dstRowBytes, int width, int height,
                        int alpha, int matrix) {
    if (height < 1) return width;
    if (!src || !dst || width < 1) return 0;
    // A row holds whole pixel pairs (the last pair of an odd width included).
    const std::int64_t pairs = (std::int64_t{width} + 1) / 2;
    if (srcRowBytes < pairs * 8 - (width % 2 ? 4 : 0) || dstRowBytes < std::int64_t{width} * 4) return 0;
    const YuvToRgb& m = kYuvToRgb[matrix & 3];
    const auto a = static_cast<std::uint8_t>(std::clamp(alpha, 0, 255));
    for (int row = 0; row < height; ++row) {
        const auto* s = static_cast<const std::uint8_t*>(src) + std::int64_t{row} * srcRowBytes;
        auto* d = static_cast<std::uint8_t*>(dst) + std::int64_t{row} * dstRowBytes;
        int x = 0, previousCb = 0x8000;
        for (; x + 1 < width; x += 2) {
            // The whole pair is read before it is written: the buffers may be the same.
            const int y0 = load16(s + 4 * x), cr = load16(s + 4 * x + 2), y1 = load16(s + 4 * x + 4),
                      cb = load16(s + 4 * x + 6);
            yuvPixel(m, y0, cr, cb, a, d + 4 * x);
            yuvPixel(m, y1, cr, cb, a, d + 4 * x + 4);
            previousCb = cb;
        }
        if (x < width) {
            // The last pixel of an odd row: its pair has no Cb, so the previous pair's serves (read
            // before that pair was overwritten).
            const int y0 = load16(s + 4 * x), cr = load16(s + 4 * x + 2);
            yuvPixel(m, y0, cr, previousCb, a, d + 4 * x);
        }
    }
    return height;
}

std::uint32_t Pack10(std::int32_t r, std::int32_t g, std::int32_t b) {
    const std::uint32_t word = (std::uint32_t(r & 0xFFFF) >> 6) << 22 | (std::uint32_t(g & 0xFFFF) >> 6) << 12 |
                               (std::uint32_t(b & 0xFFFF) >> 6) << 2;
    return __builtin_bswap32(word);
}

std::int32_t Unpack10(std::uint32_t word, std::int32_t* r, std::int32_t* g, std::int32_t* b) {
    const std::uint32_t w = __builtin_bswap32(word);
    const auto rv = std::int32_t(((w >> 22) & 0x3FF) << 6), gv = std::int32_t(((w >> 12) & 0x3FF) << 6),
               bv = std::int32_t(((w >> 2) & 0x3FF) << 6);
    if (r) *r = rv;
    if (g) *g = gv;
    if (b) *b = bv;
    return bv;
}

std::int32_t Unpack10Swap(std::uint32_t word, std::int32_t* r, std::int32_t* g, std::int32_t* b) {
    std::int32_t rv, gv, bv;
    Unpack10(word, &rv, &gv, &bv);
    rv = std::int32_t(__builtin_bswap32(std::uint32_t(rv)));
    gv = std::int32_t(__builtin_bswap32(std::uint32_t(gv)));
    bv = std::int32_t(__builtin_bswap32(std::uint32_t(bv)));
    if (r) *r = rv;
    if (g) *g = gv;
    if (b) *b = bv;
    return bv;
}

bool GuidOffset(const void* sample, int* offset, int length, std::uint32_t tag) {
    if (!sample || !offset || length <= 0) return false;
    std::uint64_t found = 0;
    if (!qb::runtime::findSampleChunk({static_cast<const std::uint8_t*>(sample), std::size_t(length)}, tag, 0, found))
        return false;
    *offset = static_cast<int>(found);
    return true;
}

}  // extern "C"

namespace qb::runtime {

bool findSampleChunk(std::span<const std::uint8_t> sample, FourCC tag, std::uint32_t minSize, std::uint64_t& offset) {
    if (sample.empty()) return false;
    const auto size = static_cast<std::int32_t>(std::min<std::uint64_t>(sample.size(), std::numeric_limits<std::int32_t>::max()));
    // Tuple tags are stored in reading order; the walk compares them as little-endian words.
    const std::uint8_t text[4] = {std::uint8_t(tag >> 24), std::uint8_t(tag >> 16), std::uint8_t(tag >> 8), std::uint8_t(tag)};
    std::uint32_t wanted;
    std::memcpy(&wanted, text, 4);
    std::uint32_t tupleSize = 0;
    std::uint8_t type = 0;
    const unsigned char* value = MetaDataFindInSample(sample.data(), size, wanted, &tupleSize, &type);
    if (!value || tupleSize < minSize) return false;
    const std::uint64_t at = static_cast<std::uint64_t>(value - sample.data());
    if (at > sample.size() || tupleSize > sample.size() - at) return false;
    offset = at;
    return true;
}

void packUYVYFromPlanar422(PlaneView y, PlaneView cb, PlaneView cr, std::uint32_t width, std::uint32_t height,
                           std::uint8_t* dst, std::uint64_t dstPitch) {
    for (std::uint64_t r = 0; r < height; ++r) {
        const std::uint8_t *ys = y.data + r * y.pitch, *us = cb.data + r * cb.pitch, *vs = cr.data + r * cr.pitch;
        std::uint8_t* d = dst + r * dstPitch;
        for (std::uint32_t x = 0; x < width; x += 2) {
            d[2 * x] = us[x / 2];
            d[2 * x + 1] = ys[x];
            d[2 * x + 2] = vs[x / 2];
            d[2 * x + 3] = x + 1 < width ? ys[x + 1] : ys[x];
        }
    }
}

void packUYVYFromNV12(PlaneView y, PlaneView cbcr, std::uint32_t width, std::uint32_t height, std::uint8_t* dst,
                      std::uint64_t dstPitch) {
    for (std::uint64_t r = 0; r < height; ++r) {
        const std::uint8_t *ys = y.data + r * y.pitch, *cs = cbcr.data + (r / 2) * cbcr.pitch;
        std::uint8_t* d = dst + r * dstPitch;
        for (std::uint32_t x = 0; x < width; x += 2) {
            d[2 * x] = cs[x];
            d[2 * x + 1] = ys[x];
            d[2 * x + 2] = cs[x + 1];
            d[2 * x + 3] = x + 1 < width ? ys[x + 1] : ys[x];
        }
    }
}

void packYU64FromPlanar16(PlaneView y, PlaneView cb, PlaneView cr, std::uint32_t width, std::uint32_t height,
                          std::uint8_t* dst, std::uint64_t dstPitch) {
    for (std::uint64_t r = 0; r < height; ++r) {
        const std::uint8_t *ys = y.data + r * y.pitch, *us = cb.data + r * cb.pitch, *vs = cr.data + r * cr.pitch;
        std::uint8_t* d = dst + r * dstPitch;
        for (std::uint32_t x = 0; x < width; x += 2) {
            store16(d + 4 * x, load16(ys + 2 * x));
            store16(d + 4 * x + 2, load16(vs + x));
            if (x + 1 < width) {
                store16(d + 4 * x + 4, load16(ys + 2 * x + 2));
                store16(d + 4 * x + 6, load16(us + x));
            }
        }
    }
}

void unpackYU64ToPlanar16(const std::uint8_t* src, std::uint64_t srcPitch, std::uint32_t width, std::uint32_t height,
                          std::uint8_t* y, std::uint8_t* cb, std::uint8_t* cr, std::uint64_t yPitch,
                          std::uint64_t cPitch) {
    for (std::uint64_t r = 0; r < height; ++r) {
        const std::uint8_t* s = src + r * srcPitch;
        std::uint8_t *yd = y + r * yPitch, *ud = cb + r * cPitch, *vd = cr + r * cPitch;
        for (std::uint32_t x = 0; x < width; x += 2) {
            store16(yd + 2 * x, load16(s + 4 * x));
            store16(vd + x, load16(s + 4 * x + 2));
            if (x + 1 < width) {
                store16(yd + 2 * x + 2, load16(s + 4 * x + 4));
                store16(ud + x, load16(s + 4 * x + 6));
            }
        }
    }
}

void packV210Row(const std::uint16_t* s, std::uint32_t width, std::uint8_t* dst, std::uint64_t groups) {
    if (width == 0) {
        std::memset(dst, 0, groups * 16);
        return;
    }
    const std::uint64_t last = width - 1;
    // Samples of pixel x: its Y, and the Cr / Cb of its pair; pixels past the row repeat the
    // last one.
    auto Y = [&](std::uint64_t x) { return std::uint32_t(s[2 * std::min(x, last)]) & 0x3FF; };
    auto Cr = [&](std::uint64_t x) { return std::uint32_t(s[4 * (std::min(x, last) / 2) + 1]) & 0x3FF; };
    auto Cb = [&](std::uint64_t x) { return std::uint32_t(s[4 * (std::min(x, last) / 2) + 3]) & 0x3FF; };
    for (std::uint64_t g = 0; g < groups; ++g) {
        const std::uint64_t x = 6 * g;
        std::uint8_t* d = dst + 16 * g;
        store32le(d, Cb(x) | Y(x) << 10 | Cr(x) << 20);
        store32le(d + 4, Y(x + 1) | Cb(x + 2) << 10 | Y(x + 2) << 20);
        store32le(d + 8, Cr(x + 2) | Y(x + 3) << 10 | Cb(x + 4) << 20);
        store32le(d + 12, Y(x + 4) | Cr(x + 4) << 10 | Y(x + 5) << 20);
    }
}

void unpackV210Row(const std::uint8_t* src, std::uint32_t width, std::uint16_t* out) {
    const std::uint32_t pairs = (width + 1) / 2;
    for (std::uint32_t g = 0; 6 * g < width; ++g) {
        const std::uint8_t* p = src + 16 * g;
        const std::uint32_t w0 = load32le(p), w1 = load32le(p + 4), w2 = load32le(p + 8), w3 = load32le(p + 12);
        // Three pairs: (Y0 Cr0 Y1 Cb0), (Y2 Cr2 Y3 Cb2), (Y4 Cr4 Y5 Cb4).
        const std::uint16_t v[12] = {
            std::uint16_t(w0 >> 10 & 0x3FF), std::uint16_t(w0 >> 20 & 0x3FF), std::uint16_t(w1 & 0x3FF),
            std::uint16_t(w0 & 0x3FF),       std::uint16_t(w1 >> 20 & 0x3FF), std::uint16_t(w2 & 0x3FF),
            std::uint16_t(w2 >> 10 & 0x3FF), std::uint16_t(w1 >> 10 & 0x3FF), std::uint16_t(w3 & 0x3FF),
            std::uint16_t(w3 >> 10 & 0x3FF), std::uint16_t(w3 >> 20 & 0x3FF), std::uint16_t(w2 >> 20 & 0x3FF),
        };
        for (std::uint32_t k = 0; k < 3 && 3 * g + k < pairs; ++k) std::memcpy(out + 4 * (3 * g + k), v + 4 * k, 8);
    }
}

}  // namespace qb::runtime
