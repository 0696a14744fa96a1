#pragma once
// The conversion queue's rules, apart from the window: how many conversions run side by side,
// which waiting jobs may join them, and how a conversion ended. Whether the volumes have room
// for the jobs' movies is MovieRoom.h's. The controller gathers the facts of its jobs and acts on
// the answers.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "libs/common/Value.h"

namespace qb {

inline constexpr std::int64_t kDefaultMaxConversionPixels = 5'000'000;

// Counts the conversions under way and admits waiting ones within the limits: fewer than
// `maxConversions` running, and the running pictures' pixels with the new one's below
// `maxPixels`; a job is always admitted when nothing runs.
class ConversionAdmission {
public:
    ConversionAdmission(int maxConversions, std::int64_t maxPixels);

    // A conversion already running, of `width` × `height`.
    void countRunning(std::int64_t width, std::int64_t height);
    bool admits(std::int64_t width, std::int64_t height) const;
    // An admitted job whose conversion did start.
    void started(std::int64_t width, std::int64_t height) { countRunning(width, height); }
    // No further job can be admitted.
    bool full() const { return maxConversions_ <= 0 || running_ >= maxConversions_; }
    int running() const { return running_; }
    std::int64_t pixels() const { return pixels_; }

private:
    int maxConversions_;
    std::int64_t maxPixels_;
    int running_ = 0;
    std::int64_t pixels_ = 0;
};

// How one conversion ended, from what its pipe reports at the end.
enum class ConversionEnd {
    Converted,  // the movie is there
    Stopped,    // the user stopped it; no movie
    DiskFull,   // the writer stopped on a full disk; no movie
    Failed,     // a stage failed, or the movie the pipe names is not there
};
struct ConversionEndFacts {
    bool stoppedByUser = false;
    std::optional<qb::Value> result;         // the pipe's result dictionary
    std::optional<std::string> createdPath;  // the movie the writer names
    std::string error;                       // why the pipe failed
    std::string destinationPath;             // where the job asked for its movie
};
struct ConversionEndVerdict {
    ConversionEnd end = ConversionEnd::Failed;
    std::string moviePath;  // for Converted
    std::string why;        // for Failed
};
// A full disk outweighs a stop, a stop a failure; a pipe that reports success is believed only
// when its movie exists.
ConversionEndVerdict judgeConversionEnd(const ConversionEndFacts& facts);

// The table rows left after removing `row`, for a record that pointed at `index`: unchanged
// above it, one less below it.
inline std::uint32_t rowAfterRemoving(std::uint32_t index, std::size_t row) {
    return index > row ? index - 1 : index;
}

}  // namespace qb
