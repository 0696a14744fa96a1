#pragma once
// Time-code text (hours:minutes:seconds:frames) of a frame index on a frame grid, counted by
// the shared time code of libs/common: drop-frame where the grid's frame base allows it, on a
// 24-hour clock. Stateless.

#include <string>

class QBMediaPlayerTimeCodeUtilities {
public:
    // Frames per second = scale ÷ rate. The start is a time code at the grid's frame base; empty
    // text when the grid is empty or the start is no such time code.
    static std::string GetTimeCode(unsigned rate, unsigned scale, unsigned frameIndex, bool dropFrame,
                                   unsigned startHours, unsigned startMinutes, unsigned startSeconds,
                                   unsigned startFrames, char separator);
    // `startTimeCode` is "h:m:s:f" (missing fields count 0); `unused` plays no part.
    static std::string GetTimeCode(unsigned rate, unsigned scale, unsigned frameIndex, bool dropFrame,
                                   const std::string& startTimeCode, char unused, char separator);
    // A time code of one grid with its frame counted on another, hours, minutes and seconds kept:
    // the frame of that second the other grid is on. The text as it is when it is no time code.
    static std::string OnGrid(const std::string& timeCode, unsigned fromRate, unsigned fromScale, unsigned toRate,
                              unsigned toScale);
};
