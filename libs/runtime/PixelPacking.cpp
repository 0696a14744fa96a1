#include "libs/runtime/PixelPacking.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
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

// ---- Vector forms: the same integer arithmetic, eight or four pixels a step. Each reads a
// step's source before it writes its destination, which lies at or before the source.

using qb::runtime::ConversionForm;

ConversionForm bestForm() {
    static const ConversionForm best = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) return ConversionForm::Avx2;
        if (__builtin_cpu_supports("sse4.1")) return ConversionForm::Sse41;
        return ConversionForm::Scalar;
    }();
    return best;
}

std::atomic<ConversionForm> gForcedForm{ConversionForm::Best};

ConversionForm activeForm() {
    const ConversionForm f = gForcedForm.load(std::memory_order_relaxed);
    return f == ConversionForm::Best ? bestForm() : f;
}

#define QB_TO8(P, t) P##_min_epi32(P##_max_epi32(P##_srai_epi32(t, 21), zero), max8)

// Pixels x of a row of whole pairs, lanes of 32-bit words (Y | C << 16), to B G R A words.
#define QB_YUV_TO_BGRA(W, P)                                                                     \
    const __m##W##i y = P##_mullo_epi32(P##_sub_epi32(P##_srli_epi32(P##_and_si##W(v, mask16), 1), yOffset), yGain); \
    const __m##W##i c = P##_srli_epi32(v, 16);                                                    \
    const __m##W##i cr = P##_sub_epi32(P##_srli_epi32(P##_shuffle_epi32(c, 0xA0), 1), half);      \
    const __m##W##i cb = P##_sub_epi32(P##_srli_epi32(P##_shuffle_epi32(c, 0xF5), 1), half);      \
    /* lambdas do not take the function's target, so this is a macro */                      \
    const __m##W##i b = QB_TO8(P, P##_add_epi32(y, P##_mullo_epi32(cb, cbB)));                         \
    const __m##W##i g = QB_TO8(P, P##_sub_epi32(P##_sub_epi32(y, P##_mullo_epi32(cr, crG)), P##_mullo_epi32(cb, cbG))); \
    const __m##W##i r = QB_TO8(P, P##_add_epi32(y, P##_mullo_epi32(cr, crR)));                         \
    const __m##W##i out = P##_or_si##W(P##_or_si##W(b, P##_slli_epi32(g, 8)),                    \
                                      P##_or_si##W(P##_slli_epi32(r, 16), alphaWord));

#define QB_YUV_CONSTANTS(W, P)                                                                   \
    const __m##W##i mask16 = P##_set1_epi32(0xFFFF), half = P##_set1_epi32(16384);               \
    const __m##W##i yOffset = P##_set1_epi32(m.yOffset), yGain = P##_set1_epi32(m.yGain);        \
    const __m##W##i crR = P##_set1_epi32(m.crR), crG = P##_set1_epi32(m.crG);                    \
    const __m##W##i cbG = P##_set1_epi32(m.cbG), cbB = P##_set1_epi32(2 * m.cbBHalf);            \
    const __m##W##i zero = P##_setzero_si##W(), max8 = P##_set1_epi32(255);                      \
    const __m##W##i alphaWord = P##_set1_epi32(int(std::uint32_t(alpha) << 24));

// Both return the pixels done, a multiple of the step, at most `pixels` (even).
__attribute__((target("avx2"))) int yuvToBgraAvx2(const YuvToRgb& m, const std::uint8_t* s, std::uint8_t* d,
                                                   int pixels, std::uint8_t alpha) {
    QB_YUV_CONSTANTS(256, _mm256)
    int x = 0;
    for (; x + 8 <= pixels; x += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
        QB_YUV_TO_BGRA(256, _mm256)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x), out);
    }
    return x;
}

__attribute__((target("sse4.1"))) int yuvToBgraSse41(const YuvToRgb& m, const std::uint8_t* s, std::uint8_t* d,
                                                     int pixels, std::uint8_t alpha) {
    QB_YUV_CONSTANTS(128, _mm)
    int x = 0;
    for (; x + 4 <= pixels; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
        QB_YUV_TO_BGRA(128, _mm)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), out);
    }
    return x;
}

#undef QB_YUV_TO_BGRA
#undef QB_TO8
#undef QB_YUV_CONSTANTS

// YU64 to v210, one group of six pixels (24 bytes in, 16 out) per 128-bit lane. With the
// source's 32-bit words L0 = Y0 Cr0, L1 = Y1 Cb0, ... L5 = Y5 Cb2 (after >> 6), the group's
// words take their samples at bits 0, 10 and 20 from (Cb0 Y1 Cr1 Y4), (Y0 Cb1 Y3 Cr2) and
// (Cr0 Y2 Cb2 Y5): byte shuffles of L0-L3 and L2-L5.
#define QB_V210_MASKS(W, P)                                                                       \
    const __m##W##i aLow = P##_setr_epi8(QB_LANES(6, 7, -1, -1, 4, 5, -1, -1, 10, 11, -1, -1, -1, -1, -1, -1)); \
    const __m##W##i aHigh = P##_setr_epi8(QB_LANES(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 9, -1, -1)); \
    const __m##W##i bLow = P##_setr_epi8(QB_LANES(0, 1, -1, -1, 14, 15, -1, -1, 12, 13, -1, -1, -1, -1, -1, -1)); \
    const __m##W##i bHigh = P##_setr_epi8(QB_LANES(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 10, 11, -1, -1)); \
    const __m##W##i cLow = P##_setr_epi8(QB_LANES(2, 3, -1, -1, 8, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)); \
    const __m##W##i cHigh = P##_setr_epi8(QB_LANES(-1, -1, -1, -1, -1, -1, -1, -1, 14, 15, -1, -1, 12, 13, -1, -1));

#define QB_V210_WORDS(W, P)                                                                       \
    const __m##W##i a = P##_or_si##W(P##_shuffle_epi8(lo, aLow), P##_shuffle_epi8(hi, aHigh));   \
    const __m##W##i b = P##_or_si##W(P##_shuffle_epi8(lo, bLow), P##_shuffle_epi8(hi, bHigh));   \
    const __m##W##i c = P##_or_si##W(P##_shuffle_epi8(lo, cLow), P##_shuffle_epi8(hi, cHigh));   \
    const __m##W##i words = P##_or_si##W(a, P##_or_si##W(P##_slli_epi32(b, 10), P##_slli_epi32(c, 20)));

// Both return the groups done.
__attribute__((target("avx2"))) std::uint64_t v210Avx2(const std::uint8_t* s, std::uint8_t* d, std::uint64_t groups) {
#define QB_LANES(...) __VA_ARGS__, __VA_ARGS__
    QB_V210_MASKS(256, _mm256)
#undef QB_LANES
    std::uint64_t g = 0;
    for (; g + 2 <= groups; g += 2) {
        // Group g in the low lane, g + 1 in the high one.
        const std::uint8_t* p = s + 24 * g;
        const __m256i lo = _mm256_srli_epi16(
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 24), reinterpret_cast<const __m128i*>(p)), 6);
        const __m256i hi = _mm256_srli_epi16(
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 32), reinterpret_cast<const __m128i*>(p + 8)), 6);
        QB_V210_WORDS(256, _mm256)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 16 * g), words);
    }
    return g;
}

__attribute__((target("sse4.1"))) std::uint64_t v210Sse41(const std::uint8_t* s, std::uint8_t* d, std::uint64_t groups) {
#define QB_LANES(...) __VA_ARGS__
    QB_V210_MASKS(128, _mm)
#undef QB_LANES
    std::uint64_t g = 0;
    for (; g < groups; ++g) {
        const __m128i lo = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 24 * g)), 6);
        const __m128i hi = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 24 * g + 8)), 6);
        QB_V210_WORDS(128, _mm)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * g), words);
    }
    return g;
}

#undef QB_V210_MASKS
#undef QB_V210_WORDS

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
    const ConversionForm form = activeForm();
    for (int row = 0; row < height; ++row) {
        const auto* s = static_cast<const std::uint8_t*>(src) + std::int64_t{row} * srcRowBytes;
        auto* d = static_cast<std::uint8_t*>(dst) + std::int64_t{row} * dstRowBytes;
        // An odd row's last pixel takes the Cb of the pair before it, read before that pair is
        // written over.
        int previousCb = width >= 3 && width % 2 ? load16(s + 4 * std::int64_t{width} - 6) : 0x8000;
        int x = 0;
        if (form == ConversionForm::Avx2) x = yuvToBgraAvx2(m, s, d, width & ~1, a);
        if (form == ConversionForm::Sse41) x = yuvToBgraSse41(m, s, d, width & ~1, a);
        for (; x + 1 < width; x += 2) {
            // The whole pair is read before it is written: the buffers may be the same.
            const int y0 = load16(s + 4 * x), cr = load16(s + 4 * x + 2), y1 = load16(s + 4 * x + 4),
                      cb = load16(s + 4 * x + 6);
            yuvPixel(m, y0, cr, cb, a, d + 4 * x);
            yuvPixel(m, y1, cr, cb, a, d + 4 * x + 4);
        }
        if (x < width) {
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

void packV210FromYU64Row(const std::uint8_t* s, std::uint32_t width, std::uint8_t* dst, std::uint64_t groups) {
    // Groups of whole pairs inside the row, then the rest through the sample form.
    const std::uint64_t pairs = (std::uint64_t{width} + 1) / 2;
    const std::uint64_t fast = std::min<std::uint64_t>(groups, (width & ~1u) / 6);
    std::uint64_t g = 0;
    const ConversionForm form = activeForm();
    if (form == ConversionForm::Avx2) g = v210Avx2(s, dst, fast);
    if (form == ConversionForm::Sse41) g = v210Sse41(s, dst, fast);
    for (; g < fast; ++g) {
        const std::uint8_t* p = s + 24 * g;
        auto at = [&](int i) { return std::uint32_t(load16(p + 2 * i) >> 6); };  // YU64 word i
        std::uint8_t* d = dst + 16 * g;
        store32le(d, at(3) | at(0) << 10 | at(1) << 20);
        store32le(d + 4, at(2) | at(7) << 10 | at(4) << 20);
        store32le(d + 8, at(5) | at(6) << 10 | at(11) << 20);
        store32le(d + 12, at(8) | at(9) << 10 | at(10) << 20);
    }
    if (g == groups) return;
    // At most three pairs remain; the pair before them is still unwritten (the groups written
    // end 8 bytes before it at the latest).
    std::uint16_t samples[12];
    const std::uint64_t first = 3 * g, rest = pairs - first;
    if (rest == 0) {
        // An even row that ended with a whole group: the padding repeats its last pixel, Y1 of
        // the last pair.
        const std::uint8_t* p = s + 8 * (pairs - 1);
        const std::uint16_t last[4] = {std::uint16_t(load16(p + 4) >> 6), std::uint16_t(load16(p + 2) >> 6),
                                       std::uint16_t(load16(p + 4) >> 6), std::uint16_t(load16(p + 6) >> 6)};
        packV210Row(last, 1, dst + 16 * g, groups - g);
        return;
    }
    // An odd row has no Y1 and Cb in its last pair: those are filled below.
    const std::uint64_t count = 2 * std::uint64_t{width} - 4 * first;
    for (std::uint64_t i = 0; i < count; ++i) samples[i] = std::uint16_t(load16(s + 8 * first + 2 * i) >> 6);
    if (width % 2) {
        const std::uint64_t last = 4 * (rest - 1);
        samples[last + 2] = samples[last];
        samples[last + 3] = pairs > 1 ? std::uint16_t(load16(s + 8 * (pairs - 1) - 2) >> 6) : 512;
    }
    packV210Row(samples, width - std::uint32_t(6 * g), dst + 16 * g, groups - g);
}

ConversionForm forceConversionForm(ConversionForm form) {
    const ConversionForm best = bestForm();
    if (form == ConversionForm::Avx2 && best != ConversionForm::Avx2) form = best;
    if (form == ConversionForm::Sse41 && best == ConversionForm::Scalar) form = best;
    gForcedForm.store(form, std::memory_order_relaxed);
    return form == ConversionForm::Best ? best : form;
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
