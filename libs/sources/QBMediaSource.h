#pragma once
// The base of every media source: the first process of a conversion pipe, which reads a clip
// and writes its video and audio frames into the pipe on command, and the class operations
// that recognise media under a path and describe a clip (neutral answers here; each source
// overrides what its format needs).
//
// The run protocol (Run):
//   command phase: tag 0 adds its dictionary to the parameters (initParameters follows) and
//   is forwarded on the audio output; tag 1 starts; tag 2 stops; others are dropped.
//   start: InitializeMovie; without a movie the source waits for the stop.
//   video init: a tag-0 message with the last tag-0 dictionary plus the image description.
//   frames: per iteration the command channel is polled (a stop ends the loop after this
//   iteration), audioStep may write audio, and StartNextDecode gives the next frame.
//   ends: tag 3 on video, tag 4 on audio; then the source waits for the stop, unless it came.
//   end of pipe: tag 2 on both outputs.
// A source that could not open its clip, or that came to the end of its streams without having
// read every frame of its range, says why through its failure report (before the ends of its
// streams, so that the rest of the pipe hears it before the end of the video); a stop is no
// failure.
// Every step runs on the source's own thread: a source never waits on the main thread, so an
// owner waiting for the pipe on the main thread cannot block it.
//
// A source is run once.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/common/Value.h"
#include "libs/runtime/CSPProc.h"
#include "libs/runtime/PipeMessage.h"
#include "libs/runtime/videoFrame.h"

namespace qb::sources {

class QBMediaSource : public qb::runtime::CSPProc {
public:
    QBMediaSource() = default;
    ~QBMediaSource() override = default;

    // --- recognising and describing media (no state is used)
    virtual std::optional<std::filesystem::path> checkDirectory(const std::filesystem::path&) const { return std::nullopt; }
    virtual qb::Value descriptionFor(const std::filesystem::path&) const { return qb::Dictionary{}; }
    virtual qb::Value mutableDescriptionFor(const std::filesystem::path&, const std::optional<std::string>& reelName) const;
    virtual qb::Value mutableDescriptionForList(const std::vector<std::filesystem::path>&,
                                                const std::optional<std::string>& reelName) const;
    virtual std::optional<std::string> reelNameForPath(const std::filesystem::path&) const { return std::nullopt; }

    // --- one clip
    // A fresh source of the same class; subclasses carry their own state over.
    virtual std::unique_ptr<QBMediaSource> copy() const { return std::make_unique<QBMediaSource>(); }
    // "{", then one line per field with right-aligned labels.
    virtual std::string description() const;
    // The parameters (copied) and the channels (not owned); `audioOut` may be empty.
    void setParameters(const qb::Value& parameters, qb::runtime::PipeIn commandIn, qb::runtime::PipeOut videoOut,
                       qb::runtime::PipeOut audioOut);
    virtual qb::Value descriptionOf(const std::filesystem::path&) const { return qb::Dictionary{}; }
    virtual std::unique_ptr<qb::runtime::videoFrame> firstFrameOf(const std::filesystem::path&, std::uint32_t format,
                                                                  std::uint32_t frameNumber);
    virtual std::optional<qb::runtime::RgbaImage> thumbnailForFrame(std::uint32_t) { return std::nullopt; }
    virtual bool IsQuickTimeFile() const { return false; }
    // Opens the clip as a movie; `status` gets the fraction done and answers whether to go on.
    virtual bool OpenQuickTimeFile(const std::filesystem::path&, const std::function<bool(float)>& status);
    virtual bool OpenQuickTimeFileFromList(const std::vector<std::filesystem::path>&,
                                           const std::function<bool(float)>& status);
    virtual void SetQuickTimeFileName(const std::filesystem::path&) {}
    virtual bool processURLs(const qb::Value& urls, qb::Value* leftClips, qb::Value* rightClips, std::string* error);
    // True when the source built a movie of its own for the clip.
    virtual bool isModified() const { return false; }
    virtual std::optional<qb::Data> referenceMovieData() const { return std::nullopt; }
    // Adopts a movie made earlier for the clip at `path` (its referenceMovieData); false when
    // the source builds no movies or the bytes are not such a movie.
    virtual bool setQuickTimeMovie(const qb::Data&, const std::filesystem::path&) { return false; }
    // Sources that carry a clip in sections (or both eyes of one) answer these; none does yet.
    virtual bool isMVC() const { return false; }
    virtual std::optional<std::filesystem::path> pathToSection(int) const { return std::nullopt; }
    bool sourceSeemsOK() const { return !damagedOrOffLine_; }
    // Where the source says, in words for the user, why its clip could not be read whole; called
    // on the source's thread.
    void setFailureReport(std::function<void(const std::string&)> report) { failureReport_ = std::move(report); }

    const qb::Value& parameters() const { return parameters_; }
    bool running() const { return running_; }

    void Run() override;

protected:
    // --- the steps a source supplies for its run
    // Reads the keys the source needs from the merged parameters.
    virtual void initParameters(const qb::Value&) {}
    // Opens the clip at the first frame to send; false when it cannot.
    virtual bool InitializeMovie() { return false; }
    // The image description of the video (empty: none is sent).
    virtual qb::Data imageDescription() const { return {}; }
    // The next video frame; null when the video position is past the end.
    virtual std::unique_ptr<qb::runtime::videoFrame> StartNextDecode() { return nullptr; }
    // May write one audio frame per iteration (sources with audio).
    virtual void audioStep() {}
    // The source's end condition for the frame loop.
    virtual bool streamsEnded() const { return EOS_; }
    // Marks every stream ended (a stop, or the end of the video).
    virtual void endStreams() { EOS_ = true; }
    // Order of the two end-of-pipe messages.
    virtual bool endAudioFirst() const { return false; }
    // Releases what the source holds for reading.
    virtual void releaseReading() {}
    // Why InitializeMovie failed, in words for the user.
    virtual std::string openFailure() const { return "the clip could not be opened"; }
    // After the end of the streams: why frames of the range are missing, or nothing when every
    // one was read.
    virtual std::optional<std::string> unreadFrames() const { return std::nullopt; }

    void markDamagedOrOffLine() { damagedOrOffLine_ = true; }
    void writeAudio(std::unique_ptr<qb::runtime::PipeMessage> message);

    qb::runtime::PipeIn commandChannel_;
    qb::runtime::PipeOut videoOut_;
    qb::runtime::PipeOut audioOut_;
    bool running_ = true;
    bool EOS_ = false;
    bool EOAS_ = false;
    qb::Value parameters_;  // null until set
    bool damagedOrOffLine_ = false;

private:
    void reportFailure(const std::string& why) const {
        if (failureReport_) failureReport_(why);
    }
    std::function<void(const std::string&)> failureReport_;
};

}  // namespace qb::sources
