/*
 * Splits a region of integers into low and high bands by 5/3 lifting and rebuilds it from them.
 * The forward level lifts rows, then columns, through a scratch copy. The inverse undoes the
 * columns first: InverseRows makes one output row per call and carries the detail and even rows it
 * has computed over to the next call. Its inner loops run through a table of kernels chosen from
 * the processor's features unless forceSimd has set another.
 */
#include "codec/Wavelet.h"

#include "codec/WaveletKernels.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace qbhd {
namespace {

// ---- The scalar lifting loops ----

void dequantScalar(const int32_t* src, int32_t* dst, int n, int q) {
  for (int x = 0; x < n; ++x) dst[x] = dequantise(src[x], q);
}

// Undoes the forward low step, so the rounding must match it exactly. The shift rounds down for
// negative sums too: details -3 and 0 give (-3 + 0 + 2) >> 2 = -1 in both directions.
void evenScalar(const int32_t* s, int q, const int32_t* dl, const int32_t* dr, int32_t* out,
                int n) {
  if (q > 0)
    for (int x = 0; x < n; ++x) out[x] = dequantise(s[x], q) - ((dl[x] + dr[x] + 2) >> 2);
  else
    for (int x = 0; x < n; ++x) out[x] = s[x] - ((dl[x] + dr[x] + 2) >> 2);
}

void oddScalar(const int32_t* d, const int32_t* ea, const int32_t* eb, int32_t* out, int n) {
  for (int x = 0; x < n; ++x) out[x] = d[x] + ((ea[x] + eb[x]) >> 1);
}

// Needs n >= 2, which finish() ensures, and an out apart from x, since the details are read again
// after the even samples are written. For n = 5 there are three lows and two details, so the last
// low takes d[1] on both sides.
void rowScalar(const int32_t* x, int n, int32_t* out) {
  const int nl = lowCount(n), nh = n / 2;
  const int32_t* s = x;
  const int32_t* d = x + nl;
  for (int i = 0; i < nl; ++i) {
    const int32_t dl = d[i > 0 ? i - 1 : 0];
    const int32_t dr = d[i < nh ? i : nh - 1];
    out[2 * i] = s[i] - ((dl + dr + 2) >> 2);
  }
  for (int i = 0; i < nh; ++i) {
    const int32_t right = (2 * i + 2 < n) ? out[2 * i + 2] : out[2 * i];
    out[2 * i + 1] = d[i] + ((out[2 * i] + right) >> 1);
  }
}

// Does the work of dequant, even and odd in one pass: the next detail row, the next even row from
// it, then the odd row between ec and that even row. dn and en are stored because next() reuses
// them for the following rows. qd must be above 0, as dequantise divides by it; qs may be 0.
void columnScalar(const int32_t* detail, int qd, const int32_t* s, int qs, const int32_t* dc,
                  const int32_t* ec, int32_t* dn, int32_t* en, int32_t* col, int n) {
  for (int x = 0; x < n; ++x) {
    const int32_t d = dequantise(detail[x], qd);
    const int32_t e = (qs > 0 ? dequantise(s[x], qs) : s[x]) - ((dc[x] + d + 2) >> 2);
    dn[x] = d;
    en[x] = e;
    col[x] = dc[x] + ((ec[x] + e) >> 1);
  }
}

const LiftKernels kScalar = {dequantScalar, evenScalar, oddScalar, rowScalar, columnScalar};

const LiftKernels* bestKernels() {
  static const LiftKernels* const best = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return &avx2LiftKernels();
    if (__builtin_cpu_supports("sse4.1")) return &sse41LiftKernels();
    return &kScalar;
  }();
  return best;
}

Simd formOf(const LiftKernels* k) {
  if (k == &avx2LiftKernels()) return Simd::Avx2;
  if (k == &sse41LiftKernels()) return Simd::Sse41;
  return Simd::Scalar;
}

// Null means that no form is forced and kernels() uses bestKernels().
std::atomic<const LiftKernels*> gForced{nullptr};

const LiftKernels& kernels() {
  const LiftKernels* forced = gForced.load(std::memory_order_relaxed);
  return forced ? *forced : *bestKernels();
}

// Scratch that the levels of different sizes share only grows: resizing it down and up again
// would clear the regrown part on every call.
int32_t* atLeast(std::vector<int32_t>& v, size_t n) {
  if (v.size() < n) v.resize(n);
  return v.data();
}

// One row: x (n samples) into low (ceil n/2) then high (floor n/2), through tmp.
void forwardRow(int32_t* x, int n, int32_t* tmp) {
  // For 10, 13, 14 the detail is 13 - (24 >> 1) = 1, and both lows gain (1 + 1 + 2) >> 2 = 1,
  // leaving 11, 15, 1. A single sample is its own low band and stays as it is.
  if (n < 2) return;
  const int nl = lowCount(n), nh = n / 2;
  int32_t* s = tmp;
  int32_t* d = tmp + nl;
  for (int i = 0; i < nh; ++i) {
    const int32_t right = (2 * i + 2 < n) ? x[2 * i + 2] : x[2 * i];
    d[i] = x[2 * i + 1] - ((x[2 * i] + right) >> 1);
  }
  for (int i = 0; i < nl; ++i) {
    const int32_t dl = d[i > 0 ? i - 1 : 0];
    const int32_t dr = d[i < nh ? i : nh - 1];
    s[i] = x[2 * i] + ((dl + dr + 2) >> 2);
  }
  std::memcpy(x, tmp, sizeof(int32_t) * size_t(n));
}

// Columns, whole rows at a time so that the inner loops run over contiguous memory.
void forwardColumns(const PlaneRegion& r, int32_t* tmp) {
  const int n = r.height, w = r.width;
  if (n < 2) return;
  const int nl = lowCount(n), nh = n / 2;
  auto row = [&](int i) { return r.data + size_t(i) * size_t(r.stride); };
  auto out = [&](int i) { return tmp + size_t(i) * size_t(w); };
  for (int i = 0; i < nh; ++i) {
    const int32_t* a = row(2 * i);
    const int32_t* b = row(2 * i + 1);
    const int32_t* c = row(2 * i + 2 < n ? 2 * i + 2 : 2 * i);
    int32_t* d = out(nl + i);
    for (int x = 0; x < w; ++x) d[x] = b[x] - ((a[x] + c[x]) >> 1);
  }
  // The even rows read here are still the input, because the region is not overwritten until both
  // steps are complete in tmp.
  for (int i = 0; i < nl; ++i) {
    const int32_t* a = row(2 * i);
    const int32_t* dl = out(nl + (i > 0 ? i - 1 : 0));
    const int32_t* dr = out(nl + (i < nh ? i : nh - 1));
    int32_t* s = out(i);
    for (int x = 0; x < w; ++x) s[x] = a[x] + ((dl[x] + dr[x] + 2) >> 2);
  }
  for (int i = 0; i < n; ++i) std::memcpy(row(i), out(i), sizeof(int32_t) * size_t(w));
}

}  // namespace

void forwardLevel(const PlaneRegion& r, std::vector<int32_t>& scratch) {
  if (r.width <= 0 || r.height <= 0) return;
  scratch.resize(std::max(size_t(r.width) * size_t(r.height), size_t(r.width)));
  for (int y = 0; y < r.height; ++y)
    forwardRow(r.data + size_t(y) * size_t(r.stride), r.width, scratch.data());
  // Rounding makes the result depend on the order of the two passes, so columns must come last
  // here for the inverse, which starts with them, to restore the samples.
  forwardColumns(r, scratch.data());
}

void inverseLevel(const PlaneRegion& r, const LevelSteps& steps, std::vector<int32_t>& scratch) {
  if (r.width <= 0 || r.height <= 0) return;
  // One object per thread keeps its row buffer between calls without sharing it between threads.
  thread_local InverseRows rows;
  int32_t* const aside = atLeast(scratch, size_t(r.width) * size_t(r.height));
  rows.start(r, steps);
  // Every output row reads band rows below it, so the level is written aside and copied back.
  for (int y = 0; y < r.height; ++y)
    std::memcpy(aside + size_t(y) * size_t(r.width), rows.next(),
                sizeof(int32_t) * size_t(r.width));
  for (int y = 0; y < r.height; ++y)
    std::memcpy(r.data + size_t(y) * size_t(r.stride), aside + size_t(y) * size_t(r.width),
                sizeof(int32_t) * size_t(r.width));
}

// ---- InverseRows ----

void InverseRows::start(const PlaneRegion& r, const LevelSteps& steps, bool lift) {
  // Band rows are read only as next() needs them, so the region must keep its contents until the
  // last row has been made. At most r.height calls of next() may follow.
  r_ = r;
  q_ = steps;
  lift_ = lift;
  w_ = r.width;
  h_ = r.height;
  nl_ = lowCount(h_);
  nh_ = h_ / 2;
  y_ = 0;
  const size_t w = size_t(std::max(w_, 1));
  // Six rows share one buffer. Their pointers are set again at each start because growing the
  // buffer can move it, and swaps in next() leave them in another order.
  dCur_ = atLeast(buf_, 6 * w);
  dNext_ = dCur_ + w;
  eCur_ = dNext_ + w;
  eNext_ = eCur_ + w;
  col_ = eNext_ + w;
  out_ = col_ + w;
}

// The row holds LH in its first ceil(w / 2) columns and HH in the rest, each with its own step. At
// width 1 the HH part is empty and is skipped.
void InverseRows::loadDetail(int i, int32_t* out) const {
  const LiftKernels& k = kernels();
  const int32_t* src = bandRow(nl_ + i);
  const int wl = lowCount(w_);
  const int segment[2][2] = {{0, wl}, {wl, w_}};
  const int step[2] = {q_.lh, q_.hh};
  for (int j = 0; j < 2; ++j) {
    const int x0 = segment[j][0], n = segment[j][1] - segment[j][0];
    if (n <= 0) continue;
    if (step[j] > 0)
      k.dequant(src + x0, out + x0, n, step[j]);
    else
      std::memcpy(out + x0, src + x0, sizeof(int32_t) * size_t(n));
  }
}

// Lifts row i of LL | HL vertically, between the detail rows above and below it. Callers pass the
// same row twice at an edge.
void InverseRows::even(int i, const int32_t* dl, const int32_t* dr, int32_t* out) const {
  const LiftKernels& k = kernels();
  const int32_t* s = bandRow(i);
  const int wl = lowCount(w_);
  k.even(s, q_.ll, dl, dr, out, wl);
  k.even(s + wl, q_.hl, dl + wl, dr + wl, out + wl, w_ - wl);
}

// The result goes to out_ and not back into columnRow, because next() passes eCur_ here and still
// needs it unlifted for the odd row that follows. A row of one sample has no details and is
// returned directly.
const int32_t* InverseRows::finish(const int32_t* columnRow) {
  if (w_ < 2) return columnRow;
  kernels().row(columnRow, w_, out_);
  return out_;
}

// With h = 5 (nl = 3, nh = 2), row 0 loads d[0] and e(0), row 1 adds d[1] and e(1), row 2 swaps
// them in, row 3 makes e(2) from d[1] on both sides, and row 4 is e(2). The calls must therefore
// run in order from row 0.
const int32_t* InverseRows::next() {
  const int y = y_++;
  if (!lift_) {
    if (q_.ll <= 0) return bandRow(y);
    kernels().dequant(bandRow(y), out_, w_, q_.ll);
    return out_;
  }
  if (h_ < 2) {
    // One row: nothing to lift vertically, only LL | HL to dequantise.
    const int wl = lowCount(w_);
    const LiftKernels& k = kernels();
    // even() with zero neighbours is the plain dequantisation.
    std::fill_n(dCur_, w_, 0);
    k.even(bandRow(0), q_.ll, dCur_, dCur_, col_, wl);
    k.even(bandRow(0) + wl, q_.hl, dCur_ + wl, dCur_ + wl, col_ + wl, w_ - wl);
    return finish(col_);
  }
  const int i = y / 2;
  if ((y & 1) == 0) {
    if (y == 0) {
      loadDetail(0, dCur_);
      even(0, dCur_, dCur_, eCur_);
    } else {
      // e(i) and d[i] were made for the odd row before.
      std::swap(eCur_, eNext_);
      // On the last row of an odd height this swaps in an outdated detail row, but no later row
      // reads it.
      std::swap(dCur_, dNext_);
    }
    return finish(eCur_);
  }
  // Odd row 2i + 1 from d[i] and e(i), e(i + 1); past the ends the edge rows repeat.
  if (i + 1 < nh_ && q_.lh > 0 && q_.hh > 0) {
    // Away from the bottom edge (nh <= nl), d[i + 1], e(i + 1) and the odd row in one pass.
    const LiftKernels& k = kernels();
    const int wl = lowCount(w_);
    const int32_t* detail = bandRow(nl_ + i + 1);
    const int32_t* s = bandRow(i + 1);
    // A zero lh or hh takes the path below instead, where loadDetail copies such bands; this
    // kernel would divide by the step.
    k.column(detail, q_.lh, s, q_.ll, dCur_, eCur_, dNext_, eNext_, col_, wl);
    k.column(detail + wl, q_.hh, s + wl, q_.hl, dCur_ + wl, eCur_ + wl, dNext_ + wl, eNext_ + wl,
             col_ + wl, w_ - wl);
    return finish(col_);
  }
  const int32_t* dr = dCur_;
  if (i + 1 < nh_) {
    loadDetail(i + 1, dNext_);
    dr = dNext_;
  }
  // With an even height the last odd row has no even row below, so eCur_ serves as both
  // neighbours.
  const int32_t* en = eCur_;
  if (i + 1 < nl_) {
    even(i + 1, dCur_, dr, eNext_);
    en = eNext_;
  }
  kernels().odd(dCur_, eCur_, en, col_, w_);
  return finish(col_);
}

Simd forceSimd(Simd form) {
  const LiftKernels* const best = bestKernels();
  const LiftKernels* k = best;
  if (form == Simd::Scalar) k = &kScalar;
  if (form == Simd::Sse41 && best != &kScalar) k = &sse41LiftKernels();
  gForced.store(form == Simd::Best ? nullptr : k, std::memory_order_relaxed);
  return formOf(k);
}

Simd activeSimd() { return formOf(&kernels()); }

// Also true when the forced form is the one that would run by default.
bool simdForced() { return gForced.load(std::memory_order_relaxed) != nullptr; }

}  // namespace qbhd
