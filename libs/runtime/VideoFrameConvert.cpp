// Pixel-format conversions of a video frame, its colour curves and camera matrix, and the
// assembly of a frame from planar samples.

#include <algorithm>
#include <cstring>

#include "libs/runtime/PixelPacking.h"
#include "libs/runtime/WordAccess.h"
#include "libs/runtime/RuntimeLog.h"
#include "libs/runtime/videoFrame.h"

namespace qb::runtime {

namespace {

std::uint16_t load16be(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }

// RGB to YCbCr coefficients in units of 1/32768 of the 13-bit inputs' halves.
struct RgbToYuv {
    int yr, yg, yb, crr, crg, crb, cbr, cbg, cbb;
};
// In both tables the Cr and Cb rows sum to 0 or 1, so a grey pixel gives next to no chroma.
constexpr RgbToYuv kBT709{5997, 20120, 2032, 14385, -13074, -1311, -3310, -11075, 14385};
constexpr RgbToYuv kBT601{8421, 16515, 3211, 14385, -12058, -2326, -4849, -9535, 14385};

int sat16(int v) { return std::clamp(v, -32768, 32767); }
// The shift drops half a unit more than the coefficients' scale, which brings a 13-bit input to 12
// bits. It rounds down, negative products too.
int product(int v13, int c) { return sat16((v13 * c) >> 16); }

// 16-bit R, G, B to Y, Cr and Cb before their offsets (Y in 12 bits' scale).
void rgbToYuv(const RgbToYuv& m, int r16, int g16, int b16, int& y, int& cr, int& cb) {
    // 16-bit white becomes 8191; with kBT709 its Y is 749 + 2514 + 253 = 3516.
    const int r = r16 >> 3, g = g16 >> 3, b = b16 >> 3;
    y = sat16(product(r, m.yr) + product(g, m.yg) + product(b, m.yb));
    // Each product is rounded down on its own, so white gives Cr 1797 - 1635 - 164 = -2 with
    // kBT709, not exactly 0.
    cr = sat16(product(r, m.crr) + product(g, m.crg) + product(b, m.crb));
    cb = sat16(product(r, m.cbr) + product(g, m.cbg) + product(b, m.cbb));
}

// Minimum bytes a row of `width` pixels of a format needs.
std::uint64_t rowBytes(FourCC format, std::uint32_t width) {
    const std::uint64_t w = width, pairs = (w + 1) / 2;
    switch (format) {
    // 2vuy stores whole pairs, so a width of 5 needs 12 bytes. A YU64 row is counted by the pixel
    // instead: 20 bytes, ending after the last pair's Y0 and Cr.
    case k2vuy: return pairs * 4;
    case kYU64:
    case kBGRA:
    case kDPX0:
    case kR210: return 4 * w;
    case kRG48: return 6 * w;
    case kB64a: return 8 * w;
    case kRaw: return 3 * w;
    case kV210: return v210RowBytes(width);
    default: return 2 * w;
    }
}

}  // namespace

// Foretells the format without converting; its two RG48 cases must stay in step with those of
// convertTo.
FourCC videoFrame::convertedFormatTo(std::uint32_t target) const {
    if (frameFourCC_ == kRG48 && target == 0) return kYU64;
    if (frameFourCC_ == kRG48 && target == 3) return kBYR4;
    return frameFourCC_;
}

// A target is either a small number (0, 1 or 3) or a four-character code. Pairs with no branch of
// their own break out of the switch to the common failure at the end.
bool videoFrame::convertTo(std::uint32_t target) {
    const FourCC cur = frameFourCC_;
    switch (target) {
    case 0:
        // Target 0 takes any of these three YCbCr layouts as it is, so the caller must look at the
        // frame's format afterwards.
        if (cur == k2vuy || cur == kYU64 || cur == kV210) return true;
        if (cur == kRG48) return convertRGBToYU64();
        break;
    // Nothing is converted for target 1: the answer only tells whether the frame already has one
    // of the two formats, and a false one does not go through fail.
    case 1: return cur == kBGRA || cur == kRG48;
    case 3:
        // Only the label and the pitch change here; the bytes in data_ are left alone.
        if (cur == kQuor) {
            frameFourCC_ = kBYR4;
            rowPitch_ = 4 * width_;
            return true;
        }
        if (cur == kRG48) return convertRGBToBayer();
        break;
    case kBGRA:
        if (cur == kRaw) return convertRawToBGRA();
        if (cur == kYU64) return convertYU64ToBGRA();
        if (cur == kDPX0) return convertDPXToBGRA();
        break;
    case kDPX0:
        if (cur == kDPX0) return true;
        if (cur == kRG48) return convertRGBToDPX();
        break;
    case kRG48:
        if (cur == kDPX0) return convertDPXToRGB();
        break;
    case kYU64:
        if (cur == kV210) return convertV210ToYU64();
        break;
    case kV210:
        if (cur == kRG48 || cur == kB64a) return convertRGBToV210();
        if (cur == kYU64) return convertYU64ToV210();
        break;
    default: break;
    }
    // Targets below 16 are printed as numbers because they are not character codes.
    return fail("no conversion from " + fourCCText(cur) + " to " +
                (target < 16 ? std::to_string(target) : fourCCText(target)));
}

// Builds the result in a separate buffer and changes the frame's fields only at the end, so a
// failed geometry check leaves the frame as it was.
bool videoFrame::convertRGBToYU64() {
    if (!checkGeometry(rowBytes(kRG48, width_), "RG48 to YU64")) return false;
    const std::uint64_t outPitch = 4 * std::uint64_t{width_};
    std::vector<std::uint8_t> out(outPitch * height_);
    for (std::uint64_t r = 0; r < height_; ++r) {
        const std::uint8_t* s = &data_[r * rowPitch_];
        std::uint8_t* d = &out[r * outPitch];
        for (std::uint32_t x = 0; x < width_; x += 2) {
            // The last pixel of an odd row is paired with itself.
            const std::uint32_t x1 = std::min(x + 1, width_ - 1);
            int y0, y1, cr, cb, ignore;
            rgbToYuv(kBT709, load16(s + 6 * x), load16(s + 6 * x + 2), load16(s + 6 * x + 4), y0, ignore, ignore);
            // The pair's chroma comes from its second pixel alone; that of the first is computed
            // and dropped. convertRGBToV210 filters across neighbours instead.
            rgbToYuv(kBT709, load16(s + 6 * x1), load16(s + 6 * x1 + 2), load16(s + 6 * x1 + 4), y1, cr, cb);
            // Offsets are added and limits applied in 12 bits, then the value moves to the top of
            // 16: black Y is 0 + 256, stored as 4096.
            auto to16 = [](int v) { return std::uint16_t(std::clamp(v, 0, 4095) << 4); };
            store16(d + 4 * x, to16(y0 + 256));
            store16(d + 4 * x + 2, to16(cr + 2048));
            // With an odd width the output row ends after Y0 and Cr. For width 5 that is 20 bytes,
            // and writing Y1 at byte 20 would run into the next row, or past the buffer on the
            // last one.
            if (x + 1 < width_) {
                store16(d + 4 * x + 4, to16(y1 + 256));
                store16(d + 4 * x + 6, to16(cb + 2048));
            }
        }
    }
    data_ = std::move(out);
    frameFourCC_ = kYU64;
    rowPitch_ = static_cast<std::uint32_t>(outPitch);
    return true;
}

// Keeps one of each pixel's three samples, chosen by the parity of row and column, with no
// filtering; the row shrinks from 6 to 2 bytes a pixel.
bool videoFrame::convertRGBToBayer() {
    if (!checkGeometry(rowBytes(kRG48, width_), "RG48 to BYR4")) return false;
    const std::uint64_t outPitch = 2 * std::uint64_t{width_};
    std::vector<std::uint8_t> out(outPitch * height_);
    for (std::uint64_t r = 0; r < height_; ++r) {
        const std::uint8_t* s = &data_[r * rowPitch_];
        std::uint8_t* d = &out[r * outPitch];
        // First row of a pair: G R G R ...; second row: B G B G ...
        const int even = r % 2 == 0 ? 1 : 2, odd = r % 2 == 0 ? 0 : 1;
        // Components count R 0, G 1, B 2. In row 0, pixel 3 is odd and takes R from byte 18,
        // stored at byte 6.
        for (std::uint32_t x = 0; x < width_; ++x) store16(d + 2 * x, load16(s + 6 * x + 2 * (x % 2 ? odd : even)));
    }
    data_ = std::move(out);
    frameFourCC_ = kBYR4;
    rowPitch_ = static_cast<std::uint32_t>(outPitch);
    return true;
}

// Needs a second buffer because the pixels grow from 3 to 4 bytes and the rows change order: with
// 4 rows, source row 0 becomes output row 3.
bool videoFrame::convertRawToBGRA() {
    if (!checkGeometry(rowBytes(kRaw, width_), "raw to BGRA")) return false;
    const std::uint64_t outPitch = 4 * std::uint64_t{width_};
    std::vector<std::uint8_t> out(outPitch * height_);
    for (std::uint64_t r = 0; r < height_; ++r) {
        const std::uint8_t* s = &data_[r * rowPitch_];
        std::uint8_t* d = &out[(height_ - 1 - r) * outPitch];  // the rows were stored bottom-up
        for (std::uint32_t x = 0; x < width_; ++x) {
            // The three colour bytes keep their order, so the raw data is taken to be B, G, R
            // already.
            d[4 * x] = s[3 * x];
            d[4 * x + 1] = s[3 * x + 1];
            d[4 * x + 2] = s[3 * x + 2];
            d[4 * x + 3] = 255;
        }
    }
    data_ = std::move(out);
    frameFourCC_ = kBGRA;
    rowPitch_ = static_cast<std::uint32_t>(outPitch);
    return true;
}

// Works in place: both formats take 4 bytes a pixel, so the pitch stays and source and destination
// can share the buffer.
bool videoFrame::convertYU64ToBGRA() {
    if (!checkGeometry(rowBytes(kYU64, width_), "YU64 to BGRA")) return false;
    // The converter takes ints. The width limit also keeps 4 * width within an int: 4 * 0x1FFFFFFF
    // is 0x7FFFFFFC.
    if (rowPitch_ > 0x7FFFFFFFu || width_ > 0x1FFFFFFFu || height_ > 0x7FFFFFFFu)
        return fail("YU64 to BGRA: frame too large");
    const int pitch = static_cast<int>(rowPitch_);
    ConvertYU64ToARGB32(data_.data(), pitch, data_.data(), pitch, static_cast<int>(width_),
                        static_cast<int>(height_), 0x7FFF, 2);
    frameFourCC_ = kBGRA;
    return true;
}

bool videoFrame::convertDPXToBGRA() {
    if (!checkGeometry(rowBytes(kDPX0, width_), "DPX0 to BGRA")) return false;
    for (std::uint64_t r = 0; r < height_; ++r) {
        std::uint8_t* p = &data_[r * rowPitch_];
        for (std::uint32_t x = 0; x < width_; ++x, p += 4) {
            // The whole word is gathered before its bytes are overwritten in place. Building it
            // byte by byte reads it as big-endian on any host.
            const std::uint32_t w = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
            // Each shift drops the low two bits of a ten-bit component, so 1023 becomes 255 and
            // 512 becomes 128.
            p[0] = std::uint8_t(w >> 4);   // B: bits 11 to 4
            p[1] = std::uint8_t(w >> 14);  // G: bits 21 to 14
            p[2] = std::uint8_t(w >> 24);  // R: bits 31 to 24
            p[3] = 255;
        }
    }
    frameFourCC_ = kBGRA;
    return true;
}

bool videoFrame::convertRGBToDPX() {
    if (!checkGeometry(rowBytes(kRG48, width_), "RG48 to DPX0")) return false;
    const std::uint64_t outPitch = 4 * std::uint64_t{width_};
    std::vector<std::uint8_t> out(outPitch * height_);
    for (std::uint64_t r = 0; r < height_; ++r) {
        const std::uint8_t* s = &data_[r * rowPitch_];
        std::uint8_t* d = &out[r * outPitch];
        for (std::uint32_t x = 0; x < width_; ++x) {
            const std::uint32_t word = Pack10(load16(s + 6 * x), load16(s + 6 * x + 2), load16(s + 6 * x + 4));
            // Pack10 already returns the word in its memory order, so it is copied without a swap.
            std::memcpy(d + 4 * x, &word, 4);
        }
    }
    data_ = std::move(out);
    frameFourCC_ = kDPX0;
    rowPitch_ = static_cast<std::uint32_t>(outPitch);
    return true;
}

// Pixels grow from 4 to 6 bytes, so this direction cannot run in place as convertDPXToBGRA does.
bool videoFrame::convertDPXToRGB() {
    if (!checkGeometry(rowBytes(kDPX0, width_), "DPX0 to RG48")) return false;
    const std::uint64_t outPitch = 6 * std::uint64_t{width_};
    std::vector<std::uint8_t> out(outPitch * height_);
    for (std::uint64_t r = 0; r < height_; ++r) {
        const std::uint8_t* s = &data_[r * rowPitch_];
        std::uint8_t* d = &out[r * outPitch];
        for (std::uint32_t x = 0; x < width_; ++x) {
            std::uint32_t word;
            std::memcpy(&word, s + 4 * x, 4);
            std::int32_t R, G, B;
            Unpack10(word, &R, &G, &B);
            store16(d + 6 * x, std::uint16_t(R));
            store16(d + 6 * x + 2, std::uint16_t(G));
            store16(d + 6 * x + 4, std::uint16_t(B));
        }
    }
    data_ = std::move(out);
    frameFourCC_ = kRG48;
    rowPitch_ = static_cast<std::uint32_t>(outPitch);
    return true;
}

bool videoFrame::convertV210ToYU64() {
    if (!checkGeometry(rowBytes(kV210, width_), "v210 to YU64")) return false;
    const std::uint64_t outPitch = 4 * std::uint64_t{width_};
    const std::uint64_t pairs = (std::uint64_t{width_} + 1) / 2;
    std::vector<std::uint8_t> out(outPitch * height_);
    // Unpacking writes whole pairs, so an odd width needs room for one pixel more than the row
    // has.
    std::vector<std::uint16_t> samples(4 * pairs);
    for (std::uint64_t r = 0; r < height_; ++r) {
        unpackV210Row(&data_[r * rowPitch_], width_, samples.data());
        std::uint8_t* d = &out[r * outPitch];
        // Copies two samples a pixel and leaves out the unused half of an odd row's last pair:
        // width 5 unpacks 12 samples and stores 10. The shift puts ten bits at the top of 16, so
        // 940 becomes 60160.
        for (std::uint64_t i = 0; i < 2 * std::uint64_t{width_}; ++i) store16(d + 2 * i, std::uint16_t(samples[i] << 6));
    }
    data_ = std::move(out);
    frameFourCC_ = kYU64;
    rowPitch_ = static_cast<std::uint32_t>(outPitch);
    return true;
}

bool videoFrame::convertYU64ToV210() {
    if (!checkGeometry(rowBytes(kYU64, width_), "YU64 to v210")) return false;
    // The width stays; the last group is padded with the row's last pixel. v210 rows are
    // shorter than YU64 rows but for the narrowest frames, and each row is read before it is
    // written, so the conversion runs in place when the rows fit.
    const std::uint64_t outPitch = rowPitchFor(kV210, width_);
    // A width of 1 shows the exception: its YU64 row may be only 4 bytes, while a v210 group takes
    // 16.
    const bool inPlace = outPitch <= rowPitch_;
    std::vector<std::uint8_t> out(inPlace ? 0 : outPitch * height_);
    std::uint8_t* d = inPlace ? data_.data() : out.data();
    // Rows must go from first to last. In place, output row r ends at (r + 1) * outPitch, which is
    // never past the start of source row r + 1, so no unread row is overwritten.
    for (std::uint64_t r = 0; r < height_; ++r)
        packV210FromYU64Row(&data_[r * rowPitch_], width_, d + r * outPitch, outPitch / 16);
    // After an in-place run the packed rows lie at the front of data_, and the resize cuts off
    // what is left of the longer rows.
    if (inPlace)
        data_.resize(outPitch * height_);
    else
        data_ = std::move(out);
    frameFourCC_ = kV210;
    rowPitch_ = static_cast<std::uint32_t>(outPitch);
    return true;
}

// Takes RG48 or b64a, one row at a time: luma goes straight into samples, chroma is kept for each
// pixel in cr and cb, then filtered down to one value a pair and packed.
bool videoFrame::convertRGBToV210() {
    const bool argb = frameFourCC_ == kB64a;
    if (!checkGeometry(rowBytes(frameFourCC_, width_), "RGB to v210")) return false;
    // Frame size picks the matrix: 720 x 576 still uses BT.601, while 1280 x 720 uses BT.709.
    const RgbToYuv& m = (width_ >= 721 || height_ >= 577) ? kBT709 : kBT601;
    const std::uint64_t outPitch = rowPitchFor(kV210, width_);
    const std::uint64_t pairs = (std::uint64_t{width_} + 1) / 2;
    std::vector<std::uint8_t> out(outPitch * height_);
    std::vector<int> cr(width_), cb(width_);
    std::vector<std::uint16_t> samples(4 * pairs);
    const std::uint64_t bpp = argb ? 8 : 6;
    for (std::uint64_t r = 0; r < height_; ++r) {
        const std::uint8_t* s = &data_[r * rowPitch_];
        for (std::uint32_t x = 0; x < width_; ++x) {
            const std::uint8_t* p = s + bpp * x;
            // b64a samples are big-endian and start with alpha, which is skipped; that is why its
            // colours begin at byte 2.
            const int R = argb ? load16be(p + 2) : load16(p), G = argb ? load16be(p + 4) : load16(p + 2),
                      B = argb ? load16be(p + 6) : load16(p + 4);
            int y, vr, vb;
            rgbToYuv(m, R, G, B, y, vr, vb);
            // Index 2 * x falls on Y0 for even pixels and Y1 for odd ones: pixel 3 goes to 6, the
            // Y1 of the second pair. The shift takes 12 bits to 10, so BT.709 white becomes 879 +
            // 64 = 943.
            samples[2 * x] = std::uint16_t(std::clamp((y >> 2) + 64, 0, 1023));
            cr[x] = std::clamp((vr >> 2) + 512, 0, 1023);
            cb[x] = std::clamp((vb >> 2) + 512, 0, 1023);
        }
        // 4:2:2 chroma at each even pixel: (left + 2 × own + right) / 4, edges repeated.
        for (std::uint32_t x = 0; x < width_; x += 2) {
            // At an edge the pixel stands in for its missing neighbour, so the first one weighs (3
            // × own + right) / 4.
            const std::uint32_t l = x ? x - 1 : x, rt = std::min(x + 1, width_ - 1);
            samples[2 * x + 1] = std::uint16_t((cr[l] + 2 * cr[x] + cr[rt]) / 4);
            samples[2 * x + 3] = std::uint16_t((cb[l] + 2 * cb[x] + cb[rt]) / 4);
            // An odd row has no pixel for its last Y1, and without this the slot would keep the
            // zero it was created with.
            if (x + 1 >= width_) samples[2 * x + 2] = samples[2 * x];
        }
        packV210Row(samples.data(), width_, &out[r * outPitch], outPitch / 16);
    }
    data_ = std::move(out);
    frameFourCC_ = kV210;
    rowPitch_ = static_cast<std::uint32_t>(outPitch);
    return true;
}

// Maps each component in place through its own curve. Samples are divided by 16, so a curve is
// indexed from 0 to 4095 and needs 4096 entries.
bool videoFrame::convertTo(std::uint32_t target, Curve red, Curve green, Curve blue) {
    if (target != kRG48 || frameFourCC_ != kRG48) return fail("curves apply to RG48 frames only");
    if (!checkGeometry(rowBytes(kRG48, width_), "RG48 curves")) return false;
    const Curve curves[3] = {red, green, blue};
    for (std::uint64_t r = 0; r < height_; ++r) {
        std::uint8_t* p = &data_[r * rowPitch_];
        for (std::uint32_t x = 0; x < width_; ++x)
            for (int c = 0; c < 3; ++c, p += 2) store16(p, curves[c][load16(p) / 16]);
    }
    return true;
}

// Runs one curve over every 16-bit word of data_, row padding included, without looking at format
// or geometry; the caller must know the frame holds 16-bit samples. An odd last byte is left
// alone, and an empty frame passes.
bool videoFrame::applyCurve(Curve curve) {
    for (std::uint64_t i = 0; i + 1 < data_.size(); i += 2) store16(&data_[i], curve[load16(&data_[i]) / 16]);
    return true;
}

bool videoFrame::applyVisionResearchMatrix() {
    if (frameFourCC_ != kRG48) return fail("the camera matrix applies to RG48 frames only");
    if (!checkGeometry(rowBytes(kRG48, width_), "camera matrix")) return false;
    bool negativeGreen = false;
    for (std::uint64_t r = 0; r < height_; ++r) {
        std::uint8_t* p = &data_[r * rowPitch_];
        for (std::uint32_t x = 0; x < width_; ++x, p += 6) {
            // All three samples are read before any is stored, since each result also depends on
            // its neighbours.
            const int R = load16(p), G = load16(p + 2), B = load16(p + 4);
            // Each row's weights sum to 1, so greys stay put: 1000 in all three gives 2000 - 1000
            // = 1000 for red and 2000 - 500 - 500 = 1000 for green.
            const int r2 = 2 * R - G, g2 = 2 * G - R / 2 - B / 2, b2 = 2 * B - G;
            negativeGreen = negativeGreen || g2 < 0;
            // Both ends clamp: a bright pixel must not wrap to a dark one.
            store16(p, std::uint16_t(std::clamp(r2, 0, 65535)));
            store16(p + 2, std::uint16_t(std::clamp(g2, 0, 65535)));
            store16(p + 4, std::uint16_t(std::clamp(b2, 0, 65535)));
        }
    }
    // Logged at most once a frame, however many pixels had green clamped from below zero.
    if (negativeGreen) runtimeLog("g1");
    return true;
}

// Stores a run of samples in planar_, which holds Y in its first half, then Cb and Cr (channels 1
// and 2) in a quarter each. It can be called piece by piece; convertPlanarToYU64 then interleaves
// the result.
bool videoFrame::putImageBytes(std::span<const std::uint16_t> samples, int channel, std::uint32_t row,
                               std::uint32_t column) {
    const std::uint64_t P = rowPitch_, H = height_;
    if (channel < 0 || channel > 2) return fail("no such plane");
    // A Y line takes P / 2 bytes and a chroma line P / 4, so a pitch divisible by 8 keeps both
    // whole and made of complete 16-bit samples.
    if (P == 0 || P % 8 || H == 0 || P * H > (std::uint64_t{4} << 30)) return fail("no room for planar samples");
    // Only the first piece allocates; samples that never arrive stay zero.
    if (planar_.empty()) planar_.assign(P * H, 0);
    const bool interlaced = interlaceMode_ != 0;
    std::uint64_t base, size, offset;
    if (channel == 0) {
        base = 0, size = H * P / 2;
        offset = std::uint64_t{column} * 4 + (interlaced ? row * P + (secondField_ ? P / 2 : 0) : row * P / 2);
    } else {
        base = channel == 1 ? H * P / 2 : H * P * 3 / 4, size = H * P / 4;
        offset = std::uint64_t{column} * 2 + (interlaced ? row * P / 2 + (secondField_ ? P / 4 : 0) : row * P / 4);
    }
    const std::uint64_t bytes = samples.size_bytes();
    // Testing offset first keeps size - offset from wrapping below zero. The limit is the plane,
    // not the line, so a run may continue into following lines.
    if (offset > size || bytes > size - offset) return fail("planar samples past their plane");
    std::memcpy(&planar_[base + offset], samples.data(), bytes);
    return true;
}

// The last step after the putImageBytes calls: interleaves the three planes into data_ and empties
// planar_, so the next frame starts from zeroed planes.
bool videoFrame::convertPlanarToYU64() {
    if (planar_.empty()) return fail("no planar samples");
    const std::uint64_t P = rowPitch_, H = height_, pairs = (std::uint64_t{width_} + 1) / 2;
    // The plane offsets are worked out again from the present pitch and height, so these must
    // still match the buffer's size. Each pair also needs 8 bytes of the output row.
    if (planar_.size() != P * H || 8 * pairs > P) return fail("planar geometry changed");
    if (data_.size() < P * H) data_.assign(P * H, 0);
    const std::uint8_t* yPlane = planar_.data();
    const std::uint8_t* cbPlane = yPlane + H * P / 2;
    const std::uint8_t* crPlane = yPlane + H * P * 3 / 4;
    for (std::uint64_t r = 0; r < H; ++r) {
        const std::uint8_t *y = yPlane + r * (P / 2), *cb = cbPlane + r * (P / 4), *cr = crPlane + r * (P / 4);
        std::uint8_t* d = &data_[r * P];
        for (std::uint64_t p = 0; p < pairs; ++p) {
            // The mask keeps bits above the tenth out of the result. Cr is written before Cb, as
            // YU64 orders them, although the Cb plane comes first.
            store16(d + 8 * p, std::uint16_t((load16(y + 4 * p) & 0x3FF) << 6));
            store16(d + 8 * p + 2, std::uint16_t((load16(cr + 2 * p) & 0x3FF) << 6));
            store16(d + 8 * p + 4, std::uint16_t((load16(y + 4 * p + 2) & 0x3FF) << 6));
            store16(d + 8 * p + 6, std::uint16_t((load16(cb + 2 * p) & 0x3FF) << 6));
        }
    }
    frameFourCC_ = kYU64;
    planar_ = {};
    return true;
}

// Replaces data_ only; format, size and pitch stay as the caller set them. The bytes must not come
// from data_ itself, which may be reallocated here.
bool videoFrame::putPlanarRGB16(std::span<const std::uint8_t> bytes, bool unpack) {
    if (bytes.size() > (std::uint64_t{4} << 30)) return fail("frame too large");
    // Input that is not a whole number of 6-byte pixels is copied unchanged even when unpacking
    // was asked for, and still returns true.
    if (!unpack || bytes.size() % 6) {
        data_.assign(bytes.begin(), bytes.end());
        return true;
    }
    const std::uint64_t n = bytes.size() / 6, plane = 2 * n;
    data_.resize(bytes.size());
    // Gathers each pixel from three consecutive planes. With 12 bytes there are 2 pixels and
    // 4-byte planes, so the second pixel's middle sample moves from byte 6 to byte 8.
    for (std::uint64_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) std::memcpy(&data_[6 * i + 2 * c], &bytes[c * plane + 2 * i], 2);
    return true;
}

}  // namespace qb::runtime
