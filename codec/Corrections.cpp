// The clip corrections' pass over a picture: the colour functions worked out in doubles (for the
// look export's table and the checks), the colour steps in scalar and vector forms, sharpening and
// the geometry steps, run one after another over a whole picture cut into bands; and picture
// memory. The fused stage that runs them with the decode is in CorrectionStage.cpp.

#include "codec/Corrections.h"

#include "codec/CorrectionKernels.h"
#include "codec/CorrectionPass.h"
#include "codec/ThreadPool.h"
#include "codec/Wavelet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <sys/mman.h>

#include <emmintrin.h>

namespace qbhd {
namespace {

double clip01(double v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

// ---- colour functions ----

struct ColourFns {
  // Per-channel segments between the cross-channel steps: before the matrix, before the
  // saturation, after it.
  std::vector<std::function<double(int, double)>> seg[3];
  bool matrix = false, saturation = false;
};

ColourFns colourFunctions(const Corrections& c) {
  ColourFns f;
  const bool curves = c.curves;
  const Curve enc = c.encode, dec = c.decode, prim = c.primaries;
  if (curves) f.seg[0].push_back([enc](int, double v) { return enc.toLinear(v); });
  if (c.whiteBalance) {
    const std::array<double, 3> wb{c.wb[0], c.wb[1], c.wb[2]};
    f.seg[0].push_back([wb](int ch, double v) { return v * wb[size_t(ch)]; });
  }
  f.matrix = c.matrix;
  const bool primSpace = curves && (c.gains || c.tone) && !(prim == Curve{});
  if (primSpace) f.seg[1].push_back([prim](int, double v) { return prim.fromLinear(v); });
  if (c.tone && c.exposure != 1) {
    const double e = c.exposure;
    f.seg[1].push_back([e](int, double v) { return v * e; });
  }
  if (c.gains) {
    const std::array<double, 3> g{c.gain[0], c.gain[1], c.gain[2]};
    const std::array<double, 3> l{c.lift[0], c.lift[1], c.lift[2]};
    const std::array<double, 3> y{c.gamma[0], c.gamma[1], c.gamma[2]};
    f.seg[1].push_back([g](int ch, double v) { return v * g[size_t(ch)]; });
    f.seg[1].push_back([l](int ch, double v) { return v + l[size_t(ch)] * (1 - v); });
    f.seg[1].push_back([y](int ch, double v) { return std::pow(v, 1 / y[size_t(ch)]); });
  }
  if (c.tone && c.contrast != 1) {
    const double k = c.contrast;
    f.seg[1].push_back([k](int, double v) { return (v - 0.5) * k + 0.5; });
  }
  f.saturation = c.tone && c.saturation != 1;
  if (c.tone && c.highlight < 1) {
    const double h = c.highlight;
    f.seg[2].push_back([h](int, double v) { return std::min(v, h); });
  }
  if (primSpace) f.seg[2].push_back([prim](int, double v) { return prim.toLinear(v); });
  if (curves) f.seg[2].push_back([dec](int, double v) { return dec.fromLinear(v); });
  return f;
}

// Every step's result is held to 0..1, as a chain of filters on stored pictures would.
double runSegment(const std::vector<std::function<double(int, double)>>& seg, int ch, double v) {
  for (const auto& fn : seg) v = clip01(fn(ch, v));
  return v;
}

void applyMatrix(const double* m, double* rgb) {
  const double r = rgb[0], g = rgb[1], b = rgb[2];
  rgb[0] = clip01(m[0] * r + m[1] * g + m[2] * b + m[3]);
  rgb[1] = clip01(m[4] * r + m[5] * g + m[6] * b + m[7]);
  rgb[2] = clip01(m[8] * r + m[9] * g + m[10] * b + m[11]);
}

void applySaturation(double s, double* rgb) {
  const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
  for (int i = 0; i < 3; ++i) rgb[i] = clip01(y + (rgb[i] - y) * s);
}

void applyLook(const LookTable& t, double* rgb) {
  const int n = t.n;
  double f[3];
  int i0[3];
  for (int c = 0; c < 3; ++c) {
    const double x = clip01(rgb[c]) * (n - 1);
    i0[c] = std::min(int(x), n - 2);
    f[c] = x - i0[c];
  }
  double out[3] = {};
  for (int corner = 0; corner < 8; ++corner) {
    const int dr = corner & 1, dg = (corner >> 1) & 1, db = corner >> 2;
    const double w = (dr ? f[0] : 1 - f[0]) * (dg ? f[1] : 1 - f[1]) * (db ? f[2] : 1 - f[2]);
    if (w == 0) continue;
    const size_t idx = (size_t(i0[2] + db) * size_t(n) + size_t(i0[1] + dg)) * size_t(n) +
                       size_t(i0[0] + dr);
    for (int c = 0; c < 3; ++c) out[c] += w * t.rgb[idx * 3 + size_t(c)];
  }
  for (int c = 0; c < 3; ++c) rgb[c] = clip01(out[c]);
}

}  // namespace

// ---- the pass ----

std::vector<float> colourTable(const Corrections& c, int n) {
  const ColourFns f = colourFunctions(c);
  std::vector<float> out(size_t(n) * size_t(n) * size_t(n) * 3);
  size_t o = 0;
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        double rgb[3] = {double(r) / (n - 1), double(g) / (n - 1), double(b) / (n - 1)};
        for (int ch = 0; ch < 3; ++ch) rgb[ch] = runSegment(f.seg[0], ch, rgb[ch]);
        if (f.matrix) applyMatrix(c.colm, rgb);
        for (int ch = 0; ch < 3; ++ch) rgb[ch] = runSegment(f.seg[1], ch, rgb[ch]);
        if (f.saturation) applySaturation(c.saturation, rgb);
        for (int ch = 0; ch < 3; ++ch) rgb[ch] = runSegment(f.seg[2], ch, rgb[ch]);
        if (c.look) applyLook(*c.look, rgb);
        for (double v : rgb) out[o++] = float(v);
      }
  return out;
}

namespace {

float clipf(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }
uint16_t to16f(float v) { return uint16_t(clipf(v) * 65535.0f + 0.5f); }

void applyLookF(const LookTable& t, float* rgb) {
  const int n = t.n;
  float f[3];
  int i0[3];
  for (int c = 0; c < 3; ++c) {
    const float x = clipf(rgb[c]) * float(n - 1);
    i0[c] = std::min(int(x), n - 2);
    f[c] = x - float(i0[c]);
  }
  const size_t sg = size_t(n) * 3, sb = size_t(n) * size_t(n) * 3;
  const float* base = t.rgb.data() + size_t(i0[2]) * sb + size_t(i0[1]) * sg + size_t(i0[0]) * 3;
  for (int c = 0; c < 3; ++c) {
    const float* q = base + c;
    const float c00 = q[0] + f[0] * (q[3] - q[0]);
    const float c10 = q[sg] + f[0] * (q[sg + 3] - q[sg]);
    const float c01 = q[sb] + f[0] * (q[sb + 3] - q[sb]);
    const float c11 = q[sb + sg] + f[0] * (q[sb + sg + 3] - q[sb + sg]);
    const float c0 = c00 + f[1] * (c10 - c00), c1 = c01 + f[1] * (c11 - c01);
    rgb[c] = clipf(c0 + f[2] * (c1 - c0));
  }
}

// A pixel's four values times (k, k, k, 1), rounded and held to 16 bits.
inline void store16(__m128 v, float k, uint16_t* out) {
  v = _mm_mul_ps(v, _mm_setr_ps(k, k, k, 1));
  v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(65535.0f));
  __m128i i = _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
  // Unsigned 16-bit packing in SSE2: shift into the signed range and back.
  i = _mm_sub_epi32(i, _mm_set1_epi32(32768));
  const __m128i p = _mm_xor_si128(_mm_packs_epi32(i, i), _mm_set1_epi16(-32768));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), p);
}

inline __m128 load16(const uint16_t* p) {
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128()));
}

inline void scalePixel(const uint16_t* in, float k, uint16_t* out) {
  if (k == 1) std::memcpy(out, in, 8);
  else store16(load16(in), k, out);
}

// Bilinear read of a 16-bit RGBA picture at (sx, sy), colour times k; black beyond half a
// pixel past its edge.
inline void sampleScaled(const uint16_t* src, ptrdiff_t pp, int w, int h, float sx, float sy,
                         float k, uint16_t* out) {
  if (!(sx > -0.5f && sy > -0.5f && sx < float(w) - 0.5f && sy < float(h) - 0.5f)) {
    out[0] = out[1] = out[2] = 0;
    out[3] = 65535;
    return;
  }
  const float cx = std::clamp(sx, 0.0f, float(w - 1)), cy = std::clamp(sy, 0.0f, float(h - 1));
  const int x0 = std::min(int(cx), std::max(w - 2, 0)), y0 = std::min(int(cy), std::max(h - 2, 0));
  const int dx = x0 + 1 < w ? 4 : 0;
  const ptrdiff_t dy = y0 + 1 < h ? pp : 0;
  const __m128 fx = _mm_set1_ps(cx - float(x0)), fy = _mm_set1_ps(cy - float(y0));
  const uint16_t* p = src + ptrdiff_t(y0) * pp + x0 * 4;
  const __m128 a = load16(p), b = load16(p + dx), c = load16(p + dy), d = load16(p + dy + dx);
  const __m128 top = _mm_add_ps(a, _mm_mul_ps(fx, _mm_sub_ps(b, a)));
  const __m128 bottom = _mm_add_ps(c, _mm_mul_ps(fx, _mm_sub_ps(d, c)));
  store16(_mm_add_ps(top, _mm_mul_ps(fy, _mm_sub_ps(bottom, top))), k, out);
}

// The vignette's gain along a row: 1 + g t, t rising smoothly from 0 at radius `start` to 1 at
// `end` (a step at `start` when end <= start), never below 0; four pixels at a time.
void vignetteRow(const float* across, float dy2, int width, float start, float end, float g,
                 float* gain) {
  const __m128 s = _mm_set1_ps(start), d2 = _mm_set1_ps(dy2), one = _mm_set1_ps(1.0f);
  const __m128 zero = _mm_setzero_ps(), gv = _mm_set1_ps(g);
  const bool step = end <= start;
  const __m128 inv = _mm_set1_ps(step ? 0.0f : 1.0f / (end - start));
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128 r = _mm_sqrt_ps(_mm_add_ps(_mm_loadu_ps(across + x), d2));
    __m128 t;
    if (step) {
      t = _mm_and_ps(_mm_cmpge_ps(r, s), one);
    } else {
      t = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_sub_ps(r, s), inv), zero), one);
      t = _mm_mul_ps(_mm_mul_ps(t, t), _mm_sub_ps(_mm_set1_ps(3.0f), _mm_add_ps(t, t)));
    }
    _mm_storeu_ps(gain + x, _mm_max_ps(zero, _mm_add_ps(one, _mm_mul_ps(gv, t))));
  }
  for (; x < width; ++x) {
    const float r = std::sqrt(across[x] + dy2);
    float t;
    if (step) {
      t = r >= start ? 1.0f : 0.0f;
    } else {
      t = std::clamp((r - start) / (end - start), 0.0f, 1.0f);
      t = t * t * (3 - 2 * t);
    }
    gain[x] = std::max(0.0f, 1 + g * t);
  }
}

}  // namespace

// The vector forms need AVX2 with FMA, and run unless a narrower form is forced.
bool vectorForm() {
  static const bool fma = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
  }();
  return fma && activeSimd() == Simd::Avx2;
}

// The per-channel colour steps and the resample sixteen values a step where the processor and
// the system have AVX-512 (with its byte, word and vector-length parts, as every such processor
// but the first accelerators has).
bool wideForm() {
  static const bool avx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
  }();
  return avx512 && !simdForced();
}

namespace {

// The per-channel steps as the kernels run them (CorrectionKernels.h), in the order of
// `colourFunctions`; a step that changes nothing is left out.
struct ColourOps {
  std::vector<ColourOp> seg[3][3];  // [segment][channel]
};

void addCurve(ColourOps& o, int s, const Curve& curve, bool toLinear) {
  ColourOp op{ColourOp::kMulAdd};
  switch (curve.kind) {
    case 1:
      op = toLinear ? ColourOp{ColourOp::kLogTo, float(curve.p), float(std::log2(curve.p)),
                               float(1 / (curve.p - 1))}
                    : ColourOp{ColourOp::kLogFrom, float(curve.p), float(curve.p - 1),
                               float(1 / std::log2(curve.p))};
      break;
    case 2:
      if (curve.p == 1) return;
      op = ColourOp{ColourOp::kPow, float(toLinear ? curve.p : 1 / curve.p)};
      break;
    case 5: op = ColourOp{toLinear ? ColourOp::kBt709To : ColourOp::kBt709From}; break;
    case 7: op = ColourOp{toLinear ? ColourOp::kSrgbTo : ColourOp::kSrgbFrom}; break;
    default: return;  // linear
  }
  for (auto& ch : o.seg[s]) ch.push_back(op);
}

ColourOps colourOps(const Corrections& c) {
  ColourOps o;
  auto mulAdd = [&](int s, int ch, double a, double b) {
    if (a != 1 || b != 0) o.seg[s][ch].push_back({ColourOp::kMulAdd, float(a), float(b)});
  };
  if (c.curves) addCurve(o, 0, c.encode, true);
  if (c.whiteBalance)
    for (int ch = 0; ch < 3; ++ch) mulAdd(0, ch, c.wb[ch], 0);
  const bool primSpace = c.curves && (c.gains || c.tone) && !(c.primaries == Curve{});
  if (primSpace) addCurve(o, 1, c.primaries, false);
  if (c.tone)
    for (int ch = 0; ch < 3; ++ch) mulAdd(1, ch, c.exposure, 0);
  if (c.gains)
    for (int ch = 0; ch < 3; ++ch) {
      mulAdd(1, ch, c.gain[ch], 0);
      mulAdd(1, ch, 1 - c.lift[ch], c.lift[ch]);  // v + l (1 - v)
      if (c.gamma[ch] != 1) o.seg[1][ch].push_back({ColourOp::kPow, float(1 / c.gamma[ch])});
    }
  if (c.tone)
    for (int ch = 0; ch < 3; ++ch) mulAdd(1, ch, c.contrast, 0.5 * (1 - c.contrast));
  if (c.tone && c.highlight < 1)
    for (auto& ch : o.seg[2]) ch.push_back({ColourOp::kMin, float(c.highlight)});
  if (primSpace) addCurve(o, 2, c.primaries, true);
  if (c.curves) addCurve(o, 2, c.decode, false);
  return o;
}

}  // namespace

float applyColourOp(const ColourOp& op, float v) {
  auto pow = [](float x, float p) { return x < 1.17549435e-38f ? 0.0f : std::pow(x, p); };
  switch (op.kind) {
    case ColourOp::kMulAdd: v = v * op.a + op.b; break;
    case ColourOp::kMin: v = std::min(v, op.a); break;
    case ColourOp::kPow: v = pow(v, op.a); break;
    case ColourOp::kLogTo: v = (std::exp2(v * op.b) - 1) * op.c; break;
    case ColourOp::kLogFrom: v = std::log2(1 + op.b * v) * op.c; break;
    case ColourOp::kBt709To: v = v < 0.081f ? v / 4.5f : pow((v + 0.099f) / 1.099f, 1 / 0.45f); break;
    case ColourOp::kBt709From: v = v < 0.018f ? 4.5f * v : 1.099f * pow(v, 0.45f) - 0.099f; break;
    case ColourOp::kSrgbTo:
      v = v <= 0.04045f ? v / 12.92f : pow((v + 0.055f) / 1.055f, 2.4f);
      break;
    case ColourOp::kSrgbFrom:
      v = v <= 0.0031308f ? 12.92f * v : 1.055f * pow(v, 1 / 2.4f) - 0.055f;
      break;
  }
  return clipf(v);
}

std::vector<float> padLook(const std::vector<float>& rgb) {
  // The vector form reads each entry as four floats: R, G, B and a pad.
  const size_t entries = rgb.size() / 3;
  std::vector<float> padded(entries * 4, 0.0f);
  for (size_t i = 0; i < entries; ++i) std::copy_n(rgb.data() + i * 3, 3, padded.data() + i * 4);
  return padded;
}

struct CorrectionScratch::Colour {
  ColourOps ops;
  float m[12] = {};
  ColourRow row{};
  bool vector = false;
};

CorrectionScratch::CorrectionScratch() = default;
CorrectionScratch::~CorrectionScratch() = default;

bool prepareColour(const Corrections& c, CorrectionScratch& scratch) {
  const bool colourSteps = (c.curves && !(c.encode == c.decode)) || c.whiteBalance || c.matrix ||
                           c.gains || c.tone || c.look;
  if (!colourSteps) return false;
  if (!scratch.colour) scratch.colour = std::make_shared<CorrectionScratch::Colour>();
  CorrectionScratch::Colour& t = *scratch.colour;
  t.ops = colourOps(c);
  for (int i = 0; i < 12; ++i) t.m[i] = float(c.colm[i]);
  ColourRow& row = t.row;
  for (int s = 0; s < 3; ++s)
    for (int ch = 0; ch < 3; ++ch) {
      row.ops[s][ch] = t.ops.seg[s][ch].data();
      row.count[s][ch] = int(t.ops.seg[s][ch].size());
    }
  row.m = c.matrix ? t.m : nullptr;
  row.saturate = c.tone && c.saturation != 1;
  row.saturation = float(c.saturation);
  const LookTable* look = c.look.get();
  if (look && look->padded.empty() && scratch.lookFor != c.look) {
    scratch.lookPadded = padLook(look->rgb);
    scratch.lookFor = c.look;  // held, so that its address is not reused
  }
  row.look = !look                  ? nullptr
             : look->padded.empty() ? scratch.lookPadded.data()
                                    : look->padded.data();
  row.lookN = look ? look->n : 0;
  t.vector = vectorForm();
  row.wide = t.vector && wideForm();
  return true;
}

void colourPixels(const Corrections& c, const CorrectionScratch::Colour& col, const int32_t* r,
                  const int32_t* g, const int32_t* b, const int32_t* a, int n, uint16_t* out,
                  uint8_t* bgra) {
  if (col.vector) return colourRowAvx2(col.row, r, g, b, a, n, out, bgra);
  const ColourRow& row = col.row;
  const float* m = row.m;
  const float sat = row.saturation;
  const LookTable* look = c.look.get();
  auto segment = [&](int s, float* rgb) {
    for (int ch = 0; ch < 3; ++ch)
      for (int o = 0; o < row.count[s][ch]; ++o) rgb[ch] = applyColourOp(row.ops[s][ch][o], rgb[ch]);
  };
  uint16_t* p = out;
  for (int x = 0; x < n; ++x, p += 4) {
    float rgb[3] = {float(r[x]) / 65535.0f, float(g[x]) / 65535.0f, float(b[x]) / 65535.0f};
    segment(0, rgb);
    if (m) {
      const float R = rgb[0], G = rgb[1], B = rgb[2];
      for (int ch = 0; ch < 3; ++ch)
        rgb[ch] = clipf(m[4 * ch] * R + m[4 * ch + 1] * G + m[4 * ch + 2] * B + m[4 * ch + 3]);
    }
    segment(1, rgb);
    if (row.saturate) {
      const float l = 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
      for (int ch = 0; ch < 3; ++ch) rgb[ch] = clipf(l + (rgb[ch] - l) * sat);
    }
    segment(2, rgb);
    if (look) applyLookF(*look, rgb);
    if (bgra) {
      uint8_t* d = bgra + 4 * x;
      d[0] = uint8_t(to16f(rgb[2]) >> 8);
      d[1] = uint8_t(to16f(rgb[1]) >> 8);
      d[2] = uint8_t(to16f(rgb[0]) >> 8);
      d[3] = uint8_t(a[x] >> 8);
      continue;
    }
    p[0] = to16f(rgb[0]);
    p[1] = to16f(rgb[1]);
    p[2] = to16f(rgb[2]);
    p[3] = uint16_t(a[x]);
  }
}

void interleave(const int32_t* r, const int32_t* g, const int32_t* b, const int32_t* a, int n,
                uint16_t* out) {
  for (int x = 0; x < n; ++x) {
    out[4 * x] = uint16_t(r[x]);
    out[4 * x + 1] = uint16_t(g[x]);
    out[4 * x + 2] = uint16_t(b[x]);
    out[4 * x + 3] = uint16_t(a[x]);
  }
}

void sharpenRow(const uint16_t* up, const uint16_t* mid, const uint16_t* down, int width,
                float amount, float* cs, uint16_t* out) {
  const int n = width * 4;
  // Between the edge pixels two at a time in the vector form; the rest below.
  int from = 4;
  if (vectorForm()) {
    if (wideForm()) from = sharpenRowAvx512(up, mid, down, from, n, amount, out);
    from = sharpenRowAvx2(up, mid, down, from, n, amount, out);
  }
  // Sums of three rows, per pixel and channel, where the rest needs them; then of three of those
  // across.
  auto columns = [&](int i, int end) {
    for (; i + 4 <= end; i += 4)
      _mm_storeu_ps(cs + i, _mm_add_ps(_mm_add_ps(load16(up + i), load16(mid + i)), load16(down + i)));
  };
  columns(0, std::min(8, n));
  columns(std::max(from - 4, 8), n);
  auto at = [&](int i, float sum) {
    const float v = mid[i];
    out[i] = to16f((v + amount * (v - sum / 9.0f)) / 65535.0f);
  };
  for (int ch = 0; ch < 4; ++ch) {
    at(ch, cs[ch] * 2 + cs[4 + ch]);
    at(n - 4 + ch, cs[n - 8 + ch] + cs[n - 4 + ch] * 2);
  }
  // A pixel at a time, its four values together.
  const __m128 a = _mm_set1_ps(amount), ninth = _mm_set1_ps(1.0f / 9);
  for (int i = from; i < n - 4; i += 4) {
    const __m128 v = load16(mid + i);
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_loadu_ps(cs + i - 4), _mm_loadu_ps(cs + i)),
                                  _mm_loadu_ps(cs + i + 4));
    const __m128 r = _mm_add_ps(v, _mm_mul_ps(a, _mm_sub_ps(v, _mm_mul_ps(sum, ninth))));
    store16(r, 1.0f, out + i);
  }
  // Alpha is not sharpened.
  out[3] = mid[3];
  for (int i = from + 3; i < n; i += 4) out[i] = mid[i];
}

bool sharpens(const Corrections& c, int width, int height) {
  return c.sharpen != 0 && width > 2 && height > 2;
}

bool moves(const Corrections& c) { return c.framing || c.align || c.flipH || c.flipV; }

CorrectionGeometry::CorrectionGeometry(const Corrections& c, int width, int height,
                                       std::vector<float>& across)
    : c_(c), width_(width), height_(height) {
  const double pi = std::acos(-1.0);
  map_ = Mapping{double(width), double(height), &c, std::cos(c.rotation * pi / 180),
                 std::sin(c.rotation * pi / 180), std::cos(c.alignRot * pi / 180),
                 std::sin(c.alignRot * pi / 180)};
  resample_ = c.framing || c.align;
  // Without the stretch, keystone and tilt the mapping is affine: a step per pixel.
  affine_ = c.dynZoom == 1 && c.keystone == 0 && c.tilt == 0;
  invHalfDiagonal_ = float(1 / std::hypot(width / 2.0, height / 2.0));
  // The vignette's squared distances across, in units of the half diagonal.
  if (c.vignette) {
    across.resize(size_t(width));
    for (int x = 0; x < width; ++x) {
      const float dx = (float(x) + 0.5f - float(width) / 2) * invHalfDiagonal_;
      across[size_t(x)] = dx * dx;
    }
    across_ = across.data();
  }
  vector_ = vectorForm();
  wide_ = vector_ && wideForm();
  // Columns and rows outside the masks, as pixel bounds: a pixel is black when its centre is.
  auto firstInside = [](double edge, int n) {
    return std::clamp(int(std::ceil(edge * n - 0.5)), 0, n);
  };
  auto lastInside = [](double edge, int n) {
    return std::clamp(int(std::floor(edge * n - 0.5)), -1, n - 1);
  };
  bx0_ = firstInside(c.edgeLeft, width), bx1_ = lastInside(1 - c.edgeRight, width);
  by0_ = 0, by1_ = height - 1;
  if (c.mask) {
    bx0_ = std::max(bx0_, firstInside(c.maskRect[0], width));
    bx1_ = std::min(bx1_, lastInside(c.maskRect[2], width));
    by0_ = firstInside(c.maskRect[1], height);
    by1_ = lastInside(c.maskRect[3], height);
  }
}

std::vector<std::pair<int, int>> CorrectionGeometry::readSpans() const {
  const int w = width_, h = height_;
  std::vector<std::pair<int, int>> spans(size_t(h), {0, w});
  if (!resample_ || !affine_) return spans;
  if (bx0_ > bx1_ || by0_ > by1_) {
    spans.assign(size_t(h), {0, 0});  // all black
    return spans;
  }
  // The shown pixels' centres read inside the parallelogram their corners map to.
  double px[4], py[4];
  const int xs[4] = {bx0_, bx1_, bx1_, bx0_}, ys[4] = {by0_, by0_, by1_, by1_};
  for (int i = 0; i < 4; ++i)
    map_.source(c_.flipH ? w - 1 - xs[i] : xs[i], c_.flipV ? h - 1 - ys[i] : ys[i], px[i], py[i]);
  // A read at sy takes the rows either side of it, and sharpening a row reads the rows either
  // side of that; one more row and two more columns each way for the rounding of the places.
  // Reads past an edge are clamped to the edge rows and columns.
  for (int y = 0; y < h; ++y) {
    const double lo = y <= 3 ? -1e300 : y - 3, hi = y >= h - 4 ? 1e300 : y + 3;
    double minX = 1e300, maxX = -1e300;
    for (int i = 0; i < 4; ++i) {
      const int j = (i + 1) % 4;
      if (py[i] >= lo && py[i] <= hi) minX = std::min(minX, px[i]), maxX = std::max(maxX, px[i]);
      // Where the edge from corner i to corner j crosses the strip's two bounds.
      for (const double b : {lo, hi}) {
        if ((py[i] < b) == (py[j] < b) || py[i] == py[j]) continue;
        const double x = px[i] + (b - py[i]) / (py[j] - py[i]) * (px[j] - px[i]);
        minX = std::min(minX, x), maxX = std::max(maxX, x);
      }
    }
    if (minX > maxX) {
      spans[size_t(y)] = {0, 0};
      continue;
    }
    const double first = std::floor(std::max(minX, -8.0)) - 3;
    const double last = std::floor(std::min(maxX, double(w) + 8)) + 5;
    spans[size_t(y)] = {std::clamp(int(first), 0, w), std::clamp(int(last), 0, w)};
  }
  return spans;
}

void CorrectionGeometry::row(int y, const uint16_t* src, ptrdiff_t pp, uint16_t* out) const {
  const Corrections& c = c_;
  const int width = width_, height = height_;
  thread_local std::vector<float> gain;
  if (c.vignette) {
    gain.resize(size_t(width));
    const float dy = (float(y) + 0.5f - float(height) / 2) * invHalfDiagonal_;
    vignetteRow(across_, dy * dy, width, float(c.vigStart), float(c.vigEnd), float(c.vigGain),
                gain.data());
  }
  const int fy = c.flipV ? height - 1 - y : y;
  const bool rowBlack = y < by0_ || y > by1_;
  auto black = [](uint16_t* o) {
    o[0] = o[1] = o[2] = 0;
    o[3] = 65535;
  };
  if (rowBlack) {
    for (int x = 0; x < width; ++x) black(out + x * 4);
    return;
  }
  if (!resample_) {
    for (int x = 0; x < width; ++x) {
      uint16_t* o = out + x * 4;
      if (x < bx0_ || x > bx1_) {
        black(o);
        continue;
      }
      const int fx = c.flipH ? width - 1 - x : x;
      scalePixel(src + ptrdiff_t(fy) * pp + fx * 4, c.vignette ? gain[size_t(x)] : 1.0f, o);
    }
    return;
  }
  // Where each pixel of the row reads: along a line, the vector form works the places out
  // itself; else they are listed. Then the reads.
  ResampleRow at;
  if (affine_) {
    double sx1, sy1;
    map_.source(c.flipH ? width - 1 : 0, fy, at.sx0, at.sy0);
    map_.source(c.flipH ? width - 2 : 1, fy, sx1, sy1);
    at.ax = sx1 - at.sx0;
    at.ay = sy1 - at.sy0;
  }
  thread_local std::vector<float> xs, ys;
  auto place = [&](int x, double& sx, double& sy) {
    if (affine_) sx = at.sx0 + at.ax * x, sy = at.sy0 + at.ay * x;
    else map_.source(c.flipH ? width - 1 - x : x, fy, sx, sy);
  };
  const float* k = c.vignette ? gain.data() : nullptr;
  int done = 0;
  if (vector_ && width >= 2 && height >= 2 && pp * height < INT32_MAX) {
    if (!affine_) {
      xs.resize(size_t(width));
      ys.resize(size_t(width));
      for (int x = 0; x < width; ++x) {
        double sx, sy;
        place(x, sx, sy);
        xs[size_t(x)] = float(sx);
        ys[size_t(x)] = float(sy);
      }
      at.sx = xs.data();
      at.sy = ys.data();
    }
    if (wide_) done = resampleRowAvx512(src, pp, width, height, at, k, 0, width, out);
    done = resampleRowAvx2(src, pp, width, height, at, k, done, width, out);
  }
  for (int x = done; x < width; ++x) {
    double sx, sy;
    place(x, sx, sy);
    sampleScaled(src, pp, width, height, float(sx), float(sy), k ? k[x] : 1.0f, out + x * 4);
  }
  for (int x = 0; x < std::min(bx0_, width); ++x) black(out + x * 4);
  for (int x = std::max(bx1_ + 1, 0); x < width; ++x) black(out + x * 4);
}

void forBands(int height, unsigned threads, const std::function<void(int, int)>& fn) {
  const size_t bands = size_t(std::min(height, 64));
  ThreadPool::shared().parallelFor(bands, threads, [&](size_t b) {
    fn(int(size_t(height) * b / bands), int(size_t(height) * (b + 1) / bands));
  });
}

void colourRows(const Corrections& c, uint16_t* pixels, ptrdiff_t pitch, int width, int y0,
                int y1, const CorrectionScratch& scratch) {
  thread_local std::vector<int32_t> planar;
  planar.resize(size_t(width) * 4);
  int32_t* r = planar.data();
  int32_t *g = r + width, *b = g + width, *a = b + width;
  for (int y = y0; y < y1; ++y) {
    uint16_t* p = pixels + ptrdiff_t(y) * (pitch / 2);
    for (int x = 0; x < width; ++x) {
      r[x] = p[4 * x];
      g[x] = p[4 * x + 1];
      b[x] = p[4 * x + 2];
      a[x] = p[4 * x + 3];
    }
    colourPixels(c, *scratch.colour, r, g, b, a, width, p);
  }
}

void applyCorrections(const Corrections& c, uint16_t* pixels, ptrdiff_t pitch, int width,
                      int height, unsigned threads, CorrectionScratch& scratch,
                      const std::function<void(int, int)>& rowsDone) {
  const ptrdiff_t pp = pitch / 2;  // pitch in 16-bit words
  const size_t words = size_t(pp) * size_t(height);
  auto forRows = [&](const std::function<void(int, int)>& fn) { forBands(height, threads, fn); };
  // Copies are made band by band, on every core.
  auto copyOf = [&](auto& to) {
    to.resize(words);
    forRows([&](int y0, int y1) {
      std::memcpy(to.data() + ptrdiff_t(y0) * pp, pixels + ptrdiff_t(y0) * pp,
                  size_t(y1 - y0) * size_t(pp) * 2);
    });
  };
  // The last step of a band: left of the split the picture as decoded, for comparison while
  // playing; then the caller's.
  const int cut = c.split > 0 ? std::clamp(int(std::lround(c.split * width)), 0, width) : 0;
  auto finish = [&](int y0, int y1) {
    for (int y = y0; y < y1 && cut > 0; ++y)
      std::memcpy(pixels + y * pp, scratch.original.data() + y * pp, size_t(cut) * 8);
    if (rowsDone) rowsDone(y0, y1);
  };
  if (c.split > 0) copyOf(scratch.original);

  if (prepareColour(c, scratch))
    forRows([&](int y0, int y1) { colourRows(c, pixels, pitch, width, y0, y1, scratch); });

  // Sharpening writes into the scratch copy, which the resample then reads: no copy between.
  const uint16_t* sharpened = nullptr;
  if (sharpens(c, width, height)) {
    scratch.copy.resize(words);
    uint16_t* dst = scratch.copy.data();
    forRows([&](int y0, int y1) {
      thread_local std::vector<float> column;
      column.resize(size_t(width) * 4);
      for (int y = y0; y < y1; ++y)
        sharpenRow(pixels + ptrdiff_t(std::max(y - 1, 0)) * pp, pixels + ptrdiff_t(y) * pp,
                   pixels + ptrdiff_t(std::min(y + 1, height - 1)) * pp, width,
                   float(c.sharpen), column.data(), dst + ptrdiff_t(y) * pp);
    });
    sharpened = dst;
  }

  if (c.geometry()) {
    if (!sharpened) copyOf(scratch.copy);
    const CorrectionGeometry geometry(c, width, height, scratch.columns);
    const uint16_t* src = scratch.copy.data();
    forRows([&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) geometry.row(y, src, pp, pixels + ptrdiff_t(y) * pp);
      finish(y0, y1);
    });
  } else {
    forRows([&](int y0, int y1) {
      if (sharpened)
        std::memcpy(pixels + ptrdiff_t(y0) * pp, sharpened + ptrdiff_t(y0) * pp,
                    size_t(y1 - y0) * size_t(pp) * 2);
      finish(y0, y1);
    });
  }
}

// ---- picture memory ----

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
}

void* allocatePicture(size_t bytes) {
  if (bytes < 2 * kHugePage) return ::operator new(bytes);
  const size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, whole);
  if (!p) throw std::bad_alloc();
  ::madvise(p, whole, MADV_HUGEPAGE);  // a hint: without it the pages are small
  return p;
}

void freePicture(void* p, size_t bytes) {
  if (bytes < 2 * kHugePage) ::operator delete(p);
  else std::free(p);
}

}  // namespace qbhd
