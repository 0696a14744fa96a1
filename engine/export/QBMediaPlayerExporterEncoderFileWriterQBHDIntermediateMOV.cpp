// The intermediate-codec export target and its movie writer over MovieWriter64.
#include "engine/export/QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV.h"

#include "engine/export/QBMediaPlayerEncoderQBHD.h"
#include "engine/foundation/QBMediaPlayerSampleBuffer.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/export/QBMediaPlayerExportResult.h"
#include "libs/movieio/MovieWriter64.h"

#include <cerrno>

using namespace QBMediaPlayerStatus;

namespace {
// A refused write: a full volume is told apart from other failures by the write's errno.
unsigned WriteStatus(QTVResult result, int error)
{
    // Success returns before the errno is examined, because a call that worked may still leave one
    // set.
    if (result == kQTVSuccess) return Success;
    return QBMediaPlayerExportResult::IsNoRoomError(error) ? QBMediaPlayerExportResult::DiskFull : Failed;
}
}  // namespace

// Ends a movie that was not closed explicitly; the result is lost here, while a writer already
// closed has nothing left to do.
QBMediaPlayerFileWriterMOV::~QBMediaPlayerFileWriterMOV() { Close(); }

// The common end of both Open methods, which have checked the arguments by then. The depth is used
// just to choose between the two picture settings: 8 gives 1, while 10, 12, 13 and 16 give 2.
unsigned QBMediaPlayerFileWriterMOV::Create(const std::string& fileName, unsigned width, unsigned height,
                                            unsigned playRate, unsigned playScale, QBMediaPlayerEnums::BitDepth bd,
                                            double sampleRate, std::uint32_t audioFlags, unsigned channels,
                                            unsigned bits, unsigned tracks)
{
    // 8-bit pictures are stored at 24 bits; deeper ones ask for the codec's 32-bit depth.
    const QBQT_FCP_Optimize optimize = bd == QBMediaPlayerEnums::BitDepth8 ? 1 : 2;
    const QBQT_TimeCodeID start{};
    if (QTVFileCreate(&movie_, fileName.c_str(), long(width), long(height), playScale, playRate, kQBQTFormatQBHD,
                      optimize, long(width), 1, 1, sampleRate, audioFlags, QBFourCC("lpcm"), channels, bits, &start,
                      tracks) != kQTVSuccess) {
        // Keeps the rule that a non-null handle is an open movie; otherwise the next Open would
        // answer AlreadyInitialised after a failed one.
        movie_ = nullptr;
        return Failed;
    }
    return Success;
}

unsigned QBMediaPlayerFileWriterMOV::Open(const std::string& fileName, unsigned width, unsigned height,
                                          unsigned playRate, unsigned playScale, QBMediaPlayerEnums::BitDepth bd,
                                          double, QBMediaPlayerEncoder* encoder)
{
    if (!encoder) return BadArgument;
    if (movie_) return AlreadyInitialised;
    // Checked here because Create would take any depth other than 8 as a deep one.
    if (bd != 8 && bd != 10 && bd != 12 && bd != 13 && bd != 16) return BadArgument;
    // The zeros stand for a movie without sound: no rate, flags, channels, sample size or tracks.
    return Create(fileName, width, height, playRate, playScale, bd, 0, 0, 0, 0, 0);
}

unsigned QBMediaPlayerFileWriterMOV::Open(const std::string& fileName, unsigned width, unsigned height,
                                          unsigned playRate, unsigned playScale, QBMediaPlayerEnums::BitDepth bd,
                                          double, QBMediaPlayerEncoder* encoder, unsigned audioTracks,
                                          unsigned audioChannels, unsigned audioSampleRate,
                                          QBMediaPlayerEnums::BitDepth audioBitDepth,
                                          QBMediaPlayerEnums::Endian audioEndian,
                                          QBMediaPlayerEncoderAudible* audibleEncoder)
{
    if (!encoder || !audibleEncoder) return BadArgument;
    if (movie_) return AlreadyInitialised;
    if (audioSampleRate != 44100 && audioSampleRate != 48000) return BadArgument;
    if (bd != 8 && bd != 10 && bd != 12 && bd != 13 && bd != 16) return BadArgument;
    unsigned bits = 0;
    // Turns the enum into the plain number of bits the library takes, letting through whole-byte
    // sizes up to 32.
    switch (audioBitDepth) {
    case 8: case 16: case 24: case 32: bits = audioBitDepth; break;
    default: return BadArgument;
    }
    // An unknown byte order answers Failed, not BadArgument as the other checks on the arguments
    // do.
    if (audioEndian != QBMediaPlayerEnums::EndianLittle && audioEndian != QBMediaPlayerEnums::EndianBig) return Failed;
    // Samples of each accepted size are declared as signed integers; little-endian is the absence
    // of the big-endian flag, so it adds nothing.
    std::uint32_t flags = kQTVAudioFlagSignedInteger;
    if (audioEndian == QBMediaPlayerEnums::EndianBig) flags |= kQTVAudioFlagBigEndian;
    return Create(fileName, width, height, playRate, playScale, bd, audioSampleRate, flags, audioChannels, bits,
                  audioTracks);
}

// Needs an open movie and tests that first, so a null buffer with no movie open answers Refused.
// Unlike the H.264 writer, no thread is attached before the write, and the sample carries no flags
// or display offset.
unsigned QBMediaPlayerFileWriterMOV::WriteVideo(QBMediaPlayerSampleBuffer* buffer)
{
    if (!movie_) return Refused;
    if (!buffer) return BadArgument;
    long long bytes = 0;
    // The size is narrowed to 32 bits for the library; a larger count would wrap round and cut the
    // sample short, so it is refused.
    if (buffer->GetByteCount(&bytes) != Success || bytes < 0 || bytes > 0xFFFFFFFFll) return Failed;
    // Reset so that the code read after the call does not stem from an earlier failure elsewhere.
    errno = 0;
    const QTVResult r = QTVWriteVideoSample(movie_, buffer->Buffer(), std::uint32_t(bytes));
    return WriteStatus(r, errno);
}

// The byte count comes from the buffer and the frame count from the caller, and the two are not
// compared here. They must describe the same block: 24,000 frames of 16-bit stereo are 24,000 x 2
// x 2 = 96,000 bytes.
unsigned QBMediaPlayerFileWriterMOV::WriteAudio(QBMediaPlayerSampleBuffer* buffer, unsigned track, unsigned frames)
{
    if (!movie_) return Refused;
    if (!buffer) return BadArgument;
    long long bytes = 0;
    if (buffer->GetByteCount(&bytes) != Success || bytes < 0 || bytes > 0xFFFFFFFFll) return Failed;
    errno = 0;
    const QTVResult r = QTVWriteAudioSample(movie_, buffer->Buffer(), std::uint32_t(bytes), frames, track);
    return WriteStatus(r, errno);
}

// May be called again without harm, since a writer with no movie answers Success. The status
// matters to the caller: a full disk can show up as late as the close.
unsigned QBMediaPlayerFileWriterMOV::Close()
{
    if (!movie_) return Success;
    errno = 0;
    const QTVResult r = QTVFileClose(movie_);
    const int error = errno;
    // Cleared whatever the library answered, so the writer can open another movie and the
    // destructor will not close this one again.
    movie_ = nullptr;
    return WriteStatus(r, error);
}

QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV::QBMediaPlayerExporterEncoderFileWriterQBHDIntermediateMOV(
    QBHD_PixelFormat pixelFormat, QBHD_EncodedFormat encodedFormat, unsigned flags, QBHD_EncodingQuality quality,
    QBMediaPlayerEnums::BitDepth audioBitDepth, unsigned audioChannels, unsigned audioTracks,
    QBMediaPlayerEnums::Endian audioEndian)
{
    // Encoders may complete frames out of order, so if frame 5 is ready before frame 4 it waits
    // and the movie gets 4, then 5. No display offset is written that could put them right later.
    visualWriteOrder_ = WriteByFrameIndex;
    // In seconds: at 48,000 Hz half a second is 24,000 audio frames, at 44,100 Hz it is 22,050.
    audioWriteLengthPreference_ = 0.5;
    // The target passes itself as the owner, to which the encoder reports its completed frames.
    auto visual = std::make_unique<QBMediaPlayerEncoderQBHD>(pixelFormat, encodedFormat, flags, quality, this);
    // Hands over ownership of both parts; if the encoders turn out not valid, the base keeps
    // neither.
    SetComponents(std::move(visual), std::make_unique<QBMediaPlayerFileWriterMOV>(), audioBitDepth, audioChannels,
                  audioTracks, audioEndian);
}
