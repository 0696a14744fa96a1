/*
 * Applies the integer taps in two passes. Row kernels walk a row scale table and write one
 * horizontally scaled row to scratch; column kernels then blend scratch rows into one output row
 * and emit the destination format. Weights sum to 256, so a shift by 8 undoes one pass; the RGB32
 * and R408 row kernels leave it out and carry the extra precision in 16-bit scratch. In the
 * layouts with shared chroma, luma and chroma have separate row kernels and tables, and both must
 * run before the column pass.
 */
#include "libs/display/LanczosKernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "libs/display/ConverterUtil.h"
#include "libs/display/ImageConverterYU64.h"

namespace qb::display {

using detail::swap16;
using detail::swap32;

namespace {

// Calls fn(output index, first tap, end of taps) for every record of a row table. Indices
// are never negative, so -1 is only ever read where an index or an output index stands.
template <typename Fn>
void forEachRecord(const std::int32_t* t, Fn&& fn) {
  // For 0, 4, 257, 5, -1, -1, -1 the steps of two pass over the weight -1 of tap 5; the next -1
  // ends the record and the last one ends the table.
  while (*t != -1) {
    const int i = *t++;
    const std::int32_t* begin = t;
    while (*t != -1) t += 2;
    fn(i, begin, t);
    ++t;
  }
}

// Leaves the sums scaled by 256 so that each row kernel can choose its own shift and clamp.
template <int C, typename Get>
void rowSums(const std::int32_t* begin, const std::int32_t* end, Get&& get, int* sums) {
  for (int c = 0; c < C; ++c) sums[c] = 0;
  for (const std::int32_t* p = begin; p != end; p += 2)
    for (int c = 0; c < C; ++c) sums[c] += p[1] * get(p[0], c);
}

// Negative lobes can push a sum below zero or past the maximum; without the clamp, narrowing would
// wrap -1 to 65535.
inline std::uint16_t clampWord(int v) { return static_cast<std::uint16_t>(std::clamp(v, 0, 65535)); }
inline std::uint8_t clampByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

inline std::uint32_t loadBE(const std::uint32_t* p) { return swap32(*p); }

// Channel c (0 R, 1 G, 2 B) of a DPX word, widened to 16 bits.
inline int dpxChannel(std::uint32_t word, int c) {
  // The shifts are 22, 12 and 2, so the lowest two bits of the word are ignored. Full scale 1023
  // becomes 65472, not 65535.
  return static_cast<int>((word >> (22 - 10 * c)) & 0x3FF) << 6;
}

// p addresses the element in scratch row 0, and the stride counts elements of T, not bytes.
// Results are shifted back by 8 but not clamped, so callers must do that before narrowing.
template <int C, typename T, typename Get>
void columnSums(const T* p, int stride, const lanczosmix* taps, int count, Get&& get, int* out) {
  int sums[C] = {};
  for (int k = 0; k < count; ++k) {
    // The offset is widened before multiplying, so a large image does not overflow int.
    const T* q = p + static_cast<std::ptrdiff_t>(taps[k].index) * stride;
    for (int c = 0; c < C; ++c) sums[c] += taps[k].weight * get(q, c);
  }
  for (int c = 0; c < C; ++c) out[c] = sums[c] >> 8;
}

// Values of one element of an output row: the tap sums, or the row itself for count 0.
template <int C, typename T, typename Get>
void columnElement(int row, const T* scratch, int stride, const COL_SCALE_FACTORS* f,
                   std::ptrdiff_t offset, Get&& get, int* out) {
  // scratch must point at the row numbered `row`, not at the start of the buffer. A count of 0
  // reads that row directly, which is how equal heights become a plain copy.
  const COL_SCALE_FACTORS& factors = f[row];
  if (factors.count == 0) {
    for (int c = 0; c < C; ++c) out[c] = get(scratch + offset, c);
    return;
  }
  // Tap indices are absolute, so step back to row 0 first: row 3 with a stride of 3840 goes back
  // 11,520 elements.
  const T* rowZero = scratch - static_cast<std::ptrdiff_t>(row) * stride;
  columnSums<C>(rowZero + offset, stride, factors.taps, factors.count, get, out);
}

const auto word = [](const std::uint16_t* q, int c) { return static_cast<int>(q[c]); };
const auto byte = [](const std::uint8_t* q, int c) { return static_cast<int>(q[c]); };

// Runs on the finished row. Type 1 passes 1 as the last argument, type 2 passes 0, and type 3
// passes 0 only if keepOrder is set; other types do nothing.
void runCallback(ScaleRowCallback callback, std::uint8_t* row, int width, int keepOrder, int type) {
  if (callback == nullptr) return;
  if (type == 1) callback(row, width, 1);
  else if (type == 2 || (type == 3 && keepOrder != 0)) callback(row, width, 0);
}

}  // namespace

// Allocating variant: the taps are computed in a full-size buffer, then copied to a block that
// fits the count. The caller owns the block and releases it with std::free. Whenever 0 is returned
// through a valid result pointer, that pointer has been set to null.
int ComputeColumnScaleFactors(int outputRow, int sourceHeight, int destinationHeight, int mode,
                              lanczosmix** result, int window) {
  if (result == nullptr) return 0;
  *result = nullptr;
  if (window <= 0) return 0;
  std::vector<lanczosmix> taps(LanczosMaxTaps(window));
  const int n = ComputeColumnScaleFactors(outputRow, sourceHeight, destinationHeight, mode,
                                          taps.data(), window);
  if (n <= 0) return 0;
  // aligned_alloc wants a size that is a multiple of the alignment: 3 taps take 24 bytes and are
  // rounded up to 32.
  const std::size_t bytes = (sizeof(lanczosmix) * n + 15) & ~std::size_t{15};
  auto* copy = static_cast<lanczosmix*>(std::aligned_alloc(16, bytes));
  if (copy == nullptr) return 0;
  std::memcpy(copy, taps.data(), sizeof(lanczosmix) * n);
  *result = copy;
  return n;
}

// ---- row kernels ----------------------------------------------------------------------------

void ScaleYU64RowLuma(const std::int32_t* table, const std::uint16_t* s, std::uint16_t* d) {
  // A pixel pair is four words with luma in words 0 and 2, so pixel 5 is word 10. Words 1 and 3
  // are left for ScaleYU64RowChroma.
  forEachRecord(table, [&](int i, const std::int32_t* b, const std::int32_t* e) {
    int sum;
    rowSums<1>(b, e, [s](int x, int) { return int(s[(x >> 1) * 4 + (x & 1) * 2]); }, &sum);
    d[(i >> 1) * 4 + (i & 1) * 2] = clampWord(sum >> 8);
  });
}

void ScaleYU64RowChroma(const std::int32_t* table, const std::uint16_t* s, std::uint16_t* d) {
  // Indices here count pairs, not pixels, so the table must be built from half the widths. Pair 2
  // reads words 9 and 11.
  forEachRecord(table, [&](int i, const std::int32_t* b, const std::int32_t* e) {
    int sums[2];
    rowSums<2>(b, e, [s](int k, int c) { return int(s[k * 4 + 1 + c * 2]); }, sums);
    d[i * 4 + 1] = clampWord(sums[0] >> 8);
    d[i * 4 + 3] = clampWord(sums[1] >> 8);
  });
}

void ScaleRGB32Row(const std::int32_t* table, const std::uint8_t* s, std::uint16_t* d) {
  // No shift by 8 here: a byte of 255 becomes 65280 in scratch, and ScaleRGB32Column removes the
  // extra eight bits at the end.
  forEachRecord(table, [&](int i, const std::int32_t* b, const std::int32_t* e) {
    int sums[4];
    rowSums<4>(b, e, [s](int x, int c) { return int(s[x * 4 + c]); }, sums);
    for (int c = 0; c < 4; ++c) d[i * 4 + c] = clampWord(sums[c]);
  });
}

void ScaleR408Row(const std::int32_t* table, const std::uint8_t* s, std::uint16_t* d) {
  forEachRecord(table, [&](int i, const std::int32_t* b, const std::int32_t* e) {
    int sums[4];
    // Bytes are stored in reverse, scratch channel 0 coming from source byte 3; ScaleR408Column
    // turns them round again.
    rowSums<4>(b, e, [s](int x, int c) { return int(s[x * 4 + 3 - c]); }, sums);
    for (int c = 0; c < 4; ++c) d[i * 4 + c] = clampWord(sums[c]);
  });
}

void ScaleRG48Row(const std::int32_t* table, const std::uint16_t* s, std::uint16_t* d) {
  forEachRecord(table, [&](int i, const std::int32_t* b, const std::int32_t* e) {
    int sums[3];
    rowSums<3>(b, e, [s](int x, int c) { return int(s[x * 3 + c]); }, sums);
    // Samples are already 16 bits wide, so the weight scale is removed at once to fit the scratch
    // word.
    for (int c = 0; c < 3; ++c) d[i * 3 + c] = clampWord(sums[c] >> 8);
  });
}

void ScaleDPX0Row(const std::int32_t* table, const std::uint32_t* s, std::uint32_t* d) {
  forEachRecord(table, [&](int i, const std::int32_t* b, const std::int32_t* e) {
    int sums[3];
    // Words must be swapped before the channels are cut out, since the ten-bit fields cross byte
    // borders.
    rowSums<3>(b, e, [s](int x, int c) { return dpxChannel(loadBE(s + x), c); }, sums);
    std::uint32_t packed = 0;
    // Shift 14 removes 8 bits of weight and the 6 added by dpxChannel. Scratch thus holds packed
    // words in source form, which the column pass decodes the same way.
    for (int c = 0; c < 3; ++c)
      packed |= std::uint32_t(std::clamp(sums[c] >> 14, 0, 1023)) << (22 - 10 * c);
    d[i] = swap32(packed);
  });
}

void ScaleB64ARow(const std::int32_t* table, const std::uint16_t* s, std::uint16_t* d,
                  int bigEndian) {
  forEachRecord(table, [&](int i, const std::int32_t* b, const std::int32_t* e) {
    int sums[4];
    rowSums<4>(b, e, [s, bigEndian](int x, int c) {
      // Rotates the channels by one: source word 0 goes to scratch channel 3 and words 1 to 3 go
      // to 0 to 2. Swapping has to come before weighting, because the sums need true values.
      const std::uint16_t v = s[x * 4 + (c + 1) % 4];
      return int(bigEndian != 0 ? swap16(v) : v);
    }, sums);
    for (int c = 0; c < 4; ++c) d[i * 4 + c] = clampWord(sums[c] >> 8);
  });
}

void ScaleYUVRowLuma(const std::int32_t* table, const std::uint8_t* s, std::uint8_t* d) {
  // Luma sits in the odd bytes, so pixel 5 is byte 11. The even bytes are filled by
  // ScaleYUVRowChroma.
  forEachRecord(table, [&](int i, const std::int32_t* b, const std::int32_t* e) {
    int sum;
    rowSums<1>(b, e, [s](int x, int) { return int(s[x * 2 + 1]); }, &sum);
    d[i * 2 + 1] = clampByte(sum >> 8);
  });
}

void ScaleYUVRowChroma(const std::int32_t* table, const std::uint8_t* s, std::uint8_t* d) {
  // Works on pairs of pixels, so it needs a table for half the widths; pair 2 reads bytes 8 and
  // 10.
  forEachRecord(table, [&](int i, const std::int32_t* b, const std::int32_t* e) {
    int sums[2];
    rowSums<2>(b, e, [s](int k, int c) { return int(s[k * 4 + c * 2]); }, sums);
    d[i * 4] = clampByte(sums[0] >> 8);
    d[i * 4 + 2] = clampByte(sums[1] >> 8);
  });
}

// ---- column values ---------------------------------------------------------------------------

void ScaleYUV64ColumnValues(const std::uint16_t* p, int stride, const lanczosmix* taps, int count, int* out) {
  columnSums<4>(p, stride, taps, count, word, out);
  for (int c = 0; c < 4; ++c) out[c] = clampWord(out[c]);
}
// The one column value function that does not clamp: results may be negative or exceed 65535, and
// the caller has to limit them.
void ScaleRGBColumnValues(const std::uint16_t* p, int stride, const lanczosmix* taps, int count, int* out) {
  columnSums<4>(p, stride, taps, count, word, out);
}
void ScaleRG48ColumnValues(const std::uint16_t* p, int stride, const lanczosmix* taps, int count, int* out) {
  columnSums<3>(p, stride, taps, count, word, out);
  for (int c = 0; c < 3; ++c) out[c] = clampWord(out[c]);
}
void ScaleB64AColumnValues(const std::uint16_t* p, int stride, const lanczosmix* taps, int count, int* out) {
  columnSums<4>(p, stride, taps, count, word, out);
  for (int c = 0; c < 4; ++c) out[c] = clampWord(out[c]);
}
void ScaleYUVColumnValues(const std::uint8_t* p, int stride, const lanczosmix* taps, int count, int* out) {
  columnSums<4>(p, stride, taps, count, byte, out);
  for (int c = 0; c < 4; ++c) out[c] = clampByte(out[c]);
}
// Returns channels on the widened 16-bit scale; shift right by 6 to get ten-bit values back.
void ScaleDPX0ColumnValues(const std::uint32_t* p, int stride, const lanczosmix* taps, int count, int* out) {
  columnSums<3>(p, stride, taps, count,
                [](const std::uint32_t* q, int c) { return dpxChannel(loadBE(q), c); }, out);
  for (int c = 0; c < 3; ++c) out[c] = clampWord(out[c]);
}

// ---- column kernels ----------------------------------------------------------------------------

void ScaleYU64Column(int row, int width, const std::uint16_t* scratch, std::uint16_t* d,
                     const COL_SCALE_FACTORS* f) {
  // Below two pixels there is no complete pair to write.
  if (width < 2) return;
  // Two words per pixel on average, since each pair shares its two chroma words. The loop covers
  // whole pairs only, so width should be even.
  const int stride = width * 2;
  for (int pair = 0; pair < width / 2; ++pair) {
    int v[4];
    columnElement<4>(row, scratch, stride, f, pair * 4, word, v);
    for (int c = 0; c < 4; ++c) d[pair * 4 + c] = clampWord(v[c]);
  }
}

void ScaleYU64ToR4FLColumn(int row, int width, const std::uint16_t* scratch, float* d,
                           const COL_SCALE_FACTORS* f) {
  const int stride = width * 2;
  for (int pair = 0; pair < width / 2; ++pair) {
    int v[4];
    columnElement<4>(row, scratch, stride, f, pair * 4, word, v);
    float* o = d + pair * 8;
    // Both pixels of the pair reuse the same chroma words 1 and 3; only the luma word changes with
    // k.
    for (int k = 0; k < 2; ++k) {
      o[k * 4 + 0] = 1.0f;
      // The divisor 65280 is 255 × 256, so that value maps to 1.0 and the top word 65535 lands
      // slightly above it.
      o[k * 4 + 1] = float(clampWord(v[k * 2])) / 65280.0f;
      o[k * 4 + 2] = float(clampWord(v[1])) / 65280.0f;
      o[k * 4 + 3] = float(clampWord(v[3])) / 65280.0f;
    }
  }
}

void ScaleYU64ToBGRA64Column(int row, int width, const std::uint16_t* scratch, std::uint16_t* d,
                             const COL_SCALE_FACTORS* f, int swap) {
  CImageConverterYU64ToRGB converter;
  // The coefficients must be set before the first conversion; they are computed once per row,
  // outside the loop.
  converter.ComputeYUVToRGBCoefficients(0);
  const int stride = width * 2;
  for (int pair = 0; pair < width / 2; ++pair) {
    int v[4];
    columnElement<4>(row, scratch, stride, f, pair * 4, word, v);
    for (int k = 0; k < 2; ++k) {
      int r, g, b;
      converter.ConvertToBGRA64(clampWord(v[k * 2]), clampWord(v[1]), clampWord(v[3]), &r, &g, &b);
      const std::uint16_t out[4] = {65535, std::uint16_t(r), std::uint16_t(g), std::uint16_t(b)};
      // Swapping is the last step, after all arithmetic, and it applies to the constant first word
      // too, where it changes nothing.
      for (int c = 0; c < 4; ++c) d[(pair * 2 + k) * 4 + c] = swap != 0 ? swap16(out[c]) : out[c];
    }
  }
}

void ScaleRGB32Column(int row, int width, const std::uint16_t* scratch, std::uint8_t* d,
                      const COL_SCALE_FACTORS* f, int keepOrder, ScaleRowCallback callback,
                      int type) {
  const int stride = width * 4;
  for (int x = 0; x < width; ++x) {
    int v[4];
    columnElement<4>(row, scratch, stride, f, x * 4, word, v);
    std::uint8_t b[4];
    // The second shift by 8 pays back the one ScaleRGB32Row left out: 65280 in scratch ends as
    // 255.
    for (int c = 0; c < 4; ++c) b[c] = clampByte(v[c] >> 8);
    std::uint8_t* o = d + x * 4;
    if (keepOrder != 0) {
      std::memcpy(o, b, 4);
    } else {
      // Reversed order: the fourth scratch channel is discarded and 255 takes the first byte.
      o[0] = 255, o[1] = b[2], o[2] = b[1], o[3] = b[0];
    }
  }
  runCallback(callback, d, width, keepOrder, type);
}

void ScaleB64AToBGRAColumn(int row, int width, const std::uint16_t* scratch, std::uint8_t* d,
                           const COL_SCALE_FACTORS* f, int keepOrder, ScaleRowCallback callback,
                           int type) {
  const int stride = width * 4;
  for (int x = 0; x < width; ++x) {
    int v[4];
    columnElement<4>(row, scratch, stride, f, x * 4, word, v);
    // Undoes the order ScaleB64ARow stored, swapping channels 0 and 2. keepOrder has no effect on
    // the bytes here; it only decides whether a type 3 callback runs.
    const int order[4] = {2, 1, 0, 3};
    for (int c = 0; c < 4; ++c) d[x * 4 + c] = clampByte(v[order[c]] >> 8);
  }
  runCallback(callback, d, width, keepOrder, type);
}

void ScaleB64AColumn(int row, int width, const std::uint16_t* scratch, std::uint16_t* d,
                     const COL_SCALE_FACTORS* f) {
  const int stride = width * 4;
  for (int x = 0; x < width; ++x) {
    int v[4];
    columnElement<4>(row, scratch, stride, f, x * 4, word, v);
    // Reverses the rotation of ScaleB64ARow, bringing scratch channel 3 back to word 0. Output
    // words are swapped whatever order the source had.
    const int order[4] = {3, 0, 1, 2};
    for (int c = 0; c < 4; ++c) d[x * 4 + c] = swap16(clampWord(v[order[c]]));
  }
}

void ScaleB64AToR4FLColumn(int row, int width, const std::uint16_t* scratch, float* d,
                           const COL_SCALE_FACTORS* f, float divisor) {
  const int stride = width * 4;
  for (int x = 0; x < width; ++x) {
    int v[4];
    columnElement<4>(row, scratch, stride, f, x * 4, word, v);
    float c[4];
    // The divisor sets which word value counts as 1.0 and must not be zero.
    for (int k = 0; k < 4; ++k) c[k] = float(clampWord(v[k])) / divisor;
    float* o = d + x * 4;
    o[0] = c[3];
    // The three luma factors add up to 0.859, the result for inputs of 1.0. Each chroma row adds
    // up to zero, so equal channels give 0.502 in both.
    o[1] = 0.183f * c[0] + 0.614f * c[1] + 0.062f * c[2];
    o[2] = -0.101f * c[0] - 0.338f * c[1] + 0.439f * c[2] + 0.502f;
    o[3] = 0.439f * c[0] - 0.399f * c[1] - 0.040f * c[2] + 0.502f;
  }
}

void ScaleR408Column(int row, int width, const std::uint16_t* scratch, std::uint8_t* d,
                     const COL_SCALE_FACTORS* f) {
  const int stride = width * 4;
  for (int x = 0; x < width; ++x) {
    int v[4];
    columnElement<4>(row, scratch, stride, f, x * 4, word, v);
    // Restores the source byte order that ScaleR408Row reversed; the shift by 8 removes the scale
    // that pass kept.
    d[x * 4 + 0] = clampByte(v[3] >> 8);
    // This byte alone has a lower ceiling, 219 instead of 255.
    d[x * 4 + 1] = static_cast<std::uint8_t>(std::clamp(v[2] >> 8, 0, 219));
    d[x * 4 + 2] = clampByte(v[1] >> 8);
    d[x * 4 + 3] = clampByte(v[0] >> 8);
  }
}

void ScaleYUVColumn(int row, int width, const std::uint8_t* scratch, std::uint8_t* d,
                    const COL_SCALE_FACTORS* f) {
  const int stride = width * 2;
  for (int pair = 0; pair < width / 2; ++pair) {
    int v[4];
    columnElement<4>(row, scratch, stride, f, pair * 4, byte, v);
    // Source, scratch and output share one byte layout, so chroma and luma need no reordering,
    // only the clamp for overshoot.
    for (int c = 0; c < 4; ++c) d[pair * 4 + c] = clampByte(v[c]);
  }
}

void ScaleRG48Column(int row, int width, const std::uint16_t* scratch, std::uint16_t* d,
                     const COL_SCALE_FACTORS* f, int swap) {
  const int stride = width * 3;
  for (int x = 0; x < width; ++x) {
    int v[3];
    columnElement<3>(row, scratch, stride, f, x * 3, word, v);
    for (int c = 0; c < 3; ++c) {
      // Clamp first, then swap: limiting an already swapped word would alter the wrong bits.
      const std::uint16_t w = clampWord(v[c]);
      d[x * 3 + c] = swap != 0 ? swap16(w) : w;
    }
  }
}

void ScaleDPX0Column(int row, int width, const std::uint32_t* scratch, std::uint32_t* d,
                     const COL_SCALE_FACTORS* f) {
  const int stride = width;
  for (int x = 0; x < width; ++x) {
    int v[3];
    columnElement<3>(row, scratch, stride, f, x,
                     [](const std::uint32_t* q, int c) { return dpxChannel(loadBE(q), c); }, v);
    std::uint32_t packed = 0;
    // columnSums has removed the weight scale, so only the 6 widening bits remain: 65472 >> 6 is
    // 1023. The lowest two bits of the word are written as zero.
    for (int c = 0; c < 3; ++c) packed |= std::uint32_t(std::clamp(v[c] >> 6, 0, 1023)) << (22 - 10 * c);
    d[x] = swap32(packed);
  }
}

}  // namespace qb::display
