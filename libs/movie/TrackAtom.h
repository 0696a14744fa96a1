/*
 * Models a movie track as a tree of atoms that can be read, written, measured and dumped. The
 * track holds its header and media by value, while the edit and track-reference atoms sit behind
 * pointers that may be empty. Sizes are computed from the current fields and lists, with the
 * version choosing between narrow and wide time fields, so a change of version or list length
 * shows in the next Size call.
 */
#pragma once
// 'trak' with its track header 'tkhd', the edit atom 'edts' with its list 'elst' and the
// track references 'tref'.

#include "libs/movie/MediaAtom.h"

namespace QuorbeamQuickTime64Atom {

class TrackHeaderAtom : public QuickTimeAtomStandardToModificationTime {
public:
    explicit TrackHeaderAtom(uint32_t trackID = 0);
    // Version 1 carries 64-bit times and duration.
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    // The 8 covers trackID and reserved1, and TimeWidth covers the duration. The 60 is the rest: 8
    // bytes of reserved2, 8 for layer to reserved3, 36 for the matrix and 8 for width and height.
    uint64_t Size() const override { return QuickTimeAtomStandardToModificationTime::Size() + 8 + TimeWidth() + 60; }
    void Dump(DumpSink& out, unsigned indent) const override;
    int PrepareForVideo(float width, float height);
    int SetTimeCodeSpatials(float width, float height, float verticalOffset);

    uint32_t trackID;
    uint8_t reserved1[4] = {};
    uint64_t duration = 0;
    uint8_t reserved2[8] = {};
    uint16_t layer = 0;
    uint16_t alternateGroup = 0;
    uint16_t volume = 256;
    uint8_t reserved3[2] = {};
    // Identity matrix: the first two nonzero values are 1.0 in 16.16 fixed point, the last is 1.0
    // in 2.30.
    uint32_t matrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    uint32_t trackWidth = 0;
    uint32_t trackHeight = 0;
};

class EditListAtom : public QuickTimeAtomStandardToFlags {
public:
    struct EditListTableEntry {
        uint64_t trackDuration = 0;
        // Signed because the format uses -1 to mark an empty edit.
        int64_t mediaTime = 0;
        uint32_t mediaRate = 0x00010000;
        // Size of a version 0 entry, 4 + 4 + 4. The list's own Size goes through EntryBytes, which
        // looks at the version.
        static constexpr uint64_t Size() { return 12; }
    };
    EditListAtom() : QuickTimeAtomStandardToFlags(FourCC("elst")) {}
    // Version 1 entries hold a 64-bit duration and media time (20 bytes).
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    // The 8 is version and flags plus the entry count. With an 8-byte header, one entry gives 28
    // bytes in version 0 and 36 in version 1. The vector decides the length here, not
    // numberOfEntries.
    uint64_t Size() const override { return HeaderLength() + 8 + EntryBytes() * entries.size(); }
    void Dump(DumpSink& out, unsigned indent) const override;
    int SetEditListTableEntryValues(uint32_t trackDuration, int mediaTime, float mediaRate);

    uint32_t numberOfEntries = 0;
    std::vector<EditListTableEntry> entries;

private:
    uint64_t EntryBytes() const { return version == 1 ? 20 : 12; }
};

class EditAtom : public QuickTimeAtom {
public:
    EditAtom() : QuickTimeAtom(FourCC("edts")) {}
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override { return HeaderLength() + (editList ? editList->Size() : 0); }
    void Dump(DumpSink& out, unsigned indent) const override;
    int SetDuration(uint32_t duration);
    CopyPtr<EditListAtom> editList;
};

class TrackReferenceAtom : public QuickTimeAtom {
public:
    // The atom's own type code is the kind of reference. Its payload is a bare list of 4-byte
    // track IDs without a count, so the number of IDs follows from the atom size.
    class TrackReferenceTypeAtom : public QuickTimeAtom {
    public:
        explicit TrackReferenceTypeAtom(uint32_t type = 0) : QuickTimeAtom(type) {}
        int Read(FileBuffer& buffer) override;
        int Write(FileBuffer& buffer) override;
        uint64_t Size() const override { return HeaderLength() + 4 * trackIDs.size(); }
        void Dump(DumpSink& out, unsigned indent) const override;
        std::vector<uint32_t> trackIDs;
    };
    TrackReferenceAtom() : QuickTimeAtom(FourCC("tref")) {}
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override;
    void Dump(DumpSink& out, unsigned indent) const override;
    int SetReferenceInfo(uint32_t type, uint32_t trackID);
    int GetReferenceInfo(uint32_t index, uint32_t* type, uint32_t* trackID) const;
    std::vector<TrackReferenceTypeAtom> references;
};

class TrackAtom : public QuickTimeAtom {
public:
    explicit TrackAtom(uint32_t trackID = 0) : QuickTimeAtom(FourCC("trak")), trackHeader(trackID) {}
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override;
    void Dump(DumpSink& out, unsigned indent) const override;

    uint32_t Kind() const { return media.Kind(); }
    // Borrowed pointer: media keeps ownership, and the result is null when media holds no
    // information atom.
    MediaInformationAtom* Information() const { return media.information.get(); }
    int GetVideoFrameRate(uint32_t* frameDuration, uint32_t* timeScale) const;
    int PrepareForVideo(uint32_t width, uint32_t height, uint32_t hSpacing, uint32_t vSpacing, uint16_t depth,
                        uint32_t dataFormat, uint32_t vendor, uint16_t version, const char* compressorName);
    int PrepareForTimeCode(uint32_t timeScale, uint32_t frameDuration, uint8_t numberOfFrames, float width,
                           float height, float verticalOffset);
    int SetReferenceInfo(uint32_t type, uint32_t trackID);
    int FinalizeAudio(uint32_t movieTimeScale);
    // Frame-rate and time-code finalisation (TimeCodeFinalization.cpp).
    int SetVideoFrameRate(uint32_t frameDuration, uint32_t timeScale);
    int FinalizeTimeCode(uint32_t timeScale, uint32_t duration);

    TrackHeaderAtom trackHeader;
    MediaAtom media;
    CopyPtr<EditAtom> edit;
    CopyPtr<TrackReferenceAtom> trackReference;
};

}  // namespace QuorbeamQuickTime64Atom
