#pragma once
// Time-code text (hours:minutes:seconds:frames) of a frame index on a frame grid. Stateless.

#include <string>

class QBMediaPlayerTimeCodeUtilities {
public:
    // Frames per second = scale ÷ rate. Empty text when the grid is empty or a field would
    // overflow the text form.
    static std::string GetTimeCode(unsigned rate, unsigned scale, unsigned frameIndex, bool dropFrame,
                                   unsigned startHours, unsigned startMinutes, unsigned startSeconds,
                                   unsigned startFrames, char separator);
    // `startTimeCode` is "h:m:s:f" (missing fields count 0); `unused` plays no part.
    static std::string GetTimeCode(unsigned rate, unsigned scale, unsigned frameIndex, bool dropFrame,
                                   const std::string& startTimeCode, char unused, char separator);
};
