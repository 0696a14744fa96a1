#pragma once
// Reversible integer 5/3 lifting in two dimensions, one level at a time, over a region of an
// int32 plane. After a forward level the region holds LL | HL on top and LH | HH below, the
// low halves ceil(n / 2) long. Symmetric extension at every edge, so any size works.

#include <cstdint>
#include <vector>

namespace qbhd {

struct PlaneRegion {
  int32_t* data;
  int stride;  // elements
  int width, height;
};

inline int lowCount(int n) { return (n + 1) / 2; }

void forwardLevel(const PlaneRegion& r, std::vector<int32_t>& scratch);
void inverseLevel(const PlaneRegion& r, std::vector<int32_t>& scratch);

}  // namespace qbhd
