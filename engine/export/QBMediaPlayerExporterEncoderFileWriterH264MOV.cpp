// The H.264 export target and its movie writer over MovieWriter32.
#include "engine/export/QBMediaPlayerExporterEncoderFileWriterH264MOV.h"

#include "engine/export/QBMediaPlayerEncoderH264.h"
#include "engine/render/QBMediaPlayerSampleBufferAsyncPipeline.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/export/QBMediaPlayerExportResult.h"
#include "libs/movieio/MovieWriter32.h"

#include <cerrno>

#include <memory>

using namespace QBMediaPlayerStatus;

namespace {
// A refused write: a full volume is told apart from other failures by the write's errno.
unsigned WriteStatus(QTVResult result, int error)
{
    // The errno is looked at after a refusal alone, so a value left behind by a write that
    // succeeded cannot turn into an error.
    if (result == kQTVSuccess) return Success;
    return QBMediaPlayerExportResult::IsNoRoomError(error) ? QBMediaPlayerExportResult::DiskFull : Failed;
}
}  // namespace

// Closes a movie still open when the writer goes; after an explicit Close the handle is null and
// this does nothing. The status is dropped here, so a caller that needs it calls Close itself.
QBMediaPlayerFileWriterMOVH264::~QBMediaPlayerFileWriterMOVH264() { Close(); }

unsigned QBMediaPlayerFileWriterMOVH264::Open(const std::string&, unsigned, unsigned, unsigned, unsigned,
                                              QBMediaPlayerEnums::BitDepth, double, QBMediaPlayerEncoder*)
{
    return Refused;
}

unsigned QBMediaPlayerFileWriterMOVH264::Open(const std::string& fileName, unsigned width, unsigned height,
                                              unsigned playRate, unsigned playScale, QBMediaPlayerEnums::BitDepth,
                                              double, QBMediaPlayerEncoder* encoder, unsigned audioTracks,
                                              unsigned audioChannels, unsigned audioSampleRate,
                                              QBMediaPlayerEnums::BitDepth audioBitDepth, QBMediaPlayerEnums::Endian,
                                              QBMediaPlayerEncoderAudible* audibleEncoder)
{
    if (!encoder || !audibleEncoder) return BadArgument;
    // One movie at a time: a second Open before Close is refused and leaves the open movie as it
    // was.
    if (movie_) return Failed;
    // The endian parameter is unnamed and unused here; the encoder's own format code, the
    // QuickTime one for little-endian PCM, decides instead.
    if (audibleEncoder->GetAudioFormat() != QBFourCC("sowt")) return BadArgument;
    const QBQT_TimeCodeID start{};
    // The scale is passed ahead of the rate, the reverse of this method's own parameter order.
    lastCreateResult_ = QTV32FileCreate(&movie_, fileName.c_str(), long(width), long(height), playScale, playRate,
                                        kQBQTFormatH264, 1, long(width), 1, 1, double(audioSampleRate),
                                        kQTVAudioFlagSignedInteger, QBFourCC("lpcm"), audioChannels,
                                        unsigned(audioBitDepth), &start, audioTracks);
    if (lastCreateResult_ != kQTVSuccess) {
        // A null handle means "no movie open" to the writes and to Close, so nothing a failed
        // creation stored may stay in it.
        movie_ = nullptr;
        return Failed;
    }
    // Let go of the creating thread; the first write takes the movie over.
    QTV32DetachFromThread(movie_);
    // The default id matches no running thread, so the first write fails the equality test in
    // AttachHere, skips the detach and goes straight to the attach.
    attached_ = std::thread::id();
    return Success;
}

// Moves the movie to the calling thread when another one holds it. After Open on thread A, the
// first write on thread B attaches and records B, and B's later writes return at the first test. A
// Close on A then finds B recorded, so it detaches before it attaches. The callers test for a null
// movie beforehand.
bool QBMediaPlayerFileWriterMOVH264::AttachHere()
{
    if (attached_ == std::this_thread::get_id()) return true;
    if (attached_ != std::thread::id() && QTV32DetachFromThread(movie_) != kQTVSuccess) return false;
    if (QTV32AttachToThread(movie_) != kQTVSuccess) return false;
    attached_ = std::this_thread::get_id();
    return true;
}

unsigned QBMediaPlayerFileWriterMOVH264::WriteVideo(QBMediaPlayerSampleBuffer* buffer)
{
    // The description, flags and display offset read below come from this buffer type. The cast
    // also gives null for a null buffer, so both cases end as a bad argument.
    auto* sample = dynamic_cast<QBMediaPlayerSampleBufferAsyncPipeline*>(buffer);
    if (!sample) return BadArgument;
    if (!movie_ || !AttachHere()) return Failed;
    QBMediaPlayerSampleBufferAsyncPipeline::ImageDescriptionHandle description = nullptr;
    if (sample->GetImageDescriptionHandle(&description) != Success) return Failed;
    // The description is the caller's to free; holding it here frees it on the early return below
    // as well as after the write.
    std::unique_ptr<std::vector<std::uint8_t>> owned(description);
    unsigned long flags = 0;
    std::int64_t offset = 0;
    long long bytes = 0;
    // The library call takes a 32-bit size. Without the upper bound 4,294,967,296 bytes would be
    // cast to 0 and written as an empty sample.
    if (sample->GetMediaSampleFlags(&flags) != Success || sample->GetDisplayOffset(&offset) != Success ||
        sample->GetByteCount(&bytes) != Success || bytes < 0 || bytes > 0xFFFFFFFFll)
        return Failed;
    // Cleared first, or a "no space" code left by some earlier call could make an unrelated
    // refusal look like a full disk.
    errno = 0;
    const QTVResult r =
        QTV32WriteH264Sample(movie_, sample->Buffer(), std::uint32_t(bytes), owned->data(), std::uint32_t(flags), offset);
    return WriteStatus(r, errno);
}

unsigned QBMediaPlayerFileWriterMOVH264::WriteAudio(QBMediaPlayerSampleBuffer* buffer, unsigned track, unsigned frames)
{
    if (!buffer) return BadArgument;
    if (!movie_ || !AttachHere()) return Failed;
    long long bytes = 0;
    if (buffer->GetByteCount(&bytes) != Success || bytes < 0 || bytes > 0xFFFFFFFFll) return Failed;
    errno = 0;
    const QTVResult r = QTV32WriteAudioSample(movie_, buffer->Buffer(), std::uint32_t(bytes), frames, track);
    return WriteStatus(r, errno);
}

unsigned QBMediaPlayerFileWriterMOVH264::Close()
{
    if (!movie_) return Success;
    // Closed on whichever thread ends the export.
    AttachHere();
    errno = 0;
    const QTVResult r = QTV32FileClose(movie_);
    // Copied at once, before any later call can change it.
    const int error = errno;
    // The handle is dropped even when the close was refused, so the destructor does not close the
    // same movie twice.
    movie_ = nullptr;
    attached_ = std::thread::id();
    return WriteStatus(r, error);
}

QBMediaPlayerExporterEncoderFileWriterH264MOV::QBMediaPlayerExporterEncoderFileWriterH264MOV(
    unsigned playRate, unsigned playScale, unsigned bitRate, QBMediaPlayerEnums::BitDepth audioBitDepth,
    unsigned audioChannels, unsigned audioTracks, QBMediaPlayerEnums::Endian audioEndian)
{
    // The encoder delivers in decode order, where a frame can come after a later one it is
    // predicted from. Sorting by frame index would lose that order; the display offset written
    // with each sample carries the showing time instead.
    visualWriteOrder_ = WriteInCompletionOrder;
    audioWriteLengthPreference_ = 0.5;
    // The encoder gets this target as its owner. If SetComponents finds the encoders not valid it
    // keeps none of the parts, which is why later calls test IsValid.
    auto visual = std::make_unique<QBMediaPlayerEncoderH264>(playRate, playScale, bitRate, this);
    SetComponents(std::move(visual), std::make_unique<QBMediaPlayerFileWriterMOVH264>(), audioBitDepth, audioChannels,
                  audioTracks, audioEndian);
}

unsigned QBMediaPlayerExporterEncoderFileWriterH264MOV::SetRenderRequirements(std::uint32_t requirements)
{
    // Must come before the cast below, since a target that is not valid holds no visual encoder.
    // The cast needs no run-time check because the constructor handed over this very encoder type.
    if (!IsValid()) return NotValid;
    if (requirements == 2) return BadArgument;
    if (requirements == 0x10000) static_cast<QBMediaPlayerEncoderH264*>(visualEncoder_.get())->EnableFramePackingSEI();
    return QBMediaPlayerExporterEncoderFileWriterDirectComponents::SetRenderRequirements(requirements);
}
