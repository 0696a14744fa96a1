#pragma once
// The movie writer stage. Its one worker passes every frame on unchanged and feeds it into a
// private chain of two processes: QtQueque, which holds video back until audio is ready so
// that the two are interleaved in the file, and QTWriteProc, which creates the movie on the
// first video frame (a free name, the library and codec from the frame), writes every sample
// while watching the destination's free space, and closes the movie. At the end of the pipe the
// worker answers the ConversionResult.
//
// A movie is finished only when every sample went in: after a full disk, a failed write, a
// failure elsewhere in the pipe or a stop part-way, the partial file is removed and the result
// names no movie.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/common/MovieTemporary.h"
#include "libs/common/Value.h"
#include "libs/movieio/MovieWriter32.h"
#include "libs/movieio/MovieWriter64.h"
#include "libs/runtime/Barrier.h"
#include "libs/runtime/PipeElement.h"
#include "libs/runtime/PipeWorker.h"
#include "libs/runtime/audioFrame.h"
#include "libs/runtime/videoFrame.h"

namespace qb::transcode {

class ConversionOutcome;

class QtQueque : public qb::runtime::CSPProc {
public:
    QtQueque(qb::runtime::PipeIn in, qb::runtime::PipeOut out) : inChan_(in), outChan_(out) {}
    void Run() override;

private:
    void video(std::shared_ptr<qb::runtime::videoFrame> frame);
    void audio(std::shared_ptr<qb::runtime::audioFrame> frame);
    void send(qb::runtime::PipePayload payload);

    std::deque<std::shared_ptr<qb::runtime::videoFrame>> videoFrames_;
    std::deque<std::shared_ptr<qb::runtime::audioFrame>> audioFrames_;
    double audioSampleRate_ = 48000;
    bool audioStarted_ = false;
    double frameRate_ = 0;
    qb::runtime::PipeIn inChan_;
    qb::runtime::PipeOut outChan_;
};

class QTWriteProc : public qb::runtime::CSPProc {
public:
    QTWriteProc(qb::runtime::PipeIn in, std::shared_ptr<ConversionOutcome> outcome);
    ~QTWriteProc() override;
    void Run() override;

    // The movie written, whole; empty when none was (failure, full disk, stop).
    std::string filePathCreated() const { return filePathCreated_; }
    bool diskFullError() const { return diskFullError_; }
    void setDiskFullError(bool full) { diskFullError_ = full; }
    std::string error() const { return error_; }

private:
    void init(const qb::Value& parameters);
    bool createMovieRef(const qb::runtime::videoFrame& frame);
    bool writeVideo(const qb::runtime::videoFrame& frame);
    void writeAudio(const qb::runtime::audioFrame& frame);
    // False, marking the disk full, when the destination has less free space than it must keep.
    bool roomToWrite(std::uint64_t bytes);
    // A write failed: a full disk or another error; nothing more is written.
    void writeFailed(int error, const std::string& what);
    void closeMovie();

    // Removes the temporary of a movie that will not be finished.
    void discardMovie();
    // Puts the finished movie under its free name; false, with the failure noted, when it cannot.
    bool publishMovie();

    std::string filePath_;         // the destination asked for
    qb::MovieTemporary temporary_;  // where the movie is written until it is whole
    std::string filePathCreated_;
    CQuickTimeVideoWriter* movie_ = nullptr;
    bool rateChange_ = false;
    std::int32_t overrideRate_ = 0;
    std::int32_t maxAudioTrack_ = 0;
    bool interleaveAudio_ = true;
    std::vector<std::shared_ptr<qb::runtime::audioFrame>> audioFrames_;
    qb::runtime::PipeIn inChan_;
    bool use32Bit_ = false;
    std::vector<std::uint8_t> suppliedImageDesc_;
    qb::Value clipMetadata_;
    std::filesystem::path destination_;
    std::int64_t reduction_ = 0;
    bool diskFullError_ = false;
    bool failed_ = false;  // nothing more is written and the movie will not be finished
    std::string error_;
    std::shared_ptr<ConversionOutcome> outcome_;
};

class CaptureQTWrite : public qb::runtime::PipeWorker {
public:
    CaptureQTWrite(qb::runtime::PipeIn in, qb::runtime::PipeOut out, std::shared_ptr<ConversionOutcome> outcome = nullptr);
    ~CaptureQTWrite() override;

    void initParameters(const qb::runtime::PipePayload& parameters) override;
    qb::runtime::PipePayload processCreateFrame(qb::runtime::PipePayload frame) override;
    // The ConversionResult, once the movie is closed.
    qb::runtime::PipePayload cleanup() override;
    bool diskFullError() const { return writeProc_ && writeProc_->diskFullError(); }

private:
    qb::runtime::PipeChannel toBuffer_, toWriter_;
    std::unique_ptr<qb::runtime::Barrier> barrier_;
    std::unique_ptr<QtQueque> frameBuffer_;
    std::unique_ptr<QTWriteProc> writeProc_;
    std::shared_ptr<ConversionOutcome> outcome_;
};

class CapturePQTWrite : public qb::runtime::PipeElement {
public:
    // Always one worker: a movie has one writer.
    CapturePQTWrite(const qb::Value& parameters, qb::runtime::PipeIn inp, qb::runtime::PipeOut outp,
                    int threadsToSpawn, std::shared_ptr<ConversionOutcome> outcome = nullptr);
};

// The free space a destination must keep: a tenth of a removable volume (1,000,000,000 bytes
// for one of 10,000,000,010 bytes or more), 5,000,000,000 bytes on the start-up volume.
std::int64_t spaceToKeepFree(bool startupVolume, std::uint64_t totalCapacity);
// Scale and duration for a forced frame rate code (1 to 17); empty for other codes.
std::optional<std::pair<std::uint32_t, std::uint32_t>> forcedRate(std::int32_t code);
// Renames the whole movie to a free name for `path`: the path itself, else
// "<folder>/<name>_<n>.<ext>" from 1 on; never over an existing file. The name used, or
// nothing with `error` set.
std::optional<std::string> moveToFreeName(const std::string& temporary, const std::string& path, int* error);

}  // namespace qb::transcode
