/*
 * Parses, sizes, writes and dumps the handler reference, the data reference table and the atom
 * that wraps that table. Each reader remembers where its atom starts, takes the size from the
 * header, reads the fields within it and, on failure, puts the cursor back at the start. Whatever
 * a writer emits has to match Size() byte for byte, because the enclosing atoms add up these
 * sizes. The wrapper holds one table and leaves the entries to it, and the table leaves each
 * entry's body to the entry.
 */
#include "libs/movie/HandlerReferenceAtom.h"

#include <algorithm>
#include <cstring>

namespace QuorbeamQuickTime64Atom {

// ---- 'hdlr'

int HandlerReferenceAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    if (QuickTimeAtomStandardToFlags::Read(buffer, FourCC("hdlr")) != kOk || !Fits(buffer, start) ||
        !buffer.ReadUInt32BE(componentType) || !buffer.ReadUInt32BE(componentSubtype) ||
        !buffer.ReadUInt32BE(componentManufacturer) || !buffer.ReadUInt32BE(componentFlags) ||
        !buffer.ReadUInt32BE(componentFlagsMask))
        return fail();
    // Cleared first so that an atom object read twice doesn't keep its old name. When no bytes
    // follow the fixed fields, `counted` stays as it was.
    hasName = false;
    name.clear();
    const uint64_t consumed = static_cast<uint64_t>(buffer.Cursor() - start);
    if (size > consumed) {
        const uint64_t length = size - consumed;
        std::string bytes(length, '\0');
        if (!buffer.ReadBytes(bytes.data(), length)) return fail();
        // The form is told by the first byte: 13 bytes starting with 12 are a count and 12
        // characters. Otherwise the name runs to the first zero byte or to the end of the atom. A
        // lone zero byte is too short to be counted and reads as no name.
        const auto first = static_cast<uint8_t>(bytes[0]);
        counted = length > 1 && first == length - 1;
        if (counted) name = bytes.substr(1);
        else name.assign(bytes.c_str(), strnlen(bytes.c_str(), length));
        hasName = !name.empty() || counted;
    }
    SkipToEnd(buffer, start);
    return kOk;
}

// The 25 is 4 bytes of version and flags, five 4-byte fields and one byte that is the count, the
// terminator or the single zero of a missing name. A 12-character name makes it 37 after the
// header.
uint64_t HandlerReferenceAtom::Size() const {
    return HeaderLength() + 25 + (hasName ? name.size() : 0);
}

int HandlerReferenceAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtomStandardToFlags::Write(buffer) != kOk || !buffer.WriteUInt32BE(componentType) ||
        !buffer.WriteUInt32BE(componentSubtype) || !buffer.WriteUInt32BE(componentManufacturer) ||
        !buffer.WriteUInt32BE(componentFlags) || !buffer.WriteUInt32BE(componentFlagsMask))
        return kNoRoom;
    // One zero byte serves both forms, as a count of zero or as an empty terminated string, and it
    // fills the one byte Size() always allows.
    if (!hasName || name.empty()) return buffer.WriteUInt8(0) ? kOk : kNoRoom;
    if (!counted) {
        // A zero-terminated name: the characters and the zero byte.
        if (!buffer.WriteBytes(name.data(), name.size()) || !buffer.WriteUInt8(0)) return kNoRoom;
        return kOk;
    }
    // A counted string; Size() counts exactly this. A name longer than a count byte can say is
    // padded with zero bytes so that the size stays what it counted.
    const size_t length = std::min<size_t>(name.size(), 255);
    if (!buffer.WriteUInt8(static_cast<uint8_t>(length)) || !buffer.WriteBytes(name.data(), length)) return kNoRoom;
    // With a name of 300 characters the count is 255, then come 255 characters and 45 zeros: 301
    // bytes in all.
    for (size_t i = length; i < name.size(); ++i)
        if (!buffer.WriteUInt8(0)) return kNoRoom;
    return kOk;
}

void HandlerReferenceAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "HandlerReferenceAtom");
    const unsigned n = indent + 1;
    DumpFullHeader(out, n);
    out.Line(n, "ComponentType: %s", FourCCText(componentType).c_str());
    out.Line(n, "ComponentSubype: %s", FourCCText(componentSubtype).c_str());
    out.Line(n, "ComponentManufacturer: %s", FourCCText(componentManufacturer).c_str());
    out.Line(n, "ComponentFlags: %u", componentFlags);
    out.Line(n, "ComponentFlagsMask: %u", componentFlagsMask);
    out.Line(n, "ComponentName: %s", hasName ? name.c_str() : "(none)");
    out.End(indent, "HandlerReferenceAtom");
}

// ---- 'dref'

const uint32_t DataReferenceAtom::fourccs[4] = {FourCC("alis"), FourCC("rsrc"), FourCC("url "), FourCC("cios")};

// Accepts whichever of the four known types the header holds, so the type is checked after the
// header is read. An unknown type returns kWrongType, apart from kShortData for a truncated entry.
int DataReferenceAtom::DataReference::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    if (QuickTimeAtom::Read(buffer) != kOk) return kShortData;
    if (std::find(std::begin(fourccs), std::end(fourccs), type) == std::end(fourccs)) {
        buffer.SetCursor(start);
        return kWrongType;
    }
    // The size test keeps the subtraction below from wrapping round to a huge length when the
    // header states less than the bytes already read.
    if (!Fits(buffer, start) || !buffer.ReadUInt8(version) || !buffer.ReadBytes(flags, 3) ||
        size < static_cast<uint64_t>(buffer.Cursor() - start)) {
        buffer.SetCursor(start);
        return kShortData;
    }
    // All that follows the version and flags is kept as raw bytes. A 12-byte entry with an 8-byte
    // header has none.
    data.assign(size - static_cast<uint64_t>(buffer.Cursor() - start), 0);
    if (!buffer.ReadBytes(data.data(), data.size())) {
        data.clear();
        buffer.SetCursor(start);
        return kShortData;
    }
    return kOk;
}

int DataReferenceAtom::DataReference::Write(FileBuffer& buffer) {
    if (QuickTimeAtomStandardToFlags::Write(buffer) != kOk || !buffer.WriteBytes(data.data(), data.size()))
        return kNoRoom;
    return kOk;
}

void DataReferenceAtom::DataReference::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "DataReference");
    DumpFullHeader(out, indent + 1);
    out.Line(indent + 1, "Data: ");
    // The limit of 1024 bytes applies to a "cat" sink; other sinks get all the data.
    const size_t shown = out.IsCat() ? std::min<size_t>(data.size(), 1024) : data.size();
    for (size_t i = 0; i < shown; ++i) {
        // A new row starts every 50 bytes, and the line break goes before each row but the first.
        // So 120 bytes give rows of 50, 50 and 20, with the last break added after the loop.
        if (i % 50 == 0) {
            if (i) out.Raw("\n", 1);
            out.Prefix(indent + 2);
        }
        const char c = static_cast<char>(data[i]);
        const char shownChar = (c >= 0x20 && c < 0x7f) ? c : '.';
        out.Raw(&shownChar, 1);
    }
    if (shown) out.Raw("\n", 1);
    out.End(indent, "DataReference");
}

int DataReferenceAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    // Each entry is at least a 12-byte full atom.
    if (QuickTimeAtomStandardToFlags::Read(buffer, FourCC("dref")) != kOk || !buffer.ReadUInt32BE(numberOfEntries) ||
        !HoldsEntries(buffer, start, numberOfEntries, 12))
        return fail();
    // Old entries go only once the header and count have passed. If an entry fails later, the ones
    // before it stay in the list.
    entries.clear();
    const int64_t end = start + static_cast<int64_t>(size);
    for (uint32_t i = 0; i < numberOfEntries; ++i) {
        uint64_t entrySize = 0;
        const int64_t at = buffer.Cursor();
        if (PeekChild(buffer, end, nullptr, &entrySize) != kOk) return fail();
        DataReference entry;
        if (entry.Read(buffer) != kOk) return fail();
        entries.push_back(std::move(entry));
        // Steps by the size the peek gave, so the next entry starts where this one says it ends.
        buffer.SetCursor(at + static_cast<int64_t>(entrySize));
    }
    SkipToEnd(buffer, start);
    return kOk;
}

uint64_t DataReferenceAtom::Size() const {
    uint64_t n = HeaderLength() + 8;
    for (const auto& e : entries) n += e.Size();
    return n;
}

int DataReferenceAtom::Write(FileBuffer& buffer) {
    // Write refuses a count that differs from the list, as after a read that stopped halfway. Code
    // that changes `entries` must change `numberOfEntries` too.
    if (numberOfEntries != entries.size()) return kNoRoom;
    if (QuickTimeAtomStandardToFlags::Write(buffer) != kOk || !buffer.WriteUInt32BE(numberOfEntries)) return kNoRoom;
    for (auto& e : entries)
        if (e.Write(buffer) != kOk) return kNoRoom;
    return kOk;
}

void DataReferenceAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "DataReferenceAtom");
    DumpFullHeader(out, indent + 1);
    out.Line(indent + 1, "NumberOfEntries: %u", numberOfEntries);
    out.Line(indent + 1, "DataReferences: ");
    for (const auto& e : entries) e.Dump(out, indent + 2);
    out.End(indent, "DataReferenceAtom");
}

// Appends an entry and never replaces one. The index follows DataReferenceTypeIndex, so 2 gives
// 'url '. Null bytes or a zero length give an entry without data, and its flags keep the 1 set by
// the constructor.
int DataReferenceAtom::SetDataReference(int index, const uint8_t* bytes, uint64_t length) {
    if (index < 0 || index > 3) return kBadArgument;
    DataReference entry;
    entry.type = fourccs[index];
    if (bytes && length) entry.data.assign(bytes, bytes + length);
    entries.push_back(std::move(entry));
    ++numberOfEntries;
    return kOk;
}

// ---- 'dinf'

int DataInformationAtom::Read(FileBuffer& buffer) {
    // The table must be the first child, since nothing searches for it. Other children after it
    // are skipped and don't come back in Write.
    const int64_t start = buffer.Cursor();
    if (QuickTimeAtom::Read(buffer, FourCC("dinf")) != kOk || !Fits(buffer, start) ||
        PeekChild(buffer, start + static_cast<int64_t>(size), nullptr, nullptr) != kOk ||
        dataReference.Read(buffer) != kOk) {
        buffer.SetCursor(start);
        return kShortData;
    }
    SkipToEnd(buffer, start);
    return kOk;
}

int DataInformationAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != kOk || dataReference.Write(buffer) != kOk) return kNoRoom;
    return kOk;
}

void DataInformationAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "DataInformationAtom");
    DumpHeader(out, indent + 1);
    dataReference.Dump(out, indent + 1);
    out.End(indent, "DataInformationAtom");
}

}  // namespace QuorbeamQuickTime64Atom
