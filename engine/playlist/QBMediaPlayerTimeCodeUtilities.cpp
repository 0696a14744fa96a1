#include "engine/playlist/QBMediaPlayerTimeCodeUtilities.h"

#include <cmath>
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
    if (L == 0) return {};
    // Start fields come from text: bounded so the sums stay well inside 64 bits.
    if (startHours > 1000000 || startMinutes > 1000000 || startSeconds > 1000000 || startFrames > 1000000) return {};
    const std::uint64_t S = L * (std::uint64_t(startMinutes) * 60 + startSeconds) + startFrames;
    std::uint64_t hours, minutes, seconds, frames;
    if (!dropFrame) {
        const auto x = std::uint64_t(o * double(frameIndex + std::uint64_t(startHours) * L * 3600 + S));
        frames = x % L;
        const std::uint64_t q = x / L;
        hours = (q / 3600) % 24;
        minutes = (q / 60) % 60;
        seconds = q % 60;
    } else {
        constexpr std::uint64_t kHour = 107892;
        const double base = double(frameIndex) + double(startHours) * kHour + double(S) - 2.0 * startMinutes +
                            2.0 * (startMinutes / 10);
        const auto x = std::uint64_t(o * (base < 0 ? 0 : base));
        const std::uint64_t t = x % kHour;
        minutes = (t / L / 60) % 60;
        seconds = (t / L) % 60;
        frames = t % L + 2 * minutes - 2 * (minutes / 10);
        while (frames >= L) {
            frames -= L;
            if (++seconds == 60) {
                seconds = 0;
                ++minutes;
                if (minutes % 10 != 0) frames += 2;
            }
        }
        hours = x / kHour;
    }
    if (hours > 24 || minutes > 60 || seconds > 60 || frames > L) return {};
    char text[64];
    const char* framesFormat = frames <= 99       ? "%02llu"
                               : frames <= 999    ? "%03llu"
                               : frames <= 9999   ? "%04llu"
                               : frames <= 99999  ? "%05llu"
                               : frames <= 999999 ? "%06llu"
                                                  : nullptr;
    std::snprintf(text, sizeof text, "%02llu%c%02llu%c%02llu%c", (unsigned long long)hours, separator,
                  (unsigned long long)minutes, separator, (unsigned long long)seconds, separator);
    std::string out = text;
    if (framesFormat) {
        std::snprintf(text, sizeof text, framesFormat, (unsigned long long)frames);
        out += text;
    }
    return out;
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
