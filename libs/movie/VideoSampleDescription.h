#pragma once
// The video sample description with its extension atoms 'pasp', 'gama', 'colr', 'fiel',
// 'clap' and every other atom kept as read.

#include "libs/movie/SampleDescriptionQB.h"

namespace QuorbeamQuickTime64Atom {

class AVCCAtom : public QuickTimeAtom {
public:
    AVCCAtom() : QuickTimeAtom(FourCC("avcC")) {}
    int Read(FileBuffer& buffer) override;
    void Dump(DumpSink& out, unsigned indent) const override;
};

class VideoSampleDescription : public SampleDescriptionQB {
public:
    enum Slot { kPasp, kGama, kColr, kFiel, kClap, kSlotCount };

    // The extension atoms 'pasp', 'gama', 'colr', 'fiel' and 'clap': fixed records of 8-,
    // 16- and 32-bit fields, each described by one row of a table (type, class name, field
    // widths, defaults, dump lines).
    class ExtensionAtom : public QuickTimeAtom {
    public:
        explicit ExtensionAtom(Slot slot);
        int Read(FileBuffer& buffer) override;
        int Write(FileBuffer& buffer) override;
        uint64_t Size() const override;
        void Dump(DumpSink& out, unsigned indent) const override;
        // The payload size this class reads and writes.
        uint64_t PayloadSize() const;

        Slot slot;
        uint32_t values[8] = {};
    };

    VideoSampleDescription();
    VideoSampleDescription(const VideoSampleDescription& other);
    ~VideoSampleDescription() override;
    SampleDescriptionQB* Clone() const override { return new VideoSampleDescription(*this); }

    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override;
    void Dump(DumpSink& out, unsigned indent) const override;

    int PrepareForVideo(uint32_t width, uint32_t height, uint32_t hSpacing, uint32_t vSpacing, uint16_t depth,
                        uint32_t dataFormat, uint32_t vendor, uint16_t version, const char* compressorName);
    int GetPixelAspectRatio(uint32_t* horizontal, uint32_t* vertical) const;
    int GetColorMatrix(uint16_t* primaries, uint16_t* transferFunction, uint16_t* matrix) const;
    int GetVideoSampleDescriptionExtension(uint32_t extensionType, uint8_t* buffer, uint64_t bufferSize,
                                           uint64_t* extensionSize) const;
    uint64_t GetDiskSizeOfUnparsedAtoms() const { return DiskSizeOfUnparsedAtoms(kept); }
    ExtensionAtom* Extension(Slot slot) const { return extensions[slot].get(); }

    uint16_t version = 1;
    uint16_t revisionLevel = 0;
    uint32_t vendor = FourCC("quor");
    uint32_t temporalQuality = 0;
    uint32_t spatialQuality = 1023;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t horizontalResolution = 0x00480000;
    uint32_t verticalResolution = 0x00480000;
    uint32_t dataSize = 0;
    uint16_t frameCount = 1;
    uint8_t compressorName[32] = {};
    uint16_t depth = 24;
    int16_t colorTableID = -1;
    uint32_t terminator = 0;

    CopyPtr<ExtensionAtom> extensions[kSlotCount];
    CopyPtr<AVCCAtom> avcc;
    UnparsedAtomMap kept;

};

}  // namespace QuorbeamQuickTime64Atom
