// The bilinear scaler behind ScaleCreate and ImageScaleCrop: a separable tent filter in fixed
// point (14-bit weights), source rows first scaled across into a buffer of 32-bit sums, then
// down the columns into the destination. Both passes run in row bands on the task pool.
#include "libs/transcode/PixelConvertLib.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "libs/runtime/FourCC.h"
#include "libs/runtime/PixelPacking.h"
#include "platform/taskqueue/RowBands.h"

using namespace qb::runtime;

namespace {

constexpr int kWeightBits = 14;
constexpr std::int32_t kWeightOne = 1 << kWeightBits;

// The taps of every output sample along one axis: outputs i use sources index[begin[i] ..
// begin[i + 1]) with weights summing to kWeightOne.
struct Taps {
    std::vector<std::int32_t> begin, index, weight;
    // The same taps as runs of `window` sources from start[i] - lo in a line of the span
    // [lo, hi] padded on each side by `pad` copies of its edge samples, with zero weights
    // where the tent does not reach: fixed-length loops without an index per tap.
    int window = 3, lo = 0, hi = 0, pad = 0;
    std::vector<std::int32_t> start, dense;

    // `outputs` samples over the source span [from, from + span) of a line of `count`
    // samples; sources outside the span repeat its edge samples.
    void build(double from, double span, int outputs, int count) {
        begin.assign(1, 0);
        index.clear();
        weight.clear();
        start.assign(std::size_t(outputs), 0);
        const double step = span / outputs, radius = std::max(1.0, step);
        window = step > 1 ? 1 + int(std::ceil(2 * step - 1e-9)) : 3;
        pad = window + 2;
        lo = std::clamp(int(std::floor(from + 1e-9)), 0, count - 1);
        hi = std::clamp(int(std::ceil(from + span - 1e-9)) - 1, lo, count - 1);
        dense.assign(std::size_t(outputs) * window, 0);
        for (int i = 0; i < outputs; ++i) {
            const double centre = from + (i + 0.5) * step - 0.5;
            // The window starts at the centre less half its length, truncated toward zero as
            // libswscale does, so the first outputs at the top and left edges weigh like its.
            const int first = std::clamp(int(centre - (window - 2) / 2.0), lo - window, hi + 1);
            std::int32_t* w = &dense[std::size_t(i) * window];
            std::int32_t total = 0;
            for (int k = 0; k < window; ++k) {
                const double tent = 1.0 - std::fabs(first + k - centre) / radius;
                w[k] = std::max<std::int32_t>(0, std::int32_t(std::lround(tent * 1024 * 1024)));
                total += w[k];
            }
            if (total == 0) {  // cannot happen with a radius of at least 1; kept safe
                w[0] = 1;
                total = 1;
            }
            // Normalised to kWeightOne exactly; the rounding remainder goes to the largest tap.
            std::int32_t sum = 0;
            int largest = 0;
            for (int k = 0; k < window; ++k) {
                w[k] = std::int32_t(std::int64_t{w[k]} * kWeightOne / total);
                sum += w[k];
                if (w[k] > w[largest]) largest = k;
            }
            w[largest] += kWeightOne - sum;
            start[std::size_t(i)] = first;
            for (int k = 0; k < window; ++k)
                if (w[k] > 0) {
                    index.push_back(std::clamp(first + k, lo, hi));
                    weight.push_back(w[k]);
                }
            begin.push_back(std::int32_t(index.size()));
        }
    }

    // The span of a line with its padding, for the dense taps.
    void padLine(const std::uint16_t* line, std::uint16_t* out) const {
        std::fill(out, out + pad, line[lo]);
        std::copy(line + lo, line + hi + 1, out + pad);
        std::fill(out + pad + (hi - lo + 1), out + pad + (hi - lo + 1) + pad, line[hi]);
    }
    std::size_t paddedLength() const { return std::size_t(hi - lo + 1) + 2 * std::size_t(pad); }
};

struct Layout {
    int planes;       // 3 for 4:2:2 (Y, Cb, Cr), else the channel count
    bool chroma422;   // planes 1 and 2 are half width
    std::uint32_t maximum;
};

bool layoutFor(std::uint32_t format, Layout& out) {
    switch (format) {
    case k2vuy: out = {3, true, 255}; return true;
    case kYU64: out = {3, true, 65535}; return true;
    case kV210: out = {3, true, 1023}; return true;
    case kBGRA: out = {4, false, 255}; return true;
    case kRG48: out = {3, false, 65535}; return true;
    default: return false;
    }
}

std::uint64_t minimumRowBytes(std::uint32_t format, int width) {
    if (format == kV210) return v210RowBytes(std::uint32_t(width));
    const std::uint64_t w = std::uint64_t(width);
    switch (format) {
    case k2vuy: return 2 * ((w + 1) & ~std::uint64_t{1});
    case kYU64: return 4 * ((w + 1) & ~std::uint64_t{1});
    case kBGRA: return 4 * w;
    case kRG48: return 6 * w;
    default: return 0;
    }
}

std::uint16_t load16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void store16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

}  // namespace

struct PixelConvertScaler {
    std::uint32_t format;
    Layout layout;
    int srcWidth, srcHeight;
    std::int64_t srcRowBytes;
    int dstWidth, dstHeight;
    std::int64_t dstRowBytes;  // negative: rows bottom-up
    int dstX, dstY, dstW, dstH;
    bool mirror;
    int rowFirst, rowCount;  // source rows the vertical taps read
    int srcCount[4], dstCount[4];
    Taps across[4], down;
    std::size_t planeOffset[4], sumsPerRow;
    std::uint32_t* sums;  // rowCount rows of sumsPerRow, from the callbacks
    ScaleFreeCallback release;
    void* context;

    // One source row into 16-bit planes (each srcCount[p] samples, plane p at planes[p]).
    void unpack(const std::uint8_t* row, std::uint16_t* const* planes, std::vector<std::uint16_t>& work) const {
        const int w = srcWidth;
        switch (format) {
        case k2vuy:
            for (int x = 0; x < w; ++x) planes[0][x] = row[2 * x + 1];
            for (int k = 0; k < srcCount[1]; ++k) {
                planes[1][k] = row[4 * k];
                planes[2][k] = row[4 * k + 2];
            }
            break;
        case kYU64:
            unpackYU64ToPlanar16(row, 0, std::uint32_t(w), 1, reinterpret_cast<std::uint8_t*>(planes[0]),
                                 reinterpret_cast<std::uint8_t*>(planes[1]), reinterpret_cast<std::uint8_t*>(planes[2]),
                                 0, 0);
            if (w % 2) {  // the last pixel's pair has no Cb of its own
                const int last = srcCount[1] - 1;
                planes[1][last] = last > 0 ? planes[1][last - 1] : 32768;
            }
            break;
        case kV210: {
            work.resize(4 * std::size_t(srcCount[1]));
            unpackV210Row(row, std::uint32_t(w), work.data());
            for (int k = 0; k < srcCount[1]; ++k) {
                planes[0][2 * k] = work[4 * k];
                planes[2][k] = work[4 * k + 1];
                if (2 * k + 1 < w) planes[0][2 * k + 1] = work[4 * k + 2];
                planes[1][k] = work[4 * k + 3];
            }
            break;
        }
        case kBGRA:
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) planes[c][x] = row[4 * x + c];
            break;
        case kRG48:
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) planes[c][x] = load16(row + 6 * x + 2 * c);
            break;
        }
    }

    // 16-bit planes of the destination rectangle's width into one destination row.
    void pack(const std::uint16_t* const* planes, std::uint8_t* row, std::vector<std::uint16_t>& work) const {
        const int pairs = dstW / 2;
        switch (format) {
        case k2vuy: {
            std::uint8_t* d = row + 2 * std::int64_t{dstX};
            for (int k = 0; k < pairs; ++k, d += 4) {
                d[0] = std::uint8_t(planes[1][k]);
                d[1] = std::uint8_t(planes[0][2 * k]);
                d[2] = std::uint8_t(planes[2][k]);
                d[3] = std::uint8_t(planes[0][2 * k + 1]);
            }
            break;
        }
        case kYU64: {
            auto view = [](const std::uint16_t* p) { return PlaneView{reinterpret_cast<const std::uint8_t*>(p), 0}; };
            packYU64FromPlanar16(view(planes[0]), view(planes[1]), view(planes[2]), std::uint32_t(dstW), 1,
                                 row + 4 * std::int64_t{dstX}, 0);
            break;
        }
        case kV210: {
            // A v210 group spans six pixels: the whole row is unpacked, patched and packed again.
            const int allPairs = (dstWidth + 1) / 2;
            work.resize(4 * std::size_t(allPairs));
            unpackV210Row(row, std::uint32_t(dstWidth), work.data());
            for (int k = 0; k < pairs; ++k) {
                std::uint16_t* s = &work[4 * std::size_t(dstX / 2 + k)];
                s[0] = planes[0][2 * k];
                s[1] = planes[2][k];
                s[2] = planes[0][2 * k + 1];
                s[3] = planes[1][k];
            }
            packV210Row(work.data(), std::uint32_t(dstWidth), row, (std::uint64_t(dstWidth) + 5) / 6);
            break;
        }
        case kBGRA: {
            std::uint8_t* d = row + 4 * std::int64_t{dstX};
            for (int x = 0; x < dstW; ++x)
                for (int c = 0; c < 4; ++c) d[4 * x + c] = std::uint8_t(planes[c][x]);
            break;
        }
        case kRG48: {
            std::uint8_t* d = row + 6 * std::int64_t{dstX};
            for (int x = 0; x < dstW; ++x)
                for (int c = 0; c < 3; ++c) store16(d + 6 * x + 2 * c, planes[c][x]);
            break;
        }
        }
    }

    // One line of one plane across; N is the window when known at compile time (0: t.window).
    template <int N>
    static void across1(const Taps& t, const std::uint16_t* base, std::uint32_t* o, int count, std::uint32_t round,
                        int shift) {
        const int n = N ? N : t.window;
        const std::int32_t* wt = t.dense.data();
        const std::int32_t* first = t.start.data();
        for (int i = 0; i < count; ++i, wt += n) {
            const std::uint16_t* in = base + first[i];
            std::uint32_t acc = round;
            for (int k = 0; k < n; ++k) acc += std::uint32_t(wt[k]) * in[k];
            o[i] = acc >> shift;
        }
    }

    void scaleAcross(const std::uint8_t* src, int first, int end) const {
        std::vector<std::uint16_t> line(std::size_t(srcCount[0]) * layout.planes), work, padded;
        std::uint16_t* planes[4];
        for (int p = 0, at = 0; p < layout.planes; at += srcCount[p], ++p) planes[p] = line.data() + at;
        // 8-bit sums keep 8 fraction bits, so that the vertical pass fits 32 bits.
        const int shift = layout.maximum <= 255 ? kWeightBits - 8 : 0;
        const std::uint32_t round = shift ? 1u << (shift - 1) : 0;
        for (int r = first; r < end; ++r) {
            unpack(src + std::int64_t(rowFirst + r) * srcRowBytes, planes, work);
            std::uint32_t* out = sums + std::size_t(r) * sumsPerRow;
            for (int p = 0; p < layout.planes; ++p) {
                const Taps& t = across[p];
                padded.resize(t.paddedLength());
                t.padLine(planes[p], padded.data());
                const std::uint16_t* base = padded.data() + t.pad - t.lo;
                std::uint32_t* o = out + planeOffset[p];
                switch (t.window) {  // the common windows with loops the compiler unrolls
                case 3: across1<3>(t, base, o, dstCount[p], round, shift); break;
                case 4: across1<4>(t, base, o, dstCount[p], round, shift); break;
                case 5: across1<5>(t, base, o, dstCount[p], round, shift); break;
                case 6: across1<6>(t, base, o, dstCount[p], round, shift); break;
                default: across1<0>(t, base, o, dstCount[p], round, shift); break;
                }
            }
        }
    }

    // Tap by tap over whole rows of sums, so that the inner loops run along memory.
    template <class Acc>
    void scaleDownRows(std::uint8_t* dst, int first, int end, int shift) const {
        std::vector<Acc> acc(sumsPerRow);
        std::vector<std::uint16_t> line(sumsPerRow), work;
        std::uint16_t* planes[4];
        for (int p = 0; p < layout.planes; ++p) planes[p] = line.data() + planeOffset[p];
        const Acc bias = Acc(1) << (shift - 1);
        for (int r = first; r < end; ++r) {
            std::fill(acc.begin(), acc.end(), bias);
            for (std::int32_t k = down.begin[r]; k < down.begin[r + 1]; ++k) {
                const Acc w = Acc(down.weight[k]);
                const std::uint32_t* row = sums + std::size_t(down.index[k] - rowFirst) * sumsPerRow;
                for (std::size_t i = 0; i < sumsPerRow; ++i) acc[i] += w * row[i];
            }
            for (int p = 0; p < layout.planes; ++p) {
                const Acc* a = acc.data() + planeOffset[p];
                std::uint16_t* o = planes[p];
                const int n = dstCount[p];
                for (int i = 0; i < n; ++i) {
                    const std::uint32_t v = std::uint32_t(std::min<Acc>(a[i] >> shift, Acc(layout.maximum)));
                    o[mirror ? n - 1 - i : i] = std::uint16_t(v);
                }
            }
            const std::int64_t y = dstY + r;
            const std::int64_t stored = dstRowBytes > 0 ? y : dstHeight - 1 - y;
            pack(planes, dst + stored * std::abs(dstRowBytes), work);
        }
    }

    void scaleDown(std::uint8_t* dst, int first, int end) const {
        if (layout.maximum <= 255) scaleDownRows<std::uint32_t>(dst, first, end, kWeightBits + 8);
        else scaleDownRows<std::uint64_t>(dst, first, end, 2 * kWeightBits);
    }
};

extern "C" {

std::uint16_t ScaleCreate(int srcWidth, int srcHeight, ScaleRect srcRect, int srcRowBytes, std::uint32_t srcFormat,
                          int dstWidth, int dstHeight, ScaleRect dstRect, int dstRowBytes, std::uint32_t dstFormat,
                          ScaleHandle* handle, ScaleMallocCallback allocate, ScaleFreeCallback release,
                          void* context) {
    if (!handle) return kScaleBadArgument;
    *handle = nullptr;
    Layout layout{};
    if (srcFormat != dstFormat || !layoutFor(srcFormat, layout)) return kScaleUnsupportedFormat;
    constexpr int kLargest = 1 << 15;
    auto sized = [](int w, int h) { return w > 0 && h > 0 && w <= kLargest && h <= kLargest; };
    if (!allocate || !release || !sized(srcWidth, srcHeight) || !sized(dstWidth, dstHeight)) return kScaleBadArgument;
    if (std::uint64_t(std::max(srcRowBytes, 0)) < minimumRowBytes(srcFormat, srcWidth) ||
        std::uint64_t(std::abs(std::int64_t{dstRowBytes})) < minimumRowBytes(dstFormat, dstWidth))
        return kScaleBadArgument;
    for (double v : {srcRect.x, srcRect.y, srcRect.width, srcRect.height, dstRect.x, dstRect.y, dstRect.width,
                     dstRect.height})
        if (!std::isfinite(v) || std::fabs(v) > kLargest) return kScaleBadArgument;
    if (srcRect.x < 0 || srcRect.y < 0 || srcRect.width < 1 || srcRect.height < 1 ||
        srcRect.x + srcRect.width > srcWidth + 1e-6 || srcRect.y + srcRect.height > srcHeight + 1e-6)
        return kScaleBadArgument;

    auto* s = new (std::nothrow) PixelConvertScaler{};
    if (!s) return kScaleOutOfMemory;
    s->format = srcFormat;
    s->layout = layout;
    s->srcWidth = srcWidth;
    s->srcHeight = srcHeight;
    s->srcRowBytes = srcRowBytes;
    s->dstWidth = dstWidth;
    s->dstHeight = dstHeight;
    s->dstRowBytes = dstRowBytes;
    s->mirror = dstRect.width < 0;
    s->dstX = int(std::lround(dstRect.x));
    s->dstY = int(std::lround(dstRect.y));
    s->dstW = int(std::lround(std::fabs(dstRect.width)));
    s->dstH = int(std::lround(dstRect.height));
    if (layout.chroma422) {
        // Chroma is shared by a pixel pair: whole pairs only.
        s->dstX &= ~1;
        s->dstW &= ~1;
    }
    if (s->dstX < 0 || s->dstY < 0 || s->dstW < 1 || s->dstH < 1 || s->dstX + s->dstW > dstWidth ||
        s->dstY + s->dstH > dstHeight) {
        delete s;
        return kScaleBadArgument;
    }
    for (int p = 0; p < layout.planes; ++p) {
        const bool half = layout.chroma422 && p > 0;
        s->srcCount[p] = half ? (srcWidth + 1) / 2 : srcWidth;
        s->dstCount[p] = half ? s->dstW / 2 : s->dstW;
        const double k = half ? 0.5 : 1.0;
        s->across[p].build(srcRect.x * k, srcRect.width * k, s->dstCount[p], s->srcCount[p]);
        s->planeOffset[p] = s->sumsPerRow;
        s->sumsPerRow += std::size_t(s->dstCount[p]);
    }
    s->down.build(srcRect.y, srcRect.height, s->dstH, srcHeight);
    const auto [lo, hi] = std::minmax_element(s->down.index.begin(), s->down.index.end());
    s->rowFirst = *lo;
    s->rowCount = *hi - *lo + 1;
    s->release = release;
    s->context = context;
    const std::uint64_t bytes = std::uint64_t(s->rowCount) * s->sumsPerRow * sizeof(std::uint32_t);
    s->sums = static_cast<std::uint32_t*>(allocate(std::size_t(bytes), context));
    if (!s->sums) {
        delete s;
        return kScaleOutOfMemory;
    }
    *handle = s;
    return kScaleNoErr;
}

std::uint16_t ImageScaleCrop(ScaleHandle s, const void* src, void* dst) {
    if (!s || !src || !dst) return kScaleBadArgument;
    const auto* in = static_cast<const std::uint8_t*>(src);
    auto* out = static_cast<std::uint8_t*>(dst);
    qb::platform::forEachRowBand(s->rowCount, [&](int first, int end) { s->scaleAcross(in, first, end); });
    qb::platform::forEachRowBand(s->dstH, [&](int first, int end) { s->scaleDown(out, first, end); });
    return kScaleNoErr;
}

void ScaleClose(ScaleHandle s) {
    if (!s) return;
    s->release(s->sums, s->context);
    delete s;
}

}  // extern "C"
