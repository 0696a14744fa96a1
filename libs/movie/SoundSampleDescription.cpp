/*
 * Reads, writes, prints and fills in the sample entry that describes a sound format. Read takes
 * the common part, a fixed block whose length depends on version, then the child atoms: the first
 * 'wave' is parsed and atoms of other types go into kept. Size and Write follow the same version
 * split, so a field added to one must be added to the others. PrepareForAudio fills a new
 * description, and the queries at the end derive byte order, channels and sizes from whichever
 * layout is present.
 */
#include "libs/movie/SoundSampleDescription.h"

#include "libs/movie/ElementaryStreamDescriptor.h"

#include <cstring>
#include <new>

namespace QuorbeamQuickTime64Atom {

namespace {

// Formats whose frame size is plain arithmetic: channels times whole bytes per sample. FrameSize
// and BytesPerSample rely on this for version 0 entries, and both return 0 there for a format not
// listed.
bool IsUncompressed(uint32_t format) {
    switch (format) {
    case FourCC("twos"): case FourCC("sowt"): case FourCC("raw "): case FourCC("in24"): case FourCC("in32"):
    case FourCC("fl32"): case FourCC("fl64"): case FourCC("lpcm"): case FourCC("NONE"):
        return true;
    default:
        return false;
    }
}

// Copies the bit pattern of the double, not its value, so that it can go through the 64-bit
// big-endian write. Read does the reverse copy into v2SampleRate.
uint64_t DoubleBits(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

}  // namespace

// ---- 'wave' and its two children: each child reads an untyped header and its field and
// moves to its declared end.

int SoundSampleDescription::WaveAtom::FormatAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    // The declared size must cover the header just read plus the 4-byte field: with an 8-byte
    // header, anything under 12 is refused.
    if (QuickTimeAtom::Read(buffer) != kOk || !Fits(buffer, start) || size < uint64_t(buffer.Cursor() - start) + 4 ||
        !buffer.ReadUInt32BE(dataFormat)) {
        buffer.SetCursor(start);
        return kShortData;
    }
    SkipToEnd(buffer, start);
    return kOk;
}

int SoundSampleDescription::WaveAtom::FormatAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != kOk || !buffer.WriteUInt32BE(dataFormat)) return kNoRoom;
    return kOk;
}

void SoundSampleDescription::WaveAtom::FormatAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "FormatAtom");
    DumpHeader(out, indent + 1);
    out.Line(indent + 1, "DataFormat: %s", FourCCText(dataFormat).c_str());
    out.End(indent, "FormatAtom");
}

int SoundSampleDescription::WaveAtom::EndianAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    if (QuickTimeAtom::Read(buffer) != kOk || !Fits(buffer, start) || size < uint64_t(buffer.Cursor() - start) + 2 ||
        !buffer.ReadUInt16BE(endian)) {
        buffer.SetCursor(start);
        return kShortData;
    }
    SkipToEnd(buffer, start);
    return kOk;
}

int SoundSampleDescription::WaveAtom::EndianAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != kOk || !buffer.WriteUInt16BE(endian)) return kNoRoom;
    return kOk;
}

void SoundSampleDescription::WaveAtom::EndianAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "EndianAtom");
    DumpHeader(out, indent + 1);
    out.Line(indent + 1, "Endian: %d", endian);
    out.End(indent, "EndianAtom");
}

// Expects the children in a fixed order, format then endian, and fails as a whole if either cannot
// be read, with the cursor back at the start.
int SoundSampleDescription::WaveAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    if (QuickTimeAtom::Read(buffer) != kOk || !Fits(buffer, start)) {
        buffer.SetCursor(start);
        return kShortData;
    }
    const int64_t end = start + static_cast<int64_t>(size);
    // The children must lie inside the 'wave' atom.
    if (PeekChild(buffer, end, nullptr, nullptr) != kOk || format.Read(buffer) != kOk ||
        PeekChild(buffer, end, nullptr, nullptr) != kOk || endian.Read(buffer) != kOk) {
        buffer.SetCursor(start);
        return kShortData;
    }
    SkipToEnd(buffer, start);
    return kOk;
}

int SoundSampleDescription::WaveAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != kOk) return kNoRoom;
    format.Write(buffer);
    endian.Write(buffer);
    return kOk;
}

void SoundSampleDescription::WaveAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "WaveAtom");
    DumpHeader(out, indent + 1);
    format.Dump(out, indent + 1);
    endian.Dump(out, indent + 1);
    out.End(indent, "WaveAtom");
}

// ---- the description

int SoundSampleDescription::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    if (SampleDescriptionQB::Read(buffer) != kOk) return fail();
    // The fields read here take 20 bytes; the other 16 of the 36 belong to the part the base class
    // has read.
    if (size < 36 || !buffer.ReadUInt16BE(version) || !buffer.ReadUInt16BE(revisionLevel) ||
        !buffer.ReadUInt32BE(vendor) || !buffer.ReadUInt16BE(numberOfChannels) || !buffer.ReadUInt16BE(sampleSize) ||
        !buffer.ReadUInt16BE(compressionID) || !buffer.ReadUInt16BE(packetSize) || !buffer.ReadUInt32BE(sampleRate))
        return fail();
    // Any version other than 0 and 2 is treated as version 1: four more 32-bit fields, 36 + 16 =
    // 52 bytes.
    if (version != 0 && version != 2) {
        if (size < 52 || !buffer.ReadUInt32BE(samplesPerPacket) || !buffer.ReadUInt32BE(bytesPerPacket) ||
            !buffer.ReadUInt32BE(bytesPerFrame) || !buffer.ReadUInt32BE(bytesPerSample))
            return fail();
    } else if (version == 2) {
        // Version 2 adds seven 32-bit fields and a 64-bit rate: 36 + 28 + 8 = 72 bytes.
        uint64_t rateBits = 0;
        if (size < 72 || !buffer.ReadUInt32BE(v2StructSize) || !buffer.ReadUInt64BE(rateBits) ||
            !buffer.ReadUInt32BE(v2Channels) || !buffer.ReadUInt32BE(v2Always7F000000) ||
            !buffer.ReadUInt32BE(v2BitsPerChannel) || !buffer.ReadUInt32BE(v2FormatFlags) ||
            !buffer.ReadUInt32BE(v2BytesPerPacket) || !buffer.ReadUInt32BE(v2FramesPerPacket))
            return fail();
        std::memcpy(&v2SampleRate, &rateBits, sizeof v2SampleRate);
    }
    // Children from an earlier Read are dropped, so that reading twice into one object does not
    // mix two entries.
    wave.reset();
    kept.clear();
    const int64_t end = EntryEnd(start);
    const int walked = ForEachChild(buffer, end, [&](uint32_t code, uint64_t) {
        // A second 'wave' is read as an unparsed atom to move the cursor past it, then left out of
        // kept by the type test below.
        if (code == FourCC("wave") && !wave) return ReadInto(buffer, wave, new (std::nothrow) WaveAtom) == kOk;
        // Other atoms of the entry ('esds', 'chan', ...) are kept as read.
        UnparsedAtom other;
        if (other.Read(buffer) != kOk) return false;
        if (other.type != FourCC("wave")) kept.emplace(other.type, std::move(other));
        return true;
    });
    if (walked != kOk) return fail();
    buffer.SetCursor(end);
    return kOk;
}

// Must equal the bytes Write produces. After PrepareForAudio on a new object, with 8-byte atom
// headers: 52 for the version 1 part plus a 'wave' of 8 + 12 + 10 = 30 gives 82.
uint64_t SoundSampleDescription::Size() const {
    return FixedSize() + (wave ? wave->Size() : 0) + DiskSizeOfUnparsedAtoms(kept);
}

int SoundSampleDescription::Write(FileBuffer& buffer) {
    if (SampleDescriptionQB::Write(buffer) != kOk) return kNoRoom;
    if (!buffer.WriteUInt16BE(version) || !buffer.WriteUInt16BE(revisionLevel) || !buffer.WriteUInt32BE(vendor) ||
        !buffer.WriteUInt16BE(numberOfChannels) || !buffer.WriteUInt16BE(sampleSize) ||
        !buffer.WriteUInt16BE(compressionID) || !buffer.WriteUInt16BE(packetSize) || !buffer.WriteUInt32BE(sampleRate))
        return kNoRoom;
    if (version != 0 && version != 2) {
        if (!buffer.WriteUInt32BE(samplesPerPacket) || !buffer.WriteUInt32BE(bytesPerPacket) ||
            !buffer.WriteUInt32BE(bytesPerFrame) || !buffer.WriteUInt32BE(bytesPerSample))
            return kNoRoom;
    } else if (version == 2) {
        if (!buffer.WriteUInt32BE(v2StructSize) || !buffer.WriteUInt64BE(DoubleBits(v2SampleRate)) ||
            !buffer.WriteUInt32BE(v2Channels) || !buffer.WriteUInt32BE(v2Always7F000000) ||
            !buffer.WriteUInt32BE(v2BitsPerChannel) || !buffer.WriteUInt32BE(v2FormatFlags) ||
            !buffer.WriteUInt32BE(v2BytesPerPacket) || !buffer.WriteUInt32BE(v2FramesPerPacket))
            return kNoRoom;
    }
    // 'wave' goes out before the kept atoms, whatever their order was when read.
    if (wave && wave->Write(buffer) != kOk) return kNoRoom;
    for (auto& [code, atom] : kept)
        if (atom.Write(buffer) != kOk) return kNoRoom;
    return kOk;
}

void SoundSampleDescription::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "SoundSampleDescription");
    DumpCommon(out, indent);
    const unsigned n = indent + 1;
    out.Line(n, "Version: %d", version);
    out.Line(n, "RevisionLevel: %d", revisionLevel);
    out.Line(n, "Vendor: %s", FourCCText(vendor).c_str());
    out.Line(n, "NumberOfChannels: %d", numberOfChannels);
    out.Line(n, "SampleSize: %d", sampleSize);
    // Printed as signed, so a stored 0xFFFE shows as -2.
    out.Line(n, "CompressionID: %d", static_cast<int16_t>(compressionID));
    out.Line(n, "PacketSize: %d", packetSize);
    out.Line(n, "SampleRate: %f", Fixed16(sampleRate));
    out.Line(n, "SamplePerPacket: %u", samplesPerPacket);
    out.Line(n, "BytesPerPacket: %u", bytesPerPacket);
    out.Line(n, "BytesPerFrame: %u", bytesPerFrame);
    out.Line(n, "BytesPerSample: %u", bytesPerSample);
    if (version == 2) {
        out.Line(n, "AudioSampleRate: %f", v2SampleRate);
        out.Line(n, "AudioChannels: %u", v2Channels);
        out.Line(n, "BitsPerChannel: %u", v2BitsPerChannel);
        out.Line(n, "FormatSpecificFlags: %u", v2FormatFlags);
        out.Line(n, "BytesPerAudioPacket: %u", v2BytesPerPacket);
        out.Line(n, "LPCMFramesPerAudioPacket: %u", v2FramesPerPacket);
    }
    if (wave) wave->Dump(out, n);
    for (const auto& [code, atom] : kept) atom.Dump(out, n);
    out.End(indent, "SoundSampleDescription");
}

// Fills a description that has no 'wave' yet; a second call returns kEmpty. The checks and the
// allocation come before the first member changes, so a failed call leaves the description as it
// was. version is not set here: a new object keeps its default of 1.
int SoundSampleDescription::PrepareForAudio(uint16_t numChannels, uint32_t perSample, uint16_t bitsPerSample,
                                            uint32_t rate, SupportedCodecFormats format, Endian endian) {
    if (wave) return kEmpty;
    switch (format) {
    case kTwos: case kSowt: case kIn24: case kLpcm: case kFl32: break;
    default: return kBadArgument;
    }
    // The rate field holds 16.16: rates from 65536 Hz up cannot be described in this layout.
    if (rate > 0xFFFF) return kBadArgument;
    auto* w = new (std::nothrow) WaveAtom;
    if (!w) return kNoMemory;
    w->format.dataFormat = format;
    w->endian.endian = endian;
    wave.reset(w);
    dataFormat = format;
    numberOfChannels = numChannels;
    // In version 1 the queries read these two back: BytesPerSample() returns bytesPerPacket and
    // FrameSize() returns bytesPerFrame. Two channels of 3-byte samples store 3 and 6.
    bytesPerPacket = perSample;
    bytesPerFrame = uint32_t(numChannels) * perSample;
    sampleSize = format == kFl32 ? 16 : bitsPerSample;
    // The whole hertz land in the upper 16 bits: 48000 becomes 48000 * 65536 = 0xBB800000.
    sampleRate = ToFixed16(static_cast<float>(rate));
    return kOk;
}

// The format code decides first: 'sowt' and 'twos' fix the byte order and ignore 'enda'. Without a
// 'wave', 'lpcm' falls back to little-endian, while the other listed formats return kAbsent and
// leave *endian untouched. fromWave dereferences wave, so call it only after checking that wave is
// set.
int SoundSampleDescription::GetAudioEndian(uint16_t* endian) const {
    if (!endian) return kBadArgument;
    // Only 1 in 'enda' means little-endian: other writers put 0 for big-endian where we put 2,
    // so every value but 1 reads as big-endian. The stored value is written back as read.
    const auto fromWave = [this] { return wave->endian.endian == kLittleEndian ? kLittleEndian : kBigEndian; };
    switch (dataFormat) {
    case FourCC("sowt"): *endian = kLittleEndian; return kOk;
    case FourCC("twos"): *endian = kBigEndian; return kOk;
    case FourCC("lpcm"): *endian = wave ? fromWave() : kLittleEndian; return kOk;
    case FourCC("in24"): case FourCC("in32"): case FourCC("fl32"): case FourCC("fl64"):
        if (!wave) return kAbsent;
        *endian = fromWave();
        return kOk;
    default: return kAbsent;
    }
}

// For 'mp4a' the count from 'esds' wins unless it is 0; otherwise the entry's own field for its
// version is used.
uint32_t SoundSampleDescription::Channels() const {
    if (dataFormat == FourCC("mp4a")) {
        const auto esds = kept.find(FourCC("esds"));
        if (esds != kept.end())
            if (const uint32_t n = EsdsChannelCount(esds->second.payload.get(), esds->second.payloadLength)) return n;
    }
    return version == 2 ? v2Channels : numberOfChannels;
}

uint16_t SoundSampleDescription::BitsPerSample() const {
    if (dataFormat == FourCC("in24")) return 24;
    if (version == 2) return static_cast<uint16_t>(v2BitsPerChannel);
    return sampleSize;
}

uint32_t SoundSampleDescription::FrameSize() const {
    // A packet's byte count equals a frame's only when the packet holds one frame; for other
    // packings the answer is 0.
    if (version == 2) return v2FramesPerPacket == 1 ? v2BytesPerPacket : 0;
    if (version != 0) return bytesPerFrame;
    // Version 0 carries no frame size; for uncompressed sound it follows from the layout.
    if (IsUncompressed(dataFormat)) return uint32_t(numberOfChannels) * ((uint32_t(sampleSize) + 7) / 8);
    return 0;
}

// In version 1 the answer is bytesPerPacket, where PrepareForAudio puts the caller's bytes per
// sample, and not the member bytesPerSample. Version 2 rounds bits up, so 20 bits give 3.
uint32_t SoundSampleDescription::BytesPerSample() const {
    if (version == 2) return (v2BitsPerChannel + 7) / 8;
    if (version != 0) return bytesPerPacket;
    return IsUncompressed(dataFormat) ? (uint32_t(sampleSize) + 7) / 8 : 0;
}

}  // namespace QuorbeamQuickTime64Atom
