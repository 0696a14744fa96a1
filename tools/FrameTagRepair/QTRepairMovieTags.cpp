// Reading and rewriting the "GUID" and "UFRM" tags inside frames, and the rewrite of a whole
// movie's frames.
#include "QTFileHandler.h"
#include "QTRepairMovie.h"

#include "libs/common/SampleWalk.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qb::repair {
namespace {

// The metadata that walkers read stays within a channel's first 4096 bytes (codec/FORMAT.md).
constexpr std::uint32_t kBlock = 4096;
constexpr std::uint64_t kUFRMScanLimit = 8000;

// Tags as MetaDataFindInSample takes them: the four bytes in reading order, in memory order.
constexpr std::uint32_t tupleTag(const char (&s)[5])
{
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// Looks for the four tag bytes, in order, among the first `window` bytes of the sample, and
// reads the `n` value bytes that follow the tuple's size word when they lie inside the sample.
bool scanForTag(int fd, std::uint64_t offset, std::uint32_t size, const char* tag, std::uint64_t window,
                std::uint8_t* out, std::size_t n)
{
    constexpr std::size_t kPiece = 64 * 1024;
    const std::uint64_t searchEnd = std::min<std::uint64_t>(size, window);
    std::vector<std::uint8_t> buf;
    for (std::uint64_t start = 0; start + 4 <= searchEnd; start += kPiece) {
        const std::size_t len = std::size_t(std::min<std::uint64_t>(kPiece + 3, searchEnd - start));
        buf.resize(len);
        if (!readExactly(fd, offset + start, buf.data(), len)) return false;
        for (std::size_t i = 0; i + 4 <= len; ++i) {
            if (std::memcmp(buf.data() + i, tag, 4) != 0) continue;
            const std::uint64_t value = start + i + 8;
            return value + n <= size && readExactly(fd, offset + value, out, n);
        }
    }
    return false;
}

std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }

enum class Layout { Mono, Stereo, Broken };

// A stereo frame: its header holds FF A4 00 02 followed by an FF A3 unit, and the second
// image begins where the first channel chunk (tag high byte 0x22) after that marker ends. The
// header is walked forward from the frame's start, so bytes inside the tuples or the picture
// can never pose as the marker. A second image that would begin outside the frame is Broken.
Layout frameLayout(const std::uint8_t* block, std::uint32_t length, std::uint64_t offset, std::uint32_t size,
                   std::uint64_t* second)
{
    bool marker = false;
    for (std::uint32_t pos = 0; pos + 4 <= length; pos += 4) {
        const std::uint8_t* p = block + pos;
        if (p[0] == 0xFF && p[1] == 0xA4 && be16(p + 2) == 2 && pos + 8 <= length && p[4] == 0xFF && p[5] == 0xA3)
            marker = true;
        const int tag = std::abs(int(std::int16_t(be16(p))));
        if ((tag >> 8) == 0x22) {
            if (!marker) return Layout::Mono;
            const std::uint64_t words = std::uint64_t(tag & 0xFF) << 16 | be16(p + 2);
            const std::uint64_t end = pos + 4 + 4 * words;
            if (end + 8 > size) return Layout::Broken;
            *second = offset + end;
            return Layout::Stereo;
        }
        if (tag >= 0x100) return Layout::Mono;  // another chunk or segment: no channel header here
    }
    return Layout::Mono;
}

bool readBlock(int fd, std::uint64_t at, std::uint8_t* block, std::uint32_t length)
{
    if (readExactly(fd, at, block, length)) return true;
    if (errno == 0) errno = EIO;  // the file ended early: it shrank under us
    return false;
}

// Finds the tag in `block` (read at `at`) and writes the value in place of the tuple's value.
// found: the block holds a tuple of the tag with a value of the right size.
bool rewriteIn(int fd, std::uint64_t at, const std::uint8_t* block, std::uint32_t length, std::uint32_t tag,
               const std::uint8_t* value, std::uint32_t valueSize, bool& found)
{
    std::uint32_t tupleSize = 0;
    std::uint8_t type = 0;
    const std::uint8_t* hit = MetaDataFindInSample(block, std::int32_t(length), tag, &tupleSize, &type);
    found = hit && tupleSize == valueSize;
    return !found || writeExactly(fd, at + std::uint64_t(hit - block), value, valueSize);
}

bool overwriteTag(int fd, std::uint64_t offset, std::uint32_t size, std::uint32_t tag, const std::uint8_t* value,
                  std::uint32_t valueSize, bool* foundOut)
{
    if (foundOut) *foundOut = false;
    std::uint8_t block[kBlock];
    const std::uint32_t length = std::min(size, kBlock);
    errno = 0;
    if (!readBlock(fd, offset, block, length)) return false;
    std::uint64_t second = 0;
    const Layout layout = frameLayout(block, length, offset, size, &second);
    if (layout == Layout::Broken) return true;  // the frame is left alone
    bool found = false;
    if (!rewriteIn(fd, offset, block, length, tag, value, valueSize, found)) return false;
    if (found && layout == Layout::Stereo) {
        const std::uint32_t length2 = std::uint32_t(std::min<std::uint64_t>(offset + size - second, kBlock));
        bool secondFound = false;
        if (!readBlock(fd, second, block, length2) ||
            !rewriteIn(fd, second, block, length2, tag, value, valueSize, secondFound))
            return false;
    }
    if (foundOut) *foundOut = found;
    return true;
}

// The sample at `index` in chunk order.
std::optional<SampleTables::Sample> sampleAt(const SampleTables& tables, std::uint32_t index)
{
    std::optional<SampleTables::Sample> found;
    std::string error;
    tables.forEachSample(
        [&](const SampleTables::Sample& s) {
            if (s.index == index) found = s;
            return !found;
        },
        error);
    return found;
}

}  // namespace

bool QTRepairMovie::readGUID(GUIDBytes& guid, int fd, std::uint64_t offset, std::uint32_t size)
{
    return scanForTag(fd, offset, size, "GUID", size, guid.data(), guid.size());
}

bool QTRepairMovie::readUFRM(std::uint32_t& ufrm, int fd, std::uint64_t offset, std::uint32_t size)
{
    std::uint8_t b[4];
    if (!scanForTag(fd, offset, size, "UFRM", kUFRMScanLimit, b, 4)) return false;
    ufrm = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    return true;
}

bool QTRepairMovie::overwriteGUID(const GUIDBytes& guid, int fd, std::uint64_t offset, std::uint32_t size, bool* found)
{
    return overwriteTag(fd, offset, size, tupleTag("GUID"), guid.data(), 16, found);
}

bool QTRepairMovie::overwriteUFRM(std::uint32_t ufrm, int fd, std::uint64_t offset, std::uint32_t size, bool* found)
{
    const std::uint8_t b[4] = {std::uint8_t(ufrm), std::uint8_t(ufrm >> 8), std::uint8_t(ufrm >> 16),
                               std::uint8_t(ufrm >> 24)};
    return overwriteTag(fd, offset, size, tupleTag("UFRM"), b, 4, found);
}

bool QTRepairMovie::readGUIDofFirstSample(GUIDBytes& guid, UFRMRec* ufrm, int fd, const SampleTables& tables)
{
    const auto first = sampleAt(tables, 0);
    if (!first) return false;
    bool ok = false;
    if (tables.offsets64) {
        ok = readGUID(guid, fd, first->offset, first->size);
    } else {
        const std::uint32_t length = std::min(first->size, kBlock);
        std::uint8_t block[kBlock];
        std::uint32_t tupleSize = 0;
        std::uint8_t type = 0;
        const std::uint8_t* hit = readExactly(fd, first->offset, block, length)
                                      ? MetaDataFindInSample(block, std::int32_t(length), tupleTag("GUID"),
                                                             &tupleSize, &type)
                                      : nullptr;
        ok = hit && tupleSize == 16;
        if (ok) std::memcpy(guid.data(), hit, 16);
    }
    if (ufrm) {
        ufrm->found = readUFRM(ufrm->ufrm, fd, first->offset, first->size);
        if (!ufrm->found) return false;
    }
    return ok;
}

bool QTRepairMovie::readGUIDofSecondSample(GUIDBytes& guid, int fd, const SampleTables& tables)
{
    // A movie of one frame compares that frame with itself.
    const auto s = sampleAt(tables, tables.sampleCount() > 1 ? 1 : 0);
    return s && readGUID(guid, fd, s->offset, s->size);
}

bool QTRepairMovie::readGUIDofLastSample(GUIDBytes& guid, int fd, const SampleTables& tables)
{
    const auto s = sampleAt(tables, tables.sampleCount() - 1);
    return s && readGUID(guid, fd, s->offset, s->size);
}

bool QTRepairMovie::repairGUIDSOfAllSamples(int fd, const GUIDBytes& guid, const std::uint32_t* startingUFRM,
                                            const SampleTables& tables, ProgressBarSupport* progress,
                                            std::string& error)
{
    if (progress) {
        progress->initializeProgressBarMinVal(0.0);
        progress->initializeProgressBarMaxVal(double(tables.sampleCount()));
        progress->setProgressBarValue(0.0);
    }
    std::uint32_t number = startingUFRM ? *startingUFRM : 0;
    std::uint32_t skipped = 0;
    bool written = true;
    const bool walked = tables.forEachSample(
        [&](const SampleTables::Sample& s) {
            bool found = false;
            written = overwriteGUID(guid, fd, s.offset, s.size, &found);
            if (written && startingUFRM) written = overwriteUFRM(number++, fd, s.offset, s.size);
            if (!written) {
                error = std::string("cannot write frame ") + std::to_string(s.index) + ": " + std::strerror(errno);
                return false;
            }
            skipped += !found;
            if (progress) progress->incrementProgressBar();
            return true;
        },
        error);
    if (walked && written && skipped)
        std::fprintf(stderr, "%u frame(s) hold no GUID the repair could reach; left as they were\n", skipped);
    return walked && written;
}

bool QTRepairMovie::repairGUIDOfFirstSample(int fd, const GUIDBytes& guid, const SampleTables& tables,
                                            ProgressBarSupport* progress, std::string& error)
{
    if (progress) {
        progress->initializeProgressBarMinVal(0.0);
        progress->initializeProgressBarMaxVal(1.0);
        progress->setProgressBarValue(0.0);
    }
    const auto first = sampleAt(tables, 0);
    if (!first || !overwriteGUID(guid, fd, first->offset, first->size)) {
        error = std::string("cannot write the first frame: ") + std::strerror(errno);
        return false;
    }
    if (progress) progress->incrementProgressBar();
    return true;
}

}  // namespace qb::repair
