#pragma once
// Entropy coding of one wavelet band: dead-zone quantisation, then an adaptive Golomb-Rice
// code with a zero-run mode (codec/FORMAT.md, "Band coding").

#include "codec/BitIO.h"

#include <cstdint>
#include <vector>

namespace qbhd {

struct BandView {
  int32_t* data;
  int stride;  // in elements
  int width, height;
};

// Quantises the band by q (1 keeps it exact) and appends its code. `scratch` is reused.
// `predict` codes each value as the difference from its left neighbour (the coarse band).
void encodeBand(const BandView& band, int q, bool predict, BitWriter& out,
                std::vector<uint32_t>& scratch);

// Decodes a band written by encodeBand into `band`, dequantised. False when the stream is
// corrupt (the band's contents are then unspecified but every write stayed inside it).
bool decodeBand(const BandView& band, int q, bool predict, BitReader& in,
                std::vector<uint32_t>& scratch);

}  // namespace qbhd
