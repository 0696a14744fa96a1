#pragma once
// The export target built from one visual encoder, one audible encoder and one movie file
// writer. Frames go to the visual encoder as they come; audio is gathered into blocks of the
// write length. Encoders complete out of order on their own threads; a writing thread puts the
// samples back in order and writes them. The movie is written under a temporary name beside the
// target's file name and takes that name only when every frame and audio block handed over was
// written, so a cancelled or failed export never leaves a movie that looks whole.
#include "engine/export/QBMediaPlayerEncoder.h"
#include "engine/export/QBMediaPlayerExporterEncoderFileWriter.h"
#include "engine/render/QBMediaPlayerSampleBufferManager.h"
#include "libs/common/MovieTemporary.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <thread>

class QBMediaPlayerExporterEncoderFileWriterDirectComponents : public QBMediaPlayerExporterEncoderFileWriter,
                                                               public QBMediaPlayerEncoderOwner {
public:
    // 0 writes frames by playlist frame index, 1 in the order the encoder completes them.
    enum VisualWriteOrder : unsigned { WriteByFrameIndex = 0, WriteInCompletionOrder = 1 };

    ~QBMediaPlayerExporterEncoderFileWriterDirectComponents() override;

    unsigned SetExporter(QBMediaPlayerExporter* exporter) override;
    unsigned Stop() override;
    unsigned Cancel() override;
    unsigned ErrorOut(unsigned error) override;
    unsigned EncodeAndWrite(QBMediaPlayerImageSetAsyncPipeline* set, QBMediaPlayerAudioChunk* chunk,
                            unsigned flags) override;
    unsigned GetColorSpace(QBMediaPlayerEnums::ColorSpace* cs) override;
    unsigned GetBitDepth(QBMediaPlayerEnums::BitDepth* bd) override;
    unsigned GetAudioBitDepth(QBMediaPlayerEnums::BitDepth* bd) override;
    unsigned GetAudioNumTracks(unsigned* tracks) override;
    unsigned GetAudioNumChannels(unsigned* channels) override;
    unsigned GetAudioEndian(QBMediaPlayerEnums::Endian* endian) override;
    bool ContainsLinkToExporter(QBMediaPlayerExporter* exporter) override;
    QBMediaPlayerExporter* LinkedExporter() override { return exporter_.load(); }
    void UnlinkExporter(QBMediaPlayerExporter* exporter) override { exporter_.compare_exchange_strong(exporter, nullptr); }
    bool IsValid() override;
    unsigned Start() override;

    // From the encoders' threads: 34 for a buffer that is not in flight.
    unsigned EncodeVisualComplete(QBMediaPlayerSampleBuffer* buffer) override;
    unsigned EncodeAudibleComplete(QBMediaPlayerSampleBuffer* buffer) override;
    virtual unsigned ReleaseSampleBuffer(QBMediaPlayerSampleBuffer* buffer);
    // From an encoder that holds its own copy of a frame's pictures: the set's images go back to
    // the renderer now, so that frames the encoder holds back do not keep rendered images; the
    // set itself stays in flight, empty, with its frame index.
    unsigned ReleaseVisualImages(QBMediaPlayerImageSet* set) override;
    unsigned GetVisualWriteOrder(VisualWriteOrder* order);
    unsigned GetAudioWriteLengthPreference(double* seconds);

protected:
    QBMediaPlayerExporterEncoderFileWriterDirectComponents() = default;
    bool RunningLocked() override { return running_; }
    // Ends a running export of the linked exporter and unlinks this target from it, so that
    // either may be destroyed first. The concrete targets call it first thing in their
    // destructors, while the export thread can still call every operation of theirs.
    void DetachFromExporter();

    // The concrete targets' constructors hand over their visual encoder and file writer; the
    // audio goes through the uncompressed encoder. A target whose encoders are not valid keeps
    // none of the three.
    void SetComponents(std::unique_ptr<QBMediaPlayerEncoder> visual, std::unique_ptr<QBMediaPlayerFileWriter> writer,
                       QBMediaPlayerEnums::BitDepth audioBitDepth, unsigned audioChannels, unsigned audioTracks,
                       QBMediaPlayerEnums::Endian audioEndian);

    std::unique_ptr<QBMediaPlayerEncoder> visualEncoder_;
    std::unique_ptr<QBMediaPlayerEncoderAudible> audibleEncoder_;
    std::unique_ptr<QBMediaPlayerFileWriter> fileWriter_;
    VisualWriteOrder visualWriteOrder_ = WriteByFrameIndex;
    double audioWriteLengthPreference_ = 0.5;

private:
    struct VisualSample {
        QBMediaPlayerImageSetAsyncPipeline* set;
        QBMediaPlayerSampleBuffer* buffer;
    };
    struct AudioSample {
        QBMediaPlayerSampleBuffer* buffer;
        QBMediaPlayerAudioChunk* chunk;
    };

    void WritingThread();
    bool CompleteLocked() const;
    // With the accumulation mutex held: the gathered frames made a numbered block, in flight.
    unsigned TakeAccumulationLocked(AudioSample* block);
    // The block to the audible encoder, with no lock held: the encoder may wait for a worker,
    // whose error report takes the accumulation mutex.
    unsigned EncodeBlock(const AudioSample& block);
    // A block taken but not encoded: out of flight and back to its pools.
    void DropBlock(const AudioSample& block);
    void Signal();
    void JoinWriter();
    void ReleaseVisual(const VisualSample& s);
    void ReleaseAudio(const AudioSample& s);
    void ReleaseSet(QBMediaPlayerImageSetAsyncPipeline* set);
    void ReleaseChunkToExporter(QBMediaPlayerAudioChunk* chunk);

    std::atomic<QBMediaPlayerExporter*> exporter_{nullptr};
    QBMediaPlayerAudioChunkManager chunkPool_;
    QBMediaPlayerSampleBufferManager bufferPool_;

    std::atomic<bool> running_{false};
    std::thread writer_;
    qb::MovieTemporary temporary_;  // the movie until it is whole; guarded by stateMutex_

    std::mutex accumulationMutex_;
    QBMediaPlayerAudioChunk* accumulation_ = nullptr;
    unsigned long long accumulatedFrames_ = 0;
    unsigned long long accumulationCapacity_ = 0;
    unsigned nextAudioSequence_ = 0;
    unsigned highestFrameHandedOver_ = 0;

    std::mutex visualInFlightMutex_;
    std::map<QBMediaPlayerSampleBuffer*, QBMediaPlayerImageSetAsyncPipeline*> visualInFlight_;
    std::mutex audibleInFlightMutex_;
    std::map<QBMediaPlayerSampleBuffer*, QBMediaPlayerAudioChunk*> audibleInFlight_;
    std::mutex visualReadyMutex_;
    std::map<unsigned, VisualSample> visualReadyMap_;
    std::deque<VisualSample> visualReadyQueue_;
    std::mutex audibleReadyMutex_;
    std::map<unsigned long long, AudioSample> audibleReadyMap_;

    std::mutex workMutex_;
    std::condition_variable workCv_;
    bool work_ = false;

    // What completion means: every frame and audio block handed over has been written.
    std::mutex doneMutex_;
    std::condition_variable doneCv_;
    bool flushRequested_ = false;
    bool done_ = true;
    bool writerEnded_ = true;
    unsigned long long framesHandedOver_ = 0;
    unsigned long long framesWritten_ = 0;
    std::optional<unsigned> lastQueuedAudio_, lastWrittenAudio_;

    std::atomic<unsigned> storedError_{0};
    bool writeFailed_ = false;  // set by the writing thread, read after it was joined
    unsigned writeError_ = 0;   // with it: Failed, or DiskFull when the volume had no room
};
