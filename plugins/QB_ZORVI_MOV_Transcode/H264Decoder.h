#pragma once
// The H.264 decode stage of one eye: compressed frames from a movie source in, pictures in
// presentation order out ("2vuy"), frames before the range's first frame dropped. Decoding is
// libavcodec's, spread over every core with frame threading; the hardware path of other
// platforms does not exist here and says so once.
//
// Each output frame is numbered by its presentation index + 1, which the source's frame
// number and display offset give; pictures still inside the decoder at the end of the stream
// are drained and written, in order, before the end of the stream is passed on. With B-frames
// the source sends pictures past the range's last one (those the last ones are predicted
// from); they are decoded and dropped, so the range ends on its own last picture.
//
// Every frame of the range that was given to the decoder must come out of it: pictures the
// decoder refused (a damaged stretch of the file) fail the conversion through `outcome`, with
// how many there were and where, so that no movie short of frames is taken for the clip.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "libs/common/Value.h"
#include "libs/runtime/CSPProc.h"
#include "libs/runtime/PipeMessage.h"
#include "libs/runtime/videoFrame.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace qb::transcode {
class ConversionOutcome;
}

namespace qb::zorvi {

class H264Decoder : public qb::runtime::CSPProc {
public:
    H264Decoder(const qb::Value& parameters, qb::runtime::PipeIn videoIn, qb::runtime::PipeOut videoOut,
                std::shared_ptr<qb::transcode::ConversionOutcome> outcome = nullptr);
    ~H264Decoder() override;

    void initParameters(const qb::Value& parameters);
    void Run() override;

    std::int64_t startFrame() const { return startFrame_; }
    // The range's last picture (out point and handle), when the run has one.
    std::optional<std::int64_t> lastFrame() const { return lastFrame_; }
    // The platform's hardware decoder: never present here.
    static bool hardwareDecoderAvailable() { return false; }

private:
    // What rides with a submitted frame until its picture comes out.
    struct Pending {
        qb::runtime::tVFInfo info;
        std::uint32_t completion = 0;
    };
    bool createDecoder(const qb::runtime::videoFrame& first);
    void submit(qb::runtime::videoFrame& frame);
    void drain(bool flush);
    void emit(AVFrame* picture);
    void closeDecoder();
    // At the end of the stream: the range's frames that were given but never came out.
    void reportLostFrames();

    qb::runtime::PipeIn videoIn_;
    qb::runtime::PipeOut videoOut_;
    qb::Value parameters_;
    bool running_ = true;
    bool EOS_ = false;
    std::int64_t startFrame_ = 0;
    std::optional<std::int64_t> lastFrame_;
    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* picture_ = nullptr;
    SwsContext* scaler_ = nullptr;
    bool failedOnce_ = false;
    std::map<std::int64_t, Pending> pending_;  // by presentation time
    std::shared_ptr<qb::transcode::ConversionOutcome> outcome_;
    std::set<std::int64_t> awaited_;  // presentation indexes of the range given, not yet out
    std::int64_t given_ = 0;          // frames of the range given to the decoder
    double rate_ = 0;                 // frames a second, for the report
};

}  // namespace qb::zorvi
