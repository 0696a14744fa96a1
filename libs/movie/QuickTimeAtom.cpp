/*
 * Implements the behaviour that concrete atoms build on: reading and writing headers, walking
 * siblings, keeping unknown atoms as bytes and printing. Derived reads run in layers, each calling
 * the one below: size and type, then version and flags, then the times, whose width depends on the
 * version just read. A layer that fails puts the cursor back where the atom began, though fields
 * may already have changed. Writes use the same layers but leave the cursor where it stopped.
 * Dumps pass through a DumpSink, so the same Dump code serves standard output and strings.
 */
#include "libs/movie/QuickTimeAtom.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <new>

namespace QuorbeamQuickTime64Atom {

// Takes the most significant byte first, matching the order on disk: 0x6D6F6F76 gives "moov".
// Bytes from 0x80 up pass through unchanged.
std::string FourCCText(uint32_t code) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(code >> (24 - 8 * i));
        // Zero and control bytes (a manufacturer of 0) show as dots, so the line stays readable.
        s[i] = (c < 0x20 || c == 0x7f) ? '.' : static_cast<char>(c);
    }
    return s;
}

// Puts the whole part in the upper 16 bits and the fraction, scaled by 65536 and truncated, in the
// lower 16: 2.75 becomes 0x0002C000, since 0.75 * 65536 is 0xC000.
uint32_t ToFixed16(float v) {
    float whole = std::trunc(v);
    float frac = std::fabs(v - whole);
    auto integer = static_cast<int32_t>(whole);
    return (static_cast<uint32_t>(integer) << 16) | (static_cast<uint32_t>(frac * 65536.0f) & 0xFFFF);
}

void DumpSink::Prefix(unsigned indent) {
    for (unsigned i = 0; i < indent; ++i) Raw("|\t", 2);
}

// The length is explicit, so zero bytes are passed on like any others. A null string selects
// standard output.
void DumpSink::Raw(const char* bytes, size_t n) {
    if (text_) text_->append(bytes, n);
    else std::fwrite(bytes, 1, n, stdout);
}

namespace {

// The scratch line of a string dump: 256 bytes, so a piece is cut at 255 characters.
void Format(std::string* text, const char* format, va_list args) {
    if (text) {
        char scratch[256];
        int n = std::vsnprintf(scratch, sizeof scratch, format, args);
        if (n < 0) return;
        // vsnprintf returns the length the full text would have had, not what it stored. A
        // 300-character piece returns 300 while scratch holds 255 characters and the terminator,
        // so the count must be capped before appending.
        text->append(scratch, static_cast<size_t>(n) < sizeof scratch ? static_cast<size_t>(n) : sizeof scratch - 1);
    } else {
        std::vprintf(format, args);
    }
}

}  // namespace

// The indent and the line break go through Raw and not through the scratch line, so a piece that
// is cut still starts and ends properly.
void DumpSink::Line(unsigned indent, const char* format, ...) {
    Prefix(indent);
    va_list args;
    va_start(args, format);
    Format(text_, format, args);
    va_end(args);
    Raw("\n", 1);
}

void DumpSink::Text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Format(text_, format, args);
    va_end(args);
}

int QuickTimeAtom::ReadHeader(FileBuffer& buffer, bool typed, uint32_t expectedType) {
    const int64_t start = buffer.Cursor();
    // Every failure goes through here, so the caller can try another reading from the same
    // position.
    auto fail = [&](int code) {
        buffer.SetCursor(start);
        return code;
    };
    uint32_t size32 = 0, code = 0;
    if (!buffer.ReadUInt32BE(size32)) return fail(kShortData);
    // Tested before the type is read, so four zero bytes are enough for this answer.
    if (!typed && size32 == 0) return fail(kZeroSize);
    if (!buffer.ReadUInt32BE(code)) return fail(kShortData);
    // Set before the later checks: after kWrongType, `type` holds the code that was found while
    // `size` keeps its old value.
    type = code;
    uint64_t full = size32;
    // A size field of 1 means that the real size follows the type as 64 bits. The header is then
    // 16 bytes long, so a smaller total is impossible.
    if (size32 == 1) {
        if (!buffer.ReadUInt64BE(full)) return fail(kShortData);
        if (full < 16) return fail(kShortData);
    } else if (size32 != 0 && size32 < 8) {
        return fail(kShortData);
    }
    // Comes after the size checks, so an atom with both a bad size and another type answers
    // kShortData.
    if (typed && code != expectedType) return fail(kWrongType);
    size = full;
    return kOk;
}

int QuickTimeAtom::Read(FileBuffer& buffer) { return ReadHeader(buffer, false, 0); }

int QuickTimeAtom::Read(FileBuffer& buffer, uint32_t expectedType) { return ReadHeader(buffer, true, expectedType); }

bool QuickTimeAtom::Fits(const FileBuffer& buffer, int64_t start) const {
    const int64_t consumed = buffer.Cursor() - start;
    if (consumed < 0 || size < static_cast<uint64_t>(consumed)) return false;
    if (start < 0 || start > buffer.Length()) return false;
    // Compares with the room left instead of adding size to start, because a size near 2^64 would
    // wrap. With start 100 and 150 bytes of data, a size of 50 fits and 51 does not.
    return size <= static_cast<uint64_t>(buffer.Length() - start);
}

// Fits comes first so that the subtraction cannot go below zero, and dividing the room avoids
// overflow in count * entryBytes. A size of 28 with 16 bytes consumed leaves 12, room for three
// 4-byte entries but not four.
bool QuickTimeAtom::HoldsEntries(const FileBuffer& buffer, int64_t start, uint64_t count, uint64_t entryBytes) const {
    if (!Fits(buffer, start)) return false;
    const uint64_t room = size - static_cast<uint64_t>(buffer.Cursor() - start);
    return entryBytes == 0 || count <= room / entryBytes;
}

void QuickTimeAtom::SkipToEnd(FileBuffer& buffer, int64_t start) const {
    // The cursor stays where it is when start + size would overflow a signed 64-bit position.
    if (size <= static_cast<uint64_t>(INT64_MAX - start)) buffer.SetCursor(start + static_cast<int64_t>(size));
}

int QuickTimeAtom::Write(FileBuffer& buffer) {
    // Size() is virtual, so a derived class's full total goes into the header although its body is
    // written afterwards. The field is updated as well, and later dumps show the written size.
    size = Size();
    const bool large = (size >> 32) != 0;
    if (!buffer.WriteUInt32BE(large ? 1u : static_cast<uint32_t>(size))) return kNoRoom;
    if (!buffer.WriteUInt32BE(type)) return kNoRoom;
    if (large && !buffer.WriteUInt64BE(size)) return kNoRoom;
    return kOk;
}

void QuickTimeAtom::DumpHeader(DumpSink& out, unsigned indent) const {
    out.Line(indent, "Size: %llu", static_cast<unsigned long long>(size));
    out.Line(indent, "Type: %c%c%c%c", char(type >> 24), char(type >> 16), char(type >> 8), char(type));
}

void QuickTimeAtom::Dump(DumpSink& out, unsigned indent) const { DumpHeader(out, indent); }

void QuickTimeAtom::Print(unsigned indent) const {
    DumpSink out(nullptr);
    Dump(out, indent);
    std::fflush(stdout);
}

void QuickTimeAtom::Cat(std::string* text, unsigned indent) const {
    // Needed because a null string makes DumpSink print to standard output. Text is appended to
    // what the string already holds.
    if (!text) return;
    DumpSink out(text);
    Dump(out, indent);
}

// Steps from header to header until the type matches or the range is used up. After kNotFound the
// cursor may be at the start or beyond the atoms walked, so callers must position it again.
int QuickTimeAtom::Find(FileBuffer& buffer, uint32_t wanted, uint64_t range) {
    if (range == 0) return kNotFound;
    const int64_t begin = buffer.Cursor();
    uint64_t total = 0;
    for (;;) {
        const int64_t at = buffer.Cursor();
        uint32_t size32 = 0, code = 0;
        if (buffer.Remaining() < 8) break;
        buffer.ReadUInt32BE(size32);
        buffer.ReadUInt32BE(code);
        if (size32 == 0) return kNotFound;
        uint64_t atomSize = size32;
        unsigned header = 8;
        if (size32 == 1) {
            if (!buffer.ReadUInt64BE(atomSize)) break;
            header = 16;
        }
        // total stays below range inside the loop, so the subtraction cannot wrap: with range 100
        // and 60 bytes walked, a size of 40 is accepted and 41 is not. The lower bound keeps
        // atomSize - header from wrapping. The test precedes the match, so a found atom also ends
        // within the range.
        if (atomSize < header || atomSize > range - total) {
            buffer.SetCursor(begin);
            return kShortData;
        }
        if (code == wanted) {
            buffer.SetCursor(at);
            return kOk;
        }
        if (buffer.Seek(static_cast<int64_t>(atomSize - header), 1) != 0) break;
        total += atomSize;
        if (total >= range) return kNotFound;
    }
    buffer.SetCursor(begin);
    return kNotFound;
}

// Reads through the data pointer, so the cursor does not move. 0 stands for too few bytes or a
// zero size field.
uint32_t QuickTimeAtom::GetFourccOfCurrentAtom(FileBuffer& buffer) {
    if (buffer.Remaining() < 8) return 0;
    const uint8_t* p = buffer.Data() + buffer.Cursor();
    if (LoadUInt32BE(p) == 0) return 0;
    return LoadUInt32BE(p + 4);
}

int QuickTimeAtom::PeekChild(const FileBuffer& buffer, int64_t parentEnd, uint32_t* type, uint64_t* size) {
    const int64_t at = buffer.Cursor();
    // The parent may claim to run past the data; clamping its end makes the checks below cover
    // both limits.
    if (parentEnd > buffer.Length()) parentEnd = buffer.Length();
    if (parentEnd - at < 8) return kShortData;
    const uint8_t* p = buffer.Data() + at;
    const uint32_t size32 = LoadUInt32BE(p);
    if (size32 == 0) return kZeroSize;
    uint64_t full = size32;
    unsigned header = 8;
    if (size32 == 1) {
        if (parentEnd - at < 16) return kShortData;
        full = (uint64_t(LoadUInt32BE(p + 8)) << 32) | LoadUInt32BE(p + 12);
        header = 16;
    }
    // Requiring at least a full header guarantees that ForEachChild moves forward with each child.
    // The outputs are set only after this check.
    if (full < header || full > static_cast<uint64_t>(parentEnd - at)) return kShortData;
    if (type) *type = LoadUInt32BE(p + 4);
    if (size) *size = full;
    return kOk;
}

// ---- full atoms

int QuickTimeAtomStandardToFlags::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    // Any failure of the header read, a zero size included, is reported as kShortData. The rewind
    // below matters when the header was read but version or flags were cut off.
    if (QuickTimeAtom::Read(buffer) != kOk || !buffer.ReadUInt8(version) || !buffer.ReadBytes(flags, 3)) {
        buffer.SetCursor(start);
        return kShortData;
    }
    return kOk;
}

int QuickTimeAtomStandardToFlags::Read(FileBuffer& buffer, uint32_t expectedType) {
    const int64_t start = buffer.Cursor();
    // A type mismatch also comes back as kShortData here, unlike the base method's kWrongType.
    if (QuickTimeAtom::Read(buffer, expectedType) != kOk || !buffer.ReadUInt8(version) ||
        !buffer.ReadBytes(flags, 3)) {
        buffer.SetCursor(start);
        return kShortData;
    }
    return kOk;
}

int QuickTimeAtomStandardToFlags::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != kOk) return kNoRoom;
    if (!buffer.WriteUInt8(version) || !buffer.WriteBytes(flags, 3)) return kNoRoom;
    return kOk;
}

void QuickTimeAtomStandardToFlags::DumpFullHeader(DumpSink& out, unsigned indent) const {
    DumpHeader(out, indent);
    out.Line(indent, "Version: %d", version);
    out.Line(indent, "Flags: %02x %02x %02x", flags[0], flags[1], flags[2]);
}

void QuickTimeAtomStandardToFlags::Dump(DumpSink& out, unsigned indent) const { DumpFullHeader(out, indent); }

// creationTime is declared first and so initialised first; copying it makes both times equal even
// if the clock ticks in between.
QuickTimeAtomStandardToModificationTime::QuickTimeAtomStandardToModificationTime(uint32_t type)
    : QuickTimeAtomStandardToFlags(type),
      creationTime(GetNumSecondsSinceMidnightJanuaryFirst1904()),
      modificationTime(creationTime) {}

uint32_t QuickTimeAtomStandardToModificationTime::GetNumSecondsSinceMidnightJanuaryFirst1904() {
    // 1904-01-01 to 1970-01-01: 66 years with 17 leap days.
    constexpr int64_t kEpochDifference = 2082844800;
    // The sum is formed in 64 bits and then narrowed; it fits 32 bits until February 2040.
    return static_cast<uint32_t>(static_cast<int64_t>(std::time(nullptr)) + kEpochDifference);
}

// Depends on `version`, which must already have been read. Any version other than 1 takes the
// 32-bit form.
bool QuickTimeAtomStandardToModificationTime::ReadTimeValue(FileBuffer& buffer, uint64_t& v) const {
    if (version == 1) return buffer.ReadUInt64BE(v);
    uint32_t v32 = 0;
    if (!buffer.ReadUInt32BE(v32)) return false;
    v = v32;
    return true;
}

bool QuickTimeAtomStandardToModificationTime::WriteTimeValue(FileBuffer& buffer, uint64_t v) const {
    if (version == 1) return buffer.WriteUInt64BE(v);
    // Keeps the low 32 bits, so larger values need version 1.
    return buffer.WriteUInt32BE(static_cast<uint32_t>(v));
}

int QuickTimeAtomStandardToModificationTime::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    // The order matters: the flags layer sets the version that decides the width of both times.
    if (QuickTimeAtomStandardToFlags::Read(buffer) != kOk || !ReadTimeValue(buffer, creationTime) ||
        !ReadTimeValue(buffer, modificationTime)) {
        buffer.SetCursor(start);
        return kShortData;
    }
    return kOk;
}

int QuickTimeAtomStandardToModificationTime::Read(FileBuffer& buffer, uint32_t expectedType) {
    const int64_t start = buffer.Cursor();
    if (QuickTimeAtomStandardToFlags::Read(buffer, expectedType) != kOk || !ReadTimeValue(buffer, creationTime) ||
        !ReadTimeValue(buffer, modificationTime)) {
        buffer.SetCursor(start);
        return kShortData;
    }
    return kOk;
}

int QuickTimeAtomStandardToModificationTime::Write(FileBuffer& buffer) {
    if (QuickTimeAtomStandardToFlags::Write(buffer) != kOk) return kNoRoom;
    if (!WriteTimeValue(buffer, creationTime) || !WriteTimeValue(buffer, modificationTime)) return kNoRoom;
    return kOk;
}

void QuickTimeAtomStandardToModificationTime::DumpTimes(DumpSink& out, unsigned indent) const {
    DumpFullHeader(out, indent);
    // Version 0 times are shown as signed 32-bit numbers: 3000000000 prints as -1294967296.
    out.Line(indent, "Creation Time: %lld", static_cast<long long>(version == 1 ? int64_t(creationTime)
                                                                                  : int32_t(creationTime)));
    out.Line(indent, "Modification Time: %lld",
             static_cast<long long>(version == 1 ? int64_t(modificationTime) : int32_t(modificationTime)));
}

void QuickTimeAtomStandardToModificationTime::Dump(DumpSink& out, unsigned indent) const { DumpTimes(out, indent); }

// ---- unparsed atoms

UnparsedAtom::UnparsedAtom(const UnparsedAtom& other) : QuickTimeAtom(other) {
    if (other.payload && other.payloadLength) {
        // If the allocation fails, the copy keeps a null payload and a length of 0, so the two
        // still agree and Write does not touch a null pointer.
        payload.reset(new (std::nothrow) uint8_t[other.payloadLength]);
        if (payload) {
            std::copy(other.payload.get(), other.payload.get() + other.payloadLength, payload.get());
            payloadLength = other.payloadLength;
        }
    }
}

UnparsedAtom& UnparsedAtom::operator=(const UnparsedAtom& other) {
    if (this != &other) {
        // Copying first and then moving reuses the copy constructor; the move is essential, as
        // assigning `copy` directly would call this operator again without end.
        UnparsedAtom copy(other);
        *this = std::move(copy);
    }
    return *this;
}

int UnparsedAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    int r = QuickTimeAtom::Read(buffer);
    if (r != kOk) return r;
    payload.reset();
    payloadLength = 0;
    const uint64_t header = static_cast<uint64_t>(buffer.Cursor() - start);
    // Cannot wrap, since the header read rejects a size smaller than the header it consumed.
    const uint64_t length = size - header;
    // Checked before allocating, so a false size cannot request more memory than the data present.
    if (!Fits(buffer, start) || length > static_cast<uint64_t>(buffer.Remaining())) {
        buffer.SetCursor(start);
        return kShortData;
    }
    if (length) {
        payload.reset(new (std::nothrow) uint8_t[length]);
        if (!payload) {
            buffer.SetCursor(start);
            return kShortData;
        }
        buffer.ReadBytes(payload.get(), length);
    }
    payloadLength = length;
    return kOk;
}

int UnparsedAtom::Write(FileBuffer& buffer) {
    // The header is rebuilt, not replayed: an atom read with a 16-byte header and 20 payload
    // bytes, size 36, is written as 28 bytes with an 8-byte header.
    if (QuickTimeAtom::Write(buffer) != kOk) return kNoRoom;
    if (payloadLength && !buffer.WriteBytes(payload.get(), payloadLength)) return kNoRoom;
    return kOk;
}

void UnparsedAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "UnparsedAtom");
    DumpHeader(out, indent + 1);
    out.Line(indent + 1, "DataSize: %llu", static_cast<unsigned long long>(payloadLength));
    out.Line(indent + 1, "Data: ");
    const bool meta = type == FourCC("meta");
    for (uint64_t i = 0; i < payloadLength; ++i) {
        // Starts a new row after every 25 payload bytes, except for 'meta', which breaks only at
        // its own line feeds.
        if (i == 0 || (!meta && i % 25 == 0)) {
            if (i) out.Raw("\n", 1);
            out.Prefix(indent + 2);
        }
        const char c = static_cast<char>(payload[i]);
        if (c == '\n') {
            out.Raw("\n", 1);
            out.Prefix(indent + 2);
        } else if (c == 0) {
            // Zero bytes show as dots on standard output but are left out of strings.
            if (!out.IsCat()) out.Raw(".", 1);
        } else {
            // Binary payloads stay readable: bytes outside printable ASCII show as dots.
            const char shown = (c >= 0x20 && c < 0x7f) ? c : '.';
            out.Raw(&shown, 1);
        }
    }
    if (payloadLength) out.Raw("\n", 1);
    out.End(indent, "UnparsedAtom");
}

uint64_t DiskSizeOfUnparsedAtoms(const UnparsedAtomMap& atoms) {
    uint64_t total = 0;
    // Derives the header length from the size, not from the form read, which matches what
    // UnparsedAtom::Write emits.
    for (const auto& [code, atom] : atoms) total += HeaderLengthFor(atom.size) + atom.payloadLength;
    return total;
}

int KeepOtherChildren(FileBuffer& buffer, int64_t body, int64_t end, const uint32_t* known, size_t knownCount,
                      UnparsedAtomMap& kept) {
    if (!buffer.SetCursor(body)) return kShortData;
    const int r = ForEachChild(buffer, end, [&](uint32_t code, uint64_t) {
        // A type already in `kept` is passed over: for children 'trak', 'free', 'free' with 'trak'
        // known, only the first 'free' stays. The map is not cleared here, so entries present
        // beforehand win as well.
        if (std::find(known, known + knownCount, code) == known + knownCount && !kept.count(code)) {
            UnparsedAtom child;
            if (child.Read(buffer) != kOk) return false;
            kept.emplace(code, std::move(child));
        }
        return true;
    });
    // On failure the cursor is not returned to `body`, and children kept so far remain in the map.
    if (r != kOk) return r;
    buffer.SetCursor(body);
    return kOk;
}

}  // namespace QuorbeamQuickTime64Atom
