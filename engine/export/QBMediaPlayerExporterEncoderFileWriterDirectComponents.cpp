// The direct-components export target: hand-over to the encoders, audio gathering, the
// writing thread that restores the order of encoded samples, and the end of an export.
#include "engine/export/QBMediaPlayerExporterEncoderFileWriterDirectComponents.h"

#include "engine/export/QBMediaPlayerEncoderAudibleUncompressed.h"
#include "engine/export/QBMediaPlayerExportResult.h"
#include "engine/export/QBMediaPlayerExporter.h"
#include "engine/foundation/QBMediaPlayerAudioChunk.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/foundation/QBMediaPlayerSampleBuffer.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "libs/common/MovieTemporary.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <filesystem>

using namespace QBMediaPlayerStatus;

namespace {
// Answered when an encoder reports a buffer that is not in the in-flight map, for example one it
// has reported before.
constexpr unsigned kNotInFlight = 34;
// Kept in storedError_ by Cancel. It marks an ending that was asked for: Stop does not turn it
// into a failure, and the writing thread does not report it to the exporter.
constexpr unsigned kCancelled = 31;
}  // namespace

QBMediaPlayerExporterEncoderFileWriterDirectComponents::~QBMediaPlayerExporterEncoderFileWriterDirectComponents()
{
    DetachFromExporter();
    // Joins the writing thread, which uses the encoders, the file writer and the pools until its
    // last steps. None of them may go before it has ended.
    Cancel();
    // The encoders may call back into this object while they close.
    if (visualEncoder_) visualEncoder_->Close();
    if (audibleEncoder_) audibleEncoder_->Close();
    visualEncoder_.reset();
    audibleEncoder_.reset();
    fileWriter_.reset();
}

void QBMediaPlayerExporterEncoderFileWriterDirectComponents::DetachFromExporter()
{
    if (QBMediaPlayerExporter* e = exporter_.load()) e->DetachEncoderFileWriter(this);
}

// Takes ownership of the visual encoder and the writer, and builds the audio encoder from the
// given format. The visual encoder must not be null, as it is asked at once whether it is valid.
// If either encoder is not, all three parts are dropped together, so that IsValid answers false
// and Start refuses.
void QBMediaPlayerExporterEncoderFileWriterDirectComponents::SetComponents(
    std::unique_ptr<QBMediaPlayerEncoder> visual, std::unique_ptr<QBMediaPlayerFileWriter> writer,
    QBMediaPlayerEnums::BitDepth audioBitDepth, unsigned audioChannels, unsigned audioTracks,
    QBMediaPlayerEnums::Endian audioEndian)
{
    visualEncoder_ = std::move(visual);
    audibleEncoder_ = std::make_unique<QBMediaPlayerEncoderAudibleUncompressed>(audioBitDepth, audioChannels,
                                                                                audioTracks, audioEndian, this);
    fileWriter_ = std::move(writer);
    if (!visualEncoder_->IsValid() || !audibleEncoder_->IsValid()) {
        visualEncoder_.reset();
        audibleEncoder_.reset();
        fileWriter_.reset();
    }
}

// The picture encoder and the file writer are required, the audio encoder is not: a target without
// one is valid, and Start refuses it only when audio is to be exported.
bool QBMediaPlayerExporterEncoderFileWriterDirectComponents::IsValid()
{
    return valid_ && visualEncoder_ && fileWriter_ && visualEncoder_->IsValid() &&
           (!audibleEncoder_ || audibleEncoder_->IsValid());
}

unsigned QBMediaPlayerExporterEncoderFileWriterDirectComponents::SetExporter(QBMediaPlayerExporter* exporter)
{
    if (!valid_) return NotValid;
    if (!exporter) return BadArgument;
    exporter_ = exporter;
    return Success;
}

bool QBMediaPlayerExporterEncoderFileWriterDirectComponents::ContainsLinkToExporter(QBMediaPlayerExporter* exporter)
{
    return exporter && exporter == exporter_.load();
}

unsigned QBMediaPlayerExporterEncoderFileWriterDirectComponents::GetColorSpace(QBMediaPlayerEnums::ColorSpace* cs)
{
    if (!valid_ || !visualEncoder_) return NotValid;
    return visualEncoder_->GetColorSpace(cs);
}
unsigned QBMediaPlayerExporterEncoderFileWriterDirectComponents::GetBitDepth(QBMediaPlayerEnums::BitDepth* bd)
{
    if (!valid_ || !visualEncoder_) return NotValid;
    return visualEncoder_->GetBitDepth(bd);
}
unsigned QBMediaPlayerExporterEncoderFileWriterDirectComponents::GetAudioBitDepth(QBMediaPlayerEnums::BitDepth* bd)
{
    if (!valid_ || !audibleEncoder_) return NotValid;
    return audibleEncoder_->GetBitDepth(bd);
}
unsigned QBMediaPlayerExporterEncoderFileWriterDirectComponents::GetAudioNumTracks(unsigned* tracks)
{
    if (!valid_ || !audibleEncoder_) return NotValid;
    return audibleEncoder_->GetNumTracks(tracks);
}
unsigned QBMediaPlayerExporterEncoderFileWriterDirectComponents::GetAudioNumChannels(unsigned* channels)
{
    if (!valid_ || !audibleEncoder_) return NotValid;
    return audibleEncoder_->GetNumChannels(channels);
}
unsigned QBMediaPlayerExporterEncoderFileWriterDirectComponents::GetAudioEndian(QBMediaPlayerEnums::Endian* endian)
{
    if (!valid_ || !audibleEncoder_) return NotValid;
    return audibleEncoder_->GetEndian(endian);
}
unsigned QBMediaPlayerExporterEncoderFileWriterDirectComponents::GetVisualWriteOrder(VisualWriteOrder* order)
{
    return CopyOut(valid_, order, visualWriteOrder_);
}
unsigned QBMediaPlayerExporterEncoderFileWriterDirectComponents::GetAudioWriteLengthPreference(double* seconds)
{
    return CopyOut(valid_, seconds, audioWriteLengthPreference_);
}
unsigned QBMediaPlayerExporterEncoderFileWriterDirectComponents::ReleaseSampleBuffer(QBMediaPlayerSampleBuffer* buffer)
{
    return bufferPool_.ReleaseSampleBuffer(buffer);
}

// Gives only the images back to the exporter. The set object lives on, because its frame index is
// still needed to order the sample and report progress; ReleaseSet deletes it.
unsigned QBMediaPlayerExporterEncoderFileWriterDirectComponents::ReleaseVisualImages(QBMediaPlayerImageSet* set)
{
    if (!valid_) return NotValid;
    if (!set) return BadArgument;
    QBMediaPlayerExporter* e = exporter_.load();
    return e ? e->ReleaseImages(set) : NotValid;
}

// Reads the encoders' formats, creates the temporary movie, resets the state of the last export,
// opens the encoders and the file writer, and starts the writing thread last. A failure on the way
// closes what was opened and discards the temporary file.
unsigned QBMediaPlayerExporterEncoderFileWriterDirectComponents::Start()
{
    if (!IsValid()) return NotValid;
    JoinWriter();  // an earlier export's thread, outside the state mutex its clean-up takes
    std::lock_guard lock(stateMutex_);
    if (running_) return WorkerRunning;
    // The whole start works from this one copy of the settings.
    const Settings s = settings_;
    if (s.fileName.empty()) return BadArgument;
    if (s.exportAudio && (!audibleEncoder_ || !SupportsAudio())) return Refused;

    QBMediaPlayerEnums::ColorSpace cs{};
    QBMediaPlayerEnums::BitDepth bd{}, audioBd = QBMediaPlayerEnums::BitDepth16;
    QBMediaPlayerEnums::Endian audioEndian = QBMediaPlayerEnums::EndianLittle;
    unsigned channels = 2, tracks = 1;
    unsigned status = visualEncoder_->GetColorSpace(&cs);
    if (status == Success) status = visualEncoder_->GetBitDepth(&bd);
    if (status == Success && audibleEncoder_) {
        status = audibleEncoder_->GetBitDepth(&audioBd);
        if (status == Success) status = audibleEncoder_->GetEndian(&audioEndian);
        if (status == Success) status = audibleEncoder_->GetNumChannels(&channels);
        if (status == Success) status = audibleEncoder_->GetNumTracks(&tracks);
    }
    if (status != Success) return status;

    // Each step of the shift halves both sides, rounding down: 1920 x 1080 at quarter resolution
    // has shift 2 and gives 480 x 270. Other resolutions keep the full size.
    unsigned shift = 0;
    switch (s.resolution) {
    case QBMediaPlayerEnums::ResolutionHalf: shift = 1; break;
    case QBMediaPlayerEnums::ResolutionQuarter: shift = 2; break;
    case QBMediaPlayerEnums::ResolutionEighth: shift = 3; break;
    default: break;
    }
    const unsigned width = s.width >> shift, height = s.height >> shift;

    // Hidden beside the final name and locked while written: taking that name is a rename within
    // one folder, and what a killed export leaves is told from a running one's and cleaned.
    int error = 0;
    temporary_ = qb::MovieTemporary::create(s.fileName, qb::MovieJob::exportMovie, &error);
    if (!temporary_.valid())
        return QBMediaPlayerExportResult::IsNoRoomError(error) ? QBMediaPlayerExportResult::DiskFull : Failed;

    {
        // An earlier export leaves done_ and writerEnded_ set. Left so, they would let Stop go on
        // without waiting for this export's last frames.
        std::lock_guard done(doneMutex_);
        done_ = false;
        writerEnded_ = false;
        flushRequested_ = false;
        framesHandedOver_ = framesWritten_ = 0;
        lastQueuedAudio_.reset();
        lastWrittenAudio_.reset();
    }
    // Audio blocks are numbered from zero for each export because the writing thread looks for
    // block zero first.
    nextAudioSequence_ = 0;
    highestFrameHandedOver_ = 0;
    // Only the first error is kept, by an exchange that expects zero, so an old value here would
    // hide this export's errors and be answered by Stop.
    storedError_ = 0;
    writeFailed_ = false;
    writeError_ = Success;

    // These remember which encoders did open, so that the failure path closes only those.
    bool visualOpen = false, audibleOpen = false;
    status = visualEncoder_->Open(width, height, s.renderRequirements);
    visualOpen = status == Success;
    if (status == Success && s.exportAudio) {
        status = audibleEncoder_->Open();
        audibleOpen = status == Success;
        if (status == Success)
            status = fileWriter_->Open(temporary_.path(), width, height, s.playRate, s.playScale, bd, s.pixelAspectRatio,
                                       visualEncoder_.get(), tracks, channels, s.audioSampleRate, audioBd, audioEndian,
                                       audibleEncoder_.get());
    } else if (status == Success) {
        status = fileWriter_->Open(temporary_.path(), width, height, s.playRate, s.playScale, bd, s.pixelAspectRatio,
                                   visualEncoder_.get());
    }
    if (status == Success) {
        // Set before the thread exists, since its loop runs only while this is true. The thread
        // then waits for the state mutex, held here until Start returns, before it reads the
        // settings.
        running_ = true;
        try {
            writer_ = std::thread([this] { WritingThread(); });
        } catch (...) {
            // std::thread throws when the system cannot give a thread. The flag goes back down,
            // and the failure takes the same clean-up as a failed open.
            running_ = false;
            status = Failed;
        }
    }
    if (status != Success) {
        if (visualOpen) visualEncoder_->Close();
        if (audibleOpen) audibleEncoder_->Close();
        fileWriter_->Close();
        temporary_.discard();
        std::lock_guard done(doneMutex_);
        // No thread runs to set these, so they are set here and nothing can wait for an export
        // that did not start.
        done_ = writerEnded_ = true;
    }
    return status;
}

// The images go back before the set is deleted, as the exporter needs the set to find them.
// Without a linked exporter the set is only deleted.
void QBMediaPlayerExporterEncoderFileWriterDirectComponents::ReleaseSet(QBMediaPlayerImageSetAsyncPipeline* set)
{
    if (!set) return;
    if (QBMediaPlayerExporter* e = exporter_.load()) e->ReleaseImages(set);
    delete set;
}

// For chunks that came from the exporter. The gathered blocks come from this target's own pool and
// go back through ReleaseAudio; the two must not be mixed up.
void QBMediaPlayerExporterEncoderFileWriterDirectComponents::ReleaseChunkToExporter(QBMediaPlayerAudioChunk* chunk)
{
    if (!chunk) return;
    if (QBMediaPlayerExporter* e = exporter_.load()) e->ReleaseAudioChunk(chunk);
}

void QBMediaPlayerExporterEncoderFileWriterDirectComponents::ReleaseVisual(const VisualSample& s)
{
    ReleaseSet(s.set);
    bufferPool_.ReleaseSampleBuffer(s.buffer);
}

void QBMediaPlayerExporterEncoderFileWriterDirectComponents::ReleaseAudio(const AudioSample& s)
{
    chunkPool_.ReleaseAudioChunk(s.chunk);
    bufferPool_.ReleaseSampleBuffer(s.buffer);
}

// Takes one frame and its audio through to the encoders. The frame is encoded at once; the audio
// is gathered into blocks of a preferred length, and only full blocks are encoded here. What is
// left over waits for the next chunk or for Stop.
unsigned QBMediaPlayerExporterEncoderFileWriterDirectComponents::EncodeAndWrite(QBMediaPlayerImageSetAsyncPipeline* set,
                                                                               QBMediaPlayerAudioChunk* chunk,
                                                                               unsigned)
{
    if (!IsValid()) return NotValid;
    if (!set) {
        ReleaseChunkToExporter(chunk);
        return Success;
    }
    unsigned failure = Success;
    {
        // Held for the whole hand-over, so frames reach the encoder one at a time and Stop cannot
        // take the last audio block in the middle of one.
        std::lock_guard lock(stateMutex_);
        if (!running_) {
            // The export is ending (an error or a cancel): the frame is not wanted any more.
            ReleaseSet(set);
            ReleaseChunkToExporter(chunk);
            return Success;
        }
        unsigned index = 0;
        QBMediaPlayerSampleBuffer* buffer = nullptr;
        if (set->GetPlayListFrameIndex(&index) != Success) {
            failure = Failed;
        } else if (bufferPool_.AcquireAvailableSampleBuffer(&buffer) != Success) {
            failure = OutOfMemory;
        } else {
            {
                // Entered before Encode is called, because the encoder may report the buffer
                // complete before Encode returns, and EncodeVisualComplete finds the set only
                // through this map.
                std::lock_guard l(visualInFlightMutex_);
                visualInFlight_[buffer] = set;
            }
            {
                // Also counted before Encode. If the frame were written before it was counted, the
                // completeness test could compare a written count that had run ahead.
                std::lock_guard d(doneMutex_);
                ++framesHandedOver_;
            }
            if (visualEncoder_->Encode(set, buffer) != Success) {
                // Whoever erases the map entry owns the set and the buffer. If the encoder failed
                // but had already reported the buffer, the entry is gone and the writing side
                // releases both; otherwise they are released and uncounted here.
                bool wasInFlight = false;
                {
                    std::lock_guard l(visualInFlightMutex_);
                    wasInFlight = visualInFlight_.erase(buffer) == 1;
                }
                if (wasInFlight) {
                    std::lock_guard d(doneMutex_);
                    --framesHandedOver_;
                    bufferPool_.ReleaseSampleBuffer(buffer);
                    ReleaseSet(set);
                }
                failure = Failed;
            } else {
                // Stop passes this to the encoder as the frame to flush up to. The maximum is kept
                // because frames need not come in index order.
                highestFrameHandedOver_ = std::max(highestFrameHandedOver_, index);
            }
            set = nullptr;  // the target's now (or released above)
        }
        if (failure != Success) {
            ReleaseSet(set);
            ReleaseChunkToExporter(chunk);
        } else if (chunk && settings_.exportAudio) {
            unsigned rate = 0, channels = 0, frames = 0, datum = 0;
            QBMediaPlayerEnums::BitDepth bd{};
            QBMediaPlayerEnums::Endian endian{};
            if (chunk->GetSampleRate(&rate) != Success || chunk->GetBitDepth(&bd) != Success ||
                chunk->GetEndian(&endian) != Success || chunk->GetNumChannels(&channels) != Success ||
                chunk->GetNumFrames(&frames) != Success ||
                QBMediaPlayerAudioChunk::GetDatumSizeForBitDepth(bd, &datum) != Success) {
                failure = Failed;
            } else {
                // Full blocks are encoded once the lock is let go, in the order they were numbered.
                std::vector<AudioSample> blocks;
                std::unique_lock acc(accumulationMutex_);
                // The bytes of one audio frame over all channels: a 2-byte datum and 2 channels
                // make 4.
                const unsigned long long frameBytes = 1ull * datum * channels;
                unsigned long long remaining = frames;
                while (remaining > 0 && failure == Success) {
                    if (!accumulation_) {
                        // The block length in frames, rounded to the nearest: 48000 Hz and a
                        // preference of 0.5 seconds give 24000. A capacity of zero is refused,
                        // since nothing could be copied into such a block and the loop would not
                        // advance.
                        const auto capacity =
                            (unsigned long long)(double(rate) * audioWriteLengthPreference_ + 0.5);
                        if (capacity == 0 || chunkPool_.AcquireAvailableAudioChunk(&accumulation_) != Success) {
                            failure = OutOfMemory;
                            break;
                        }
                        if (accumulation_->Alloc(capacity, channels, rate, bd, endian) != Success) {
                            chunkPool_.ReleaseAudioChunk(accumulation_);
                            accumulation_ = nullptr;
                            failure = OutOfMemory;
                            break;
                        }
                        accumulationCapacity_ = capacity;
                        accumulatedFrames_ = 0;
                    }
                    if (!accumulation_->IsSimilarExceptForNumFrames(chunk)) break;  // another format: dropped
                    // Copies no more than the chunk still has and the block still takes. With
                    // 23000 of 24000 frames gathered, a chunk of 1601 first gives 1000, which
                    // fills the block; the next pass puts the other 601 at the start of a new one.
                    const unsigned long long n = std::min(remaining, accumulationCapacity_ - accumulatedFrames_);
                    std::memcpy(static_cast<char*>(accumulation_->Buffer()) + accumulatedFrames_ * frameBytes,
                                static_cast<const char*>(chunk->Buffer()) + (frames - remaining) * frameBytes,
                                std::size_t(n * frameBytes));
                    accumulatedFrames_ += n;
                    remaining -= n;
                    if (accumulatedFrames_ == accumulationCapacity_) {
                        // Taking the block sets accumulation_ to null, so the next pass allocates
                        // a fresh one for the rest of the chunk.
                        AudioSample block{};
                        failure = TakeAccumulationLocked(&block);
                        if (block.chunk) blocks.push_back(block);
                    }
                }
                // Let go before encoding: the encoder may report completion from inside Encode,
                // and a failure there calls ErrorOut, which takes this same mutex.
                acc.unlock();
                // After the first failure the later blocks are dropped instead of encoded. They
                // are already in the in-flight map, so they cannot simply be forgotten.
                for (const AudioSample& block : blocks) {
                    if (failure == Success)
                        failure = EncodeBlock(block);
                    else
                        DropBlock(block);
                }
            }
            ReleaseChunkToExporter(chunk);
        } else {
            ReleaseChunkToExporter(chunk);
        }
    }
    // A frame or block that cannot be encoded ends the export: a movie without it is not whole.
    if (failure != Success) ErrorOut(failure);
    return failure;
}

// Turns the gathered audio into a numbered block that is in flight but not yet encoded. The caller
// holds the accumulation mutex and passes the block to EncodeBlock or DropBlock after releasing
// it. With nothing gathered, the answer is Success and a null block.
unsigned QBMediaPlayerExporterEncoderFileWriterDirectComponents::TakeAccumulationLocked(AudioSample* block)
{
    *block = {nullptr, nullptr};
    if (!accumulation_) return Success;
    QBMediaPlayerAudioChunk* chunk = accumulation_;
    // Cleared first, so that on each path below the chunk has one owner and later clean-up does
    // not release it again.
    accumulation_ = nullptr;
    if (accumulatedFrames_ == 0) {
        chunkPool_.ReleaseAudioChunk(chunk);
        return Success;
    }
    QBMediaPlayerSampleBuffer* buffer = nullptr;
    // The last block is seldom full: with 5000 frames gathered in a block of 24000, only the 5000
    // are marked as real and written.
    if (chunk->SetActualNumFrames(unsigned(accumulatedFrames_)) != Success ||
        bufferPool_.AcquireAvailableSampleBuffer(&buffer) != Success) {
        chunkPool_.ReleaseAudioChunk(chunk);
        return Failed;
    }
    // Numbered when queued, so that the sequence has no gaps.
    const unsigned sequence = nextAudioSequence_++;
    // The chunk's frame index field carries the block's sequence number. EncodeAudibleComplete
    // reads it back as the key that restores the order.
    chunk->SetPlayListFrameIndex(sequence);
    {
        std::lock_guard l(audibleInFlightMutex_);
        audibleInFlight_[buffer] = chunk;
    }
    {
        std::lock_guard d(doneMutex_);
        // CompleteLocked does not call the export whole until the block with this number has been
        // written.
        lastQueuedAudio_ = sequence;
    }
    *block = {buffer, chunk};
    return Success;
}

unsigned QBMediaPlayerExporterEncoderFileWriterDirectComponents::EncodeBlock(const AudioSample& block)
{
    // A null block is what Stop gets when no audio was left over, and is not an error.
    if (!block.chunk) return Success;
    if (audibleEncoder_->Encode(block.chunk, block.buffer) != Success) {
        DropBlock(block);
        return Failed;
    }
    return Success;
}

// Releases the block only if it was still in flight. If the encoder has reported it already, it
// belongs to the ready map or the writing thread, and a release here would be a second one.
void QBMediaPlayerExporterEncoderFileWriterDirectComponents::DropBlock(const AudioSample& block)
{
    bool wasInFlight = false;
    {
        std::lock_guard l(audibleInFlightMutex_);
        wasInFlight = audibleInFlight_.erase(block.buffer) == 1;
    }
    if (wasInFlight) ReleaseAudio(block);
}

unsigned QBMediaPlayerExporterEncoderFileWriterDirectComponents::EncodeVisualComplete(QBMediaPlayerSampleBuffer* buffer)
{
    if (!valid_) return NotValid;
    QBMediaPlayerImageSetAsyncPipeline* set = nullptr;
    {
        std::lock_guard l(visualInFlightMutex_);
        auto it = visualInFlight_.find(buffer);
        if (it == visualInFlight_.end()) return kNotInFlight;
        set = it->second;
        // Erasing the entry moves ownership to this call, so a second report of the same buffer
        // finds nothing and answers kNotInFlight.
        visualInFlight_.erase(it);
    }
    unsigned index = 0;
    bool stored = set->GetPlayListFrameIndex(&index) == Success;
    if (stored) {
        // In frame order the sample is filed under its index, and a second sample with the same
        // index is refused by emplace, which ends the export. Otherwise samples are queued as the
        // encoder delivers them, and that order is kept in the file.
        std::lock_guard r(visualReadyMutex_);
        if (visualWriteOrder_ == WriteByFrameIndex)
            stored = visualReadyMap_.emplace(index, VisualSample{set, buffer}).second;
        else
            visualReadyQueue_.push_back({set, buffer});
    }
    if (!stored) {
        ReleaseVisual({set, buffer});
        ErrorOut(Failed);
        return Failed;
    }
    Signal();
    return Success;
}

unsigned QBMediaPlayerExporterEncoderFileWriterDirectComponents::EncodeAudibleComplete(QBMediaPlayerSampleBuffer* buffer)
{
    if (!valid_) return NotValid;
    QBMediaPlayerAudioChunk* chunk = nullptr;
    {
        std::lock_guard l(audibleInFlightMutex_);
        auto it = audibleInFlight_.find(buffer);
        if (it == audibleInFlight_.end()) return kNotInFlight;
        chunk = it->second;
        audibleInFlight_.erase(it);
    }
    unsigned sequence = 0;
    bool stored = chunk->GetPlayListFrameIndex(&sequence) == Success;
    if (stored) {
        std::lock_guard r(audibleReadyMutex_);
        // Blocks may be completed out of order; the map holds them until the writing thread asks
        // for their number. A number that is already there makes the export fail.
        stored = audibleReadyMap_.emplace(sequence, AudioSample{buffer, chunk}).second;
    }
    if (!stored) {
        ReleaseAudio({buffer, chunk});
        ErrorOut(Failed);
        return Failed;
    }
    Signal();
    return Success;
}

void QBMediaPlayerExporterEncoderFileWriterDirectComponents::Signal()
{
    {
        // The flag is set under the mutex the writing thread waits with, so a signal sent just
        // before it sleeps is not lost. One that comes while it is writing makes its next wait
        // return at once.
        std::lock_guard l(workMutex_);
        work_ = true;
    }
    workCv_.notify_all();
}

// Called with doneMutex_ held. The export is whole once the flush was asked for, each counted
// frame is written and the last queued audio block is too. Blocks are written in sequence, so
// comparing the last numbers is enough; without any queued audio the picture alone decides.
bool QBMediaPlayerExporterEncoderFileWriterDirectComponents::CompleteLocked() const
{
    if (!flushRequested_ || framesWritten_ != framesHandedOver_) return false;
    return !lastQueuedAudio_ || (lastWrittenAudio_ && *lastWrittenAudio_ >= *lastQueuedAudio_);
}

// Writes ready samples in order until running_ falls, then closes the encoders and the file, gives
// the movie its name or discards it, and releases whatever was not written. Stop, Cancel and
// ErrorOut only lower running_ and signal; this ending always happens on this thread.
void QBMediaPlayerExporterEncoderFileWriterDirectComponents::WritingThread()
{
    ClearViews();
    unsigned expectedFrame = 0;
    {
        std::lock_guard lock(stateMutex_);
        expectedFrame = settings_.startingFrameIndex;
    }
    const unsigned start = expectedFrame;
    unsigned expectedLength = 1;
    {
        std::lock_guard lock(stateMutex_);
        expectedLength = settings_.expectedLength;
    }
    unsigned long long expectedAudio = 0;
    std::optional<unsigned> lastNotified;

    while (running_) {
        std::optional<VisualSample> v;
        std::optional<AudioSample> a;
        {
            std::lock_guard r(visualReadyMutex_);
            if (visualWriteOrder_ == WriteByFrameIndex) {
                // Only the next expected index is taken. If 10, 12 and 11 are completed in that
                // order, 12 stays in the map until 11 has been written.
                auto it = visualReadyMap_.find(expectedFrame);
                if (it != visualReadyMap_.end()) {
                    v = it->second;
                    visualReadyMap_.erase(it);
                    ++expectedFrame;
                }
            } else if (!visualReadyQueue_.empty()) {
                v = visualReadyQueue_.front();
                visualReadyQueue_.pop_front();
            }
        }
        {
            std::lock_guard r(audibleReadyMutex_);
            auto it = audibleReadyMap_.find(expectedAudio);
            if (it != audibleReadyMap_.end()) {
                // A pass takes at most one frame and one block, so the two kinds are interleaved
                // in the file when both are ready.
                a = it->second;
                audibleReadyMap_.erase(it);
                ++expectedAudio;
            }
        }
        if (!v && !a) {
            {
                // Everything may have been written before the flush was asked for.
                std::lock_guard d(doneMutex_);
                if (!done_ && CompleteLocked()) {
                    done_ = true;
                    doneCv_.notify_all();
                }
            }
            std::unique_lock w(workMutex_);
            // Also wakes when running_ falls, as no further sample may come after that. The flag
            // is cleared under the lock, and the next pass looks at both ready stores again.
            workCv_.wait(w, [this] { return work_ || !running_; });
            work_ = false;
            continue;
        }

        bool failed = false;
        unsigned written = Success;
        if (v) {
            written = fileWriter_->WriteVideo(v->buffer);
            failed = written != Success;
            if (!failed) temporary_.startWriteback();
            unsigned f = 0;
            // Progress is told only for an index higher than the last one told, so it never goes
            // backwards when samples are written in another order than their indices.
            if (!failed && v->set->GetPlayListFrameIndex(&f) == Success && (!lastNotified || f > *lastNotified)) {
                lastNotified = f;
                // With a start of 100 and a length of 50, frame 125 gives 0.5 and the last frame,
                // 149, gives 0.98.
                NormalizedProgressNotification(double(f - start) / double(expectedLength));
                FrameIndexProgressNotification(f - start);
            }
            ReleaseVisual(*v);
            std::lock_guard d(doneMutex_);
            if (!failed) ++framesWritten_;
        }
        if (a) {
            unsigned frames = 0, sequence = 0;
            // After a failed picture write the audio is not written any more, but its block was
            // taken out of the map and still has to be released below.
            if (!failed) {
                if (a->chunk->GetNumFrames(&frames) != Success || a->chunk->GetPlayListFrameIndex(&sequence) != Success)
                    written = Failed;
                else
                    written = fileWriter_->WriteAudio(a->buffer, 0, frames);
                failed = written != Success;
            }
            ReleaseAudio(*a);
            std::lock_guard d(doneMutex_);
            if (!failed) lastWrittenAudio_ = sequence;
        }
        if (failed) {
            writeFailed_ = true;
            // A full disk is kept as the cause; any other status becomes the general failure.
            writeError_ = written == QBMediaPlayerExportResult::DiskFull ? written : Failed;
            running_ = false;
            // Stop may be waiting on this condition, and its test includes running_. Taking the
            // mutex before notifying keeps the wake-up from falling between that test and the
            // sleep.
            std::lock_guard d(doneMutex_);
            doneCv_.notify_all();
            break;
        }
        std::lock_guard d(doneMutex_);
        if (!done_ && CompleteLocked()) {
            // The loop goes on after this: the thread leaves it only when Stop, once woken, lowers
            // running_.
            done_ = true;
            doneCv_.notify_all();
        }
    }

    // The export stops at the failed write, and ends with its cause (a full disk is told).
    const unsigned stored = storedError_;
    // A cancel is not reported, as it was asked for. A failed write gives its own cause, and an
    // error stored from elsewhere is passed on as Failed.
    if ((writeFailed_ || stored != 0) && stored != kCancelled)
        if (QBMediaPlayerExporter* e = exporter_.load()) e->ErrorOutExport(writeFailed_ ? writeError_ : Failed);

    bool complete = false;
    {
        std::lock_guard d(doneMutex_);
        // done_ alone is not enough: a frame handed over after it was set makes the counts differ
        // again, and the movie would lack that frame.
        complete = done_ && CompleteLocked();
    }
    bool renameFailed = false;
    {
        // Excludes EncodeAndWrite, which may be handing a frame to the encoder being closed.
        std::lock_guard lock(stateMutex_);
        // The encoders close before the maps below are emptied, so the buffers and sets they were
        // working on are not released under them. The completion methods do not take the state
        // mutex themselves, so a sample reported during Close can still be filed.
        if (visualEncoder_) visualEncoder_->Close();
        if (audibleEncoder_) audibleEncoder_->Close();
        const unsigned closing = fileWriter_->Close();
        const bool closed = closing == Success;
        // The movie gets its name only if everything was written, the file closed well and no
        // error or cancel was stored. Any other ending discards the temporary file.
        if (complete && closed && !writeFailed_ && storedError_ == 0) {
            // The movie's bytes reach the disk before its name does. The chosen name is taken
            // only now, whole: a movie there until then stays as it was.
            int error = 0;
            std::error_code ec;
            if (temporary_.sync(&error))
                std::filesystem::rename(temporary_.path(), settings_.fileName, ec);
            else
                ec.assign(error, std::generic_category());
            // Covers a failed sync and a failed rename alike, since both leave their cause in ec.
            if (ec) {
                // The export reports a failure: no stray movie under the temporary name.
                writeFailed_ = true;
                writeError_ = QBMediaPlayerExportResult::IsNoRoomError(ec.value()) ? QBMediaPlayerExportResult::DiskFull
                                                                                   : Failed;
                renameFailed = true;
                temporary_.discard();
            } else {
                temporary_.keep();
            }
        } else {
            // A file that fails to close is a failed write even if each sample went through. An
            // earlier write error is left in place, as it came first.
            if (!closed && !writeFailed_) {
                writeFailed_ = true;
                writeError_ = closing == QBMediaPlayerExportResult::DiskFull ? closing : Failed;
            }
            temporary_.discard();
        }

        {
            // Samples that were encoded but not written, such as those waiting behind a missing
            // index. A sample is in the ready store or the in-flight map, never in both, so the
            // loops here do not release one twice.
            std::lock_guard r(visualReadyMutex_);
            for (auto& [index, s] : visualReadyMap_) ReleaseVisual(s);
            visualReadyMap_.clear();
            for (auto& s : visualReadyQueue_) ReleaseVisual(s);
            visualReadyQueue_.clear();
        }
        {
            std::lock_guard r(audibleReadyMutex_);
            for (auto& [sequence, s] : audibleReadyMap_) ReleaseAudio(s);
            audibleReadyMap_.clear();
        }
        {
            // What the encoder took but did not report before it was closed.
            std::lock_guard l(visualInFlightMutex_);
            for (auto& [buffer, set] : visualInFlight_) ReleaseVisual({set, buffer});
            visualInFlight_.clear();
        }
        {
            std::lock_guard l(audibleInFlightMutex_);
            for (auto& [buffer, chunk] : audibleInFlight_) ReleaseAudio({buffer, chunk});
            audibleInFlight_.clear();
        }
        // Taken inside the state mutex, the same order as in EncodeAndWrite and Stop.
        std::lock_guard acc(accumulationMutex_);
        if (accumulation_) chunkPool_.ReleaseAudioChunk(accumulation_);
        accumulation_ = nullptr;
    }
    // Outside the state mutex: the exporter calls this target's setters under its own.
    if (renameFailed)
        if (QBMediaPlayerExporter* e = exporter_.load()) e->ErrorOutExport(writeError_);
    std::lock_guard d(doneMutex_);
    // Set last, after the result is settled, and it releases a Stop that waits although done_ was
    // never reached.
    writerEnded_ = true;
    doneCv_.notify_all();
}

// Does nothing on the writing thread itself, which may get here through a callback and cannot join
// itself. Once joined, the thread is no longer joinable, so further calls return at once.
void QBMediaPlayerExporterEncoderFileWriterDirectComponents::JoinWriter()
{
    if (writer_.joinable() && writer_.get_id() != std::this_thread::get_id()) writer_.join();
}

// Ends a running export in order: encode the last partial audio block, ask for the flush, flush
// the picture encoder, wait until all is written, then let the thread finish and join it.
unsigned QBMediaPlayerExporterEncoderFileWriterDirectComponents::Stop()
{
    if (!valid_) return NotValid;
    unsigned kept = Success;
    unsigned highest = 0;
    bool ended = false;
    {
        std::lock_guard lock(stateMutex_);
        ended = !running_;
    }
    if (ended) {
        // Ended already (an error, a cancel): only the thread is left to join.
        JoinWriter();
        // Read after the join, because the thread may still set the write error while it closes
        // and renames the file.
        if (writeFailed_) return writeError_;
        const unsigned stored = storedError_;
        return stored != 0 && stored != kCancelled ? Failed : Success;
    }
    AudioSample last{};
    {
        // The block is taken under the same two locks as in EncodeAndWrite, but encoded after both
        // are released, as the encoder may call back into this object.
        std::lock_guard lock(stateMutex_);
        {
            std::lock_guard acc(accumulationMutex_);
            kept = TakeAccumulationLocked(&last);
        }
        highest = highestFrameHandedOver_;
    }
    if (kept == Success) kept = EncodeBlock(last);
    {
        std::lock_guard d(doneMutex_);
        // Asked for only after the last block has been numbered. Earlier, the thread could find
        // the export complete while that block was still missing.
        flushRequested_ = true;
    }
    // Lowers running_, so the wait below ends although the missing block will never be written.
    if (kept != Success) ErrorOut(kept);
    // Encoders that hold frames back (B-frames, look-ahead) deliver them now.
    if (kept == Success && visualEncoder_->FlushFramesAtPlayListFrameIndex(highest) != Success) {
        kept = Failed;
        ErrorOut(Failed);
    }
    // If everything was written already, no sample will wake the thread, so this makes it test for
    // completeness again.
    Signal();
    {
        std::unique_lock d(doneMutex_);
        // The wait ends when all is written, when the thread has ended by itself, or when an error
        // or a cancel has stopped the export.
        doneCv_.wait(d, [this] { return done_ || writerEnded_ || !running_; });
    }
    running_ = false;
    Signal();
    JoinWriter();
    // A failure met while stopping comes first, then a failed write with its cause, then any
    // stored error but a cancel.
    if (kept != Success) return kept;
    if (writeFailed_) return writeError_;
    const unsigned stored = storedError_;
    return stored != 0 && stored != kCancelled ? Failed : Success;
}

unsigned QBMediaPlayerExporterEncoderFileWriterDirectComponents::Cancel()
{
    if (!valid_) return NotValid;
    unsigned expected = 0;
    // Stored only if nothing was stored before, so a cancel after an error does not hide it and
    // Stop still answers the failure.
    storedError_.compare_exchange_strong(expected, kCancelled);
    running_ = false;
    Signal();
    {
        // Wakes a Stop that waits on another thread. The mutex is taken after running_ was
        // lowered, so the waiter either sees the change or is already asleep and gets the notice.
        std::lock_guard d(doneMutex_);
        doneCv_.notify_all();
    }
    JoinWriter();
    return Success;
}

// Does not join, because it is also called from encoder callbacks and under EncodeAndWrite, where
// waiting for the writing thread could block for ever. The caller must not hold the accumulation,
// work or done mutex, as each is taken here.
unsigned QBMediaPlayerExporterEncoderFileWriterDirectComponents::ErrorOut(unsigned error)
{
    if (!valid_) return NotValid;
    unsigned expected = 0;
    // Zero means that no error is stored, so an error of zero is kept as Failed. The first error
    // wins over later ones and over a later cancel.
    storedError_.compare_exchange_strong(expected, error ? error : Failed);
    running_ = false;
    Signal();
    {
        std::lock_guard d(doneMutex_);
        doneCv_.notify_all();
    }
    // The partial block will not be written any more. The pointer is cleared under the lock, so
    // the writing thread's clean-up finds nothing to release a second time.
    std::lock_guard acc(accumulationMutex_);
    if (accumulation_) chunkPool_.ReleaseAudioChunk(accumulation_);
    accumulation_ = nullptr;
    return Success;
}
