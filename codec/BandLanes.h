#pragma once
// The forms of the version 2 lane decoder (BandCoder.h, decodeBandLanes): one built for any
// x86-64 and one for processors with AVX2 and BMI2, each from codec/BandLanes.inc. The form in
// effect follows the lifting's (Wavelet.h, forceSimd), so that tests run both. What the forms
// share is data only: the group tables.

#include "codec/BandCoder.h"
#include "codec/BitIO.h"
#include "codec/SampleFormat.h"

#include <cstdint>

namespace qbhd {

constexpr int kEscape = 24;    // a unary prefix this long announces a raw value (32 bits in
                               // version 1, kRawBits in version 2)
constexpr int kRawBits = 24;   // an escaped value's width in version 2

// Whole groups at small Rice parameters from one lookup: an entry, indexed by the next
// kPeekBits bits of a lane (zero-group flag included), holds the values of a group whose codes
// all end inside them, so the common group costs one table read. A group that does not fit is
// decoded code by code from its start.
constexpr int kPeekBits = 14;
// At k = 2 a whole group takes at least 12 bits, so most groups would miss the table, and that
// is found only once the lane's position is known (a late, costly misprediction). Such groups go
// code by code instead, a choice known from the context alone, early.
constexpr int kTableMaxK = 1;

// The table of one Rice parameter and zero-group flag.
struct GroupTable {
  // The group's four values as int8.
  uint32_t values[1 << kPeekBits];
  // The bits the group takes (1 to kPeekBits) and, above them, its context for the row below;
  // 0 when the group does not fit. The next group's position hangs on this small table alone.
  uint8_t lengths[1 << kPeekBits];
};
// k <= kTableMaxK.
const GroupTable& groupTable(int k, bool zeroGroups);

// Decodes a band from L lanes (BandCoder.h); `contexts` holds a byte for each group of a row.
using LaneDecoder = bool (*)(const BandView& band, const CodeTable& table, LaneReader* lanes,
                             uint8_t* contexts);
struct LaneDecoders {
  LaneDecoder lanes1, lanes2, lanes4, lanes8;
};
const LaneDecoders& portableLaneDecoders();
const LaneDecoders& avx2LaneDecoders();
// Whether the processor runs the AVX2 form.
bool avx2LanesSupported();

}  // namespace qbhd
