/*
 * Moves rows of pixels between packed memory layouts and the codec's planes, which hold one
 * int32_t per sample. On the way in, importRows unpacks a line, changes its depth and, where the
 * families differ, its colour model. On the way out, exportRows takes a direct route for 4:2:2 to
 * 4:2:2, for 8-bit BGRA from YCbCr or RGB planes and for Bayer to BYR2; the rest passes through
 * full-range 16-bit RGB, made by rgb16Row and packed by writeRgb16. RowScratch holds the row
 * buffers between calls, and since some functions read from the same scratch that others fill, a
 * second nested one keeps them apart. The loops that have vector forms are reached through tables
 * chosen by activeSimd.
 */
#include "codec/PixelFormats.h"

#include "codec/PixelConvertKernels.h"
#include "codec/PixelPackKernels.h"
#include "codec/SampleFormat.h"
#include "codec/Wavelet.h"

#include <algorithm>
#include <cstring>

namespace qbhd {
namespace {

// The first flag is set for the formats importRows can unpack, the second for those exportRows can
// pack. The readers and writers do not test the flags: their last branch takes whatever code is
// left, so YUY2 handed to writeYuv422 would be packed as v210.
constexpr PixelFormatInfo kFormats[] = {
    {fourcc("2vuy"), Family::YCbCr422, 8, true, true},
    {fourcc("YUY2"), Family::YCbCr422, 8, true, false},
    {fourcc("v210"), Family::YCbCr422, 10, true, true},
    {fourcc("YU64"), Family::YCbCr422, 16, true, true},
    {fourcc("BGRA"), Family::RGBA, 8, true, true},
    {fourcc("BGRa"), Family::RGBA, 8, true, true},
    {fourcc("b64a"), Family::RGBA, 16, true, true},
    {fourcc("RG48"), Family::RGBA, 16, true, true},
    {fourcc("RG64"), Family::RGBA, 16, false, true},
    {fourcc("WP13"), Family::RGBA, 13, false, true},
    {fourcc("W13A"), Family::RGBA, 13, false, true},
    {fourcc("DPX0"), Family::RGBA, 10, false, true},
    {fourcc("BYR4"), Family::Bayer, 16, true, false},
    {fourcc("BYR2"), Family::Bayer, 16, false, true},
};

// The upper bound is inclusive, so callers pass the largest code value, such as 1023 for 10 bits.
inline int32_t clampTo(int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); }
// Assembling from bytes makes these helpers independent of the host's byte order and of the
// alignment of the row.
inline uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint16_t rd16be(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t rd32(const uint8_t* p) {
  // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not land
  // in the sign bit of an int.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void wr16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void wr16be(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void wr32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Luma and chroma change depth by shifting (studio levels scale that way); RGB by bit
// replication, so that truncating back is exact.
inline int32_t yuvScale(int32_t v, int from, int to) {
  // Equal depths take this branch with a shift of zero, which keeps the rounding term below from
  // shifting by -1.
  if (to >= from) return v << (to - from);
  // Adding half a step rounds to nearest, which can carry one past the range: 65535 from 16 to 10
  // bits gives 1024. writeYuv422 therefore clamps after scaling, not before.
  return (v + (1 << (from - to - 1))) >> (from - to);
}
inline int32_t rgbTo16(int32_t v, int from) {
  if (from == 16) return v;
  if (from == 8) return v << 8 | v;
  // The top bits of the value fill the vacated low bits, so full scale stays full scale: 1023 at
  // 10 bits gives 65472 | 63 = 65535. The second shift is negative below 8 bits, so `from` must be
  // at least 8.
  return (v << (16 - from)) | (v >> (2 * from - 16));
}

// BT.709 studio-range YCbCr (16-bit) and full-range RGB (16-bit).
inline void yuv16ToRgb16(int32_t y, int32_t cb, int32_t cr, int32_t& r, int32_t& g, int32_t& b) {
  // These are the 8-bit studio levels times 256: black at 16 * 256 = 4096, a luma span of 219 *
  // 256 = 56064 and a chroma span of 224 * 256 = 57344 around 32768. A luma of 60160 with neutral
  // chroma thus comes out as 65535 in all three channels.
  const float yf = float(y - 4096) * (1.0f / 56064.0f);
  const float u = float(cb - 32768) * (1.0f / 57344.0f);
  const float v = float(cr - 32768) * (1.0f / 57344.0f);
  // Adding 0.5 before truncation rounds to nearest for positive results. Colours outside the RGB
  // cube go below 0 or above 65535 here, and the clamp brings them back.
  r = clampTo(int32_t((yf + 1.5748f * v) * 65535.0f + 0.5f), 65535);
  g = clampTo(int32_t((yf - 0.187324f * u - 0.468124f * v) * 65535.0f + 0.5f), 65535);
  b = clampTo(int32_t((yf + 1.8556f * u) * 65535.0f + 0.5f), 65535);
}
// The inverse of yuv16ToRgb16 up to rounding. Y is a weighted sum whose weights add to 1, so white
// lands on 4096 + 56064 = 60160.
inline void rgb16ToYuv16(int32_t r, int32_t g, int32_t b, int32_t& y, int32_t& cb, int32_t& cr) {
  const float rf = float(r) * (1.0f / 65535.0f), gf = float(g) * (1.0f / 65535.0f),
              bf = float(b) * (1.0f / 65535.0f);
  const float yf = 0.2126f * rf + 0.7152f * gf + 0.0722f * bf;
  y = clampTo(int32_t(4096.0f + yf * 56064.0f + 0.5f), 65535);
  // The divisor is 2 * (1 - 0.0722), and the one for Cr is 2 * (1 - 0.2126), which brings each
  // difference into -0.5 to 0.5. Pure blue therefore reaches 32768 + 28672 = 61440, and greys stay
  // at 32768.
  cb = clampTo(int32_t(32768.0f + (bf - yf) / 1.8556f * 57344.0f + 0.5f), 65535);
  cr = clampTo(int32_t(32768.0f + (rf - yf) / 1.5748f * 57344.0f + 0.5f), 65535);
}

// ---- Reading source rows ----

// Y (width), Cb and Cr ((width + 1) / 2) at the format's depth.
void readYuv422(uint32_t format, const uint8_t* s, int width, int32_t* y, int32_t* cb,
                int32_t* cr) {
  const int pairs = (width + 1) / 2;
  // With an odd width the last pair still carries two lumas in memory. The second is dropped here
  // so that y needs room for only `width` values: width 5 reads three pairs and skips the sixth
  // luma.
  auto putY = [&](int x, int32_t v) {
    if (x < width) y[x] = v;
  };
  if (format == fourcc("2vuy") || format == fourcc("YUY2")) {
    // Both layouts hold two pixels in four bytes and differ only in whether chroma or luma comes
    // first.
    const bool uyvy = format == fourcc("2vuy");
    for (int i = 0; i < pairs; ++i) {
      const uint8_t* p = s + 4 * i;
      cb[i] = uyvy ? p[0] : p[1];
      cr[i] = uyvy ? p[2] : p[3];
      putY(2 * i, uyvy ? p[1] : p[0]);
      putY(2 * i + 1, uyvy ? p[3] : p[2]);
    }
  } else if (format == fourcc("YU64")) {
    // Little-endian 16-bit samples in the order Y, Cr, Y, Cb, so Cr comes before Cb, unlike in the
    // other 4:2:2 layouts read here.
    for (int i = 0; i < pairs; ++i) {
      const uint8_t* p = s + 8 * i;
      putY(2 * i, rd16(p));
      cr[i] = rd16(p + 2);
      putY(2 * i + 1, rd16(p + 4));
      cb[i] = rd16(p + 6);
    }
  } else {  // v210: Cb Y Cr Y ... as a stream of 10-bit samples, three to a word
    // A group is 16 bytes and carries six pixels. Width 7 needs two groups, and the second is read
    // in full though only its first pair is kept.
    const int groups = (width + 5) / 6;
    for (int g = 0; g < groups; ++g) {
      const uint8_t* p = s + 16 * g;
      int32_t v[12];
      for (int k = 0; k < 4; ++k) {
        const uint32_t w = rd32(p + 4 * k);
        // The top two bits of each word carry no sample and are masked away with the rest.
        v[3 * k] = int32_t(w & 0x3FF);
        v[3 * k + 1] = int32_t((w >> 10) & 0x3FF);
        v[3 * k + 2] = int32_t((w >> 20) & 0x3FF);
      }
      for (int j = 0; j < 3; ++j) {
        const int pair = 3 * g + j;
        // The row can end inside a group, and cb and cr have only `pairs` entries to fill.
        if (pair >= pairs) break;
        cb[pair] = v[4 * j];
        putY(2 * pair, v[4 * j + 1]);
        cr[pair] = v[4 * j + 2];
        putY(2 * pair + 1, v[4 * j + 3]);
      }
    }
  }
}

// R, G, B, A at the format's depth.
void readRgba(uint32_t format, const uint8_t* s, int width, int32_t* r, int32_t* g, int32_t* b,
              int32_t* a) {
  if (format == fourcc("BGRA") || format == fourcc("BGRa")) {
    for (int x = 0; x < width; ++x) {
      b[x] = s[4 * x];
      g[x] = s[4 * x + 1];
      r[x] = s[4 * x + 2];
      a[x] = s[4 * x + 3];
    }
  } else if (format == fourcc("b64a")) {
    for (int x = 0; x < width; ++x) {
      // Alpha comes first in this layout, and each value is big-endian.
      a[x] = rd16be(s + 8 * x);
      r[x] = rd16be(s + 8 * x + 2);
      g[x] = rd16be(s + 8 * x + 4);
      b[x] = rd16be(s + 8 * x + 6);
    }
  } else {  // RG48
    for (int x = 0; x < width; ++x) {
      r[x] = rd16(s + 6 * x);
      g[x] = rd16(s + 6 * x + 2);
      b[x] = rd16(s + 6 * x + 4);
      // The layout has no alpha, so the pixel is made opaque at its 16-bit depth.
      a[x] = 65535;
    }
  }
}

// Chroma of pixel x from 4:2:2: odd pixels take the mean of their neighbours.
inline int32_t chromaAt(const int32_t* c, int x, int pairs) {
  // Even pixels sit on a chroma sample. With three pairs, pixel 3 takes the rounded mean of
  // samples 1 and 2, while pixel 5 has no right neighbour and repeats sample 2.
  const int i = x >> 1;
  return (x & 1) ? ((i + 1 < pairs) ? (c[i] + c[i + 1] + 1) >> 1 : c[i]) : c[i];
}

// `out` must not be the same row as `c`: out[1] is written before c[1] is read for pixel 2.
void upsampleChroma(const int32_t* c, int width, int32_t* out) {
  const int pairs = (width + 1) / 2;
  for (int x = 0; x < width; ++x) out[x] = chromaAt(c, x, pairs);
}

// ---- Writing output rows ----

RowScratch& inner(RowScratch& s) {
  // The nested scratch is created on first use and stays owned by the outer one, so later rows
  // reuse its buffers.
  if (!s.g) s.g = std::make_unique<RowScratch>();
  return *s.g;
}

// Takes samples of any value at `depth` bits. The input rows must not lie in d, e or f of the
// scratch passed here, since those are resized and overwritten; callers whose rows live in their
// own scratch pass inner(s).
void writeYuv422(uint32_t format, uint8_t* d, int width, const int32_t* y, const int32_t* cb,
                 const int32_t* cr, int depth, RowScratch& s) {
  const int pairs = (width + 1) / 2;
  // The format must be one the table knows, as the result is used without a null check.
  const int outDepth = findPixelFormat(format)->depth;
  const int32_t hi = (1 << outDepth) - 1;
  if (format == fourcc("v210") && outDepth == depth && width % 6 == 0) {
    // Whole groups at the coded depth: the packing clamps, so the rows go in as they are.
    packKernels().v210(y, cb, cr, width / 6, d);
    return;
  }
  // Scaled and clamped samples first (loops the compiler vectorises), then the packing.
  s.d.resize(size_t(2 * pairs));
  // The row buffers hold whole pairs, so an odd width leaves one luma slot past the row to be
  // filled below.
  s.e.resize(size_t(pairs) + 2);
  s.f.resize(size_t(pairs) + 2);
  int32_t* Y = s.d.data();
  int32_t* U = s.e.data();
  int32_t* V = s.f.data();
  if (outDepth == depth) {
    for (int x = 0; x < width; ++x) Y[x] = clampTo(y[x], hi);
    for (int i = 0; i < pairs; ++i) {
      U[i] = clampTo(cb[i], hi);
      V[i] = clampTo(cr[i], hi);
    }
  } else {
    for (int x = 0; x < width; ++x) Y[x] = clampTo(yuvScale(y[x], depth, outDepth), hi);
    for (int i = 0; i < pairs; ++i) {
      U[i] = clampTo(yuvScale(cb[i], depth, outDepth), hi);
      V[i] = clampTo(yuvScale(cr[i], depth, outDepth), hi);
    }
  }
  // The packers read two lumas per pair, so the last one is repeated: width 5 sets Y[5] to Y[4].
  if (width & 1) Y[width] = Y[width - 1];
  const PackKernels& k = packKernels();
  if (format == fourcc("2vuy")) {
    k.uyvy(Y, U, V, pairs, d);
  } else if (format == fourcc("YU64")) {
    k.yu64(Y, U, V, pairs, d);
  } else {  // v210; a last partial group repeats the last pair
    const int groups = (width + 5) / 6;
    // Only complete groups go to the kernel, since it would read past the row for a partial one.
    // Width 8 has four pairs: one whole group, then a second in which pair 3 fills all three
    // places.
    const int whole = pairs / 3;
    k.v210(Y, U, V, whole, d);
    for (int g = whole; g < groups; ++g) {
      uint32_t v[12];
      for (int j = 0; j < 3; ++j) {
        const int pair = std::min(3 * g + j, pairs - 1);
        v[4 * j] = uint32_t(U[pair]);
        v[4 * j + 1] = uint32_t(Y[2 * pair]);
        v[4 * j + 2] = uint32_t(V[pair]);
        v[4 * j + 3] = uint32_t(Y[2 * pair + 1]);
      }
      for (int q = 0; q < 4; ++q)
        wr32(d + 16 * g + 4 * q, v[3 * q] | v[3 * q + 1] << 10 | v[3 * q + 2] << 20);
    }
  }
}

// Full-range 16-bit R, G, B, A into any output format but BYR2.
void writeRgb16(uint32_t format, uint8_t* d, int width, const int32_t* r, const int32_t* g,
                const int32_t* b, const int32_t* a, RowScratch& s) {
  // Taking the top byte undoes rgbTo16 exactly for values that began at 8 bits.
  if (format == fourcc("BGRA") || format == fourcc("BGRa")) {
    for (int x = 0; x < width; ++x) {
      d[4 * x] = uint8_t(b[x] >> 8);
      d[4 * x + 1] = uint8_t(g[x] >> 8);
      d[4 * x + 2] = uint8_t(r[x] >> 8);
      d[4 * x + 3] = uint8_t(a[x] >> 8);
    }
  } else if (format == fourcc("RG48")) {
    for (int x = 0; x < width; ++x) {
      wr16(d + 6 * x, uint32_t(r[x]));
      wr16(d + 6 * x + 2, uint32_t(g[x]));
      wr16(d + 6 * x + 4, uint32_t(b[x]));
    }
  } else if (format == fourcc("RG64")) {
    packKernels().rg64(r, g, b, a, width, d);
  } else if (format == fourcc("b64a")) {
    packKernels().b64a(r, g, b, a, width, d);
  } else if (format == fourcc("WP13") || format == fourcc("W13A")) {
    // Blue, green, red (, alpha) with white at 8191.
    const bool alpha = format == fourcc("W13A");
    const int step = alpha ? 8 : 6;
    // Scales with rounding to nearest instead of shifting: 65535 gives 8191 and 32768 gives 4096.
    // Values must already lie in 0 to 65535.
    auto to13 = [](int32_t v) { return uint32_t((int64_t(v) * 8191 + 32767) / 65535); };
    for (int x = 0; x < width; ++x) {
      uint8_t* p = d + step * x;
      wr16(p, to13(b[x]));
      wr16(p + 2, to13(g[x]));
      wr16(p + 4, to13(r[x]));
      if (alpha) wr16(p + 6, to13(a[x]));
    }
  } else if (format == fourcc("DPX0")) {
    for (int x = 0; x < width; ++x) {
      // Each channel keeps its top 10 bits, with red highest and the two lowest bits of the word
      // left zero. The word is stored high byte first, so white becomes FF FF FF FC.
      const uint32_t w = uint32_t(r[x] >> 6) << 22 | uint32_t(g[x] >> 6) << 12 |
                         uint32_t(b[x] >> 6) << 2;
      d[4 * x] = uint8_t(w >> 24);
      d[4 * x + 1] = uint8_t(w >> 16);
      d[4 * x + 2] = uint8_t(w >> 8);
      d[4 * x + 3] = uint8_t(w);
    }
  } else {  // 4:2:2 outputs: convert, then average each pair's chroma
    const int pairs = (width + 1) / 2;
    // In exportRows and writeRgba64Rows, `a` points into s.d, so the luma written here replaces
    // the alpha row. That costs nothing because 4:2:2 output carries no alpha, but r, g and b must
    // stay out of d, e and f.
    s.d.resize(size_t(width));
    s.e.resize(size_t(pairs));
    s.f.resize(size_t(pairs));
    int32_t* y = s.d.data();
    for (int i = 0; i < pairs; ++i) {
      int32_t cb0, cr0, cb1, cr1;
      rgb16ToYuv16(r[2 * i], g[2 * i], b[2 * i], y[2 * i], cb0, cr0);
      // A last lone pixel keeps its own chroma, with nothing to average against.
      if (2 * i + 1 < width) {
        rgb16ToYuv16(r[2 * i + 1], g[2 * i + 1], b[2 * i + 1], y[2 * i + 1], cb1, cr1);
        cb0 = (cb0 + cb1 + 1) >> 1;
        cr0 = (cr0 + cr1 + 1) >> 1;
      }
      s.e[size_t(i)] = cb0;
      s.f[size_t(i)] = cr0;
    }
    // The rows passed on live in s.d, s.e and s.f, the very buffers writeYuv422 fills, hence the
    // nested scratch.
    writeYuv422(format, d, width, y, s.e.data(), s.f.data(), 16, inner(s));
  }
}

}  // namespace

// ---- The scalar packing loops (PixelPackKernels.h) ----

void packUyvyScalar(const int32_t* y, const int32_t* cb, const int32_t* cr, int pairs,
                    uint8_t* d) {
  // The casts keep only the low byte, so the samples must already be in 0 to 255, and y must hold
  // 2 * pairs values. writeYuv422 sees to both.
  for (int i = 0; i < pairs; ++i) {
    uint8_t* p = d + 4 * i;
    p[0] = uint8_t(cb[i]);
    p[1] = uint8_t(y[2 * i]);
    p[2] = uint8_t(cr[i]);
    p[3] = uint8_t(y[2 * i + 1]);
  }
}

void packYu64Scalar(const int32_t* y, const int32_t* cb, const int32_t* cr, int pairs,
                    uint8_t* d) {
  for (int i = 0; i < pairs; ++i) {
    // On a little-endian host the lowest 16 bits land first in memory, giving the Y, Cr, Y, Cb
    // order that readYuv422 expects.
    const uint64_t v = uint64_t(uint16_t(y[2 * i])) | uint64_t(uint16_t(cr[i])) << 16 |
                       uint64_t(uint16_t(y[2 * i + 1])) << 32 | uint64_t(uint16_t(cb[i])) << 48;
    std::memcpy(d + 8 * i, &v, 8);
  }
}

void packV210Scalar(const int32_t* y, const int32_t* cb, const int32_t* cr, int groups,
                    uint8_t* d) {
  for (int g = 0; g < groups; ++g) {
    int32_t Y[6], U[3], V[3];
    // Clamping happens here because writeYuv422 passes its coded rows straight in when the width
    // is a multiple of six. An unclamped 1024 would set the lowest bit of the neighbouring sample,
    // and a negative value would flood all the bits above it.
    for (int i = 0; i < 6; ++i) Y[i] = clampTo(y[6 * g + i], 1023);
    for (int i = 0; i < 3; ++i) {
      U[i] = clampTo(cb[3 * g + i], 1023);
      V[i] = clampTo(cr[3 * g + i], 1023);
    }
    // The sequence Cb Y Cr Y runs on across the word boundaries, three samples to a word from the
    // low bits up, so each word starts at a different place in the pattern.
    const uint32_t w[4] = {
        uint32_t(U[0]) | uint32_t(Y[0]) << 10 | uint32_t(V[0]) << 20,
        uint32_t(Y[1]) | uint32_t(U[1]) << 10 | uint32_t(Y[2]) << 20,
        uint32_t(V[1]) | uint32_t(Y[3]) << 10 | uint32_t(U[2]) << 20,
        uint32_t(Y[4]) | uint32_t(V[2]) << 10 | uint32_t(Y[5]) << 20,
    };
    std::memcpy(d + 16 * g, w, 16);
  }
}

// Only the low 16 bits of each value are stored, so the inputs must be within 0 to 65535;
// packB64aScalar has the same need.
void packRg64Scalar(const int32_t* r, const int32_t* g, const int32_t* b, const int32_t* a,
                    int n, uint8_t* d) {
  for (int x = 0; x < n; ++x) {
    wr16(d + 8 * x, uint32_t(r[x]));
    wr16(d + 8 * x + 2, uint32_t(g[x]));
    wr16(d + 8 * x + 4, uint32_t(b[x]));
    wr16(d + 8 * x + 6, uint32_t(a[x]));
  }
}

void packB64aScalar(const int32_t* r, const int32_t* g, const int32_t* b, const int32_t* a,
                    int n, uint8_t* d) {
  for (int x = 0; x < n; ++x) {
    wr16be(d + 8 * x, uint32_t(a[x]));
    wr16be(d + 8 * x + 2, uint32_t(r[x]));
    wr16be(d + 8 * x + 4, uint32_t(g[x]));
    wr16be(d + 8 * x + 6, uint32_t(b[x]));
  }
}

// Entries are matched by position, and the three 4:2:2 packers share one signature, as do the two
// RGB ones. Swapping two of them would still compile and would write the wrong layout.
const PackKernels kScalarPack = {packUyvyScalar, packYu64Scalar, packV210Scalar, packRg64Scalar,
                                 packB64aScalar};

// ---- The scalar colour conversions (PixelConvertKernels.h) ----

// Pixel x of Y'CbCr rows at `depth` bits (4:2:2 chroma when `half`) as 16-bit RGB.
inline void rgb16At(const int32_t* y, const int32_t* cb, const int32_t* cr, int x, int pairs,
                    bool half, int depth, int32_t& r, int32_t& g, int32_t& b) {
  // Chroma is interpolated at the coded depth and only then scaled and clamped. The order shows in
  // the result: 10-bit neighbours 512 and 513 average to 513 and scale to 32832, while scaling
  // first would give 32800. A vector form has to keep the same order to match.
  auto to16 = [&](int32_t v) { return clampTo(yuvScale(v, depth, 16), 65535); };
  yuv16ToRgb16(to16(y[x]), to16(half ? chromaAt(cb, x, pairs) : cb[x]),
               to16(half ? chromaAt(cr, x, pairs) : cr[x]), r, g, b);
}

void yuvToRgb16Scalar(const int32_t* y, const int32_t* cb, const int32_t* cr, int n, bool half,
                      int depth, int32_t* r, int32_t* g, int32_t* b) {
  const int pairs = (n + 1) / 2;
  for (int x = 0; x < n; ++x) rgb16At(y, cb, cr, x, pairs, half, depth, r[x], g[x], b[x]);
}

void yuvToBgraScalar(const int32_t* y, const int32_t* cb, const int32_t* cr, int n, bool half,
                     int depth, uint8_t* d) {
  const int pairs = (n + 1) / 2;
  for (int x = 0; x < n; ++x) {
    int32_t r, g, b;
    rgb16At(y, cb, cr, x, pairs, half, depth, r, g, b);
    // Goes through 16 bits and keeps the top byte without rounding, as writeRgb16 does, so the
    // direct and the general route agree.
    d[4 * x] = uint8_t(b >> 8);
    d[4 * x + 1] = uint8_t(g >> 8);
    d[4 * x + 2] = uint8_t(r >> 8);
    d[4 * x + 3] = 0xFF;
  }
}

// Pixel x of the colour-transformed planes (Yr, Db, Dr, A or null) as 16-bit R, G, B, A.
inline void rgba16At(const int32_t* yr, const int32_t* db, const int32_t* dr, const int32_t* a,
                     int x, int depth, int32_t& R, int32_t& G, int32_t& B, int32_t& A) {
  const int32_t maxCoded = (1 << depth) - 1;
  // Undoes the forward transform at the end of importRows. There Yr is (R + 2G + B) >> 2, which
  // equals G + ((Db + Dr) >> 2) because the shift rounds down for negative sums too. With R 1, G
  // 5, B 2: Yr is 3, Db is -3, Dr is -4, and 3 - (-7 >> 2) = 3 + 2 = 5.
  const int32_t g = yr[x] - ((db[x] + dr[x]) >> 2);
  // Red and blue are rebuilt from the unclamped green, and each channel is clamped on its own
  // afterwards. Clamping green first would shift the other two whenever it is out of range.
  R = rgbTo16(clampTo(dr[x] + g, maxCoded), depth);
  G = rgbTo16(clampTo(g, maxCoded), depth);
  B = rgbTo16(clampTo(db[x] + g, maxCoded), depth);
  A = a ? rgbTo16(clampTo(a[x], maxCoded), depth) : 65535;
}

void rgbToBgraScalar(const int32_t* yr, const int32_t* db, const int32_t* dr, const int32_t* a,
                     int n, int depth, uint8_t* d) {
  for (int x = 0; x < n; ++x) {
    int32_t R, G, B, A;
    rgba16At(yr, db, dr, a, x, depth, R, G, B, A);
    d[4 * x] = uint8_t(B >> 8);
    d[4 * x + 1] = uint8_t(G >> 8);
    d[4 * x + 2] = uint8_t(R >> 8);
    d[4 * x + 3] = uint8_t(A >> 8);
  }
}

void rgbToRgb16Scalar(const int32_t* yr, const int32_t* db, const int32_t* dr, const int32_t* a,
                      int n, int depth, int32_t* r, int32_t* g, int32_t* b, int32_t* alpha) {
  for (int x = 0; x < n; ++x) rgba16At(yr, db, dr, a, x, depth, r[x], g[x], b[x], alpha[x]);
}

void bgraToYuvScalar(const uint8_t* s, int n, bool half, int depth, int32_t* y, int32_t* cb,
                     int32_t* cr) {
  // Y of pixel x, and its Cb and Cr at 16 bits.
  auto pixel = [&](int x, int32_t& u, int32_t& v) {
    const uint8_t* p = s + 4 * x;
    int32_t Y;
    // The 8-bit values are widened by replication, so 255 enters as 65535 and white reaches the
    // exact studio white. Luma is written to y as a side effect, while the chroma is handed back
    // at 16 bits for the caller to average or scale.
    rgb16ToYuv16(rgbTo16(p[2], 8), rgbTo16(p[1], 8), rgbTo16(p[0], 8), Y, u, v);
    y[x] = yuvScale(Y, 16, depth);
  };
  if (!half) {
    for (int x = 0; x < n; ++x) {
      int32_t u, v;
      pixel(x, u, v);
      cb[x] = yuvScale(u, 16, depth);
      cr[x] = yuvScale(v, 16, depth);
    }
    return;
  }
  // Chroma is averaged at 16 bits and reduced to `depth` afterwards, the same order as in the
  // general path of importRows.
  for (int i = 0; 2 * i < n; ++i) {
    int32_t u0, v0;
    pixel(2 * i, u0, v0);
    int32_t u1 = u0, v1 = v0;  // a last lone pixel pairs with itself
    if (2 * i + 1 < n) pixel(2 * i + 1, u1, v1);
    cb[i] = yuvScale((u0 + u1 + 1) >> 1, 16, depth);
    cr[i] = yuvScale((v0 + v1 + 1) >> 1, 16, depth);
  }
}

// The header's extern declaration gives this const table external linkage; without it the name
// would be local to this source. The order of the entries must follow the fields of
// ConvertKernels.
const ConvertKernels kScalarConvert = {yuvToBgraScalar, yuvToRgb16Scalar, rgbToBgraScalar,
                                       rgbToRgb16Scalar, bgraToYuvScalar};

const ConvertKernels& convertKernels() {
  return activeSimd() == Simd::Avx2 ? kAvx2Convert : kScalarConvert;
}

const PackKernels& packKernels() {
  // Only v210 has its own AVX2 loop; the other four entries reuse the SSE4.1 ones. The table is
  // built on the first call and kept.
  static const PackKernels avx2 = {kSse41Pack.uyvy, kSse41Pack.yu64, packV210Avx2,
                                   kSse41Pack.rg64, kSse41Pack.b64a};
  switch (activeSimd()) {
    case Simd::Avx2: return avx2;
    case Simd::Sse41: return kSse41Pack;
    default: return kScalarPack;
  }
}

// Returns a pointer into the static table, valid for the life of the program, or null for an
// unknown code. importRows, exportRows and writeYuv422 use the result unchecked, so their callers
// must pass a known format.
const PixelFormatInfo* findPixelFormat(uint32_t code) {
  for (const auto& f : kFormats)
    if (f.code == code) return &f;
  return nullptr;
}

size_t minRowBytes(uint32_t code, int width) {
  // Widths are rounded up to whole pairs or groups before multiplying. Width 7 takes 16 bytes as
  // 2vuy, 32 as v210 and 32 as YU64. An unknown code gives 0.
  const size_t w = size_t(width);
  switch (code) {
    case fourcc("2vuy"):
    case fourcc("YUY2"): return (w + 1) / 2 * 4;
    case fourcc("v210"): return (w + 5) / 6 * 16;
    case fourcc("YU64"): return (w + 1) / 2 * 8;
    case fourcc("BGRA"):
    case fourcc("BGRa"):
    case fourcc("DPX0"): return w * 4;
    case fourcc("b64a"):
    case fourcc("RG64"):
    case fourcc("W13A"): return w * 8;
    case fourcc("RG48"):
    case fourcc("WP13"): return w * 6;
    case fourcc("BYR4"):
    case fourcc("BYR2"): return w * 2;
    default: return 0;
  }
}

int codedDepth(uint32_t sourceFormat, int encodedFormat) {
  const PixelFormatInfo* f = findPixelFormat(sourceFormat);
  if (!f) return 0;
  // Bayer planes take the 16-bit samples unscaled, so this does not depend on the source's depth.
  // An unknown source has already returned 0.
  if (encodedFormat == kBayer) return 16;
  return f->depth;
}

void importRows(uint32_t format, const uint8_t* src, ptrdiff_t pitch, int width, int rows,
                int encodedFormat, int depth, PlaneRows& planes, RowScratch& s) {
  const PixelFormatInfo* f = findPixelFormat(format);
  const size_t w = size_t(width), pairs = (w + 1) / 2;
  // All buffers are sized before any pointer into them is taken, since a later growth would leave
  // those pointers dangling.
  for (auto* v : {&s.a, &s.b, &s.c, &s.d, &s.e, &s.f}) v->resize(w + 2);
  if (f->family == Family::Bayer) {
    // Mosaic rows G R / B G become four quarter planes.
    const int half = width / 2;
    // For Bayer sources `rows` counts plane rows, each made from two mosaic rows: j = 3 reads
    // source rows 6 and 7. `pitch` is in bytes, while the plane strides count samples.
    for (int j = 0; j < rows; ++j) {
      const uint8_t* r0 = src + ptrdiff_t(2 * j) * pitch;
      const uint8_t* r1 = r0 + pitch;
      int32_t* p0 = planes.data[0] + size_t(j) * size_t(planes.stride[0]);
      int32_t* p1 = planes.data[1] + size_t(j) * size_t(planes.stride[1]);
      int32_t* p2 = planes.data[2] + size_t(j) * size_t(planes.stride[2]);
      int32_t* p3 = planes.data[3] + size_t(j) * size_t(planes.stride[3]);
      // Planes 0 and 3 receive the two greens, plane 1 red and plane 2 blue; rgb16Row and the BYR2
      // export rely on this order. An odd last column is left out.
      for (int x = 0; x < half; ++x) {
        p0[x] = rd16(r0 + 4 * x);
        p1[x] = rd16(r0 + 4 * x + 2);
        p2[x] = rd16(r1 + 4 * x);
        p3[x] = rd16(r1 + 4 * x + 2);
      }
    }
    return;
  }
  for (int row = 0; row < rows; ++row) {
    const uint8_t* line = src + ptrdiff_t(row) * pitch;
    int32_t* p0 = planes.data[0] + size_t(row) * size_t(planes.stride[0]);
    int32_t* p1 = planes.data[1] + size_t(row) * size_t(planes.stride[1]);
    int32_t* p2 = planes.data[2] + size_t(row) * size_t(planes.stride[2]);
    int32_t* p3 = encodedFormat == kRGBA4444
                      ? planes.data[3] + size_t(row) * size_t(planes.stride[3])
                      : nullptr;
    int32_t *r = s.a.data(), *g = s.b.data(), *b = s.c.data(), *a = s.d.data();
    if (f->family == Family::YCbCr422) {
      // The luma and chroma rows share the buffers that r, g and b name, so only one set of names
      // is meaningful at a time.
      int32_t *y = s.a.data(), *cb = s.b.data(), *cr = s.c.data();
      readYuv422(format, line, width, y, cb, cr);
      if (encodedFormat == kYCbCr422) {
        for (size_t x = 0; x < w; ++x) p0[x] = yuvScale(y[x], f->depth, depth);
        for (size_t i = 0; i < pairs; ++i) {
          p1[i] = yuvScale(cb[i], f->depth, depth);
          p2[i] = yuvScale(cr[i], f->depth, depth);
        }
        continue;
      }
      // Upsampling goes into e and f, because cb and cr sit in buffers that the RGB conversion
      // below overwrites.
      upsampleChroma(cb, width, s.e.data());
      upsampleChroma(cr, width, s.f.data());
      if (encodedFormat == kYCbCr444) {
        for (size_t x = 0; x < w; ++x) {
          p0[x] = yuvScale(y[x], f->depth, depth);
          p1[x] = yuvScale(s.e[x], f->depth, depth);
          p2[x] = yuvScale(s.f[x], f->depth, depth);
        }
        continue;
      }
      // To RGB at the coded depth.
      for (size_t x = 0; x < w; ++x) {
        int32_t R, G, B;
        yuv16ToRgb16(yuvScale(y[x], f->depth, 16), yuvScale(s.e[x], f->depth, 16),
                     yuvScale(s.f[x], f->depth, 16), R, G, B);
        s.d[x] = 65535;
        // s.a is also the luma row being read. That works because y[x] was consumed just above and
        // no later pixel looks back at it.
        s.a[x] = R >> (16 - depth);
        s.b[x] = G >> (16 - depth);
        s.c[x] = B >> (16 - depth);
      }
      a = s.d.data();
    } else {
      const bool yuv = encodedFormat == kYCbCr422 || encodedFormat == kYCbCr444;
      // This shortcut writes the planes directly from the packed line and ignores its alpha.
      if (yuv && (format == fourcc("BGRA") || format == fourcc("BGRa"))) {
        convertKernels().bgraToYuv(line, width, encodedFormat == kYCbCr422, depth, p0, p1, p2);
        continue;
      }
      readRgba(format, line, width, r, g, b, a);
      if (yuv) {
        for (size_t x = 0; x < w; ++x) {
          int32_t Y, U, V;
          rgb16ToYuv16(rgbTo16(r[x], f->depth), rgbTo16(g[x], f->depth), rgbTo16(b[x], f->depth),
                       Y, U, V);
          p0[x] = yuvScale(Y, 16, depth);
          // Full-width chroma is kept at 16 bits first, so that the 4:2:2 branch can average pairs
          // before the depth is reduced.
          s.e[x] = U;
          s.f[x] = V;
        }
        if (encodedFormat == kYCbCr444) {
          for (size_t x = 0; x < w; ++x) {
            p1[x] = yuvScale(s.e[x], 16, depth);
            p2[x] = yuvScale(s.f[x], 16, depth);
          }
        } else {
          for (size_t i = 0; i < pairs; ++i) {
            // With an odd width the last pixel is averaged with itself: for width 5 and i = 2, x1
            // is min(5, 4) = 4.
            const size_t x1 = std::min(2 * i + 1, w - 1);
            p1[i] = yuvScale((s.e[2 * i] + s.e[x1] + 1) >> 1, 16, depth);
            p2[i] = yuvScale((s.f[2 * i] + s.f[x1] + 1) >> 1, 16, depth);
          }
        }
        continue;
      }
      // Equal depths leave the samples untouched. Otherwise they go up to 16 bits and are cut
      // back, so full scale is kept: 255 at 8 bits becomes 65535 and then 4095 at 12 bits.
      if (depth != f->depth)
        for (size_t x = 0; x < w; ++x) {
          r[x] = rgbTo16(r[x], f->depth) >> (16 - depth);
          g[x] = rgbTo16(g[x], f->depth) >> (16 - depth);
          b[x] = rgbTo16(b[x], f->depth) >> (16 - depth);
          a[x] = rgbTo16(a[x], f->depth) >> (16 - depth);
        }
    }
    // Reversible colour transform.
    for (size_t x = 0; x < w; ++x) {
      // The first plane stays within the range of the samples, as the weights add up to four. The
      // two differences are signed and need one bit more. rgba16At recovers r, g and b exactly
      // from the three.
      p0[x] = (r[x] + 2 * g[x] + b[x]) >> 2;
      p1[x] = b[x] - g[x];
      p2[x] = r[x] - g[x];
    }
    if (p3)
      for (size_t x = 0; x < w; ++x) p3[x] = a[x];
  }
}

namespace {

// Row `row` of the planes as 16-bit R, G, B, A values into r, g, b, a (Bayer planes averaged
// into RGB, doubled when `bayerDouble`).
void rgb16Row(const PlaneRows& planes, int encodedFormat, int depth, int width, int row,
              bool bayerDouble, int32_t* r, int32_t* g, int32_t* b, int32_t* a) {
  const size_t w = size_t(width);
  // When doubling, two output rows share one plane row: rows 0 and 1 both read plane row 0.
  const int prow = encodedFormat == kBayer && bayerDouble ? row / 2 : row;
  // Absent planes stay null, which is how the RGB conversion learns that there is no alpha and
  // fills in 65535.
  const int32_t* p[4] = {};
  for (int i = 0; i < 4; ++i)
    if (planes.data[i]) p[i] = planes.data[i] + size_t(prow) * size_t(planes.stride[i]);
  if (encodedFormat == kYCbCr422 || encodedFormat == kYCbCr444) {
    convertKernels().yuvToRgb16(p[0], p[1], p[2], width, encodedFormat == kYCbCr422, depth, r, g,
                                b);
    std::fill_n(a, w, 65535);
  } else if (encodedFormat == kBayer) {
    for (size_t x = 0; x < w; ++x) {
      // Each plane sample covers two output pixels across when doubling, and one otherwise.
      const size_t q = bayerDouble ? x / 2 : x;
      r[x] = clampTo(p[1][q], 65535);
      g[x] = clampTo((p[0][q] + p[3][q] + 1) >> 1, 65535);
      b[x] = clampTo(p[2][q], 65535);
      a[x] = 65535;
    }
  } else {
    convertKernels().rgbToRgb16(p[0], p[1], p[2], p[3], width, depth, r, g, b, a);
  }
}

}  // namespace

void exportRows(uint32_t format, const PlaneRows& planes, int encodedFormat, int depth, int width,
                int rows, uint8_t* dst, ptrdiff_t pitch, RowScratch& s, bool bayerDouble) {
  const PixelFormatInfo* f = findPixelFormat(format);
  const size_t w = size_t(width), pairs = (w + 1) / 2;
  for (auto* v : {&s.a, &s.b, &s.c, &s.d, &s.e, &s.f}) v->resize(w + 2);
  for (int row = 0; row < rows; ++row) {
    uint8_t* out = dst + ptrdiff_t(row) * pitch;
    const int prow = encodedFormat == kBayer && bayerDouble ? row / 2 : row;
    const int32_t* p[4] = {};
    for (int i = 0; i < 4; ++i)
      if (planes.data[i]) p[i] = planes.data[i] + size_t(prow) * size_t(planes.stride[i]);
    int32_t *r = s.a.data(), *g = s.b.data(), *b = s.c.data(), *a = s.d.data();
    if (encodedFormat == kYCbCr422 || encodedFormat == kYCbCr444) {
      if (f->family == Family::YCbCr422) {
        if (encodedFormat == kYCbCr422) {
          writeYuv422(format, out, width, p[0], p[1], p[2], depth, inner(s));
        } else {
          // 4:2:2 chroma stands on the even pixels: take those samples.
          for (size_t i = 0; i < pairs; ++i) {
            // With an odd width the last index is 2 * (pairs - 1) = width - 1, which is still
            // inside the full-width row.
            s.e[i] = p[1][2 * i];
            s.f[i] = p[2][2 * i];
          }
          // s.e and s.f are the inputs here, so writeYuv422 has to work in the nested scratch.
          writeYuv422(format, out, width, p[0], s.e.data(), s.f.data(), depth, inner(s));
        }
        continue;
      }
      if (format == fourcc("BGRA") || format == fourcc("BGRa")) {
        convertKernels().yuvToBgra(p[0], p[1], p[2], width, encodedFormat == kYCbCr422, depth,
                                   out);
        continue;
      }
    } else if (encodedFormat == kBayer) {
      if (format == fourcc("BYR2")) {
        // Back into the mosaic, one source row of the pair per output row.
        const int32_t* first = (row & 1) ? p[2] : p[0];
        // Even output rows alternate planes 0 and 1, odd ones planes 2 and 3, reversing the split
        // in importRows. Both output rows of a pair use the same plane row only when `bayerDouble`
        // is set, as prow is otherwise the output row itself.
        const int32_t* second = (row & 1) ? p[3] : p[1];
        for (size_t x = 0; x < w; ++x)
          wr16(out + 2 * x, uint32_t(clampTo((x & 1) ? second[x / 2] : first[x / 2], 65535)));
        continue;
      }
    } else if (format == fourcc("BGRA") || format == fourcc("BGRa")) {
      convertKernels().rgbToBgra(p[0], p[1], p[2], p[3], width, depth, out);
      continue;
    }
    // What is left has no direct route, such as Bayer to 4:2:2 or RGB planes to a 16-bit layout,
    // and goes through 16-bit RGB.
    rgb16Row(planes, encodedFormat, depth, width, row, bayerDouble, r, g, b, a);
    writeRgb16(format, out, width, r, g, b, a, s);
  }
}

void exportRgb16Rows(const PlaneRows& planes, int encodedFormat, int depth, int width, int rows,
                     int firstRow, RowScratch& s, bool bayerDouble, const Rgb16RowSink& sink) {
  // The sink receives pointers into these buffers, and the next row overwrites them, so it must
  // use or copy the values before it returns.
  for (auto* v : {&s.a, &s.b, &s.c, &s.d}) v->resize(size_t(width) + 2);
  int32_t *r = s.a.data(), *g = s.b.data(), *b = s.c.data(), *a = s.d.data();
  for (int row = 0; row < rows; ++row) {
    rgb16Row(planes, encodedFormat, depth, width, row, bayerDouble, r, g, b, a);
    // `firstRow` changes only the number reported to the sink; the planes are read from their own
    // row 0.
    sink(firstRow + row, r, g, b, a);
  }
}

void writeRgba64Rows(uint32_t format, const uint16_t* src, ptrdiff_t srcPitch, int width, int rows,
                     uint8_t* dst, ptrdiff_t pitch, RowScratch& s) {
  const size_t w = size_t(width);
  const bool bgra = format == fourcc("BGRA") || format == fourcc("BGRa");
  // The 8-bit route writes straight to the destination and needs no scratch.
  if (!bgra)
    for (auto* v : {&s.a, &s.b, &s.c, &s.d}) v->resize(w + 2);
  for (int row = 0; row < rows; ++row) {
    // `srcPitch` counts bytes, not 16-bit values, so the step is taken on a byte pointer.
    const uint16_t* p = reinterpret_cast<const uint16_t*>(
        reinterpret_cast<const uint8_t*>(src) + ptrdiff_t(row) * srcPitch);
    uint8_t* d = dst + ptrdiff_t(row) * pitch;
    if (bgra) {
      // The top byte of each value, blue and red swapped.
      for (size_t x = 0; x < w; ++x) {
        d[4 * x] = uint8_t(p[4 * x + 2] >> 8);
        d[4 * x + 1] = uint8_t(p[4 * x + 1] >> 8);
        d[4 * x + 2] = uint8_t(p[4 * x] >> 8);
        d[4 * x + 3] = uint8_t(p[4 * x + 3] >> 8);
      }
      continue;
    }
    // The rows are filled again for each line because writeRgb16 may reuse the alpha buffer for
    // luma when the output is 4:2:2.
    int32_t *r = s.a.data(), *g = s.b.data(), *b = s.c.data(), *a = s.d.data();
    for (size_t x = 0; x < w; ++x) {
      r[x] = p[4 * x];
      g[x] = p[4 * x + 1];
      b[x] = p[4 * x + 2];
      a[x] = p[4 * x + 3];
    }
    writeRgb16(format, d, width, r, g, b, a, s);
  }
}

}  // namespace qbhd
