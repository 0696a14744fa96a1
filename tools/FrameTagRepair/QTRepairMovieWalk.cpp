// The atom walk of the repair: from 'ftyp' and 'mdat' to the video track's sample tables.
#include "QTFileHandler.h"
#include "QTRepairMovie.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qb::repair {
namespace {

// The first character lands in the top byte, as in a big-endian type field read as a number:
// "moov" gives 0x6D6F6F76. The array of five takes a four-letter literal with its terminator.
constexpr std::uint32_t fourCC(const char (&s)[5])
{
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint8_t(s[3]);
}

// No real movie's sample tables come near this; it keeps a hostile size from sizing memory.
constexpr std::uint64_t kMaxTableAtom = std::uint64_t{256} << 20;

// Parses the atom whose header the reader read last, so it has to follow a successful header read
// directly. An oversized or unreadable atom, a failed buffer and a rejected table all give a plain
// false; the caller words the message.
template <class Atom>
bool parseTable(QTFileHandler& reader, Atom& atom)
{
    auto bytes = reader.readWholeAtom(kMaxTableAtom);
    if (!bytes) return false;
    FileBuffer buffer;
    if (buffer.Alloc(bytes->size(), bytes->data()) != 0) return false;
    return atom.Read(buffer) == QuorbeamQuickTime64Atom::kOk;
}

}  // namespace

std::optional<std::uint64_t> QTRepairMovie::scanFor(QTFileHandler& reader, std::uint32_t type, std::uint64_t offset,
                                                    std::uint64_t limit)
{
    return scanForEither(reader, type, type, offset, limit);
}

// Steps from sibling to sibling and leaves the reader on the match, so callers can ask it for
// bodyOffset() and skipAtom() at once. A bad header and an exhausted range both answer nullopt.
std::optional<std::uint64_t> QTRepairMovie::scanForEither(QTFileHandler& reader, std::uint32_t type1,
                                                          std::uint32_t type2, std::uint64_t offset,
                                                          std::uint64_t limit)
{
    while (offset < limit) {
        const auto type = reader.readAtomHeaderAt(offset, limit);
        if (!type) return std::nullopt;
        if (*type == type1 || *type == type2) return reader.fileOffset();
        offset = reader.skipAtom();
    }
    return std::nullopt;
}

// On success the caller gets an open read-write descriptor and has to close it; on failure it is
// closed here and error_ says why. validate() runs only after readTables() has succeeded, since it
// walks the tables filled there.
int QTRepairMovie::openMovie(const std::filesystem::path& path, SampleTables& tables, Walk walk)
{
    error_.clear();
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error_ = std::string("cannot open: ") + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = "not a regular file";
    } else if (readTables(fd, std::uint64_t(st.st_size), tables, walk) && tables.validate(error_)) {
        return fd;
    }
    ::close(fd);
    return -1;
}

bool QTRepairMovie::readTables(int fd, std::uint64_t fileSize, SampleTables& tables, Walk walk)
{
    QTFileHandler reader(fd);
    auto fail = [&](const char* why) {
        error_ = why;
        return false;
    };
    const auto first = reader.readAtomHeaderAt(0, fileSize);
    // An empty optional also differs from 'ftyp', so one comparison covers both failures and the
    // message tells them apart.
    if (first != fourCC("ftyp")) return fail(first ? "the file does not begin with 'ftyp'" : "the file is not a movie");
    std::uint64_t at = reader.skipAtom();
    const auto second = reader.readAtomHeaderAt(at, fileSize);
    if (!second) return fail("the media data is truncated or of a bad size");
    if (*second != fourCC("mdat")) return fail("the second atom is not 'mdat'");
    // The loop below starts again at the 'mdat' just checked, because `at` has not moved; that is
    // how the first payload gets recorded. Clearing drops the ranges of an earlier read into the
    // same tables.
    tables.mediaData.clear();
    // Top level: media data up to the movie atom.
    for (;;) {
        const auto type = reader.readAtomHeaderAt(at, fileSize);
        if (!type) return fail("a top-level atom is truncated or of a bad size");
        if (*type == fourCC("0000")) return fail("a top-level atom of type '0000'");
        if (*type == fourCC("mdat")) tables.mediaData.emplace_back(reader.bodyOffset(), reader.skipAtom());
        if (*type == fourCC("moov")) break;
        // The repair walk steps over other atom types here, apart from '0000', which is refused
        // above for both walks.
        if (walk == Walk::Document && *type != fourCC("mdat") && *type != fourCC("free"))
            return fail("an atom other than 'free', 'mdat' or 'moov' after the media data");
        at = reader.skipAtom();
    }
    // moov > first trak > mdia > minf > stbl > stsd, each searched inside its parent only.
    std::uint64_t body = reader.bodyOffset(), end = reader.skipAtom();
    // Each find narrows body and end to the inside of that atom. 'stsd' is left out, so end stays
    // that of 'stbl' and the reader stays on 'stsd', where next() continues.
    for (std::uint32_t type : {fourCC("trak"), fourCC("mdia"), fourCC("minf"), fourCC("stbl"), fourCC("stsd")}) {
        if (!scanFor(reader, type, body, end)) return fail("the video track's sample tables are missing");
        if (type != fourCC("stsd")) body = reader.bodyOffset(), end = reader.skipAtom();
    }
    const std::uint64_t stblEnd = end;
    // Reads the sibling after the current atom. The end of 'stbl' or a bad header gives 0, which
    // equals none of the types compared below, so both end in an error message.
    auto next = [&]() -> std::uint32_t { return reader.readAtomHeaderAt(reader.skipAtom(), stblEnd).value_or(0); };
    // The two orders of the tables after 'stsd': stts, stsc, stsz; or stsz, stsc.
    std::uint32_t type = next();
    if (type == fourCC("stts")) {
        // 'stts' is stepped over without being parsed; just its place in the order counts.
        if (next() != fourCC("stsc")) return fail("the sample tables are not in an accepted order");
        if (!parseTable(reader, tables.samplesToChunk)) return fail("the sample-to-chunk table is damaged");
        if (next() != fourCC("stsz")) return fail("the sample tables are not in an accepted order");
        if (!parseTable(reader, tables.sampleSize)) return fail("the sample-size table is damaged");
    } else if (type == fourCC("stsz") && walk == Walk::Repair) {
        if (!parseTable(reader, tables.sampleSize)) return fail("the sample-size table is damaged");
        if (next() != fourCC("stsc")) return fail("the sample tables are not in an accepted order");
        if (!parseTable(reader, tables.samplesToChunk)) return fail("the sample-to-chunk table is damaged");
    } else {
        return fail("the sample tables are not in an accepted order");
    }
    type = next();
    if (type != fourCC("stco") && type != fourCC("co64")) return fail("the chunk-offset table is missing");
    if (!parseTable(reader, tables.chunkOffsets)) return fail("the chunk-offset table is damaged");
    tables.offsets64 = type == fourCC("co64");
    return true;
}

}  // namespace qb::repair
