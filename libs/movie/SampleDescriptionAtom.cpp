/*
 * Reads, writes, builds and queries a track's table of sample descriptions, along with the
 * time-code kind of entry and its name atom. mediaKind selects the class that entries are read
 * into, so it must be set before a table with entries is read. Each entry is parsed and the cursor
 * then moved to the entry's stated end, which skips bytes the class does not know. A Read that
 * fails puts the cursor back where it began. The PrepareFor methods fill an empty table with one
 * entry, and the getters answer from the first entry or return kAbsent.
 */
#include "libs/movie/SampleDescriptionAtom.h"

#include <cstring>
#include <functional>
#include <new>

namespace QuorbeamQuickTime64Atom {

// ---- 'name'

TimeCodeSampleDescription::NameAtom::NameAtom(const NameAtom& other) : QuickTimeAtom(other), text(other.text) {
    // Derived from the text instead of copied, and held to what 16 bits can store: a text of 70000
    // bytes gives 65535. The language code is not taken over but set to 0.
    stringLength = static_cast<uint16_t>(text.size() > 0xFFFF ? 0xFFFF : text.size());
    languageCode = 0;
}

// Takes the text's length from the atom's size, not from stringLength. With an 8-byte header, an
// atom of 20 bytes has used 12 after the two fields, so 8 bytes of text are left.
int TimeCodeSampleDescription::NameAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    if (QuickTimeAtom::Read(buffer) != kOk || !Fits(buffer, start) || !buffer.ReadUInt16BE(stringLength) ||
        !buffer.ReadUInt16BE(languageCode))
        return fail();
    const int64_t consumed = buffer.Cursor() - start;
    // Checked before the subtraction below, which is unsigned and would wrap to a huge length.
    if (size < static_cast<uint64_t>(consumed)) return fail();  // shorter than its own fields
    const uint64_t left = size - static_cast<uint64_t>(consumed);
    text.clear();
    if (left) {
        text.resize(left);
        if (!buffer.ReadBytes(text.data(), left)) return fail();
        // Cuts the text at its first zero byte, so padding after the name does not become part of
        // it.
        text.resize(strnlen(text.c_str(), left));
    }
    // Leaves the cursor at the atom's stated end.
    SkipToEnd(buffer, start);
    return kOk;
}

int TimeCodeSampleDescription::NameAtom::Write(FileBuffer& buffer) {
    // Writes text.size() bytes, the same number that Size() counts.
    if (QuickTimeAtom::Write(buffer) != kOk || !buffer.WriteUInt16BE(stringLength) ||
        !buffer.WriteUInt16BE(languageCode) || !buffer.WriteBytes(text.data(), text.size()))
        return kNoRoom;
    return kOk;
}

void TimeCodeSampleDescription::NameAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "NameAtom");
    DumpHeader(out, indent + 1);
    if (text.empty()) out.Line(indent + 1, "No Name Supplied");
    else out.Line(indent + 1, "Name: %s", text.c_str());
    out.End(indent, "NameAtom");
}

// ---- 'tmcd' description

int TimeCodeSampleDescription::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    // The 34 bytes are the 16 common to all entries plus four 32-bit and two 8-bit fields. A
    // smaller size would leave no room for the fields just read.
    if (SampleDescriptionQB::Read(buffer) != kOk || size < 34 || !buffer.ReadUInt32BE(reserved2) ||
        !buffer.ReadUInt32BE(flags) || !buffer.ReadUInt32BE(timeScale) || !buffer.ReadUInt32BE(frameDuration) ||
        !buffer.ReadUInt8(numberOfFrames) || !buffer.ReadUInt8(reserved3))
        return fail();
    const int64_t end = EntryEnd(start);
    const int64_t body = buffer.Cursor();
    // What is left after the fixed fields may hold a 'name' atom. The length is cast to unsigned,
    // so it relies on the size check above to keep end from lying before body.
    if (ReadOptionalChild(buffer, body, static_cast<uint64_t>(end - body), FourCC("name"), name,
                          new (std::nothrow) NameAtom) != kOk)
        return fail();
    // Whatever follows the name inside the entry is passed over.
    buffer.SetCursor(end);
    return kOk;
}

int TimeCodeSampleDescription::Write(FileBuffer& buffer) {
    if (SampleDescriptionQB::Write(buffer) != kOk || !buffer.WriteUInt32BE(reserved2) ||
        !buffer.WriteUInt32BE(flags) || !buffer.WriteUInt32BE(timeScale) || !buffer.WriteUInt32BE(frameDuration) ||
        !buffer.WriteUInt8(numberOfFrames) || !buffer.WriteUInt8(reserved3))
        return kNoRoom;
    // The name goes last, directly after the fixed 34 bytes, where Read looks for it. An entry
    // without one is complete as it is.
    if (name && name->Write(buffer) != kOk) return kNoRoom;
    return kOk;
}

void TimeCodeSampleDescription::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "TimeCodeSampleDescription");
    DumpCommon(out, indent);
    const unsigned n = indent + 1;
    out.Line(n, "Reserved2: %u", reserved2);
    out.Line(n, "Flags: %u", flags);
    out.Line(n, "TimeScale: %u", timeScale);
    out.Line(n, "FrameDuration: %u", frameDuration);
    out.Line(n, "NumberOfFrames: %u", numberOfFrames);
    out.Line(n, "Reserved3: %u", reserved3);
    if (name) name->Dump(out, n);
    out.End(indent, "TimeCodeSampleDescription");
}

// ---- 'stsd'

int SampleDescriptionAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    // Every entry takes at least 16 bytes: a count the atom cannot hold is refused before
    // anything is allocated for it.
    if (QuickTimeAtomStandardToFlags::Read(buffer, FourCC("stsd")) != kOk || !buffer.ReadUInt32BE(numberOfEntries) ||
        !HoldsEntries(buffer, start, numberOfEntries, 16))
        return fail();
    // Emptied only once the header and count have passed, so reading into a used atom replaces its
    // entries instead of adding to them.
    ClearSampleDescriptionTable();
    const int64_t end = start + static_cast<int64_t>(size);
    for (uint32_t i = 0; i < numberOfEntries; ++i) {
        const int64_t at = buffer.Cursor();
        uint64_t entrySize = 0;
        // Gets the entry's size before the entry is read, to know where the next one starts.
        if (PeekChild(buffer, end, nullptr, &entrySize) != kOk) return fail();
        SampleDescriptionQB* entry = nullptr;
        switch (mediaKind) {
        case FourCC("soun"): entry = new (std::nothrow) SoundSampleDescription; break;
        case FourCC("vide"): entry = new (std::nothrow) VideoSampleDescription; break;
        case FourCC("tmcd"): entry = new (std::nothrow) TimeCodeSampleDescription; break;
        // Any other media kind is refused, but only when there is an entry to read: a table of 0
        // entries passes with any kind.
        default: return fail();
        }
        if (!entry) return fail();
        if (entry->Read(buffer) != kOk) {
            // Until emplace_back takes the entry over, this loop owns it and has to free it
            // itself.
            delete entry;
            return fail();
        }
        descriptions.emplace_back(entry);
        // Goes by the stated size, not by what the entry consumed, so one entry cannot shift the
        // start of the next.
        buffer.SetCursor(at + static_cast<int64_t>(entrySize));
    }
    if (descriptions.size() != numberOfEntries) return fail();
    SkipToEnd(buffer, start);
    return kOk;
}

uint64_t SampleDescriptionAtom::Size() const {
    // The 8 bytes are version and flags, then the entry count, 4 each. Null entries add nothing
    // here and are passed over by Write too, which keeps the two in step.
    uint64_t n = HeaderLength() + 8;
    for (const auto& d : descriptions)
        if (d) n += d->Size();
    return n;
}

int SampleDescriptionAtom::Write(FileBuffer& buffer) {
    // The count is stored apart from the table. Changing one without the other is caught here,
    // before a byte is written.
    if (numberOfEntries != descriptions.size()) return kNoRoom;
    if (QuickTimeAtomStandardToFlags::Write(buffer) != kOk || !buffer.WriteUInt32BE(numberOfEntries)) return kNoRoom;
    for (auto& d : descriptions)
        if (d && d->Write(buffer) != kOk) return kNoRoom;
    return kOk;
}

void SampleDescriptionAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "SampleDescriptionAtom");
    DumpFullHeader(out, indent + 1);
    out.Line(indent + 1, "NumberOfEntries: %u", numberOfEntries);
    out.Line(indent + 1, "SampleDescriptionTable: ");
    for (const auto& d : descriptions)
        if (d) d->Dump(out, indent + 2);
    out.End(indent, "SampleDescriptionAtom");
}

// Gives null for another media kind, an empty table or a first entry of another class;
// dynamic_cast passes a null First() on as null. The two methods below work the same way.
const VideoSampleDescription* SampleDescriptionAtom::FirstVideo() const {
    if (mediaKind != FourCC("vide")) return nullptr;
    return dynamic_cast<const VideoSampleDescription*>(First());
}

const SoundSampleDescription* SampleDescriptionAtom::FirstSound() const {
    if (mediaKind != FourCC("soun")) return nullptr;
    return dynamic_cast<const SoundSampleDescription*>(First());
}

const TimeCodeSampleDescription* SampleDescriptionAtom::FirstTimeCode() const {
    if (mediaKind != FourCC("tmcd")) return nullptr;
    return dynamic_cast<const TimeCodeSampleDescription*>(First());
}

namespace {

// A field (or accessor) of the first description into `out`: kAbsent without a description,
// kBadArgument for a null `out`.
template <class Description, class Member, class Out>
int CopyField(const Description* d, Member member, Out* out) {
    // The description is checked first, so a missing one gives kAbsent even when out is null.
    // std::invoke takes either a data member such as timeScale or an accessor as member.
    if (!d) return kAbsent;
    if (!out) return kBadArgument;
    *out = std::invoke(member, *d);
    return kOk;
}

// As CopyField, but a null `out` only asks whether there is a description.
template <class Description, class Member, class Out>
int CopyFieldIfWanted(const Description* d, Member member, Out* out) {
    if (!d) return kAbsent;
    if (out) *out = std::invoke(member, *d);
    return kOk;
}

}  // namespace

// Either pointer may be null when that value is not wanted; with both null, the result only tells
// whether there is a video description.
int SampleDescriptionAtom::GetFrameDimensions(uint32_t* width, uint32_t* height) const {
    const auto* v = FirstVideo();
    if (!v) return kAbsent;
    if (width) *width = v->width;
    if (height) *height = v->height;
    return kOk;
}

int SampleDescriptionAtom::GetPixelAspectRatio(uint32_t* h, uint32_t* vs) const {
    const auto* v = FirstVideo();
    if (!v) return kAbsent;
    v->GetPixelAspectRatio(h, vs);
    return kOk;
}

int SampleDescriptionAtom::GetColorMatrix(uint16_t* primaries, uint16_t* transfer, uint16_t* matrix) const {
    const auto* v = FirstVideo();
    if (!v) return kAbsent;
    v->GetColorMatrix(primaries, transfer, matrix);
    return kOk;
}

int SampleDescriptionAtom::GetVideoSampleDescriptionExtension(uint32_t type, uint8_t* out, uint64_t bufferSize,
                                                              uint64_t* extensionSize) const {
    const auto* v = FirstVideo();
    if (!v) return kAbsent;
    return v->GetVideoSampleDescriptionExtension(type, out, bufferSize, extensionSize);
}

int SampleDescriptionAtom::GetVideoBitDepth(uint16_t* depth) const {
    return CopyFieldIfWanted(FirstVideo(), &VideoSampleDescription::depth, depth);
}

int SampleDescriptionAtom::GetNumAudioChannels(uint32_t* channels) const {
    return CopyField(FirstSound(), &SoundSampleDescription::Channels, channels);
}

// Gives the rate in 16.16 fixed point: 48000 Hz comes out as 3145728000. A version 2 description
// holds a double that may not fit, so 96000 Hz there gives kAbsent; GetAudioSampleRateReal hands
// out a double instead.
int SampleDescriptionAtom::GetAudioSampleRate(uint32_t* rate) const {
    const auto* s = FirstSound();
    if (!s) return kAbsent;
    if (!rate) return kBadArgument;
    if (s->version == 2) {
        // Only rates below 65536 Hz can be given in 16.16 (and a NaN is no rate).
        if (!(s->v2SampleRate >= 0 && s->v2SampleRate < 65536.0)) return kAbsent;
        *rate = ToFixed16(static_cast<float>(s->v2SampleRate));
    } else {
        *rate = s->sampleRate;
    }
    return kOk;
}

int SampleDescriptionAtom::GetAudioSampleRateReal(double* rate) const {
    return CopyField(FirstSound(), &SoundSampleDescription::SampleRateReal, rate);
}

int SampleDescriptionAtom::GetAudioBytesPerSample(uint32_t* bytes) const {
    return CopyFieldIfWanted(FirstSound(), &SoundSampleDescription::BytesPerSample, bytes);
}

int SampleDescriptionAtom::GetAudioBitsPerSample(uint16_t* bits) const {
    return CopyFieldIfWanted(FirstSound(), &SoundSampleDescription::BitsPerSample, bits);
}

int SampleDescriptionAtom::GetAudioFrameSize(uint32_t* bytes) const {
    const auto* s = FirstSound();
    if (!s) return kAbsent;
    const uint32_t frame = s->FrameSize();
    // A frame size of 0 counts as unknown, so after kOk a caller may divide by the result.
    if (frame == 0) return kAbsent;
    if (bytes) *bytes = frame;
    return kOk;
}

int SampleDescriptionAtom::GetAudioEndian(uint16_t* endian) const {
    const auto* s = FirstSound();
    if (!s) return kAbsent;
    return s->GetAudioEndian(endian);
}

int SampleDescriptionAtom::GetTimeCodeTimeScale(uint32_t* timeScale) const {
    return CopyField(FirstTimeCode(), &TimeCodeSampleDescription::timeScale, timeScale);
}

int SampleDescriptionAtom::GetTimeCodeFrameDuration(uint32_t* frameDuration) const {
    return CopyField(FirstTimeCode(), &TimeCodeSampleDescription::frameDuration, frameDuration);
}

int SampleDescriptionAtom::GetTimeCodeNumberOfRealFramesPerSecond(uint8_t* frames) const {
    return CopyField(FirstTimeCode(), &TimeCodeSampleDescription::numberOfFrames, frames);
}

int SampleDescriptionAtom::GetTimeCodeFlags(uint32_t* flags) const {
    return CopyField(FirstTimeCode(), &TimeCodeSampleDescription::flags, flags);
}

// The pointer leads into the stored text: it holds only while the description exists and its name
// is unchanged. A missing name and an empty one both give null.
const char* SampleDescriptionAtom::GetTimeCodeReelName() const {
    const auto* t = FirstTimeCode();
    if (!t || !t->name || t->name->text.empty()) return nullptr;
    return t->name->text.c_str();
}

// Works only on an empty table of kind 'vide', so a second call returns kEmpty and leaves the
// first entry alone. The entry joins the table only after it was set up without error; on failure
// it is freed and the table stays empty. PrepareForAudio does the same for 'soun'.
int SampleDescriptionAtom::PrepareForVideo(uint32_t width, uint32_t height, uint32_t hSpacing, uint32_t vSpacing,
                                           uint16_t depth, uint32_t dataFormat, uint32_t vendor, uint16_t version,
                                           const char* compressorName) {
    if (mediaKind != FourCC("vide") || !descriptions.empty()) return kEmpty;
    auto* d = new (std::nothrow) VideoSampleDescription;
    if (!d) return kNoMemory;
    int r = d->PrepareForVideo(width, height, hSpacing, vSpacing, depth, dataFormat, vendor, version, compressorName);
    if (r != kOk) {
        delete d;
        return r;
    }
    descriptions.emplace_back(d);
    // Set together with the table, since Write refuses a count that differs from it.
    numberOfEntries = 1;
    return kOk;
}

int SampleDescriptionAtom::PrepareForAudio(uint16_t numChannels, uint32_t bytesPerSample, uint16_t bitsPerSample,
                                           uint32_t sampleRate, SoundSampleDescription::SupportedCodecFormats format,
                                           SoundSampleDescription::Endian endian) {
    if (mediaKind != FourCC("soun") || !descriptions.empty()) return kEmpty;
    auto* d = new (std::nothrow) SoundSampleDescription;
    if (!d) return kNoMemory;
    int r = d->PrepareForAudio(numChannels, bytesPerSample, bitsPerSample, sampleRate, format, endian);
    if (r != kOk) {
        delete d;
        return r;
    }
    descriptions.emplace_back(d);
    numberOfEntries = 1;
    return kOk;
}

int SampleDescriptionAtom::PrepareForTimeCode(uint32_t timeScale, uint32_t frameDuration, uint8_t numberOfFrames) {
    if (mediaKind != FourCC("tmcd") || !descriptions.empty()) return kEmpty;
    auto* d = new (std::nothrow) TimeCodeSampleDescription;
    if (!d) return kNoMemory;
    // The values are stored unchecked. The flags keep their default, and there is no name until
    // SetTimeCodeReelName or the like adds one.
    d->timeScale = timeScale;
    d->frameDuration = frameDuration;
    d->numberOfFrames = numberOfFrames;
    descriptions.emplace_back(d);
    numberOfEntries = 1;
    return kOk;
}

}  // namespace QuorbeamQuickTime64Atom
