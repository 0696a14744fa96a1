/*
 * Reads, builds, writes and dumps the description of a video sample: a fixed block of fields
 * followed by extension atoms. A table describes the layout of the simple extensions, and one
 * generic atom class works from it, holding its fields as 32-bit values whatever their width in
 * the file. Reading parses a child when it matches its table row exactly and otherwise keeps its
 * raw bytes, so the getters for parsed values and for raw extensions look in different places.
 * Size and Write must cover the same parts, including the closing word.
 */
#include "libs/movie/VideoSampleDescription.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace QuorbeamQuickTime64Atom {

namespace {

using Dumper = void (*)(DumpSink&, unsigned, const uint32_t*);

// The row index doubles as the Slot value, since SlotOf returns an index that is cast to Slot, and
// the atoms index the table by slot. Rows and slots must therefore stay in the same order.
struct ExtensionRow {
    uint32_t type;
    const char* name;
    unsigned fieldCount;
    // Read and Write test for 1 and 2 and treat other widths as 4. Entries past fieldCount are
    // zero and not used.
    uint8_t widths[8];  // bytes of each field
    uint32_t defaults[8];
    Dumper dump;
};

// One row per extension atom: parsing, writing, sizing and dumping all read this table.
const ExtensionRow kExtensions[VideoSampleDescription::kSlotCount] = {
    {FourCC("pasp"), "PixelAspectAtom", 2, {4, 4}, {1, 1},
     [](DumpSink& o, unsigned n, const uint32_t* v) {
         o.Line(n, "Width: %u", v[0]);
         o.Line(n, "Height: %u", v[1]);
     }},
    {FourCC("gama"), "GammaAtom", 1, {4}, {0x00023333},
     [](DumpSink& o, unsigned n, const uint32_t* v) { o.Line(n, "Gamma: %0.3f", Fixed16(v[0])); }},
    {FourCC("colr"), "ColorAtom", 4, {4, 2, 2, 2}, {FourCC("nclc"), 1, 1, 1},
     [](DumpSink& o, unsigned n, const uint32_t* v) {
         o.Line(n, "ColorParamType: %s", FourCCText(v[0]).c_str());
         o.Line(n, "Primaries: %u", v[1]);
         o.Line(n, "TransferFunction: %u", v[2]);
         o.Line(n, "Matrix: %u", v[3]);
     }},
    {FourCC("fiel"), "FieldsAtom", 2, {1, 1}, {1, 0},
     [](DumpSink& o, unsigned n, const uint32_t* v) {
         o.Line(n, "Fields: %u", v[0]);
         o.Line(n, "Detail: %u", v[1]);
     }},
    {FourCC("clap"), "ClearApertureAtom", 8, {4, 4, 4, 4, 4, 4, 4, 4}, {0, 1, 0, 1, 0, 1, 0, 1},
     [](DumpSink& o, unsigned n, const uint32_t* v) {
         o.Line(n, "Width N: %u / D: %u", v[0], v[1]);
         o.Line(n, "Height N: %u / D: %u", v[2], v[3]);
         o.Line(n, "HorizOff N: %u / D: %u", v[4], v[5]);
         o.Line(n, "VertOff N: %u / D: %u", v[6], v[7]);
     }},
};

// Returns -1 for a type without a row, which sends the child to the raw map in Read.
int SlotOf(uint32_t type) {
    for (int i = 0; i < VideoSampleDescription::kSlotCount; ++i)
        if (kExtensions[i].type == type) return i;
    return -1;
}

}  // namespace

VideoSampleDescription::ExtensionAtom::ExtensionAtom(Slot s) : QuickTimeAtom(kExtensions[s].type), slot(s) {
    // Copies the full eight values, so the unused tail is zero. A new 'gama' starts at 0x00023333,
    // which is 2.2 in 16.16 fixed point.
    std::copy(kExtensions[s].defaults, kExtensions[s].defaults + 8, values);
}

// Sums the widths in the file, not the size of the values in memory: 'colr' gives 4 + 2 + 2 + 2 =
// 10, 'clap' gives 32.
uint64_t VideoSampleDescription::ExtensionAtom::PayloadSize() const {
    uint64_t n = 0;
    for (unsigned i = 0; i < kExtensions[slot].fieldCount; ++i) n += kExtensions[slot].widths[i];
    return n;
}

uint64_t VideoSampleDescription::ExtensionAtom::Size() const { return HeaderLength() + PayloadSize(); }

// On failure the cursor returns to the start of the atom, while values already read stay changed.
// The caller drops the atom in that case.
int VideoSampleDescription::ExtensionAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    if (QuickTimeAtom::Read(buffer, kExtensions[slot].type) != kOk || !Fits(buffer, start)) return fail();
    const ExtensionRow& row = kExtensions[slot];
    for (unsigned i = 0; i < row.fieldCount; ++i) {
        // Narrow fields go through these temporaries because the big-endian readers need a
        // variable of the exact width; the result is then widened into values.
        uint8_t b8 = 0;
        uint16_t b16 = 0;
        bool ok = row.widths[i] == 1 ? buffer.ReadUInt8(b8)
                  : row.widths[i] == 2 ? buffer.ReadUInt16BE(b16)
                                       : buffer.ReadUInt32BE(values[i]);
        if (!ok) return fail();
        if (row.widths[i] == 1) values[i] = b8;
        if (row.widths[i] == 2) values[i] = b16;
    }
    // The field reads are not limited by the atom's own size, so this catches an atom too short
    // for its row. A 'pasp' of size 12 with an 8-byte header would end at 16 and is refused.
    if (buffer.Cursor() - start > static_cast<int64_t>(size)) return fail();
    SkipToEnd(buffer, start);
    return kOk;
}

int VideoSampleDescription::ExtensionAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != kOk) return kNoRoom;
    const ExtensionRow& row = kExtensions[slot];
    for (unsigned i = 0; i < row.fieldCount; ++i) {
        // Narrow fields are cut to their low 8 or 16 bits on the way out.
        bool ok = row.widths[i] == 1 ? buffer.WriteUInt8(static_cast<uint8_t>(values[i]))
                  : row.widths[i] == 2 ? buffer.WriteUInt16BE(static_cast<uint16_t>(values[i]))
                                       : buffer.WriteUInt32BE(values[i]);
        if (!ok) return kNoRoom;
    }
    return kOk;
}

void VideoSampleDescription::ExtensionAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, kExtensions[slot].name);
    DumpHeader(out, indent + 1);
    kExtensions[slot].dump(out, indent + 1, values);
    out.End(indent, kExtensions[slot].name);
}

// Checks the header and steps over the payload without storing it, so a later Dump shows just the
// header.
int AVCCAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    if (QuickTimeAtom::Read(buffer, FourCC("avcC")) != kOk || !Fits(buffer, start)) {
        buffer.SetCursor(start);
        return kShortData;
    }
    SkipToEnd(buffer, start);
    return kOk;
}

void AVCCAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "AVCCAtom");
    DumpHeader(out, indent + 1);
    out.End(indent, "AVCCAtom");
}

VideoSampleDescription::VideoSampleDescription() {
    static const char kName[] = "Quorbeam HD";
    // The name is a Pascal string: a length byte, then the characters. sizeof counts the closing
    // zero, so 1 is taken off, giving 11 here.
    compressorName[0] = sizeof kName - 1;
    std::memcpy(compressorName + 1, kName, sizeof kName - 1);
}

VideoSampleDescription::VideoSampleDescription(const VideoSampleDescription& other) = default;
VideoSampleDescription::~VideoSampleDescription() = default;

// Fills the fixed fields first, then sorts the children into parsed extensions and raw atoms. A
// failure restores the cursor, but not the fields already overwritten.
int VideoSampleDescription::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    if (SampleDescriptionQB::Read(buffer) != kOk) return fail();
    uint16_t table = 0;
    // 86 is the fixed part: 16 common bytes and the 70 read here. The reads run in file order and
    // stop at the first failure, so their sequence must not change.
    if (size < 86 || !buffer.ReadUInt16BE(version) || !buffer.ReadUInt16BE(revisionLevel) ||
        !buffer.ReadUInt32BE(vendor) || !buffer.ReadUInt32BE(temporalQuality) ||
        !buffer.ReadUInt32BE(spatialQuality) || !buffer.ReadUInt16BE(width) || !buffer.ReadUInt16BE(height) ||
        !buffer.ReadUInt32BE(horizontalResolution) || !buffer.ReadUInt32BE(verticalResolution) ||
        !buffer.ReadUInt32BE(dataSize) || !buffer.ReadUInt16BE(frameCount) || !buffer.ReadBytes(compressorName, 32) ||
        !buffer.ReadUInt16BE(depth) || !buffer.ReadUInt16BE(table))
        return fail();
    // Read as unsigned and reinterpreted, so 0xFFFF becomes -1.
    colorTableID = static_cast<int16_t>(table);
    // Clears what an earlier Read or PrepareForVideo left, so that old extensions do not mix with
    // the new ones.
    for (auto& e : extensions) e.reset();
    avcc.reset();
    kept.clear();
    const int64_t end = EntryEnd(start);
    const int walked = ForEachChild(buffer, end, [&](uint32_t code, uint64_t atomSize) {
        const int slot = SlotOf(code);
        if (slot >= 0) {
            // Only the exact record is parsed (a 'colr' that is not an 18-byte 'nclc', such
            // as 'nclx', is kept as read), so nothing of the file is lost.
            std::unique_ptr<ExtensionAtom> atom(new (std::nothrow) ExtensionAtom(static_cast<Slot>(slot)));
            if (!atom) return false;
            // Adding the header length for this atom's size makes the test hold for long headers
            // as well. For a plain 'colr' it is 8 + 10 = 18.
            bool exact = atomSize == HeaderLengthFor(atomSize) + atom->PayloadSize();
            if (exact && slot == kColr) {
                // Looks at the parameter type without moving the cursor. The size test has to come
                // first, as it shows that the atom has these four bytes.
                exact = LoadUInt32BE(buffer.Data() + buffer.Cursor() + HeaderLengthFor(atomSize)) == FourCC("nclc");
            }
            if (exact) {
                // release hands the atom over to ReadInto, so the unique_ptr must not be used
                // after this call.
                if (ReadInto(buffer, extensions[slot], atom.release()) == kOk) return true;
                extensions[slot].reset();
                return false;
            }
        }
        // Takes types without a row and known types of another size or form. 'avcC' has no row
        // either, so from a file it lands here and not in avcc.
        UnparsedAtom other;
        if (other.Read(buffer) != kOk) return false;
        kept.emplace(other.type, std::move(other));
        return true;
    });
    if (walked != kOk) return fail();
    // Moves to the end of the entry wherever the walk stopped, so the next entry is read from the
    // right place.
    buffer.SetCursor(end);
    return kOk;
}

uint64_t VideoSampleDescription::Size() const {
    // The 86 fixed bytes plus the 4-byte terminator that Write puts after the extensions.
    uint64_t n = 90;
    for (const auto& e : extensions)
        if (e) n += e->Size();
    if (avcc) n += avcc->Size();
    return n + GetDiskSizeOfUnparsedAtoms();
}

int VideoSampleDescription::Write(FileBuffer& buffer) {
    if (SampleDescriptionQB::Write(buffer) != kOk) return kNoRoom;
    if (!buffer.WriteUInt16BE(version) || !buffer.WriteUInt16BE(revisionLevel) || !buffer.WriteUInt32BE(vendor) ||
        !buffer.WriteUInt32BE(temporalQuality) || !buffer.WriteUInt32BE(spatialQuality) ||
        !buffer.WriteUInt16BE(width) || !buffer.WriteUInt16BE(height) ||
        !buffer.WriteUInt32BE(horizontalResolution) || !buffer.WriteUInt32BE(verticalResolution) ||
        !buffer.WriteUInt32BE(dataSize) || !buffer.WriteUInt16BE(frameCount) ||
        !buffer.WriteBytes(compressorName, 32) || !buffer.WriteUInt16BE(depth) ||
        !buffer.WriteUInt16BE(static_cast<uint16_t>(colorTableID)))
        return kNoRoom;
    // Extensions go out in slot order, then avcc, then the raw atoms. A file that was read and
    // written again can thus have its children in a different order.
    for (const auto& e : extensions)
        if (e && e->Write(buffer) != kOk) return kNoRoom;
    if (avcc && avcc->Write(buffer) != kOk) return kNoRoom;
    for (auto& [code, atom] : kept)
        if (atom.Write(buffer) != kOk) return kNoRoom;
    if (!buffer.WriteUInt32BE(terminator)) return kNoRoom;
    return kOk;
}

void VideoSampleDescription::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "VideoSampleDescription");
    DumpCommon(out, indent);
    const unsigned n = indent + 1;
    out.Line(n, "Version: %d", version);
    out.Line(n, "RevisionLevel: %d", revisionLevel);
    out.Line(n, "Vendor: %s", FourCCText(vendor).c_str());
    out.Line(n, "TemporalQuality: %u", temporalQuality);
    out.Line(n, "SpatialQuality: %u", spatialQuality);
    out.Line(n, "Width: %d", width);
    out.Line(n, "Height: %d", height);
    out.Line(n, "HorizontalResolution: %f", Fixed16(horizontalResolution));
    out.Line(n, "VerticalResolution: %f", Fixed16(verticalResolution));
    out.Line(n, "DataSize: %u", dataSize);
    out.Line(n, "FrameCount: %d", frameCount);
    // Skips the length byte and finds the end by the first zero instead. The limit of 31 matters
    // when the name fills the field and no zero follows.
    const size_t nameLength = strnlen(reinterpret_cast<const char*>(compressorName + 1), 31);
    out.Line(n, "CompressorName: %.*s", static_cast<int>(nameLength), compressorName + 1);
    out.Line(n, "Depth: %d", depth);
    out.Line(n, "ColorTableID: %d", colorTableID);
    for (const auto& e : extensions)
        if (e) e->Dump(out, n);
    if (avcc) avcc->Dump(out, n);
    for (const auto& [code, atom] : kept) atom.Dump(out, n);
    out.End(indent, "VideoSampleDescription");
}

// Sets the description up for a new video track. It can be called again: missing extensions are
// created, and those present are updated in place.
int VideoSampleDescription::PrepareForVideo(uint32_t w, uint32_t h, uint32_t hSpacing, uint32_t vSpacing, uint16_t d,
                                            uint32_t format, uint32_t vend, uint16_t ver, const char* name) {
    // Sets the order of creation; the order in the file comes from the slots.
    static const Slot kOrder[] = {kGama, kPasp, kColr, kFiel, kClap};
    for (Slot s : kOrder) {
        // An extension that already exists keeps its other values, such as the colour parameters
        // of a 'colr' that was read.
        if (extensions[s]) continue;
        auto* atom = new (std::nothrow) ExtensionAtom(s);
        // Returns before the fields below are touched, though extensions created earlier in the
        // loop remain.
        if (!atom) return kNoMemory;
        extensions[s].reset(atom);
    }
    width = static_cast<uint16_t>(w);
    height = static_cast<uint16_t>(h);
    // Uses the stored 16-bit width and height, so the aperture matches the fields above. With
    // denominators of 1 it spans the full frame; a new 'clap' has offsets of 0/1, while an
    // existing one keeps its own.
    extensions[kClap]->values[0] = width;
    extensions[kClap]->values[1] = 1;
    extensions[kClap]->values[2] = height;
    extensions[kClap]->values[3] = 1;
    depth = d;
    dataFormat = format;
    vendor = vend;
    version = ver;
    // Clears the whole field first, so that no part of a longer earlier name stays behind a
    // shorter one.
    std::memset(compressorName, 0, sizeof compressorName);
    // At most 31 characters fit after the length byte. A longer name is cut, and a null name gives
    // length 0.
    const size_t length = name ? strnlen(name, 31) : 0;
    compressorName[0] = static_cast<uint8_t>(length);
    if (length) std::memcpy(compressorName + 1, name, length);
    extensions[kPasp]->values[0] = hSpacing;
    extensions[kPasp]->values[1] = vSpacing;
    return kOk;
}

// Without a parsed 'pasp' the answer is 1:1, square pixels. Either pointer may be null.
int VideoSampleDescription::GetPixelAspectRatio(uint32_t* horizontal, uint32_t* vertical) const {
    const ExtensionAtom* pasp = extensions[kPasp].get();
    if (horizontal) *horizontal = pasp ? pasp->values[0] : 1;
    if (vertical) *vertical = pasp ? pasp->values[1] : 1;
    return kOk;
}

// The values start at index 1 because index 0 holds the parameter type. A 'colr' kept raw, such as
// 'nclx', is not consulted, so the result is then 1, 1, 1.
int VideoSampleDescription::GetColorMatrix(uint16_t* primaries, uint16_t* transferFunction, uint16_t* matrix) const {
    const ExtensionAtom* colr = extensions[kColr].get();
    if (primaries) *primaries = colr ? static_cast<uint16_t>(colr->values[1]) : 1;
    if (transferFunction) *transferFunction = colr ? static_cast<uint16_t>(colr->values[2]) : 1;
    if (matrix) *matrix = colr ? static_cast<uint16_t>(colr->values[3]) : 1;
    return kOk;
}

// Searches the raw atoms only, so a parsed 'pasp' is reported as kBadArgument. Call it first with
// a null out to learn the length, then again with a buffer of that size.
int VideoSampleDescription::GetVideoSampleDescriptionExtension(uint32_t extensionType, uint8_t* out,
                                                               uint64_t bufferSize, uint64_t* extensionSize) const {
    auto it = kept.find(extensionType);
    if (it == kept.end() || !extensionSize) return kBadArgument;
    const UnparsedAtom& atom = it->second;
    if (out && bufferSize) {
        // Nothing is copied in part: a buffer that is too small fails here, before extensionSize
        // is set.
        if (bufferSize < atom.payloadLength) return kBadArgument;
        if (atom.payloadLength) std::memcpy(out, atom.payload.get(), atom.payloadLength);
    }
    *extensionSize = atom.payloadLength;
    return kOk;
}

}  // namespace QuorbeamQuickTime64Atom
