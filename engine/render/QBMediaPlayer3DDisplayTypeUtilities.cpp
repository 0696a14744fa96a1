/*
 * Combines the rows of a stereo pair into one output row and translates display types to and from
 * the codec's settings. The public row functions check their arguments first, then hand the work
 * to shared helpers or run their own loop; anaglyphs differ mainly in which channels they mark as
 * coming from the left eye. The override path runs from preference to folder to file bytes to a
 * pair of values, and ends in a display type, with 8 as the fallback throughout. No state is kept
 * between calls, so the override is read afresh each time.
 */
#include "engine/render/QBMediaPlayer3DDisplayTypeUtilities.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "libs/common/Value.h"
#include "platform/PreferenceDomain.h"
#include "platform/Xdg.h"

#include <emmintrin.h>

#include <algorithm>
#include <fstream>
#include <vector>

using namespace QBMediaPlayerStatus;
using U = QBMediaPlayer3DDisplayTypeUtilities;

namespace {

// Shared precheck of the row functions. The helpers rely on it: they index with the positions
// unchecked, and width - 1 would wrap for a zero width. It does not test that the four positions
// differ.
bool bad(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, unsigned width, unsigned r, unsigned g,
         unsigned bl, unsigned al)
{
    return !a || !b || !c || width == 0 || r > 3 || g > 3 || bl > 3 || al > 3;
}

// A 16-byte mask holding 0xFF at byte `position` of each of four pixels.
__m128i positionMask(unsigned position) { return _mm_set1_epi32(int(0xFFu << (position * 8))); }

std::uint8_t half(std::uint8_t v) { return v >> 1; }

// Halves sixteen bytes at once. SSE2 has no byte shift, so 16-bit lanes are shifted and the mask
// drops the bit that crosses from the upper byte into the lower: 0x0100 becomes 0x0080, and
// masking turns that stray 0x80 back into 0.
__m128i halves(__m128i v) { return _mm_and_si128(_mm_srli_epi16(v, 1), _mm_set1_epi8(0x7F)); }

// Output channels taken from the left eye where `fromLeft` holds 0xFF, from the right elsewhere;
// alpha the larger of the two.
unsigned pick(const std::uint8_t* right, const std::uint8_t* left, std::uint8_t* out, unsigned width,
              const bool leftChannel[4], unsigned alpha)
{
    __m128i fromLeft = _mm_setzero_si128();
    // Alpha is kept out of fromLeft even if marked, so the three masks below never overlap and OR
    // merges them without mixing bits.
    for (unsigned p = 0; p < 4; ++p)
        if (leftChannel[p] && p != alpha) fromLeft = _mm_or_si128(fromLeft, positionMask(p));
    const __m128i alphaMask = positionMask(alpha);
    const __m128i fromRight = _mm_andnot_si128(_mm_or_si128(fromLeft, alphaMask), _mm_set1_epi8(-1));
    unsigned i = 0;
    for (; i + 4 <= width; i += 4) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i * 4));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + i * 4));
        const __m128i o = _mm_or_si128(_mm_or_si128(_mm_and_si128(l, fromLeft), _mm_and_si128(r, fromRight)),
                                       _mm_and_si128(_mm_max_epu8(l, r), alphaMask));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), o);
    }
    // Up to three pixels remain when the width is not a multiple of four; they must follow the
    // same rule as the vector loop, or the row's end would look different.
    for (; i < width; ++i)
        for (unsigned p = 0; p < 4; ++p) {
            const std::size_t k = std::size_t(i) * 4 + p;
            out[k] = p == alpha ? std::max(left[k], right[k]) : (leftChannel[p] ? left[k] : right[k]);
        }
    return Success;
}

// Grey anaglyphs: channels marked in `leftChannel` get the left pixel's grey, the others the
// right pixel's.
unsigned greyPick(const std::uint8_t* right, const std::uint8_t* left, std::uint8_t* out, unsigned width,
                  const bool leftChannel[4], unsigned r, unsigned g, unsigned b, unsigned alpha)
{
    for (unsigned i = 0; i < width; ++i) {
        const std::uint8_t* lp = left + std::size_t(i) * 4;
        const std::uint8_t* rp = right + std::size_t(i) * 4;
        std::uint8_t* op = out + std::size_t(i) * 4;
        // The weights 5, 10 and 1 add up to 16, so white gives 16 * 255 / 16 = 255 and the cast to
        // a byte loses nothing.
        const std::uint8_t gl = std::uint8_t(U::Grey(lp[r], lp[g], lp[b]));
        const std::uint8_t gr = std::uint8_t(U::Grey(rp[r], rp[g], rp[b]));
        const std::uint8_t a = std::max(lp[alpha], rp[alpha]);
        // This fills all four bytes, alpha included, so the alpha value has to be stored
        // afterwards.
        for (unsigned p = 0; p < 4; ++p) op[p] = leftChannel[p] ? gl : gr;
        op[alpha] = a;
    }
    return Success;
}

// Turns a sum scaled by 1024 back into a byte. 262143 is 256 * 1024 - 1, the largest value that
// still shifts down to 255; larger sums saturate and negative ones become 0 instead of wrapping in
// the later cast.
int clampOptimised(int v) { return v < 0 ? 0 : (v > 262143 ? 255 : v >> 10); }

// Every byte floor(p / 2) + floor(q / 2) of the pixels at p and q.
void averagePixel(const std::uint8_t* p, const std::uint8_t* q, std::uint8_t* out)
{
    // Halving before adding keeps the sum within a byte, at most 127 + 127 = 254. Two odd values
    // lose one: 255 and 255 give 254.
    for (int k = 0; k < 4; ++k) out[k] = std::uint8_t(half(p[k]) + half(q[k]));
}

// One half of side by side: `outputs` pixels, each the pair 2k, 2k + 1 of `row` (the last pixel
// stands in for a pair member past the row's end).
void squeezeRow(const std::uint8_t* row, unsigned width, std::uint8_t* out, unsigned outputs)
{
    for (unsigned k = 0; k < outputs; ++k) {
        // Clamping keeps the reads inside the row. With width 5 and three outputs, k = 2 would
        // pair pixels 4 and 5, so pixel 4 is averaged with itself.
        const unsigned a = std::min(2 * k, width - 1), b = std::min(2 * k + 1, width - 1);
        averagePixel(row + std::size_t(a) * 4, row + std::size_t(b) * 4, out + std::size_t(k) * 4);
    }
}

// One half of free view: `outputs` pixels, each the 2 x 2 block of two rows; blocks inside a
// group of eight input pixels average vertically then horizontally, the rest by quarters.
void reduceRows(const std::uint8_t* row0, const std::uint8_t* row1, unsigned width, std::uint8_t* out,
                unsigned outputs)
{
    // Number of outputs that come from whole groups of eight inputs, four per group. With width 10
    // the left half has 5 outputs: k = 0 to 3 use the two-step average and k = 4 the quarters. The
    // two round differently, so white gives 254 in the first case and 4 * 63 = 252 in the second.
    const unsigned grouped = std::min(outputs, width / 8 * 4);
    for (unsigned k = 0; k < outputs; ++k) {
        const unsigned a = std::min(2 * k, width - 1), b = std::min(2 * k + 1, width - 1);
        const std::uint8_t *p0 = row0 + std::size_t(a) * 4, *p1 = row0 + std::size_t(b) * 4;
        const std::uint8_t *q0 = row1 + std::size_t(a) * 4, *q1 = row1 + std::size_t(b) * 4;
        std::uint8_t* o = out + std::size_t(k) * 4;
        for (int c = 0; c < 4; ++c) {
            if (k < grouped)
                o[c] = std::uint8_t(half(std::uint8_t(half(p0[c]) + half(q0[c]))) +
                                    half(std::uint8_t(half(p1[c]) + half(q1[c]))));
            else
                o[c] = std::uint8_t((p0[c] >> 2) + (p1[c] >> 2) + (q0[c] >> 2) + (q1[c] >> 2));
        }
    }
}

// The eye-swap flag sits at bit 20 in a display type and at bit 30 in a codec setting. That is not
// the 13-bit distance used for the type bits, so both conversions move it separately.
constexpr std::uint32_t kDisplayEyeSwap = 0x100000;
constexpr std::uint32_t kCodecEyeSwap = 0x40000000;

// v & (v - 1) clears the lowest set bit, leaving 0 when there was just one; zero itself has to be
// excluded first.
bool IsSingleBit(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

unsigned U::RedCyan_RGBA_SSE_8To8(Row right, Row left, Out out, unsigned width, unsigned r, unsigned g, unsigned b,
                                  unsigned a)
{
    if (bad(right, left, out, width, r, g, b, a)) return BadArgument;
    bool fromLeft[4] = {};
    // Red comes from the left eye, green and blue from the right.
    fromLeft[r] = true;
    return pick(right, left, out, width, fromLeft, a);
}

unsigned U::AmberBlue_RGBA_SSE_8To8(Row right, Row left, Out out, unsigned width, unsigned r, unsigned g, unsigned b,
                                    unsigned a)
{
    if (bad(right, left, out, width, r, g, b, a)) return BadArgument;
    bool fromLeft[4] = {};
    // Red and green come from the left eye, blue from the right.
    fromLeft[r] = fromLeft[g] = true;
    return pick(right, left, out, width, fromLeft, a);
}

unsigned U::GreenMagenta_RGBA_SSE_8To8(Row right, Row left, Out out, unsigned width, unsigned r, unsigned g,
                                       unsigned b, unsigned a)
{
    if (bad(right, left, out, width, r, g, b, a)) return BadArgument;
    bool fromLeft[4] = {};
    // Green comes from the left eye, red and blue from the right.
    fromLeft[g] = true;
    return pick(right, left, out, width, fromLeft, a);
}

unsigned U::RedCyanBW_RGBA_SSE_8To8(Row right, Row left, Out out, unsigned width, unsigned r, unsigned g, unsigned b,
                                    unsigned a)
{
    if (bad(right, left, out, width, r, g, b, a)) return BadArgument;
    bool fromLeft[4] = {};
    // Same channel split as the colour version, but each eye is first reduced to one grey, so
    // greyPick also needs the colour positions.
    fromLeft[r] = true;
    return greyPick(right, left, out, width, fromLeft, r, g, b, a);
}

unsigned U::AmberBlueBW_RGBA_SSE_8To8(Row right, Row left, Out out, unsigned width, unsigned r, unsigned g,
                                      unsigned b, unsigned a)
{
    if (bad(right, left, out, width, r, g, b, a)) return BadArgument;
    bool fromLeft[4] = {};
    fromLeft[r] = fromLeft[g] = true;
    return greyPick(right, left, out, width, fromLeft, r, g, b, a);
}

unsigned U::GreenMagentaBW_RGBA_SSE_8To8(Row right, Row left, Out out, unsigned width, unsigned r, unsigned g,
                                         unsigned b, unsigned a)
{
    if (bad(right, left, out, width, r, g, b, a)) return BadArgument;
    bool fromLeft[4] = {};
    fromLeft[g] = true;
    return greyPick(right, left, out, width, fromLeft, r, g, b, a);
}

unsigned U::Optimized_RGBA_SSE_8To8(Row right, Row left, Out out, unsigned width, unsigned r, unsigned g, unsigned b,
                                    unsigned a)
{
    if (bad(right, left, out, width, r, g, b, a)) return BadArgument;
    for (unsigned i = 0; i < width; ++i) {
        const std::uint8_t* lp = left + std::size_t(i) * 4;
        const std::uint8_t* rp = right + std::size_t(i) * 4;
        std::uint8_t* op = out + std::size_t(i) * 4;
        // All inputs are read before anything is written. If out were the same row as an input,
        // storing red first would otherwise change the green and blue sums.
        const int lr = lp[r], lg = lp[g], lb = lp[b], rr = rp[r], rg = rp[g], rb = rp[b];
        const std::uint8_t alpha = std::max(lp[a], rp[a]);
        // Each output mixes all six colour inputs with weights in 1/1024. The weights of each line
        // add up to 1024, so a grey that is equal in both eyes passes through unchanged: 200
        // everywhere gives 204800 >> 10 = 200. Strongly differing eyes can leave the range, for
        // example left white and right black gives red 1160 * 255 = 295800, which clamps to 255.
        op[r] = std::uint8_t(clampOptimised(467 * lr + 513 * lg + 180 * lb - 44 * rr - 90 * rg - 2 * rb));
        op[g] = std::uint8_t(clampOptimised(-41 * lr - 39 * lg - 16 * lb + 387 * rr + 751 * rg - 18 * rb));
        op[b] = std::uint8_t(clampOptimised(-15 * lr - 22 * lg - 5 * lb - 74 * rr - 116 * rg + 1256 * rb));
        op[a] = alpha;
    }
    return Success;
}

unsigned U::OnionSkin_RGBA_SSE_8To8(Row right, Row left, Out out, unsigned width, unsigned r, unsigned g, unsigned b,
                                    unsigned a)
{
    if (bad(right, left, out, width, r, g, b, a)) return BadArgument;
    const __m128i alphaMask = positionMask(a);
    unsigned i = 0;
    for (; i + 4 <= width; i += 4) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i * 4));
        const __m128i rr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + i * 4));
        // Each half is at most 127, so the byte addition cannot carry over; alpha is replaced by
        // the larger one just below.
        const __m128i mix = _mm_add_epi8(halves(l), halves(rr));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4),
                         _mm_or_si128(_mm_andnot_si128(alphaMask, mix), _mm_and_si128(alphaMask, _mm_max_epu8(l, rr))));
    }
    for (; i < width; ++i)
        for (unsigned p = 0; p < 4; ++p) {
            const std::size_t k = std::size_t(i) * 4 + p;
            out[k] = p == a ? std::max(left[k], right[k]) : std::uint8_t(half(right[k]) + half(left[k]));
        }
    return Success;
}

// Mid-grey 128 marks equal pixels; a brighter right eye lifts the value and a brighter left eye
// lowers it. Left 200 and right 100 give 128 + 50 - 100 = 78. Alpha is not differenced but takes
// the larger value.
unsigned U::Difference_RGBA_SSE_8To8(Row right, Row left, Out out, unsigned width, unsigned r, unsigned g,
                                     unsigned b, unsigned a)
{
    if (bad(right, left, out, width, r, g, b, a)) return BadArgument;
    const __m128i alphaMask = positionMask(a);
    unsigned i = 0;
    for (; i + 4 <= width; i += 4) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i * 4));
        const __m128i rr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + i * 4));
        // 128 + r/2 - l/2 lies in 1..255, so byte arithmetic that wraps gives it exactly.
        const __m128i diff = _mm_add_epi8(_mm_set1_epi8(char(0x80)), _mm_sub_epi8(halves(rr), halves(l)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4),
                         _mm_or_si128(_mm_andnot_si128(alphaMask, diff), _mm_and_si128(alphaMask, _mm_max_epu8(l, rr))));
    }
    for (; i < width; ++i)
        for (unsigned p = 0; p < 4; ++p) {
            const std::size_t k = std::size_t(i) * 4 + p;
            out[k] = p == a ? std::max(left[k], right[k]) : std::uint8_t(128 + half(right[k]) - half(left[k]));
        }
    return Success;
}

unsigned U::AverageRows_RGBA_SSE_8To8(Row first, Row second, Out out, unsigned width, unsigned r, unsigned g,
                                      unsigned b, unsigned a)
{
    // The channel positions are validated but otherwise unused: all four bytes, alpha included,
    // are averaged alike.
    if (bad(first, second, out, width, r, g, b, a)) return BadArgument;
    unsigned i = 0;
    for (; i + 4 <= width; i += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i * 4));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + i * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), _mm_add_epi8(halves(p), halves(q)));
    }
    for (; i < width; ++i) averagePixel(first + std::size_t(i) * 4, second + std::size_t(i) * 4, out + std::size_t(i) * 4);
    return Success;
}

unsigned U::SideBySide_RGBA_SSE_8To8(Row right, Row left, Out out, unsigned width, unsigned r, unsigned g,
                                     unsigned b, unsigned a)
{
    if (bad(right, left, out, width, r, g, b, a)) return BadArgument;
    // Rounding down gives the odd pixel to the right half. With width 5 the left half has 2
    // outputs and the right 3, so the left row's last pixel is not used.
    const unsigned leftOutputs = width / 2;
    // The left half is written before the right row is read, so out must not share storage with
    // the right row.
    squeezeRow(left, width, out, leftOutputs);
    squeezeRow(right, width, out + std::size_t(leftOutputs) * 4, width - leftOutputs);
    return Success;
}

unsigned U::FreeView_RGBA_SSE_8To8(Row left0, Row left1, Row right0, Row right1, Out out, unsigned width, unsigned r,
                                   unsigned g, unsigned b, unsigned a)
{
    // The shared check takes three pointers, so the right eye's two rows are tested separately.
    if (bad(left0, left1, out, width, r, g, b, a) || !right0 || !right1) return BadArgument;
    // Splits the outputs as side by side does, but each output pixel also merges two rows, so one
    // call consumes two input rows per eye.
    const unsigned leftOutputs = width / 2;
    reduceRows(left0, left1, width, out, leftOutputs);
    reduceRows(right0, right1, width, out + std::size_t(leftOutputs) * 4, width - leftOutputs);
    return Success;
}

// ---- The codec's override ----

unsigned QBMediaPlayerQuorbeamCodec3DDisplayTypeUtilities::DisplayTypeForOverride(std::uint32_t active,
                                                                                  std::uint32_t mix)
{
    // The mix selects a combined type just when active is 3. With 1 or 2 it must be 0 to count,
    // and active 2 with any other mix falls back to 8 rather than 16.
    if (active == 1 && mix == 0) return 8;
    if (active == 2 && mix == 0) return 16;
    if (active != 3) return 8;
    switch (mix) {
    case 16: return U::RedCyan;
    case 17: return U::RedCyanBW;
    case 22: return U::Optimized;
    case 18: return U::AmberBlue;
    case 19: return U::AmberBlueBW;
    case 20: return U::GreenMagenta;
    case 21: return U::GreenMagentaBW;
    case 3: return U::RowInterleave;
    case 4: return U::OnionSkin;
    case 5: return U::Difference;
    case 1: return U::TopAndBottom;
    case 2: return U::SideBySide;
    case 7: return U::FreeView;
    default: return 8;
    }
}

// Walks the tuples and keeps the last well-formed CACT and CMIX values; a value that never appears
// stays 0. For example, CACT = 3 followed by CMIX = 16 yields RedCyan. Tuples with other tags are
// skipped by their size, and the walk stops after three known tags, repeated ones included.
unsigned QBMediaPlayerQuorbeamCodec3DDisplayTypeUtilities::Get3DDisplayTypeFromBytes(std::span<const std::uint8_t> bytes)
{
    // Assembles the word byte by byte, lowest first, so the result depends neither on the host's
    // byte order nor on the alignment of the data.
    auto word = [](const std::uint8_t* p) {
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    };
    std::uint32_t active = 0, mix = 0;
    int counted = 0;
    std::size_t at = 0;
    // Each tuple: four tag bytes, a size word (low 24 bits), the value padded to 4 bytes. Every
    // tuple moves the reader forward by at least its 8 header bytes.
    while (counted < 3 && bytes.size() - at >= 8) {
        const std::uint8_t* head = bytes.data() + at;
        const std::uint32_t size = word(head + 4) & 0xFFFFFF;
        // Rounds up to a multiple of four, so size 5 advances by 8. The size is below 2^24, so the
        // addition cannot overflow.
        const std::size_t padded = (std::size_t(size) + 3) & ~std::size_t(3);
        at += 8;
        const bool cact = std::equal(head, head + 4, "CACT"), cmix = std::equal(head, head + 4, "CMIX");
        const bool cmvl = std::equal(head, head + 4, "CMVL");
        if ((cact || cmix) && size == 4) {
            // A value cut off by the end of the data is not read; what was found earlier still
            // decides the type.
            if (bytes.size() - at < 4) break;
            (cact ? active : mix) = word(bytes.data() + at);
        }
        // Compared with the bytes left before advancing, so at never passes the end and the
        // unsigned subtraction in the loop condition cannot wrap.
        if (padded > bytes.size() - at) break;
        at += padded;
        // Known tags count even if their value was ignored for having another size. CMVL is
        // counted too, though its value is not used.
        if (cact || cmix || cmvl) ++counted;
    }
    return DisplayTypeForOverride(active, mix);
}

unsigned QBMediaPlayerQuorbeamCodec3DDisplayTypeUtilities::Get3DDisplayTypeFromFile(const std::filesystem::path& file)
{
    // The override holds a few tuples; anything past the first megabyte is not an override.
    constexpr std::size_t kLimit = 1 << 20;
    std::ifstream in(file, std::ios::binary);
    if (!in) return 8;
    std::vector<std::uint8_t> bytes(kLimit);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(kLimit));
    // A file shorter than the limit is normal; trimming to the count really read keeps the zero
    // filling of the buffer from being parsed as tuples.
    bytes.resize(std::size_t(in.gcount()));
    return Get3DDisplayTypeFromBytes(bytes);
}

unsigned QBMediaPlayerQuorbeamCodec3DDisplayTypeUtilities::Get3DDisplayType()
{
    std::filesystem::path folder = qb::platform::xdgDataHome() / "Quorbeam";
    const qb::platform::PreferenceDomain domain("com.quorbeam.codec");
    // The preference replaces the whole default folder, and only when it holds non-empty text; a
    // missing, non-text or empty value keeps the default.
    if (const auto value = domain.copyValue("OverridePath"); value && value->text() && !value->text()->empty())
        folder = *value->text();
    return Get3DDisplayTypeFromFile(folder / "override.colr");
}

int QBMediaPlayerQuorbeamCodec3DDisplayTypeUtilities::DisplayTypeToExplicitCodecSetting(std::uint32_t displayType)
{
    // Keeps bits 3 to 18, where the type lies. Exactly one bit from 16 to 0x10000 is moved up by
    // 13; anything else gives 0x10000, which is also 8 << 13. FreeView (0x20000) is outside the
    // range and gets that default, since shifted it would land on the eye-swap bit. RedCyan with
    // eye swap, 0x100020, becomes 0x40040000.
    const std::uint32_t bit = displayType & 0x7FFF8;
    std::uint32_t setting = (IsSingleBit(bit) && bit >= 16 && bit <= 0x10000) ? bit << 13 : 0x10000;
    if (displayType & kDisplayEyeSwap) setting |= kCodecEyeSwap;
    return int(setting);
}

std::uint32_t QBMediaPlayerQuorbeamCodec3DDisplayTypeUtilities::ExplicitCodecSettingToDisplayType(int setting)
{
    const std::uint32_t s = std::uint32_t(setting);
    // Looks at bits 16 to 29 and ignores the rest apart from the eye swap. The accepted range
    // mirrors the other direction, so 0x40040000 returns to 0x100020, while a setting of 0 or one
    // with several type bits reads as 8.
    const std::uint32_t bit = s & 0x3FFF0000;
    std::uint32_t type = (IsSingleBit(bit) && bit >= 0x20000 && bit <= 0x20000000) ? bit >> 13 : 8;
    if (s & kCodecEyeSwap) type |= kDisplayEyeSwap;
    return type;
}
