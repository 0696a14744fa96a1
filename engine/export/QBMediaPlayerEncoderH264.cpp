// The H.264 encoder: frames to the session, encoded frames back to the sample buffers of the
// frames they show.
#include "engine/export/QBMediaPlayerEncoderH264.h"

#include "engine/render/QBMediaPlayer3DDisplayTypeUtilities.h"
#include "engine/render/QBMediaPlayerSampleBufferAsyncPipeline.h"
#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "libs/movie/H264Session.h"
#include "libs/movieio/MovieWriter32.h"

#include <cstring>

using namespace QBMediaPlayerStatus;

// Encodes rendered BGRA frames to H.264 and matches each encoded frame with the sample buffer that
// waits for it. Encode files set and buffer in pending_ under the frame's display time and feeds
// the session, which may return no frame, this one or earlier ones. Deliver looks each returned
// frame up by that time, fills its buffer and completes it, on the thread that called Encode or
// the flush. mutex_ guards session and map but is released before completions. Call Open first,
// and flush before Close, which drops whatever is still held.
QBMediaPlayerEncoderH264::QBMediaPlayerEncoderH264(unsigned playRate, unsigned playScale, unsigned bitRate,
                                                   QBMediaPlayerEncoderOwner* owner)
    : QBMediaPlayerEncoder(owner), playRate_(playRate), playScale_(playScale), bitRate_(bitRate)
{
}

QBMediaPlayerEncoderH264::~QBMediaPlayerEncoderH264() { Close(); }

unsigned QBMediaPlayerEncoderH264::Open(unsigned width, unsigned height, std::uint32_t requirements)
{
    if (!valid_ || playRate_ == 0 || playScale_ == 0) return NotValid;
    if (width == 0 || height == 0) return BadArgument;
    // Opening again replaces the running session and forgets its pending frames. This must come
    // before the lock, as Close takes the same mutex, which is not recursive.
    Close();
    std::lock_guard lock(mutex_);
    width_ = width;
    height_ = height;
    // Picks the one image of each set that Encode will read. Requirements 4 and 0x8000 both select
    // image type 0x8000, 1 asks for the current 3D display type, and the other accepted values are
    // image types themselves.
    switch (requirements) {
    case 1: imageType_ = QBMediaPlayerQuorbeamCodec3DDisplayTypeUtilities::Get3DDisplayType(); break;
    case 4:
    case 0x8000: imageType_ = 0x8000; break;
    case 8: case 16: case 32: case 64: case 128: case 256: case 512: case 1024: case 2048: case 4096: case 8192:
    case 0x4000: case 0x10000: case 0x20000: imageType_ = requirements; break;
    default: return NotValid;  // stereo pairs (2) and anything else have no single picture
    }
    qb::movie::H264SessionSettings settings;
    settings.width = width;
    settings.height = height;
    // A frame lasts playRate_ units of 1/playScale_ second: a rate of 1001 with a scale of 30000
    // gives about 29.97 frames a second.
    settings.timeScale = playScale_;
    settings.frameDuration = playRate_;
    settings.keyFrameInterval = 30;
    // Reordering lets frames leave in another order than they came in, which is why pending_ is
    // searched by display time and not used as a queue.
    settings.frameReordering = true;
    settings.averageBytesPerSecond = bitRate_;
    // Read only here, so EnableFramePackingSEI has to be called before Open to have an effect on
    // this session.
    settings.framePackingSEI = framePackingSEI_;
    std::string error;
    session_ = qb::movie::H264Session::Create(settings, &error);
    if (!session_) return Failed;
    // Kept for the whole session, because Deliver attaches it to every sample.
    sampleDescription_ = session_->SampleDescription(true);
    submitted_ = false;
    return Success;
}

unsigned QBMediaPlayerEncoderH264::Encode(QBMediaPlayerImageSet* set, QBMediaPlayerSampleBuffer* buffer)
{
    if (!valid_) return NotValid;
    if (!set || !buffer) return BadArgument;
    // Only the pipeline's kind of set knows its play list frame index, from which the display time
    // is computed.
    auto* pipelineSet = dynamic_cast<QBMediaPlayerImageSetAsyncPipeline*>(set);
    unsigned index = 0;
    if (!pipelineSet) return BadArgument;
    if (const unsigned s = pipelineSet->GetPlayListFrameIndex(&index); s != Success) return s;
    std::vector<qb::movie::H264EncodedFrame> frames;
    {
        // Covers lookup, registration and encoding as one step; the block ends before Deliver,
        // which locks the same mutex itself.
        std::lock_guard lock(mutex_);
        if (!session_) return NotValid;
        QBMediaPlayerImage* image = nullptr;
        if (set->GetImage(QBMediaPlayerEnums::ImageTypes(imageType_), &image) != Success || !image) return BadArgument;
        unsigned w = 0, h = 0, pitch = 0;
        QBMediaPlayerEnums::ColorSpace cs{};
        QBMediaPlayerEnums::BitDepth bd{};
        void* pixels = nullptr;
        unsigned long long size = 0;
        if (image->GetDimensions(&w, &h) != Success || image->GetColorSpace(&cs) != Success ||
            image->GetBitDepth(&bd) != Success || image->GetPitch(&pitch) != Success ||
            image->GetPixelsPtr(&pixels, &size) != Success || !pixels)
            return Failed;
        // The session was made for one size and is told that the data is BGRA, so a picture of
        // another size or format must not reach it.
        if (w != width_ || h != height_ || cs != QBMediaPlayerEnums::ColorSpaceBGRA ||
            bd != QBMediaPlayerEnums::BitDepth8)
            return Failed;
        // Widened before multiplying: with playRate_ 1001, index 3 gives 3003, while index
        // 4,300,000 gives 4,304,300,000, which no longer fits 32 bits.
        const std::int64_t displayTime = std::int64_t(playRate_) * index;
        // Registered before encoding, so that a frame index still pending is refused before the
        // session sees it twice and the first entry keeps its buffer.
        if (!pending_.emplace(displayTime, Pending{set, buffer}).second) return Failed;
        qb::movie::H264Picture picture;
        picture.data = static_cast<const std::uint8_t*>(pixels);
        picture.size = std::size_t(size);
        picture.rowBytes = pitch;
        picture.format = qb::movie::H264PixelFormat::BGRA;
        if (!session_->Encode(picture, displayTime, frames)) {
            // The session did not take the frame, so no output will ever claim this entry.
            pending_.erase(displayTime);
            return Failed;
        }
        submitted_ = true;
        // The session converted the picture into its own planes: the rendered images are not
        // needed while libx264 holds the frame back for reordering and look-ahead.
        ReleaseImages(set);
    }
    // The frame is in the session now; a failed delivery of another one ends the export
    // through Error.
    Deliver(frames);
    return Success;
}

unsigned QBMediaPlayerEncoderH264::FlushFramesAtPlayListFrameIndex(unsigned)
{
    if (!valid_) return NotValid;
    std::vector<qb::movie::H264EncodedFrame> frames;
    {
        std::lock_guard lock(mutex_);
        // The export's end: whatever frame came last, every held frame is wanted now.
        if (!session_ || !submitted_) return Success;
        if (!session_->CompleteFrames(frames)) {
            Error(Failed);
            return Failed;
        }
    }
    return Deliver(frames);
}

// Outside the mutex: the target's completion may end the export and close this encoder.
unsigned QBMediaPlayerEncoderH264::Deliver(std::vector<qb::movie::H264EncodedFrame>& frames)
{
    // Failures are collected: the remaining frames are still delivered, and Error is called once
    // at the end, not once per frame.
    unsigned status = Success;
    for (auto& frame : frames) {
        Pending p{};
        std::vector<std::uint8_t> description;
        {
            // Held for the lookup alone. The entry is removed and the description copied here, so
            // nothing below depends on members that a Close or Open could change.
            std::lock_guard lock(mutex_);
            auto it = pending_.find(frame.displayTime);
            if (it == pending_.end()) {
                status = Failed;
                continue;
            }
            p = it->second;
            pending_.erase(it);
            description = sampleDescription_;
        }
        // The description, flags and display offset are set through the pipeline's buffer type, so
        // another kind of buffer counts as a failed frame.
        auto* buffer = dynamic_cast<QBMediaPlayerSampleBufferAsyncPipeline*>(p.buffer);
        if (!buffer || buffer->Alloc((long long)frame.data.size(), nullptr) != Success) {
            status = Failed;
            continue;
        }
        std::memcpy(buffer->Buffer(), frame.data.data(), frame.data.size());
        buffer->SetImageDescriptionHandle(&description);
        buffer->SetMediaSampleFlags(frame.keyFrame ? 0 : kQTV32SampleNotSync);
        buffer->SetDisplayOffset(frame.displayOffset());
        // Comes last, since the owner may use the buffer as soon as it is told; everything about
        // the sample has to be set by then.
        if (EncodeComplete(buffer) != Success) status = Failed;
    }
    // A frame that cannot be delivered leaves the movie short: the export must not end as whole.
    if (status != Success) Error(Failed);
    return status;
}

// Discards frames the session still holds without completing their buffers; a caller that wants
// them must flush first.
unsigned QBMediaPlayerEncoderH264::Close()
{
    if (!valid_) return NotValid;
    std::lock_guard lock(mutex_);
    session_.reset();
    pending_.clear();  // their sets and buffers belong to the target
    submitted_ = false;
    return Success;
}

// This and the bit depth below are the input format that Encode insists on, not a property of the
// H.264 stream.
unsigned QBMediaPlayerEncoderH264::GetColorSpace(QBMediaPlayerEnums::ColorSpace* cs)
{
    return CopyOut(valid_, cs, QBMediaPlayerEnums::ColorSpaceBGRA);
}

unsigned QBMediaPlayerEncoderH264::GetBitDepth(QBMediaPlayerEnums::BitDepth* bd)
{
    return CopyOut(valid_, bd, QBMediaPlayerEnums::BitDepth8);
}
