// Feeds arbitrary bytes to the render pipeline's file services as a movie, MP4 or AVI file
// (the first byte chooses the name's extension): the importer managers' statics, the file
// reader of that type over every property, the first samples and the sound, and the audio
// header parser.
// Seeds: fuzz/seeds (codec movies and an AVI as the tests write them, ffmpeg movies), each
// behind its choice byte.
#include "engine/foundation/QBMediaPlayerAudioChunk.h"
#include "engine/foundation/QBMediaPlayerGenericBuffer.h"
#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerSampleBuffer.h"
#include "engine/media/fuzz/FuzzClipFile.h"
#include "engine/media/QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport.h"
#include "engine/media/QBMediaPlayerFileInfo.h"
#include "engine/media/QBMediaPlayerFileReader.h"
#include "engine/media/QBMediaPlayerImporterAudibleManagerStatics.h"
#include "engine/media/QBMediaPlayerImporterManagerStatics.h"
#include "engine/media/QBMediaPlayerImporterQBHD.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using Enums = QBMediaPlayerEnums;

// The decoder's own bounds on hostile picture sizes are the codec's business (its own fuzz
// target covers them); here a first sample claiming a large picture is not decoded.
bool smallPicture(QBMediaPlayerFileReader& reader)
{
    QBMediaPlayerSampleBuffer sample;
    if (reader.ReadVideoSampleAtSampleIndex(0, sample) != 0) return true;  // nothing to decode
    long long n = 0;
    sample.GetByteCount(&n);
    QBHD_SampleHeader header{};
    if (n <= 0 || QBHD_ParseSampleHeader(sample.Buffer(), size_t(n), &header) != 0) return true;
    return uint64_t(header.width) * header.height * (header.channels ? header.channels : 1) <= 1920u * 1080u * 2;
}

// Every sound property of track t; the file readers and the audio header parser share them.
unsigned readSoundProperties(QBMediaPlayerFilePropertyAccesserAudible& p, unsigned t)
{
    unsigned v = 0, duration = 0;
    unsigned short bits = 0;
    QBMediaPlayerFilePropertyAccesserAudible::AudioEndian endian;
    p.GetAudioSampleSize(t, &v);
    p.GetAudioBitsPerSample(t, &bits);
    p.GetAudioFrameSize(t, &v);
    p.GetAudioNumberOfChannels(t, &v);
    p.GetAudioSampleRate(t, &v);
    p.GetAudioDataFormat(t, &v);
    p.GetAudioEndian(t, &endian);
    p.GetAudioDuration(t, &duration);
    return duration;
}

void readAll(QBMediaPlayerFileReader& reader)
{
    unsigned a = 0, b = 0, frames = 0, tracks = 0;
    reader.HasVideo();
    reader.HasAudio();
    reader.IsProgressive();
    reader.GetVideoCodecType(&a);
    reader.GetVideoFrameDimensions(&a, &b);
    reader.GetVideoFrameRateAndScale(&a, &b);
    reader.GetVideoPixelAspectRatio(&a, &b);
    reader.GetVideoNumberOfStreams(&a);
    Enums::VideoEncodeFormat format;
    reader.GetVideoEncodeFormat(&format);
    reader.IsSupportedZorviSourceFile();
    reader.GetVideoNumberOfFrames(&frames);
    for (unsigned long long i : {0ull, 1ull, 2ull, 3ull, 4ull, 5ull, 6ull, 7ull, (unsigned long long)frames,
                                 frames - 1ull, 1ull << 40}) {
        QBMediaPlayerSampleBuffer sample;
        if (reader.ReadVideoSampleAtSampleIndex(i, sample) == 0) {
            long long n = 0;
            sample.GetByteCount(&n);
            if (n > 0) (void)*static_cast<volatile uint8_t*>(static_cast<uint8_t*>(sample.Buffer()) + n - 1);
        }
    }
    reader.GetAudioNumberOfTracks(&tracks);
    for (unsigned t = 0; t <= tracks && t < 4; ++t) {
        a = readSoundProperties(reader, t);
        for (long long at : {0ll, 1000ll, -1ll, (long long)a - 10, 1ll << 40}) {
            QBMediaPlayerAudioChunk chunk;
            reader.ReadAudioFramesAtFrameIndex(t, at, 1024, chunk);
        }
    }
    if (auto* mov = dynamic_cast<QBMediaPlayerMOVFileReader*>(&reader))
        for (unsigned i = 0; i < 4; ++i) {
            QBMediaPlayerFileBuffer extension;
            mov->GetImageDescriptionExtension(i, extension);
        }
}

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

    Enums::FileType type = Enums::FileTypeNone;
    QBMediaPlayerImporterManagerStatics::GetFileType(path, &type);
    QBMediaPlayerFileInfoVideoEx info;
    QBMediaPlayerImporterManagerStatics::GetFileInfo(path, &info);
    QBMediaPlayerImporterManagerStatics::GetFileInfoEx(path, &info);
    QBMediaPlayerFileInfoAudio audio;
    QBMediaPlayerImporterAudibleManagerStatics::GetFileInfo(path, &audio);

    auto reader = QBMediaPlayerFileReader::ForFileType(type);
    if (reader && reader->Open(path) == 0) {
        readAll(*reader);
        if (smallPicture(*reader)) {
            QBMediaPlayerImage image;
            QBMediaPlayerImporterManagerStatics::GetThumbnail(path, 0, 64, 48, Enums::ColorSpaceBGRA, Enums::BitDepth8,
                                                       &image);
            QBMediaPlayerImage decoded;
            QBMediaPlayerImporterManagerStatics::GetThumbnail(path, 1, 32, 24, Enums::ColorSpaceBGRA, Enums::BitDepth8,
                                                       nullptr, &decoded);
            QBMediaPlayerImage single;
            QBMediaPlayerImporterQBHD::ImportSingleImageImmediate(path, 0, Enums::ColorSpaceBGRA, Enums::BitDepth8,
                                                                  Enums::ResolutionEighth, &single,
                                                                  Enums::ImageTypeLeftEye, false);
        }
        reader->Close();
    }

    QBMediaPlayerFileHeaderParserAudibleDefaultQuickTimeSupport parser;
    if (parser.Open(path) == 0) {
        unsigned tracks = 0;
        parser.GetAudioNumberOfTracks(&tracks);
        for (unsigned t = 0; t <= tracks && t < 4; ++t) readSoundProperties(parser, t);
        parser.Close();
    }
    return 0;
}
