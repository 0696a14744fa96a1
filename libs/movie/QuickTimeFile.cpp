/*
 * Converts between frame counts and hour, minute, second and frame labels, and fills the record
 * that carries a label with its optional reel name. The two conversions share no state and report
 * failure by return code, leaving the outputs unwritten.
 */
#include "libs/movie/QuickTimeFile.h"

#include "libs/common/TimeCode.h"

void QuickTime64TimeCodeRecord::Set(uint8_t h, uint8_t m, uint8_t s, uint8_t f, const char* reel) {
    hours = h;
    minutes = m;
    seconds = s;
    frames = f;
    // Keeps a null reel apart from an empty one, since reelName is empty in both cases.
    hasReel = reel != nullptr;
    reelName = reel ? reel : "";
}

void QuickTime64TimeCodeRecord::Clear() { Set(0, 0, 0, 0, nullptr); }

int QuickTimeFile::TimeCodeFromTicks(uint32_t count, uint32_t fps, uint8_t* hours, uint8_t* minutes,
                                     uint8_t* seconds, uint8_t* frames) {
    // A rate of 0 would divide by zero.
    if (fps == 0) return 4;
    uint64_t rest = count;
    // The products are 64-bit so that a large fps cannot wrap them. With count 108125 at 30,
    // perHour is 108000 and 125 frames are left: 01:00:04:05.
    const uint64_t perHour = uint64_t(fps) * 3600, perMinute = uint64_t(fps) * 60;
    const uint64_t h = rest / perHour;
    rest -= h * perHour;
    const uint64_t m = rest / perMinute;
    rest -= m * perMinute;
    if (hours) *hours = static_cast<uint8_t>(h);
    if (minutes) *minutes = static_cast<uint8_t>(m);
    if (seconds) *seconds = static_cast<uint8_t>(rest / fps);
    if (frames) *frames = static_cast<uint8_t>(rest % fps);
    return 0;
}

int QuickTimeFile::TicksFromTimeCode(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, uint32_t flags,
                                     uint32_t fps, uint32_t* frameNumber) {
    if (!frameNumber) return 1;
    const bool drop = (flags & 1) != 0;
    qb::TimeCode label{hours, minutes, seconds, frames};
    // A label drop-frame skips (00:01:00;00) counts on as the arithmetic gives it (1798 at 30),
    // as other writers and readers count it, rather than refusing a start the camera wrote.
    const uint32_t skipped = drop && seconds == 0 && minutes % 10 != 0 ? fps / 30 * 2 : 0;
    const uint32_t back = frames < skipped ? skipped - frames : 0;
    // Moves a skipped label up to the first frame that exists; the same distance comes off n
    // below. At 60, 00:01:00;01 has back 3: frame 4 counts as 3600, less 3 gives 3597.
    label.frames += back;
    int64_t n = 0;
    if (qb::TimeCodeToFrames(label, fps, drop, &n) != qb::TimeCodeStatus::ok || n < back)
        return 1;
    n -= back;
    *frameNumber = static_cast<uint32_t>(n);
    return 0;
}
