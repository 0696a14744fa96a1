#include "codec/StereoMix.h"

#include <algorithm>

namespace qbhd {
namespace {

enum Mix : int32_t {
  kStacked = 1,        // both eyes squeezed into the top and bottom halves
  kSideBySide = 2,     // both eyes squeezed into the left and right halves
  kRowInterleave = 3,  // rows taken alternately from the eyes
  kOnionSkin = 4,
  kDifference = 5,
  kFreeView = 7,       // both eyes reduced 2 x 2 side by side, centred between black bands
  kRedCyan = 16,
  kRedCyanGrey = 17,
  kAmberBlue = 18,
  kAmberBlueGrey = 19,
  kGreenMagenta = 20,
  kGreenMagentaGrey = 21,
  kOptimised = 22,
};

inline uint16_t grey(const uint16_t* p) { return uint16_t((5 * p[0] + 10 * p[1] + p[2]) / 16); }
inline uint16_t clampMix(int64_t v) {
  return uint16_t(v < 0 ? 0 : (v > 65535 * 1024 ? 65535 : v / 1024));
}
inline uint16_t half(uint16_t a, uint16_t b) { return uint16_t(a / 2 + b / 2); }

// One pixel of the per-pixel mixes: l and r are the two eyes, o the result.
void mixPixel(int32_t mix, const uint16_t* l, const uint16_t* r, uint16_t* o) {
  switch (mix) {
    case kOnionSkin:
      for (int c = 0; c < 3; ++c) o[c] = half(l[c], r[c]);
      break;
    case kDifference:
      for (int c = 0; c < 3; ++c) o[c] = uint16_t(32768 + r[c] / 2 - l[c] / 2);
      break;
    case kRedCyan: o[0] = l[0]; o[1] = r[1]; o[2] = r[2]; break;
    case kRedCyanGrey: o[0] = grey(l); o[1] = o[2] = grey(r); break;
    case kAmberBlue: o[0] = l[0]; o[1] = l[1]; o[2] = r[2]; break;
    case kAmberBlueGrey: o[0] = o[1] = grey(l); o[2] = grey(r); break;
    case kGreenMagenta: o[1] = l[1]; o[0] = r[0]; o[2] = r[2]; break;
    case kGreenMagentaGrey: o[1] = grey(l); o[0] = o[2] = grey(r); break;
    default: {  // optimised red/cyan anaglyph, weights in 1024ths
      const int64_t lr = l[0], lg = l[1], lb = l[2], rr = r[0], rg = r[1], rb = r[2];
      o[0] = clampMix(467 * lr + 513 * lg + 180 * lb - 44 * rr - 90 * rg - 2 * rb);
      o[1] = clampMix(-41 * lr - 39 * lg - 16 * lb + 387 * rr + 751 * rg - 18 * rb);
      o[2] = clampMix(-15 * lr - 22 * lg - 5 * lb - 74 * rr - 116 * rg + 1256 * rb);
    }
  }
  o[3] = std::max(l[3], r[3]);
}

}  // namespace

bool isStereoMix(int32_t mix) {
  return (mix >= kStacked && mix <= kDifference) || mix == kFreeView ||
         (mix >= kRedCyan && mix <= kOptimised);
}

void mixStereo(int32_t mix, const uint16_t* left, const uint16_t* right, uint16_t* out, int width,
               int height, ptrdiff_t pitch) {
  auto row = [pitch](const uint16_t* base, int y) {
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(base) +
                                             ptrdiff_t(y) * pitch);
  };
  // Free view keeps the eyes' proportions: the reduced pair fills half the height, centred.
  const int reducedRows = height / 2;
  const int freeViewTop = (height - reducedRows) / 2;
  for (int y = 0; y < height; ++y) {
    uint16_t* o = const_cast<uint16_t*>(row(out, y));
    if (mix == kFreeView) {
      const int ry = y - freeViewTop;
      const int halfWidth = width / 2;
      // Black (opaque) outside the pair, and in the last column of an odd width.
      for (int i = 0; i < width * 4; ++i) o[i] = (i % 4 == 3) ? 65535 : 0;
      if (ry < 0 || ry >= reducedRows) continue;
      for (int x = 0; x < 2 * halfWidth; ++x) {
        const bool isLeft = x < halfWidth;
        const uint16_t* a = row(isLeft ? left : right, 2 * ry);
        const uint16_t* b = row(isLeft ? left : right, 2 * ry + 1);
        const int x0 = 2 * (isLeft ? x : x - halfWidth);
        for (int c = 0; c < 4; ++c)
          o[4 * x + c] = uint16_t((uint32_t(a[4 * x0 + c]) + a[4 * x0 + 4 + c] + b[4 * x0 + c] +
                                   b[4 * x0 + 4 + c] + 2) / 4);
      }
    } else if (mix == kRowInterleave) {
      std::copy_n(row(y % 2 ? right : left, y), size_t(width) * 4, o);
    } else if (mix == kStacked) {
      // The top half shows the left eye, the bottom half the right, each with row pairs averaged.
      const int halfHeight = (height + 1) / 2;
      const uint16_t* eye = y < halfHeight ? left : right;
      const int y0 = std::min(2 * (y < halfHeight ? y : y - halfHeight), height - 1);
      const uint16_t* a = row(eye, y0);
      const uint16_t* b = row(eye, std::min(y0 + 1, height - 1));
      for (int i = 0; i < width * 4; ++i) o[i] = half(a[i], b[i]);
    } else if (mix == kSideBySide) {
      const int halfWidth = (width + 1) / 2;
      for (int x = 0; x < width; ++x) {
        const uint16_t* eye = row(x < halfWidth ? left : right, y);
        const int x0 = std::min(2 * (x < halfWidth ? x : x - halfWidth), width - 1);
        const int x1 = std::min(x0 + 1, width - 1);
        for (int c = 0; c < 4; ++c) o[4 * x + c] = half(eye[4 * x0 + c], eye[4 * x1 + c]);
      }
    } else {
      const uint16_t* l = row(left, y);
      const uint16_t* r = row(right, y);
      for (int x = 0; x < width; ++x) mixPixel(mix, l + 4 * x, r + 4 * x, o + 4 * x);
    }
  }
}

}  // namespace qbhd
