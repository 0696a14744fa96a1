#pragma once
// The description of a stream that rides with its frames through a compressor or decoder:
// ICMEncodeInformation goes from the uncompressed frames to the H.264 encoder's output,
// ICMDecodeInformation from compressed frames to the pictures an H.264 decoder gives back.
//
// 59.94 material at time scale 90000 (durations of 1501 and 1502 in turn) has no whole frame
// duration there: the encode record restates it as 60000 / 1001, the decode record as
// 180000 / 3003.

#include <chrono>
#include <cstdint>

#include "libs/common/Value.h"
#include "libs/runtime/videoFrame.h"

namespace qb::transcode {

class H264Encode;

class ICMEncodeInformation {
public:
    ICMEncodeInformation(const qb::runtime::videoFrame& uncompressed, const H264Encode* encoder);

    // "metadata", "horizontalSpacing", "verticalSpacing", "trackWidth", "scale",
    // "frameDuration", "displayTime", "completion", "width", "height".
    qb::Value encodeInformation() const;
    const H264Encode* encoder() const { return encoder_; }

    qb::Value metadata;
    std::uint32_t hSpacing = 1, vSpacing = 1, trackWidth = 0, scale = 0, duration = 0;
    std::uint32_t frameNumber = 0, completion = 0, width = 0, height = 0;
    std::int64_t displayTime = 0;

private:
    const H264Encode* encoder_ = nullptr;
};

class ICMDecodeInformation {
public:
    explicit ICMDecodeInformation(const qb::runtime::videoFrame& compressed);

    // "metadata", "horizontalSpacing", "verticalSpacing", "trackWidth", "scale",
    // "frameDuration", "displayTime", "completion", "interlace" (a boolean).
    qb::Value decodeInformation() const;
    std::int64_t displayTime() const { return displayTime_; }
    std::uint32_t frameNumber() const { return frameNumber_; }
    // Seconds since the record was made.
    double elapsed() const;

    qb::Value metadata;
    std::uint32_t hSpacing = 1, vSpacing = 1, trackWidth = 0, scale = 0, duration = 0;
    bool interlaceMode = false;
    std::uint32_t completion = 0;

private:
    std::uint32_t frameNumber_ = 0;
    std::int64_t displayTime_ = 0;
    std::chrono::steady_clock::time_point created_;
};

}  // namespace qb::transcode
