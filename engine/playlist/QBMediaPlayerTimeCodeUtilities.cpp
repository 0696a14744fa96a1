#include "engine/playlist/QBMediaPlayerTimeCodeUtilities.h"

#include "libs/common/TimeCode.h"

#include <cstdint>
#include <cstdio>

namespace {

// Frame base L and the factor o that folds high rates onto it.
void FrameBase(double r, unsigned rate, unsigned scale, std::uint64_t* L, double* o)
{
    *o = 1.0;
    if (r >= 24.01 && r < 25.1) *L = 25;
    else if (r > 25.1 && r < 30.1) *L = 30;
    else if (r >= 30.1 && r < 50.1) *L = 50;
    else if (r >= 50.1 && r < 60.1) *L = 60;
    else if (r >= 60.1 && r < 100.1) *L = 60, *o = 0.6;
    else if (r >= 100 && r < 120.1) *L = 60, *o = 0.5;
    else {
        *L = (std::uint64_t(scale) + rate - 1) / rate;  // rounded up
        if (*L > 60) {
            *o = 60.0 / double(*L);
            *L = 60;
        }
    }
}

}  // namespace

std::string QBMediaPlayerTimeCodeUtilities::GetTimeCode(unsigned rate, unsigned scale, unsigned frameIndex,
                                                        bool dropFrame, unsigned startHours, unsigned startMinutes,
                                                        unsigned startSeconds, unsigned startFrames, char separator)
{
    if (rate == 0 || scale == 0) return {};
    std::uint64_t L;
    double o;
    FrameBase(double(scale) / double(rate), rate, scale, &L, &o);
    // Drop-frame numbering exists only at bases that are multiples of 30; at any other base a
    // drop-frame start is counted plainly, as no number is skipped there.
    const bool drop = dropFrame && L % 30 == 0;
    std::int64_t start = 0;
    if (qb::TimeCodeToFrames({startHours, startMinutes, startSeconds, startFrames}, std::uint32_t(L), drop,
                             &start) != qb::TimeCodeStatus::ok)
        return {};
    // The factor folds the frames of a faster grid onto the base; the start is counted in the
    // base already.
    const auto frame = std::int64_t(o * double(frameIndex)) + start;
    qb::TimeCode tc;
    if (qb::FramesToTimeCode(frame, std::uint32_t(L), drop, &tc) != qb::TimeCodeStatus::ok) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%02u%c%02u%c%02u%c%02u", tc.hours, separator, tc.minutes, separator,
                  tc.seconds, separator, tc.frames);
    return text;
}

std::string QBMediaPlayerTimeCodeUtilities::GetTimeCode(unsigned rate, unsigned scale, unsigned frameIndex,
                                                        bool dropFrame, const std::string& startTimeCode, char,
                                                        char separator)
{
    // Negative or absurd fields from the text are refused rather than wrapped.
    int f[4] = {0, 0, 0, 0};
    if (!startTimeCode.empty()) std::sscanf(startTimeCode.c_str(), "%d:%d:%d:%d", &f[0], &f[1], &f[2], &f[3]);
    for (int v : f)
        if (v < 0) return {};
    return GetTimeCode(rate, scale, frameIndex, dropFrame, unsigned(f[0]), unsigned(f[1]), unsigned(f[2]),
                       unsigned(f[3]), separator);
}

std::string QBMediaPlayerTimeCodeUtilities::OnGrid(const std::string& timeCode, unsigned fromRate,
                                                   unsigned fromScale, unsigned toRate, unsigned toScale)
{
    if (!fromRate || !fromScale || !toRate || !toScale) return timeCode;
    unsigned f[4];
    int used = 0;
    if (std::sscanf(timeCode.c_str(), "%u:%u:%u:%u%n", &f[0], &f[1], &f[2], &f[3], &used) != 4 ||
        std::size_t(used) != timeCode.size())
        return timeCode;
    std::uint64_t from, to;
    double o;
    FrameBase(double(fromScale) / fromRate, fromRate, fromScale, &from, &o);
    FrameBase(double(toScale) / toRate, toRate, toScale, &to, &o);
    const auto frame = unsigned(std::uint64_t(f[3]) * to / from);
    char text[64];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u", f[0], f[1], f[2], frame);
    return text;
}
