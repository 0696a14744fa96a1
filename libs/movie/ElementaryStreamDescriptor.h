#pragma once
// 'esds', the MPEG-4 elementary stream descriptor of an 'mp4a' sound description: the channel
// count its AudioSpecificConfig gives. The atom itself stays with the description as read.

#include <cstdint>

namespace QuorbeamQuickTime64Atom {

// The channel count from the payload of an 'esds' atom (the bytes after its header): 0 when
// the descriptor is malformed or not of MPEG-4 or MPEG-2 AAC audio, or its configuration
// gives no count (configuration 0, which leaves it to the stream, or a reserved value).
uint32_t EsdsChannelCount(const uint8_t* payload, uint64_t length);

}  // namespace QuorbeamQuickTime64Atom
