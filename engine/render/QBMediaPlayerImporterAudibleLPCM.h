#pragma once
// The PCM importer: uncompressed frames read with the engine's file readers when the file's
// format is exactly the one asked for (it converts nothing). Readers stay open while their
// files keep being read.

#include "engine/render/QBMediaPlayerImporterAudible.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class QBMediaPlayerFileReader;
class QBMediaPlayerFileReaderCounterExtender;

class QBMediaPlayerImporterAudibleLPCM : public QBMediaPlayerImporterAudible {
public:
    explicit QBMediaPlayerImporterAudibleLPCM(QBMediaPlayerRendererAudible* renderer);
    ~QBMediaPlayerImporterAudibleLPCM() override;

    static bool SupportsDataFormat(std::uint32_t dataFormat);
    static std::uint32_t GetKeyDataFormat() { return 0x6C70636Du; }  // 'lpcm'

    unsigned NumberOfAudioChunksRequestedForPrivateCache() override { return 0; }
    unsigned NumberOfSampleBuffersRequestedForPrivateCache() override { return 0; }
    unsigned CloseAllFiles() override;
    // 7 when the file cannot be read or its format differs from the request (4 for a format
    // the readers do not know), 5 when the read fails; the chunk then stays silent.
    unsigned GetAudioChunkSync(const Subsection* subsection, QBMediaPlayerAudioChunk* chunk) override;

    // How many files are open (for tests of the aging).
    unsigned NumOpenFiles();

private:
    struct OpenReader {
        std::unique_ptr<QBMediaPlayerFileReader> reader;
        QBMediaPlayerFileReaderCounterExtender* counter;
    };
    std::map<std::string, OpenReader> readers_;
    std::mutex lock_;
};
