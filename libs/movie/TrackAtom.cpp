/*
 * Reads, writes, prints and fills in a movie track: its header, edit list, references to other
 * tracks, and the media they surround. A parent atom reads its own header, looks for its children
 * inside the range left, and passes the work down; a failed read puts the cursor back at the
 * atom's start. Edit and reference atoms are optional and are made on first use. A writer first
 * prepares a track for video or time code and sets durations at the end, when the sample count is
 * known.
 */
#include "libs/movie/TrackAtom.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace QuorbeamQuickTime64Atom {

// ---- 'tkhd'

TrackHeaderAtom::TrackHeaderAtom(uint32_t id) : QuickTimeAtomStandardToModificationTime(FourCC("tkhd")), trackID(id) {
    SetFlags(15);
}

int TrackHeaderAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    bool ok = QuickTimeAtomStandardToModificationTime::Read(buffer, FourCC("tkhd")) == kOk && Fits(buffer, start) &&
              buffer.ReadUInt32BE(trackID) && buffer.ReadBytes(reserved1, 4) && ReadTimeValue(buffer, duration) &&
              buffer.ReadBytes(reserved2, 8) && buffer.ReadUInt16BE(layer) && buffer.ReadUInt16BE(alternateGroup) &&
              buffer.ReadUInt16BE(volume) && buffer.ReadBytes(reserved3, 2);
    for (auto& m : matrix) ok = ok && buffer.ReadUInt32BE(m);
    // The last test refuses an atom whose stated size is smaller than its fields: the reads would
    // have run on into the bytes of the next atom.
    ok = ok && buffer.ReadUInt32BE(trackWidth) && buffer.ReadUInt32BE(trackHeight) &&
         buffer.Cursor() - start <= static_cast<int64_t>(size);
    if (!ok) {
        buffer.SetCursor(start);
        return kShortData;
    }
    SkipToEnd(buffer, start);
    return kOk;
}

int TrackHeaderAtom::Write(FileBuffer& buffer) {
    bool ok = QuickTimeAtomStandardToModificationTime::Write(buffer) == kOk && buffer.WriteUInt32BE(trackID) &&
              buffer.WriteBytes(reserved1, 4) && WriteTimeValue(buffer, duration) && buffer.WriteBytes(reserved2, 8) &&
              buffer.WriteUInt16BE(layer) && buffer.WriteUInt16BE(alternateGroup) && buffer.WriteUInt16BE(volume) &&
              buffer.WriteBytes(reserved3, 2);
    for (auto m : matrix) ok = ok && buffer.WriteUInt32BE(m);
    ok = ok && buffer.WriteUInt32BE(trackWidth) && buffer.WriteUInt32BE(trackHeight);
    return ok ? kOk : kNoRoom;
}

namespace {

// Positions 2, 5 and 8 use the other fixed-point format, so 1.0 is 0x40000000 there and 0x00010000
// in the remaining six.
void DumpMatrix(DumpSink& out, unsigned indent, const uint32_t* m) {
    // a, b, c, d, x, y in 16.16; u, v, w in 2.30.
    out.Line(indent, "Matrix: %f %f %f %f %f %f %f %f %f", Fixed16(m[0]), Fixed16(m[1]), Fixed30(m[2]), Fixed16(m[3]),
             Fixed16(m[4]), Fixed30(m[5]), Fixed16(m[6]), Fixed16(m[7]), Fixed30(m[8]));
}

}  // namespace

void TrackHeaderAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "TrackHeaderAtom");
    const unsigned n = indent + 1;
    DumpTimes(out, n);
    uint32_t r1 = 0;
    uint64_t r2 = 0;
    for (auto b : reserved1) r1 = (r1 << 8) | b;
    for (auto b : reserved2) r2 = (r2 << 8) | b;
    out.Line(n, "TrackID: %u", trackID);
    out.Line(n, "Reserved1: %u", r1);
    out.Line(n, "Duration: %llu", static_cast<unsigned long long>(duration));
    out.Line(n, "Reserved2: %llu", static_cast<unsigned long long>(r2));
    out.Line(n, "Layer: %d", static_cast<int16_t>(layer));
    out.Line(n, "AlternateGroup: %u", alternateGroup);
    out.Line(n, "Volume: %u", volume);
    out.Line(n, "Reserved3: %u", (unsigned(reserved3[0]) << 8) | reserved3[1]);
    DumpMatrix(out, n, matrix);
    out.Line(n, "Width: %f", Fixed16(trackWidth));
    out.Line(n, "Height: %f", Fixed16(trackHeight));
    out.End(indent, "TrackHeaderAtom");
}

int TrackHeaderAtom::PrepareForVideo(float width, float height) {
    // Written as !(x > 0) so that NaN is refused along with zero and negative sizes; the header is
    // untouched in that case.
    if (!(width > 0) || !(height > 0)) return kBadArgument;
    trackWidth = ToFixed16(width);
    trackHeight = ToFixed16(height);
    // A picture track carries no sound, so its volume is 0.
    volume = 0;
    return kOk;
}

int TrackHeaderAtom::SetTimeCodeSpatials(float width, float height, float verticalOffset) {
    trackWidth = ToFixed16(width);
    trackHeight = ToFixed16(height);
    // Element 7 is the vertical shift in 16.16, which moves the time-code box relative to the
    // picture: 1080 is stored as 70,778,880.
    matrix[7] = ToFixed16(verticalOffset);
    return kOk;
}

// ---- 'elst'

int EditListAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    // The count is tested against the atom's size before it sizes the table, so a damaged count
    // fails here instead of asking for a huge allocation. The loop below relies on this test too,
    // as it ignores the results of its reads. An entry takes 20 bytes in version 1 and 12
    // otherwise.
    if (QuickTimeAtomStandardToFlags::Read(buffer, FourCC("elst")) != kOk || !buffer.ReadUInt32BE(numberOfEntries) ||
        !HoldsEntries(buffer, start, numberOfEntries, EntryBytes()))
        return fail();
    entries.assign(numberOfEntries, {});
    for (auto& e : entries) {
        if (version == 1) {
            uint64_t t = 0;
            buffer.ReadUInt64BE(e.trackDuration);
            buffer.ReadUInt64BE(t);
            e.mediaTime = static_cast<int64_t>(t);
        } else {
            uint32_t d = 0, t = 0;
            buffer.ReadUInt32BE(d);
            buffer.ReadUInt32BE(t);
            e.trackDuration = d;
            // The cast to int32_t keeps the sign when widening: 0xFFFFFFFF becomes -1, QuickTime's
            // mark for an empty edit, not 4,294,967,295.
            e.mediaTime = static_cast<int32_t>(t);
        }
        buffer.ReadUInt32BE(e.mediaRate);
    }
    SkipToEnd(buffer, start);
    return kOk;
}

int EditListAtom::Write(FileBuffer& buffer) {
    // A count that differs from the table would not describe the entries after it, so it is
    // refused before a byte goes out.
    if (numberOfEntries != entries.size()) return kNoRoom;
    if (QuickTimeAtomStandardToFlags::Write(buffer) != kOk || !buffer.WriteUInt32BE(numberOfEntries)) return kNoRoom;
    for (const auto& e : entries) {
        // Outside version 1 only the low 32 bits are written; a media time of -1 goes out as
        // 0xFFFFFFFF and is read back as -1.
        bool ok = version == 1 ? buffer.WriteUInt64BE(e.trackDuration) &&
                                     buffer.WriteUInt64BE(static_cast<uint64_t>(e.mediaTime))
                               : buffer.WriteUInt32BE(static_cast<uint32_t>(e.trackDuration)) &&
                                     buffer.WriteUInt32BE(static_cast<uint32_t>(e.mediaTime));
        if (!ok || !buffer.WriteUInt32BE(e.mediaRate)) return kNoRoom;
    }
    return kOk;
}

void EditListAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "EditListAtom");
    DumpFullHeader(out, indent + 1);
    out.Line(indent + 1, "NumberOfEntries In Edit List Table: %u", numberOfEntries);
    out.Line(indent + 1, "Edit List Table: (TrackDuration, MediaTime, MediaRate) ");
    for (size_t i = 0; i < entries.size(); ++i) {
        // Three entries share a line: the prefix opens it and the newline follows the third or the
        // last, so five entries print as three and two.
        if (i % 3 == 0) out.Prefix(indent + 2);
        out.Text("%llu, %lld, %f  ", static_cast<unsigned long long>(entries[i].trackDuration),
                 static_cast<long long>(entries[i].mediaTime), Fixed16(entries[i].mediaRate));
        if (i % 3 == 2 || i + 1 == entries.size()) out.Raw("\n", 1);
    }
    out.End(indent, "EditListAtom");
}

int EditListAtom::SetEditListTableEntryValues(uint32_t trackDuration, int mediaTime, float mediaRate) {
    // A second call is refused rather than replacing the entry, so the duration has to be final
    // when it comes here.
    if (!entries.empty()) return kRefused;
    EditListTableEntry e;
    e.trackDuration = trackDuration;
    e.mediaTime = mediaTime;
    e.mediaRate = ToFixed16(mediaRate);
    entries.push_back(e);
    ++numberOfEntries;
    return kOk;
}

// ---- 'edts'

int EditAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    if (QuickTimeAtom::Read(buffer, FourCC("edts")) != kOk || !Fits(buffer, start)) return fail();
    const int64_t body = buffer.Cursor();
    // Bytes left for children after the header: an 'edts' of 36 bytes with an 8-byte header leaves
    // 28, just enough for a version 0 'elst' with one entry.
    const uint64_t range = size - static_cast<uint64_t>(body - start);
    if (ReadOptionalChild(buffer, body, range, FourCC("elst"), editList, new (std::nothrow) EditListAtom) != kOk)
        return fail();
    SkipToEnd(buffer, start);
    return kOk;
}

int EditAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != kOk) return kNoRoom;
    if (editList && editList->Write(buffer) != kOk) return kNoRoom;
    return kOk;
}

void EditAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "EditAtom");
    DumpHeader(out, indent + 1);
    if (editList) editList->Dump(out, indent + 1);
    out.End(indent, "EditAtom");
}

int EditAtom::SetDuration(uint32_t duration) {
    if (!editList) {
        auto* list = new (std::nothrow) EditListAtom;
        if (!list) return kNoMemory;
        editList.reset(list);
    }
    // Media time 0 and rate 1.0 play the media from its start at normal speed. A list that already
    // has an entry passes kRefused back.
    return editList->SetEditListTableEntryValues(duration, 0, 1.0f);
}

// ---- 'tref'

int TrackReferenceAtom::TrackReferenceTypeAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    // No type is demanded here, since the type is itself the kind of reference and
    // SetReferenceInfo looks entries up by it.
    if (QuickTimeAtom::Read(buffer) != kOk || !Fits(buffer, start)) {
        buffer.SetCursor(start);
        return kShortData;
    }
    trackIDs.clear();
    const int64_t end = start + static_cast<int64_t>(size);
    // Takes whole IDs only. An atom of 18 bytes with an 8-byte header has 10 left, giving two IDs,
    // and the cursor then steps over the odd two bytes.
    while (end - buffer.Cursor() >= 4) {
        uint32_t id = 0;
        buffer.ReadUInt32BE(id);
        trackIDs.push_back(id);
    }
    buffer.SetCursor(end);
    return kOk;
}

int TrackReferenceAtom::TrackReferenceTypeAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != kOk) return kNoRoom;
    for (uint32_t id : trackIDs)
        if (!buffer.WriteUInt32BE(id)) return kNoRoom;
    return kOk;
}

void TrackReferenceAtom::TrackReferenceTypeAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "TrackReferenceTypeAtom");
    DumpHeader(out, indent + 1);
    for (uint32_t id : trackIDs) out.Line(indent + 1, "TrackID: %u", id);
    out.End(indent, "TrackReferenceTypeAtom");
}

int TrackReferenceAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    if (QuickTimeAtom::Read(buffer, FourCC("tref")) != kOk || !Fits(buffer, start)) return fail();
    references.clear();
    const int64_t end = start + static_cast<int64_t>(size);
    while (buffer.Cursor() < end) {
        // Every child must lie inside 'tref' and be at least a header: the loop always advances.
        if (PeekChild(buffer, end, nullptr, nullptr) != kOk) return fail();
        TrackReferenceTypeAtom child;
        if (child.Read(buffer) != kOk) return fail();
        references.push_back(std::move(child));
    }
    SkipToEnd(buffer, start);
    return kOk;
}

uint64_t TrackReferenceAtom::Size() const {
    uint64_t n = HeaderLength();
    for (const auto& r : references) n += r.Size();
    return n;
}

int TrackReferenceAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != kOk) return kNoRoom;
    for (auto& r : references)
        if (r.Write(buffer) != kOk) return kNoRoom;
    return kOk;
}

void TrackReferenceAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "TrackReferenceAtom");
    DumpHeader(out, indent + 1);
    for (const auto& r : references) r.Dump(out, indent + 1);
    out.End(indent, "TrackReferenceAtom");
}

int TrackReferenceAtom::SetReferenceInfo(uint32_t referenceType, uint32_t trackID) {
    // References of one type share a single child atom, so a second track of a known type only
    // adds an ID. The same ID given twice is stored twice.
    for (auto& r : references) {
        if (r.type == referenceType) {
            r.trackIDs.push_back(trackID);
            return kOk;
        }
    }
    references.emplace_back(referenceType);
    references.back().trackIDs.push_back(trackID);
    return kOk;
}

int TrackReferenceAtom::GetReferenceInfo(uint32_t index, uint32_t* referenceType, uint32_t* trackID) const {
    if (!referenceType || !trackID) return kBadArgument;
    // The index runs on across the child atoms. With two IDs in the first and one in the second,
    // index 2 fails the first test, drops to 0 and picks the second atom's ID. Past the last one
    // the outputs are zeroed and kBadArgument is returned.
    uint64_t i = index;
    for (const auto& r : references) {
        if (i < r.trackIDs.size()) {
            *referenceType = r.type;
            *trackID = r.trackIDs[i];
            return kOk;
        }
        i -= r.trackIDs.size();
    }
    *referenceType = 0;
    *trackID = 0;
    return kBadArgument;
}

// ---- 'trak'

int TrackAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.Cursor();
    auto fail = [&] {
        buffer.SetCursor(start);
        return kShortData;
    };
    if (QuickTimeAtom::Read(buffer, FourCC("trak")) != kOk || !Fits(buffer, start)) return fail();
    const int64_t body = buffer.Cursor();
    const uint64_t range = size - static_cast<uint64_t>(body - start);
    // Each search covers the whole body, so the children may come in any order. The header and
    // media are required: without either the track fails.
    if (FindChild(buffer, body, range, FourCC("tkhd")) != kOk || trackHeader.Read(buffer) != kOk) return fail();
    if (FindChild(buffer, body, range, FourCC("mdia")) != kOk || media.Read(buffer) != kOk) return fail();
    // Edits and references may be absent; Size, Write and Dump test the pointers for that.
    if (ReadOptionalChild(buffer, body, range, FourCC("edts"), edit, new (std::nothrow) EditAtom) != kOk ||
        ReadOptionalChild(buffer, body, range, FourCC("tref"), trackReference, new (std::nothrow) TrackReferenceAtom) !=
            kOk)
        return fail();
    SkipToEnd(buffer, start);
    return kOk;
}

uint64_t TrackAtom::Size() const {
    return HeaderLength() + trackHeader.Size() + media.Size() + (edit ? edit->Size() : 0) +
           (trackReference ? trackReference->Size() : 0);
}

int TrackAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != kOk || trackHeader.Write(buffer) != kOk || media.Write(buffer) != kOk)
        return kNoRoom;
    if (edit && edit->Write(buffer) != kOk) return kNoRoom;
    if (trackReference && trackReference->Write(buffer) != kOk) return kNoRoom;
    return kOk;
}

void TrackAtom::Dump(DumpSink& out, unsigned indent) const {
    out.Begin(indent, "TrackAtom");
    DumpHeader(out, indent + 1);
    trackHeader.Dump(out, indent + 1);
    media.Dump(out, indent + 1);
    if (edit) edit->Dump(out, indent + 1);
    if (trackReference) trackReference->Dump(out, indent + 1);
    out.End(indent, "TrackAtom");
}

int TrackAtom::GetVideoFrameRate(uint32_t* frameDuration, uint32_t* timeScale) const {
    const MediaInformationAtom* info = Information();
    if (!info) return kAbsent;
    uint32_t samples = 0;
    int r = info->GetNumberOfSamples(&samples);
    if (r != kOk) return r;
    // Tested before the division; a track without samples has no frame rate.
    if (samples == 0) return kAbsent;
    // An average in whole ticks: a duration of 240,240 over 240 samples gives 1001. Any remainder
    // is dropped, so frames of uneven length come out rounded down.
    const uint64_t duration = media.mediaHeader.duration / samples;
    if (frameDuration) *frameDuration = static_cast<uint32_t>(duration > UINT32_MAX ? UINT32_MAX : duration);
    if (timeScale) *timeScale = media.mediaHeader.timeScale;
    return kOk;
}

int TrackAtom::PrepareForVideo(uint32_t width, uint32_t height, uint32_t hSpacing, uint32_t vSpacing, uint16_t depth,
                               uint32_t dataFormat, uint32_t vendor, uint16_t version, const char* compressorName) {
    // The display width divides by the vertical spacing: a spacing of 0 describes nothing.
    if (vSpacing == 0 || hSpacing == 0) return kBadArgument;
    int r = media.PrepareForVideo(width, height, hSpacing, vSpacing, depth, dataFormat, vendor, version,
                                  compressorName);
    if (r != kOk) return r;
    // Display width for the header, worked out in 64 bits and rounded down: 1440 stored pixels
    // with spacing 4 by 3 show as 1920. The height stays as stored.
    const uint64_t displayWidth = uint64_t(width) * hSpacing / vSpacing;
    return trackHeader.PrepareForVideo(static_cast<float>(displayWidth), static_cast<float>(height));
}

int TrackAtom::PrepareForTimeCode(uint32_t timeScale, uint32_t frameDuration, uint8_t numberOfFrames, float width,
                                  float height, float verticalOffset) {
    int r = media.PrepareForTimeCode(timeScale, frameDuration, numberOfFrames);
    if (r != kOk) return r;
    // 14 is the constructor's 15 without the lowest bit, which QuickTime reads as track enabled.
    trackHeader.SetFlags(14);
    trackHeader.volume = 0;
    return trackHeader.SetTimeCodeSpatials(width, height, verticalOffset);
}

int TrackAtom::SetReferenceInfo(uint32_t referenceType, uint32_t trackID) {
    if (!trackReference) {
        auto* t = new (std::nothrow) TrackReferenceAtom;
        if (!t) return kNoMemory;
        trackReference.reset(t);
    }
    return trackReference->SetReferenceInfo(referenceType, trackID);
}

int TrackAtom::FinalizeAudio(uint32_t movieTimeScale) {
    if (!media.handler) return kAbsent;
    if (media.handler->componentSubtype != FourCC("soun")) return kRefused;
    const MediaInformationAtom* info = Information();
    if (!info) return kAbsent;
    uint32_t frames = 0;
    int r = info->GetNumberOfSamples(&frames);
    if (r != kOk) return r;
    // The media duration is the sample count itself: one tick per sound sample, which takes a
    // media time scale equal to the sampling rate.
    media.mediaHeader.duration = frames;
    const uint32_t mediaScale = media.mediaHeader.timeScale;
    // A media without a time scale cannot be measured in the movie's.
    if (mediaScale == 0) return kBadArgument;
    // Rounded up, so that the edit covers the last sample when the movie's time scale cannot
    // give the sound's length exactly.
    const uint64_t duration = (uint64_t(movieTimeScale) * frames + mediaScale - 1) / mediaScale;
    // For 100,001 samples at 48,000 in a movie scale of 24,000, the exact length is 50,000.5 and
    // the result 50,001. The edit takes 32 bits, so a longer value is refused.
    if (duration > UINT32_MAX) return kBadArgument;
    trackHeader.duration = duration;
    if (!edit) {
        auto* e = new (std::nothrow) EditAtom;
        if (!e) return kNoMemory;
        edit.reset(e);
    }
    r = edit->SetDuration(static_cast<uint32_t>(trackHeader.duration));
    // The edit list takes one entry, so this succeeds once per track; on an error the edit is
    // removed and the code returned.
    if (r != kOk) edit.reset();
    return r;
}

}  // namespace QuorbeamQuickTime64Atom
