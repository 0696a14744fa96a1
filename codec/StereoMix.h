#pragma once
// The stereo display mixes the decoder makes from two decoded eyes (active metadata CACT 3,
// the mix chosen by CMIX), on 16-bit R, G, B, A pixels.

#include <cstddef>
#include <cstdint>

namespace qbhd {

// True for the CMIX values that mixStereo knows.
bool isStereoMix(int32_t mix);

// Makes the mixed picture (the size of one eye) from the left and right eye pictures; all three
// are width x height pixels of four 16-bit components, rows `pitch` bytes apart.
void mixStereo(int32_t mix, const uint16_t* left, const uint16_t* right, uint16_t* out, int width,
               int height, ptrdiff_t pitch);

}  // namespace qbhd
