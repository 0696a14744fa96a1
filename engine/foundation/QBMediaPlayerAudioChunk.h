#pragma once
// One block of interleaved PCM audio: the audio of one output video frame, read, mixed, played
// or encoded. Sizes are 64-bit and capped.

#include "QBMediaPlayerEnums.h"
#include "QBMediaPlayerGenericBuffer.h"

class QBMediaPlayerAudioChunk {
public:
    using BitDepth = QBMediaPlayerEnums::BitDepth;
    using Endian = QBMediaPlayerEnums::Endian;
    // Larger chunks are refused (2) rather than allocated.
    static constexpr unsigned long long kMaxBytes = 1ull << 32;

    QBMediaPlayerAudioChunk() = default;
    QBMediaPlayerAudioChunk(const QBMediaPlayerAudioChunk&) = delete;
    QBMediaPlayerAudioChunk& operator=(const QBMediaPlayerAudioChunk&) = delete;
    virtual ~QBMediaPlayerAudioChunk() = default;

    virtual unsigned Alloc(unsigned long long frames, unsigned channels, unsigned sampleRate, BitDepth bd, Endian endian);
    virtual void* Buffer() { return buffer_.Buffer(); }
    virtual unsigned GetActualSizeOfContainedAudio(long long* bytes);
    virtual unsigned GetNumFrames(unsigned* frames);
    virtual unsigned SetActualNumFrames(unsigned frames);
    virtual unsigned GetNumChannels(unsigned* channels);
    virtual unsigned GetSampleRate(unsigned* rate);
    virtual unsigned GetBitDepth(BitDepth* bd);
    virtual unsigned GetEndian(Endian* endian);
    virtual unsigned GetBytesPerFrame(unsigned* bytes);
    virtual unsigned SetPlayListFrameIndex(unsigned index);
    virtual unsigned GetPlayListFrameIndex(unsigned* index);
    // Takes the source's description and samples; a destination keeping a larger block is fine.
    virtual unsigned Copy(QBMediaPlayerAudioChunk* source);
    // A sine tone in 16-bit samples of the chunk's byte order, clipped to the sample range.
    virtual unsigned FillWithTone(double frequency, double amplitude, unsigned startSample, unsigned* nextStartSample);
    virtual unsigned FillWithSilence();
    virtual unsigned Nullify();
    virtual bool IsSimilar(QBMediaPlayerAudioChunk* other);
    virtual bool IsSimilarExceptForNumFrames(QBMediaPlayerAudioChunk* other);

    static unsigned GetDatumSizeForBitDepth(BitDepth bd, unsigned* size);
    bool IsValid() const { return valid_; }

private:
    unsigned long long ContainedBytes() const;

    QBMediaPlayerGenericBuffer buffer_;
    unsigned long long frames_ = 0;
    unsigned channels_ = 0;
    unsigned sampleRate_ = 0;
    BitDepth bitDepth_ = QBMediaPlayerEnums::BitDepthNone;
    Endian endian_ = QBMediaPlayerEnums::EndianNone;
    unsigned playListFrameIndex_ = 0;
    bool valid_ = true;
};
