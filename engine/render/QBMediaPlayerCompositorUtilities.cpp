/*
 * Blends the pictures of a frame's nodes onto the image of one eye by the cheapest road that fits.
 * CompositeNodeEye adopts the node image, copies its rows, or has the worker pool run
 * CompositeBand over the frame's rows; CompositeBand clips rows, then composite clips columns and
 * blends groups of four pixels and a tail. A postponed background travels along as flags:
 * CompositeNodeEye lays or drops it, and LayDeferredBackground lays what is left, so it belongs
 * after the nodes. NodeCoversFrame and DropCoveredSolidColorNodes work earlier, on the record
 * alone, and must stay at least as strict as the adopting shortcut, or nodes that would show are
 * removed.
 */
#include "engine/render/QBMediaPlayerCompositorUtilities.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerImageManager.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/render/QBMediaPlayerBandWorkerPool.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

using namespace QBMediaPlayerStatus;
using Utils = QBMediaPlayerCompositorUtilities;

namespace {

// Origins beyond this many pixels put a node wholly outside any image we can allocate.
constexpr double kOriginLimit = 2147483647.0;

// Counts pixels, not bytes; composite multiplies by 4. The fields are 64 bits wide so that
// negating the lowest int origin cannot overflow.
struct Span {
    long long sourceStart = 0, targetStart = 0, count = 0;
};

// Which source pixels land where; count <= 0 means nothing to draw.
Span spanOf(unsigned sourceWidth, unsigned targetWidth, int originX)
{
    // A source of 10 pixels on a target of 8: origin -3 skips 3 source pixels and draws 7 from
    // column 0; origin 5 draws 3 from column 5; origin 9 gives a count of -1, so nothing is drawn.
    Span s;
    s.sourceStart = std::max<long long>(-static_cast<long long>(originX), 0);
    s.targetStart = std::max<long long>(originX, 0);
    s.count = std::min<long long>(static_cast<long long>(sourceWidth) - s.sourceStart,
                                  static_cast<long long>(targetWidth) - s.targetStart);
    return s;
}

bool argumentsBad(const std::uint8_t* source, std::uint8_t* target, unsigned sw, unsigned tw, double opacity,
                  unsigned c0, unsigned c1, unsigned c2, unsigned alpha)
{
    // The opacity test is a negated range, so a NaN, which fails every comparison, is refused too.
    return !source || !target || sw == 0 || tw == 0 || !(opacity >= 0.0 && opacity <= 1.0) || c0 > 3 || c1 > 3 ||
           c2 > 3 || alpha > 3;
}

// The fixed-point formulas of one group pixel.
void groupPixel(const std::uint8_t* s, std::uint8_t* d, unsigned ws, unsigned wd, unsigned alpha, bool withAlpha)
{
    if (!withAlpha) {
        // All four bytes are blended here, alpha included. At opacity 0.5 both weights are 127, so
        // 200 over 100 gives 99 + 49 = 148; the shift divides by 256, which lands a little under
        // the exact 150.
        for (int b = 0; b < 4; ++b) d[b] = std::uint8_t(std::min(255u, (s[b] * ws >> 8) + (d[b] * wd >> 8)));
        return;
    }
    const unsigned a = s[alpha];
    // Going on with a weight of 0 would still change the target: 100 * 255 >> 8 is 99, so each
    // clear pixel would darken what lies beneath it.
    if (a == 0) return;
    // The pixel's own weight is its alpha scaled by the opacity. Alpha 255 at full opacity gives
    // 65025 >> 8 = 254, leaving the target a weight of 1.
    const unsigned w = a * ws >> 8;
    for (unsigned b = 0; b < 4; ++b) {
        if (b == alpha) continue;
        d[b] = std::uint8_t(std::min(255u, (s[b] * w >> 8) + (d[b] * (255 - w) >> 8)));
    }
    // The larger alpha wins, unscaled by the opacity, so laying a node never makes the target more
    // transparent.
    d[alpha] = std::max(s[alpha], d[alpha]);
}

// The floating-point formulas of the pixels after the last group of four.
void tailPixel(const std::uint8_t* s, std::uint8_t* d, double o, unsigned alpha, bool withAlpha)
{
    // Adding 0.5 before the floor rounds to nearest: 200 over 100 at opacity 0.5 gives 150 here
    // but 148 in a group. Which pixels take this formula depends on the clipped count, not on
    // their column.
    if (!withAlpha) {
        for (int b = 0; b < 4; ++b) d[b] = std::uint8_t(std::floor(d[b] * (1.0 - o) + s[b] * o + 0.5));
        return;
    }
    // No early return is needed for alpha 0: the weight is then 0 and the rounding gives the
    // target byte back unchanged.
    const double m = (s[alpha] / 255.0) * o;
    for (unsigned b = 0; b < 4; ++b) {
        if (b == alpha) continue;
        d[b] = std::uint8_t(std::floor(d[b] * (1.0 - m) + s[b] * m + 0.5));
    }
    d[alpha] = std::max(s[alpha], d[alpha]);
}

// Does for four pixels at once what groupPixel does for one, and must match it bit for bit. Bytes
// are widened to 16-bit lanes, weighed, and packed back.
__m128i blendGroup(__m128i s, __m128i d, unsigned ws, unsigned wd, unsigned alpha, bool withAlpha)
{
    const __m128i zero = _mm_setzero_si128();
    // A product is at most 255 * 255 = 65025, which fits a lane only as an unsigned number, hence
    // the logical shift. The two shifted terms add up to at most 508, so the pack, which reads
    // lanes as signed, sees no negative value.
    auto weigh = [&](__m128i src, __m128i wsrc, __m128i dst, __m128i wdst) {
        return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(src, wsrc), 8), _mm_srli_epi16(_mm_mullo_epi16(dst, wdst), 8));
    };
    if (!withAlpha) {
        const __m128i vs = _mm_set1_epi16(short(ws)), vd = _mm_set1_epi16(short(wd));
        const __m128i lo = weigh(_mm_unpacklo_epi8(s, zero), vs, _mm_unpacklo_epi8(d, zero), vd);
        const __m128i hi = weigh(_mm_unpackhi_epi8(s, zero), vs, _mm_unpackhi_epi8(d, zero), vd);
        return _mm_packus_epi16(lo, hi);  // saturation is the min(255, .)
    }
    // Byte k of a pixel sits at bit 8 * k of its 32-bit lane, so alpha position 3 means a shift of
    // 24. The position check in argumentsBad keeps the shift within the lane.
    const __m128i shift = _mm_cvtsi32_si128(int(alpha * 8));
    const __m128i a = _mm_and_si128(_mm_srl_epi32(s, shift), _mm_set1_epi32(0xFF));
    // a * ws fits 16 bits, and the upper halves of both lanes are zero.
    const __m128i w = _mm_srli_epi32(_mm_mullo_epi16(a, _mm_set1_epi32(int(ws))), 8);
    // Repeats each pixel's weight in all four of its bytes, 0x80 becoming 0x80808080, so that the
    // unpacking below gives every channel the weight of its own pixel. The weight is at most 254
    // and never spills into the next byte.
    const __m128i wb = _mm_or_si128(_mm_or_si128(w, _mm_slli_epi32(w, 8)), _mm_or_si128(_mm_slli_epi32(w, 16), _mm_slli_epi32(w, 24)));
    const __m128i full = _mm_set1_epi16(255);
    const __m128i wlo = _mm_unpacklo_epi8(wb, zero), whi = _mm_unpackhi_epi8(wb, zero);
    const __m128i lo = weigh(_mm_unpacklo_epi8(s, zero), wlo, _mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, wlo));
    const __m128i hi = weigh(_mm_unpackhi_epi8(s, zero), whi, _mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, whi));
    const __m128i colour = _mm_packus_epi16(lo, hi);
    // The blend above also ran over the alpha byte; the mask discards that result and puts the
    // larger of the two alphas in its place.
    const __m128i alphaMask = _mm_sll_epi32(_mm_set1_epi32(0xFF), shift);
    __m128i out = _mm_or_si128(_mm_andnot_si128(alphaMask, colour), _mm_and_si128(alphaMask, _mm_max_epu8(s, d)));
    // A pixel of source alpha 0 keeps all four target bytes.
    const __m128i clear = _mm_cmpeq_epi32(a, zero);
    return _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, out));
}

// Serves both public row blends, which differ only in how they work the groups of four; checks,
// clipping, shortcuts and tail are common.
unsigned composite(const std::uint8_t* source, std::uint8_t* target, unsigned sw, unsigned tw, double o, int originX,
                   unsigned c0, unsigned c1, unsigned c2, unsigned alpha, bool withAlpha, bool vector)
{
    if (argumentsBad(source, target, sw, tw, o, c0, c1, c2, alpha)) return BadArgument;
    // This has to return before any blending: with weights 0 and 255 the group formula would turn
    // a target byte of 100 into 99.
    if (Utils::NearZero(o)) return Success;
    const Span span = spanOf(sw, tw, originX);
    if (span.count <= 0) return Success;
    const std::uint8_t* s = source + span.sourceStart * 4;
    std::uint8_t* d = target + span.targetStart * 4;
    const long long n = span.count;
    // An opaque row is copied because the group formula would not reproduce it: 200 * 255 >> 8 is
    // 199. A row that blends by alpha cannot take this road, since its pixels may still be
    // transparent.
    if (!withAlpha && Utils::NearOne(o)) {
        std::memmove(d, s, std::size_t(n) * 4);
        return Success;
    }
    // Both weights are rounded down, so their sum never exceeds 255: opacity 0.25 gives 63 and
    // 191.
    const unsigned ws = unsigned(std::floor(255.0 * o));
    const unsigned wd = unsigned(std::floor(255.0 * (1.0 - o)));
    // With 10 pixels to draw, 8 go through the groups and 2 through the tail, which picks up at
    // the index where the groups stopped.
    const long long grouped = n / 4 * 4;
    long long i = 0;
    if (vector) {
        for (; i < grouped; i += 4) {
            // The span may begin at any pixel of either row, so the address need not be a multiple
            // of 16; loads and stores use the unaligned forms.
            const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * 4));
            const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i * 4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), blendGroup(vs, vd, ws, wd, alpha, withAlpha));
        }
    } else {
        for (; i < grouped; ++i) groupPixel(s + i * 4, d + i * 4, ws, wd, alpha, withAlpha);
    }
    for (; i < n; ++i) tailPixel(s + i * 4, d + i * 4, o, alpha, withAlpha);
    return Success;
}

// Half away from zero, as the band job rounds origins that are not whole.
double roundOrigin(double v) { return std::trunc(v >= 0 ? v + 0.5 : v - 0.5); }

bool rowIsZero(const std::uint8_t* row, std::size_t bytes)
{
    // Looks at 16 bytes at a time and leaves at the first block with a set byte, so a row with
    // content near its start costs little. Rows not divisible by 16 are finished byte by byte.
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF) return false;
    }
    for (; i < bytes; ++i)
        if (row[i]) return false;
    return true;
}

using Pixels = QBMediaPlayerCompositorUtilities::PixelsBGRA8;

// 8-bit BGRA with one alpha channel, four bytes a pixel and no row gaps; false otherwise.
bool readBGRA8(QBMediaPlayerImage* image, Pixels* p)
{
    // The multiplication is done in 64 bits so that a huge width cannot wrap around to a matching
    // pitch. The fields are compared only once ReadBGRA8 has filled them.
    return QBMediaPlayerCompositorUtilities::ReadBGRA8(image, p) && p->pitch == 4ull * p->width;
}

}  // namespace

bool QBMediaPlayerCompositorUtilities::ReadBGRA8(QBMediaPlayerImage* image, PixelsBGRA8* p)
{
    QBMediaPlayerEnums::ColorSpace cs{};
    QBMediaPlayerEnums::BitDepth bd{};
    unsigned ac = 0;
    void* data = nullptr;
    unsigned long long size = 0;
    // The getters answer nonzero on failure, so the chain stops at the first one. By then some
    // fields of the result may be written; callers must not use them after false.
    if (image->GetColorSpace(&cs) || image->GetBitDepth(&bd) || image->GetNumAC(&ac) || image->GetWidth(&p->width) ||
        image->GetHeight(&p->height) || image->GetPitch(&p->pitch) || image->GetPixelsPtr(&data, &size))
        return false;
    if (cs != QBMediaPlayerEnums::ColorSpaceBGRA || bd != QBMediaPlayerEnums::BitDepth8 || ac != 1 || !data)
        return false;
    // The product is formed in 64 bits, as two 32-bit factors could wrap and let a short buffer
    // pass. A pitch of 7680 and a height of 1080 need 8294400 bytes.
    if (size < static_cast<unsigned long long>(p->pitch) * p->height) return false;
    p->data = static_cast<std::uint8_t*>(data);
    return true;
}

// The tolerance reaches only away from zero: 3.0000000001 is whole, while 2.9999999999 leaves a
// fraction near 1 and is not. CompositeBand rounds the latter to 3.
bool QBMediaPlayerCompositorUtilities::Whole(double v) { return std::isfinite(v) && NearZero(v - std::trunc(v)); }

unsigned QBMediaPlayerCompositorUtilities::CompositeRGBA_SSE_8(const std::uint8_t* source, std::uint8_t* target,
                                                               unsigned sw, unsigned tw, double opacity, int originX,
                                                               unsigned c0, unsigned c1, unsigned c2, unsigned alpha,
                                                               bool blendWithAlpha)
{
    return composite(source, target, sw, tw, opacity, originX, c0, c1, c2, alpha, blendWithAlpha, true);
}

unsigned QBMediaPlayerCompositorUtilities::CompositeRGBA_Scalar_8(const std::uint8_t* source, std::uint8_t* target,
                                                                  unsigned sw, unsigned tw, double opacity,
                                                                  int originX, unsigned c0, unsigned c1, unsigned c2,
                                                                  unsigned alpha, bool blendWithAlpha)
{
    return composite(source, target, sw, tw, opacity, originX, c0, c1, c2, alpha, blendWithAlpha, false);
}

// Writes only target rows from first up to, but not including, end, so bands with separate ranges
// can run at the same time on one target.
unsigned QBMediaPlayerCompositorUtilities::CompositeBand(QBMediaPlayerPlayListRenderInfoVisualNode* node,
                                                         QBMediaPlayerImage* source, QBMediaPlayerImage* target,
                                                         unsigned first, unsigned end, double parallax)
{
    if (!node || !source || !target) return BadArgument;
    Pixels n, t;
    if (!readBGRA8(source, &n) || !readBGRA8(target, &t)) return BadArgument;
    // An origin marked as applied counts as zero, here as in CompositeNodeEye and NodeCoversFrame;
    // the three must agree on this.
    double x = node->originApplied ? 0.0 : node->originX;
    double y = node->originApplied ? 0.0 : node->originY;
    if (!std::isfinite(x) || !std::isfinite(y)) return BadArgument;
    if (!(Whole(x) && Whole(y))) {
        x = roundOrigin(x);
        y = roundOrigin(y);
    }
    // Whole pixels from here on; a node this far away touches no row or column of the frame.
    if (std::fabs(x) >= kOriginLimit || std::fabs(y) >= kOriginLimit) return Success;
    // A picture of part of the node stands at its offset from the node's origin.
    int offsetX = 0, offsetY = 0;
    // The offset adds to the origin: origin 100 with offset -20 starts at column 80.
    if (source->GetFrameOffset(&offsetX, &offsetY) != Success) return BadArgument;
    // Beyond the int range a column lies off the frame as surely as at its end.
    const long long ox = std::clamp<long long>(static_cast<long long>(x) + offsetX, INT32_MIN, INT32_MAX);
    const long long oy = static_cast<long long>(y) + offsetY;
    // Turns the band into rows of the node. A node 100 rows high at row 50, for band 120 to 180,
    // gives lo 70 and hi 130 cut to 100: node rows 70 to 99 land on frame rows 120 to 149.
    const long long lo = std::clamp<long long>(static_cast<long long>(first) - oy, 0, n.height);
    const long long hi = std::clamp<long long>(static_cast<long long>(std::min(end, t.height)) - oy, 0, n.height);
    if (lo >= hi) return Success;
    // Tested after the clipping, so a band the node does not reach succeeds whatever the parallax.
    if (!NearZero(parallax)) return Unsupported;
    for (long long j = lo; j < hi; ++j) {
        const std::uint8_t* row = n.data + static_cast<std::size_t>(j) * n.pitch;
        // The test looks at bytes alone, so an all-zero row is passed over whether or not the node
        // blends by alpha.
        if (rowIsZero(row, std::size_t(n.width) * 4)) continue;
        std::uint8_t* out = t.data + static_cast<std::size_t>(j + oy) * t.pitch;
        // The positions name red, green, blue and alpha in BGRA order. The blend only range-checks
        // the colour positions; alpha's is the one that steers it.
        if (unsigned s = CompositeRGBA_SSE_8(row, out, n.width, t.width, node->opacity, int(ox), 2, 1, 0, 3,
                                             node->implicitAlpha))
            return s;
    }
    return Success;
}

// Consumes the node image: every return after the null check either gives it back to the pool or
// leaves it in the set. The caller must not touch it afterwards, whatever the status. Without a
// pool there is nowhere to give it back to, and it stays with the caller.
unsigned QBMediaPlayerCompositorUtilities::CompositeNodeEye(QBMediaPlayerImageSet* set,
                                                            QBMediaPlayerEnums::ImageTypes eye,
                                                            QBMediaPlayerPlayListRenderInfoVisualNode* node,
                                                            QBMediaPlayerImage* nodeImage,
                                                            QBMediaPlayerBandWorkerPool* workers,
                                                            QBMediaPlayerImageManager* pool,
                                                            DeferredBackground* background)
{
    if (!nodeImage) return BadArgument;
    auto giveBack = [&](unsigned status) {
        if (pool) pool->ReleaseImage(nodeImage);
        return status;
    };
    if (!set || !node || !workers || !pool) return giveBack(BadArgument);
    QBMediaPlayerImage* target = nullptr;
    if (set->GetImage(eye, &target) != Success || !target) return giveBack(Failed);

    unsigned alphaChannels = 0;
    if (target->GetNumAC(&alphaChannels) != Success) return giveBack(BadArgument);
    const double o = node->opacity;
    const double x = node->originApplied ? 0.0 : node->originX;
    const double y = node->originApplied ? 0.0 : node->originY;
    const double s = node->parallaxApplied ? 0.0 : node->parallax;
    // No node carries a matte, so only the alpha rule remains of the common condition.
    const bool plain = !node->implicitAlpha || alphaChannels == 0;

    bool* pendingFill = nullptr;
    if (background) pendingFill = eye == QBMediaPlayerEnums::ImageTypeRightEye ? &background->right : &background->left;

    // The shortcuts take a picture of the whole frame; one of a part of it goes to the bands.
    const bool whole = !nodeImage->HasFrameOffset();
    if (whole && target->IsSimilar(nodeImage) && NearZero(x) && NearZero(y) && NearZero(s) && NearOne(o) && plain) {
        // The adopted picture hides the background, so the pending fill is dropped. The old image
        // leaves the set before it goes back to the pool, so the set never holds an image the pool
        // may hand out again. If the insertion fails, the set has no image for this eye.
        if (pendingFill) *pendingFill = false;
        set->RemoveImage(eye);
        pool->ReleaseImage(target);
        if (set->InsertImage(eye, nodeImage) != Success) return giveBack(Failed);
        return Success;
    }

    // Every other road keeps pixels of the frame image: the background must be there first.
    if (pendingFill && *pendingFill) {
        if (unsigned st = target->FillWithNormalizedRGB(background->red, background->green, background->blue,
                                                        background->alpha))
            return giveBack(st);
        *pendingFill = false;
    }

    if (whole && target->IsSimilarIgnoringHeight(nodeImage) && NearZero(x) && Whole(y) && NearZero(s) &&
        (NearZero(o) || NearOne(o)) && plain) {
        // An invisible node changes nothing, but the background above has been laid by now, so the
        // frame image is still complete.
        if (NearZero(o)) return giveBack(Success);
        QBMediaPlayerEnums::ColorSpace cs{};
        QBMediaPlayerEnums::BitDepth bd{};
        unsigned colour = 0, ac = 0, datum = 0, wn = 0, hn = 0, ht = 0;
        void *src = nullptr, *dst = nullptr;
        unsigned long long srcSize = 0, dstSize = 0;
        if (nodeImage->GetColorSpace(&cs) || nodeImage->GetBitDepth(&bd) || nodeImage->GetNumAC(&ac) ||
            nodeImage->GetWidth(&wn) || nodeImage->GetHeight(&hn) || target->GetHeight(&ht) ||
            nodeImage->GetPixelsPtr(&src, &srcSize) || target->GetPixelsPtr(&dst, &dstSize) ||
            QBMediaPlayerImage::GetNumberOfColorChannelsInColorSpace(cs, &colour) || !src || !dst)
            return giveBack(BadArgument);
        // A depth without a datum size cannot be copied: refuse it rather than report a copy.
        if (QBMediaPlayerImage::GetDatumSizeForBitDepth(bd, &datum) != Success) return giveBack(BadArgument);
        // Rows are taken as packed: 1920 pixels of three colour channels and one alpha at one byte
        // each make 7680 bytes.
        const unsigned long long rowBytes = static_cast<unsigned long long>(colour + ac) * wn * datum;
        if (std::fabs(y) >= kOriginLimit) return giveBack(Success);
        const long long yi = static_cast<long long>(y);
        // A node of 100 rows on a frame of 90: y = -20 skips 20 node rows and copies 80 to the
        // top; y = 30 copies 60 rows from frame row 30 down.
        const long long from = std::max(-yi, 0ll), to = std::max(yi, 0ll);
        const long long rows = std::min(static_cast<long long>(hn) - from, static_cast<long long>(ht) - to);
        if (rows > 0) {
            // Both ends are checked against the real buffer sizes before the copy. Since rows is
            // positive here, the signed sums stay positive when the product turns unsigned.
            if ((from + rows) * rowBytes > srcSize || (to + rows) * rowBytes > dstSize) return giveBack(BadArgument);
            std::memcpy(static_cast<std::uint8_t*>(dst) + to * rowBytes,
                        static_cast<const std::uint8_t*>(src) + from * rowBytes, std::size_t(rows * rowBytes));
        }
        return giveBack(Success);
    }

    unsigned height = 0;
    if (target->GetHeight(&height) != Success) return giveBack(BadArgument);
    // The eyes shift in opposite directions: a parallax of 4 becomes -4 for the left eye and 4 for
    // the right.
    const double parallax = (eye == QBMediaPlayerEnums::ImageTypeLeftEye) ? -s : s;
    // The bands read the node image and the locals by reference, so the image may be given back
    // only after Run has returned.
    const unsigned status = workers->Run(height, [&](unsigned first, unsigned end) {
        return CompositeBand(node, nodeImage, target, first, end, parallax);
    });
    return giveBack(status);
}

// Cannot wipe out a node: CompositeNodeEye clears an eye's flag before it draws there, so a flag
// still set means the image holds no node pixels. A second call finds the flags cleared and does
// nothing.
unsigned QBMediaPlayerCompositorUtilities::LayDeferredBackground(QBMediaPlayerImageSet* set,
                                                                 DeferredBackground* background)
{
    if (!set || !background) return BadArgument;
    // Pairs each eye with a pointer to its flag, so clearing it below reaches the caller's struct.
    // If the left fill fails, the right eye stays pending.
    for (auto [eye, pending] : {std::pair{QBMediaPlayerEnums::ImageTypeLeftEye, &background->left},
                                std::pair{QBMediaPlayerEnums::ImageTypeRightEye, &background->right}}) {
        if (!*pending) continue;
        QBMediaPlayerImage* image = nullptr;
        if (set->GetImage(eye, &image) != Success || !image) return Failed;
        if (unsigned st = image->FillWithNormalizedRGB(background->red, background->green, background->blue,
                                                       background->alpha))
            return st;
        *pending = false;
    }
    return Success;
}

bool QBMediaPlayerCompositorUtilities::NodeCoversFrame(const QBMediaPlayerPlayListRenderInfoVisual& info,
                                                       const QBMediaPlayerPlayListRenderInfoVisualNode& node)
{
    unsigned w = 0, h = 0;
    QBMediaPlayerEnums::Resolution resolution{};
    bool stereo = true;
    if (info.GetFrameDimensions(&w, &h) != Success || info.GetResolution(&resolution) != Success ||
        info.GetStereo(&stereo) != Success || stereo || w == 0 || h == 0)
        return false;
    // 1920 by 1080 at an eighth divides to 240 by 135 and passes; 1366 by 768 at a quarter leaves
    // a remainder of 2 in the width and is refused.
    unsigned shrink = 0;
    switch (resolution) {
    case QBMediaPlayerEnums::ResolutionFull: shrink = 1; break;
    case QBMediaPlayerEnums::ResolutionHalf: shrink = 2; break;
    case QBMediaPlayerEnums::ResolutionQuarter: shrink = 4; break;
    case QBMediaPlayerEnums::ResolutionEighth: shrink = 8; break;
    default: return false;
    }
    if (w % shrink != 0 || h % shrink != 0) return false;
    // The conditions of the adopting shortcut in CompositeNodeEye, with the alpha rule taken
    // strictly: a node that blends by its alpha never covers.
    // A scaled node may show a scale of 1 with a smaller decode resolution instead.
    if (!NearOne(node.opacity) || node.implicitAlpha || !node.effects.empty() || !NearOne(node.scaleX) ||
        !NearOne(node.scaleY) || node.decodeResolution != resolution)
        return false;
    if (!node.originApplied && !(NearZero(node.originX) && NearZero(node.originY))) return false;
    if (!node.parallaxApplied && !NearZero(node.parallax)) return false;
    switch (node.GetType()) {
    case QBMediaPlayerPlayListRenderInfoVisualNode::TypeSolidColor: return true;  // drawn at the frame's size
    case QBMediaPlayerPlayListRenderInfoVisualNode::TypeVideo:
        // A video's source size is compared with the frame's size before any shrinking; the
        // resolutions were already found equal above.
        return node.sourceFrameWidth == w && node.sourceFrameHeight == h;
    default: return false;
    }
}

unsigned QBMediaPlayerCompositorUtilities::DropCoveredSolidColorNodes(QBMediaPlayerPlayListRenderInfoVisual* info)
{
    if (!info) return 0;
    // Held from the search to the last removal, so the indices stay valid against others who take
    // this lock. NodeCoversFrame runs under it, and the mutex is not recursive, so the record's
    // getters it calls must not lock it again.
    std::lock_guard<std::mutex> g(info->Lock());
    const auto& nodes = info->NodesUnsynced();
    std::size_t cover = 0;  // the covering node's index + 1; 0 for none
    // Searches from the top down, so the first hit is the highest covering node and everything
    // below it is hidden.
    for (std::size_t i = nodes.size(); i-- > 0;)
        if (nodes[i] && NodeCoversFrame(*info, *nodes[i])) {
            cover = i + 1;
            break;
        }
    unsigned dropped = 0;
    // Turns index + 1 back into the index. With no covering node the function returns here, before
    // the wrapped value is used.
    if (cover-- == 0) return 0;
    // A cover at index 3 makes this visit 2, 1 and 0. Going downwards, a removal cannot shift the
    // nodes still to be visited. Hidden nodes of other types stay in the record, and a removal
    // that fails is not counted.
    for (std::size_t i = cover; i-- > 0;) {
        if (!nodes[i] || nodes[i]->GetType() != QBMediaPlayerPlayListRenderInfoVisualNode::TypeSolidColor) continue;
        if (info->RemoveRenderInfoVisualNode(i, false) == Success) ++dropped;
    }
    return dropped;
}
