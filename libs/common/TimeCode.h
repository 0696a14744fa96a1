#pragma once
// Time code: a frame count as hours, minutes, seconds and frames, and back, at any whole
// frame base (frames a second as time code counts them: 30 for 30000/1001), drop-frame or
// not, on a 24-hour clock. One implementation for every layer that shows or reads time code.
//
// Drop-frame time code skips frame numbers so that its labels keep pace with the 1000/1001
// rates: 2 numbers at the start of every minute per 30 frames of base (4 at 60), except in
// every tenth minute. It exists only for bases that are multiples of 30.

#include <cstdint>
#include <string>
#include <string_view>

namespace qb {

struct TimeCode {
    uint32_t hours = 0;
    uint32_t minutes = 0;
    uint32_t seconds = 0;
    uint32_t frames = 0;
    bool operator==(const TimeCode&) const = default;
};

enum class TimeCodeStatus {
    ok,
    badFrameBase,  // a base of 0, or drop-frame at a base that is not a multiple of 30
    badFrame,      // a negative frame count
    badTimeCode,   // a field out of range, a number drop-frame skips, or text that is no time code
};

// The label of frame `frame` (0 is 00:00:00:00). Counts of 24 hours and more wrap.
TimeCodeStatus FramesToTimeCode(int64_t frame, uint32_t frameBase, bool dropFrame, TimeCode* out);

// The frame count of a label; hours from 0 to 23.
TimeCodeStatus TimeCodeToFrames(const TimeCode& timeCode, uint32_t frameBase, bool dropFrame, int64_t* frame);

// "HH:MM:SS:FF", with ';' before the frames of drop-frame time code.
std::string TimeCodeText(const TimeCode& timeCode, bool dropFrame);

// Reads the text form: four fields of digits parted by ':', the last by ';' or '.' for
// drop-frame. The fields are checked against a frame base by TimeCodeToFrames.
TimeCodeStatus ParseTimeCode(std::string_view text, TimeCode* timeCode, bool* dropFrame);

}  // namespace qb
