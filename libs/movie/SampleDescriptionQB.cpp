/*
 * Reads, writes, copies and prints the 16-byte record at the head of a sample description entry.
 * Read and Write move the fields through a FileBuffer in the same order. Print and Cat differ only
 * in the sink they set up, and both go through the virtual Dump, so a derived entry that overrides
 * it supplies the text for either.
 */
#include "libs/movie/SampleDescriptionQB.h"

#include <cstdio>

namespace QuorbeamQuickTime64Atom {

SampleDescriptionQB& SampleDescriptionQB::operator=(const SampleDescriptionQB& other) {
    if (this != &other) {
        size = other.size;
        dataFormat = other.dataFormat;
        std::copy(other.reserved, other.reserved + 6, reserved);
        dataReferenceIndex = other.dataReferenceIndex;
    }
    return *this;
}

int SampleDescriptionQB::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    // The fields are read straight into the members, so a failed read puts the cursor back but may
    // leave them changed. A declared size of 40 with 30 bytes left after start is refused.
    if (!buffer.ReadUInt32BE(size) || !buffer.ReadUInt32BE(dataFormat) || !buffer.ReadBytes(reserved, 6) ||
        !buffer.ReadUInt16BE(dataReferenceIndex) || size < 16 || size > static_cast<uint64_t>(buffer.Length() - start)) {
        buffer.SetCursor(start);
        return kShortData;
    }
    return kOk;
}

int SampleDescriptionQB::Write(FileBuffer& buffer) {
    // Size() is virtual, so a derived entry gets its whole length declared here.
    const uint64_t whole = Size();
    if (whole > UINT32_MAX) return kNoRoom;
    size = static_cast<uint32_t>(whole);
    if (!buffer.WriteUInt32BE(size) || !buffer.WriteUInt32BE(dataFormat) || !buffer.WriteBytes(reserved, 6) ||
        !buffer.WriteUInt16BE(dataReferenceIndex))
        return kNoRoom;
    return kOk;
}

void SampleDescriptionQB::Print(unsigned indent) const {
    DumpSink out(nullptr);
    Dump(out, indent);
    std::fflush(stdout);
}

void SampleDescriptionQB::Cat(std::string* text, unsigned indent) const {
    if (!text) return;
    DumpSink out(text);
    Dump(out, indent);
}

void SampleDescriptionQB::DumpCommon(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "SampleDescriptionQB");
    out.Line(indent + 1, "Size: %u", size);
    out.Line(indent + 1, "DataFormat: %s", FourCCText(dataFormat).c_str());
    out.Line(indent + 1, "Reserved: %d%d%d%d%d%d", reserved[0], reserved[1], reserved[2], reserved[3], reserved[4],
             reserved[5]);
    out.Line(indent + 1, "DataReferenceIndex: %d", dataReferenceIndex);
    out.End(indent, "SampleDescriptionQB");
}

void SampleDescriptionQB::Dump(DumpSink& out, unsigned indent) const { DumpCommon(out, indent); }

}  // namespace QuorbeamQuickTime64Atom
