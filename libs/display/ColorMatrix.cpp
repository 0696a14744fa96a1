/*
 * Holds the coefficients for converting between YUV and RGB and loads them into the converter
 * structs. Each ComputeCoefficients picks one table row by the flags and copies or scales it into
 * the struct's fields; no pixel is converted here. It has to run before the fields are used, since
 * until then they are zero.
 */
#include "libs/display/ColorMatrix.h"

namespace qb::display {

namespace {

// The integers are the five gains times 8192, rounded: 1.371 gives 11231. A change to a gain needs
// the same change in its integer.
constexpr MatrixA kTableA[4] = {
    {16, 1.164f, 1.596f, 0.813f, 0.391f, 2.018f, {9535, 13074, 6660, 3203, 16531}},
    {0, 1.0f, 1.371f, 0.698f, 0.336f, 1.732f, {8192, 11231, 5718, 2753, 14189}},
    {16, 1.164f, 1.793f, 0.534f, 0.213f, 2.115f, {9535, 14688, 4375, 1745, 17326}},
    {0, 1.0f, 1.540f, 0.459f, 0.183f, 1.816f, {8192, 12616, 3760, 1499, 14877}},
};

constexpr MatrixB kTableB[4] = {
    {0, {0.299, 0.587, 0.114, 0.172, 0.339, 0.511, 0.511, 0.428, 0.083}},
    {16, {0.257, 0.504, 0.098, 0.148, 0.291, 0.439, 0.439, 0.368, 0.071}},
    {0, {0.213, 0.715, 0.072, 0.117, 0.394, 0.511, 0.511, 0.464, 0.047}},
    {16, {0.183, 0.614, 0.062, 0.101, 0.338, 0.439, 0.439, 0.399, 0.040}},
};

}  // namespace

// The mask keeps the index within 0 to 3 whatever other bits are set.
const MatrixA& matrixA(color_flags flags) { return kTableA[flags & 3]; }
const MatrixB& matrixB(color_flags flags) { return kTableB[flags & 3]; }

void YUVToRGB<unsigned short>::ComputeCoefficients(color_flags flags) {
  const MatrixA& m = matrixA(flags);
  lumaGain = static_cast<unsigned short>(m.fixed[0]);
  crToRed = static_cast<unsigned short>(m.fixed[1]);
  crToGreen = static_cast<unsigned short>(m.fixed[2]);
  cbToGreen = static_cast<unsigned short>(m.fixed[3]);
  cbToBlue = static_cast<unsigned short>(m.fixed[4]);
  lumaOffset = static_cast<unsigned short>(m.lumaOffset);
  chromaOffset = 128;
}

void RGBToYUV<unsigned short>::ComputeCoefficients(color_flags flags) {
  // Gains are 16-bit words: more than 16 fraction bits cannot be held.
  if (precision < 1 || precision > 16) precision = 16;
  const MatrixB& m = matrixB(flags);
  // With 16 bits the scale is 65535, so gains below one fit the word; 0.587 becomes 38469. With 8
  // bits it is 255 and gives 150.
  const double scale = static_cast<double>((std::int64_t{1} << precision) - 1);
  // The order must match that of the gains in MatrixB, as the loop pairs them by index.
  unsigned short* out[9] = {&rToY, &gToY, &bToY, &rToCb, &gToCb, &bToCb, &rToCr, &gToCr, &bToCr};
  for (int i = 0; i < 9; ++i) *out[i] = static_cast<unsigned short>(m.gains[i] * scale + 0.5);
  lumaOffset = static_cast<unsigned short>(m.lumaOffset);
  chromaOffset = 128;
}

void RGBToYUV<double>::ComputeCoefficients(color_flags flags) {
  const MatrixB& m = matrixB(flags);
  double* out[9] = {&rToY, &gToY, &bToY, &rToCb, &gToCb, &bToCb, &rToCr, &gToCr, &bToCr};
  for (int i = 0; i < 9; ++i) *out[i] = m.gains[i];
  lumaOffset = m.lumaOffset;
  chromaOffset = 128.0;
}

}  // namespace qb::display
