#pragma once
// The audio renderer's import stage: fills one audio chunk per audible subsection through the
// importer of the file's format, made on first need. The platform importer (libavcodec) is
// asked first; when it fails, the PCM importer for the formats it reads, else the platform
// importer once more. Its static operations (a file's audio tracks, whether a data format can be
// imported) come from the media layer below, where the playlist can reach them.

#include "engine/media/QBMediaPlayerImporterAudibleManagerStatics.h"
#include "engine/render/QBMediaPlayerImporterAudible.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class QBMediaPlayerRendererAudible;

class QBMediaPlayerImporterAudibleManager : public QBMediaPlayerImporterAudibleManagerStatics {
public:
    using Subsection = QBMediaPlayerImporterAudible::Subsection;

    explicit QBMediaPlayerImporterAudibleManager(QBMediaPlayerRendererAudible* renderer);
    QBMediaPlayerImporterAudibleManager(const QBMediaPlayerImporterAudibleManager&) = delete;
    QBMediaPlayerImporterAudibleManager& operator=(const QBMediaPlayerImporterAudibleManager&) = delete;
    ~QBMediaPlayerImporterAudibleManager();

    bool IsValid() const { return true; }
    // The importers keep files open for twice this many requests for other files.
    unsigned SetNumAudibleTracksInPlayList(unsigned count);
    // 2 for a null argument, 6 when an importer cannot be made; otherwise the importer's
    // status (0 only when the chunk holds the subsection's audio).
    unsigned GetAudioChunkSync(const Subsection* subsection, QBMediaPlayerAudioChunk* chunk, bool unbuffered);
    unsigned CloseAllFiles();
    unsigned ShutDownSyncImporters();

private:
    unsigned Importer(std::uint32_t key, QBMediaPlayerImporterAudible** out);
    unsigned Ask(QBMediaPlayerImporterAudible* importer, const Subsection* subsection, QBMediaPlayerAudioChunk* chunk,
                 bool unbuffered);

    QBMediaPlayerRendererAudible* renderer_;
    std::map<std::uint32_t, std::unique_ptr<QBMediaPlayerImporterAudible>> importers_;
    std::mutex lock_;
    unsigned numAudibleTracks_ = 1;
};
