// Reads an 'esds' payload down to the AudioSpecificConfig through a bounded buffer: every
// descriptor must lie inside its parent, and a read past the payload fails.

#include "libs/movie/ElementaryStreamDescriptor.h"

#include "libs/movie/QuickTimeFileBuffer.h"

namespace QuorbeamQuickTime64Atom {

namespace {

enum : uint8_t { kESDescriptor = 3, kDecoderConfig = 4, kDecoderSpecificInfo = 5 };

// The header of the descriptor at the cursor (a tag, then a length of up to four 7-bit
// groups); false when it is malformed or its body runs past `parentEnd`.
bool ReadDescriptorHeader(FileBuffer& b, int64_t parentEnd, uint8_t* tag, int64_t* bodyEnd) {
    if (!b.ReadUInt8(*tag)) return false;
    uint32_t length = 0;
    for (int i = 0;; ++i) {
        uint8_t byte = 0;
        if (i == 4 || !b.ReadUInt8(byte)) return false;
        length = (length << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) break;
    }
    if (length > static_cast<uint64_t>(parentEnd - b.Cursor())) return false;
    *bodyEnd = b.Cursor() + length;
    return true;
}

// Moves the cursor to the body of the first child descriptor `tag` between the cursor and
// `parentEnd`; its end in `bodyEnd`.
bool FindDescriptor(FileBuffer& b, int64_t parentEnd, uint8_t tag, int64_t* bodyEnd) {
    while (b.Cursor() < parentEnd) {
        uint8_t found = 0;
        if (!ReadDescriptorHeader(b, parentEnd, &found, bodyEnd)) return false;
        if (found == tag) return true;
        b.SetCursor(*bodyEnd);
    }
    return false;
}

// The channel count of an AudioSpecificConfig: object type (5 bits, 6 more after the escape
// 31), frequency index (4 bits, 24 more after the escape 15), channel configuration (4 bits).
uint32_t ConfigChannelCount(FileBuffer& b, int64_t end) {
    uint64_t bits = 0;
    int available = 0;
    while (available < 56 && b.Cursor() < end) {
        uint8_t byte = 0;
        b.ReadUInt8(byte);
        bits = (bits << 8) | byte;
        available += 8;
    }
    int used = 0;
    const auto take = [&](int n) -> int64_t {
        if (used + n > available) return -1;
        used += n;
        return static_cast<int64_t>((bits >> (available - used)) & ((uint64_t{1} << n) - 1));
    };
    if (take(5) == 31 && take(6) < 0) return 0;
    if (take(4) == 15 && take(24) < 0) return 0;
    const int64_t configuration = take(4);
    // Configurations 1 to 6 are that many channels; the later ones are 7.1, 6.1, 7.1, 22.2
    // and 7.1 with top channels.
    static const uint8_t kChannels[16] = {0, 1, 2, 3, 4, 5, 6, 8, 0, 0, 0, 7, 8, 24, 8, 0};
    return configuration < 0 ? 0 : kChannels[configuration];
}

}  // namespace

uint32_t EsdsChannelCount(const uint8_t* payload, uint64_t length) {
    if (!payload || length == 0) return 0;
    FileBuffer b;
    // The buffer only reads: it wraps the caller's bytes without copying them.
    if (b.Alloc(length, const_cast<uint8_t*>(payload)) != 0 || b.Length() != static_cast<int64_t>(length)) return 0;
    const auto skip = [&b](int64_t n) { return b.SetCursor(b.Cursor() + n); };
    if (!skip(4)) return 0;  // version and flags

    int64_t esEnd = 0, configEnd = 0, infoEnd = 0;
    uint16_t id = 0;
    uint8_t flags = 0, urlLength = 0;
    if (!FindDescriptor(b, b.Length(), kESDescriptor, &esEnd) || !b.ReadUInt16BE(id) || !b.ReadUInt8(flags)) return 0;
    // Optional fields: a stream it depends on, a URL, an OCR stream.
    if ((flags & 0x80) && !skip(2)) return 0;
    if ((flags & 0x40) && (!b.ReadUInt8(urlLength) || !skip(urlLength))) return 0;
    if ((flags & 0x20) && !skip(2)) return 0;
    if (b.Cursor() > esEnd || !FindDescriptor(b, esEnd, kDecoderConfig, &configEnd)) return 0;

    uint8_t objectType = 0;
    if (!b.ReadUInt8(objectType) || configEnd - b.Cursor() < 12) return 0;
    // MPEG-4 audio, or the three MPEG-2 AAC profiles, whose configuration has the same form.
    if (objectType != 0x40 && (objectType < 0x66 || objectType > 0x68)) return 0;
    skip(12);  // stream type, buffer size, maximum and average bit rates
    if (!FindDescriptor(b, configEnd, kDecoderSpecificInfo, &infoEnd)) return 0;
    return ConfigChannelCount(b, infoEnd);
}

}  // namespace QuorbeamQuickTime64Atom
