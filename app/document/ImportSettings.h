#pragma once
// The import panel's conversion choices apart from the window: output size and rate by menu tag,
// quality, deinterlacing, fisheye removal and frame skipping; read from a job (or the settings
// saved in its clip) and written back into a job, its clip or its queue cell. Beside them the
// panel's small rules: the frame-rate text, the preview's frame time, the time-code text,
// destination names no other job and no file uses, and the shown form of a stored path.

#include "libs/common/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qb {

class ZQSConvertItem;

struct OutputSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const OutputSize&) const = default;
};

class ImportSettings {
public:
    // Output size tags 0 (the source's) to 6; rate tags 0 (the source's) to 17.
    int sizeTag = 0;
    int rateTag = 0;
    int quality = 2;  // 1 to 5
    bool force16_9 = false;
    bool deinterlace = false;
    bool removeFisheye = false;
    bool preserveHorizontalFov = false;
    // Keep one frame in `skipCount`; blend the dropped ones into it.
    bool skipFrames = false;
    int skipCount = 2;
    bool blendFrames = false;

    // The size a tag gives a source; 0 by 0 for an unknown tag, and for a source without width
    // or height where the tag needs its shape.
    static OutputSize outputSize(int tag, std::int32_t sourceWidth, std::int32_t sourceHeight, bool force16_9);
    static double outputFrameRate(int tag, double sourceRate);
    // "29.97p", "24p", "12.00p"; empty for a rate that is not a positive finite number.
    static std::string stringRate(double rate);
    // Movie time units per source frame: the duration over the frames (20 where a 600 scale
    // gives 21). Nothing for a clip without frames or a duration that does not fit.
    static std::optional<std::uint32_t> frameTime(std::int64_t durationValue, std::int32_t timeScale,
                                                  std::int32_t frameCount);
    // "HH:MM:SS:FF" at the rate's whole frame base, drop-frame (";") at 29.97 and 59.94; empty
    // for a rate that is not positive and finite.
    static std::string timeCodeText(std::int64_t frame, double rate);
    // The destination itself when no job of `taken` writes it (any case) and no file is there;
    // else "<folder>/<stem>_<n>.mov" for the first n from 1 that is free of both.
    static std::string uniqueDestination(const std::string& destination, const std::string& stem,
                                         const std::vector<std::string>& taken,
                                         const std::function<bool(const std::string&)>& fileExists);
    // A stored path as the relink panel names it: backslashes as slashes, and a drive's colon
    // within the first two characters as a slash too.
    static std::string relinkPath(std::string stored);

    // What the panel shows for a job: the choices saved in its clip where there are some, else
    // the tags that give the job's size and rate, its quality and its picture options.
    static ImportSettings fromJob(const ZQSConvertItem& job);
    // Size, picture options (fisheye and field of view only for the maker's camera clips),
    // frame skipping, rate and quality into the job.
    void applyTo(ZQSConvertItem& job) const;
    // The choices as a clip keeps them ("imageResizeHeight", "ProcessChangedRate", ...).
    qb::Value advancedSettings() const;
    // The queue cell's description of a job the panel was applied to.
    static qb::Value cellDescription(const ZQSConvertItem& job, const ImportSettings& applied);
};

}  // namespace qb
