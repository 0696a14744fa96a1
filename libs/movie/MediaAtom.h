/*
 * Models the media level of a track and gives callers one place to prepare it, fill its tables and
 * query it. MediaAtom holds its header by value, while the handler and the information are
 * pointers that can be empty. The information is held through its base class, so what a media kind
 * can do is reached by virtual calls or by a cast to the concrete class. Kind() reads the handler,
 * not the information.
 */
#pragma once
// 'mdia': the media header 'mdhd', the handler reference and the media information, whose
// class the handler's subtype chooses.

#include "libs/movie/MediaInformationAtom.h"

namespace QuorbeamQuickTime64Atom {

class MediaHeaderAtom : public QuickTimeAtomStandardToModificationTime {
public:
    MediaHeaderAtom() : QuickTimeAtomStandardToModificationTime(FourCC("mdhd")) {}
    // Version 1 carries 64-bit times and duration.
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    // The fixed 4 bytes are the time scale, TimeWidth() covers the duration, and the last 4 are
    // language and quality at 2 bytes each.
    uint64_t Size() const override { return QuickTimeAtomStandardToModificationTime::Size() + 4 + TimeWidth() + 4; }
    void Dump(DumpSink& out, unsigned indent) const override;

    uint32_t timeScale = 0;
    uint64_t duration = 0;
    uint16_t language = 0;
    uint16_t quality = 0;
};

class MediaAtom : public QuickTimeAtom {
public:
    MediaAtom() : QuickTimeAtom(FourCC("mdia")) {}
    int Read(FileBuffer& buffer) override;
    int Write(FileBuffer& buffer) override;
    uint64_t Size() const override;
    void Dump(DumpSink& out, unsigned indent) const override;

    // The component subtype of the handler ('vide', 'soun', 'tmcd'), 0 without one.
    uint32_t Kind() const { return handler ? handler->componentSubtype : 0; }
    int GetFrameDimensions(uint32_t* width, uint32_t* height) const;
    int GetVideoSampleDescriptionExtension(uint32_t type, uint8_t* buffer, uint64_t bufferSize,
                                           uint64_t* extensionSize) const;
    int GetVideoBitDepth(uint16_t* depth) const;

    int PrepareForVideo(uint32_t width, uint32_t height, uint32_t hSpacing, uint32_t vSpacing, uint16_t depth,
                        uint32_t dataFormat, uint32_t vendor, uint16_t version, const char* compressorName);
    int PrepareForAudio(uint16_t numChannels, uint32_t bytesPerSample, uint16_t bitsPerSample, uint32_t sampleRate,
                        SoundSampleDescription::SupportedCodecFormats format, SoundSampleDescription::Endian endian);
    int PrepareForTimeCode(uint32_t timeScale, uint32_t frameDuration, uint8_t numberOfFrames);
    // Gives the same duration to each sample of the chunk; the overload below takes one duration
    // per sample.
    int SetVideoChunkRetrievalInformation(uint64_t chunkOffset, uint32_t sampleCount, const uint32_t* sampleSizes,
                                          uint32_t sampleDuration);
    // A literal 0 or NULL as last argument fits both overloads, so pass a typed value.
    int SetVideoChunkRetrievalInformation(uint64_t chunkOffset, uint32_t sampleCount, const uint32_t* sampleSizes,
                                          const uint32_t* sampleDurations);
    int SetAudioFramesChunkRetrievalInformation(uint64_t chunkOffset, uint32_t frameCount);
    int SetTimeCodeChunkRetrievalInformation(uint64_t chunkOffset, uint32_t sampleSize);
    // Time-code finalisation (TimeCodeFinalization.cpp).
    int FinalizeTimeCode(uint32_t duration);
    int SetTimeCodeReelName(const char* name);
    int SetDropFrameTimeCode();
    int ClearDropFrameTimeCode();

    MediaHeaderAtom mediaHeader;
    CopyPtr<HandlerReferenceAtom> handler;
    CopyPtr<MediaInformationAtom> information;

private:
    const VideoMediaInformationAtom* VideoInformation() const;
    SampleTableAtom* TableOf(uint32_t kind);
};

}  // namespace QuorbeamQuickTime64Atom
