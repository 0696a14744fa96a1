#pragma once
// The audio renderer's import stage: fills one audio chunk per audible subsection through the
// importer of the file's format, made on first need. The platform importer (libavcodec) is
// asked first; when it fails, the PCM importer for the formats it reads, else the platform
// importer once more. Its static operations tell the playlist model a file's audio tracks and
// whether a data format can be imported.

#include "engine/render/QBMediaPlayerImporterAudible.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct QBMediaPlayerFileInfoAudio;
class QBMediaPlayerRendererAudible;

class QBMediaPlayerImporterAudibleManager {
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

    // One record per audio track in file order (an empty list for a file without audio):
    // first through the platform's movie audio support, then, when that cannot read the file,
    // through the engine's movie or AVI reader. 2 for a null record or a file of no kind the
    // readers know; otherwise the reader's first failure, the tracks read before it kept.
    static unsigned GetFileInfo(const std::string& path, QBMediaPlayerFileInfoAudio* info);
    // Every format: what the PCM importer does not read, the platform importer does.
    static bool SupportsDataFormat(uint32_t dataFormat);

private:
    unsigned Importer(std::uint32_t key, QBMediaPlayerImporterAudible** out);
    unsigned Ask(QBMediaPlayerImporterAudible* importer, const Subsection* subsection, QBMediaPlayerAudioChunk* chunk,
                 bool unbuffered);

    QBMediaPlayerRendererAudible* renderer_;
    std::map<std::uint32_t, std::unique_ptr<QBMediaPlayerImporterAudible>> importers_;
    std::mutex lock_;
    unsigned numAudibleTracks_ = 1;
};
