#pragma once
// Entropy coding of the wavelet bands (codec/FORMAT.md, "Band coding").
//
// Version 1: an adaptive Golomb-Rice code whose state each value updates, so every code's start
// depends on the one before (decoded only).
// Version 2: static Rice parameters per plane, band and context, the context taken from the row
// above, and groups of four values spread over independent lanes, so that a decoder keeps
// several codes in flight. Both decoders write quantised values; dequantisation is a pass of
// its own (FrameDecoder.cpp).

#include "codec/BitIO.h"
#include "codec/SampleFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qbhd {

struct BandView {
  int32_t* data;
  int stride;  // in elements
  int width, height;
};

// ---- Version 1 ----

// Decodes a band into `band` as quantised values; the coarse band (`predict`) comes out with
// its prediction undone. False when the stream is corrupt (the band's contents are then
// unspecified but every write stayed inside it).
bool decodeBand(const BandView& band, bool predict, BitReader& in, std::vector<uint32_t>& scratch);

// ---- Version 2 ----

constexpr int kGroup = 4;              // values per group; one lane codes a whole group
constexpr int kFirstRowContext = 15;   // contexts 0-14 come from the row above

// Quantises a band in place by the dead-zone rule (q 1 keeps it).
void quantiseBand(const BandView& band, int q);
// Replaces the coarse band's values by their residuals from the left (first column: above)
// neighbour, and back.
void predictCoarse(const BandView& band);
void unpredictCoarse(const BandView& band);

// What a band's values would cost under each table entry, per context.
struct ContextStats {
  uint64_t small[16] = {};      // values u < 16, by value
  uint64_t count[33] = {};      // larger values by bit length
  uint64_t sum[33] = {};
  uint64_t groups = 0, zeroGroups = 0, zeroGroupValues = 0;
  void add(const ContextStats& o);
};
using BandStats = std::array<ContextStats, kContexts>;
void gatherStats(const BandView& band, BandStats& stats, std::vector<uint32_t>& scratch);
// The cheapest table for the statistics.
CodeTable chooseTable(const BandStats& stats);

// Appends the band's quantised values to the lanes (group g of a row to lane g % lanes).
void encodeBandLanes(const BandView& band, const CodeTable& table, BitWriter* lanes, int laneCount,
                     std::vector<uint32_t>& scratch);
// Decodes such a band as quantised values. False on a malformed code; a lane that runs past its
// data reads zero bits and is caught by LaneReader::exact() after the stream.
bool decodeBandLanes(const BandView& band, const CodeTable& table, LaneReader* lanes,
                     int laneCount, std::vector<uint32_t>& scratch);

}  // namespace qbhd
