/*
 * Keeps metadata tuples in order and converts them to and from a byte stream. Each tuple is stored
 * as a 4-byte tag, a word with the type in its top byte and the payload length in the lower 24
 * bits, then the payload padded to a multiple of 4. Lookups scan from the front, so the first
 * tuple with a tag is the one found.
 */
#include "codec/MetadataBlock.h"

#include <cstring>

namespace qbhd {

uint8_t typeCharForCode(uint32_t code) {
  switch (code) {
    case 1: return 'c';
    case 2: return 'L';
    case 4: return 'B';
    case 5: return 'f';
    case 7: return 'G';
    case 9: return 'H';
    default: return 0;
  }
}

// The size limit is the 24-bit length field. Null data is accepted for an empty payload, and a
// replaced tuple keeps its place in the order.
bool MetadataBlock::set(uint32_t tag, uint8_t type, const void* data, size_t size) {
  if (size > 0xFFFFFF || (size && !data)) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (auto& t : tuples_)
    if (t.tag == tag) {
      t.type = type;
      t.payload.assign(bytes, bytes + size);
      return true;
    }
  tuples_.push_back({tag, type, std::vector<uint8_t>(bytes, bytes + size)});
  return true;
}

// Tuples gather in a local list, so a malformed stream leaves the block as it was. Repeated tags
// are kept as separate tuples.
bool MetadataBlock::load(const uint8_t* data, size_t size) {
  std::vector<Tuple> read;
  size_t offset = 0;
  while (offset + 8 <= size) {
    uint32_t tag, word;
    std::memcpy(&tag, data + offset, 4);
    std::memcpy(&word, data + offset + 4, 4);
    const size_t n = word & 0xFFFFFF;
    // The loop condition guarantees 8 bytes from offset, so this subtraction cannot wrap.
    if (n > size - offset - 8) return false;
    // A zero word ends the tuples (padding after the stream).
    if (tag == 0 && word == 0) break;
    read.push_back({tag, uint8_t(word >> 24),
                    std::vector<uint8_t>(data + offset + 8, data + offset + 8 + n)});
    // A 5-byte payload advances 8 + 8 = 16 bytes. Padding missing after the last payload merely
    // ends the loop.
    offset += 8 + ((n + 3) & ~size_t(3));
  }
  tuples_ = std::move(read);
  return true;
}

const MetadataBlock::Tuple* MetadataBlock::find(uint32_t tag) const {
  for (const auto& t : tuples_)
    if (t.tag == tag) return &t;
  return nullptr;
}

std::vector<uint8_t> MetadataBlock::stream(bool leadingTags) const {
  std::vector<uint8_t> out;
  auto put = [&out](uint32_t tag, uint8_t type, const uint8_t* p, size_t n) {
    const uint32_t word = uint32_t(n) | uint32_t(type) << 24;
    uint8_t head[8];
    std::memcpy(head, &tag, 4);
    std::memcpy(head + 4, &word, 4);
    out.insert(out.end(), head, head + 8);
    out.insert(out.end(), p, p + n);
    // Pads after the payload; the length word keeps the unpadded size.
    out.resize((out.size() + 3) & ~size_t(3), 0);
  };
  const uint32_t guid = tagOf("GUID"), ufrm = tagOf("UFRM");
  if (leadingTags) {
    static const uint8_t zeros[16] = {};
    const Tuple* g = find(guid);
    if (g) put(guid, g->type, g->payload.data(), g->payload.size());
    else put(guid, 'G', zeros, 16);
    const Tuple* u = find(ufrm);
    if (u) put(ufrm, u->type, u->payload.data(), u->payload.size());
    else put(ufrm, 'L', zeros, 4);
  }
  for (const auto& t : tuples_) {
    // Already written at the front.
    if (leadingTags && (t.tag == guid || t.tag == ufrm)) continue;
    put(t.tag, t.type, t.payload.data(), t.payload.size());
  }
  return out;
}

}  // namespace qbhd
