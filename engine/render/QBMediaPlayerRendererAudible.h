#pragma once
// The audio renderer: the audio of one video frame of a playlist as one audio chunk, mixed
// from every audible track in the renderer's output format. The player asks it for playback
// and scrubbing, the exporter for every exported frame. Chunks come from its pool; the caller
// gives each back with ReleaseAudioChunk.

#include "engine/foundation/QBMediaPlayerEnums.h"

#include <memory>
#include <mutex>

class QBMediaPlayerAudioChunk;
class QBMediaPlayerAudioChunkManager;
class QBMediaPlayerImporterAudibleManager;
class QBMediaPlayerPlayList;
class QBMediaPlayerSampleBuffer;
class QBMediaPlayerSampleBufferManager;

class QBMediaPlayerRendererAudible {
public:
    QBMediaPlayerRendererAudible();
    QBMediaPlayerRendererAudible(const QBMediaPlayerRendererAudible&) = delete;
    QBMediaPlayerRendererAudible& operator=(const QBMediaPlayerRendererAudible&) = delete;
    ~QBMediaPlayerRendererAudible();

    bool IsValid() const { return valid_; }

    // Output format (16-bit, 2 channels, little-endian at first). A depth whose samples the
    // chunks cannot hold is refused (2).
    unsigned SetBitDepth(QBMediaPlayerEnums::BitDepth bd);
    unsigned GetBitDepth(QBMediaPlayerEnums::BitDepth* bd);
    unsigned SetNumChannels(unsigned channels);
    unsigned GetNumChannels(unsigned* channels);
    unsigned SetEndian(QBMediaPlayerEnums::Endian endian);
    unsigned GetEndian(QBMediaPlayerEnums::Endian* endian);

    // The playlist is borrowed; a render in progress finishes before it changes.
    unsigned SetPlayList(QBMediaPlayerPlayList* playList);
    unsigned RemovePlayList();

    // The chunk of video frame `frame`: 2 for a null `out` or one that already points at a
    // chunk, 5 without a playlist. Spans that cannot be read stay silent. On a failure after
    // the frame's length is known, a silent chunk is still handed out with the status.
    // `unbuffered` reads straight from the files (scrubbing) instead of through their caches.
    unsigned GetAudioChunkSync(unsigned frame, QBMediaPlayerAudioChunk** out, bool unbuffered);

    unsigned AcquireAvailableAudioChunk(QBMediaPlayerAudioChunk** chunk);
    unsigned ReleaseAudioChunk(QBMediaPlayerAudioChunk* chunk);
    unsigned AcquireAvailableSampleBuffer(QBMediaPlayerSampleBuffer** buffer);
    unsigned ReleaseSampleBuffer(QBMediaPlayerSampleBuffer* buffer);
    unsigned NumTrackedAudioChunks();
    unsigned NumTrackedSampleBuffers();

    // Closes every source file the importers hold open.
    unsigned CloseAllFiles();

private:
    QBMediaPlayerEnums::BitDepth bitDepth_ = QBMediaPlayerEnums::BitDepth16;
    std::mutex bitDepthLock_;
    unsigned channels_ = 2;
    std::mutex channelsLock_;
    QBMediaPlayerEnums::Endian endian_ = QBMediaPlayerEnums::EndianLittle;
    std::mutex endianLock_;
    QBMediaPlayerPlayList* playList_ = nullptr;
    std::mutex playListLock_;
    std::unique_ptr<QBMediaPlayerAudioChunkManager> chunkPool_;
    std::unique_ptr<QBMediaPlayerSampleBufferManager> sampleBufferPool_;
    std::unique_ptr<QBMediaPlayerImporterAudibleManager> importerManager_;
    bool valid_ = false;
};
