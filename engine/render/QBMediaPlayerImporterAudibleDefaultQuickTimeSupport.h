#pragma once
// The importer for every audio format without an importer of its own: any file libavformat
// and libavcodec read (movies, MP4, WAV, compressed audio), one audio track decoded and
// converted to interleaved stereo at the playlist's sample rate. Open sources are cached with
// up to five seconds of converted audio each, and closed when they go unused.

#include "engine/render/QBMediaPlayerImporterAudible.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class QBMediaPlayerImporterAudibleDefaultQuickTimeSupport : public QBMediaPlayerImporterAudibleDefault {
public:
    class QBMediaPlayerImporterAudibleDefaultQuickTimeMovieRepresentation;

    explicit QBMediaPlayerImporterAudibleDefaultQuickTimeSupport(QBMediaPlayerRendererAudible* renderer);
    ~QBMediaPlayerImporterAudibleDefaultQuickTimeSupport() override;

    static bool SupportsDataFormat(std::uint32_t) { return true; }
    static std::uint32_t GetKeyDataFormat() { return 0x64666C74u; }  // 'dflt'

    unsigned CloseAllFiles() override;
    // 2 for a null argument, a request other than 2 channels of 16 bits little-endian, or a
    // range starting beyond the track's end (frames past the end stay silent); 5 when the file
    // cannot be opened or decoded (names that read as protocols are refused).
    unsigned GetAudioChunkSync(const Subsection* subsection, QBMediaPlayerAudioChunk* chunk) override;
    unsigned GetAudioChunkSyncUnbuffered(const Subsection* subsection, QBMediaPlayerAudioChunk* chunk) override;

    // How many sources are open (for tests of the cache).
    unsigned NumOpenSources();

private:
    unsigned Find(const Subsection* subsection, QBMediaPlayerImporterAudibleDefaultQuickTimeMovieRepresentation** out);
    void Evict();
    unsigned ReadChunk(const Subsection* subsection, QBMediaPlayerAudioChunk* chunk, bool unbuffered);

    std::map<std::string, std::unique_ptr<QBMediaPlayerImporterAudibleDefaultQuickTimeMovieRepresentation>> cache_;
    std::mutex lock_;
};
