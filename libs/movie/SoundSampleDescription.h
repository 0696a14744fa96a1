#pragma once
// The sound sample description: version 0, version 1 and version 2 layouts, the 'wave' atom
// with 'frma' and 'enda', and every other atom of the entry kept as read.

#include "libs/movie/SampleDescriptionQB.h"

namespace QuorbeamQuickTime64Atom {

class SoundSampleDescription : public SampleDescriptionQB {
public:
    enum SupportedCodecFormats : uint32_t {
        kTwos = FourCC("twos"),
        kSowt = FourCC("sowt"),
        kIn24 = FourCC("in24"),
        kLpcm = FourCC("lpcm"),
        kFl32 = FourCC("fl32"),
    };
    enum Endian : uint16_t { kLittleEndian = 1, kBigEndian = 2 };

    class WaveAtom : public QuickTimeAtom {
    public:
        class FormatAtom : public QuickTimeAtom {
        public:
            FormatAtom() : QuickTimeAtom(FourCC("frma")) {}
            int Read(FileBuffer& buffer) override;
            int Write(FileBuffer& buffer) override;
            uint64_t Size() const override { return HeaderLength() + 4; }
            void Dump(DumpSink& out, unsigned indent) const override;
            uint32_t dataFormat = FourCC("twos");
        };
        class EndianAtom : public QuickTimeAtom {
        public:
            EndianAtom() : QuickTimeAtom(FourCC("enda")) {}
            int Read(FileBuffer& buffer) override;
            int Write(FileBuffer& buffer) override;
            uint64_t Size() const override { return HeaderLength() + 2; }
            void Dump(DumpSink& out, unsigned indent) const override;
            uint16_t endian = 1;
        };
        WaveAtom() : QuickTimeAtom(FourCC("wave")) {}
        int Read(FileBuffer& buffer) override;
        int Write(FileBuffer& buffer) override;
        uint64_t Size() const override { return HeaderLength() + format.Size() + endian.Size(); }
        void Dump(DumpSink& out, unsigned indent) const override;
        FormatAtom format;
        EndianAtom endian;
    };

    SoundSampleDescription() = default;
    SoundSampleDescription(const SoundSampleDescription&) = default;
    SampleDescriptionQB* Clone() const override { return new SoundSampleDescription(*this); }

    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override;
    void Dump(DumpSink& out, unsigned indent) const override;

    int PrepareForAudio(uint16_t numChannels, uint32_t bytesPerSample, uint16_t bitsPerSample, uint32_t sampleRate,
                        SupportedCodecFormats format, Endian endian);
    int GetAudioEndian(uint16_t* endian) const;

    // The values the audio queries give, from whichever layout the entry has.
    // An 'mp4a' entry's own count is a template value: its 'esds' gives the real one.
    uint32_t Channels() const;
    double SampleRateReal() const { return version == 2 ? v2SampleRate : Fixed16(sampleRate); }
    uint16_t BitsPerSample() const;
    // Bytes of one audio frame (all channels); 0 when the layout does not say.
    uint32_t FrameSize() const;
    uint32_t BytesPerSample() const;

    uint16_t version = 1;
    uint16_t revisionLevel = 0;
    uint32_t vendor = 0;
    uint16_t numberOfChannels = 2;
    uint16_t sampleSize = 16;
    uint16_t compressionID = 0;
    uint16_t packetSize = 0;
    uint32_t sampleRate = 0;
    uint32_t samplesPerPacket = 1;
    uint32_t bytesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t bytesPerSample = 2;
    // Version 2 fields.
    uint32_t v2StructSize = 72;
    double v2SampleRate = 0;
    uint32_t v2Channels = 0;
    uint32_t v2Always7F000000 = 0x7F000000;
    uint32_t v2BitsPerChannel = 0;
    uint32_t v2FormatFlags = 0;
    uint32_t v2BytesPerPacket = 0;
    uint32_t v2FramesPerPacket = 0;

    CopyPtr<WaveAtom> wave;
    UnparsedAtomMap kept;

private:
    uint64_t FixedSize() const { return version == 0 ? 36 : (version == 2 ? 72 : 52); }
};

}  // namespace QuorbeamQuickTime64Atom
