#pragma once
// The source process of a pipe that re-reads a movie already in the intermediate codec: one
// video frame per codec sample, with the time code inside each sample restamped, and, when
// asked, the movie's audio in slices that run up to a second ahead of the video. It follows
// the sources' command protocol: initialise on tag 0, start on tag 1, stop on tag 2, ends
// announced with tags 3 and 4, and tag 2 passed on last.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "libs/common/Value.h"
#include "libs/movieio/MovieReader64.h"
#include "libs/runtime/CSPProc.h"
#include "libs/runtime/PipeMessage.h"
#include "libs/runtime/videoFrame.h"

namespace qb::transcode {

class ConversionOutcome;

class QBMovieSource : public qb::runtime::CSPProc {
public:
    QBMovieSource(const qb::Value& parameters, qb::runtime::PipeIn commandIn, qb::runtime::PipeOut videoOut,
                  qb::runtime::PipeOut audioOut, std::shared_ptr<ConversionOutcome> outcome = nullptr);
    ~QBMovieSource() override;

    void initParameters(const qb::Value& parameters);
    void Run() override;

    std::uint32_t startFrame() const { return startFrame_; }
    std::optional<std::uint32_t> endFrame() const { return endFrame_; }

private:
    bool openMovie();
    void sendAudioSlice();
    bool sendVideoFrame();
    void restampTimeCode(std::uint8_t* sample, std::uint32_t size) const;
    // Reads commands until the stop (tag 2); others are dropped.
    void waitForStop();
    // Polls the command channel without waiting; true when a stop came.
    bool stopPending();
    void closeMovie();

    qb::runtime::PipeIn commandChannel_;
    qb::runtime::PipeOut videoOut_, audioOut_;
    std::shared_ptr<ConversionOutcome> outcome_;
    bool running_ = true;
    bool EOS_ = false;
    qb::Value parameters_;
    std::optional<qb::Value> metadata_;
    std::string sourceFileName_;
    CQuickTimeVideoReader* movie_ = nullptr;

    std::uint32_t currentVideoFrame_ = 0;
    std::uint32_t videoDuration_ = 0, videoScale_ = 0, encodeFormat_ = 0;
    std::uint32_t hSpacing_ = 1, vSpacing_ = 1;
    std::uint16_t videoPixelDepth_ = 0, colorMatrix_ = 0;
    std::int64_t currentAudioTime_ = 0;
    std::uint32_t trackCount_ = 0, maxTrackCount_ = 8, audioBitDepth_ = 0, audioChannels_ = 0;
    double audioRate_ = 0;
    std::uint32_t audioFlags_ = 0, audioFormat_ = 0;
    std::uint32_t audioTrackNumber_ = 0;
    bool extractingAudio_ = false;
    bool interleaveAudio_ = true;
    std::uint32_t startFrame_ = 0;
    std::optional<std::uint32_t> endFrame_;  // inclusive; the movie's last frame when not given
    qb::runtime::tVFInfo frameTemplate_;
};

// The time code of the frame `offset` frames after the start, from the clip's start time code
// text "HH:MM:SS:FF" (another shape counts from 00:00:00:01), its base ("TIMB", or from the
// rate when absent), and drop frame. Hours wrap at 24.
std::string movieSourceTimeCode(const std::string& start, std::optional<std::int64_t> base, bool dropFrame,
                                std::uint32_t timeScale, std::uint32_t frameDuration, std::int64_t offset);

}  // namespace qb::transcode
