/*
 * Takes a snapshot of a video frame's timing and geometry when a record is constructed and later
 * hands it out as a dictionary. Both constructors first copy the frame's values and then, for
 * 59.94 material, rewrite scale, duration and display time together so that the three stay in one
 * unit. The encode record keeps the frame's own display time, while the decode record works out a
 * position in the stream from the frame number.
 */
#include "libs/transcode/FrameInformation.h"

namespace qb::transcode {

using namespace qb::runtime;

namespace {

// Both durations must match, since they alternate to average 1501.5 ticks.
bool is5994At90000(std::uint32_t scale, std::uint32_t duration) {
    return scale == 90000 && (duration == 1501 || duration == 1502);
}

}  // namespace

ICMEncodeInformation::ICMEncodeInformation(const videoFrame& f, const H264Encode* encoder)
    : metadata(f.metadata()),
      hSpacing(f.hSpacing()),
      vSpacing(f.vSpacing()),
      trackWidth(f.trackWidth()),
      scale(f.timeScale()),
      duration(f.frameDuration()),
      frameNumber(f.getFrameNumber()),
      completion(f.completed()),
      width(f.width()),
      height(f.height()),
      displayTime(f.displayTime()),
      encoder_(encoder) {
    if (is5994At90000(scale, duration)) {
        scale = 60000;
        duration = 1001;
        // 60000 / 90000 is 2 / 3: a display time of 3003, two frames, becomes 2002, or 2 × 1001.
        displayTime = displayTime * 2 / 3;
    }
}

qb::Value ICMEncodeInformation::encodeInformation() const {
    return qb::Dictionary{{"metadata", metadata},
                          {"horizontalSpacing", hSpacing},
                          {"verticalSpacing", vSpacing},
                          {"trackWidth", trackWidth},
                          {"scale", scale},
                          {"frameDuration", duration},
                          {"displayTime", static_cast<long long>(displayTime)},
                          {"completion", completion},
                          {"width", width},
                          {"height", height}};
}

ICMDecodeInformation::ICMDecodeInformation(const videoFrame& f)
    : metadata(f.metadata()),
      hSpacing(f.hSpacing()),
      vSpacing(f.vSpacing()),
      trackWidth(f.trackWidth()),
      scale(f.timeScale()),
      duration(f.frameDuration()),
      interlaceMode(f.interlaceMode() != 0),
      completion(f.completed()),
      frameNumber_(f.getFrameNumber()),
      created_(std::chrono::steady_clock::now()) {
    // Frames are numbered from 1; an unnumbered frame (0) counts as the first rather than
    // wrapping to four billion frames.
    const std::int64_t before = frameNumber_ > 0 ? std::int64_t(frameNumber_) - 1 : 0;
    if (is5994At90000(scale, duration)) {
        scale = 180000;
        duration = 3003;
        displayTime_ = before * 3003;
        // The frame's display time is an offset in 90000 units: 1502 stands for one frame and 4505
        // for three, hence 3003 and 9009 at the doubled scale.
        if (f.displayTime() == 1502) displayTime_ += 3003;
        if (f.displayTime() == 4505) displayTime_ += 9009;
    } else {
        // Frame 5 with duration 1001 and offset 2002 lands at 4 × 1001 + 2002 = 6006.
        displayTime_ = std::int64_t(duration) * before + f.displayTime();
    }
}

qb::Value ICMDecodeInformation::decodeInformation() const {
    return qb::Dictionary{{"metadata", metadata},
                          {"horizontalSpacing", hSpacing},
                          {"verticalSpacing", vSpacing},
                          {"trackWidth", trackWidth},
                          {"scale", scale},
                          {"frameDuration", duration},
                          {"displayTime", static_cast<long long>(displayTime_)},
                          {"completion", completion},
                          {"interlace", interlaceMode}};
}

// The steady clock is monotonic, so setting the system time does not distort the result.
double ICMDecodeInformation::elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - created_).count();
}

}  // namespace qb::transcode
