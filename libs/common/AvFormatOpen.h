#pragma once
// The one way this system opens a file with libavformat. The library follows protocols named
// in file names ("http:", "pipe:", "fd:", "subfile,..."), and such names reach us from
// projects, templates, clip files and the pasteboard: a name that reads as a protocol is
// refused before the library sees it, and the file protocol is the only one the library (or
// anything the file refers to) may use. The library's log level is process-wide; the first
// open makes it quiet, since damaged and foreign files are answers, not things to print.

//
// A caller that knows the container names its demuxer: the format is then forced, never
// probed, so a playlist, a concat list or another container named like a movie is not read
// as one (the library would follow such a list to other local files).

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

struct AVFormatContext;

namespace qb {

// The demuxers of the containers the sources read.
inline constexpr char kQuickTimeDemuxer[] = "mov";
inline constexpr char kMxfDemuxer[] = "mxf";

// A bound on the library's reading of one file: polled while it reads (a resync over a
// zero-filled tail goes byte by byte), it stops the read in progress once the owner cancels
// or the time given has passed. The owner keeps it alive as long as the context.
class AvReadBudget {
public:
    using Clock = std::chrono::steady_clock;
    // `cancelled` may be empty; a zero `time` sets no deadline.
    explicit AvReadBudget(std::function<bool()> cancelled = {}, Clock::duration time = Clock::duration::zero());
    // Starts the time again (each long step of the owner gets the whole of it).
    void restart();
    bool exhausted() const;
    // Whether a read stopped because of this budget.
    bool tripped() const { return tripped_; }
    // The libavformat interrupt callback; `opaque` is the budget.
    static int interrupt(void* opaque);

private:
    std::function<bool()> cancelled_;
    Clock::duration time_;
    Clock::time_point deadline_;
    mutable std::atomic<bool> tripped_{false};
};

// Whether libavformat would read `path` as a protocol rather than as a file.
bool namesAProtocol(const std::string& path);

// Opens `path` as a plain file; null when the name is refused, it is not a regular file or
// the open fails. The caller closes the context with avformat_close_input.
AVFormatContext* openAvFormatFile(const std::string& path);
// The same with the demuxer forced (`kQuickTimeDemuxer`, `kMxfDemuxer`), only the codecs the
// sources decode probed, and the reads bounded by `budget` when given.
AVFormatContext* openAvFormatFile(const std::string& path, const char* demuxer, AvReadBudget* budget = nullptr);

// Whether the sources decode `avCodecId`: the pictures and sound the cameras and cards record
// (H.264, MPEG-2, JPEG, JPEG 2000; AAC). Anything else in a file is not handed to a decoder.
bool isSourceCodec(int avCodecId);

}  // namespace qb
