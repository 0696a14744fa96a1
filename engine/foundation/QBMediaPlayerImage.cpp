/*
 * Keeps an uncompressed picture as a description (size, colour space, bit depth, alpha channels,
 * scaling) beside a byte block, and fills, copies, crops, shrinks and converts its pixels. Alloc
 * is where a new description and its block are set together, and the copying methods size their
 * target through it. The block may be larger than the picture, because a big enough one is reused,
 * so pixel loops work from DescribedBytes and check it against the block's size first. Rows follow
 * each other without padding, alpha counted separately from colour. The pipeline variant adds a
 * playlist index and a list of effects that it owns and frees.
 */
#include "QBMediaPlayerImage.h"

#include "QBMediaPlayerPlayListEntryEffect.h"
#include "QBMediaPlayerStatus.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>

using namespace QBMediaPlayerStatus;
using Image = QBMediaPlayerImage;

namespace {

enum Datum { R, G, B, A };
// Where each datum sits inside a pixel. For the orders without alpha, A still fills the fourth
// slot of the array, but count is 3, so loops that stop at count do not reach it.
struct Order {
    std::array<Datum, 4> datums;
    unsigned count;  // 0: no defined order
    int alphaAt;     // position of alpha in the full order, -1 without
};

// Spaces outside 2 to 7 get count 0 and alphaAt -1, which callers test to refuse a fill or an
// alpha operation instead of guessing a layout.
Order orderOf(QBMediaPlayerEnums::ColorSpace cs)
{
    switch (cs) {
    case 2: return {{R, G, B, A}, 3, -1};
    case 3: return {{R, G, B, A}, 4, 3};
    case 4: return {{A, R, G, B}, 4, 0};
    case 5: return {{B, G, R, A}, 3, -1};
    case 6: return {{B, G, R, A}, 4, 3};
    case 7: return {{A, B, G, R}, 4, 0};
    default: return {{R, G, B, A}, 0, -1};
    }
}

// The datums actually present in a pixel: an alpha that the image does not carry is left out,
// so a fill never writes past a pixel of fewer datums.
std::vector<Datum> presentOrder(const Order& o, unsigned alphaChannels)
{
    std::vector<Datum> out;
    for (unsigned i = 0; i < o.count; ++i)
        if (o.datums[i] != A || alphaChannels > 0) out.push_back(o.datums[i]);
    return out;
}

// Largest value a datum of this depth holds: 255 for 8 bits, 1023 for 10, 65535 for 16. Depths
// above 16 are capped at 16, which also keeps the shift inside 32 bits.
unsigned datumMax(QBMediaPlayerEnums::BitDepth bd) { return bd == 8 ? 0xFFu : (1u << std::min<unsigned>(bd, 16)) - 1; }

}  // namespace

// Counts colour only: RGBA and ARGB report 3 just as RGB does, and callers add the image's alpha
// channels themselves. An unknown space gives 0 channels with Success, so it has to be caught by
// its count, not by the status.
unsigned Image::GetNumberOfColorChannelsInColorSpace(ColorSpace cs, unsigned* channels)
{
    if (!channels) return BadArgument;
    switch (static_cast<unsigned>(cs)) {
    case 1:
    case 9: *channels = 1; break;
    case 10: *channels = 2; break;
    case 8: *channels = 4; break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7: *channels = 3; break;
    default: *channels = 0; break;
    }
    return Success;
}

// Depths 10, 12 and 13 take a full two bytes per datum, unpacked. Any other depth, 24 and 32
// included, writes 0 and returns BadArgument, so such images cannot be allocated here.
unsigned Image::GetDatumSizeForBitDepth(BitDepth bd, unsigned* size)
{
    unsigned s = 0;
    switch (static_cast<unsigned>(bd)) {
    case 8: s = 1; break;
    case 10:
    case 12:
    case 13:
    case 16: s = 2; break;
    default: break;
    }
    if (size) *size = s;
    return s ? Success : BadArgument;
}

// Bytes of a tightly packed picture: 1920 x 1080 BGRA at 8 bits with one alpha channel is 2073600
// pixels x 4 datums x 1 byte = 8294400. The result is written on success alone, and a null pointer
// turns the call into a pure check.
unsigned Image::ByteSizeFor(unsigned width, unsigned height, ColorSpace cs, BitDepth bd, unsigned alphaChannels,
                            unsigned long long* bytes)
{
    unsigned datum = 0, colour = 0;
    if (GetDatumSizeForBitDepth(bd, &datum) != Success) return BadArgument;
    GetNumberOfColorChannelsInColorSpace(cs, &colour);
    // Each factor is at most 2^32, so every partial product is checked against the cap before
    // the next multiplication can overflow.
    const unsigned long long channels = static_cast<unsigned long long>(colour) + alphaChannels;
    const unsigned long long pixels = static_cast<unsigned long long>(width) * height;
    // Dividing the cap avoids forming a product that might wrap. Zero channels must skip the
    // division; the total is then 0 and the call succeeds.
    if (channels && pixels > kMaxBytes / channels) return BadArgument;
    const unsigned long long total = pixels * channels * datum;
    if (total > kMaxBytes) return BadArgument;
    if (bytes) *bytes = total;
    return Success;
}

// What the current description needs, not what the block holds. A description that cannot be sized
// also yields 0, so callers treat 0 as no pixels to touch.
unsigned long long Image::DescribedBytes() const
{
    unsigned long long bytes = 0;
    return ByteSizeFor(width_, height_, colorSpace_, bitDepth_, alphaChannels_, &bytes) == Success ? bytes : 0;
}

// The step from one pixel to the next, in datums. It can exceed the colour space's own order: RGB
// with one alpha channel steps by 4 although its order names 3.
unsigned Image::DatumsPerPixel() const
{
    unsigned colour = 0;
    GetNumberOfColorChannelsInColorSpace(colorSpace_, &colour);
    return colour + alphaChannels_;
}

unsigned Image::Alloc(unsigned width, unsigned height, ColorSpace cs, BitDepth bd, unsigned alphaChannels)
{
    return Alloc(width, height, cs, bd, alphaChannels, 1.0, 1.0);
}

// All arguments are checked before the block or a field changes, so a refused call leaves the
// image as it was. Pixels are not cleared: a reused block still shows its earlier bytes until the
// caller fills it. The GUID and the orientation are left alone.
unsigned Image::Alloc(unsigned width, unsigned height, ColorSpace cs, BitDepth bd, unsigned alphaChannels,
                      double scaleX, double scaleY)
{
    if (!valid_) return NotValid;
    // Written as a negated comparison so that NaN is refused along with zero and negative factors.
    if (!(scaleX > 0.0) || !(scaleY > 0.0)) return BadArgument;
    unsigned long long bytes = 0;
    if (unsigned st = ByteSizeFor(width, height, cs, bd, alphaChannels, &bytes); st != Success) return st;
    if (unsigned st = buffer_.Alloc(static_cast<long long>(bytes), kAlignment, nullptr); st != Success) return st;
    width_ = width;
    height_ = height;
    colorSpace_ = cs;
    alphaChannels_ = alphaChannels;
    bitDepth_ = bd;
    scaleX_ = scaleX;
    scaleY_ = scaleY;
    offsetX_ = offsetY_ = 0;
    return Success;
}

// Recognises widths that are stored squeezed and picks the horizontal stretch that restores 16:9:
// 1440 x 4/3 and 1280 x 1.5 both give 1920 for height 1080. The same holds for the half sizes (960
// x 540) and the quarter sizes (480 x 270). Every other size gets 1.0, and the vertical factor is
// 1.0 throughout.
unsigned Image::AllocWithAutomaticScaleDetermination(unsigned width, unsigned height, ColorSpace cs, BitDepth bd,
                                                     unsigned alphaChannels)
{
    double scaleX = 1.0;
    if ((width == 1440 && height == 1080) || (width == 720 && height == 540) || (width == 360 && height == 270))
        scaleX = 4.0 / 3.0;
    else if ((width == 1280 && height == 1080) || (width == 640 && height == 540) || (width == 320 && height == 270))
        scaleX = 1.5;
    return Alloc(width, height, cs, bd, alphaChannels, scaleX, 1.0);
}

unsigned Image::AllocToDefinitiveProperties(unsigned width, unsigned height, ColorSpace cs, BitDepth bd,
                                            unsigned alphaChannels)
{
    return AllocToDefinitiveProperties(width, height, cs, bd, alphaChannels, 1.0, 1.0);
}

// An identical description keeps the block and its pixels and just resets the frame offset.
// Otherwise the old block goes first, because Alloc would hold on to a larger one and a small
// picture would go on occupying it.
unsigned Image::AllocToDefinitiveProperties(unsigned width, unsigned height, ColorSpace cs, BitDepth bd,
                                            unsigned alphaChannels, double scaleX, double scaleY)
{
    if (!valid_) return NotValid;
    if (width == width_ && height == height_ && cs == colorSpace_ && bd == bitDepth_ &&
        alphaChannels == alphaChannels_ && scaleX == scaleX_ && scaleY == scaleY_) {
        offsetX_ = offsetY_ = 0;
        return Success;
    }
    buffer_.Release();
    return Alloc(width, height, cs, bd, alphaChannels, scaleX, scaleY);
}

unsigned Image::GetWidth(unsigned* out) { return CopyOut(valid_, out, width_); }
unsigned Image::GetHeight(unsigned* out) { return CopyOut(valid_, out, height_); }
unsigned Image::GetColorSpace(ColorSpace* out) { return CopyOut(valid_, out, colorSpace_); }
unsigned Image::GetNumAC(unsigned* out) { return CopyOut(valid_, out, alphaChannels_); }
unsigned Image::GetBitDepth(BitDepth* out) { return CopyOut(valid_, out, bitDepth_); }
unsigned Image::GetImageOrientation(QBMediaPlayerEnums::ImageOrientation* out) { return CopyOut(valid_, out, orientation_); }

// Either pointer may be null when the caller wants one dimension; GetFrameOffset, in contrast,
// insists on both.
unsigned Image::GetDimensions(unsigned* width, unsigned* height)
{
    if (!valid_) return NotValid;
    if (width) *width = width_;
    if (height) *height = height_;
    return Success;
}

// Bytes from one row to the next, without padding: 1920 BGRA pixels at 8 bits with one alpha
// channel give 7680.
unsigned Image::GetPitch(unsigned* pitch)
{
    if (!valid_) return NotValid;
    unsigned datum = 0;
    if (!pitch || GetDatumSizeForBitDepth(bitDepth_, &datum) != Success) return BadArgument;
    // Computed in 64 bits so that a pitch too large for the 32-bit result is refused rather than
    // cut off.
    const unsigned long long p = static_cast<unsigned long long>(datum) * width_ * DatumsPerPixel();
    if (p > 0xFFFFFFFFull) return BadArgument;
    *pitch = static_cast<unsigned>(p);
    return Success;
}

unsigned Image::SetScalingFactors(double scaleX, double scaleY)
{
    if (!valid_) return NotValid;
    if (!(scaleX > 0.0) || !(scaleY > 0.0)) return BadArgument;
    scaleX_ = scaleX;
    scaleY_ = scaleY;
    return Success;
}

unsigned Image::GetScalingFactors(double* scaleX, double* scaleY)
{
    if (!valid_) return NotValid;
    if (scaleX) *scaleX = scaleX_;
    if (scaleY) *scaleY = scaleY_;
    return Success;
}

// Allows a billionth of deviation, so factors that come out of a calculation still count as 1. The
// similarity tests below compare the factors exactly instead.
bool Image::ScalingFactorsAreTrivial()
{
    return scaleX_ > 0.999999999 && scaleX_ < 1.000000001 && scaleY_ > 0.999999999 && scaleY_ < 1.000000001;
}

unsigned Image::SetImageOrientation(QBMediaPlayerEnums::ImageOrientation orientation)
{
    if (!valid_) return NotValid;
    orientation_ = orientation;
    return Success;
}

unsigned Image::SetGUID(const QBMediaPlayerCrossPlatformGUID& guid)
{
    if (!valid_) return NotValid;
    guid_ = guid;
    return Success;
}

// Lends the block without giving it away: a later Alloc may free or replace it. The size reported
// is the block's, which can be larger than the picture, so it must not be used to derive the
// number of rows.
unsigned Image::GetPixelsPtr(void** pixels, unsigned long long* size)
{
    if (!valid_) return NotValid;
    if (!pixels) return BadArgument;
    *pixels = buffer_.Buffer();
    if (size) *size = static_cast<unsigned long long>(buffer_.BufferSize());
    return Success;
}

unsigned Image::SetFrameOffset(int x, int y)
{
    if (!valid_) return NotValid;
    offsetX_ = x;
    offsetY_ = y;
    return Success;
}

unsigned Image::GetFrameOffset(int* x, int* y)
{
    if (!valid_) return NotValid;
    if (!x || !y) return BadArgument;
    *x = offsetX_;
    *y = offsetY_;
    return Success;
}

bool Image::IsSimilar(Image* other)
{
    return other && valid_ && IsSimilarIgnoringHeight(other) && height_ == other->height_;
}

// Compares layout and scaling, not pixels, frame offset, orientation or GUID.
bool Image::IsSimilarIgnoringHeight(Image* other)
{
    return other && valid_ && width_ == other->width_ && colorSpace_ == other->colorSpace_ &&
           alphaChannels_ == other->alphaChannels_ && bitDepth_ == other->bitDepth_ && scaleX_ == other->scaleX_ &&
           scaleY_ == other->scaleY_;
}

// Answers from the description alone and does not look at the block. After Nullify it is false
// through the zero width, although the bit depth is then 8.
bool Image::IsAllocated() { return width_ && height_ && colorSpace_ && bitDepth_; }

// Asks whether a picture of the given size, in the current format, would need less than is held
// now. The block test matters after a shrink: an 8-bit BGRA image taken from 1920 x 1080 to 960 x
// 540 by Alloc needs 2073600 bytes but still holds 8294400.
bool Image::IsOverAllocated(unsigned width, unsigned height)
{
    if (!valid_) return false;
    unsigned long long needed = 0;
    if (ByteSizeFor(width, height, colorSpace_, bitDepth_, alphaChannels_, &needed) != Success) return false;
    return width_ > width || height_ > height || static_cast<unsigned long long>(buffer_.BufferSize()) > needed;
}

// Copies description, pixels and frame offset. The GUID and the orientation stay those of the
// target; AssumeIdentity transfers the GUID separately.
unsigned Image::Copy(Image* source)
{
    if (!valid_) return NotValid;
    if (!source || !source->valid_) return BadArgument;
    if (source == this) return Success;
    const unsigned long long bytes = source->DescribedBytes();
    // Tested before Alloc so that a source with too small a block is neither read past its end nor
    // allowed to disturb the target.
    if (static_cast<unsigned long long>(source->buffer_.BufferSize()) < bytes) return Failed;
    if (unsigned st = Alloc(source->width_, source->height_, source->colorSpace_, source->bitDepth_,
                            source->alphaChannels_, source->scaleX_, source->scaleY_);
        st != Success)
        return st;
    if (bytes) std::memcpy(buffer_.Buffer(), source->buffer_.Buffer(), bytes);
    offsetX_ = source->offsetX_;
    offsetY_ = source->offsetY_;
    return Success;
}

// Shrinks by picking pixels, without averaging. At quarter resolution 1920 x 1080 becomes 480 x
// 270, and target pixel (10, 5) comes from source pixel (40, 20). Rows or columns left over by the
// division are dropped.
unsigned Image::CopyAtResolution(Image* source, QBMediaPlayerEnums::Resolution resolution)
{
    if (!valid_) return NotValid;
    if (resolution == QBMediaPlayerEnums::ResolutionFull) return Copy(source);
    // Copying onto itself is refused because resizing the target would release the block still to
    // be read. Full resolution has already left through Copy, which accepts it.
    if (!source || !source->valid_ || source == this || resolution < 2 || resolution > 4) return BadArgument;
    unsigned datum = 0;
    if (GetDatumSizeForBitDepth(source->bitDepth_, &datum) != Success) return BadArgument;
    if (static_cast<unsigned long long>(source->buffer_.BufferSize()) < source->DescribedBytes()) return Failed;
    // Half, quarter and eighth are 2, 3 and 4, so the shifts are 1, 2 and 3.
    const unsigned shift = resolution - 1;
    const unsigned w = source->width_ >> shift, h = source->height_ >> shift;
    if (unsigned st = AllocToDefinitiveProperties(w, h, source->colorSpace_, source->bitDepth_,
                                                  source->alphaChannels_, source->scaleX_, source->scaleY_);
        st != Success)
        return st;
    const std::size_t pixelBytes = static_cast<std::size_t>(datum) * source->DatumsPerPixel();
    const std::size_t srcPitch = pixelBytes * source->width_;
    const std::size_t dstPitch = pixelBytes * w;
    const auto* src = static_cast<const std::uint8_t*>(source->buffer_.Buffer());
    auto* dst = static_cast<std::uint8_t*>(buffer_.Buffer());
    for (unsigned y = 0; y < h; ++y) {
        // Widened before the shift and the multiplication, so that offsets in large pictures do
        // not wrap at 32 bits.
        const std::uint8_t* row = src + (static_cast<std::size_t>(y) << shift) * srcPitch;
        std::uint8_t* out = dst + y * dstPitch;
        for (unsigned x = 0; x < w; ++x)
            std::memcpy(out + x * pixelBytes, row + (static_cast<std::size_t>(x) << shift) * pixelBytes, pixelBytes);
    }
    return Success;
}

// Cuts out a rectangle whose bottom and right edges are included; as both must exceed top and
// left, the smallest cut is 2 x 2. The rectangle may reach outside the picture, and those parts
// come out as zeros. With left -2 and right 5 the result is 8 wide: two zero columns, then source
// columns 0 to 5.
unsigned Image::GetSubImage(int top, int left, int bottom, int right, Image* destination)
{
    if (!valid_) return NotValid;
    if (!destination || bottom <= top || right <= left) return BadArgument;
    // The whole picture goes through Copy, which also carries the frame offset over and lets the
    // destination be this image. A true crop starts with offset 0, as set by Alloc.
    if (top == 0 && left == 0 && static_cast<long long>(bottom) == static_cast<long long>(height_) - 1 &&
        static_cast<long long>(right) == static_cast<long long>(width_) - 1)
        return destination->Copy(this);
    if (destination == this) return BadArgument;
    // In 64 bits, since the difference of two extreme int coordinates does not fit an int.
    const long long w = static_cast<long long>(right) - left + 1;
    const long long h = static_cast<long long>(bottom) - top + 1;
    if (w > 0xFFFFFFFFll || h > 0xFFFFFFFFll) return BadArgument;
    unsigned datum = 0;
    if (GetDatumSizeForBitDepth(bitDepth_, &datum) != Success) return BadArgument;
    if (static_cast<unsigned long long>(buffer_.BufferSize()) < DescribedBytes()) return Failed;
    if (unsigned st = destination->Alloc(static_cast<unsigned>(w), static_cast<unsigned>(h), colorSpace_, bitDepth_,
                                         alphaChannels_, scaleX_, scaleY_);
        st != Success)
        return st;
    // Has to come before the row copies: a reused block holds old pixels, and the areas outside
    // the source are not written again.
    destination->FillWithBlack();
    const std::size_t pixelBytes = static_cast<std::size_t>(datum) * DatumsPerPixel();
    const long long x0 = std::max<long long>(left, 0), x1 = std::min<long long>(right, static_cast<long long>(width_) - 1);
    const long long y0 = std::max<long long>(top, 0), y1 = std::min<long long>(bottom, static_cast<long long>(height_) - 1);
    // A rectangle entirely outside the picture is no error; the destination stays all zeros.
    if (x0 > x1 || y0 > y1 || pixelBytes == 0) return Success;
    const auto* src = static_cast<const std::uint8_t*>(buffer_.Buffer());
    auto* dst = static_cast<std::uint8_t*>(destination->buffer_.Buffer());
    const std::size_t srcPitch = pixelBytes * width_, dstPitch = pixelBytes * static_cast<std::size_t>(w);
    for (long long y = y0; y <= y1; ++y)
        std::memcpy(dst + static_cast<std::size_t>(y - top) * dstPitch + static_cast<std::size_t>(x0 - left) * pixelBytes,
                    src + static_cast<std::size_t>(y) * srcPitch + static_cast<std::size_t>(x0) * pixelBytes,
                    static_cast<std::size_t>(x1 - x0 + 1) * pixelBytes);
    return Success;
}

unsigned Image::AssumeIdentity(Image* other)
{
    if (!valid_) return NotValid;
    if (!other || !other->valid_) return BadArgument;
    guid_ = other->guid_;
    return Success;
}

// Zeroes every datum of the picture, alpha included, so an image with alpha becomes fully
// transparent. Without a block it does nothing and still succeeds.
unsigned Image::FillWithBlack()
{
    if (!valid_) return NotValid;
    // The picture's own bytes only: a pooled image keeps the largest block it has had (a whole
    // frame under a title's text box), and the rest of it is nobody's to read.
    const unsigned long long bytes =
        buffer_.Buffer() ? std::min(DescribedBytes(), static_cast<unsigned long long>(buffer_.BufferSize())) : 0;
    if (bytes) std::memset(buffer_.Buffer(), 0, static_cast<std::size_t>(bytes));
    return Success;
}

unsigned Image::FillWithNormalizedRGB(double red, double green, double blue, double alpha)
{
    if (!valid_) return NotValid;
    for (double c : {red, green, blue, alpha})
        if (!(c >= 0.0 && c <= 1.0)) return BadArgument;
    const Order o = orderOf(colorSpace_);
    if (o.count == 0) return NotValid;
    // Alpha must be zero as well, because opaque black is not all zero bytes.
    if (red == 0.0 && green == 0.0 && blue == 0.0 && alpha == 0.0) return FillWithBlack();
    const unsigned long long bytes = DescribedBytes();
    if (!buffer_.Buffer() || bytes == 0 || static_cast<unsigned long long>(buffer_.BufferSize()) < bytes) return Failed;
    const double maxValue = datumMax(bitDepth_);
    // Indexed by Datum, so that an order entry directly selects its value.
    const unsigned values[4] = {static_cast<unsigned>(red * maxValue), static_cast<unsigned>(green * maxValue),
                                static_cast<unsigned>(blue * maxValue), static_cast<unsigned>(alpha * maxValue)};
    const std::vector<Datum> order = presentOrder(o, alphaChannels_);
    const unsigned stride = DatumsPerPixel();
    const unsigned long long pixels = static_cast<unsigned long long>(width_) * height_;
    // Equal counts mean that the order covers the whole pixel. RGB with an extra alpha channel has
    // 3 against a step of 4 and takes the slower loops below, which leave the fourth datum
    // unchanged.
    if (order.size() == stride && pixels > 0) {
        // Every datum of a pixel is written: lay one pixel, then double the filled span by
        // copying it onto the rest (a background fill runs for every frame rendered).
        const std::size_t datum = bitDepth_ == 8 ? 1 : 2;
        const std::size_t pixelBytes = datum * stride;
        auto* base = static_cast<std::uint8_t*>(buffer_.Buffer());
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (datum == 1) {
                base[k] = static_cast<std::uint8_t>(values[order[k]]);
            } else {
                const auto v = static_cast<std::uint16_t>(values[order[k]]);
                std::memcpy(base + 2 * k, &v, 2);
            }
        }
        const std::size_t total = static_cast<std::size_t>(pixels) * pixelBytes;
        std::size_t filled = pixelBytes;
        // Ten pixels of 4 bytes grow as 4, 8, 16, 32 and 40 bytes. No copy is longer than the span
        // already filled, so source and target do not overlap, as memcpy demands.
        while (filled < total) {
            const std::size_t n = std::min(filled, total - filled);
            std::memcpy(base + filled, base, n);
            filled += n;
        }
        return Success;
    }
    if (bitDepth_ == 8) {
        auto* p = static_cast<std::uint8_t*>(buffer_.Buffer());
        for (unsigned long long i = 0; i < pixels; ++i, p += stride)
            for (std::size_t k = 0; k < order.size(); ++k) p[k] = static_cast<std::uint8_t>(values[order[k]]);
    } else {
        auto* p = static_cast<std::uint16_t*>(buffer_.Buffer());
        for (unsigned long long i = 0; i < pixels; ++i, p += stride)
            for (std::size_t k = 0; k < order.size(); ++k) p[k] = static_cast<std::uint16_t>(values[order[k]]);
    }
    return Success;
}

// Drops the block without freeing it, so its pointer must have been taken over beforehand or the
// memory leaks. The GUID is kept.
unsigned Image::Nullify()
{
    buffer_.Nullify();
    width_ = height_ = alphaChannels_ = 0;
    bitDepth_ = QBMediaPlayerEnums::BitDepth8;
    colorSpace_ = QBMediaPlayerEnums::ColorSpaceNone;
    scaleX_ = scaleY_ = 1.0;
    offsetX_ = offsetY_ = 0;
    orientation_ = QBMediaPlayerEnums::ImageOrientationNone;
    return Success;
}

// True when every alpha datum is 0, stopping at the first that is not. An image without alpha, or
// without enough pixels to inspect, answers false.
bool Image::AlphaIsFullBlack()
{
    const Order o = orderOf(colorSpace_);
    if (!valid_ || o.alphaAt < 0 || alphaChannels_ == 0) return false;
    const unsigned long long bytes = DescribedBytes();
    if (!buffer_.Buffer() || bytes == 0 || static_cast<unsigned long long>(buffer_.BufferSize()) < bytes) return false;
    const unsigned stride = DatumsPerPixel();
    const unsigned long long pixels = static_cast<unsigned long long>(width_) * height_;
    for (unsigned long long i = 0; i < pixels; ++i) {
        // Alpha is the first datum of ARGB and ABGR and the last of RGBA and BGRA, hence the
        // offset of 0 or 3 within the pixel.
        const unsigned long long at = i * stride + static_cast<unsigned>(o.alphaAt);
        const unsigned v = bitDepth_ == 8 ? static_cast<const std::uint8_t*>(buffer_.Buffer())[at]
                                          : static_cast<const std::uint16_t*>(buffer_.Buffer())[at];
        if (v != 0) return false;
    }
    return true;
}

// Turns the alpha channel into a visible grey picture. An 8-bit BGRA pixel 10, 20, 30, 128 becomes
// 128, 128, 128 with alpha 255, or with alpha 128 when keepAlpha is set.
unsigned Image::AlphaToColor(bool keepAlpha)
{
    if (!valid_) return NotValid;
    const Order o = orderOf(colorSpace_);
    // An order with alpha has four datums, and at least one alpha channel makes the step 4 or
    // more, so the loop over four positions below stays inside its pixel.
    if (o.alphaAt < 0 || alphaChannels_ == 0) return NotValid;
    const unsigned long long bytes = DescribedBytes();
    if (!buffer_.Buffer() || bytes == 0 || static_cast<unsigned long long>(buffer_.BufferSize()) < bytes) return Failed;
    const unsigned stride = DatumsPerPixel();
    const unsigned long long pixels = static_cast<unsigned long long>(width_) * height_;
    const unsigned full = datumMax(bitDepth_);
    auto apply = [&](auto* p) {
        for (unsigned long long i = 0; i < pixels; ++i, p += stride) {
            const auto a = p[o.alphaAt];
            for (int k = 0; k < 4; ++k)
                if (k != o.alphaAt) p[k] = a;
            if (!keepAlpha) p[o.alphaAt] = static_cast<std::remove_reference_t<decltype(*p)>>(full);
        }
    };
    if (bitDepth_ == 8)
        apply(static_cast<std::uint8_t*>(buffer_.Buffer()));
    else
        apply(static_cast<std::uint16_t*>(buffer_.Buffer()));
    return Success;
}

// Supports 8-bit RGB or RGBA to BGRA; asking for the present format succeeds without work, and
// anything else returns Unsupported.
unsigned Image::Convert(ColorSpace cs, BitDepth bd)
{
    if (!valid_) return NotValid;
    if (cs == colorSpace_ && bd == bitDepth_) return Success;
    if (bitDepth_ != 8 || bd != 8 || cs != QBMediaPlayerEnums::ColorSpaceBGRA ||
        (colorSpace_ != QBMediaPlayerEnums::ColorSpaceRGB && colorSpace_ != QBMediaPlayerEnums::ColorSpaceRGBA))
        return Unsupported;
    const unsigned long long bytes = DescribedBytes();
    if (!buffer_.Buffer() || static_cast<unsigned long long>(buffer_.BufferSize()) < bytes) return Failed;
    // Step and pixel count are taken while the description is still the old one; the RGB path
    // changes it before reading its copy.
    const unsigned stride = DatumsPerPixel();
    const unsigned long long pixels = static_cast<unsigned long long>(width_) * height_;
    if (colorSpace_ == QBMediaPlayerEnums::ColorSpaceRGBA) {
        auto* p = static_cast<std::uint8_t*>(buffer_.Buffer());
        // Red and blue trade places where they are, since both formats use the same number of
        // bytes. Green and alpha stay put.
        for (unsigned long long i = 0; i < pixels; ++i, p += stride) std::swap(p[0], p[2]);
        colorSpace_ = QBMediaPlayerEnums::ColorSpaceBGRA;
        return Success;
    }
    // RGB pixels grow to four bytes, so they are read from a temporary copy while this image's
    // block is resized and rewritten. The new alpha is opaque.
    QBMediaPlayerImage source;
    if (unsigned st = source.Copy(this); st != Success) return st;
    if (unsigned st = Alloc(width_, height_, QBMediaPlayerEnums::ColorSpaceBGRA, QBMediaPlayerEnums::BitDepth8, 1);
        st != Success)
        return st;
    const auto* s = static_cast<const std::uint8_t*>(source.Buffer());
    auto* d = static_cast<std::uint8_t*>(buffer_.Buffer());
    for (unsigned long long i = 0; i < pixels; ++i, s += stride, d += 4) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = 0xFF;
    }
    return Success;
}

// ---------------------------------------------------------------------------------------------
// QBMediaPlayerImageAsyncPipeline

QBMediaPlayerImageAsyncPipeline::~QBMediaPlayerImageAsyncPipeline() { DeleteEffects(); }

// The list is emptied after the deletes so that a later call, the destructor's included, does not
// free the same effects again.
void QBMediaPlayerImageAsyncPipeline::DeleteEffects()
{
    for (auto* e : effects_) delete e;
    effects_.clear();
}

// Beyond the GUID, this moves the playlist index and the effects out of another pipeline image. A
// plain image has neither, so the index becomes 0 and the list empty. The test for itself must
// precede the deletion, or the image would destroy the effects it is meant to keep.
unsigned QBMediaPlayerImageAsyncPipeline::AssumeIdentity(QBMediaPlayerImage* other)
{
    if (!valid_) return NotValid;
    if (!other || !other->IsValid()) return BadArgument;
    if (other == this) return Success;
    DeleteEffects();
    playListIndex_ = 0;
    guid_ = other->GetGUID();
    if (auto* pipeline = dynamic_cast<QBMediaPlayerImageAsyncPipeline*>(other)) {
        playListIndex_ = pipeline->playListIndex_;
        // This list is empty by now, so the swap leaves the other image with none and each effect
        // keeps a single owner.
        effects_.swap(pipeline->effects_);
    }
    return Success;
}

// The effects stay with the image; Clear or the destructor frees them.
unsigned QBMediaPlayerImageAsyncPipeline::Nullify()
{
    playListIndex_ = 0;
    return QBMediaPlayerImage::Nullify();
}

// Resets what belongs to one use of the image but keeps its pixels, size and format, so the block
// can serve again.
unsigned QBMediaPlayerImageAsyncPipeline::Clear()
{
    if (!valid_) return NotValid;
    scaleX_ = scaleY_ = 1.0;
    offsetX_ = offsetY_ = 0;
    playListIndex_ = 0;
    DeleteEffects();
    return Success;
}

unsigned QBMediaPlayerImageAsyncPipeline::SetPlayListIndex(unsigned index)
{
    if (!valid_) return NotValid;
    playListIndex_ = index;
    return Success;
}

unsigned QBMediaPlayerImageAsyncPipeline::GetPlayListIndex(unsigned* index)
{
    if (!valid_) return NotValid;
    if (!index) return BadArgument;
    *index = playListIndex_;
    return Success;
}

// Takes ownership of the pointers. With a and b held and b and c passed in, a is deleted, b
// survives and c is added. A pointer must not appear twice in the list, because DeleteEffects
// deletes entry by entry.
unsigned QBMediaPlayerImageAsyncPipeline::SetEffectVector(const std::vector<QBMediaPlayerPlayListEntryEffect*>& effects)
{
    if (!valid_) return NotValid;
    // Effects handed back in (as GetEffectVector lends them) are kept, the others freed.
    const std::set<QBMediaPlayerPlayListEntryEffect*> kept(effects.begin(), effects.end());
    for (auto* e : effects_)
        if (!kept.count(e)) delete e;
    effects_ = effects;
    return Success;
}

// Lends the pointers while the image goes on owning them. They stop being valid once the image is
// cleared, destroyed or given a list without them, so the caller must not delete them.
unsigned QBMediaPlayerImageAsyncPipeline::GetEffectVector(std::vector<QBMediaPlayerPlayListEntryEffect*>* effects)
{
    if (!valid_) return NotValid;
    if (!effects) return BadArgument;
    *effects = effects_;
    return Success;
}
