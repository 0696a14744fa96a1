// Feeds arbitrary bytes to the audio import as a movie, MP4 or AVI file (the first byte
// chooses the name's extension): the importer manager reads spans of two tracks at two rates,
// through the cache and straight from the file, as the audio renderer asks for them.
// Seeds: fuzz/seeds (the file reader's seeds share the choice byte).
#include "engine/foundation/QBMediaPlayerAudioChunk.h"
#include "engine/render/QBMediaPlayerImporterAudibleManager.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using Enums = QBMediaPlayerEnums;
std::string folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qb-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    static const char* const kNames[] = {"/clip.mov", "/clip.mp4", "/clip.avi"};
    const std::string path = folder + kNames[data[0] % 3];
    for (const char* name : kNames) std::remove((folder + name).c_str());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    const bool whole = size == 1 || std::fwrite(data + 1, 1, size - 1, f) == size - 1;
    std::fclose(f);
    if (!whole) return 0;

    QBMediaPlayerImporterAudibleManager manager(nullptr);
    QBMediaPlayerImporterAudibleManager::Subsection s;
    s.fileName = path;
    s.outputBitDepth = Enums::BitDepth16;
    s.outputByteOrder = Enums::EndianLittle;
    s.outputChannelCount = 2;
    s.frameCount = 1602;
    s.dataFormat = 0x736F7774u;  // 'sowt': the PCM importer is the fallback
    for (unsigned track : {0u, 1u})
        for (unsigned rate : {48000u, 44100u})
            for (unsigned first : {0u, 1602u, 100000u, 3204u, 0x7FFFFFF0u})
                for (bool unbuffered : {false, true}) {
                    s.trackIndex = track;
                    s.sampleRate = rate;
                    s.sourceStartFrame = first;
                    QBMediaPlayerAudioChunk chunk;
                    if (manager.GetAudioChunkSync(&s, &chunk, unbuffered) == 0) {
                        long long n = 0;
                        chunk.GetActualSizeOfContainedAudio(&n);
                        if (n > 0) (void)*static_cast<volatile uint8_t*>(static_cast<uint8_t*>(chunk.Buffer()) + n - 1);
                    }
                }
    return 0;
}
