#pragma once
// The H.264 encode stage: decoded "2vuy" (or "BGRA") frames in, "avc1" frames out in the order
// the encoder finishes them (decode order), each numbered by its display time and carrying
// the track's sample description, its sync flag and its display offset for the movie writer.
// With "com.zorvi.AppendFramePackingSEI" set, every sample starts with the side-by-side
// frame-packing message.
//
// The session is made from the first frame (its size and rate, described by the first frame's
// ICMEncodeInformation, which every output frame carries); a frame it cannot take is dropped
// and said so once. Frames the encoder still holds are drained at the end of the video stream
// and also when the pipe is stopped before it.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "libs/common/Value.h"
#include "libs/runtime/CSPProc.h"
#include "libs/runtime/PipeMessage.h"
#include "libs/runtime/videoFrame.h"
#include "libs/transcode/FrameInformation.h"

namespace qb::movie {
class H264Session;
struct H264EncodedFrame;
}  // namespace qb::movie

namespace qb::transcode {

class H264Encode : public qb::runtime::CSPProc {
public:
    // At most this many frames from one key frame to the next.
    static constexpr std::uint32_t kKeyFrameInterval = 15;
    // The average data rate asked of the encoder, in bytes a second.
    static constexpr std::uint64_t kAverageBytesPerSecond = 1675000;

    H264Encode(const qb::Value& parameters, qb::runtime::PipeIn videoIn, qb::runtime::PipeOut videoOut);
    ~H264Encode() override;

    // Reads "com.zorvi.AppendFramePackingSEI".
    void initParameters(const qb::Value& parameters);
    void Run() override;

    // The first frame's record as a dictionary; null before the first frame.
    qb::Value encodeInformation() const;
    bool insertsFramePackingSEI() const { return insertFramePackingSEI_; }

    // An output frame's number: display time / duration, rounded up when the remainder falls
    // within 1 of a whole duration. 0 for a zero duration.
    static std::uint32_t frameNumberFor(std::int64_t displayTime, std::uint32_t duration);

private:
    bool createSession(const qb::runtime::videoFrame& first);
    void submit(const qb::runtime::videoFrame& frame);
    void send(std::vector<qb::movie::H264EncodedFrame>& encoded);
    void completeFrames();
    void dropFrame(const char* why);

    qb::runtime::PipeIn videoIn_;
    qb::runtime::PipeOut videoOut_;
    qb::Value parameters_;
    bool EOS_ = false;
    bool insertFramePackingSEI_ = false;
    std::unique_ptr<qb::movie::H264Session> session_;
    std::vector<std::uint8_t> sampleDescription_;
    mutable std::mutex infoMutex_;  // encodeInformation() may be asked from another thread
    std::optional<ICMEncodeInformation> encodeInfo_;
    std::uint32_t frameNumber_ = 0;  // frames submitted since the session was made
    std::map<std::int64_t, std::uint32_t> completions_;  // by display time, until encoded
    bool reportedDrop_ = false;
};

}  // namespace qb::transcode
