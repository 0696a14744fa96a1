#pragma once
// Read-only walk over a codec sample's 4-byte segments and the metadata tuples in its metadata
// chunks (codec/FORMAT.md). One implementation for the engine, the codec, the stereo matcher
// and the repair program. Every read is bounded by `size`; a malformed or exhausted sample
// gives a null result. Nothing is allocated and no state is kept.

#include <cstdint>

extern "C" {

// The address just after the first segment whose tag (taken by its absolute value) equals
// `tag`, with that segment's value stored through `value`; null when there is none.
const unsigned char* GetTupletAddr(const void* data, int32_t size, uint16_t tag, uint16_t* value);

// 1 when GetTupletAddr finds the segment (its value stored), else 0.
int GetTuplet(const void* data, int32_t size, uint16_t tag, uint16_t* value);

// The first metadata chunk: answers its first tuple's payload address and stores the chunk's
// length in bytes, the first tuple's tag (little-endian 32-bit), payload size and type byte.
// A payload that does not lie wholly inside the chunk and the sample is not answered (null);
// the same holds for MetaDataFindNext.
const unsigned char* MetaDataFindFirst(const void* data, int32_t size, uint32_t* chunkSize,
                                       uint32_t* tag, uint32_t* tupleSize, uint8_t* type);

// The tuple after `current` (a payload address answered before). `*chunk` holds the payload
// address MetaDataFindFirst answered for the current chunk and is moved on when the search
// goes on in a later chunk.
const unsigned char* MetaDataFindNext(const void* data, int32_t size, const unsigned char** chunk,
                                      const unsigned char* current, uint32_t* tag,
                                      uint32_t* tupleSize, uint8_t* type);

// The payload of the first tuple with `tag` in any metadata chunk of the sample, with its
// size and type stored; null when there is none. A found payload lies wholly inside the sample.
const unsigned char* MetaDataFindInSample(const void* data, int32_t size, uint32_t tag,
                                          uint32_t* tupleSize, uint8_t* type);

}  // extern "C"
