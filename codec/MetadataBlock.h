#pragma once
// An ordered set of metadata tuples (tag, type character, payload), read from and written to
// the tuple stream that the frames carry (codec/FORMAT.md, "Metadata").

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qbhd {

// Tags as the 32-bit numbers whose bytes in memory spell them.
constexpr uint32_t tagOf(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// The type character for a caller's type code (1 text, 2 32-bit number, 4 byte, 5 floats,
// 7 identifier, 9 32-bit values); 0 for codes that have none.
uint8_t typeCharForCode(uint32_t code);

class MetadataBlock {
 public:
  struct Tuple {
    uint32_t tag;
    uint8_t type;
    std::vector<uint8_t> payload;
  };

  // Adds the tuple, or replaces the payload of the one with the same tag. False for a payload
  // that a tuple cannot hold.
  bool set(uint32_t tag, uint8_t type, const void* data, size_t size);
  // Reads every tuple of a stream; false (and nothing kept) when the stream is malformed.
  bool load(const uint8_t* data, size_t size);
  void clear() { tuples_.clear(); }

  const Tuple* find(uint32_t tag) const;
  const std::vector<Tuple>& tuples() const { return tuples_; }
  // The stream; with `leadingTags` "GUID" (zeros when absent) and "UFRM" (0 when absent)
  // come first, as frames carry them.
  std::vector<uint8_t> stream(bool leadingTags) const;

 private:
  std::vector<Tuple> tuples_;
};

}  // namespace qbhd
