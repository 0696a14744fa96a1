#pragma once
// 'udta' with the camera maker's atoms 'FIRM', 'CAME', 'SETT', 'Lens', 'LENS' and 'FOV\0';
// every other child is kept as read, one per type.

#include "libs/movie/QuickTimeAtom.h"

namespace QuorbeamQuickTime64Atom {

// One camera atom: the header followed directly by its payload. A table row per kind gives
// its type, its dump and how its payload is held.
class ZorviCameraAtom : public QuickTimeAtom {
public:
    enum Kind { kFirmware, kCameraID, kSettings, kLens, kLENS, kFOV, kKindCount };
    static uint32_t TypeOf(Kind kind);
    static int KindOf(uint32_t type);  // -1 for other types

    explicit ZorviCameraAtom(Kind kind);
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override;
    void Dump(DumpSink& out, unsigned indent) const override;

    // The payload bytes that Write writes ('FIRM': the text up to its first zero byte).
    uint64_t WrittenPayload() const;
    // 'FIRM': the text, null without payload.
    const char* Text() const { return hasPayload ? reinterpret_cast<const char*>(bytes.data()) : nullptr; }

    Kind kind;
    bool hasPayload = false;
    std::vector<uint8_t> bytes;   // the payload ('FIRM': plus one zero byte)
    std::vector<uint32_t> words;  // 'SETT': the payload as host-order words
    uint32_t count = 0;           // payload bytes (all but 'FIRM')
};

class ZorviFirmwareAtom : public ZorviCameraAtom {
public:
    ZorviFirmwareAtom() : ZorviCameraAtom(kFirmware) {}
};
class ZorviCameraIDAtom : public ZorviCameraAtom {
public:
    ZorviCameraIDAtom() : ZorviCameraAtom(kCameraID) {}
};
class ZorviCameraSettingsAtom : public ZorviCameraAtom {
public:
    ZorviCameraSettingsAtom() : ZorviCameraAtom(kSettings) {}
};
class ZorviCameraLensAtom : public ZorviCameraAtom {
public:
    ZorviCameraLensAtom() : ZorviCameraAtom(kLens) {}
};
class ZorviCameraLENSAtom : public ZorviCameraAtom {
public:
    ZorviCameraLENSAtom() : ZorviCameraAtom(kLENS) {}
};
class ZorviCameraFOVAtom : public ZorviCameraAtom {
public:
    ZorviCameraFOVAtom() : ZorviCameraAtom(kFOV) {}
};

class UserDataAtom : public QuickTimeAtom {
public:
    UserDataAtom() : QuickTimeAtom(FourCC("udta")) {}
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override;
    void Dump(DumpSink& out, unsigned indent) const override;
    uint64_t GetDiskSizeOfUnparsedAtoms() const { return DiskSizeOfUnparsedAtoms(unparsed); }

    int GetCameraID(unsigned char** data, unsigned int* count) const;
    int GetCameraSettings(unsigned int** words, unsigned int* count) const;
    int GetCameraLens(unsigned char** data, unsigned int* count) const;
    int GetCameraFOV(unsigned char** data, unsigned int* count) const;
    const char* GetFirmwareVersion() const;
    const ZorviCameraAtom* Camera(ZorviCameraAtom::Kind kind) const { return camera[kind].get(); }

    UnparsedAtomMap unparsed;
    CopyPtr<ZorviCameraAtom> camera[ZorviCameraAtom::kKindCount];

private:
    int GetBytes(ZorviCameraAtom::Kind kind, unsigned char** data, unsigned int* count) const;
};

}  // namespace QuorbeamQuickTime64Atom
