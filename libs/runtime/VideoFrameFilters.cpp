// Operations across rows and across frames: the line-blending de-interlacer, the two 4:2:0
// chroma repairs of "2vuy" frames and frame blending.

#include <algorithm>
#include <cstring>
#include <limits>

#include "libs/runtime/InverseLookupTable.h"
#include "libs/runtime/PixelPacking.h"
#include "libs/runtime/WordAccess.h"
#include "libs/runtime/videoFrame.h"

namespace qb::runtime {

namespace {

// Integer square roots of every value the blends can produce (8-bit and 10-bit samples), made
// once: a root per sample is the de-interlacer's inner loop.
const std::vector<std::uint16_t>& rootTable(std::uint32_t maxSample) {
    // Fills the table run by run instead of calling a root function: each r is written to the
    // indexes whose root rounds down to r.
    auto make = [](std::uint32_t max) {
        std::vector<std::uint16_t> t(std::uint64_t{max} * max + 1);
        for (std::uint32_t r = 0; r <= max; ++r) {
            // The run for r goes from r * r up to the next square, so r = 3 fills indexes 9 to 15.
            // For r = max the next square lies past the table, and the clamp leaves the single
            // index max * max.
            const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{r + 1} * (r + 1), t.size());
            for (std::uint64_t v = std::uint64_t{r} * r; v < end; ++v) t[v] = static_cast<std::uint16_t>(r);
        }
        return t;
    };
    // Both tables are built on the first call, whichever one is asked for. They are static, so the
    // returned reference stays valid for later callers.
    static const std::vector<std::uint16_t> eight = make(255), ten = make(1023);
    return maxSample <= 255 ? eight : ten;
}

// De-interlaces rows of `count` samples: even positions root-mean-square, odd linear. Row 0
// blends rows 0 and 1, the last row the two last rows, every other row its neighbours and
// itself.
template <class In, class Out, class Load, class Store>
void deinterlaceRows(std::uint32_t height, std::uint64_t count, const std::vector<std::uint16_t>& root, In row,
                     Out outRow, Load load, Store store) {
    // Rows are read again as neighbours of later rows, so outRow must not point into the memory
    // that row reads. Both callers write to a fresh buffer.
    for (std::uint32_t r = 0; r < height; ++r) {
        auto o = outRow(r);
        // A single row has no neighbour to blend with and is copied unchanged.
        if (height == 1) {
            auto a = row(0);
            for (std::uint64_t i = 0; i < count; ++i) store(o, i, load(a, i));
            continue;
        }
        // The edge rows lack one neighbour and take the plain mean of two rows. With height 2 both
        // output rows blend rows 0 and 1 and come out equal.
        if (r == 0 || r == height - 1) {
            auto a = row(r == 0 ? 0 : height - 2), b = row(r == 0 ? 1 : height - 1);
            for (std::uint64_t i = 0; i < count; ++i) {
                const std::uint32_t x = load(a, i), y = load(b, i);
                // The mean of two squares is at most maxSample squared, which is the last index of
                // the table. A sample above the table's range would read past its end.
                store(o, i, i % 2 == 0 ? root[(x * x + y * y) / 2] : (x + y) / 2);
            }
            continue;
        }
        auto pr = row(r - 1), cr = row(r), nr = row(r + 1);
        std::uint64_t i = 0;
        for (; i + 1 < count; i += 2) {
            const std::uint32_t p = load(pr, i), c = load(cr, i), n = load(nr, i);
            // The row itself weighs one half and each neighbour one quarter. For p = 10, c = 20, n
            // = 30 the squares give (500 + 400) / 2 = 450, whose root is stored as 21; the linear
            // form below gives (20 + 20) / 2 = 20.
            store(o, i, root[((p * p + n * n) / 2 + c * c) / 2]);
            const std::uint32_t p1 = load(pr, i + 1), c1 = load(cr, i + 1), n1 = load(nr, i + 1);
            store(o, i + 1, ((p1 + n1) / 2 + c1) / 2);
        }
        // The loop above takes samples in twos, so an odd count leaves one sample. Its position is
        // even, hence the squared form.
        if (i < count) {
            const std::uint32_t p = load(pr, i), c = load(cr, i), n = load(nr, i);
            store(o, i, root[((p * p + n * n) / 2 + c * c) / 2]);
        }
    }
}

// Samples per pixel of the blend accumulators, by format (0: not blended).
std::uint32_t blendStrideOf(FourCC f) {
    switch (f) {
    case k2vuy:
    case kYU64: return 2;
    case kRG48: return 3;
    case kBGRA:
    case kB64a: return 4;
    default: return 0;
    }
}

// Whether sample s of a pixel is blended through its square (else linearly).
bool squaredSample(FourCC f, std::uint32_t s) {
    switch (f) {
    case k2vuy: return s == 1;  // Cb Y Cr Y: Y at odd bytes
    case kYU64: return s == 0;  // Y0 Cr Y1 Cb: Y at even samples
    case kRG48: return true;
    case kBGRA: return s < 3;   // B G R squared, A linear
    case kB64a: return s > 0;   // A R G B: the colours squared, A linear
    default: return false;
    }
}

}  // namespace

bool videoFrame::deinterlace(const videoFrame& source) {
    const std::uint32_t w = width_, h = height_;
    if (w == 0 || h == 0) return fail("deinterlace: the frame has no size");
    const FourCC sf = source.frameFourCC_;
    const std::uint64_t srcPitch = source.rowPitch_;
    // Two pixels share their chroma, so an odd width is rounded up to a whole pair: 5 pixels make
    // 3 pairs.
    const std::uint64_t pairs = (std::uint64_t{w} + 1) / 2;
    if (sf == kYU64 || sf == kV210) {
        // For YU64 an odd width needs no second half of its last pair: width 5 takes 3 * 8 - 4 =
        // 20 bytes.
        const std::uint64_t need = sf == kYU64 ? pairs * 8 - (w % 2 ? 4 : 0) : v210RowBytes(w);
        // The source may be larger than this frame, in which case its top left part is used. The
        // test runs before this frame's data is touched.
        if (source.width_ < w || source.height_ < h || srcPitch < need || source.data_.size() < srcPitch * h)
            return fail("deinterlace: the source does not hold the frame's size");
        // A 10-bit working copy in YU64 sample order.
        const std::uint64_t count = 4 * pairs;
        std::vector<std::uint16_t> work(count * h);
        for (std::uint64_t r = 0; r < h; ++r) {
            const std::uint8_t* s = &source.data_[r * srcPitch];
            std::uint16_t* d = &work[r * count];
            if (sf == kV210) {
                unpackV210Row(s, w, d);
            } else {
                // Drops the low six bits to leave 10-bit values of at most 1023, the largest
                // sample the root table covers. For an odd width the last two samples of the
                // working row stay zero.
                for (std::uint64_t i = 0; i < 2 * std::uint64_t{w}; ++i) d[i] = load16(s + 2 * i) >> 6;
            }
        }
        const std::uint64_t size = bufferSizeFor(kYU64);
        std::vector<std::uint8_t> out(size);
        // A row has two samples per pixel. The second bound counts the 16-bit words in one output
        // row, so the writes do not run into the next row.
        const std::uint64_t pitch = rowPitch_, written = std::min<std::uint64_t>(2 * std::uint64_t{w}, pitch / 2);
        // The blended 10-bit value goes back to the top of its 16-bit word: 1023 is stored as
        // 65472.
        deinterlaceRows(
            h, written, rootTable(1023), [&](std::uint32_t r) { return &work[r * count]; },
            [&](std::uint32_t r) { return &out[r * pitch]; }, [](const std::uint16_t* p, std::uint64_t i) -> std::uint32_t { return p[i]; },
            [](std::uint8_t* o, std::uint64_t i, std::uint32_t v) { store16(o + 2 * i, std::uint16_t(v << 6)); });
        data_ = std::move(out);
    } else {
        // Here a pair of pixels takes four bytes, and the bytes are blended directly without a
        // working copy.
        const std::uint64_t need = pairs * 4;
        if (source.width_ < w || source.height_ < h || srcPitch < need || source.data_.size() < srcPitch * h)
            return fail("deinterlace: the source does not hold the frame's size");
        const std::uint64_t size = bufferSizeFor(k2vuy);
        std::vector<std::uint8_t> out(size);
        const std::uint64_t pitch = rowPitch_;
        const std::uint8_t* src = source.data_.data();
        deinterlaceRows(
            h, need, rootTable(255), [&](std::uint32_t r) { return src + r * srcPitch; },
            [&](std::uint32_t r) { return &out[r * pitch]; }, [](const std::uint8_t* p, std::uint64_t i) -> std::uint32_t { return p[i]; },
            [](std::uint8_t* o, std::uint64_t i, std::uint32_t v) { o[i] = std::uint8_t(v); });
        // The old buffer is replaced only after all rows are blended. Until then src may still
        // point into it, when a frame is its own source.
        data_ = std::move(out);
    }
    interlaceMode_ = 0;
    emptyFrame_ = false;
    return true;
}

// Exchanges the chroma of the two middle rows in each full group of four and leaves the luma
// alone. A second run would undo the first.
bool videoFrame::fix420Interlace() {
    if (frameFourCC_ != k2vuy || height_ < 4 || data_.size() < std::uint64_t{height_} * rowPitch_) return false;
    const std::uint64_t pitch = rowPitch_;
    // Chroma sits at the even bytes. The end is kept inside both the row pitch and the picture,
    // and made even so that the loop steps over whole chroma and luma pairs.
    const std::uint64_t chromaEnd = std::min<std::uint64_t>(pitch, 2 * std::uint64_t{width_}) & ~std::uint64_t{1};
    // Rows 1 and 2 are swapped, then 5 and 6, and so on. Rows left over below the last full group
    // stay as they are: with height 6 just rows 1 and 2 change.
    for (std::uint64_t r = 0; r + 3 < height_; r += 4) {
        std::uint8_t *a = &data_[(r + 1) * pitch], *b = &data_[(r + 2) * pitch];
        for (std::uint64_t i = 0; i + 2 <= chromaEnd; i += 2) std::swap(a[i], b[i]);
    }
    return true;
}

// Replaces the chroma of odd rows by the mean of the even rows above and below. Even rows are read
// but not written, so working in place does not feed results into later rows.
bool videoFrame::filter420To422() {
    if (frameFourCC_ != k2vuy || height_ < 4 || data_.size() < std::uint64_t{height_} * rowPitch_) return false;
    const std::uint64_t pitch = rowPitch_;
    const std::uint64_t chromaEnd = std::min<std::uint64_t>(pitch, 2 * std::uint64_t{width_}) & ~std::uint64_t{1};
    // With height 8 this rewrites rows 1, 3 and 5; row 7 has no row below and keeps its chroma.
    for (std::uint64_t r = 0; r + 3 < height_; r += 2) {
        const std::uint8_t *above = &data_[r * pitch], *below = &data_[(r + 2) * pitch];
        std::uint8_t* mid = &data_[(r + 1) * pitch];
        // The mean rounds down: 100 and 103 give 101.
        for (std::uint64_t i = 0; i + 2 <= chromaEnd; i += 2) mid[i] = std::uint8_t((above[i] + below[i]) / 2);
    }
    return true;
}

// Adds one picture to the running sums, which LinearBlendWithFrame must have sized beforehand. The
// checks come before the first addition, so a refused frame leaves sums and count as they were.
bool videoFrame::blendAdd(const videoFrame& f) {
    const FourCC fmt = frameFourCC_;
    const std::uint32_t stride = blendStrideOf(fmt);
    const bool wide = fmt == kYU64 || fmt == kRG48 || fmt == kB64a;
    const std::uint64_t rowSamples = std::uint64_t{width_} * stride;
    const std::uint64_t bytesPerSample = wide ? 2 : 1;
    if (f.frameFourCC_ != fmt || f.width_ != width_ || f.height_ != height_)
        return fail("blend: frames differ in format or size");
    if (f.rowPitch_ < rowSamples * bytesPerSample || f.data_.size() < std::uint64_t{f.rowPitch_} * height_)
        return fail("blend: a frame does not hold its picture");
    for (std::uint64_t r = 0; r < height_; ++r) {
        const std::uint8_t* s = &f.data_[r * f.rowPitch_];
        for (std::uint64_t i = 0; i < rowSamples; ++i) {
            const bool sq = squaredSample(fmt, static_cast<std::uint32_t>(i % stride));
            if (wide) {
                std::uint64_t v = load16(s + 2 * i);
                // b64a samples are stored high byte first, so they are swapped to host order
                // before any arithmetic; LinearAverageFrames swaps them back.
                if (fmt == kB64a) v = __builtin_bswap16(static_cast<std::uint16_t>(v));
                blend64_[r * rowSamples + i] += sq ? v * v : v;
            } else {
                const std::uint32_t v = s[i];
                blend32_[r * rowSamples + i] += sq ? v * v : v;
            }
        }
    }
    ++blendCount_;
    return true;
}

// The first call sets up the sums and adds this frame's own picture before the given one; later
// calls add one picture each. The pixels of this frame do not change until LinearAverageFrames.
bool videoFrame::LinearBlendWithFrame(const videoFrame& frame) {
    const bool first = blend32_.empty() && blend64_.empty();
    if (first) {
        blendCount_ = 0;
        blendStride_ = blendStrideOf(frameFourCC_);
        if (blendStride_ == 0) return fail("blend: format not blended");
        if (rowPitch_ < std::uint64_t{width_} * blendStride_ * (frameFourCC_ == k2vuy || frameFourCC_ == kBGRA ? 1 : 2) ||
            data_.size() < std::uint64_t{rowPitch_} * height_ || width_ == 0 || height_ == 0)
            return fail("blend: the frame does not hold its picture");
        const std::uint64_t n = std::uint64_t{width_} * height_ * blendStride_;
        if (n > (std::uint64_t{1} << 30)) return fail("blend: frame too large");
        if (frameFourCC_ == k2vuy || frameFourCC_ == kBGRA)
            blend32_.assign(n, 0);
        else
            blend64_.assign(n, 0);
    }
    // 8-bit squares sum in 32 bits: at most 66051 frames (65025 each).
    if (!blend32_.empty() && blendCount_ + 2 > std::numeric_limits<std::uint32_t>::max() / 65025)
        return fail("blend: too many frames");
    if (blendCount_ == 0 && !blendAdd(*this)) {
        blend32_ = {}, blend64_ = {};
        return false;
    }
    // When the first call fails, the sums are emptied so that the next call starts afresh. When a
    // later call fails, the pictures added so far are kept and blending can go on.
    if (!blendAdd(frame)) {
        if (first) blend32_ = {}, blend64_ = {}, blendCount_ = 0;
        return false;
    }
    return true;
}

// Divides the sums by the number of pictures and writes the result over this frame's pixels.
// Samples summed as squares are brought back by a root: 100 and 200 have a mean square of 25000,
// which gives about 158 where a linear mean gives 150.
bool videoFrame::LinearAverageFrames(const InverseLookupTable* table) {
    if ((blend32_.empty() && blend64_.empty()) || blendCount_ == 0) return false;
    const FourCC fmt = frameFourCC_;
    const std::uint32_t stride = blendStride_;
    const std::uint64_t rowSamples = std::uint64_t{width_} * stride, n = blendCount_;
    const std::uint64_t bytesPerSample = blend64_.empty() ? 1 : 2;
    // The sums are laid out by the width, height and samples per pixel of the first call, so a
    // frame resized since then would be indexed wrongly.
    if (rowPitch_ < rowSamples * bytesPerSample || data_.size() < std::uint64_t{rowPitch_} * height_ ||
        rowSamples * height_ != (blend64_.empty() ? blend32_.size() : blend64_.size()))
        return fail("average: the frame changed since blending began");
    for (std::uint64_t r = 0; r < height_; ++r) {
        std::uint8_t* d = &data_[r * rowPitch_];
        for (std::uint64_t i = 0; i < rowSamples; ++i) {
            const std::uint32_t s = static_cast<std::uint32_t>(i % stride);
            const bool sq = squaredSample(fmt, s);
            if (!blend64_.empty()) {
                const std::uint64_t mean = blend64_[r * rowSamples + i] / n;
                auto v = static_cast<std::uint16_t>(sq ? sqrt3(mean) : mean);
                if (fmt == kB64a) v = __builtin_bswap16(v);
                store16(d + 2 * i, v);
            } else {
                if (fmt == kBGRA && s == 3) continue;  // the alpha byte keeps its value
                const std::uint32_t mean = static_cast<std::uint32_t>(blend32_[r * rowSamples + i] / n);
                std::uint32_t v = mean;
                // The mean of 8-bit squares is at most 65025 and fits the 16-bit argument. Without
                // a table the root is computed; the 16-bit formats do not use the table at all.
                if (sq) v = table ? static_cast<std::uint32_t>(table->BlendInverseOf(static_cast<std::uint16_t>(mean))) : sqrt3(mean);
                d[i] = static_cast<std::uint8_t>(v);
            }
        }
    }
    // Empty sums are what marks a new blend, so the next LinearBlendWithFrame starts over with the
    // averaged picture as its first.
    blendCount_ = 0;
    blend32_ = {};
    blend64_ = {};
    return true;
}

}  // namespace qb::runtime
