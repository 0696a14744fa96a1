/*
 * Decides which conversions may start and how one ended. ConversionAdmission holds a count and
 * pixel total that only grow, so one instance describes one set of running jobs;
 * judgeConversionEnd keeps no state and returns the first verdict that fits.
 */
#include "app/document/conversion/ConversionQueueRules.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"

namespace qb {

ConversionAdmission::ConversionAdmission(int maxConversions, std::int64_t maxPixels)
    : maxConversions_(maxConversions), maxPixels_(maxPixels) {}

void ConversionAdmission::countRunning(std::int64_t width, std::int64_t height) {
    ++running_;
    pixels_ += width * height;
}

bool ConversionAdmission::admits(std::int64_t width, std::int64_t height) const {
    if (maxConversions_ <= 0) return false;
    // Tested after the zero limit, which refuses even an idle queue.
    if (running_ == 0) return true;
    // Both limits are strict: with 2,000,000 pixels running below a limit of 5,000,000, 2,999,999
    // more are admitted and 3,000,000 wait.
    return running_ < maxConversions_ && pixels_ + width * height < maxPixels_;
}

ConversionEndVerdict judgeConversionEnd(const ConversionEndFacts& facts) {
    if (facts.result && transcode::boolEntry(*facts.result, transcode::kConversionDiskFullFlag, false))
        return {ConversionEnd::DiskFull, {}, {}};
    if (facts.stoppedByUser) return {ConversionEnd::Stopped, {}, {}};
    if (!facts.error.empty()) return {ConversionEnd::Failed, {}, facts.error};
    // A created path that is present but empty does not fall back to the destination; it fails
    // below.
    const std::string path = facts.createdPath ? *facts.createdPath : facts.destinationPath;
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return {ConversionEnd::Failed, {}, "the converted movie " + (path.empty() ? std::string("(no name)") : path) + " is missing"};
    return {ConversionEnd::Converted, path, {}};
}

}  // namespace qb
