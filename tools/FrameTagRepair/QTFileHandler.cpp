/*
 * Reads atom headers and raw bytes from an open movie file by absolute offset, without moving the
 * descriptor's file position. readAtomHeaderAt() checks a header and remembers the atom;
 * readWholeAtom() then reads that atom, so it must follow a successful header read.
 */
#include "QTFileHandler.h"

#include <unistd.h>

#include <cerrno>

namespace qb::repair {
namespace {

constexpr std::uint32_t kWide = 0x77696465;  // 'wide'

// Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would overflow
// int. Bytes 00 00 01 0A give 266.
std::uint32_t be32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint64_t be64(const std::uint8_t* p) { return std::uint64_t(be32(p)) << 32 | be32(p + 4); }

}  // namespace

// False means an error or the end of the file, and `out` may then be partly filled. Short reads
// continue where they stopped.
bool readExactly(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, out + done, length - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

bool writeExactly(int fd, std::uint64_t offset, const std::uint8_t* bytes, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pwrite(fd, bytes + done, length - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so one is supplied for the caller's message.
            if (n == 0) errno = EIO;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

QTFileHandler::QTFileHandler(int fd) : fd_(fd) {}

std::uint64_t QTFileHandler::atomSize() const
{
    return currentAtom_.basicSize == 1 ? currentAtom_.longSize : currentAtom_.basicSize;
}

std::optional<std::uint32_t> QTFileHandler::readAtomHeaderAt(std::uint64_t offset, std::uint64_t limit)
{
    currentAtom_ = {};
    currentAtom_.fileOffset = offset;
    std::uint8_t h[16];
    // The offset is compared first, because limit - offset would wrap around if it were larger.
    if (offset > limit || limit - offset < 8 || !readExactly(fd_, offset, h, 8)) return std::nullopt;
    std::uint64_t at = offset;
    // An 8-byte 'wide' atom is stepped over once. With one at offset 100, currentAtom_.fileOffset
    // stays 100 while fileOffset_ becomes 108, where readWholeAtom() starts.
    if (be32(h) == 8 && be32(h + 4) == kWide) {
        at += 8;
        if (limit - at < 8 || !readExactly(fd_, at, h, 8)) return std::nullopt;
    }
    currentAtom_.basicSize = be32(h);
    currentAtom_.atomFourCC = be32(h + 4);
    fileOffset_ = at;
    // A basic size of 1 says that the real size is the 64-bit number after the type.
    if (currentAtom_.basicSize == 1) {
        if (limit - at < 16 || !readExactly(fd_, at, h, 16)) return std::nullopt;
        currentAtom_.longSize = be64(h + 8);
    }
    const std::uint64_t size = atomSize();
    // An atom must hold its own header and end within the limit: at 108 with a limit of 200, the
    // largest size is 92.
    if (size < headerLength() || size > limit - at) return std::nullopt;
    return currentAtom_.atomFourCC;
}

std::optional<std::vector<std::uint8_t>> QTFileHandler::readWholeAtom(std::uint64_t maxBytes) const
{
    const std::uint64_t size = atomSize();
    // The size comes from the file, so it is checked before memory is allocated.
    if (size > maxBytes) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!readExactly(fd_, fileOffset_, bytes.data(), bytes.size())) return std::nullopt;
    return bytes;
}

std::optional<std::vector<std::uint8_t>> QTFileHandler::readSampleAt(std::uint64_t offset, std::uint32_t length) const
{
    // Uses none of the remembered atom's state, so it may run between a header read and
    // readWholeAtom().
    std::vector<std::uint8_t> bytes(length);
    if (!readExactly(fd_, offset, bytes.data(), bytes.size())) return std::nullopt;
    return bytes;
}

}  // namespace qb::repair
