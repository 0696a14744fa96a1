/*
 * Builds a table of absolute file positions and sizes for the edit units inside one large essence
 * element. A walk over the top-level KLVs gathers the parsed index segments and the place of the
 * first essence element, and only when it ends are the segments' relative offsets turned into
 * units. File and memory input share that walk through a read callback. Trouble in the structure
 * is reported as text in the result, beside whatever units could still be built.
 */
#include "libs/sources/mxf/MxfKlvIndex.h"

#include "libs/common/FileUtil.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include <unistd.h>

namespace qb::sources {

namespace {

constexpr std::uint8_t kKlvPrefix[4] = {0x06, 0x0E, 0x2B, 0x34};
// Index table segment (a local set), bytes 0-12 and 14-15 of its key.
constexpr std::uint8_t kIndexSegment[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                            0x0D, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00};
// Generic container essence elements: picture and sound items of the common key.
constexpr std::uint8_t kEssenceElement[12] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                              0x0D, 0x01, 0x03, 0x01};
// A file with more top-level KLVs than this is not a card file we read this way.
constexpr int kMaxKlvs = 1 << 20;
// Bounds the entries taken from one array, and also the expansion of a constant byte count, where
// a tiny unit size in a huge essence would otherwise fill memory.
constexpr std::uint32_t kMaxEntries = 1u << 24;

// Big-endian read: bytes 01 02 give 258. The caller must have checked that n bytes are there, and
// n may not exceed 8 or the leading bytes are shifted out.
std::uint64_t be(const std::uint8_t* p, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// Byte 13 is left out of the comparison, so keys differing only there are all accepted. Needs 16
// readable bytes.
bool isIndexKey(const std::uint8_t* k) {
    return std::memcmp(k, kIndexSegment, 13) == 0 && k[14] == kIndexSegment[14] && k[15] == kIndexSegment[15];
}

// Stream offsets count from the start of the essence value, not of the file. When a segment has
// them, its constant byte count is ignored.
struct Segment {
    std::uint32_t editUnitByteCount = 0;
    std::int64_t startPosition = 0;
    std::int64_t duration = 0;
    std::vector<std::uint64_t> streamOffsets;
};

// One index table segment's local set; false with `error` when a length does not hold.
bool parseSegment(const std::uint8_t* p, std::uint64_t length, Segment& s, std::string& error) {
    std::uint64_t at = 0;
    while (at + 4 <= length) {
        const std::uint32_t tag = std::uint32_t(be(p + at, 2));
        const std::uint32_t len = std::uint32_t(be(p + at + 2, 2));
        at += 4;
        // Compared by subtraction because at never exceeds length here, so nothing can wrap.
        if (len > length - at) {
            error = "an index item runs past its segment";
            return false;
        }
        const std::uint8_t* v = p + at;
        switch (tag) {
        case 0x3F05:  // EditUnitByteCount
            if (len >= 4) s.editUnitByteCount = std::uint32_t(be(v, 4));
            break;
        case 0x3F0C:  // IndexStartPosition
            if (len >= 8) s.startPosition = std::int64_t(be(v, 8));
            break;
        case 0x3F0D:  // IndexDuration
            if (len >= 8) s.duration = std::int64_t(be(v, 8));
            break;
        case 0x3F0A: {  // IndexEntryArray: count, entry length, entries
            if (len < 8) {
                error = "an index entry array without its header";
                return false;
            }
            const std::uint32_t count = std::uint32_t(be(v, 4));
            const std::uint32_t entryLength = std::uint32_t(be(v + 4, 4));
            // Temporal offset, key-frame offset, flags, then the 8-byte stream offset.
            if (entryLength < 11 || count > kMaxEntries || std::uint64_t(count) * entryLength > len - 8) {
                error = "index entries that do not fit their array";
                return false;
            }
            // The 8 skips the array header and the 3 the fields before the offset. With 11-byte
            // entries, entry 2 is read from byte 8 + 22 + 3 = 33. Stepping by entryLength passes
            // over extra bytes in longer entries.
            for (std::uint32_t i = 0; i < count; ++i) s.streamOffsets.push_back(be(v + 8 + std::uint64_t(i) * entryLength + 3, 8));
            break;
        }
        default:
            break;
        }
        at += len;
    }
    return true;
}

// Walks the KLVs through `read` (offset, bytes wanted, destination) → bytes read.
MxfKlvIndex walk(std::uint64_t fileSize, const std::function<std::size_t(std::uint64_t, std::size_t, std::uint8_t*)>& read) {
    MxfKlvIndex index;
    std::vector<Segment> segments;
    std::uint64_t at = 0;
    for (int n = 0; n < kMaxKlvs && at + 17 <= fileSize; ++n) {
        std::uint8_t head[25];
        // 25 bytes hold the 16-byte key, the first length byte and up to 8 more. Near the end of
        // the file fewer may arrive, and 17 are enough for a short length.
        const std::size_t got = read(at, sizeof head, head);
        if (got < 17 || std::memcmp(head, kKlvPrefix, 4) != 0) {
            // Run-in or fill before the header partition is not expected of card files.
            if (at != 0) index.error = "a KLV key is missing";
            break;
        }
        std::uint64_t length = head[16];
        std::size_t header = 17;
        // With the high bit set, the low seven bits count the length bytes that follow: 83 00 10
        // 00 means length 4096 and a 20-byte header.
        if (length & 0x80) {
            const std::size_t bytes = length & 0x7F;
            if (bytes == 0 || bytes > 8 || 17 + bytes > got) {
                index.error = "a KLV length is malformed";
                break;
            }
            length = be(head + 17, int(bytes));
            header += bytes;
        }
        const std::uint64_t value = at + header;
        // The min keeps the subtraction from wrapping when value lies beyond the file size.
        if (length > fileSize - std::min(fileSize, value)) {
            index.error = "a KLV runs past the end of the file";
            break;
        }
        // An empty index segment says nothing; there is nothing to read for it.
        if (isIndexKey(head) && length > 0) {
            // Checked before the buffer is allocated, since the length comes straight from the
            // file.
            if (length > (64u << 20)) {
                index.error = "an index segment too large to be one";
                break;
            }
            std::vector<std::uint8_t> v(length);
            if (read(value, v.size(), v.data()) != v.size()) break;
            Segment s;
            if (!parseSegment(v.data(), length, s, index.error)) break;
            segments.push_back(std::move(s));
        } else if (index.essenceOffset < 0 && std::memcmp(head, kEssenceElement, 12) == 0) {
            // Only the first element is recorded. The offset points past key and length, so unit
            // offsets can be added to it directly.
            index.essenceOffset = std::int64_t(value);
            index.essenceLength = std::int64_t(length);
        }
        at = value + length;
    }
    if (index.essenceOffset < 0) {
        // An earlier, more specific reason is kept.
        if (index.error.empty()) index.error = "no essence element";
        return index;
    }
    // Units from the entries (or a constant byte count), checked to grow inside the essence.
    std::vector<std::uint64_t> offsets;
    for (const Segment& s : segments) {
        if (!s.streamOffsets.empty()) {
            offsets.insert(offsets.end(), s.streamOffsets.begin(), s.streamOffsets.end());
        } else if (s.editUnitByteCount > 0) {
            // The division rounds down: 1000 bytes at 300 per unit give offsets 0, 300 and 600,
            // and the last unit then runs to the essence end with 400 bytes.
            const std::uint64_t count = std::uint64_t(index.essenceLength) / s.editUnitByteCount;
            for (std::uint64_t i = 0; i < count && offsets.size() < kMaxEntries; ++i)
                offsets.push_back(i * s.editUnitByteCount);
        }
    }
    const std::uint64_t end = std::uint64_t(index.essenceLength);
    // A unit ends where the next begins, the last at the essence end: offsets 0, 100, 250 in 400
    // bytes give sizes 100, 150, 150. The first offset that fails ends the list, and the units
    // before it stay.
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const std::uint64_t next = i + 1 < offsets.size() ? offsets[i + 1] : end;
        if (offsets[i] >= end || next <= offsets[i] || next > end || next - offsets[i] > 0xFFFFFFFFu) {
            index.error = "index offsets that do not grow inside the essence";
            break;
        }
        index.units.push_back({index.essenceOffset + std::int64_t(offsets[i]), std::uint32_t(next - offsets[i])});
    }
    return index;
}

}  // namespace

MxfKlvIndex parseMxfKlvIndex(const std::uint8_t* data, std::size_t size) {
    return walk(size, [&](std::uint64_t at, std::size_t n, std::uint8_t* out) -> std::size_t {
        if (at >= size || n == 0) return 0;
        const std::size_t got = std::min<std::uint64_t>(n, size - at);
        std::memcpy(out, data + at, got);
        return got;
    });
}

// Empty only when the file cannot be opened or sized; problems in its contents come back in the
// index's error.
std::optional<MxfKlvIndex> readMxfKlvIndex(const std::filesystem::path& path) {
    std::error_code regular;
    const int fd = qb::openRegularFile(path, regular);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!f) {
        // Once fdopen succeeds, fclose also closes the descriptor; only when it fails must the
        // descriptor be closed here.
        if (fd >= 0) ::close(fd);
        return std::nullopt;
    }
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        std::fclose(f);
        return std::nullopt;
    }
    MxfKlvIndex index = walk(size, [&](std::uint64_t at, std::size_t n, std::uint8_t* out) -> std::size_t {
        if (fseeko(f, off_t(at), SEEK_SET) != 0) return 0;
        return std::fread(out, 1, n, f);
    });
    std::fclose(f);
    return index;
}

}  // namespace qb::sources
