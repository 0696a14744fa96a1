#include "codec/Wavelet.h"

#include <algorithm>
#include <cstring>

namespace qbhd {
namespace {

// One row: x (n samples) into low (ceil n/2) then high (floor n/2), through tmp.
void forwardRow(int32_t* x, int n, int32_t* tmp) {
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

void inverseRow(int32_t* x, int n, int32_t* tmp) {
  if (n < 2) return;
  const int nl = lowCount(n), nh = n / 2;
  const int32_t* s = x;
  const int32_t* d = x + nl;
  for (int i = 0; i < nl; ++i) {
    const int32_t dl = d[i > 0 ? i - 1 : 0];
    const int32_t dr = d[i < nh ? i : nh - 1];
    tmp[2 * i] = s[i] - ((dl + dr + 2) >> 2);
  }
  for (int i = 0; i < nh; ++i) {
    const int32_t right = (2 * i + 2 < n) ? tmp[2 * i + 2] : tmp[2 * i];
    tmp[2 * i + 1] = d[i] + ((tmp[2 * i] + right) >> 1);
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
  for (int i = 0; i < nl; ++i) {
    const int32_t* a = row(2 * i);
    const int32_t* dl = out(nl + (i > 0 ? i - 1 : 0));
    const int32_t* dr = out(nl + (i < nh ? i : nh - 1));
    int32_t* s = out(i);
    for (int x = 0; x < w; ++x) s[x] = a[x] + ((dl[x] + dr[x] + 2) >> 2);
  }
  for (int i = 0; i < n; ++i) std::memcpy(row(i), out(i), sizeof(int32_t) * size_t(w));
}

void inverseColumns(const PlaneRegion& r, int32_t* tmp) {
  const int n = r.height, w = r.width;
  if (n < 2) return;
  const int nl = lowCount(n), nh = n / 2;
  auto row = [&](int i) { return r.data + size_t(i) * size_t(r.stride); };
  auto out = [&](int i) { return tmp + size_t(i) * size_t(w); };
  for (int i = 0; i < nl; ++i) {
    const int32_t* s = row(i);
    const int32_t* dl = row(nl + (i > 0 ? i - 1 : 0));
    const int32_t* dr = row(nl + (i < nh ? i : nh - 1));
    int32_t* e = out(2 * i);
    for (int x = 0; x < w; ++x) e[x] = s[x] - ((dl[x] + dr[x] + 2) >> 2);
  }
  for (int i = 0; i < nh; ++i) {
    const int32_t* d = row(nl + i);
    const int32_t* a = out(2 * i);
    const int32_t* c = out(2 * i + 2 < n ? 2 * i + 2 : 2 * i);
    int32_t* o = out(2 * i + 1);
    for (int x = 0; x < w; ++x) o[x] = d[x] + ((a[x] + c[x]) >> 1);
  }
  for (int i = 0; i < n; ++i) std::memcpy(row(i), out(i), sizeof(int32_t) * size_t(w));
}

}  // namespace

void forwardLevel(const PlaneRegion& r, std::vector<int32_t>& scratch) {
  if (r.width <= 0 || r.height <= 0) return;
  scratch.resize(std::max(size_t(r.width) * size_t(r.height), size_t(r.width)));
  for (int y = 0; y < r.height; ++y)
    forwardRow(r.data + size_t(y) * size_t(r.stride), r.width, scratch.data());
  forwardColumns(r, scratch.data());
}

void inverseLevel(const PlaneRegion& r, std::vector<int32_t>& scratch) {
  if (r.width <= 0 || r.height <= 0) return;
  scratch.resize(std::max(size_t(r.width) * size_t(r.height), size_t(r.width)));
  inverseColumns(r, scratch.data());
  for (int y = 0; y < r.height; ++y)
    inverseRow(r.data + size_t(y) * size_t(r.stride), r.width, scratch.data());
}

}  // namespace qbhd
