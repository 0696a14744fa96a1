/*
 * Reads a sample as big-endian tag and value pairs of four bytes, some of which announce a chunk
 * of 32-bit words behind them. The exported functions check their output pointers and mostly hand
 * the work to walk(), whose mode picks what ends the search: a segment, the first metadata chunk,
 * or a tuple in such a chunk. MetaDataFindNext instead steps from a payload address answered
 * earlier, and falls back to MetaDataFindFirst once its chunk is used up. Addresses handed out
 * point into the caller's buffer, so they last no longer than it does.
 */
#include "libs/common/SampleWalk.h"

#include <cstdlib>

namespace {

using Byte = unsigned char;

struct Segment {
  int tag;         // absolute value of the signed tag
  uint16_t value;
};

Segment readSegment(const Byte* p) {
  // The tag is signed on the wire: bytes FF FE read as -2 and give tag 2. Widening to int before
  // abs keeps -32768 representable.
  const auto raw = static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) | p[1]));
  return {std::abs(static_cast<int>(raw)), static_cast<uint16_t>((p[2] << 8) | p[3])};
}

uint32_t readLe32(const Byte* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Chunk length in 32-bit words for a segment.
uint32_t chunkWords(const Segment& s) {
  // With bit 0x2000 the tag's low byte extends the length to 24 bits: tag 0x2101 with value 0x0010
  // gives 0x010010, or 65552 words. Times four this still fits 32 bits.
  if (s.tag & 0x2000) return (uint32_t(s.tag & 0xFF) << 16) | s.value;
  if ((s.tag & 0x4000) || s.tag == 2) return s.value;
  return 0;
}

bool isMetadataChunk(int tag) { return tag == 0x4002 || tag == 0x6000; }
bool isEntered(int tag) { return (tag >> 8) == 0x21 || (tag >> 8) == 0x22; }

enum class Search { Segment, FirstMetadata, TupleInSample };

struct WalkResult {
  const Byte* hit = nullptr;  // segment's following byte (Segment) or the tuple payload
  uint32_t chunkBytes = 0;
  uint32_t tupleTag = 0, tupleSize = 0;
  uint8_t type = 0;
  uint16_t value = 0;
};

struct Tuple {
  uint32_t tag, size;
  uint8_t type;
};

// Needs eight readable bytes at p: a little-endian tag, then a word with the size in its low 24
// bits and the type in the top byte.
Tuple readTuple(const Byte* p) {
  const uint32_t word = readLe32(p + 4);
  return {readLe32(p), word & 0xFFFFFF, static_cast<uint8_t>(word >> 24)};
}

// Looks for `wanted` among the tuples of the chunk [begin, begin + chunkBytes), never past `end`.
const Byte* findTupleInChunk(const Byte* begin, uint32_t chunkBytes, const Byte* end,
                             uint32_t wanted, WalkResult& r) {
  const Byte* limit = begin + chunkBytes;
  if (limit > end) limit = end;
  const Byte* p = begin;
  do {
    if (limit - p < 8) return nullptr;
    const Tuple t = readTuple(p);
    if (t.tag == wanted) {
      // The check above left at least 8 bytes, so the subtraction cannot go negative. A match that
      // is cut short ends this chunk's search, but walk() still tries later chunks.
      if (uint64_t(limit - p - 8) < t.size) return nullptr;
      r.tupleTag = t.tag;
      r.tupleSize = t.size;
      r.type = t.type;
      return p + 8;
    }
    // Payloads are padded to four bytes while the size is not: size 5 steps 8 + 8 = 16 bytes.
    const uint64_t step = 8 + ((uint64_t(t.size) + 3) & ~uint64_t(3));
    if (step > uint64_t(limit - p)) return nullptr;
    p += step;
  } while (p < limit);
  return nullptr;
}

WalkResult walk(const void* data, int32_t size, Search mode, uint32_t wanted) {
  WalkResult r;
  if (!data || size < 4) return r;
  const Byte* p = static_cast<const Byte*>(data);
  const Byte* end = p + size;
  while (end - p >= 4) {
    const Segment s = readSegment(p);
    p += 4;
    if (s.tag >= 0x100 && !(s.tag & 0x2000) && !(s.tag & 0x4000)) return r;
    // Comes after the tag check, so a wanted tag from 0x100 up with neither 0x2000 nor 0x4000 is
    // not found. Tags 18 and 24 can be, as they stop the walk only at the end of the round.
    if (mode == Search::Segment && s.tag == int(wanted)) {
      r.hit = p;
      r.value = s.value;
      return r;
    }
    uint32_t words = chunkWords(s);
    if (mode == Search::FirstMetadata && isMetadataChunk(s.tag)) {
      const uint64_t bytes = uint64_t(words) * 4;
      // The first metadata chunk decides: if it is malformed the result is empty, and no later
      // chunk is tried.
      if (bytes < 8 || bytes > uint64_t(end - p)) return r;
      const Tuple t = readTuple(p);
      // Only a payload that lies wholly inside the chunk is handed out.
      if (t.size > bytes - 8) return r;
      r.hit = p + 8;
      r.chunkBytes = uint32_t(bytes);
      r.tupleTag = t.tag;
      r.tupleSize = t.size;
      r.type = t.type;
      return r;
    }
    if (mode == Search::TupleInSample && isMetadataChunk(s.tag) && words > 0) {
      if (const Byte* hit = findTupleInChunk(p, words * 4, end, wanted, r)) {
        r.hit = hit;
        return r;
      }
    }
    // Zeroing the length drops the bounds test below, so a 0x22xx chunk that claims more than the
    // sample holds is still walked. The tuple search keeps the test and ends there.
    if (mode != Search::TupleInSample && (s.tag >> 8) == 0x22) words = 0;
    if (words) {
      const uint64_t bytes = uint64_t(words) * 4;
      if (bytes > uint64_t(end - p)) return r;
      // An entered chunk is not skipped: the next round reads its content as segments.
      if (!isEntered(s.tag)) p += bytes;
    }
    if (s.tag == 18 || s.tag == 24) return r;
  }
  return r;
}

}  // namespace

extern "C" {

const unsigned char* GetTupletAddr(const void* data, int32_t size, uint16_t tag, uint16_t* value) {
  if (!value) return nullptr;
  const WalkResult r = walk(data, size, Search::Segment, tag);
  if (r.hit) *value = r.value;
  return r.hit;
}

int GetTuplet(const void* data, int32_t size, uint16_t tag, uint16_t* value) {
  return GetTupletAddr(data, size, tag, value) ? 1 : 0;
}

const unsigned char* MetaDataFindFirst(const void* data, int32_t size, uint32_t* chunkSize,
                                       uint32_t* tag, uint32_t* tupleSize, uint8_t* type) {
  if (!chunkSize || !tag || !tupleSize || !type) return nullptr;
  const WalkResult r = walk(data, size, Search::FirstMetadata, 0);
  if (!r.hit) return nullptr;
  *chunkSize = r.chunkBytes;
  *tag = r.tupleTag;
  *tupleSize = r.tupleSize;
  *type = r.type;
  return r.hit;
}

const unsigned char* MetaDataFindNext(const void* data, int32_t size, const unsigned char** chunk,
                                      const unsigned char* current, uint32_t* tag,
                                      uint32_t* tupleSize, uint8_t* type) {
  if (!data || size <= 0 || !chunk || !*chunk || !current || !tag || !tupleSize || !type)
    return nullptr;
  const Byte* begin = static_cast<const Byte*>(data);
  const Byte* end = begin + size;
  // `*chunk` is the first tuple's payload, 8 bytes past the chunk's start; the chunk's own segment
  // lies 4 bytes before that.
  const Byte* chunkStart = *chunk - 8;
  // The chunk's segment stands in front of it, and the current tuple lies in the chunk.
  if (chunkStart - 4 < begin || chunkStart >= end || current < *chunk || current > end)
    return nullptr;
  // The value alone is the whole length for both metadata tags: 0x4002 lacks the 0x2000 bit, and
  // 0x6000 has a zero low byte.
  const uint32_t chunkBytes = uint32_t(readSegment(chunkStart - 4).value) * 4;
  const Byte* chunkEnd = chunkBytes <= uint64_t(end - chunkStart) ? chunkStart + chunkBytes : end;
  if (current > chunkEnd) return nullptr;
  const uint32_t currentSize = readLe32(current - 4) & 0xFFFFFF;
  // Offset of the next tuple's header. For the first tuple with size 6 it is 8 + 8 = 16.
  const uint64_t nextOffset = uint64_t(current - chunkStart) + ((uint64_t(currentSize) + 3) & ~3ull);
  if (nextOffset < chunkBytes && nextOffset + 8 <= uint64_t(chunkEnd - chunkStart)) {
    const Byte* next = chunkStart + nextOffset;
    const Tuple t = readTuple(next);
    if (t.size > uint64_t(chunkEnd - next) - 8) return nullptr;
    *tag = t.tag;
    *tupleSize = t.size;
    *type = t.type;
    return next + 8;
  }
  // A later chunk is looked for only when at least 257 bytes follow this one.
  if (end - chunkEnd < 257) return nullptr;
  uint32_t bytes = 0;
  const Byte* found =
      MetaDataFindFirst(chunkEnd, int32_t(end - chunkEnd), &bytes, tag, tupleSize, type);
  if (found) *chunk = found;
  return found;
}

const unsigned char* MetaDataFindInSample(const void* data, int32_t size, uint32_t tag,
                                          uint32_t* tupleSize, uint8_t* type) {
  if (!tupleSize || !type) return nullptr;
  const WalkResult r = walk(data, size, Search::TupleInSample, tag);
  if (!r.hit) return nullptr;
  *tupleSize = r.tupleSize;
  *type = r.type;
  return r.hit;
}

}  // extern "C"
