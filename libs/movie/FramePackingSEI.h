#pragma once
// The frame-packing arrangement message put in front of every frame of a side-by-side stereo
// H.264 stream: one SEI NAL unit (left view first), the same for every frame.

#include <cstddef>
#include <cstdint>

// Copies a NAL unit's payload with emulation prevention: wherever two zero bytes are followed
// by a byte of 3 or less, a 03 goes in between. `destination` holds at least length × 3 / 2 + 1
// bytes. Answers the bytes written.
std::size_t CopyPayload(std::uint8_t* destination, const std::uint8_t* source, std::size_t length);

// Writes the SEI NAL unit (13 bytes, without a length prefix) into `destination`, which holds
// at least 16 bytes. Answers its length, 13.
std::size_t CreateFramePackingArrangement(std::uint8_t* destination);

// The unit with its 4-byte big-endian length, as it goes in front of each sample.
inline constexpr std::size_t kFramePackingPrefixSize = 17;
void FramePackingPrefix(std::uint8_t (&destination)[kFramePackingPrefixSize]);
