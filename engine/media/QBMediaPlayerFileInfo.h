#pragma once
// What the importer managers report about a file: the plain description of a movie, the
// extended one that codec clips add, and a file's audio tracks.

#include <string>
#include <vector>

// Frame count, grid (frames per second = scale ÷ rate), size and codec four-character code
// (first character in the most significant byte).
struct QBMediaPlayerFileInfoVideo {
    unsigned numFrames = 0, scale = 0, rate = 0, width = 0, height = 0, codecFourCC = 0;
};

// Each extended value is filled only for clips of the engine's own codec, with its flag set.
struct QBMediaPlayerFileInfoVideoEx : QBMediaPlayerFileInfoVideo {
    unsigned numberOfStreams = 0;
    bool numberOfStreamsKnown = false;
    unsigned startingUniqueFrameNumber = 1;
    bool startingUniqueFrameNumberKnown = false;
    std::string startingTimeCode;
    bool startingTimeCodeKnown = false;
    unsigned char timeCodeBase = 0;
    bool timeCodeBaseKnown = false;
    bool dropFrame = false;
    bool dropFrameKnown = false;
    unsigned videoEncodeFormat = 0;
    bool videoEncodeFormatKnown = false;
    // The camera time code the conversion stamped on the first frame ("TIMC" as it writes it, its
    // closing zero byte aside); empty when it carries none. It tells one camera clip's movie from
    // another's; the time displays count from `startingTimeCode`, of the stricter form.
    std::string cameraTimeCode;
};

// One audio track: sample rate, length in samples and data format code.
struct QBMediaPlayerFileInfoAudioTrack {
    unsigned sampleRate = 0, duration = 0, dataFormat = 0;
};

// A file's audio tracks in file order.
struct QBMediaPlayerFileInfoAudio {
    std::vector<QBMediaPlayerFileInfoAudioTrack> tracks;
};
