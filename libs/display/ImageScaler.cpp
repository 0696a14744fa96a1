/*
 * Resamples each source row to the destination width and leaves the result in scratch memory,
 * sourceHeight rows high, while ColumnTaps supplies the weights for the vertical direction. Each
 * ScaleRowValues first builds its tap tables, then runs a row function that only reads them, on
 * the thread pool except for NV12. The tables are members, so one scaler object can work on just
 * one image at a time. Weights count 256 as a gain of 1, so 8-bit samples grow to 16 bits, while
 * 16-bit samples are shifted back by 8.
 */
#include "libs/display/ImageScaler.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace qb::display {

// A worker count of zero or less selects the default, and larger requests are capped. The
// allocator is borrowed: it is never deleted here and must outlive the scaler, whose destructor
// still frees through it.
CImageScalerCore::CImageScalerCore(IMemAlloc* allocator, int workers)
    : allocator_(allocator),
      cores_(workers > 0 ? std::min(workers, kMaxScalerWorkers) : DefaultScalerWorkerCount()) {}

CImageScalerCore::~CImageScalerCore() {
  FreeScratchMemory();
  ThreadPoolDelete(&pool_);
}

// Replaces the scratch buffer. The old one is released first, so its contents are lost and
// scratch_ stays null when the request is refused or the allocation fails.
bool CImageScalerCore::AllocScratchMemory(std::uint64_t bytes) {
  FreeScratchMemory();
  if (allocator_ == nullptr || bytes == 0 || bytes > (std::uint64_t{1} << 40)) return false;
  scratch_ = allocator_->Alloc(static_cast<unsigned long>(bytes));
  return scratch_ != nullptr;
}

// Clearing the pointer lets this run again, as it does in the destructor, without freeing the same
// block twice.
void CImageScalerCore::FreeScratchMemory() {
  if (scratch_ != nullptr && allocator_ != nullptr) allocator_->Free(scratch_);
  scratch_ = nullptr;
}

// Rows may run on several workers at once, so a row function must write only its own scratch row
// and leave the shared tables alone.
void CImageScalerCore::runPass(thread_pool& pool, int rows,
                               std::function<void(int)> rowFunction) {
  ThreadPoolRunPass(&pool, cores_, rows, std::move(rowFunction));
}

// Flattens the factor table into one tap array with an offset per output pixel. The table is a
// series of lists, each an output index, then index and weight pairs, then -1, with another -1 at
// the end. The lists 0, 5, 256, -1, 1, 6, 100, 7, 156, -1, -1 give start = 0, 1, 3 and three taps.
void RowTaps::build(int inSize, int outSize, int window) {
  const std::vector<std::int32_t> table = ComputeRowScaleFactors(inSize, outSize, window);
  start.assign(static_cast<std::size_t>(outSize) + 1, 0);
  taps.clear();
  taps.reserve(table.size() / 2);
  std::size_t t = 0;
  while (table[t] != -1) {
    const int i = table[t++];
    // Pixel i owns the taps from start[i] up to start[i + 1], which holds only if the table lists
    // every output index in rising order.
    start[i] = static_cast<std::int32_t>(taps.size());
    for (; table[t] != -1; t += 2) taps.push_back({table[t], table[t + 1]});
    ++t;
  }
  // The extra entry closes the last pixel's range, so readers can use start[i + 1] without a
  // special case.
  start[outSize] = static_cast<std::int32_t>(taps.size());
}

// Gives every output pixel a run of equal length with zeros in the gaps, so a row can be summed
// with fixed four-pixel loads. Returns false when the run would be empty or longer than the source
// row; the caller must then use the sparse taps.
bool DenseRowTaps::build(const RowTaps& rt, int inSize, int outSize) {
  int span = 0;
  for (int i = 0; i < outSize; ++i) {
    const int b = rt.start[i], e = rt.start[i + 1];
    // Takes the first and last tap as the extremes, so the taps of a pixel must be in rising index
    // order.
    if (e > b) span = std::max(span, rt.taps[e - 1].index - rt.taps[b].index + 1);
  }
  // Rounds up to a multiple of four: a span of 6 becomes 8.
  length = (span + 3) & ~3;
  if (length == 0 || length > inSize) return false;
  first.assign(outSize, 0);
  std::vector<std::int16_t> weights(std::size_t(outSize) * length, 0);
  for (int i = 0; i < outSize; ++i) {
    const int b = rt.start[i], e = rt.start[i + 1];
    // A pixel without taps keeps first = 0 and zero weights; its loads still lie inside the row
    // and its sum is 0.
    if (e == b) continue;
    // The run ends inside the row, so four-pixel loads never pass its end.
    first[i] = std::min(rt.taps[b].index, inSize - length);
    // When the start was pulled back, the weights move right to match. With inSize 10, length 8
    // and a first tap at 4, the run starts at 2 and that weight goes to slot 2. Weights have to
    // fit in 16 bits.
    for (int k = b; k < e; ++k)
      weights[std::size_t(i) * length + (rt.taps[k].index - first[i])] =
          static_cast<std::int16_t>(rt.taps[k].weight);
  }
  // Two neighbouring weights share one 32-bit value, the even one in the low half, which is the
  // lane order the madd in scaleRowRGB32Dense expects.
  pairs.resize(weights.size() / 2);
  for (std::size_t j = 0; j < pairs.size(); ++j)
    pairs[j] = std::int32_t((std::uint32_t(std::uint16_t(weights[2 * j + 1])) << 16) |
                            std::uint16_t(weights[2 * j]));
  return true;
}

// Equal heights need no filter: the result is 0 and taps_ keeps whatever an earlier call left
// there.
int ColumnTaps::compute(int row, int sourceRows, int outputRows, int window) {
  if (sourceRows == outputRows) return 0;
  return _LanczosCoeff(sourceRows, outputRows, row, taps_.data(), false, false, window);
}

namespace {

// Sums of every output pixel of a row: `get(index, channel)` reads a source value.
template <int C, typename Get, typename Put>
inline void applyTaps(const RowTaps& rt, int outSize, Get&& get, Put&& put) {
  for (int i = 0; i < outSize; ++i) {
    int sums[C] = {};
    for (int k = rt.start[i]; k < rt.start[i + 1]; ++k) {
      const lanczosmix tap = rt.taps[k];
      for (int c = 0; c < C; ++c) sums[c] += tap.weight * get(tap.index, c);
    }
    put(i, sums);
  }
}

inline std::uint16_t clamp16(int v) { return static_cast<std::uint16_t>(std::clamp(v, 0, 65535)); }

// B64A and RG48: sum >> 8 in range, 0 below, 65535 at 2^24 and above.
inline std::uint16_t shiftClamp16(int v) {
  if (v < 0) return 0;
  // The limit is tested before the shift because 2^24 >> 8 is 65536, which would wrap to 0 in 16
  // bits. Negative sums can come from negative weights.
  if (v >= (1 << 24)) return 65535;
  return static_cast<std::uint16_t>(v >> 8);
}

}  // namespace

// Sums of bytes 2, 1, 0 of the tapped pixels, two taps per step: the bytes of both pixels are
// interleaved into 16-bit lanes and multiplied by the weight pair with one madd.
static void scaleRowRGB32(const RowTaps& rt, const std::uint8_t* s, std::uint16_t* d, int outSize) {
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < outSize; ++i) {
    __m128i acc = zero;
    int k = rt.start[i];
    const int end = rt.start[i + 1];
    for (; k < end; k += 2) {
      const lanczosmix a = rt.taps[k];
      // An odd last tap is paired with a zero weight on its own pixel, so the second load reads a
      // pixel known to lie in the row.
      const lanczosmix b = k + 1 < end ? rt.taps[k + 1] : lanczosmix{a.index, 0};
      std::uint32_t pa, pb;
      std::memcpy(&pa, s + std::size_t(a.index) * 4, 4);
      std::memcpy(&pb, s + std::size_t(b.index) * 4, 4);
      const __m128i pixels = _mm_unpacklo_epi8(
          _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(pa)), _mm_cvtsi32_si128(int(pb))), zero);
      // The mask keeps the sign bits of a negative first weight out of the upper half, where they
      // would overwrite the second weight.
      const __m128i weights =
          _mm_set1_epi32(int((std::uint32_t(b.weight) << 16) | (std::uint32_t(a.weight) & 0xFFFF)));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(pixels, weights));
    }
    alignas(16) int sums[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), acc);
    // The order is reversed, so byte 2 of the pixel comes first in scratch; the sum of byte 3 is
    // dropped. The sums stay unshifted: a constant byte 200 with weights adding up to 256 is
    // stored as 51200.
    d[i * 3 + 0] = clamp16(sums[2]);
    d[i * 3 + 1] = clamp16(sums[1]);
    d[i * 3 + 2] = clamp16(sums[0]);
  }
}

// The same sums from a dense run: four pixels a load, their channels paired for two madds.
static void scaleRowRGB32Dense(const DenseRowTaps& dt, const std::uint8_t* s, std::uint16_t* d,
                               int outSize) {
  const __m128i zero = _mm_setzero_si128();
  const int steps = dt.length / 4;
  for (int i = 0; i < outSize; ++i) {
    const std::uint8_t* p = s + std::size_t(dt.first[i]) * 4;
    const std::int32_t* w = &dt.pairs[std::size_t(i) * (dt.length / 2)];
    __m128i acc = zero;
    for (int j = 0; j < steps; ++j, p += 16, w += 2) {
      const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i lo = _mm_unpacklo_epi8(px, zero);
      const __m128i hi = _mm_unpackhi_epi8(px, zero);
      // Moving the second pixel down and interleaving puts the same channel of both pixels side by
      // side, so one madd weights and adds them for all four channels.
      const __m128i p01 = _mm_unpacklo_epi16(lo, _mm_srli_si128(lo, 8));
      const __m128i p23 = _mm_unpacklo_epi16(hi, _mm_srli_si128(hi, 8));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(p01, _mm_set1_epi32(w[0])));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(p23, _mm_set1_epi32(w[1])));
    }
    alignas(16) int sums[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), acc);
    d[i * 3 + 0] = clamp16(sums[2]);
    d[i * 3 + 1] = clamp16(sums[1]);
    d[i * 3 + 2] = clamp16(sums[0]);
  }
}

// The scratch buffer must hold sourceHeight * destinationWidth * kChannels words; its size is not
// checked. The signed row offset also allows a negative sourceRowBytes, with source pointing at
// the first row to read.
void CImageScalerRGB32::ScaleRowValues(const std::uint8_t* source, int sourceWidth,
                                       int sourceHeight, int sourceRowBytes,
                                       std::uint16_t* scratch, int destinationWidth) {
  table_.build(sourceWidth, destinationWidth, 3);
  // The dense form fails for sources narrower than the rounded filter run, and the sparse row
  // function then does the work.
  const bool dense = dense_.build(table_, sourceWidth, destinationWidth);
  runPass(pool_, sourceHeight, [=, this](int r) {
    const std::uint8_t* s = source + static_cast<std::ptrdiff_t>(r) * sourceRowBytes;
    std::uint16_t* d = scratch + static_cast<std::size_t>(r) * destinationWidth * kChannels;
    if (dense) scaleRowRGB32Dense(dense_, s, d, destinationWidth);
    else scaleRowRGB32(table_, s, d, destinationWidth);
  });
}

void CImageScalerYU64::ScaleRowValues(const std::uint8_t* source, int sourceWidth,
                                      int sourceHeight, int sourceRowBytes,
                                      std::uint16_t* scratch, int destinationWidth, int window) {
  luma_.build(sourceWidth, destinationWidth, window);
  // Chroma has half the source samples but is scaled straight to the full destination width, so
  // scratch holds one Y, Cb, Cr triple per pixel. Going from 1920 to 1280, luma shrinks while
  // chroma grows from 960.
  chroma_.build(sourceWidth / 2, destinationWidth, window);
  runPass(pool_, sourceHeight, [=, this](int r) {
    const auto* s = reinterpret_cast<const std::uint16_t*>(
        source + static_cast<std::ptrdiff_t>(r) * sourceRowBytes);
    std::uint16_t* d = scratch + static_cast<std::size_t>(r) * destinationWidth * kChannels;
    applyTaps<1>(luma_, destinationWidth,
                 [s](int x, int) { return static_cast<int>(s[(x >> 1) * 4 + (x & 1) * 2]); },
                 [d](int i, const int* sums) { d[i * 3] = clamp16(sums[0] >> 8); });
    // Chroma pair k: Cb is word 3, Cr word 1.
    applyTaps<2>(chroma_, destinationWidth,
                 [s](int k, int c) { return static_cast<int>(s[k * 4 + (c == 0 ? 3 : 1)]); },
                 [d](int i, const int* sums) {
                   d[i * 3 + 1] = clamp16(sums[0] >> 8);
                   d[i * 3 + 2] = clamp16(sums[1] >> 8);
                 });
  });
}

void CImageScalerB64A::ScaleRowValues(const std::uint8_t* source, int sourceWidth,
                                      int sourceHeight, int sourceRowBytes,
                                      std::uint16_t* scratch, int destinationWidth) {
  table_.build(sourceWidth, destinationWidth, 3);
  runPass(pool_, sourceHeight, [=, this](int r) {
    const auto* s = reinterpret_cast<const std::uint16_t*>(
        source + static_cast<std::ptrdiff_t>(r) * sourceRowBytes);
    std::uint16_t* d = scratch + static_cast<std::size_t>(r) * destinationWidth * kChannels;
    applyTaps<4>(table_, destinationWidth,
                 [s](int x, int c) { return static_cast<int>(s[x * 4 + c]); },
                 [d](int i, const int* sums) {
                   // All four words pass through the same filter in their source order, so the
                   // first word gets no special treatment.
                   for (int c = 0; c < 4; ++c) d[i * 4 + c] = shiftClamp16(sums[c]);
                 });
  });
}

void CImageScalerRG48::ScaleRowValues(const std::uint8_t* source, int sourceWidth,
                                      int sourceHeight, int sourceRowBytes,
                                      std::uint16_t* scratch, int destinationWidth, int window) {
  table_.build(sourceWidth, destinationWidth, window);
  runPass(pool_, sourceHeight, [=, this](int r) {
    const auto* s = reinterpret_cast<const std::uint16_t*>(
        source + static_cast<std::ptrdiff_t>(r) * sourceRowBytes);
    std::uint16_t* d = scratch + static_cast<std::size_t>(r) * destinationWidth * kChannels;
    applyTaps<3>(table_, destinationWidth,
                 [s](int x, int c) { return static_cast<int>(s[x * 3 + c]); },
                 [d](int i, const int* sums) {
                   for (int c = 0; c < 3; ++c) d[i * 3 + c] = shiftClamp16(sums[c]);
                 });
  });
}

// Unlike the others it writes bytes into the scaler's own scratch_, so AllocScratchMemory must
// first have succeeded with at least sourceHeight * destinationWidth * 2 bytes.
void CImageScalerYUV::ScaleRowValues(const std::uint8_t* source, int sourceWidth,
                                     int sourceHeight, int sourceRowBytes,
                                     int destinationWidth) {
  luma_.build(sourceWidth, destinationWidth, 3);
  // Output stays 4:2:2, so chroma is scaled from half width to half width; both widths are taken
  // to be even.
  chroma_.build(sourceWidth / 2, destinationWidth / 2, 3);
  auto* scratch = static_cast<std::uint8_t*>(scratch_);
  runPass(pool_, sourceHeight, [=, this](int r) {
    const std::uint8_t* s = source + static_cast<std::ptrdiff_t>(r) * sourceRowBytes;
    std::uint8_t* d = scratch + static_cast<std::size_t>(r) * destinationWidth * 2;
    // Brings the sum back to 8 bits before the vertical step, with negative results clipped to 0
    // and overshoot to 255.
    auto byteOf = [](int v) { return static_cast<std::uint8_t>(std::clamp(v >> 8, 0, 255)); };
    applyTaps<1>(luma_, destinationWidth,
                 [s](int x, int) { return static_cast<int>(s[(x >> 1) * 4 + 1 + (x & 1) * 2]); },
                 [d, byteOf](int i, const int* sums) { d[i * 2] = byteOf(sums[0]); });
    applyTaps<2>(chroma_, destinationWidth / 2,
                 [s](int k, int c) { return static_cast<int>(s[k * 4 + (c == 0 ? 2 : 0)]); },
                 [d, byteOf](int k, const int* sums) {
                   // The byte order changes on the way: luma moves from the odd bytes to the even
                   // ones, source byte 2 of a pair goes to byte 1, and source byte 0 goes to byte
                   // 3.
                   d[k * 4 + 1] = byteOf(sums[0]);
                   d[k * 4 + 3] = byteOf(sums[1]);
                 });
  });
}

CImageScalerNV12::CImageScalerNV12(IMemAlloc* allocator) : allocator_(allocator) {
  // BT.601 video range unless the owner chooses another matrix.
  coefficients_.ComputeCoefficients(0);
}

// Runs its rows in a plain loop on the calling thread. Chroma is widened to the full destination
// width, so scratch holds three words per pixel.
void CImageScalerNV12::ScaleRowValues(const std::uint8_t* source, int sourceWidth,
                                      int sourceHeight, int sourceRowBytes,
                                      std::uint16_t* scratch, int destinationWidth) {
  luma_.build(sourceWidth, destinationWidth, 3);
  chroma_.build(sourceWidth / 2, destinationWidth, 3);
  // The chroma plane follows sourceRowBytes × height bytes of luma rows.
  const std::uint8_t* chromaPlane =
      source + static_cast<std::ptrdiff_t>(sourceRowBytes) * sourceHeight;
  for (int r = 0; r < sourceHeight; ++r) {
    const std::uint8_t* luma = source + static_cast<std::ptrdiff_t>(r) * sourceRowBytes;
    // Two luma rows share one chroma row, which is filtered again for each of them. With height 5,
    // row 4 reads chroma row 2, so the chroma plane must hold the half height rounded up.
    const std::uint8_t* chroma = chromaPlane + static_cast<std::ptrdiff_t>(r / 2) * sourceRowBytes;
    std::uint16_t* d = scratch + static_cast<std::size_t>(r) * destinationWidth * kChannels;
    // Sums of 8-bit samples are stored without a shift, so luma 16 becomes 4096 when the weights
    // add up to 256.
    applyTaps<1>(luma_, destinationWidth, [luma](int x, int) { return static_cast<int>(luma[x]); },
                 [d](int i, const int* sums) { d[i * 3] = clamp16(sums[0]); });
    applyTaps<2>(chroma_, destinationWidth,
                 [chroma](int k, int c) { return static_cast<int>(chroma[k * 2 + c]); },
                 [d](int i, const int* sums) {
                   d[i * 3 + 1] = clamp16(sums[0]);
                   d[i * 3 + 2] = clamp16(sums[1]);
                 });
  }
}

}  // namespace qb::display
