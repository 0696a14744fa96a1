#pragma once
// What the plain correction pass (Corrections.cpp) and the fused stage (CorrectionStage.cpp)
// share; internal to the codec.

#include "codec/Corrections.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace qbhd {

// The vector forms need AVX2 with FMA, and run unless a narrower form is forced.
bool vectorForm();
// The sixteen-value forms where the processor has AVX-512.
bool wideForm();

// The colour steps on `n` pixels given as separate 16-bit R, G, B, A rows, written as 16-bit
// R, G, B, A pixels to `out` (which may be where the values came from), or as 8-bit B, G, R, A
// to `bgra` when it is given.
void colourPixels(const Corrections& c, const CorrectionScratch::Colour& col, const int32_t* r,
                  const int32_t* g, const int32_t* b, const int32_t* a, int n, uint16_t* out,
                  uint8_t* bgra = nullptr);

// 16-bit R, G, B, A rows into pixels.
void interleave(const int32_t* r, const int32_t* g, const int32_t* b, const int32_t* a, int n,
                uint16_t* out);

// One row of the sharpened picture from the rows above, at and below it (the edge rows stand in
// for the missing ones): v + amount (v - the mean of the 3 x 3 neighbourhood). `column` holds
// width * 4 floats.
void sharpenRow(const uint16_t* up, const uint16_t* mid, const uint16_t* down, int width,
                float amount, float* column, uint16_t* out);

bool sharpens(const Corrections& c, int width, int height);

// Steps that take a pixel from elsewhere in the picture.
bool moves(const Corrections& c);

// Pictures are cut into this many bands of rows for the passes over whole pictures.
void forBands(int height, unsigned threads, const std::function<void(int, int)>& fn);

// The framing and the stereo alignment as one mapping from output pixels to decoded ones.
struct Mapping {
  double w, h;
  const Corrections* c;
  double cosF, sinF, cosA, sinA;
  // Where the output pixel centre (x, y) comes from in the decoded picture (pixel units).
  void source(double x, double y, double& sx, double& sy) const {
    double X = x + 0.5 - w / 2, Y = y + 0.5 - h / 2;
    if (c->framing) {
      X -= c->offX * w;
      Y -= c->offY * h;
      const double rx = X * cosF + Y * sinF, ry = -X * sinF + Y * cosF;
      X = rx / (c->zoom * c->hZoom);
      Y = ry / c->zoom;
      const double xn = X / (w / 2);
      X /= 1 + (c->dynZoom - 1) * xn * xn;
    }
    if (c->align) {
      X -= c->alignH * w;
      Y -= c->alignV * h;
      const double rx = X * cosA + Y * sinA, ry = -X * sinA + Y * cosA;
      X = rx / (c->alignZoom * (1 + c->keystone * ry / (h / 2)));
      Y = ry / (c->alignZoom * (1 + c->tilt * rx / (w / 2)));
    }
    sx = X + w / 2 - 0.5;
    sy = Y + h / 2 - 0.5;
  }
};

// The geometry steps (resample with the flips, masks, vignette) of one picture size.
class CorrectionGeometry {
 public:
  CorrectionGeometry(const Corrections& c, int width, int height, std::vector<float>& across);

  // For each row of the decoded picture, the columns [first, second) the resample can read, with
  // room for sharpening around them: pixels outside need no colour. Every column where the frame
  // is not a plain turn, zoom and shift of the picture.
  std::vector<std::pair<int, int>> readSpans() const;

  // Row y of the finished picture into `out`. Pixels come from `src`, `pp` values a row, read
  // at their place after the flips, or resampled; without a step that moves pixels `src` may be
  // row y itself with `pp` 0, and `out` may be that row.
  void row(int y, const uint16_t* src, ptrdiff_t pp, uint16_t* out) const;

 private:
  const Corrections& c_;
  int width_, height_;
  Mapping map_{};
  bool resample_ = false, affine_ = true;
  float invHalfDiagonal_ = 0;
  const float* across_ = nullptr;
  int bx0_ = 0, bx1_ = 0, by0_ = 0, by1_ = 0;
  bool vector_ = false, wide_ = false;
};

}  // namespace qbhd
