#pragma once
// The codec metadata tuple stream: tagged tuples (four tag bytes, a little-endian word holding a
// 24-bit size and a type character, the payload padded to a multiple of 4), read into a
// dictionary keyed by tag text and written back from one.

#include "MyGUID.h"
#include "libs/common/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <system_error>

namespace qb {

class MetadataTupleStream {
public:
    // Nested streams deeper than this are not read (and not written).
    static constexpr int kMaxDepth = 16;
    // The size field holds 24 bits.
    static constexpr std::uint32_t kMaxPayload = 0xFFFFFF;

    // Reads the stream of `length` bytes at the start of `buffer`. A continuation marker
    // (0xBF 0xFE and a big-endian count N between two tuples) lets the stream go on for 4 × N
    // more bytes, but never past the end of `buffer`. A GUID tuple, nested ones included, sets
    // `*guid` when it is given. A tuple that does not fit (or a `length` past the buffer's end)
    // ends that stream's reading with `ec` set to bad_message, and so does nesting deeper than
    // kMaxDepth; the values read before the fault are kept.
    static Dictionary read(std::span<const std::uint8_t> buffer, std::int64_t length, myGUID* guid,
                           std::error_code& ec);

    // Writes the tags as a stream: PRCS, UFRM and TIMC first, the other tags in key order, then
    // COL1, COL2, DTIN/DTDR, DTFI/DTFO and last the keyframe list. Values that a tag cannot
    // hold are left out. A value whose size does not fit 24 bits, or nesting deeper than
    // kMaxDepth, fails the whole write (value_too_large) and nothing is answered.
    static std::optional<Data> write(const Dictionary& tags, std::error_code& ec);
};

}  // namespace qb
