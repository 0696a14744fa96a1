/*
 * Reads, writes, measures and dumps the 'minf' atoms and their media headers, answers sample and
 * format queries, and prepares new atoms for writing. The fixed-layout headers share a pair of
 * templates driven by lists of field pointers. Reading a 'minf' takes its header first and then
 * searches the body afresh for each child. Apart from IsKeyFrame, the queries that return a status
 * give kAbsent without a sample table and otherwise pass the question on to it. The prepare
 * methods expect an atom that has no tables yet.
 */
#include "libs/movie/MediaInformationAtom.h"

#include <array>
#include <new>

namespace QuorbeamQuickTime64Atom {

// Prints only the plain atom header in a block of its own. The derived dumps call it first, so
// this block appears nested inside theirs.
void MediaInformationAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "MediaInformationAtom");
    DumpHeader(out, indent + 1);
    out.End(indent, "MediaInformationAtom");
}

// ---- header atoms

namespace {

// The 16-bit fields of the header atoms in file order: one list drives reading and writing.
std::array<uint16_t*, 4> FieldsOf(VideoMediaInformationHeaderAtom& a) {
    // The pointers reach into the atom passed in, so the list is usable only while that atom
    // lives. Swapping entries changes the file layout for reading and writing alike, and the 2
    // bytes per entry have to agree with the atom's Size().
    return {&a.graphicsMode, &a.opColor[0], &a.opColor[1], &a.opColor[2]};
}

std::array<uint16_t*, 2> FieldsOf(SoundMediaInformationHeaderAtom& a) { return {&a.balance, &a.reserved}; }

std::array<uint16_t*, 6> FieldsOf(BaseMediaInfoAtom& a) {
    return {&a.graphicsMode, &a.opColor[0], &a.opColor[1], &a.opColor[2], &a.balance, &a.reserved};
}

// Reads version, flags and the listed fields, then leaves the cursor at the end the atom declares.
// On failure the cursor returns to the start, but values read before the failure stay in the atom.
template <class Atom>
int ReadHeaderAtom(Atom& atom, FileBuffer& buffer, uint32_t type) {
    const int64_t start = buffer.Cursor();
    // The qualified call reads just the common part. An unqualified atom.Read(buffer) would
    // dispatch back to the class's own Read and from there into this template again.
    bool ok = atom.QuickTimeAtomStandardToFlags::Read(buffer, type) == kOk;
    if (ok) {
        const int64_t consumed = buffer.Cursor() - start;
        // The declared size must cover the header just consumed and must not reach past the
        // buffer. For an atom at 100 in a 130-byte buffer, a size of 20 passes and 31 fails, since
        // 30 bytes are left. Testing consumed >= 0 first keeps a negative difference from turning
        // into a huge unsigned number.
        ok = consumed >= 0 && atom.size >= uint64_t(consumed) && atom.size <= uint64_t(buffer.Length() - start);
    }
    // Once ok is false the && skips the remaining reads, so the fields after a failed one are left
    // alone.
    for (uint16_t* v : FieldsOf(atom)) ok = ok && buffer.ReadUInt16BE(*v);
    if (!ok) {
        buffer.SetCursor(start);
        return kShortData;
    }
    // Bytes behind the known fields are stepped over: a 24-byte 'vmhd' whose fields end at byte 20
    // still leaves the cursor at start + 24.
    if (atom.size <= static_cast<uint64_t>(buffer.Length() - start)) buffer.SetCursor(start + int64_t(atom.size));
    return kOk;
}

// Writes the fields in the order ReadHeaderAtom expects them. Nothing here moves the cursor back
// on failure, so after kNoRoom part of the atom may already be in the buffer.
template <class Atom>
int WriteHeaderAtom(Atom& atom, FileBuffer& buffer) {
    if (atom.QuickTimeAtomStandardToFlags::Write(buffer) != kOk) return kNoRoom;
    for (uint16_t* v : FieldsOf(atom))
        if (!buffer.WriteUInt16BE(*v)) return kNoRoom;
    return kOk;
}

}  // namespace

// *this has the concrete class here, which selects the matching FieldsOf overload at compile time.
int VideoMediaInformationHeaderAtom::Read(FileBuffer& buffer) { return ReadHeaderAtom(*this, buffer, FourCC("vmhd")); }

int VideoMediaInformationHeaderAtom::Write(FileBuffer& buffer) { return WriteHeaderAtom(*this, buffer); }

void VideoMediaInformationHeaderAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "VideoMediaInformationHeaderAtom");
    DumpFullHeader(out, indent + 1);
    out.Line(indent + 1, "GraphicsMode: %u", graphicsMode);
    out.Line(indent + 1, "OpColor: %u %u %u", opColor[0], opColor[1], opColor[2]);
    out.End(indent, "VideoMediaInformationHeaderAtom");
}

int SoundMediaInformationHeaderAtom::Read(FileBuffer& buffer) { return ReadHeaderAtom(*this, buffer, FourCC("smhd")); }

int SoundMediaInformationHeaderAtom::Write(FileBuffer& buffer) { return WriteHeaderAtom(*this, buffer); }

void SoundMediaInformationHeaderAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "SoundMediaInformationHeaderAtom");
    DumpFullHeader(out, indent + 1);
    out.Line(indent + 1, "Balance: %u", balance);
    out.Line(indent + 1, "Reserved: %u", reserved);
    out.End(indent, "SoundMediaInformationHeaderAtom");
}

int BaseMediaInfoAtom::Read(FileBuffer& buffer) { return ReadHeaderAtom(*this, buffer, FourCC("gmin")); }

int BaseMediaInfoAtom::Write(FileBuffer& buffer) { return WriteHeaderAtom(*this, buffer); }

void BaseMediaInfoAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "BaseMediaInfoAtom");
    DumpFullHeader(out, indent + 1);
    out.Line(indent + 1, "GraphicsMode: %u", graphicsMode);
    out.Line(indent + 1, "OpColor: %u %u %u", opColor[0], opColor[1], opColor[2]);
    out.Line(indent + 1, "Balance: %u", balance);
    out.Line(indent + 1, "Reserved: %u", reserved);
    out.End(indent, "BaseMediaInfoAtom");
}

// The 'gmin' child has to come first, because it is read at the cursor without a search. The
// 'tmcd' child may be missing and is looked up from the start of the body.
int BaseMediaInformationHeaderAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    if (QuickTimeAtom::Read(buffer, FourCC("gmhd")) != kOk || !Fits(buffer, start)) return fail();
    const int64_t body = buffer.Cursor();
    // With start at 100, a size of 60 and an 8-byte header, body is 108 and end is 160, which
    // leaves 52 bytes to search for children.
    const int64_t end = start + static_cast<int64_t>(size);
    // PeekChild is asked only for its verdict, hence the two null outputs. It is given the end of
    // this atom, a bound that info.Read does not know, as that checks against the end of the
    // buffer.
    if (PeekChild(buffer, end, nullptr, nullptr) != kOk || info.Read(buffer) != kOk) return fail();
    // The new object is handed over as a raw pointer and not kept here, so ReadOptionalChild has
    // to take ownership of it whether or not the child is found.
    if (ReadOptionalChild(buffer, body, static_cast<uint64_t>(end - body), FourCC("tmcd"), timeCodeHandler,
                          new (std::nothrow) TimeCodeMediaHandlerAtom) != kOk)
        return fail();
    SkipToEnd(buffer, start);
    return kOk;
}

// Counts the same children that Write puts out; a child added to one has to be added to the other.
uint64_t BaseMediaInformationHeaderAtom::Size() const {
    return HeaderLength() + info.Size() + (timeCodeHandler ? timeCodeHandler->Size() : 0);
}

int BaseMediaInformationHeaderAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != kOk) return kNoRoom;
    // The 'gmin' goes out ahead of 'tmcd' because Read accepts it only as the first child.
    if (info.Write(buffer) != kOk) return kShortData;
    if (timeCodeHandler && timeCodeHandler->Write(buffer) != kOk) return kNoRoom;
    return kOk;
}

void BaseMediaInformationHeaderAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "BaseMediaInformationHeaderAtom");
    DumpHeader(out, indent + 1);
    info.Dump(out, indent + 1);
    if (timeCodeHandler) timeCodeHandler->Dump(out, indent + 1);
    out.End(indent, "BaseMediaInformationHeaderAtom");
}

// Adds an empty time-code child once. A second call returns kRefused and leaves the existing child
// untouched.
int BaseMediaInformationHeaderAtom::PrepareForTimeCode() {
    if (timeCodeHandler) return kRefused;
    auto* handler = new (std::nothrow) TimeCodeMediaHandlerAtom;
    if (!handler) return kNoMemory;
    timeCodeHandler.reset(handler);
    return kOk;
}

// ---- the 'minf' walk shared by the three classes


template <class KindHeader, uint32_t Kind>
int TableMediaInformationAtom<KindHeader, Kind>::Read(FileBuffer& buffer) {
    // Each child is searched for over the whole body, so the children may stand in any order. The
    // media header is required, while the handler, data information and sample table may be
    // missing. A failure puts only the cursor back: members already read keep their new values.
    const int64_t start = buffer.Cursor();
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    if (QuickTimeAtom::Read(buffer, FourCC("minf")) != kOk || !Fits(buffer, start)) return fail();
    const int64_t body = buffer.Cursor();
    // The range is the size less the header: a 500-byte atom with an 8-byte header has 492 bytes
    // of children.
    const uint64_t range = size - static_cast<uint64_t>(body - start);
    // The constructor of KindHeader sets header.type, so the same line looks for 'vmhd' or 'smhd'.
    // header.Read relies on FindChild leaving the cursor on the child it found.
    if (FindChild(buffer, body, range, header.type) != kOk || header.Read(buffer) != kOk) return fail();
    // There are three outcomes: kShortData means a damaged body and fails the read, kOk means the
    // handler is there and must be readable, and another result means there is none, which is
    // accepted.
    int r = FindChild(buffer, body, range, FourCC("hdlr"));
    if (r == kShortData || (r == kOk && handler.Read(buffer) != kOk)) return fail();
    // The handler is a plain member and exists in any case, so this flag alone records whether the
    // file had one. It is set again on each read, so a value from an earlier read does not
    // survive.
    handlerPresent = r == kOk;
    if (ReadOptionalChild(buffer, body, range, FourCC("dinf"), information,
                          new (std::nothrow) DataInformationAtom) != kOk)
        return fail();
    if (ReadOptionalChild(buffer, body, range, FourCC("stbl"), table, new (std::nothrow) SampleTableAtom(Kind)) != kOk)
        return fail();
    // The searches can leave the cursor at any child, so the end of the atom is worked out again
    // from start.
    SkipToEnd(buffer, start);
    return kOk;
}

// Each condition here mirrors one in Write. If they drift apart, the size reported no longer
// matches the bytes written.
template <class KindHeader, uint32_t Kind>
uint64_t TableMediaInformationAtom<KindHeader, Kind>::Size() const {
    return HeaderLength() + header.Size() + (handlerPresent ? handler.Size() : 0) +
           (information ? information->Size() : 0) + (table ? table->Size() : 0);
}

// Children go out in a fixed order: media header, handler, data information, sample table. An atom
// read with another order is therefore written back in this one.
template <class KindHeader, uint32_t Kind>
int TableMediaInformationAtom<KindHeader, Kind>::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != kOk || header.Write(buffer) != kOk) return kNoRoom;
    if (handlerPresent && handler.Write(buffer) != kOk) return kNoRoom;
    if (information && information->Write(buffer) != kOk) return kNoRoom;
    if (table && table->Write(buffer) != kOk) return kNoRoom;
    return kOk;
}

// The name comes from the concrete class, as the template serves both video and sound.
template <class KindHeader, uint32_t Kind>
void TableMediaInformationAtom<KindHeader, Kind>::DumpBody(DumpSink& out, unsigned indent, const char* name) const {
    out.Begin(indent, name);
    MediaInformationAtom::Dump(out, indent + 1);
    header.Dump(out, indent + 1);
    if (handlerPresent) handler.Dump(out, indent + 1);
    if (information) information->Dump(out, indent + 1);
    if (table) table->Dump(out, indent + 1);
    out.End(indent, name);
}

// Without a sample table each index counts as a key frame and the call succeeds, unlike the other
// queries, which return kAbsent. The null check comes first because both paths need somewhere to
// put the answer.
template <class KindHeader, uint32_t Kind>
int TableMediaInformationAtom<KindHeader, Kind>::IsKeyFrame(uint32_t index, uint8_t* isKey) const {
    if (!isKey) return kBadArgument;
    if (!table) {
        *isKey = 1;
        return kOk;
    }
    return table->IsKeyFrame(index, isKey);
}

// A missing table is reported before a null pointer: with neither a table nor an index pointer the
// result is kAbsent, not kBadArgument.
template <class KindHeader, uint32_t Kind>
int TableMediaInformationAtom<KindHeader, Kind>::SampleIndex(int64_t time, uint32_t* index) const {
    if (!table || !table->timeToSample) return kAbsent;
    if (!index) return kBadArgument;
    return table->timeToSample->MapSampleTimeToSampleIndex(time, index);
}

template <class KindHeader, uint32_t Kind>
int TableMediaInformationAtom<KindHeader, Kind>::SampleTime(uint32_t index, int64_t* time) const {
    if (!table || !table->timeToSample) return kAbsent;
    return table->timeToSample->MapSampleIndexToSampleTime(index, time);
}

// Reports the format of the first sample description only; later descriptions are not looked at. A
// table without descriptions gives kAbsent, the same as no table.
template <class KindHeader, uint32_t Kind>
int TableMediaInformationAtom<KindHeader, Kind>::GetDataFormat(uint32_t* format) const {
    if (!table) return kAbsent;
    const SampleDescriptionQB* first = table->sampleDescription.First();
    if (!first) return kAbsent;
    if (!format) return kBadArgument;
    *format = first->dataFormat;
    return kOk;
}

template <class KindHeader, uint32_t Kind>
int TableMediaInformationAtom<KindHeader, Kind>::GetNumberOfSamples(uint32_t* count) const {
    if (!table) return kAbsent;
    return table->GetNumberOfSamples(count);
}

// A table whose sample size atom has zero entries counts as no table here, so false does not mean
// that SampleTable() returns null.
template <class KindHeader, uint32_t Kind>
bool TableMediaInformationAtom<KindHeader, Kind>::HasSampleTableAtom() const {
    return table && table->sampleSize.numberOfEntries != 0;
}

// Gives an empty atom its data information, sample table and handler. It refuses with kEmpty if
// either of the first two exists, so tables that were read or prepared before are not replaced.
template <class KindHeader, uint32_t Kind>
int TableMediaInformationAtom<KindHeader, Kind>::PrepareTables() {
    if (table || information) return kEmpty;
    auto* dinf = new (std::nothrow) DataInformationAtom;
    auto* stbl = new (std::nothrow) SampleTableAtom(Kind);
    // Both objects are created before either is stored, so running out of memory leaves the
    // members empty. Deleting the one that is null has no effect.
    if (!dinf || !stbl) {
        delete dinf;
        delete stbl;
        return kNoMemory;
    }
    information.reset(dinf);
    table.reset(stbl);
    int r = information->dataReference.SetDataReference(DataReferenceAtom::kAlis, nullptr, 0);
    if (r != kOk) {
        // Clearing both members lets a later call pass the check at the top again.
        DropTables();
        return r;
    }
    // The handler is filled in and marked present only after the data reference was accepted, so a
    // failure in this method does not cause one to be written.
    handler.componentType = FourCC("dhlr");
    handler.componentSubtype = FourCC("alis");
    handlerPresent = true;
    return kOk;
}

// The member definitions live in this source file, so other sources can link only against the
// combinations instantiated here. A further media kind based on the template needs its own line.
template class TableMediaInformationAtom<VideoMediaInformationHeaderAtom, FourCC("vide")>;
template class TableMediaInformationAtom<SoundMediaInformationHeaderAtom, FourCC("soun")>;

// ---- video

#define QB_TABLE_OR_ABSENT \
    if (!table) return kAbsent

// The check for a table is a macro because it has to return from the calling method. Output
// pointers are passed on without being tested here.
int VideoMediaInformationAtom::GetVideoSampleRetrievalInformationFromSampleTime(int64_t t, uint64_t* a, uint32_t* b,
                                                                                uint64_t* c, uint32_t* d) const {
    QB_TABLE_OR_ABSENT;
    return table->GetVideoSampleRetrievalInformationFromSampleTime(t, a, b, c, d);
}

// The short form forwards to the table's own three-argument overload instead of calling the long
// form with null pointers.
int VideoMediaInformationAtom::GetVideoSampleRetrievalInformationFromSampleTime(int64_t t, uint64_t* a,
                                                                                uint32_t* b) const {
    QB_TABLE_OR_ABSENT;
    return table->GetVideoSampleRetrievalInformationFromSampleTime(t, a, b);
}

int VideoMediaInformationAtom::GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t i, uint64_t* a, uint32_t* b,
                                                                                 uint64_t* c, uint32_t* d) const {
    QB_TABLE_OR_ABSENT;
    return table->GetVideoSampleRetrievalInformationFromSampleIndex(i, a, b, c, d);
}

int VideoMediaInformationAtom::GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t i, uint64_t* a,
                                                                                 uint32_t* b) const {
    QB_TABLE_OR_ABSENT;
    return table->GetVideoSampleRetrievalInformationFromSampleIndex(i, a, b);
}

int VideoMediaInformationAtom::GetVideoSampleSize(uint32_t index, uint32_t* s) const {
    QB_TABLE_OR_ABSENT;
    return table->GetVideoSampleSize(index, s);
}

// Colour and aspect ratio come from the sample description inside the table, not from the
// per-sample tables.
int VideoMediaInformationAtom::GetColorMatrix(uint16_t* p, uint16_t* t, uint16_t* m) const {
    QB_TABLE_OR_ABSENT;
    return table->sampleDescription.GetColorMatrix(p, t, m);
}

int VideoMediaInformationAtom::GetPixelAspectRatio(uint32_t* h, uint32_t* v) const {
    QB_TABLE_OR_ABSENT;
    return table->sampleDescription.GetPixelAspectRatio(h, v);
}

// Creates the tables first and then lets the sample table fill in the video description. If that
// fails, both tables are dropped again, so no half-prepared table remains and the PrepareTables
// check does not block another attempt.
int VideoMediaInformationAtom::PrepareForVideo(uint32_t width, uint32_t height, uint32_t hSpacing, uint32_t vSpacing,
                                               uint16_t depth, uint32_t dataFormat, uint32_t vendor,
                                               uint16_t version, const char* compressorName) {
    // An error here is returned without DropTables: the tables may be ones that existed before the
    // call, and dropping them would lose their contents.
    int r = PrepareTables();
    if (r != kOk) return r;
    r = table->PrepareForVideo(width, height, hSpacing, vSpacing, depth, dataFormat, vendor, version, compressorName);
    if (r != kOk) DropTables();
    return r;
}

// ---- sound

int SoundMediaInformationAtom::GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t f, uint64_t* a, uint32_t* b,
                                                                               uint64_t* c, uint32_t* d) const {
    QB_TABLE_OR_ABSENT;
    return table->GetAudioFrameRetrievalInformationFromFrameIndex(f, a, b, c, d);
}

int SoundMediaInformationAtom::GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t f, uint64_t* a,
                                                                               uint32_t* b) const {
    QB_TABLE_OR_ABSENT;
    return table->GetAudioFrameRetrievalInformationFromFrameIndex(f, a, b);
}

// This and the other sound format getters below ask the sample description directly, so they
// depend on the description and not on a frame index.
int SoundMediaInformationAtom::GetNumAudioChannels(uint32_t* v) const {
    QB_TABLE_OR_ABSENT;
    return table->sampleDescription.GetNumAudioChannels(v);
}

int SoundMediaInformationAtom::GetAudioSampleRate(uint32_t* v) const {
    QB_TABLE_OR_ABSENT;
    return table->sampleDescription.GetAudioSampleRate(v);
}

int SoundMediaInformationAtom::GetAudioSampleRateReal(double* v) const {
    QB_TABLE_OR_ABSENT;
    return table->sampleDescription.GetAudioSampleRateReal(v);
}

int SoundMediaInformationAtom::GetAudioBytesPerSample(uint32_t* v) const {
    QB_TABLE_OR_ABSENT;
    return table->sampleDescription.GetAudioBytesPerSample(v);
}

int SoundMediaInformationAtom::GetAudioBitsPerSample(uint16_t* v) const {
    QB_TABLE_OR_ABSENT;
    return table->sampleDescription.GetAudioBitsPerSample(v);
}

int SoundMediaInformationAtom::GetAudioFrameSize(uint32_t* v) const {
    QB_TABLE_OR_ABSENT;
    return table->sampleDescription.GetAudioFrameSize(v);
}

int SoundMediaInformationAtom::GetAudioEndian(uint16_t* v) const {
    QB_TABLE_OR_ABSENT;
    return table->sampleDescription.GetAudioEndian(v);
}

// Follows the same steps as PrepareForVideo: an error from PrepareTables leaves existing tables
// alone, while a later one drops the tables just made.
int SoundMediaInformationAtom::PrepareForAudio(uint16_t numChannels, uint32_t bytesPerSample, uint16_t bitsPerSample,
                                               uint32_t sampleRate, SoundSampleDescription::SupportedCodecFormats format,
                                               SoundSampleDescription::Endian endian) {
    int r = PrepareTables();
    if (r != kOk) return r;
    r = table->PrepareForAudio(numChannels, bytesPerSample, bitsPerSample, sampleRate, format, endian);
    if (r != kOk) DropTables();
    return r;
}

// ---- time code

int BaseMediaInformationAtom::Read(FileBuffer& buffer, uint32_t mediaKind) {
    // Unlike the video and sound reader, this one accepts either of two media headers and gets the
    // kind for its sample table from the caller.
    const int64_t start = buffer.Cursor();
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    // The qualified call is essential: this class overrides the two-argument Read, so an
    // unqualified call would enter this method again without end.
    if (QuickTimeAtom::Read(buffer, FourCC("minf")) != kOk || !Fits(buffer, start)) return fail();
    const int64_t body = buffer.Cursor();
    const uint64_t range = size - static_cast<uint64_t>(body - start);
    // 'gmhd' is tried first, and 'nmhd' is looked for only when the answer is kNotFound. Any other
    // result fails before the null header is allocated.
    const int found = FindChild(buffer, body, range, FourCC("gmhd"));
    if (found == kOk) {
        if (header.Read(buffer) != kOk) return fail();
        // Size, Write and Dump prefer nullHeader whenever it is set, so one left from an earlier
        // read would hide the 'gmhd' just read.
        nullHeader.reset();
    } else if (found != kNotFound ||
               ReadOptionalChild(buffer, body, range, FourCC("nmhd"), nullHeader,
                                 new (std::nothrow) QuickTimeAtomStandardToFlags(FourCC("nmhd"))) != kOk ||
               !nullHeader) {
        // Reached when the search for 'gmhd' broke off, when 'nmhd' could not be read, or when
        // neither exists. ReadOptionalChild also returns kOk for a missing child, which is why
        // nullHeader itself is tested.
        return fail();
    }
    if (ReadOptionalChild(buffer, body, range, FourCC("hdlr"), handler, new (std::nothrow) HandlerReferenceAtom) != kOk)
        return fail();
    if (ReadOptionalChild(buffer, body, range, FourCC("dinf"), information,
                          new (std::nothrow) DataInformationAtom) != kOk)
        return fail();
    if (ReadOptionalChild(buffer, body, range, FourCC("stbl"), table,
                          new (std::nothrow) SampleTableAtom(mediaKind)) != kOk)
        return fail();
    SkipToEnd(buffer, start);
    return kOk;
}

// Exactly one of the two media headers is counted, chosen by the same test as in Write.
uint64_t BaseMediaInformationAtom::Size() const {
    return HeaderLength() + (nullHeader ? nullHeader->Size() : header.Size()) + (handler ? handler->Size() : 0) +
           (information ? information->Size() : 0) + (table ? table->Size() : 0);
}

int BaseMediaInformationAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != kOk) return kNoRoom;
    // The 'gmhd' member always exists, so nullHeader decides which header goes out; writing both
    // would give the atom two media headers.
    if ((nullHeader ? nullHeader->Write(buffer) : header.Write(buffer)) != kOk) return kNoRoom;
    if (handler && handler->Write(buffer) != kOk) return kNoRoom;
    if (information && information->Write(buffer) != kOk) return kNoRoom;
    if (table && table->Write(buffer) != kOk) return kNoRoom;
    return kOk;
}

void BaseMediaInformationAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "BaseMediaInformationAtom");
    MediaInformationAtom::Dump(out, indent + 1);
    if (nullHeader)
        nullHeader->Dump(out, indent + 1);
    else
        header.Dump(out, indent + 1);
    if (handler) handler->Dump(out, indent + 1);
    if (information) information->Dump(out, indent + 1);
    if (table) table->Dump(out, indent + 1);
    out.End(indent, "BaseMediaInformationAtom");
}

// The length of the reel buffer travels with its pointer, so the caller has to pass the real
// capacity.
int BaseMediaInformationAtom::GetTimeCodeCalculationInformation(uint32_t* timeScale, uint32_t* frameDuration,
                                                                uint8_t* fps, char* reel, uint32_t reelLength) const {
    QB_TABLE_OR_ABSENT;
    return table->GetTimeCodeCalculationInformation(timeScale, frameDuration, fps, reel, reelLength);
}

int BaseMediaInformationAtom::GetTimeCodeRetrievalInformation(uint64_t* a, uint32_t* b, uint64_t* c,
                                                              uint32_t* d) const {
    QB_TABLE_OR_ABSENT;
    return table->GetTimeCodeRetrievalInformation(a, b, c, d);
}

// Builds the time-code variant in one go: the three children, the 'tmcd' entry in the header, the
// data reference, the handler and finally the sample table. An atom that already has one of the
// three children is refused with kEmpty and not changed.
int BaseMediaInformationAtom::PrepareForTimeCode(uint32_t timeScale, uint32_t frameDuration, uint8_t numberOfFrames) {
    if (table || information || handler) return kEmpty;
    auto* dinf = new (std::nothrow) DataInformationAtom;
    auto* hdlr = new (std::nothrow) HandlerReferenceAtom;
    auto* stbl = new (std::nothrow) SampleTableAtom(FourCC("tmcd"));
    // The members are still untouched here, so the cleanup concerns just these local pointers.
    if (!dinf || !hdlr || !stbl) {
        delete dinf;
        delete hdlr;
        delete stbl;
        return kNoMemory;
    }
    information.reset(dinf);
    handler.reset(hdlr);
    table.reset(stbl);
    // Releases the three children and passes the code through, so each failing step below can
    // leave with a single return. The children must not be used after it has run.
    auto drop = [&](int code) {
        information.reset();
        handler.reset();
        table.reset();
        return code;
    };
    // This fails with kRefused if the header already holds a time-code child, for instance one
    // that was read from a file.
    int r = header.PrepareForTimeCode();
    if (r != kOk) return drop(r);
    r = information->dataReference.SetDataReference(DataReferenceAtom::kAlis, nullptr, 0);
    if (r != kOk) return drop(r);
    // The types are set without a presence flag, because here the handler pointer itself tells
    // whether there is a handler.
    handler->componentType = FourCC("dhlr");
    handler->componentSubtype = FourCC("alis");
    r = table->PrepareForTimeCode(timeScale, frameDuration, numberOfFrames);
    if (r != kOk) return drop(r);
    return kOk;
}

}  // namespace QuorbeamQuickTime64Atom
