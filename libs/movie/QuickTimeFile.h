#pragma once
// Time-code arithmetic and the time-code record handed to callers.

#include <cstdint>
#include <memory>
#include <string>

class QuickTime64TimeCodeRecord {
public:
    void Set(uint8_t h, uint8_t m, uint8_t s, uint8_t f, const char* reel);
    void Clear();
    uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    uint32_t flags = 0;
    // Null without a reel name.
    const char* ReelName() const { return hasReel ? reelName.c_str() : nullptr; }
    bool hasReel = false;
    std::string reelName;
};

class QuickTimeFile {
public:
    // Splits a frame count without drop-frame rules; 4 when framesPerSecond is 0.
    static int TimeCodeFromTicks(uint32_t count, uint32_t framesPerSecond, uint8_t* hours, uint8_t* minutes,
                                 uint8_t* seconds, uint8_t* frames);
    // The frame number of a label (flags bit 0: drop-frame) at a frame base; 1 for a null
    // result, a base of 0, drop-frame at a base that is not a multiple of 30, or a label out of
    // range or one that drop-frame skips.
    static int TicksFromTimeCode(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, uint32_t flags,
                                 uint32_t framesPerSecond, uint32_t* frameNumber);
};
