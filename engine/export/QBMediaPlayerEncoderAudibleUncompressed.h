#pragma once
// The audible encoder of both export targets: 16-bit PCM copied unchanged into a sample buffer
// on a worker thread of its own, so that audio takes the same asynchronous road as video.
#include "engine/export/QBMediaPlayerEncoder.h"
#include "engine/export/QBMediaPlayerEncoderWorkerPool.h"

#include <mutex>

class QBMediaPlayerEncoderAudibleUncompressed : public QBMediaPlayerEncoderAudible {
public:
    QBMediaPlayerEncoderAudibleUncompressed(QBMediaPlayerEnums::BitDepth bd, unsigned channels, unsigned tracks,
                                            QBMediaPlayerEnums::Endian endian,
                                            QBMediaPlayerEncoderOwner* owner);
    ~QBMediaPlayerEncoderAudibleUncompressed() override;

    // 4 when open already.
    unsigned Open() override;
    // Waits while the worker is busy.
    unsigned Encode(QBMediaPlayerAudioChunk* chunk, QBMediaPlayerSampleBuffer* buffer) override;
    unsigned GetBitDepth(QBMediaPlayerEnums::BitDepth* bd) override;
    unsigned GetNumChannels(unsigned* channels) override;
    unsigned GetNumTracks(unsigned* tracks) override;
    unsigned GetEndian(QBMediaPlayerEnums::Endian* endian) override;
    unsigned Close() override;
    std::uint32_t GetAudioFormat() override;
    bool IsValid() override { return valid_; }

private:
    QBMediaPlayerEnums::BitDepth bitDepth_;
    unsigned channels_, tracks_;
    QBMediaPlayerEnums::Endian endian_;
    QBMediaPlayerEncoderWorkerPool pool_;
    std::mutex openMutex_;
    bool open_ = false;
    bool valid_ = false;
};
