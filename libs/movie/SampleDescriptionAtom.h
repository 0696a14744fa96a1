/*
 * Declares the atom that owns a track's sample descriptions, and the time-code description with
 * its name. Entries are held through their base class, so reading, writing, sizing and dumping go
 * through virtual calls, while the getters cast the first entry to the class they need. Size() has
 * to match what Write() puts out, because enclosing sizes are computed before anything is written.
 */
#pragma once
// 'stsd': the sample descriptions of a track, read into the class its media kind calls for,
// with the time-code description and its reel-name atom.

#include "libs/movie/SampleDescriptionQB.h"
#include "libs/movie/SoundSampleDescription.h"
#include "libs/movie/VideoSampleDescription.h"

namespace QuorbeamQuickTime64Atom {

// One 'tmcd' entry: 34 fixed bytes, then an optional name atom.
class TimeCodeSampleDescription : public SampleDescriptionQB {
public:
    class NameAtom : public QuickTimeAtom {
    public:
        NameAtom() : QuickTimeAtom(FourCC("name")) {}
        // Recomputes stringLength from the text and resets languageCode instead of copying them.
        NameAtom(const NameAtom& other);
        NameAtom& operator=(const NameAtom&) = delete;
        int Read(FileBuffer& buffer) override;
        int Write(FileBuffer& buffer) override;
        // The 4 bytes are stringLength and languageCode. With an 8-byte header, a name of 4
        // characters makes 16 bytes.
        uint64_t Size() const override { return HeaderLength() + 4 + text.size(); }
        void Dump(DumpSink& out, unsigned indent) const override;
        int SetName(const char* name);  // TimeCodeFinalization.cpp

        // The length as stored in the file. It can differ from text.size() after Read, which cuts
        // the text at a zero byte.
        uint16_t stringLength = 0;
        uint16_t languageCode = 0;
        std::string text;  // empty: no text
    };

    TimeCodeSampleDescription() { dataFormat = FourCC("tmcd"); }
    TimeCodeSampleDescription(const TimeCodeSampleDescription&) = default;
    // The caller owns the copy. This plain new throws when memory runs out, unlike the nothrow
    // allocations used in Read and the PrepareFor methods.
    SampleDescriptionQB* Clone() const override { return new TimeCodeSampleDescription(*this); }
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override { return 34 + (name ? name->Size() : 0); }
    int SetName(const char* name);  // TimeCodeFinalization.cpp
    void Dump(DumpSink& out, unsigned indent) const override;

    uint32_t reserved2 = 0;
    uint32_t flags = 2;
    // Units per second; divided by frameDuration it gives the frame rate, so 30000 and 1001 make
    // about 29.97.
    uint32_t timeScale = 0;
    uint32_t frameDuration = 0;
    // Whole frames counted per second of time code, such as 30 for a rate of 29.97.
    uint8_t numberOfFrames = 0;
    uint8_t reserved3 = 0;
    CopyPtr<NameAtom> name;
};

class SampleDescriptionAtom : public QuickTimeAtomStandardToFlags {
public:
    // With the default kind of 0 an empty table can be read, but the first entry makes Read fail.
    explicit SampleDescriptionAtom(uint32_t mediaKind = 0)
        : QuickTimeAtomStandardToFlags(FourCC("stsd")), mediaKind(mediaKind) {}
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override;
    void Dump(DumpSink& out, unsigned indent) const override;
    // Leaves numberOfEntries as it was; until the two agree again, Write returns kNoRoom.
    void ClearSampleDescriptionTable() { descriptions.clear(); }
    // Time-code finalisation (TimeCodeFinalization.cpp).
    int SetTimeCodeReelName(const char* name);
    int SetDropFrameTimeCode();
    int ClearDropFrameTimeCode();

    // Getters on the first description: 2 when the table is empty, of another media kind or
    // the first entry is of another class.
    int GetFrameDimensions(uint32_t* width, uint32_t* height) const;
    int GetPixelAspectRatio(uint32_t* h, uint32_t* v) const;
    int GetColorMatrix(uint16_t* primaries, uint16_t* transfer, uint16_t* matrix) const;
    int GetVideoSampleDescriptionExtension(uint32_t type, uint8_t* buffer, uint64_t bufferSize,
                                           uint64_t* size) const;
    int GetVideoBitDepth(uint16_t* depth) const;
    int GetNumAudioChannels(uint32_t* channels) const;
    int GetAudioSampleRate(uint32_t* rate) const;
    int GetAudioSampleRateReal(double* rate) const;
    int GetAudioBytesPerSample(uint32_t* bytes) const;
    int GetAudioBitsPerSample(uint16_t* bits) const;
    int GetAudioFrameSize(uint32_t* bytes) const;
    int GetAudioEndian(uint16_t* endian) const;
    int GetTimeCodeTimeScale(uint32_t* timeScale) const;
    int GetTimeCodeFrameDuration(uint32_t* frameDuration) const;
    int GetTimeCodeNumberOfRealFramesPerSecond(uint8_t* frames) const;
    int GetTimeCodeFlags(uint32_t* flags) const;
    const char* GetTimeCodeReelName() const;
    // Still owned by the table: the pointer is void once the table is cleared or read anew.
    const SampleDescriptionQB* First() const { return descriptions.empty() ? nullptr : descriptions.front().get(); }

    int PrepareForVideo(uint32_t width, uint32_t height, uint32_t hSpacing, uint32_t vSpacing, uint16_t depth,
                        uint32_t dataFormat, uint32_t vendor, uint16_t version, const char* compressorName);
    int PrepareForAudio(uint16_t numChannels, uint32_t bytesPerSample, uint16_t bitsPerSample, uint32_t sampleRate,
                        SoundSampleDescription::SupportedCodecFormats format, SoundSampleDescription::Endian endian);
    int PrepareForTimeCode(uint32_t timeScale, uint32_t frameDuration, uint8_t numberOfFrames);

    // Must equal descriptions.size() when the atom is written; code that changes the table has to
    // update it.
    uint32_t numberOfEntries = 0;
    std::vector<CopyPtr<SampleDescriptionQB>> descriptions;
    // The track's media type, 'vide', 'soun' or 'tmcd'. It is not stored in this atom, so the
    // owner has to supply it before Read or a PrepareFor call.
    uint32_t mediaKind;

private:
    const VideoSampleDescription* FirstVideo() const;
    const SoundSampleDescription* FirstSound() const;
    const TimeCodeSampleDescription* FirstTimeCode() const;
};

}  // namespace QuorbeamQuickTime64Atom
