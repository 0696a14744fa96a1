/*
 * Converts frame counts to time code fields and back, and the fields to text and back. Drop-frame
 * skips numbers, not frames, so both conversions correct for the skipped numbers with the same
 * per-minute count. ParseTimeCode checks only the form of the text; TimeCodeToFrames, which knows
 * the frame base, checks the ranges, so parsed fields should pass through it before use.
 */
#include "libs/common/TimeCode.h"

#include <cstdio>

namespace qb {

namespace {

// Frame numbers drop-frame skips at the start of a minute.
int64_t DroppedPerMinute(uint32_t frameBase)
{
    // Base 30 gives 2 and base 60 gives 4. CheckBase has already refused drop-frame bases that are
    // not multiples of 30.
    return int64_t(frameBase) / 30 * 2;
}

TimeCodeStatus CheckBase(uint32_t frameBase, bool dropFrame)
{
    if (frameBase == 0 || (dropFrame && frameBase % 30 != 0))
        return TimeCodeStatus::badFrameBase;
    return TimeCodeStatus::ok;
}

}  // namespace

TimeCodeStatus FramesToTimeCode(int64_t frame, uint32_t frameBase, bool dropFrame, TimeCode* out)
{
    if (const TimeCodeStatus s = CheckBase(frameBase, dropFrame); s != TimeCodeStatus::ok)
        return s;
    if (frame < 0)
        return TimeCodeStatus::badFrame;
    if (!out)
        return TimeCodeStatus::badTimeCode;
    const int64_t base = frameBase;
    const int64_t drop = dropFrame ? DroppedPerMinute(frameBase) : 0;
    // A day holds 144 ten-minute blocks; each block drops 9 minutes' worth of numbers.
    const int64_t perTenMinutes = 600 * base - 9 * drop;
    // Frame counts of a day or more wrap round to 00:00:00.
    int64_t n = frame % (144 * perTenMinutes);
    // At base 30 a block is 17982 frames and a dropping minute 1798. Frame 1799 stays 1799, or
    // 00:00:59;29; frame 1800 gains 2 and becomes 1802, or 00:01:00;02.
    if (dropFrame) {
        // Put back the numbers skipped before this frame: 9 minutes' worth per whole block,
        // then one minute's worth per minute begun after the block's first.
        const int64_t blocks = n / perTenMinutes, inBlock = n % perTenMinutes;
        n += 9 * drop * blocks;
        if (inBlock >= drop)
            n += drop * ((inBlock - drop) / (60 * base - drop));
    }
    const int64_t seconds = n / base;
    out->frames = uint32_t(n % base);
    out->seconds = uint32_t(seconds % 60);
    out->minutes = uint32_t(seconds / 60 % 60);
    out->hours = uint32_t(seconds / 3600);
    return TimeCodeStatus::ok;
}

TimeCodeStatus TimeCodeToFrames(const TimeCode& tc, uint32_t frameBase, bool dropFrame, int64_t* frame)
{
    if (const TimeCodeStatus s = CheckBase(frameBase, dropFrame); s != TimeCodeStatus::ok)
        return s;
    const int64_t drop = dropFrame ? DroppedPerMinute(frameBase) : 0;
    if (!frame || tc.hours >= 24 || tc.minutes >= 60 || tc.seconds >= 60 || tc.frames >= frameBase)
        return TimeCodeStatus::badTimeCode;
    // At base 30 this refuses 00:01:00;00 and 00:01:00;01 but takes 00:10:00;00. Without
    // drop-frame, drop is 0 and the test cannot hold.
    if (tc.seconds == 0 && tc.minutes % 10 != 0 && tc.frames < drop)
        return TimeCodeStatus::badTimeCode;  // a number drop-frame skips
    // Every minute but each tenth one has skipped numbers. For 01:00:00;00 at base 30 that is 60 -
    // 6 = 54 minutes, so 108000 - 108 = 107892 frames.
    const int64_t minutes = int64_t(tc.hours) * 60 + tc.minutes;
    *frame = (minutes * 60 + tc.seconds) * int64_t(frameBase) + tc.frames - drop * (minutes - minutes / 10);
    return TimeCodeStatus::ok;
}

std::string TimeCodeText(const TimeCode& tc, bool dropFrame)
{
    char text[64];
    // Two digits are a minimum width, so a frame number of 100 or more prints in full.
    std::snprintf(text, sizeof text, "%02u:%02u:%02u%c%02u", tc.hours, tc.minutes, tc.seconds,
                  dropFrame ? ';' : ':', tc.frames);
    return text;
}

TimeCodeStatus ParseTimeCode(std::string_view text, TimeCode* tc, bool* dropFrame)
{
    if (!tc || !dropFrame)
        return TimeCodeStatus::badTimeCode;
    uint32_t fields[4] = {};
    bool drop = false;
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at >= text.size())
                return TimeCodeStatus::badTimeCode;
            const char c = text[at++];
            const bool last = i == 3;
            // Only the separator before the frames may mark drop-frame; the earlier two must be
            // colons.
            if (c == ';' || c == '.') {
                if (!last)
                    return TimeCodeStatus::badTimeCode;
                drop = true;
            } else if (c != ':') {
                return TimeCodeStatus::badTimeCode;
            }
        }
        // At most 9 digits a field, so the value cannot overflow; the range is checked later.
        size_t digits = 0;
        uint32_t v = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 9) {
            v = v * 10 + uint32_t(text[at++] - '0');
            ++digits;
        }
        // Refuses an empty field, and one where a tenth digit follows the nine read.
        if (digits == 0 || (at < text.size() && text[at] >= '0' && text[at] <= '9'))
            return TimeCodeStatus::badTimeCode;
        fields[i] = v;
    }
    // Trailing text is refused, and the outputs are written only after this last check, so a
    // failed parse leaves them as they were.
    if (at != text.size())
        return TimeCodeStatus::badTimeCode;
    *tc = TimeCode{fields[0], fields[1], fields[2], fields[3]};
    *dropFrame = drop;
    return TimeCodeStatus::ok;
}

}  // namespace qb
