/*
 * Converts between the import panel's menu tags and the concrete values a conversion job holds.
 * outputSize and outputFrameRate map a tag to numbers; applyTo writes those numbers into a job,
 * and fromJob goes the other way, preferring tags saved with the clip and otherwise searching for
 * the tag that reproduces the job's size. Because that search calls outputSize itself, a change to
 * the size table carries over to both directions. The remaining functions are stateless helpers
 * for times, names and paths, which report unusable input with an empty result instead of an
 * error.
 */
#include "app/document/ImportSettings.h"

#include "app/document/RateText.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "libs/common/TimeCode.h"
#include "libs/common/ConversionParameterKeys.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>

namespace qb {

namespace {

namespace keys = qb::transcode;

// Integer arithmetic for widths of zero or more: 1706 goes down to 1696, 2554 goes up to 2560, and
// a multiple of 16 stays put in both.
std::int32_t downTo16(std::int32_t w) { return w - w % 16; }
std::int32_t upTo16(std::int32_t w) { return (w + 15) / 16 * 16; }

// Single precision as the menu's sizes were worked out; nothing for a shape that divides by 0.
std::optional<std::int32_t> widthFor(std::int32_t height, float aspect)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative shapes.
    if (!(aspect > 0) || !std::isfinite(aspect)) return std::nullopt;
    const float w = float(height) / aspect;
    // Checked before the cast, since converting a float beyond the int32 range is undefined
    // behaviour.
    if (!(w < float(std::numeric_limits<std::int32_t>::max()))) return std::nullopt;
    return std::int32_t(w);
}

std::string folded(const std::string& s)
{
    std::string out = s;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 have where char is signed.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::int64_t> savedInteger(const qb::Value& saved, const char* key)
{
    // A value that is no dictionary, such as the empty one fromJob passes for a job without a
    // clip, counts as having no saved choice, so the caller falls back to the job.
    const qb::Value* v = saved.isDictionary() ? saved.find(key) : nullptr;
    return v ? v->toInt64() : std::nullopt;
}

}  // namespace

OutputSize ImportSettings::outputSize(int tag, std::int32_t sourceWidth, std::int32_t sourceHeight, bool force16_9)
{
    if (tag == 0) return {sourceWidth, sourceHeight};
    if (tag == 5) return {force16_9 ? 1018 : 768, 576};
    if (tag == 6) return {force16_9 ? 848 : 640, 480};
    if (tag < 1 || tag > 4 || sourceWidth <= 0 || sourceHeight <= 0) return {};
    // Height over width, so 1920 by 1080 gives 0.5625 and widthFor divides by it: tag 2 works out
    // 960 / 0.5625 = 1706, cut to 1696.
    const float aspect = float(sourceHeight) / float(sourceWidth);
    const bool fourByThree = aspect > 0.74f && aspect < 0.76f;
    switch (tag) {
    case 1: {
        // Tested before force16_9, so at this tag a 4:3 source keeps its shape even when 16:9 is
        // forced; tags 3 and 4 let the forced shape win.
        if (fourByThree) return {1920, 1440};
        if (force16_9) return {2560, 1440};
        const auto w = widthFor(1440, aspect);
        if (!w) return {};
        // A 4096 by 2160 source works out at 2730, which rounding up would turn into 2736; it gets
        // 2704 instead.
        return {*w == 2730 ? 2704 : upTo16(*w), 1440};
    }
    case 2: {
        const auto w = widthFor(960, aspect);
        return w ? OutputSize{downTo16(*w), 960} : OutputSize{};
    }
    case 3: {
        if (fourByThree && !force16_9) return {1440, 1080};
        if (force16_9) return {1920, 1080};
        const auto w = widthFor(1080, aspect);
        return w ? OutputSize{downTo16(*w), 1080} : OutputSize{};
    }
    default: {
        if (fourByThree && !force16_9) return {960, 720};
        if (force16_9) return {1280, 720};
        const auto w = widthFor(720, aspect);
        return w ? OutputSize{downTo16(*w), 720} : OutputSize{};
    }
    }
}

double ImportSettings::outputFrameRate(int tag, double sourceRate)
{
    switch (tag) {
    case 0: return sourceRate;
    case 1: return 24000.0 / 1001.0;
    case 2: return 24;
    case 3: return 25;
    case 6: return 50;
    case 7: return 60000.0 / 1001.0;
    case 8: return 15;
    case 9: return 12;
    case 10: return 10;
    case 11: return 1;
    case 12: return 0.5;
    case 13: return 0.2;
    case 14: return 48;
    case 15: return 120;
    case 16: return 5;
    case 17: return 2;
    // Any tag without a case of its own, 4 and 5 included, gives 29.97.
    default: return 30000.0 / 1001.0;
    }
}

std::string ImportSettings::stringRate(double rate) { return qb::document::frameRateText(rate); }

std::optional<std::uint32_t> ImportSettings::frameTime(std::int64_t durationValue, std::int32_t timeScale,
                                                       std::int32_t frameCount)
{
    if (frameCount <= 0 || durationValue < 0) return std::nullopt;
    // Whole-number division drops the remainder: 2100 units over 100 frames give 21, which the
    // next step turns into 20 in a 600 scale.
    std::int64_t t = durationValue / frameCount;
    // A 29.97 movie in a 600 scale is 20.02 units a frame; the division may land on 21.
    if (timeScale == 600 && t == 21) t = 20;
    if (t > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return std::uint32_t(t);
}

std::string ImportSettings::timeCodeText(std::int64_t frame, double rate)
{
    // The upper limit keeps the rounded rate well inside 32 bits; rates below 0.5 round to a base
    // of 0 and are turned away just after.
    if (!std::isfinite(rate) || rate <= 0 || rate > 1e6 || frame < 0) return {};
    const auto base = std::uint32_t(std::lround(rate));
    if (base == 0) return {};
    // 29.97 rounds to 30 and lies within 0.005 of 30000/1001, so it counts as drop-frame. 23.976
    // passes this test too, but its base of 24 is no multiple of 30, so it stays non-drop. Exactly
    // 30 equals its base and fails here.
    const bool ntsc = double(base) != rate && std::fabs(rate - base * 1000.0 / 1001.0) < 0.005;
    const bool drop = ntsc && base % 30 == 0;
    qb::TimeCode code;
    if (qb::FramesToTimeCode(frame, base, drop, &code) != qb::TimeCodeStatus::ok) return {};
    return qb::TimeCodeText(code, drop);
}

std::string ImportSettings::uniqueDestination(const std::string& destination, const std::string& stem,
                                              const std::vector<std::string>& taken,
                                              const std::function<bool(const std::string&)>& fileExists)
{
    const auto used = [&](const std::string& candidate) {
        const std::string key = folded(candidate);
        for (const std::string& path : taken)
            if (folded(path) == key) return true;
        // A movie of an earlier conversion is not written over.
        return fileExists && fileExists(candidate);
    };
    if (!used(destination)) return destination;
    const std::string folder = std::filesystem::path(destination).parent_path().string();
    for (long n = 1;; ++n) {
        const std::string candidate = folder + "/" + stem + "_" + std::to_string(n) + ".mov";
        if (!used(candidate)) return candidate;
    }
}

std::string ImportSettings::relinkPath(std::string stored)
{
    for (char& c : stored)
        if (c == '\\') c = '/';
    // Runs after the backslashes are replaced, so "C:\clips\a.mov" ends as "C//clips/a.mov". A
    // colon further in is left alone.
    if (stored.size() >= 3)
        if (const auto colon = stored.find(':'); colon != std::string::npos && colon < 2) stored[colon] = '/';
    return stored;
}

ImportSettings ImportSettings::fromJob(const ZQSConvertItem& job)
{
    ImportSettings s;
    const ZQSImportItem* clip = job.sourceItem();
    const qb::Value saved = clip ? clip->advancedSettings() : qb::Value();
    const std::int32_t sw = clip ? clip->width() : 0, sh = clip ? clip->height() : 0;

    if (const auto tag = savedInteger(saved, keys::kRDCResizedHeight)) {
        s.sizeTag = int(*tag);
    } else if (job.width() == sw && job.height() == sh) {
        s.sizeTag = 0;
    } else {
        // The tag that gives the job its size, so that the panel writes back what it shows.
        s.sizeTag = 1;
        // The unforced shapes are tried first, so force16_9 is set only when no tag matches
        // without it. Widths are compared after rounding down to 16: with a 1920 by 1080 source, a
        // 1008 by 576 job matches tag 5 forced, whose 1018 rounds to 1008. With no match, tag 1
        // unforced remains.
        for (bool force : {false, true}) {
            bool found = false;
            for (int tag = 1; tag <= 6 && !found; ++tag) {
                const OutputSize size = outputSize(tag, sw, sh, force);
                if (size.width > 0 && downTo16(size.width) == job.width() &&
                    size.height == job.height()) {
                    s.sizeTag = tag;
                    s.force16_9 = force;
                    found = true;
                }
            }
            if (found) break;
        }
    }
    const double sourceRate = clip ? clip->frameRate() : 0;
    if (const auto tag = savedInteger(saved, keys::kRDCSpeedChangeRate))
        s.rateTag = int(*tag);
    else
        s.rateTag = job.frameRate() == sourceRate ? 0 : job.frameRateTag();
    if (const auto q = savedInteger(saved, keys::kEncodeQuality))
        s.quality = int(*q);
    else
        s.quality = job.encodeQuality();

    s.deinterlace = job.deInterlace() != 0;
    s.removeFisheye = job.removeFisheye();
    s.preserveHorizontalFov = job.preserveHorizontalFov();
    s.skipFrames = job.skipFrames() > 0;
    // The cap is applied while the value is still 64 bits wide, so the cast to int cannot
    // overflow.
    s.skipCount = s.skipFrames ? int(std::min<std::uint64_t>(job.frameMultiplier(), 1000000)) : 2;
    s.blendFrames = s.skipFrames && job.blendFrames();
    return s;
}

void ImportSettings::applyTo(ZQSConvertItem& job) const
{
    const ZQSImportItem* clip = job.sourceItem();
    const OutputSize size = outputSize(sizeTag, clip ? clip->width() : 0, clip ? clip->height() : 0, force16_9);
    job.setWidth(size.width);
    job.setHeight(size.height);
    job.setDeInterlace(deinterlace ? 1 : 0);
    const bool camera = clip && clip->isZorvi();
    job.setRemoveFisheye(camera && removeFisheye);
    job.setPreserveHorizontalFov(camera && preserveHorizontalFov);
    if (skipFrames) {
        // Keeping one frame in one (or in none) skips nothing.
        job.setSkipFrames(std::uint32_t(std::max(1, skipCount) - 1));
        job.setBlendFrames(blendFrames);
    } else {
        job.setSkipFrames(0);
        job.setBlendFrames(false);
    }
    job.setFrameRate(outputFrameRate(rateTag, clip ? clip->frameRate() : 0));
    job.setEncodeQuality(quality);
}

qb::Value ImportSettings::advancedSettings() const
{
    qb::Dictionary d;
    // The size, rate and quality entries are what fromJob reads back; it takes the picture options
    // from the job itself.
    d[keys::kRDCResizedHeight] = sizeTag;
    d[keys::kRDCSpeedChangeRate] = rateTag;
    d[keys::kEncodeQuality] = quality;
    d[keys::kMOVDeinterlace] = int(deinterlace);
    d[keys::kRDCFisheyeRemovalEnable] = int(removeFisheye);
    d[keys::kRDCPreserveHorizontalFov] = int(preserveHorizontalFov);
    return d;
}

qb::Value ImportSettings::cellDescription(const ZQSConvertItem& job, const ImportSettings& applied)
{
    const ZQSImportItem* clip = job.sourceItem();
    qb::Dictionary d;
    d[keys::kDestinationFolder] = std::filesystem::path(job.destinationPath()).filename().string();
    // Clamped at zero because a negative length would wrap to a huge unsigned frame number.
    d["destinationClipDuration"] = job.frameToTC(std::uint32_t(std::max(0, job.outPoint() - job.inPoint()))).value_or("");
    d["clipFrameRate"] = job.frameRate();
    d["clipIs3D"] = clip != nullptr && clip->is3D();
    // Here this key holds the height in pixels, whereas advancedSettings stores the menu tag under
    // it, so the two dictionaries must not be swapped.
    d[keys::kRDCResizedHeight] = job.height();
    d[keys::kRDCResizedWidth] = job.width();
    d[keys::kMOVDeinterlace] = job.deInterlace();
    // Taken from the panel's choices, not from the job, where applyTo turns both options off
    // unless the clip's isZorvi holds.
    d[keys::kRDCFisheyeRemovalEnable] = int(applied.removeFisheye);
    d[keys::kRDCPreserveHorizontalFov] = int(applied.preserveHorizontalFov);
    return d;
}

}  // namespace qb
