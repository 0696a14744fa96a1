#pragma once
// One entry of a project's conversion list: which imported clip becomes which intermediate-codec
// movie, over which frames, at which size, rate and quality, with which picture options. The job
// keeps a settings dictionary in step with its setters (the resize keys only while the size
// differs from the source's or the picture is flipped, the speed keys only while the rate
// differs), builds the parameters a conversion pipe starts with, estimates the output size,
// checks its files before a start, and has the dictionary form the project file stores.
//
// Beside it, ConverterStatus: one running conversion, its pipe and its progress.
//
// Jobs live on the main thread. A ConverterStatus is written by the pipe's status thread and
// read by the list on the main thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/import/ZQSImportItem.h"
#include "libs/common/Value.h"
#include "libs/runtime/videoFrame.h"

namespace qb {

namespace transcode {
class QBConversionPipe;
}

// Job status codes, as the project document sets them.
namespace jobstatus {
inline constexpr std::int32_t kNew = -1;
inline constexpr std::int32_t kWaiting = 0;
inline constexpr std::int32_t kConverting = 1;
inline constexpr std::int32_t kConverted = 2;
inline constexpr std::int32_t kMissingFiles = 3;
}  // namespace jobstatus

// The user defaults a job reads when it builds its parameters.
inline constexpr char kDefaultHorizontalAdjustment[] = "com.zorvi.defaultHorizontalAdjustment";
inline constexpr char kUseTODForTimecode[] = "com.zorvi.useTODForTimecode";

class ZQSConvertItem {
public:
    using RelinkFunction = ZQSImportItem::RelinkFunction;

    // A job without a clip: status new, quality 2, crop mode 3, chroma blend on, no settings.
    ZQSConvertItem();
    // A job for a copy of the clip, over its trim, at its size and rate.
    explicit ZQSConvertItem(const ZQSImportItem& clip);
    // A job read back from the project file for the clip the project matched to its "source".
    // Unusable entries are logged and left at their defaults.
    static std::unique_ptr<ZQSConvertItem> fromDictionary(const qb::Value& stored, const ZQSImportItem& clip);
    // Null when the clip has no stored form.
    qb::Value asDictionary() const;
    // Debug text of every field.
    std::string description() const;

    // --- destination
    // A new file name in the job's folder (".mov" added unless the name has it); without a folder
    // yet, the name as given.
    void setDestination(const std::string& name);
    // The same file name in another folder ("default.mov" without one).
    void setDestinationFolder(const std::string& folder);
    const std::string& destinationPath() const { return destinationPath_; }
    void setActualPath(const std::string& path) { modifiedPath_ = path; }
    // Where the conversion wrote, when it differed from the destination.
    const std::string& actualPath() const { return modifiedPath_ ? *modifiedPath_ : destinationPath_; }

    // --- frame range and time code
    std::int32_t inPoint() const { return inFrame_; }
    std::int32_t outPoint() const { return outFrame_; }
    void setInPoint(std::int32_t frame);
    void setOutPoint(std::int32_t frame);
    std::int32_t clipLength() const;
    std::optional<std::string> inTC() const;
    std::optional<std::string> outTC() const;
    // At the job's output rate.
    std::optional<std::string> frameToTC(std::uint32_t frame) const;

    // --- output size, flip, rate, quality
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::int32_t zoomToFit() const { return zoomToFit_; }
    double frameRate() const { return frameRate_; }
    std::int32_t encodeQuality() const { return encodeQuality_; }
    bool flipThumbnail() const { return flipped_; }
    // Rounded toward zero to a multiple of 16.
    void setWidth(std::int32_t width);
    void setHeight(std::int32_t height);
    void setZoomToFit(std::int32_t mode);
    // Upside down: flipped both ways.
    void setRotation(bool flipped);
    void setFrameRate(double rate);
    // Written into the settings only when there are settings.
    void setEncodeQuality(std::int32_t quality);
    // The project document's frame-rate menu tag for the output rate (never 0, the source's rate).
    std::int32_t frameRateTag() const { return frameRateTagFor(frameRate_); }
    static std::int32_t frameRateTagFor(double rate);
    std::uint64_t frameMultiplier() const { return std::uint64_t(skipFrames_) + 1; }

    // --- plain options
    bool filter420To422() const { return filter420To422_; }
    void setFilter420To422(bool on) { filter420To422_ = on; }
    bool convert601To709() const { return convert601To709_; }
    void setConvert601To709(bool on) { convert601To709_ = on; }
    bool interlaceSource() const { return interlaceSource_; }
    void setInterlaceSource(bool on) { interlaceSource_ = on; }
    std::int32_t deInterlace() const { return deInterlace_; }
    void setDeInterlace(std::int32_t mode) { deInterlace_ = mode; }
    bool removeFisheye() const { return removeFisheye_; }
    void setRemoveFisheye(bool on) { removeFisheye_ = on; }
    bool preserveHorizontalFov() const { return preserveHorizontalFov_; }
    void setPreserveHorizontalFov(bool on) { preserveHorizontalFov_ = on; }
    std::uint32_t skipFrames() const { return skipFrames_; }
    void setSkipFrames(std::uint32_t frames) { skipFrames_ = frames; }
    bool blendFrames() const { return blendFrames_; }
    void setBlendFrames(bool on) { blendFrames_ = on; }
    std::int32_t status() const { return status_; }
    void setStatus(std::int32_t status) { status_ = status; }

    // --- the conversion
    // The job's own copy of the clip; null for a job made without one.
    ZQSImportItem* sourceItem() const { return source_.get(); }
    // Null until a setter made them.
    const qb::Value& conversionSettings() const { return conversionSettings_; }
    // The destination's folder exists and the clip's files are there (missing ones offered to
    // `relink`, whose answers are kept). When not, `why` says what is missing, in words for the user.
    bool sourceAndDestinationGood(const RelinkFunction& relink, std::string* why = nullptr);
    // The parameters a conversion pipe is started with, built anew: per eye a dictionary of its
    // files, trim and codec metadata (both eyes sharing one new job GUID), then the job's own
    // entries and its settings. Reads the user defaults.
    qb::Value jobParameters();
    // Bytes, doubled for a stereo clip.
    std::int64_t estimatedConvertedSize() const;
    // Bytes the intermediate codec writes of that many frames at the quality; negative sizes or
    // counts give 0.
    static std::int64_t estimateFileSizeForWidth(std::int32_t width, std::int32_t height, std::int32_t frameCount,
                                                 std::int32_t quality);

private:
    qb::Dictionary& settings();
    bool sourceSize() const;
    void removeResizeKeys();
    void writeResizeKeys();
    qb::Value eyeMetadata(std::size_t eye, bool right, const std::array<std::uint8_t, 16>& guid, double hoff,
                          bool useTOD) const;
    qb::Value eyeDictionary(qb::Array paths, bool convertAudio, qb::Value metadata) const;

    std::unique_ptr<ZQSImportItem> source_;
    qb::Value conversionSettings_;  // null or a dictionary
    std::string destinationPath_;
    std::optional<std::string> modifiedPath_;
    std::int32_t status_ = jobstatus::kNew;
    bool flipped_ = false;
    std::int32_t inFrame_ = 0;
    std::int32_t outFrame_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    double frameRate_ = 0;
    std::int32_t zoomToFit_ = 3;
    std::int32_t encodeQuality_ = 2;
    bool filter420To422_ = true;
    bool convert601To709_ = false;
    bool interlaceSource_ = false;
    std::int32_t deInterlace_ = 0;
    std::uint32_t skipFrames_ = 0;
    bool blendFrames_ = false;
    bool removeFisheye_ = false;
    bool preserveHorizontalFov_ = false;
};

// One running conversion: its pipe, which it owns and lets go with itself once the conversion
// has ended, the clip it converts, and its progress.
class ConverterStatus {
public:
    // `totalFrames` is out point − in point; a negative span counts as none. The program's tests
    // give no pipe and no clip to stand for a running conversion.
    ConverterStatus(std::unique_ptr<qb::transcode::QBConversionPipe> converter, const ZQSImportItem* source,
                    std::int64_t totalFrames, std::uint32_t tableIndex, bool mainQueue);
    ~ConverterStatus();
    ConverterStatus(const ConverterStatus&) = delete;
    ConverterStatus& operator=(const ConverterStatus&) = delete;

    std::uint64_t totalSize() const { return totalFileSize_; }
    // Written by the pipe's status thread, read by the list.
    void setFramesComplete(std::uint64_t frames) { framesComplete_.store(frames, std::memory_order_relaxed); }
    std::uint64_t framesDone() const { return framesComplete_.load(std::memory_order_relaxed); }
    qb::transcode::QBConversionPipe* converter() const { return converter_.get(); }
    // The job's own clip: one pipe of it runs at a time.
    const ZQSImportItem* source() const { return source_; }
    std::uint32_t tableIndex() const { return tableIndex_; }
    // A job above this one left the list.
    void moveUpTable() {
        if (tableIndex_ > 0) --tableIndex_;
    }
    bool mainQueue() const { return mainQueue_; }
    void setTerminated() { terminated_.store(true); }
    bool terminated() const { return terminated_.load(); }
    std::optional<qb::runtime::RgbaImage> thumbnail() const;
    void setThumbnail(std::optional<qb::runtime::RgbaImage> image);

private:
    std::uint64_t totalFileSize_;
    std::atomic<std::uint64_t> framesComplete_{0};
    std::unique_ptr<qb::transcode::QBConversionPipe> converter_;
    const ZQSImportItem* source_;
    std::uint32_t tableIndex_;
    mutable std::mutex thumbnailLock_;
    std::optional<qb::runtime::RgbaImage> thumbail_;
    std::atomic<bool> terminated_{false};
    bool mainQueue_;
};

}  // namespace qb
