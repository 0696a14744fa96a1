/*
 * Reads, writes and dumps the user data of a movie, splitting its children into known camera atoms
 * and unparsed ones. A single table, indexed by kind, drives the camera atoms, and the container
 * keeps one slot per kind. Reading looks up each child's type to pick the slot, and writing emits
 * the camera slots first and the unparsed atoms after them, so the order in the source file is not
 * kept. The getters lend pointers into the stored payloads, which end with the atom that owns
 * them.
 */
#include "libs/movie/UserDataAtom.h"

#include <cstring>
#include <new>

namespace QuorbeamQuickTime64Atom {

namespace {

// How Dump prints a payload: as text, as hex bytes, as hex words, or as its first character.
enum class Shown { kText, kHexBytes, kHexWords, kVendor };

// A row's index must equal its Kind value, because the code indexes the table by kind and KindOf
// returns the index as a kind.
struct CameraRow {
    uint32_t type;
    const char* name;
    Shown shown;
    bool emptyWriteFails;  // an atom without payload cannot be written
};

// The write order of the camera atoms is the order of this table.
const CameraRow kCamera[ZorviCameraAtom::kKindCount] = {
    {FourCC("FIRM"), "FIRMAtom", Shown::kText, false},
    {FourCC("CAME"), "CAMEAtom", Shown::kHexBytes, true},
    {FourCC("SETT"), "SETTAtom", Shown::kHexWords, true},
    {FourCC("Lens"), "LENSAtom", Shown::kVendor, false},
    {FourCC("LENS"), "LENSAtom", Shown::kVendor, false},
    {0x464F5600u /* 'F' 'O' 'V' 0 */, "FOVAtom", Shown::kText, false},
};

}  // namespace

uint32_t ZorviCameraAtom::TypeOf(Kind kind) { return kCamera[kind].type; }

// The match is on the exact code, so 'Lens' and 'LENS' are two kinds although they share a dump
// name.
int ZorviCameraAtom::KindOf(uint32_t code) {
    for (int i = 0; i < kKindCount; ++i)
        if (kCamera[i].type == code) return i;
    return -1;
}

ZorviCameraAtom::ZorviCameraAtom(Kind k) : QuickTimeAtom(kCamera[k].type), kind(k) {}

// An atom with a header and no payload is valid and leaves hasPayload false. Failure puts the
// cursor back to the start of the atom, but the earlier payload may already be cleared.
int ZorviCameraAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    if (QuickTimeAtom::Read(buffer, kCamera[kind].type) != kOk || !Fits(buffer, start)) return fail();
    hasPayload = false;
    bytes.clear();
    words.clear();
    count = 0;
    // size counts from the start of the atom, so taking off the header bytes just read leaves the
    // payload.
    const uint64_t length = size - static_cast<uint64_t>(buffer.Cursor() - start);
    if (length == 0) return kOk;
    // The payload lies inside the data (checked by Fits), so this allocation is bounded by it.
    if (length > UINT32_MAX) return fail();
    // The extra zero byte for 'FIRM' ends the text, so Text can return it as a C string.
    bytes.resize(length + (kind == kFirmware ? 1 : 0), 0);
    buffer.ReadBytes(bytes.data(), length);
    if (kind == kSettings) {
        // Rounds up to whole words and fills the missing low bytes with zero. Six bytes 01 02 03
        // 04 05 06 become 0x01020304 and 0x05060000.
        words.assign((length + 3) / 4, 0);
        for (size_t i = 0; i < words.size(); ++i) {
            uint32_t w = 0;
            for (size_t b = 0; b < 4; ++b) w = (w << 8) | (4 * i + b < length ? bytes[4 * i + b] : 0);
            words[i] = w;
        }
    }
    hasPayload = true;
    if (kind != kFirmware) count = static_cast<uint32_t>(length);
    return kOk;
}

uint64_t ZorviCameraAtom::WrittenPayload() const {
    if (!hasPayload) return 0;
    // A 'FIRM' payload can shrink on writing: "1.2" followed by two zero bytes is held as 6 bytes
    // but written as 3. Size uses the same value, so the two agree.
    if (kind == kFirmware) return strnlen(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return count;
}

uint64_t ZorviCameraAtom::Size() const { return HeaderLength() + WrittenPayload(); }

int ZorviCameraAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != kOk) return kNoRoom;
    if (!hasPayload) return kCamera[kind].emptyWriteFails ? kNoRoom : kOk;
    // 'SETT' words go back big-endian, which is the byte order they were read in.
    if (!buffer.WriteBytes(bytes.data(), WrittenPayload())) return kNoRoom;
    return kOk;
}

void ZorviCameraAtom::Dump(DumpSink& out, unsigned indent) const {
    const CameraRow& row = kCamera[kind];
    out.Begin(indent, row.name);
    DumpHeader(out, indent + 1);
    const unsigned n = indent + 1;
    switch (row.shown) {
    case Shown::kText: {
        // The length is bounded by the vector because the 'FOV' payload gets no closing zero byte,
        // and the %.*s below relies on it.
        const size_t length = hasPayload ? strnlen(reinterpret_cast<const char*>(bytes.data()), bytes.size()) : 0;
        out.Line(n, kind == kFirmware ? "FirmwareVersion: %.*s" : "FOV: %.*s", static_cast<int>(length),
                 hasPayload ? reinterpret_cast<const char*>(bytes.data()) : "");
        break;
    }
    case Shown::kVendor:
        if (hasPayload) out.Line(n, "Lens Vendor: %c", bytes[0]);
        else out.Line(n, "Lens Vendor: ");
        break;
    case Shown::kHexBytes:
    case Shown::kHexWords: {
        out.Prefix(n);
        out.Text(row.shown == Shown::kHexBytes ? "Camera ID: " : "Camera Settings: ");
        // count is in bytes for 'SETT' too, so it is rounded up to words in the same way as in
        // Read.
        const size_t items = row.shown == Shown::kHexBytes ? count : (count + 3) / 4;
        for (size_t i = 0; i < items; ++i) {
            // Starts a new indented line after 25 items.
            if (i % 25 == 0) {
                if (i) out.Raw("\n", 1);
                out.Prefix(n + 1);
            }
            if (row.shown == Shown::kHexBytes) out.Text("%02x ", bytes[i]);
            else out.Text("%02x ", words[i]);
        }
        // Without payload the closing line continues this one.
        if (items) out.Raw("\n", 1);
        break;
    }
    }
    out.End(indent, row.name);
}

// ---- 'udta'

int UserDataAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    if (QuickTimeAtom::Read(buffer, FourCC("udta")) != kOk || !Fits(buffer, start)) return fail();
    for (auto& c : camera) c.reset();
    unparsed.clear();
    const int64_t end = start + static_cast<int64_t>(size);
    // Fewer than 8 bytes left (a closing zero word) end the children.
    while (end - buffer.Cursor() >= 8) {
        uint32_t code = 0;
        const int r = PeekChild(buffer, end, &code, nullptr);
        // A child of size zero closes the list early; whatever follows it is skipped by SkipToEnd.
        if (r == kZeroSize) break;
        if (r != kOk) return fail();
        const int kind = ZorviCameraAtom::KindOf(code);
        if (kind >= 0) {
            if (ReadInto(buffer, camera[kind],
                         new (std::nothrow) ZorviCameraAtom(static_cast<ZorviCameraAtom::Kind>(kind))) != kOk) {
                // Leaves the slot empty instead of holding a half-read atom.
                camera[kind].reset();
                return fail();
            }
        } else {
            UnparsedAtom child;
            if (child.Read(buffer) != kOk) return fail();
            // emplace does not replace an entry, so the first child of a type stays and a later
            // one is passed over.
            unparsed.emplace(child.type, std::move(child));
        }
    }
    SkipToEnd(buffer, start);
    return kOk;
}

uint64_t UserDataAtom::Size() const {
    uint64_t n = HeaderLength();
    for (const auto& c : camera)
        if (c) n += c->Size();
    return n + GetDiskSizeOfUnparsedAtoms();
}

int UserDataAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != kOk) return kNoRoom;
    for (auto& c : camera)
        if (c && c->Write(buffer) != kOk) return kNoRoom;
    for (auto& [code, atom] : unparsed)
        if (atom.Write(buffer) != kOk) return kNoRoom;
    return kOk;
}

void UserDataAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "UserData");
    DumpHeader(out, indent + 1);
    for (const auto& c : camera)
        if (c) c->Dump(out, indent + 1);
    for (const auto& [code, atom] : unparsed) atom.Dump(out, indent + 1);
    out.End(indent, "UserData");
}

// Absent atom and empty payload look the same to the caller: null, zero and kOk. Either output
// pointer may be null. count stays 0 for 'FIRM', which has its own getter.
int UserDataAtom::GetBytes(ZorviCameraAtom::Kind kind, unsigned char** data, unsigned int* n) const {
    const ZorviCameraAtom* atom = camera[kind].get();
    const bool held = atom && atom->hasPayload;
    if (data) *data = held ? const_cast<unsigned char*>(atom->bytes.data()) : nullptr;
    if (n) *n = held ? atom->count : 0;
    return kOk;
}

int UserDataAtom::GetCameraID(unsigned char** data, unsigned int* n) const {
    return GetBytes(ZorviCameraAtom::kCameraID, data, n);
}

// n receives the payload length in bytes, not words: for n = 6 the array holds 2 words. The words
// are a decoded copy, while Write sends bytes.
int UserDataAtom::GetCameraSettings(unsigned int** w, unsigned int* n) const {
    const ZorviCameraAtom* atom = camera[ZorviCameraAtom::kSettings].get();
    const bool held = atom && atom->hasPayload;
    if (w) *w = held ? const_cast<unsigned int*>(atom->words.data()) : nullptr;
    if (n) *n = held ? atom->count : 0;
    return kOk;
}

int UserDataAtom::GetCameraLens(unsigned char** data, unsigned int* n) const {
    // 'Lens' wins whenever it is present, even without payload; 'LENS' is consulted only when
    // there is no 'Lens' atom.
    if (camera[ZorviCameraAtom::kLens]) return GetBytes(ZorviCameraAtom::kLens, data, n);
    return GetBytes(ZorviCameraAtom::kLENS, data, n);
}

int UserDataAtom::GetCameraFOV(unsigned char** data, unsigned int* n) const {
    return GetBytes(ZorviCameraAtom::kFOV, data, n);
}

const char* UserDataAtom::GetFirmwareVersion() const {
    const ZorviCameraAtom* atom = camera[ZorviCameraAtom::kFirmware].get();
    return atom ? atom->Text() : nullptr;
}

}  // namespace QuorbeamQuickTime64Atom
