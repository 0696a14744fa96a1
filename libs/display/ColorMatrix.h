#pragma once
// Colour matrices between Y'CbCr and R'G'B' for BT.601 and BT.709, video or full range.
// The low two bits of color_flags pick the row of each table; table A (to RGB) and table B
// (to YUV) use bit 0 in opposite senses, so table A with f undoes table B with f ^ 1.

#include <cstdint>

namespace qb::display {

using color_flags = int;

// Table A, indexed by flags & 3.
struct MatrixA {
  int lumaOffset;  // 8-bit units
  float lumaGain, crToRed, crToGreen, cbToGreen, cbToBlue;
  int fixed[5];  // the five gains with 13 fraction bits
};
const MatrixA& matrixA(color_flags flags);

// Table B, indexed by flags & 3: gains R-, G-, B-to-Y, R-, G-, B-to-Cb, R-, G-, B-to-Cr
// (magnitudes; the signs are in the formulas).
struct MatrixB {
  int lumaOffset;
  double gains[9];
};
const MatrixB& matrixB(color_flags flags);

template <typename T>
struct YUVToRGB;

// Fixed point, 13 fraction bits.
template <>
struct YUVToRGB<unsigned short> {
  unsigned short lumaGain = 0, crToRed = 0, crToGreen = 0, cbToGreen = 0, cbToBlue = 0;
  unsigned short lumaOffset = 0, chromaOffset = 0;
  void ComputeCoefficients(color_flags flags);
};

template <typename T>
struct RGBToYUV;

// Fixed point of `precision` bits: gain × (2^precision − 1), rounded.
template <>
struct RGBToYUV<unsigned short> {
  unsigned short rToY = 0, gToY = 0, bToY = 0;
  unsigned short rToCb = 0, gToCb = 0, bToCb = 0;
  unsigned short rToCr = 0, gToCr = 0, bToCr = 0;
  unsigned short lumaOffset = 0, chromaOffset = 0;
  int precision = 16;  // set by the owner before ComputeCoefficients
  void ComputeCoefficients(color_flags flags);
};

template <>
struct RGBToYUV<double> {
  double rToY = 0, gToY = 0, bToY = 0;
  double rToCb = 0, gToCb = 0, bToCb = 0;
  double rToCr = 0, gToCr = 0, bToCr = 0;
  double lumaOffset = 0, chromaOffset = 0;
  void ComputeCoefficients(color_flags flags);
};

}  // namespace qb::display
