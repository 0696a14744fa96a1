// The PCM encoder: a block whose format is the encoder's is copied as it is.
#include "engine/export/QBMediaPlayerEncoderAudibleUncompressed.h"

#include "engine/foundation/QBMediaPlayerAudioChunk.h"
#include "engine/foundation/QBMediaPlayerSampleBuffer.h"
#include "engine/foundation/QBMediaPlayerStatus.h"

#include <cstring>

using namespace QBMediaPlayerStatus;

namespace {

// Turns PCM audio chunks into sample buffers by a plain copy on a pool thread. Open starts the
// pool with one CopyWorker, Encode queues a chunk with the buffer to fill, and the worker checks
// the format, copies the bytes and reports through EncodeComplete. Encode therefore returns before
// the buffer is filled, so chunk and buffer must both live until the completion or an error
// arrives. The format is fixed at construction, and Close stops the pool.
class CopyWorker : public QBMediaPlayerEncoderWorkerPool::Worker {
public:
    CopyWorker(QBMediaPlayerEncoderAudible* encoder, QBMediaPlayerEnums::BitDepth bd, unsigned channels,
               QBMediaPlayerEnums::Endian endian)
        : encoder_(encoder), bitDepth_(bd), channels_(channels), endian_(endian)
    {
    }
    unsigned Run(void* input, QBMediaPlayerSampleBuffer* out) override
    {
        auto* chunk = static_cast<QBMediaPlayerAudioChunk*>(input);
        QBMediaPlayerEnums::BitDepth bd{};
        unsigned channels = 0;
        QBMediaPlayerEnums::Endian endian{};
        long long bytes = 0;
        // The chunk describes itself; if one of these queries fails, nothing has been allocated or
        // copied yet.
        if (chunk->GetBitDepth(&bd) != Success || chunk->GetNumChannels(&channels) != Success ||
            chunk->GetEndian(&endian) != Success || chunk->GetActualSizeOfContainedAudio(&bytes) != Success)
            return Failed;
        // No conversion happens here: a stereo chunk sent to an encoder made for six channels is
        // refused, because its bytes would be read wrongly under the format the getters announce.
        if (bd != bitDepth_ || channels != channels_ || endian != endian_) return BadArgument;
        if (out->Alloc(bytes, nullptr) != Success) return OutOfMemory;
        // An empty chunk still completes, with an empty buffer; the test keeps memcpy from being
        // called with a pointer that may be null, which is undefined even for zero bytes.
        if (bytes > 0) std::memcpy(out->Buffer(), chunk->Buffer(), std::size_t(bytes));
        return encoder_->EncodeComplete(out);
    }

private:
    QBMediaPlayerEncoderAudible* encoder_;
    QBMediaPlayerEnums::BitDepth bitDepth_;
    unsigned channels_;
    QBMediaPlayerEnums::Endian endian_;
};

}  // namespace

QBMediaPlayerEncoderAudibleUncompressed::QBMediaPlayerEncoderAudibleUncompressed(
    QBMediaPlayerEnums::BitDepth bd, unsigned channels, unsigned tracks, QBMediaPlayerEnums::Endian endian,
    QBMediaPlayerEncoderOwner* owner)
    : QBMediaPlayerEncoderAudible(owner), bitDepth_(bd), channels_(channels), tracks_(tracks), endian_(endian)
{
    // Only 16-bit audio makes a valid encoder. Open, Encode and Close test valid_ first, so a
    // wrong depth shows up as NotValid there and not as an exception here.
    valid_ = bd == QBMediaPlayerEnums::BitDepth16 && pool_.IsValid();
}

// The worker calls back into this object, so the pool has to stop while all members still exist.
QBMediaPlayerEncoderAudibleUncompressed::~QBMediaPlayerEncoderAudibleUncompressed() { Close(); }

unsigned QBMediaPlayerEncoderAudibleUncompressed::Open()
{
    if (!valid_) return NotValid;
    std::lock_guard lock(openMutex_);
    if (open_) return Refused;
    // A single worker means that one chunk is copied at a time. If Start fails, open_ stays false
    // and Open may be tried again.
    const unsigned status = pool_.Start(
        1, [this] { return std::make_unique<CopyWorker>(this, bitDepth_, channels_, endian_); },
        [this](unsigned error) { Error(error); });
    if (status != Success) return status;
    open_ = true;
    return Success;
}

unsigned QBMediaPlayerEncoderAudibleUncompressed::Encode(QBMediaPlayerAudioChunk* chunk,
                                                         QBMediaPlayerSampleBuffer* buffer)
{
    if (!valid_) return NotValid;
    if (!chunk || !buffer) return BadArgument;
    // openMutex_ is not taken here: Submit can wait for the worker, and a Close from another
    // thread must not have to wait behind it.
    return pool_.Submit(chunk, buffer);
}

unsigned QBMediaPlayerEncoderAudibleUncompressed::Close()
{
    if (!valid_) return NotValid;
    std::lock_guard lock(openMutex_);
    // Stops the pool only if Open started it, so closing twice, or closing an encoder that was
    // never opened, is harmless and returns Success.
    if (open_) pool_.Stop();
    open_ = false;
    return Success;
}

unsigned QBMediaPlayerEncoderAudibleUncompressed::GetBitDepth(QBMediaPlayerEnums::BitDepth* bd)
{
    return CopyOut(valid_, bd, bitDepth_);
}
unsigned QBMediaPlayerEncoderAudibleUncompressed::GetNumChannels(unsigned* channels)
{
    return CopyOut(valid_, channels, channels_);
}
unsigned QBMediaPlayerEncoderAudibleUncompressed::GetNumTracks(unsigned* tracks) { return CopyOut(valid_, tracks, tracks_); }
unsigned QBMediaPlayerEncoderAudibleUncompressed::GetEndian(QBMediaPlayerEnums::Endian* endian)
{
    return CopyOut(valid_, endian, endian_);
}

std::uint32_t QBMediaPlayerEncoderAudibleUncompressed::GetAudioFormat()
{
    // 0 means no format: the encoder is invalid, or its endian value is neither big nor little.
    if (!valid_) return 0;
    if (endian_ == QBMediaPlayerEnums::EndianBig) return QBFourCC("twos");
    if (endian_ == QBMediaPlayerEnums::EndianLittle) return QBFourCC("sowt");
    return 0;
}
