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

// Where one channel's metadata tuple stream lies in a sample (codec/FORMAT.md): the channel's
// header segments, its channel chunk (tag high byte 0x22, entered) and, inside it, the metadata
// chunk. Only the segments are read, a few bytes each, so a frame of any size costs the same.
struct ChannelScan {
    std::uint64_t metadata = 0;  // the metadata chunk's segment, from the sample's start
    std::uint32_t metadataBytes = 0;
    std::uint64_t channelEnd = 0;  // where the channel chunk ends
    bool stereo = false;           // the header announced two channels
};

enum class Scan { Found, Absent, Error };

Scan scanChannel(int fd, std::uint64_t offset, std::uint32_t size, std::uint64_t start, ChannelScan& out)
{
    std::uint64_t pos = start, end = size;
    bool inChannel = false;
    while (pos + 4 <= end) {
        std::uint8_t seg[4];
        if (!readExactly(fd, offset + pos, seg, 4)) return Scan::Error;
        const std::uint64_t at = pos;
        pos += 4;
        const int tag = std::abs(int(std::int16_t(be16(seg))));
        const std::uint16_t value = be16(seg + 2);
        if (tag == 0 && value == 0) continue;  // padding
        std::uint64_t words = 0;
        if (tag & 0x2000)
            words = std::uint64_t(tag & 0xFF) << 16 | value;
        else if ((tag & 0x4000) || tag == 2)
            words = value;
        if (words * 4 > end - pos) return Scan::Absent;  // a chunk that runs past its sample or channel
        if ((tag >> 8) == 0x22) {
            if (inChannel) return Scan::Absent;
            inChannel = true;
            end = pos + words * 4;
            out.channelEnd = end;
            continue;
        }
        if (inChannel && tag == 0x4002) {
            out.metadata = at;
            out.metadataBytes = std::uint32_t(4 + words * 4);
            return Scan::Found;
        }
        if (!inChannel && seg[0] == 0xFF && seg[1] == 0xA4 && value == 2) out.stereo = true;
        if (words == 0 && (tag >= 0x100 || tag == 18 || tag == 24)) return Scan::Absent;  // ends every walk
        pos += words * 4;
    }
    return Scan::Absent;
}

// The file offset of the tag's value in channel `channel` (0, or 1 for a stereo frame's right
// eye); nullopt with `absent` set when the frame holds no such tuple, or without on a read error.
std::optional<std::uint64_t> findTagValue(int fd, std::uint64_t offset, std::uint32_t size, std::uint32_t tag,
                                          std::uint32_t valueSize, int channel, bool& absent, bool* stereo = nullptr)
{
    absent = true;
    ChannelScan scan;
    Scan r = scanChannel(fd, offset, size, 0, scan);
    if (stereo) *stereo = r == Scan::Found && scan.stereo;
    if (r == Scan::Found && channel == 1) {
        if (!scan.stereo) return std::nullopt;
        r = scanChannel(fd, offset, size, scan.channelEnd, scan);
    }
    if (r != Scan::Found) {
        absent = r == Scan::Absent;
        return std::nullopt;
    }
    std::vector<std::uint8_t> chunk(scan.metadataBytes);
    if (!readExactly(fd, offset + scan.metadata, chunk.data(), chunk.size())) {
        absent = false;
        return std::nullopt;
    }
    std::uint32_t tupleSize = 0;
    std::uint8_t type = 0;
    const std::uint8_t* hit = MetaDataFindInSample(chunk.data(), std::int32_t(chunk.size()), tag, &tupleSize, &type);
    if (!hit || tupleSize != valueSize) return std::nullopt;
    return offset + scan.metadata + std::uint64_t(hit - chunk.data());
}

// Writes the value over the tag's value in the frame, in both images of a stereo frame.
// found: the frame's first image holds the tag.
bool overwriteTag(int fd, std::uint64_t offset, std::uint32_t size, std::uint32_t tag, const std::uint8_t* value,
                  std::uint32_t valueSize, bool* foundOut)
{
    if (foundOut) *foundOut = false;
    errno = 0;
    bool absent = false, stereo = false;
    const auto first = findTagValue(fd, offset, size, tag, valueSize, 0, absent, &stereo);
    if (!first) {
        if (absent) return true;
        if (errno == 0) errno = EIO;  // the file ended early: it shrank under us
        return false;
    }
    std::optional<std::uint64_t> second;
    if (stereo) {
        second = findTagValue(fd, offset, size, tag, valueSize, 1, absent);
        if (!second && !absent) {
            if (errno == 0) errno = EIO;
            return false;
        }
    }
    if (!writeExactly(fd, *first, value, valueSize)) return false;
    if (second && !writeExactly(fd, *second, value, valueSize)) return false;
    if (foundOut) *foundOut = true;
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
        bool absent = false;
        const auto at = findTagValue(fd, first->offset, first->size, tupleTag("GUID"), 16, 0, absent);
        ok = at && readExactly(fd, *at, guid.data(), 16);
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
                                            std::string& error, bool* changed)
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
    if (changed) *changed = skipped < tables.sampleCount();
    if (!walked || !written) return false;
    if (skipped == tables.sampleCount()) {
        error = "no frame holds a GUID the repair could reach; nothing was changed";
        return false;
    }
    if (skipped) std::fprintf(stderr, "%u frame(s) hold no GUID the repair could reach; left as they were\n", skipped);
    return true;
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
    bool found = false;
    if (!first || !overwriteGUID(guid, fd, first->offset, first->size, &found)) {
        error = std::string("cannot write the first frame: ") + std::strerror(errno);
        return false;
    }
    if (!found) {
        error = "the first frame holds no GUID the repair could reach; nothing was changed";
        return false;
    }
    if (progress) progress->incrementProgressBar();
    return true;
}

}  // namespace qb::repair
