#pragma once
// The JPEG decode stage of one eye: compressed stills from a still-sequence source in,
// pictures out ("2vuy"), in frame-number order. Decoding is libturbojpeg's; a still that does
// not decode makes no frame, and the frames behind it wait in the order queue until the gap
// is given up. Frames still queued at the end of the stream are written before it ends.
//
// Still n of the source (counting from 0) goes out as frame number n + 1.

#include <cstdint>

#include "libs/common/Value.h"
#include "libs/runtime/CSPProc.h"
#include "libs/runtime/PipeMessage.h"
#include "libs/runtime/videoFrame.h"

namespace qb::jpg {

class JPEGDecoderWriter;

class JPEGDecoder : public qb::runtime::CSPProc {
public:
    JPEGDecoder(const qb::Value& parameters, qb::runtime::PipeIn videoIn, qb::runtime::PipeOut videoOut);
    ~JPEGDecoder() override;

    void initParameters(const qb::Value& parameters);
    void Run() override;

    std::int64_t startFrame() const { return startFrame_; }

private:
    void decode(const qb::runtime::videoFrame& still, JPEGDecoderWriter& writer);

    qb::runtime::PipeIn videoIn_;
    qb::runtime::PipeOut videoOut_;
    qb::Value parameters_;
    bool running_ = true;
    bool EOS_ = false;
    std::int64_t startFrame_ = 0;
};

}  // namespace qb::jpg
