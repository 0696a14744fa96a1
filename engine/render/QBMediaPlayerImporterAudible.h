#pragma once
// The audio importers: each fills an audio chunk with one subsection of a frame's audio, read
// from the subsection's file in the format the audio renderer asks for.

#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"

class QBMediaPlayerAudioChunk;
class QBMediaPlayerRendererAudible;

class QBMediaPlayerRendererAudibleMember {
public:
    explicit QBMediaPlayerRendererAudibleMember(QBMediaPlayerRendererAudible* renderer) : renderer_(renderer) {}
    virtual ~QBMediaPlayerRendererAudibleMember() = default;

protected:
    QBMediaPlayerRendererAudible* renderer_;
};

class QBMediaPlayerImporterAudible : public QBMediaPlayerRendererAudibleMember {
public:
    using Subsection = QBMediaPlayerPlayListRenderInfoAudibleNode::Subsection;

    explicit QBMediaPlayerImporterAudible(QBMediaPlayerRendererAudible* renderer)
        : QBMediaPlayerRendererAudibleMember(renderer)
    {
    }
    QBMediaPlayerImporterAudible(const QBMediaPlayerImporterAudible&) = delete;
    QBMediaPlayerImporterAudible& operator=(const QBMediaPlayerImporterAudible&) = delete;

    virtual unsigned NumberOfAudioChunksRequestedForPrivateCache() = 0;
    virtual unsigned NumberOfSampleBuffersRequestedForPrivateCache() = 0;
    virtual unsigned CloseAllFiles() = 0;
    // 0 only when the chunk holds the subsection's audio.
    virtual unsigned GetAudioChunkSync(const Subsection* subsection, QBMediaPlayerAudioChunk* chunk) = 0;
    // Straight from the file, past any cache (scrubbing).
    virtual unsigned GetAudioChunkSyncUnbuffered(const Subsection* subsection, QBMediaPlayerAudioChunk* chunk)
    {
        return GetAudioChunkSync(subsection, chunk);
    }
    // Open files are closed after twice this many requests for other files.
    virtual unsigned SetNumAudibleTracksInPlayList(unsigned count)
    {
        numAudibleTracks_ = count;
        return 0;
    }

protected:
    unsigned numAudibleTracks_ = 2;
};

// The importer for formats without an importer of their own.
class QBMediaPlayerImporterAudibleDefault : public QBMediaPlayerImporterAudible {
public:
    using QBMediaPlayerImporterAudible::QBMediaPlayerImporterAudible;
    unsigned NumberOfAudioChunksRequestedForPrivateCache() override { return 0; }
    unsigned NumberOfSampleBuffersRequestedForPrivateCache() override { return 0; }
};
