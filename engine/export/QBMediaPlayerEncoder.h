#pragma once
// The three components an export target drives: a visual encoder, an audible encoder and a
// movie file writer, and what encoders report back to their owner. Encoders queue work and
// return at once; they fill the sample buffer later, on a thread of their own, and hand it to the
// owner through EncodeComplete. Failures that happen on those threads reach the owner through
// Error.
#include "engine/foundation/QBMediaPlayerEnums.h"

#include <cstdint>
#include <string>

class QBMediaPlayerAudioChunk;
class QBMediaPlayerImageSet;
class QBMediaPlayerSampleBuffer;

// What an encoder's threads report to the one that owns it (an export target): each call may
// come from any encoder thread, at any time until the encoder is closed.
class QBMediaPlayerEncoderOwner {
public:
    // A visual or audible sample buffer filled.
    virtual unsigned EncodeVisualComplete(QBMediaPlayerSampleBuffer* buffer) = 0;
    virtual unsigned EncodeAudibleComplete(QBMediaPlayerSampleBuffer* buffer) = 0;
    // The encoder no longer reads the set's pictures.
    virtual unsigned ReleaseVisualImages(QBMediaPlayerImageSet* set) = 0;
    // A failure on an encoder thread: the export ends with it.
    virtual unsigned ErrorOut(unsigned error) = 0;

protected:
    ~QBMediaPlayerEncoderOwner() = default;
};

class QBMediaPlayerEncoder {
public:
    explicit QBMediaPlayerEncoder(QBMediaPlayerEncoderOwner* owner) : owner_(owner) {}
    QBMediaPlayerEncoder(const QBMediaPlayerEncoder&) = delete;
    QBMediaPlayerEncoder& operator=(const QBMediaPlayerEncoder&) = delete;
    virtual ~QBMediaPlayerEncoder() = default;

    virtual unsigned Open(unsigned width, unsigned height, std::uint32_t renderRequirements) = 0;
    virtual unsigned GetColorSpace(QBMediaPlayerEnums::ColorSpace* cs) = 0;
    virtual unsigned GetBitDepth(QBMediaPlayerEnums::BitDepth* bd) = 0;
    virtual unsigned Encode(QBMediaPlayerImageSet* set, QBMediaPlayerSampleBuffer* buffer) = 0;
    // To the owner's EncodeVisualComplete; 1 without owner.
    virtual unsigned EncodeComplete(QBMediaPlayerSampleBuffer* buffer);
    virtual unsigned Close() = 0;
    // To the owner's ErrorOut; 1 without owner.
    virtual unsigned Error(unsigned error);
    // To the owner's ReleaseVisualImages, once the encoder no longer reads the set's pictures;
    // 1 without owner.
    unsigned ReleaseImages(QBMediaPlayerImageSet* set);
    // Every frame up to `index` has been handed over: encoders that hold frames back deliver them.
    virtual unsigned FlushFramesAtPlayListFrameIndex(unsigned index);
    virtual std::uint32_t GetCodecDataFormat() = 0;
    virtual std::uint32_t GetCodecVendorFourCC() = 0;
    virtual std::uint32_t GetCodecVersion() = 0;
    virtual std::string GetCodecName() = 0;
    virtual bool IsValid() = 0;

protected:
    QBMediaPlayerEncoderOwner* owner_;
};

class QBMediaPlayerEncoderAudible {
public:
    explicit QBMediaPlayerEncoderAudible(QBMediaPlayerEncoderOwner* owner)
        : owner_(owner)
    {
    }
    QBMediaPlayerEncoderAudible(const QBMediaPlayerEncoderAudible&) = delete;
    QBMediaPlayerEncoderAudible& operator=(const QBMediaPlayerEncoderAudible&) = delete;
    virtual ~QBMediaPlayerEncoderAudible() = default;

    virtual unsigned Open() = 0;
    virtual unsigned Encode(QBMediaPlayerAudioChunk* chunk, QBMediaPlayerSampleBuffer* buffer) = 0;
    // To the owner's EncodeAudibleComplete; 1 without owner.
    virtual unsigned EncodeComplete(QBMediaPlayerSampleBuffer* buffer);
    virtual unsigned GetBitDepth(QBMediaPlayerEnums::BitDepth* bd) = 0;
    virtual unsigned GetNumChannels(unsigned* channels) = 0;
    virtual unsigned GetNumTracks(unsigned* tracks) = 0;
    virtual unsigned GetEndian(QBMediaPlayerEnums::Endian* endian) = 0;
    virtual unsigned Close() = 0;
    virtual unsigned Error(unsigned error);
    // The sample format as four characters: 'sowt' little-endian, 'twos' big-endian PCM.
    virtual std::uint32_t GetAudioFormat() = 0;
    virtual bool IsValid() = 0;

protected:
    QBMediaPlayerEncoderOwner* owner_;
};

class QBMediaPlayerFileWriter {
public:
    QBMediaPlayerFileWriter() = default;
    QBMediaPlayerFileWriter(const QBMediaPlayerFileWriter&) = delete;
    QBMediaPlayerFileWriter& operator=(const QBMediaPlayerFileWriter&) = delete;
    virtual ~QBMediaPlayerFileWriter() = default;

    virtual unsigned Open(const std::string& fileName, unsigned width, unsigned height, unsigned playRate,
                          unsigned playScale, QBMediaPlayerEnums::BitDepth bd, double pixelAspectRatio,
                          QBMediaPlayerEncoder* encoder) = 0;
    virtual unsigned Open(const std::string& fileName, unsigned width, unsigned height, unsigned playRate,
                          unsigned playScale, QBMediaPlayerEnums::BitDepth bd, double pixelAspectRatio,
                          QBMediaPlayerEncoder* encoder, unsigned audioTracks, unsigned audioChannels,
                          unsigned audioSampleRate, QBMediaPlayerEnums::BitDepth audioBitDepth,
                          QBMediaPlayerEnums::Endian audioEndian, QBMediaPlayerEncoderAudible* audibleEncoder) = 0;
    virtual unsigned WriteVideo(QBMediaPlayerSampleBuffer* buffer) = 0;
    virtual unsigned WriteAudio(QBMediaPlayerSampleBuffer* buffer, unsigned track, unsigned frames) = 0;
    // Finishes the movie with what was written.
    virtual unsigned Close() = 0;
};

// Four characters as a 32-bit code, the first in the high byte.
constexpr std::uint32_t QBFourCC(const char (&s)[5])
{
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}
