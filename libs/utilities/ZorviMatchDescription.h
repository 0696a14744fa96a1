#pragma once
// The match record of one described camera file: what series and stereo pairing look at,
// read from its clip description once, plus the series, time gap and partner that the
// matcher gives it. Partners are linked without owning each other.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "libs/common/Value.h"

namespace qb::utilities {

class ZorviMatchDescription {
public:
    // Missing description keys give 0, false, no date and the data format 'avc1'.
    explicit ZorviMatchDescription(const qb::Value& clipDescription);
    static std::shared_ptr<ZorviMatchDescription> ZorviMatchDescriptionWithDictionary(const qb::Value& clipDescription) {
        return std::make_shared<ZorviMatchDescription>(clipDescription);
    }
    // A copy of the description the record was made from.
    static qb::Value dictionaryWithDescription(const ZorviMatchDescription& record) { return record.originalFile_; }

    // Same depth, frame size and frame rate (a rate that is no number never matches), and
    // another file (paths compared without regard to case).
    bool isSeries(const ZorviMatchDescription& other) const;

    int directoryLevel() const { return directoryLevel_; }
    std::optional<qb::Date> fileCreationDate() const { return fileCreationDate_; }
    std::uint32_t fileDataFormat() const { return fileDataFormat_; }
    const std::string& filePath() const { return filePath_; }
    int fileSeriesNumber() const { return fileSeriesNumber_; }
    double fileTimeGap() const { return fileTimeGap_; }
    int frameCount() const { return frameCount_; }
    int frameHeight() const { return frameHeight_; }
    double frameRate() const { return frameRate_; }
    int frameWidth() const { return frameWidth_; }
    bool isValidZorviFile() const { return isValidZorviFile_; }
    std::shared_ptr<ZorviMatchDescription> matchingFile() const { return matchingFile_.lock(); }
    // Whether it has a partner, without taking a reference to it (the matcher's inner loops).
    bool isMatched() const { return !matchingFile_.expired(); }
    int matchingLevel() const { return matchingLevel_; }
    const qb::Value& originalFile() const { return originalFile_; }
    bool possible3D() const { return possible3D_; }

    void setFileSeriesNumber(int n) { fileSeriesNumber_ = n; }
    void setFileTimeGap(double seconds) { fileTimeGap_ = seconds; }
    void setMatchingFile(const std::shared_ptr<ZorviMatchDescription>& file) { matchingFile_ = file; }
    void setMatchingLevel(int level) { matchingLevel_ = level; }

private:
    int directoryLevel_ = 0;
    std::optional<qb::Date> fileCreationDate_;
    std::uint32_t fileDataFormat_;
    std::string filePath_;
    int fileSeriesNumber_ = 0;
    double fileTimeGap_ = 0;
    int frameCount_ = 0, frameHeight_ = 0;
    double frameRate_ = 0;
    int frameWidth_ = 0;
    bool isValidZorviFile_ = false;
    std::weak_ptr<ZorviMatchDescription> matchingFile_;
    int matchingLevel_ = 0;
    qb::Value originalFile_;
    bool possible3D_ = false;
};

// The order of match records: by the folder of the file's path (plain character order),
// then by creation date (a record without one first). Negative, 0 or positive.
int FileCreateTimeCompare(const ZorviMatchDescription& a, const ZorviMatchDescription& b);

// Seconds from `from`'s creation to `to`'s; 0 when either has no date.
double secondsBetweenCreations(const ZorviMatchDescription& from, const ZorviMatchDescription& to);

}  // namespace qb::utilities
