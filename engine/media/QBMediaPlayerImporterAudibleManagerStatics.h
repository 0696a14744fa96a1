#pragma once
// What the playlist model asks of a file's sound without any renderer running: its audio
// tracks, and whether a data format can be imported. The render layer's audio importer manager
// inherits them, so its callers ask it by its own name; the playlist asks this class.

#include <cstdint>
#include <string>

struct QBMediaPlayerFileInfoAudio;

class QBMediaPlayerImporterAudibleManagerStatics {
public:
    // One record per audio track in file order (an empty list for a file without audio):
    // first through the platform's movie audio support, then, when that cannot read the file,
    // through the engine's movie or AVI reader. 2 for a null record or a file of no kind the
    // readers know; otherwise the reader's first failure, the tracks read before it kept.
    static unsigned GetFileInfo(const std::string& path, QBMediaPlayerFileInfoAudio* info);
    // Every format: what the PCM importer does not read, the platform importer does.
    static bool SupportsDataFormat(uint32_t dataFormat);
};
