// Feeds arbitrary bytes to the audio import as a movie, MP4 or AVI file (the first byte
// chooses the name's extension): the importer manager reads spans of two tracks at two rates,
// through the cache and straight from the file, as the audio renderer asks for them.
// Seeds: fuzz/seeds (the file reader's seeds share the choice byte).
#include "engine/foundation/QBMediaPlayerAudioChunk.h"
#include "engine/media/fuzz/FuzzClipFile.h"
#include "engine/render/QBMediaPlayerImporterAudibleManager.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using Enums = QBMediaPlayerEnums;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzclip::folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzclip::write(data, size);
    if (path.empty()) return 0;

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
