/*
 * Converts frames between packed four-byte pixels, NV12, ten-bit packed words and 16-bit channels.
 * The whole-image calls check pointers, sizes and strides, return false before writing anything if
 * a check fails, and then walk the rows. For RGBA to NV12 they store the channel offsets in the
 * converter and hand pairs of rows to an integer, an SSE2 or a floating-point row form. The row
 * forms check nothing and read the stored offsets and coefficients, so a direct caller must set
 * these first. Since each such whole-image call writes the offsets, two threads must not share one
 * converter.
 */
#include "libs/display/ImageConverterRGB.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "libs/display/ConverterUtil.h"

namespace qb::display {

using detail::rowAt;
using detail::rowsFit;

namespace {

std::uint8_t clampByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// An offset picks a byte within a four-byte pixel, so a value outside 0 to 3 would reach into a
// neighbouring pixel.
bool offsetsFit(int red, int green, int blue, int alpha) {
  auto ok = [](int o) { return o >= 0 && o < 4; };
  return ok(red) && ok(green) && ok(blue) && ok(alpha);
}

// Checks shared by the whole-image RGBA-to-NV12 forms: even sizes, rows that fit, and a
// chroma plane at stride × height.
bool nv12TargetFits(const void* source, int sourceStride, const void* destination,
                    int destinationStride, int width, int height) {
  // Chroma covers 2 × 2 blocks, hence the even sizes. The source stride may be negative for
  // bottom-up rows, but the destination stride must be positive because the chroma plane lies
  // stride × height bytes forward.
  return source != nullptr && destination != nullptr && width % 2 == 0 && height % 2 == 0 &&
         rowsFit(width, height, width * 4, sourceStride) &&
         rowsFit(width, height, width, destinationStride) && destinationStride > 0;
}

// The row form shares its name with a whole-image overload, and this exact signature is what
// selects the right one when the address is taken.
template <typename Converter>
using RowPairConverter = void (Converter::*)(const std::uint8_t*, const std::uint8_t*,
                                             std::uint8_t*, std::uint8_t*, std::uint8_t*,
                                             int) const;

// The whole-image form of every RGBA-to-NV12 converter: checks, takes the channel offsets,
// then converts each pair of rows with `convertRows`.
template <typename Converter>
bool convertImageToNV12(Converter& converter,
                        RowPairConverter<std::type_identity_t<Converter>> convertRows,
                        const void* source, int sourceStride, void* destination,
                        int destinationStride, int width, int height, int red, int green,
                        int blue, int alpha) {
  // Both checks come before the offsets are stored, so a refused call leaves the converter as it
  // was.
  if (!offsetsFit(red, green, blue, alpha) ||
      !nv12TargetFits(source, sourceStride, destination, destinationStride, width, height))
    return false;
  converter.redOffset = red;
  converter.greenOffset = green;
  converter.blueOffset = blue;
  converter.alphaOffset = alpha;
  // With stride 2048 and height 1080 the chroma plane starts at byte 2211840, whatever the width.
  std::uint8_t* chroma =
      static_cast<std::uint8_t*>(destination) + static_cast<long>(destinationStride) * height;
  // Two source rows make two luma rows and one chroma row: k = 3 reads rows 6 and 7 and fills
  // chroma row 3.
  for (int k = 0; k < height / 2; ++k) {
    (converter.*convertRows)(rowAt(source, sourceStride, 2 * k),
                             rowAt(source, sourceStride, 2 * k + 1),
                             rowAt(destination, destinationStride, 2 * k),
                             rowAt(destination, destinationStride, 2 * k + 1),
                             chroma + static_cast<long>(k) * destinationStride, width);
  }
  return true;
}

}  // namespace

bool CImageConverterRGB32::ConvertToB64A(const void* source, int sourceStride,
                                         void* destination, int destinationStride, int width,
                                         int height) const {
  // Strides are compared by magnitude, so either image may run bottom-up, with its base pointer at
  // the row handled first.
  if (source == nullptr || destination == nullptr ||
      !rowsFit(width, height, width * 4, sourceStride) ||
      !rowsFit(width, height, width * 8, destinationStride))
    return false;
  for (int r = 0; r < height; ++r) {
    const std::uint8_t* s = rowAt(source, sourceStride, r);
    std::uint8_t* d = rowAt(destination, destinationStride, r);
    for (int x = 0; x < width; ++x, s += 4, d += 8) {
      // Reverses the channel order and widens each byte to a pair, zero first: 10, 20, 30, 40
      // becomes 0, 40, 0, 30, 0, 20, 0, 10.
      const std::uint8_t argb[4] = {s[3], s[2], s[1], s[0]};
      for (int c = 0; c < 4; ++c) {
        d[c * 2] = 0;
        d[c * 2 + 1] = argb[c];
      }
    }
  }
  return true;
}

bool CImageConverterBGRA::ConvertToDPX0(const void* source, int sourceStride, void* destination,
                                        int destinationStride, int width, int height) const {
  if (source == nullptr || destination == nullptr ||
      !rowsFit(width, height, width * 4, sourceStride) ||
      !rowsFit(width, height, width * 4, destinationStride))
    return false;
  for (int r = 0; r < height; ++r) {
    const std::uint8_t* s = rowAt(source, sourceStride, r);
    auto* d = reinterpret_cast<std::uint32_t*>(rowAt(destination, destinationStride, r));
    for (int x = 0; x < width; ++x, s += 4) {
      // Multiplying by 4 widens 8 bits to 10, so 255 becomes 1020. The fields start at bits 22, 12
      // and 2, leaving the lowest two bits zero: bytes 1 to 3 at 255 give 0xFF3FCFF0. Byte 0 is
      // not read.
      const std::uint32_t word = std::uint32_t{s[1]} * 4 << 22 | std::uint32_t{s[2]} * 4 << 12 |
                                 std::uint32_t{s[3]} * 4 << 2;
      // The swap puts the most significant byte first in memory: FF, 3F, CF, F0 for that word.
      std::uint32_t out = bigEndian ? detail::swap32(word) : word;
      std::memcpy(d + x, &out, 4);
    }
  }
  return true;
}

void CImageConverterNV12ToRGB::ConvertToDPX0(const std::uint8_t* luma,
                                             const std::uint8_t* chroma,
                                             std::uint32_t* destination, int width) const {
  for (int x = 0; x < width; x += 2) {
    const int cb = chroma[x] - chromaOffset;
    const int cr = chroma[x + 1] - chromaOffset;
    // The second test covers an odd width. At width 5 the last pass writes one pixel but has still
    // read chroma bytes 4 and 5, so the chroma row needs an even length.
    for (int k = 0; k < 2 && x + k < width; ++k) {
      const int l = (luma[x + k] - lumaOffset) * lumaGain;
      const int rgb[3] = {(l + crToRed * cr) >> 5, (l - crToGreen * cr - cbToGreen * cb) >> 5,
                          (l + cbToBlue * cb) >> 5};
      std::uint32_t ten[3];
      // Clamping must come before the cast, or a negative value would turn huge and spill into the
      // other fields. The upper bound gives 65535 >> 6 = 1023, the ten-bit maximum.
      for (int c = 0; c < 3; ++c)
        ten[c] = static_cast<std::uint32_t>(std::clamp(rgb[c], 0, 65535)) >> 6;
      const std::uint32_t word = ten[0] << 22 | ten[1] << 12 | ten[2] << 2;
      const std::uint32_t out = bigEndian ? detail::swap32(word) : word;
      std::memcpy(destination + x + k, &out, 4);
    }
  }
}

bool CImageConverterNV12ToRGB::ConvertToDPX0(const void* source, int stride, void* destination,
                                             int destinationStride, int width, int height) const {
  // Here the source carries the chroma plane, so its stride must be positive; the destination may
  // run bottom-up.
  if (source == nullptr || destination == nullptr || width % 2 != 0 || height % 2 != 0 ||
      stride <= 0 || !rowsFit(width, height, width, stride) ||
      !rowsFit(width, height, width * 4, destinationStride))
    return false;
  // The chroma plane starts after stride × height bytes of luma rows, not width × height.
  const std::uint8_t* chroma =
      static_cast<const std::uint8_t*>(source) + static_cast<long>(stride) * height;
  // r / 2 makes rows 0 and 1 share chroma row 0 and rows 2 and 3 share row 1, without
  // interpolation.
  for (int r = 0; r < height; ++r)
    ConvertToDPX0(rowAt(source, stride, r), chroma + static_cast<long>(r / 2) * stride,
                  reinterpret_cast<std::uint32_t*>(rowAt(destination, destinationStride, r)),
                  width);
  return true;
}

void CImageConverterRGBToNV12::convertBlockScalar(const std::uint8_t* row0,
                                                  const std::uint8_t* row1, std::uint8_t* luma0,
                                                  std::uint8_t* luma1, std::uint8_t* chroma,
                                                  int x, bool shiftEachProduct) const {
  const int b = precision;
  auto sum3 = [&](int g0, int v0, int g1, int v1, int g2, int v2) {
    // Separate shifts drop three fractions instead of one. At precision 16, three products of
    // 40000 give 0 + 0 + 0, while their sum gives 120000 >> 16 = 1. The SSE2 form keeps the high
    // half of each product, so its leftover columns ask for separate shifts.
    if (shiftEachProduct) return ((g0 * v0) >> b) + ((g1 * v1) >> b) + ((g2 * v2) >> b);
    return (g0 * v0 + g1 * v1 + g2 * v2) >> b;
  };
  int cbSum = 0;
  int crSum = 0;
  const std::uint8_t* rows[2] = {row0, row1};
  std::uint8_t* lumas[2] = {luma0, luma1};
  for (int r = 0; r < 2; ++r) {
    for (int k = 0; k < 2; ++k) {
      const std::uint8_t* p = rows[r] + (x + k) * 4;
      const int R = p[redOffset], G = p[greenOffset], B = p[blueOffset];
      lumas[r][x + k] = clampByte(sum3(rToY, R, gToY, G, bToY, B) + lumaOffset);
      cbSum += sum3(bToCb, B, -rToCb, R, -gToCb, G);
      crSum += sum3(rToCr, R, -gToCr, G, -bToCr, B);
    }
  }
  // The bias of 128 goes in once per pixel before the division by four: a sum of 0 gives 512 >> 2
  // = 128, and a sum of 10 gives 522 >> 2 = 130.
  chroma[x] = clampByte((cbSum + 4 * 128) >> 2);
  chroma[x + 1] = clampByte((crSum + 4 * 128) >> 2);
}

void CImageConverterRGBToNV12::Convert8bitRGBAToNV12(const std::uint8_t* row0,
                                                     const std::uint8_t* row1,
                                                     std::uint8_t* luma0, std::uint8_t* luma1,
                                                     std::uint8_t* chroma, int width) const {
  // Steps by whole blocks, so an odd last column would stay unwritten. The whole-image form
  // refuses odd widths.
  for (int x = 0; x + 1 < width; x += 2)
    convertBlockScalar(row0, row1, luma0, luma1, chroma, x, false);
}

bool CImageConverterRGBToNV12::Convert8bitRGBAToNV12(const void* source, int sourceStride,
                                                     void* destination, int destinationStride,
                                                     int width, int height, int red, int green,
                                                     int blue, int alpha) {
  return convertImageToNV12(*this, &CImageConverterRGBToNV12::Convert8bitRGBAToNV12, source,
                            sourceStride, destination, destinationStride, width, height, red,
                            green, blue, alpha);
}

namespace {

// Eight pixels' channel at byte `offset` of two loaded vectors of four pixels each, as
// 16-bit lanes.
inline __m128i channel8(__m128i a, __m128i b, int offset) {
  const __m128i mask = _mm_set1_epi32(0xFF);
  // The count is in bits: offset 2 shifts by 16, bringing byte 2 to the bottom of each lane for
  // the mask. Values of at most 255 pass the signed saturating pack unchanged, with a's pixels in
  // the low lanes.
  const __m128i shift = _mm_cvtsi32_si128(offset * 8);
  return _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(a, shift), mask),
                         _mm_and_si128(_mm_srl_epi32(b, shift), mask));
}

}  // namespace

void CImageConverterRGBToNV12::Convert8bitRGBAToNV12_SSE2(const std::uint8_t* row0,
                                                          const std::uint8_t* row1,
                                                          std::uint8_t* luma0,
                                                          std::uint8_t* luma1,
                                                          std::uint8_t* chroma,
                                                          int width) const {
  const __m128i one = _mm_set1_epi16(1);
  // Positive coefficients are multiplied as unsigned, so the cast only carries their bits and
  // values up to 65535 work.
  const __m128i ry = _mm_set1_epi16(static_cast<short>(rToY));
  const __m128i gy = _mm_set1_epi16(static_cast<short>(gToY));
  const __m128i by = _mm_set1_epi16(static_cast<short>(bToY));
  const __m128i bcb = _mm_set1_epi16(static_cast<short>(bToCb));
  // Negated coefficients are multiplied as signed, which limits their magnitude to 32768.
  const __m128i nrcb = _mm_set1_epi16(static_cast<short>(-rToCb));
  const __m128i ngcb = _mm_set1_epi16(static_cast<short>(-gToCb));
  const __m128i rcr = _mm_set1_epi16(static_cast<short>(rToCr));
  const __m128i ngcr = _mm_set1_epi16(static_cast<short>(-gToCr));
  const __m128i nbcr = _mm_set1_epi16(static_cast<short>(-bToCr));
  const __m128i yOffset = _mm_set1_epi16(static_cast<short>(lumaOffset));
  const __m128i cOffset = _mm_set1_epi16(128);
  const __m128i ones = _mm_set1_epi16(1);
  const std::uint8_t* rows[2] = {row0, row1};
  std::uint8_t* lumas[2] = {luma0, luma1};
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    // Cleared for each group of 16 columns, because both rows of a block add into the same sums.
    __m128i cbPairs[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
    __m128i crPairs[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
    for (int r = 0; r < 2; ++r) {
      const auto* p = reinterpret_cast<const __m128i*>(rows[r] + x * 4);
      __m128i lumaHalves[2];
      for (int h = 0; h < 2; ++h) {
        const __m128i a = _mm_loadu_si128(p + 2 * h);
        const __m128i b = _mm_loadu_si128(p + 2 * h + 1);
        // Adding one makes 255 count as 256, so a coefficient of 32768 yields 128 instead of 127.
        // A zero channel becomes 1, and its product with a positive coefficient still has a high
        // half of 0.
        const __m128i R = _mm_add_epi16(channel8(a, b, static_cast<int>(redOffset)), one);
        const __m128i G = _mm_add_epi16(channel8(a, b, static_cast<int>(greenOffset)), one);
        const __m128i B = _mm_add_epi16(channel8(a, b, static_cast<int>(blueOffset)), one);
        __m128i y = _mm_adds_epi16(_mm_adds_epi16(_mm_mulhi_epu16(R, ry), _mm_mulhi_epu16(G, gy)),
                                   _mm_mulhi_epu16(B, by));
        lumaHalves[h] = _mm_adds_epu16(y, yOffset);
        // Positive terms take the unsigned high half and negated ones the signed, which rounds
        // down. The bias joins each pixel, so a block's sum carries 4 × 128.
        const __m128i cb = _mm_adds_epi16(
            _mm_adds_epi16(_mm_adds_epi16(_mm_mulhi_epu16(B, bcb), _mm_mulhi_epi16(R, nrcb)),
                           _mm_mulhi_epi16(G, ngcb)),
            cOffset);
        const __m128i cr = _mm_adds_epi16(
            _mm_adds_epi16(_mm_adds_epi16(_mm_mulhi_epu16(R, rcr), _mm_mulhi_epi16(G, ngcr)),
                           _mm_mulhi_epi16(B, nbcr)),
            cOffset);
        // Adjacent pixels summed into 32-bit lanes: four blocks per eight pixels.
        cbPairs[h] = _mm_add_epi32(cbPairs[h], _mm_madd_epi16(cb, ones));
        crPairs[h] = _mm_add_epi32(crPairs[h], _mm_madd_epi16(cr, ones));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(lumas[r] + x),
                       _mm_packus_epi16(lumaHalves[0], lumaHalves[1]));
    }
    // Each lane now holds one block's four-pixel sum, small enough for 16 bits, and the shift by 2
    // averages it.
    const __m128i cb = _mm_srai_epi16(_mm_packs_epi32(cbPairs[0], cbPairs[1]), 2);
    const __m128i cr = _mm_srai_epi16(_mm_packs_epi32(crPairs[0], crPairs[1]), 2);
    // Interleaves cb and cr and clamps them to bytes. Eight blocks fill 16 bytes, so the chroma
    // offset equals the luma offset x.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chroma + x),
                     _mm_packus_epi16(_mm_unpacklo_epi16(cb, cr), _mm_unpackhi_epi16(cb, cr)));
  }
  // At width 20 the vector loop covers columns 0 to 15, and this adds the blocks at 16 and 18.
  for (; x + 1 < width; x += 2) convertBlockScalar(row0, row1, luma0, luma1, chroma, x, true);
}

bool CImageConverterRGBToNV12::Convert8bitRGBAToNV12_SSE2(const void* source, int sourceStride,
                                                          void* destination,
                                                          int destinationStride, int width,
                                                          int height, int red, int green,
                                                          int blue, int alpha) {
  // Keeping the high half of a 16-bit product is a fixed shift by 16, so coefficients scaled for
  // another precision cannot be used.
  if (precision != 16) return false;
  return convertImageToNV12(*this, &CImageConverterRGBToNV12::Convert8bitRGBAToNV12_SSE2, source,
                            sourceStride, destination, destinationStride, width, height, red,
                            green, blue, alpha);
}

// Uses the coefficients as plain factors, with no shift by precision, and rounds chroma once,
// after averaging the block.
void CImageConverterRGBToNV12_Debug::Convert8bitRGBAToNV12(const std::uint8_t* row0,
                                                           const std::uint8_t* row1,
                                                           std::uint8_t* luma0,
                                                           std::uint8_t* luma1,
                                                           std::uint8_t* chroma,
                                                           int width) const {
  const std::uint8_t* rows[2] = {row0, row1};
  std::uint8_t* lumas[2] = {luma0, luma1};
  auto toByte = [](double v) {
    // Integer part, then the byte clamp.
    const double t = std::trunc(v);
    // Clamps while the value is still a double, because converting an out-of-range double to a
    // byte is undefined.
    return static_cast<std::uint8_t>(t < 0 ? 0 : t > 255 ? 255 : t);
  };
  for (int x = 0; x + 1 < width; x += 2) {
    double cb = 0;
    double cr = 0;
    for (int r = 0; r < 2; ++r) {
      for (int k = 0; k < 2; ++k) {
        const std::uint8_t* p = rows[r] + (x + k) * 4;
        const double R = p[redOffset], G = p[greenOffset], B = p[blueOffset];
        // Adding 0.5 before the truncation rounds to nearest: 100.6 becomes 101.1 and then 101.
        lumas[r][x + k] = toByte(rToY * R + gToY * G + bToY * B + lumaOffset + 0.5);
        cb += bToCb * B - rToCb * R - gToCb * G + 128;
        cr += rToCr * R - gToCr * G - bToCr * B + 128;
      }
    }
    // The sum already holds four biases, so a block without colour gives 0.25 × 512 + 0.5 = 128.5,
    // cut to 128.
    chroma[x] = toByte(0.25 * cb + 0.5);
    chroma[x + 1] = toByte(0.25 * cr + 0.5);
  }
}

bool CImageConverterRGBToNV12_Debug::Convert8bitRGBAToNV12(const void* source, int sourceStride,
                                                           void* destination,
                                                           int destinationStride, int width,
                                                           int height, int red, int green,
                                                           int blue, int alpha) {
  return convertImageToNV12(*this, &CImageConverterRGBToNV12_Debug::Convert8bitRGBAToNV12, source,
                            sourceStride, destination, destinationStride, width, height, red,
                            green, blue, alpha);
}

}  // namespace qb::display
