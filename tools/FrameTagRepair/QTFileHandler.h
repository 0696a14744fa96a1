#pragma once
// Reads movie atom headers and contents from an open file. Every header read is bounded by a
// limit (the parent's end or the file's end): an atom whose size is below its header or that
// runs past the limit is refused, so a hostile size can neither loop nor reach outside.

#include <cstdint>
#include <optional>
#include <vector>

namespace qb::repair {

struct QB_QTAtomHeader {
    std::uint32_t basicSize = 0;   // the 32-bit size field; 1: the 64-bit size follows
    std::uint32_t atomFourCC = 0;  // the type bytes, first character most significant
    std::uint64_t longSize = 0;    // the 64-bit size, 0 when there is none
    std::uint64_t fileOffset = 0;  // where the header was asked for
};

class QTFileHandler {
public:
    // The descriptor stays its owner's; the reader only reads through it.
    explicit QTFileHandler(int fd);

    // Reads the header at `offset`, passing over an 8-byte 'wide' atom in front of it. The
    // type, or nothing when the header does not fit before `limit` or its size is not sound.
    std::optional<std::uint32_t> readAtomHeaderAt(std::uint64_t offset, std::uint64_t limit);
    // Offset just past the current atom.
    std::uint64_t skipAtom() const { return fileOffset_ + atomSize(); }
    // Offset of the current atom's contents (after its 8- or 16-byte header).
    std::uint64_t bodyOffset() const { return fileOffset_ + headerLength(); }
    std::uint64_t atomSize() const;
    // The whole current atom, header included; nothing when it is larger than `maxBytes` or
    // cannot be read.
    std::optional<std::vector<std::uint8_t>> readWholeAtom(std::uint64_t maxBytes) const;
    // `length` bytes at `offset`; nothing when they cannot all be read.
    std::optional<std::vector<std::uint8_t>> readSampleAt(std::uint64_t offset, std::uint32_t length) const;

    const QB_QTAtomHeader& currentAtom() const { return currentAtom_; }
    std::uint64_t fileOffset() const { return fileOffset_; }

private:
    unsigned headerLength() const { return currentAtom_.basicSize == 1 ? 16 : 8; }

    QB_QTAtomHeader currentAtom_;
    int fd_;
    std::uint64_t fileOffset_ = 0;  // the current header's offset after any passed-over 'wide'
};

// Reads exactly `length` bytes at `offset`, retrying short reads; false at the file's end or
// on an error.
bool readExactly(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t length);
// Writes all bytes at `offset`; false on an error (errno set).
bool writeExactly(int fd, std::uint64_t offset, const std::uint8_t* bytes, std::size_t length);

}  // namespace qb::repair
