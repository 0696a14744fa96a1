/*
 * Converts 4:2:2 video to RGB, to float or 8-bit YUV, and to and from a split 10-bit layout.
 * Single pixels and the split layout use a float matrix; YU64 rows going to RGB use 16-bit fixed
 * point, eight pixels per step with a scalar tail that repeats the same arithmetic. Both RGB
 * classes need their coefficients computed first, since the zero defaults turn every colour black.
 * The image forms check pointers and sizes before the first write, then go row by row. The two
 * pixels of a pair share one chroma sample without interpolation, so image forms refuse odd
 * widths.
 */
#include "libs/display/ImageConverterYU64.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "libs/display/ConverterUtil.h"

namespace qb::display {

using detail::clampTo;
using detail::mulhi16;
using detail::rowAt;
using detail::rowsFit;
using detail::sat16;

namespace {

// The float coefficients both converters take from the matrix table.
template <typename Coeffs>
void takeFloatCoefficients(Coeffs& c, const MatrixA& m) {
  // The offset stays in 8-bit units and each path scales it to its own samples: by 256 for 16-bit
  // luma, by 128 for the halved luma of the fixed-point rows. An offset of 16 becomes 4096 or
  // 2048.
  c.lumaOffset = m.lumaOffset;
  c.lumaGain = m.lumaGain;
  c.crToRed = m.crToRed;
  c.crToGreen = m.crToGreen;
  c.cbToGreen = m.cbToGreen;
  c.cbToBlue = m.cbToBlue;
}

// The per-pixel float path shared by the YU64 and CbYCrY converters.
template <typename Coeffs>
void floatToRGB(const Coeffs& c, int y, int cr, int cb, int* r, int* g, int* b) {
  // With an offset of 16, luma 4096 gives zero here, and chroma of 32768 adds nothing below, so
  // that pixel comes out as 0, 0, 0.
  const float yt = static_cast<float>(y - 256 * c.lumaOffset) * c.lumaGain;
  const float crc = static_cast<float>(cr - 32768);
  const float cbc = static_cast<float>(cb - 32768);
  const float rf = yt + c.crToRed * crc;
  // Green subtracts both chroma terms, as the fixed-point rows do, so the float and fixed columns
  // of the table must keep the same sign convention.
  const float gf = yt - c.crToGreen * crc - c.cbToGreen * cbc;
  const float bf = yt + c.cbToBlue * cbc;
  auto fix = [](float v) {
    // Truncation toward zero, then the 16-bit clamp; out-of-range floats clamp first.
    if (v <= 0.0f) return 0;
    // The bounds are tested on the float because converting a float beyond the range of int is
    // undefined in C++; clamping after the cast would come too late.
    if (v >= 65535.0f) return 65535;
    return static_cast<int>(v);
  };
  *r = fix(rf);
  *g = fix(gf);
  *b = fix(bf);
}

}  // namespace

// Loads the float and the fixed-point set from one matrix, so the pixel form and the row forms
// follow the same flags. It has to run before either of them and again when the flags change;
// ConvertToVUYA_4444_32f reads neither set.
void CImageConverterYU64ToRGB::ComputeYUVToRGBCoefficients(color_flags flags) {
  const MatrixA& m = matrixA(flags);
  takeFloatCoefficients(*this, m);
  fixedLumaGain = m.fixed[0];
  fixedCrToRed = m.fixed[1];
  fixedCrToGreen = m.fixed[2];
  fixedCbToGreen = m.fixed[3];
  fixedCbToBlue = m.fixed[4];
}

// Can differ from the row forms in the low bits: this result is a truncated float with steps of 1,
// while the 16-bit fixed-point output moves in steps of 8.
void CImageConverterYU64ToRGB::ConvertToBGRA64(int y, int cr, int cb, int* r, int* g,
                                               int* b) const {
  floatToRGB(*this, y, cr, cb, r, g, b);
}

// 16-bit lane arithmetic of the SIMD forms: eight pixels per SSE2 step, and the same
// arithmetic one pixel at a time for the rest of the row (so no destination pixel is left
// unwritten).
void CImageConverterYU64ToRGB::convertRowFixed(const std::uint16_t* s, std::uint16_t* d,
                                               int pixels, bool afterEffects,
                                               bool swap) const {
  // The bias lets saturation do the clamping. Signed adds stop at 32767, which clips white, and
  // the later unsigned subtraction of k stops at 0, which clips black. 32767 - 0x6000 is 8191, and
  // 8191 << 3 is 65528; with 0x5FFF it is 8192, and 8192 << 2 is exactly 32768, equal to that
  // format's alpha. Changing k or shift alone breaks the output range.
  const int k = afterEffects ? 0x5FFF : 0x6000;
  const int shift = afterEffects ? 2 : 3;
  const std::uint16_t alpha = afterEffects ? 32768 : 65535;
  // Luma is halved below to fit a signed word, so the offset is halved too: 16 gives 2048 instead
  // of 4096.
  const int lumaBias = 128 * lumaOffset;
  int p = 0;
  {
    const __m128i bias = _mm_set1_epi16(static_cast<short>(lumaBias));
    const __m128i half = _mm_set1_epi16(16384);
    // mulhi keeps the product shifted right by 16. The doubled factor makes up for the halved
    // sample, and it must still fit a signed 16-bit lane.
    const __m128i gain = _mm_set1_epi16(static_cast<short>(2 * fixedLumaGain));
    const __m128i crRed = _mm_set1_epi16(static_cast<short>(2 * fixedCrToRed));
    const __m128i crGreen = _mm_set1_epi16(static_cast<short>(2 * fixedCrToGreen));
    const __m128i cbGreen = _mm_set1_epi16(static_cast<short>(2 * fixedCbToGreen));
    // Blue is the one factor left undoubled; its product is added twice instead, so it only has to
    // fit the signed lane at its single value.
    const __m128i cbBlue = _mm_set1_epi16(static_cast<short>(fixedCbToBlue));
    const __m128i kv = _mm_set1_epi16(static_cast<short>(k));
    const __m128i av = _mm_set1_epi16(static_cast<short>(alpha));
    const __m128i sh = _mm_cvtsi32_si128(shift);
    auto gather = [](__m128i v) {  // Y0 Y1 Y2 Y3 | Cr0 Cb0 Cr1 Cb1
      // The word shuffles turn each pair Y0 Cr Y1 Cb into Y0 Y1 Cr Cb; the dword shuffle then
      // moves the four lumas into the low half and the chroma into the high half.
      v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 2, 0));
      v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(3, 1, 2, 0));
      return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0));
    };
    auto swapBytes = [](__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); };
    // A step reads 16 words and writes 32, so it runs only while eight whole pixels remain and
    // never touches memory past the row.
    for (; p + 8 <= pixels; p += 8) {
      const __m128i a = gather(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p * 2)));
      const __m128i b = gather(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p * 2 + 8)));
      const __m128i y = _mm_unpacklo_epi64(a, b);
      const __m128i c = _mm_unpackhi_epi64(a, b);
      // c holds Cr0 Cb0 Cr1 Cb1 and so on. Each value is doubled, giving Cr0 Cr0 Cr1 Cr1, so that
      // every luma lane faces the chroma of its own pair.
      __m128i cr = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
      __m128i cb = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, _MM_SHUFFLE(3, 3, 1, 1)), _MM_SHUFFLE(3, 3, 1, 1));
      // The shift comes first: it maps 0..65535 to 0..32767, and subtracting 16384 then gives
      // -16384..16383. Unshifted samples from 32768 up would count as negative in the signed
      // multiply.
      cr = _mm_sub_epi16(_mm_srli_epi16(cr, 1), half);
      cb = _mm_sub_epi16(_mm_srli_epi16(cb, 1), half);
      __m128i yv = _mm_mulhi_epi16(_mm_sub_epi16(_mm_srli_epi16(y, 1), bias), gain);
      yv = _mm_adds_epi16(yv, kv);
      const __m128i blueHalf = _mm_mulhi_epi16(cb, cbBlue);
      __m128i r = _mm_adds_epi16(yv, _mm_mulhi_epi16(cr, crRed));
      // The two subtractions saturate separately, so their order is part of the result and the
      // scalar tail keeps the same one.
      __m128i g = _mm_subs_epi16(_mm_subs_epi16(yv, _mm_mulhi_epi16(cr, crGreen)),
                                 _mm_mulhi_epi16(cb, cbGreen));
      __m128i bl = _mm_adds_epi16(_mm_adds_epi16(yv, blueHalf), blueHalf);
      // With k at 24576, a lane of 30000 becomes 5424 << 3 = 43392, and a lane of 20000, a colour
      // below black, becomes 0.
      r = _mm_sll_epi16(_mm_subs_epu16(r, kv), sh);
      g = _mm_sll_epi16(_mm_subs_epu16(g, kv), sh);
      bl = _mm_sll_epi16(_mm_subs_epu16(bl, kv), sh);
      // Interleaving alpha with red and green with blue, first by words and then by dwords, leaves
      // A, R, G, B in memory for each pixel, two pixels per register.
      const __m128i arLo = _mm_unpacklo_epi16(av, r), arHi = _mm_unpackhi_epi16(av, r);
      const __m128i gbLo = _mm_unpacklo_epi16(g, bl), gbHi = _mm_unpackhi_epi16(g, bl);
      __m128i out[4] = {_mm_unpacklo_epi32(arLo, gbLo), _mm_unpackhi_epi32(arLo, gbLo),
                        _mm_unpacklo_epi32(arHi, gbHi), _mm_unpackhi_epi32(arHi, gbHi)};
      for (int q = 0; q < 4; ++q) {
        if (swap) out[q] = swapBytes(out[q]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + p * 4 + q * 8), out[q]);
      }
    }
  }
  // p is a multiple of 8 here and a pixel takes two source words, so s lands on the start of a
  // pair. Each turn writes two pixels, which is why the count passed in must be even.
  for (s += p * 2; p < pixels; p += 2) {
    const int cr = (s[1] >> 1) - 16384;
    const int cb = (s[3] >> 1) - 16384;
    const int crR = mulhi16(cr, 2 * fixedCrToRed);
    const int crG = mulhi16(cr, 2 * fixedCrToGreen);
    const int cbG = mulhi16(cb, 2 * fixedCbToGreen);
    const int cbB = mulhi16(cb, fixedCbToBlue);
    for (int i = 0; i < 2; ++i) {
      const int luma = s[i * 2];
      int yv = mulhi16((luma >> 1) - lumaBias, 2 * fixedLumaGain);
      yv = sat16(yv + k);
      // The nested clamps follow the saturating steps of the vector loop one by one. A single
      // clamp at the end could give a pixel another value depending on whether it falls in the
      // tail.
      const int rgb[3] = {sat16(yv + crR), sat16(sat16(yv - crG) - cbG),
                          sat16(sat16(yv + cbB) + cbB)};
      std::uint16_t out[4] = {alpha, 0, 0, 0};
      for (int c = 0; c < 3; ++c) {
        // Unsigned saturating subtraction of the bias on the 16-bit lane.
        const int lane = rgb[c] & 0xFFFF;
        const int v = std::max(lane - k, 0);
        out[c + 1] = static_cast<std::uint16_t>(v << shift);
      }
      for (int c = 0; c < 4; ++c) d[(p + i) * 4 + c] = swap ? detail::swap16(out[c]) : out[c];
    }
    s += 4;
  }
}

// Null pointers and counts below 1 are ignored without any report. An odd count drops its last
// pixel: 7 writes 6, and 1 writes nothing.
void CImageConverterYU64ToRGB::ConvertToBGRA64(const void* source, void* destination,
                                               int pixels, int swap) const {
  if (source == nullptr || destination == nullptr || pixels <= 0) return;
  // A row holds whole pixel pairs; an odd count would read half a pair past the row.
  convertRowFixed(static_cast<const std::uint16_t*>(source),
                  static_cast<std::uint16_t*>(destination), pixels & ~1, false, swap != 0);
}

bool CImageConverterYU64ToRGB::ConvertToBGRA64(const void* source, int sourceStride,
                                               void* destination, int destinationStride,
                                               int width, int height, int swap) const {
  return convertImageFixed(source, sourceStride, destination, destinationStride, width, height,
                           false, swap != 0);
}

// Uses the smaller bias and shift, so white and alpha both sit at 32768; the words are stored in
// native order.
bool CImageConverterYU64ToRGB::ConvertToAfterEffectsBGRA64(const void* source,
                                                           int sourceStride,
                                                           void* destination,
                                                           int destinationStride, int width,
                                                           int height) const {
  return convertImageFixed(source, sourceStride, destination, destinationStride, width, height,
                           true, false);
}

// Common end of both fixed-point image forms. A pixel takes 4 bytes in the source and 8 in the
// destination, and both strides are tested against those row sizes before any row is converted.
bool CImageConverterYU64ToRGB::convertImageFixed(const void* source, int sourceStride,
                                                 void* destination, int destinationStride,
                                                 int width, int height, bool afterEffects,
                                                 bool swap) const {
  if (source == nullptr || destination == nullptr || width % 2 != 0 ||
      !rowsFit(width, height, width * 4, sourceStride) ||
      !rowsFit(width, height, width * 8, destinationStride))
    return false;
  for (int r = 0; r < height; ++r)
    convertRowFixed(reinterpret_cast<const std::uint16_t*>(rowAt(source, sourceStride, r)),
                    reinterpret_cast<std::uint16_t*>(rowAt(destination, destinationStride, r)),
                    width, afterEffects, swap);
  return true;
}

// Expands video range to full range without clamping: luma 4112 gives 0 and 60395 gives 1, but
// 65535 gives about 1.09. Chroma comes out centred on 0.
void CImageConverterYU64ToRGB::ConvertToVUYA_4444_32f(int y, int cb, int cr, float* outY,
                                                      float* outCb, float* outCr) const {
  float yf = static_cast<float>(y) / 65535.0f;
  const float u = static_cast<float>(cb) / 65535.0f - 0.5f;
  const float v = static_cast<float>(cr) / 65535.0f - 0.5f;
  float u2 = u;
  float v2 = v;
  if (bt709To601) {
    // All three lines read the original u and v; the results go to u2 and v2 so that one line does
    // not feed the next.
    yf += 0.191027f * v + 0.099603f * u;
    u2 = 0.990013f * u - 0.109279f * v;
    v2 = 0.983392f * v - 0.072404f * u;
  }
  // 0.0627451 is 16/255 and 1.1643835 is 255/219; the chroma factor below is 255/224. The range
  // expansion comes after the matrix, which works on unexpanded values.
  yf = (yf - 0.0627451f) * 1.1643835f;
  *outY = yf;
  *outCb = u2 * 1.1383928f;
  *outCr = v2 * 1.1383928f;
}

// Writes four floats per pixel in the order alpha, luma, Cb, Cr. An odd count is rounded down, and
// null pointers or counts below 1 leave the destination untouched.
void CImageConverterYU64ToYUV::ConvertToFloatYUVA(const void* source, void* destination,
                                                  int pixels) const {
  if (source == nullptr || destination == nullptr || pixels <= 0) return;
  const auto* s = static_cast<const std::uint16_t*>(source);
  auto* d = static_cast<float*>(destination);
  pixels &= ~1;  // whole pixel pairs only
  for (int p = 0; p < pixels; p += 2, s += 4) {
    // Chroma is scaled but not centred, so neutral 32768 becomes about 0.502 and a reader has to
    // subtract the midpoint itself.
    const float cr = static_cast<float>(s[1]) / 65274.902f;
    const float cb = static_cast<float>(s[3]) / 65274.902f;
    for (int i = 0; i < 2; ++i) {
      float* o = d + (p + i) * 4;
      o[0] = 1.0f;
      o[1] = std::min(1.0f, static_cast<float>(s[i * 2] - 4096) / 65266.59f);
      o[2] = cb;
      o[3] = cr;
    }
  }
}

bool CImageConverterYU64ToYUV::ConvertToFloatYUVA(const void* source, int sourceStride,
                                                  void* destination, int destinationStride,
                                                  int width, int height) const {
  if (source == nullptr || destination == nullptr || width % 2 != 0 ||
      !rowsFit(width, height, width * 4, sourceStride) ||
      !rowsFit(width, height, width * 16, destinationStride))
    return false;
  for (int r = 0; r < height; ++r)
    ConvertToFloatYUVA(rowAt(source, sourceStride, r), rowAt(destination, destinationStride, r),
                       width);
  return true;
}

// Applies in 13-bit integers, where 8192 stands for 1, nearly the same matrix as
// ConvertToVUYA_4444_32f, but keeps video range. The source here has 8-bit samples, 2 bytes per
// pixel, with Cb before Cr.
bool CImageConverterYU64ToYUV::ConvertToVUYA_4444_8u(const void* source, int sourceStride,
                                                     void* destination, int destinationStride,
                                                     int width, int height) const {
  if (source == nullptr || destination == nullptr || width % 2 != 0 ||
      !rowsFit(width, height, width * 2, sourceStride) ||
      !rowsFit(width, height, width * 4, destinationStride))
    return false;
  for (int i = 0; i < height; ++i) {
    // Reads from the bottom row up while writing from the top down, which flips the image; source
    // and destination therefore cannot be the same buffer.
    const std::uint8_t* s = rowAt(source, sourceStride, height - 1 - i);
    std::uint8_t* d = rowAt(destination, destinationStride, i);
    for (int x = 0; x < width; x += 2, s += 4) {
      const int u = s[1] - 128;
      const int v = s[3] - 128;
      // With u = 64 and v = 0, 8110 * 64 >> 13 is 63, so Cb becomes 191, and Cr becomes 123
      // because the shift rounds -4.6 down to -5. Neutral chroma stays at 128.
      const int up = std::clamp(((8110 * u - 895 * v) >> 13) + 128, 0, 255);
      const int vp = std::clamp(((8056 * v - 590 * u) >> 13) + 128, 0, 255);
      for (int k = 0; k < 2; ++k) {
        const int y = s[k * 2];
        // Taking 16 off and adding it back leaves luma unchanged for neutral chroma. With u = 64
        // and v = 0, luma 100 becomes 106.
        const int yp = std::clamp((((y - 16) * 8192 + 1568 * v + 815 * u) >> 13) + 16, 0, 255);
        std::uint8_t* o = d + (x + k) * 4;
        o[0] = static_cast<std::uint8_t>(vp);
        o[1] = static_cast<std::uint8_t>(up);
        o[2] = static_cast<std::uint8_t>(yp);
        o[3] = 255;
      }
    }
  }
  return true;
}

// Keeps the top ten bits of each word: the upper eight go to one plane and the next two to
// another, while the low six are dropped. The destination must hold width * height * 5 / 2 bytes.
// A zero size succeeds and writes nothing.
bool CImageConverterYU64ToYUV::ConvertToAvid_CbYCrY_10bit_2_8(const void* source, int,
                                                              void* destination, int,
                                                              int width, int height) const {
  if (source == nullptr || destination == nullptr || width < 0 || height < 0 || width % 2 != 0)
    return false;
  const auto* s = static_cast<const std::uint16_t*>(source);
  auto* remainders = static_cast<std::uint8_t*>(destination);
  // The plane of low bits comes first with one byte per pixel pair, so the 8-bit plane starts
  // width * height / 2 bytes in; an even width makes that exact.
  std::uint8_t* eight = remainders + static_cast<std::size_t>(width) * height / 2;
  const std::size_t pairs = static_cast<std::size_t>(width / 2) * height;
  for (std::size_t p = 0; p < pairs; ++p, s += 4) {
    const std::uint16_t y0 = s[0], cr = s[1], y1 = s[2], cb = s[3];
    eight[p * 4 + 0] = static_cast<std::uint8_t>(cb >> 8);
    eight[p * 4 + 1] = static_cast<std::uint8_t>(y0 >> 8);
    eight[p * 4 + 2] = static_cast<std::uint8_t>(cr >> 8);
    eight[p * 4 + 3] = static_cast<std::uint8_t>(y1 >> 8);
    // From the top bits down the byte holds Cb, Y0, Cr, Y1. A Cb word of 0x80C0 puts 0x80 in the
    // 8-bit plane and sets the top two bits here.
    remainders[p] = static_cast<std::uint8_t>(((cb >> 6) & 3) << 6 | ((y0 >> 6) & 3) << 4 |
                                              ((cr >> 6) & 3) << 2 | ((y1 >> 6) & 3));
  }
  return true;
}

void CImageConverterCbYCrY_10bit_2_8::ComputeCoefficients(color_flags flags) {
  takeFloatCoefficients(*this, matrixA(flags));
}

// Reverses the split layout and sends each pixel through the float matrix, so ComputeCoefficients
// has to run first.
bool CImageConverterCbYCrY_10bit_2_8::ConvertToRGB48(const void* source, int sourceStride,
                                                     void* destination, int destinationStride,
                                                     int width, int height) const {
  // Rows are written as 16-bit words, so an odd stride is rounded down to keep each row on a word
  // step. The size test uses the rounded value: for width 2, a stride of 13 passes as 12 and 11
  // fails as 10.
  const int evenStride = destinationStride & ~1;
  if (source == nullptr || destination == nullptr || width % 2 != 0 ||
      !rowsFit(width, height, width * 2, sourceStride) ||
      !rowsFit(width, height, width * 6, evenStride))
    return false;
  const auto* remainders = static_cast<const std::uint8_t*>(source);
  const std::uint8_t* eight = remainders + static_cast<std::size_t>(width) * height / 2;
  for (int r = 0; r < height; ++r) {
    // The plane of low bits is packed by width and ignores sourceStride; only the 8-bit plane has
    // padded rows.
    const std::uint8_t* rem = remainders + static_cast<std::size_t>(r) * (width / 2);
    const std::uint8_t* e = rowAt(eight, sourceStride, r);
    auto* d = reinterpret_cast<std::uint16_t*>(rowAt(destination, evenStride, r));
    for (int x = 0; x < width; x += 2, e += 4, ++rem) {
      // The ten bits return to the top of a 16-bit value with the low six at zero: 0x80 with low
      // bits 2 gives 0x8080, the scale floatToRGB works in.
      const int cb = (e[0] << 8) + (((*rem >> 6) & 3) << 6);
      const int y0 = (e[1] << 8) + (((*rem >> 4) & 3) << 6);
      const int cr = (e[2] << 8) + (((*rem >> 2) & 3) << 6);
      const int y1 = (e[3] << 8) + ((*rem & 3) << 6);
      const int ys[2] = {y0, y1};
      for (int k = 0; k < 2; ++k) {
        int rr, gg, bb;
        floatToRGB(*this, ys[k], cr, cb, &rr, &gg, &bb);
        d[(x + k) * 3 + 0] = static_cast<std::uint16_t>(rr);
        d[(x + k) * 3 + 1] = static_cast<std::uint16_t>(gg);
        d[(x + k) * 3 + 2] = static_cast<std::uint16_t>(bb);
      }
    }
  }
  return true;
}

}  // namespace qb::display
