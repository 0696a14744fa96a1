#pragma once
// Reversible integer 5/3 lifting in two dimensions, one level at a time, over a region of an
// int32 plane. After a forward level the region holds LL | HL on top and LH | HH below, the
// low halves ceil(n / 2) long. Symmetric extension at every edge, so any size works.
//
// The inverse dequantises band values as it loads them (codec/FORMAT.md, "Band coding"), and
// can hand out its rows one at a time, so that the finest level's rows go straight into the
// output packing while they are still in the cache. Its inner loops have SSE4.1 and AVX2 forms,
// chosen at run time; every form gives the same values.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qbhd {

struct PlaneRegion {
  int32_t* data;
  int stride;  // elements
  int width, height;
};

inline int lowCount(int n) { return (n + 1) / 2; }

// Largest coefficient magnitude a dequantised value takes: far beyond any valid frame, small
// enough that damaged band data cannot overflow the inverse levels.
constexpr int32_t kMaxCoefficient = 1 << 21;

// A band value v quantised with step q, rebuilt: sign(v) * (|v| * q + (3q >> 3)) for v != 0,
// its magnitude first bounded by kMaxCoefficient / q. Step 1 leaves valid values as they are.
inline int32_t dequantise(int32_t v, int q) {
  const uint32_t limit = uint32_t(kMaxCoefficient) / uint32_t(q);
  uint32_t m = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
  if (m > limit) m = limit;
  const int32_t rec = m ? int32_t(m) * q + ((3 * q) >> 3) : 0;
  return v < 0 ? -rec : rec;
}

// Steps of the bands of one inverse level. ll is the step of the LL band at the coarsest level;
// 0 for a level whose LL quarter holds the coarser level's output (and for band values that are
// dequantised already), loaded as it is. The same for hl, lh and hh.
struct LevelSteps {
  int ll = 0, hl = 0, lh = 0, hh = 0;
};

void forwardLevel(const PlaneRegion& r, std::vector<int32_t>& scratch);
void inverseLevel(const PlaneRegion& r, const LevelSteps& steps, std::vector<int32_t>& scratch);
inline void inverseLevel(const PlaneRegion& r, std::vector<int32_t>& scratch) {
  inverseLevel(r, LevelSteps{}, scratch);
}

// The rows of one inverse level of a region, top to bottom, each made when it is asked for:
// the columns and then the row are lifted from the few band rows it needs. Without lift the
// rows are the region's own, dequantised by steps.ll (a decode at the coarsest size).
class InverseRows {
 public:
  void start(const PlaneRegion& r, const LevelSteps& steps, bool lift = true);
  // The next row, r.width values; valid until the next call.
  const int32_t* next();

 private:
  const int32_t* bandRow(int y) const { return r_.data + size_t(y) * size_t(r_.stride); }
  void loadDetail(int i, int32_t* out) const;  // dequantised row i of LH | HH
  void even(int i, const int32_t* dl, const int32_t* dr, int32_t* out) const;
  const int32_t* finish(const int32_t* columnRow);

  PlaneRegion r_{};
  LevelSteps q_;
  bool lift_ = true;
  int w_ = 0, h_ = 0, nl_ = 0, nh_ = 0, y_ = 0;
  std::vector<int32_t> buf_;
  int32_t* dCur_ = nullptr;
  int32_t* dNext_ = nullptr;
  int32_t* eCur_ = nullptr;
  int32_t* eNext_ = nullptr;
  int32_t* col_ = nullptr;
  int32_t* out_ = nullptr;
};

// Which form of the inner loops runs. forceSimd (for tests and benchmarks) picks one, limited
// to what the processor has, and answers the form in effect; Best restores the default.
// The corrections' AVX-512 forms run only under Best, so forcing Avx2 tests the AVX2 forms on a
// processor that has both.
enum class Simd { Scalar, Sse41, Avx2, Best };
Simd forceSimd(Simd form);
Simd activeSimd();
bool simdForced();

}  // namespace qbhd
