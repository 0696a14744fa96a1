/*
 * Holds one queued conversion: a private copy of a clip, the user's choices and a settings
 * dictionary with the codec's keys. The setters change a field and the matching settings keys
 * together, so the two must not be changed apart. jobParameters lays a base from the fields and
 * copies the settings over it; asDictionary and fromDictionary store the job and bring it back.
 * Before a run, sourceAndDestinationGood checks the files and may repoint the clip to moved ones.
 * ConverterStatus keeps the state of a running conversion; its totalFileSize_ is set from a count
 * of frames, with negative counts taken as 0.
 */
#include "app/import/ZQSConvertItem.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "app/import/ImportValues.h"
#include "app/import/SetupSorvaneMetadata.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/IntermediateFrameSize.h"
#include "libs/utilities/ZV_FileStatus.h"
#include "platform/Uuid.h"

namespace qb {

namespace fs = std::filesystem;
namespace iv = importvalues;
using namespace qb::transcode;

namespace {

// Put in front of log messages and passed to the entry readers.
constexpr char kWhat[] = "conversion job";
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
// Files of one eye asked of a clip, at most: sections and stills end long before.
constexpr std::int32_t kMaxEyePaths = 100000;

// Keys of the stored form beyond the first version's; older readers ignore them.
constexpr char kStoredSkipFrames[] = "skipFrames";
constexpr char kStoredBlendFrames[] = "blendFrames";
constexpr char kStoredRemoveFisheye[] = "removeFisheye";
constexpr char kStoredPreserveFov[] = "preserveHorizontalFov";

// The user default as a real; 0 when absent or not a finite number.
double realDefault(const char* key) {
    const QVariant v = QSettings().value(QString::fromLatin1(key));
    bool ok = false;
    const double d = v.toDouble(&ok);
    // QVariant can turn text such as "nan" or "inf" into a double, so being a number is not
    // enough.
    return ok && std::isfinite(d) ? d : 0.0;
}

// The user default as a boolean; `otherwise` when absent or not a boolean. Settings files keep
// every value as text, so "true"/"false" and numbers are read too.
bool booleanDefault(const char* key, bool otherwise) {
    const QVariant v = QSettings().value(QString::fromLatin1(key));
    if (!v.isValid()) return otherwise;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    // Text "1" ends as true and "0" as false through the number branch; a word that is none of
    // these is logged and gives `otherwise`.
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("yes")) return true;
    if (text == QLatin1String("false") || text == QLatin1String("no")) return false;
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (ok && std::isfinite(d)) return d != 0;
    iv::log(std::string("the default ") + key + " is not a boolean, not used");
    return otherwise;
}

// Asks for index 0, 1, 2 and so on and stops at the first one without a path, so a clip's files
// must be numbered without gaps.
qb::Array eyePaths(const std::function<std::optional<std::string>(std::int32_t)>& pathAt) {
    qb::Array paths;
    for (std::int32_t i = 0; i < kMaxEyePaths; ++i) {
        const auto p = pathAt(i);
        if (!p) break;
        paths.emplace_back(*p);
    }
    return paths;
}

bool isDirectory(const std::string& p) {
    // The error_code form does not throw, so a path that cannot be examined simply counts as not
    // being there. The same holds for exists below.
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool exists(const std::string& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

}  // namespace

// --- creation

ZQSConvertItem::ZQSConvertItem() = default;

// The job works on its own copy, so a later trim or relink of the job leaves the caller's clip
// alone. Size, rate and range begin as the clip's own, which means no resize or speed keys are
// needed until something is changed.
ZQSConvertItem::ZQSConvertItem(const ZQSImportItem& clip) : source_(clip.copy()) {
    inFrame_ = source_->inPoint();
    outFrame_ = source_->outPoint();
    width_ = source_->width();
    height_ = source_->height();
    frameRate_ = source_->frameRate();
    interlaceSource_ = source_->interlaceMode();
    filter420To422_ = source_->is420();
    std::string name = source_->defaultDestination() + ".mov";
    if (source_->is3D()) {
        // The pair's movie carries no eye letter.
        for (std::size_t at = name.find("3D_R"); at != std::string::npos; at = name.find("3D_R", at + 3))
            name.replace(at, 4, "3D_");
        settings();
        if (source_->isZorvi()) settings()[kStereoMatchFlags] = 13;
    }
    destinationPath_ = name;
    // These go through the setters because the flip has settings keys besides its field. The size
    // must be set by now: setRotation writes it into the resize keys for a flipped clip and
    // compares it with the source for an unflipped one.
    setConvert601To709(source_->isITU601());
    setRotation(source_->flipView());
}

// The clip is handed in by the caller; the "source" entry of the stored job is not read here. The
// fields are filled directly instead of through the setters, so the stored settings come back as
// they were and are not rewritten by defaults along the way.
std::unique_ptr<ZQSConvertItem> ZQSConvertItem::fromDictionary(const qb::Value& stored, const ZQSImportItem& clip) {
    auto job = std::make_unique<ZQSConvertItem>();
    job->source_ = clip.copy();
    job->interlaceSource_ = clip.interlaceMode();
    // The answer is still a job with its clip, but with default fields and empty settings.
    if (!stored.isDictionary()) {
        iv::log(std::string(kWhat) + ": the stored job is not a dictionary");
        job->conversionSettings_ = qb::Dictionary{};
        return job;
    }
    // The rest of the job relies on the settings being a dictionary, so any other value is
    // replaced by an empty one.
    const qb::Value* settings = stored.find("conversionsettings");
    if (settings && !settings->isDictionary()) iv::log(std::string(kWhat) + ": \"conversionsettings\" is not a dictionary");
    job->conversionSettings_ = settings && settings->isDictionary() ? *settings : qb::Value(qb::Dictionary{});
    // The path is stored as a file URL. One that cannot be read leaves the job without a
    // destination, which sourceAndDestinationGood later reports.
    if (const qb::Value* url = stored.find("destinationpath")) {
        const std::string* text = url->text();
        const auto path = text ? ZV_FileStatus::pathOfFileURL(*text) : std::nullopt;
        if (path) job->destinationPath_ = *path;
        else iv::log(std::string(kWhat) + ": \"destinationpath\" is not a file URL, not used");
    }
    if (const qb::Value* m = stored.find("modifiedPath"); m && m->text()) job->modifiedPath_ = *m->text();

    // Entries that cannot be read become 0, and so does a missing one.
    auto int32 = [&](const char* key) {
        return std::int32_t(iv::integerEntry(stored, key, kInt32Min, kInt32Max, kWhat).value_or(0));
    };
    const std::int32_t status = int32("status");
    if (status < jobstatus::kNew || status > jobstatus::kMissingFiles) {
        iv::log(std::string(kWhat) + ": unknown status " + std::to_string(status) + ", taken as waiting");
        job->status_ = jobstatus::kWaiting;
    } else {
        job->status_ = status;
    }
    job->inFrame_ = int32("inframe");
    job->outFrame_ = int32("outframe");
    job->width_ = int32("width");
    job->height_ = int32("height");
    job->zoomToFit_ = int32("zoomtofit");
    job->flipped_ = iv::booleanEntry(stored, "flipped", kWhat).value_or(false);
    job->filter420To422_ = iv::booleanEntry(stored, "filter420to422", kWhat).value_or(false);
    job->convert601To709_ = iv::booleanEntry(stored, "convert601to709", kWhat).value_or(false);
    job->frameRate_ = iv::rateEntry(stored, "framerate", kWhat).value_or(0);
    // A reopened queued job converts as it was set up.
    job->deInterlace_ = int32("deInterlace");
    job->skipFrames_ = std::uint32_t(
        iv::integerEntry(stored, kStoredSkipFrames, 0, std::numeric_limits<std::uint32_t>::max(), kWhat).value_or(0));
    job->blendFrames_ = iv::booleanEntry(stored, kStoredBlendFrames, kWhat).value_or(false);
    job->removeFisheye_ = iv::booleanEntry(stored, kStoredRemoveFisheye, kWhat).value_or(false);
    job->preserveHorizontalFov_ = iv::booleanEntry(stored, kStoredPreserveFov, kWhat).value_or(false);

    // The copied clip may carry a trim of its own. It is opened to the whole clip first and then
    // set to the job's range, so the old in and out points play no part.
    job->source_->setInPoint(0);
    job->source_->setOutPoint(job->source_->frameCount());
    job->source_->setInPoint(job->inFrame_);
    job->source_->setOutPoint(job->outFrame_);
    return job;
}

qb::Value ZQSConvertItem::asDictionary() const {
    // Without a clip that can itself be stored there is nothing to reopen, so the answer is an
    // empty value and not half a job.
    if (!source_) return {};
    qb::Value clip = source_->asDictionary();
    if (!clip.isDictionary()) return {};
    qb::Dictionary d;
    d["source"] = std::move(clip);
    d["conversionsettings"] = conversionSettings_.isDictionary() ? conversionSettings_ : qb::Value(qb::Dictionary{});
    // A "~" and a relative path depend on the user and the working folder, so both are resolved
    // before the URL is made. If no URL can be made, the entry is left out.
    const std::string expanded = ZV_FileStatus::expandTilde(destinationPath_).value_or(destinationPath_);
    std::error_code ec;
    const fs::path absolute = expanded.empty() ? fs::path() : fs::absolute(expanded, ec);
    if (auto url = ZV_FileStatus::fileURLOfPath(absolute.string())) d["destinationpath"] = *url;
    if (modifiedPath_) d["modifiedPath"] = *modifiedPath_;
    // A job that was converting is saved as waiting.
    d["status"] = status_ == jobstatus::kConverting ? jobstatus::kWaiting : status_;
    d["flipped"] = flipped_;
    d["inframe"] = inFrame_;
    d["outframe"] = outFrame_;
    d["width"] = width_;
    d["height"] = height_;
    d["framerate"] = frameRate_;
    d["zoomtofit"] = zoomToFit_;
    d["filter420to422"] = filter420To422_;
    d["convert601to709"] = convert601To709_;
    d["deInterlace"] = deInterlace_;
    d[kStoredSkipFrames] = skipFrames_;
    d[kStoredBlendFrames] = blendFrames_;
    d[kStoredRemoveFisheye] = removeFisheye_;
    d[kStoredPreserveFov] = preserveHorizontalFov_;
    return d;
}

std::string ZQSConvertItem::description() const {
    // Only numbers and the fixed text go into the buffer, and snprintf cuts off whatever does not
    // fit. Paths can have any length and are added to the string instead.
    char numbers[512];
    std::snprintf(numbers, sizeof numbers,
                  "status %d flipped %d in %d out %d\n420to422 %d 601to709 %d deinterlace %d\n"
                  "size %d x %d zoom %d quality %d\nframe rate %.3f%s\nskip %u blend %d fisheye %d preserve fov %d\n",
                  status_, flipped_, inFrame_, outFrame_, filter420To422_, convert601To709_, deInterlace_, width_,
                  height_, zoomToFit_, encodeQuality_, frameRate_, interlaceSource_ ? "i" : "", skipFrames_,
                  blendFrames_, removeFisheye_, preserveHorizontalFov_);
    std::string out = "source:\n" + (source_ ? source_->description() : std::string("(null)")) + "\n";
    out += "settings: " + std::to_string(conversionSettings_.dictionary() ? conversionSettings_.dictionary()->size() : 0) +
           " entries\n";
    out += "destination: " + destinationPath_ + "\nactual path: " + actualPath() + "\n";
    return out + numbers;
}

// --- destination

void ZQSConvertItem::setDestination(const std::string& name) {
    const fs::path current = destinationPath_;
    const std::string folder = destinationPath_.empty() ? std::string() : current.parent_path().string();
    // In the job's folder only the name counts; without a folder a full path is taken as given.
    const std::string file = folder.empty() ? name : fs::path(name).filename().string();
    // The extension is compared without regard to case and added, not swapped: "a.MOV" stays,
    // "shot.v2" becomes "shot.v2.mov" and nothing of the name is lost. With the folder "/out", the
    // name "/tmp/a.mov" gives "/out/a.mov".
    const bool mov = iv::equalNoCase(fs::path(file).extension().string(), ".mov");
    const std::string named = mov ? file : file + ".mov";
    destinationPath_ = folder.empty() ? named : folder + "/" + named;
}

void ZQSConvertItem::setDestinationFolder(const std::string& folder) {
    // A job without a destination gets the name default.mov, so the path always ends in a file
    // name.
    const std::string name = destinationPath_.empty() ? std::string("default.mov")
                                                      : fs::path(destinationPath_).filename().string();
    destinationPath_ = folder + "/" + name;
}

// --- frame range

void ZQSConvertItem::setInPoint(std::int32_t frame) {
    // Writes both ends of the range and zero handles, so the four keys always appear together and
    // match the fields.
    inFrame_ = frame;
    qb::Dictionary& s = settings();
    s[kInHandleSize] = 0;
    s[kOutHandleSize] = 0;
    s[kInPointFrameNumber] = inFrame_;
    s[kOutPointFrameNumber] = outFrame_;
}

void ZQSConvertItem::setOutPoint(std::int32_t frame) {
    outFrame_ = frame;
    // The in point is unchanged; the call is made because it writes the new out point into the
    // settings.
    setInPoint(inFrame_);
}

std::int32_t ZQSConvertItem::clipLength() const { return source_ ? source_->frameCount() : 0; }

std::optional<std::string> ZQSConvertItem::inTC() const {
    // The clip counts frames unsigned, so a negative point would turn into a huge frame number.
    if (!source_ || inFrame_ < 0) return std::nullopt;
    return source_->frameToTC(std::uint32_t(inFrame_));
}

std::optional<std::string> ZQSConvertItem::outTC() const {
    if (!source_ || outFrame_ < 0) return std::nullopt;
    return source_->frameToTC(std::uint32_t(outFrame_));
}

std::optional<std::string> ZQSConvertItem::frameToTC(std::uint32_t frame) const {
    return ZQSImportItem::frameToTC(frame, frameRate_);
}

// --- size, flip, rate, quality

qb::Dictionary& ZQSConvertItem::settings() {
    if (!conversionSettings_.isDictionary()) conversionSettings_ = qb::Dictionary{};
    return *conversionSettings_.dictionary();
}

// A job without a clip is compared with 0 x 0.
bool ZQSConvertItem::sourceSize() const {
    const std::int32_t w = source_ ? source_->width() : 0, h = source_ ? source_->height() : 0;
    return width_ == w && height_ == h;
}

void ZQSConvertItem::removeResizeKeys() {
    qb::Dictionary& s = settings();
    for (const char* key : {kRDCResizedWidth, kRDCResizedHeight, kRDCImageSizeEnable, kRDCCenterCrop}) s.erase(key);
}

void ZQSConvertItem::writeResizeKeys() {
    qb::Dictionary& s = settings();
    s[kRDCResizedWidth] = width_;
    s[kRDCResizedHeight] = height_;
    s[kRDCImageSizeEnable] = 1;
    s[kRDCCenterCrop] = zoomToFit_;
}

void ZQSConvertItem::setWidth(std::int32_t width) {
    // The width is cut down to a multiple of 16: 1930 becomes 1920, and 1920 stays. The height is
    // taken as given, and setHeight then brings the resize keys up to date for both.
    width_ = width - width % 16;
    setHeight(height_);
}

void ZQSConvertItem::setHeight(std::int32_t height) {
    height_ = height;
    const qb::Dictionary& s = settings();
    const auto flip = s.find(kRDCImageFlipVertical);
    const bool flippedVertically = flip != s.end() && iv::integer(flip->second) == 1;
    // Resize keys are dropped only when the size is the source's and there is no vertical flip. A
    // flipped job keeps them even at the source's size, as setRotation writes them for it.
    if (sourceSize() && !flippedVertically) removeResizeKeys();
    else writeResizeKeys();
}

void ZQSConvertItem::setZoomToFit(std::int32_t mode) {
    zoomToFit_ = mode;
    // The field keeps the mode too, so writeResizeKeys can put it back after the key was removed
    // with the others.
    settings()[kRDCCenterCrop] = mode;
}

void ZQSConvertItem::setRotation(bool flipped) {
    qb::Dictionary& s = settings();
    if (flipped) {
        s[kRDCImageFlipVertical] = 1;
        s[kRDCImageFlipHorizontal] = 1;
        // Needed at any size, even when width and height are the source's.
        writeResizeKeys();
    } else {
        s.erase(kRDCImageFlipVertical);
        s.erase(kRDCImageFlipHorizontal);
        // At another size the resize keys must stay, since the job still scales without the flip.
        if (sourceSize()) removeResizeKeys();
    }
    flipped_ = flipped;
}

void ZQSConvertItem::setFrameRate(double rate) {
    frameRate_ = rate;
    qb::Dictionary& s = settings();
    const double sourceRate = source_ ? source_->frameRate() : 0;
    // Going back to the source's own rate removes all three keys, so no speed change is left
    // behind. The comparison is exact: even a tiny difference counts as a change.
    if (rate == sourceRate) {
        s.erase(kRDCSpeedChangeEnable);
        s.erase(kRDCSpeedChangeRate);
        s.erase(kProcessAudioResample);
    } else {
        s[kRDCSpeedChangeEnable] = 1;
        s[kRDCSpeedChangeRate] = frameRateTag();
        // The audio factor is new rate over old: 25 fps material set to 24 gives 0.96.
        s[kProcessAudioResample] = rate / sourceRate;
    }
}

void ZQSConvertItem::setEncodeQuality(std::int32_t quality) {
    encodeQuality_ = quality;
    // The settings' copy wins in jobParameters, so it has to follow the field.
    if (conversionSettings_.isDictionary()) settings()[kEncodeQuality] = quality;
}

// The first bound above the rate decides, so the table must stay in rising order. A rate equal to
// a bound moves on to the next: 23.976 gives 1, 24 gives 2, 25 gives 3, and 29.97 and 30 both give
// 4.
std::int32_t ZQSConvertItem::frameRateTagFor(double rate) {
    struct Bound {
        double below;
        std::int32_t tag;
    };
    static constexpr Bound bounds[] = {{0.4, 13}, {1, 12},  {2, 11},     {5, 17},     {10, 16},    {12, 10},  {15, 9},
                                       {23, 8},   {24, 1},  {24.01, 2},  {25.01, 3},  {30.01, 4},  {48.1, 14}, {50.01, 6}};
    // NaN is below no bound and would reach the last line as well; naming it keeps the result
    // clear.
    if (std::isnan(rate)) return 7;
    for (const auto& b : bounds)
        if (rate < b.below) return b.tag;
    // Rates from 50.01 up give 7, except those strictly between 110 and 120.1, which give 15:
    // 59.94 gives 7 and 120 gives 15.
    return rate > 110 && rate < 120.1 ? 15 : 7;
}

// --- the conversion

bool ZQSConvertItem::sourceAndDestinationGood(const RelinkFunction& relink, std::string* why) {
    // Always answers false, so a check can store its reason and leave in one statement. Only the
    // first problem found is reported.
    const auto fail = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    const auto named = [](const std::string& path) { return "\u201c" + fs::path(path).filename().string() + "\u201d"; };
    const std::string expanded = ZV_FileStatus::expandTilde(destinationPath_).value_or(destinationPath_);
    if (expanded.empty()) return fail("it has no destination");
    const std::string folder = fs::path(expanded).parent_path().string();
    if (!isDirectory(folder)) return fail("its destination folder \u201c" + folder + "\u201d is not there");
    if (!source_) return fail("it has no clip");
    // Photos are checked as a whole by the clip and are not offered for relinking.
    if (source_->isJpegSequence())
        return source_->sourcesOK() || fail("photos of its clip are no longer there");
    if (source_->usesReferenceMovies()) return fail("its clip's camera files cannot be found");
    const auto right = source_->rightPathAtIndex(0);
    if (!right) return fail("its clip names no file");
    // A missing file is passed to `relink` if there is one, and the path it answers is written
    // into the job's clip. The check can therefore change the job even when it fails later, for
    // example at the left eye.
    if (!exists(*right)) {
        const auto found = relink ? relink(*right) : std::nullopt;
        if (!found) return fail("its clip " + named(*right) + " is no longer there");
        source_->setRightPath(*found, 0);
    }
    if (!source_->is3D()) return true;
    const auto left = source_->leftPathAtIndex(0);
    if (!left) return fail("its clip names no left eye's file");
    if (exists(*left)) return true;
    const auto found = relink ? relink(*left) : std::nullopt;
    if (!found) return fail("its left eye's file " + named(*left) + " is no longer there");
    source_->setLeftPath(*found, 0);
    return true;
}

qb::Value ZQSConvertItem::eyeMetadata(std::size_t eye, bool right, const std::array<std::uint8_t, 16>& guid,
                                      double hoff, bool useTOD) const {
    // The metadata list holds the right eye at 0 and the left at 1. An eye without a dictionary
    // starts with an empty one.
    const auto& all = source_->metadata();
    qb::Value m = eye < all.size() && all[eye].isDictionary() ? all[eye] : qb::Value(qb::Dictionary{});
    qb::Dictionary& d = *m.dictionary();
    d["GUID"] = qb::Data(guid.begin(), guid.end());
    d["PF3D"] = 0;
    if (right) d["CV67"] = int(convert601To709_);
    // The clip's answer serves as the matrix selector: 1 or 2 writes that matrix, any other value
    // leaves the matrix entries alone.
    if (source_->sourceIsSorvane()) SetupSorvaneMetadata(m, source_->sourceHasMatrixDisabled());
    // In a stereo clip both eyes get the offset; the right eye of a flat clip gets none.
    if (!right || source_->is3D()) (*m.dictionary())["HOFF"] = hoff;
    if (!useTOD) (*m.dictionary())["TIMC"] = "00:00:00:00";
    return m;
}

qb::Value ZQSConvertItem::eyeDictionary(qb::Array paths, bool convertAudio, qb::Value metadata) const {
    qb::Dictionary d;
    d[kSourceFilePath] = std::move(paths);
    d[kAudioTrackBase] = 0;
    d[kConvertAudio] = convertAudio;
    d[kAudioTrackCount] = source_->audioTrackCount();
    d[kInPointFrameNumber] = inFrame_;
    d[kOutPointFrameNumber] = outFrame_;
    d[kInHandleSize] = 0;
    d[kOutHandleSize] = 0;
    d[kFilter420To422] = int(filter420To422_);
    d[kConvert601To709] = int(convert601To709_);
    d[kMOVDeinterlace] = deInterlace_;
    d[kRDCFisheyeRemovalEnable] = int(removeFisheye_);
    d[kRDCPreserveHorizontalFov] = int(preserveHorizontalFov_);
    d[kClipMetadata] = std::move(metadata);
    return d;
}

qb::Value ZQSConvertItem::jobParameters() {
    if (!source_) return {};
    // Each eye takes half, so a setting of 10 puts 5 into both.
    const double hoff = realDefault(kDefaultHorizontalAdjustment) / 2;
    const bool useTOD = booleanDefault(kUseTODForTimecode, true);
    // Made once per call and given to both eyes, so their metadata carries the same identifier.
    // Another call gives a new one.
    const platform::UuidBytes guid = platform::randomUuid();

    qb::Dictionary p;
    const bool stereo = source_->is3D();
    // An MVC clip gets no separate left entry, only the right one. Audio is asked of the right eye
    // alone, so a stereo job does not convert it twice.
    if (stereo && !source_->isMVC()) {
        p[kStereoVantEye] = "right";
        p["left"] = eyeDictionary(eyePaths([this](std::int32_t i) { return source_->leftPathAtIndex(i); }), false,
                                  eyeMetadata(1, false, guid, hoff, useTOD));
    }
    qb::Value rightMetadata = eyeMetadata(0, true, guid, hoff, useTOD);
    // The metadata is copied here because the same value is moved to the top level further down;
    // moving it now would leave that entry empty.
    p["right"] = eyeDictionary(eyePaths([this](std::int32_t i) { return source_->rightPathAtIndex(i); }), true,
                               rightMetadata);
    p[kEncodeFormat] = 0;
    p[kEncodeQuality] = encodeQuality_;
    p[kMOVDeinterlace] = deInterlace_;
    if (skipFrames_ != 0) {
        p[kFrameSkipCount] = skipFrames_;
        p[kFrameBlending] = blendFrames_;
    }
    if (stereo && source_->isZorvi()) p[kStereoMatchFlags] = 13;
    p[kClipMetadata] = std::move(rightMetadata);
    p[kDestinationFolder] = destinationPath_;
    p[kAudioTrackCount] = source_->audioTrackCount();
    // A reopened job can hold a width that never went through setWidth. This must come before the
    // settings are copied, because it may rewrite the resize keys among them.
    if (width_ % 16 != 0) setWidth(width_);
    // The settings replace entries of the same name set above, quality and range included.
    if (const qb::Dictionary* s = conversionSettings_.dictionary())
        for (const auto& [key, value] : *s) p[key] = value;
    // Written after the copy so that the fields win over any older value in the settings.
    p[kRDCFisheyeRemovalEnable] = int(removeFisheye_);
    p[kRDCPreserveHorizontalFov] = int(preserveHorizontalFov_);
    return p;
}

std::int64_t ZQSConvertItem::estimatedConvertedSize() const {
    if (!source_) return 0;
    // The span in 64 bits: a trim whose out point lies before its in point converts nothing.
    const std::int64_t span = std::max<std::int64_t>(0, std::int64_t(source_->outPoint()) - source_->inPoint());
    // One frame is kept out of every skipFrames_ + 1: 300 frames with 2 skipped leave 100. The sum
    // is made in 64 bits, so the largest skip count cannot wrap to 0 and divide by it.
    const std::int64_t frames = span / (std::int64_t(skipFrames_) + 1);
    const std::int64_t bytes = estimateFileSizeForWidth(width_, height_, std::int32_t(std::min<std::int64_t>(frames, kInt32Max)),
                                                        encodeQuality_);
    if (!source_->is3D()) return bytes;
    // Two eyes take twice the space; a size too large to double becomes the largest number instead
    // of overflowing.
    return bytes > std::numeric_limits<std::int64_t>::max() / 2 ? std::numeric_limits<std::int64_t>::max() : bytes * 2;
}

std::int64_t ZQSConvertItem::estimateFileSizeForWidth(std::int32_t width, std::int32_t height, std::int32_t frameCount,
                                                      std::int32_t quality) {
    if (width <= 0 || height <= 0 || frameCount <= 0) return 0;
    // Each frame as the codec writes it at the job's quality: the movie the disk must take.
    const double bytes = double(frameCount) * qb::transcode::intermediateFrameBytes(double(width) * double(height), quality);
    // The limit lies a little under the 64-bit maximum of about 9.22e18, since converting a double
    // beyond that range is undefined.
    return bytes < 9.0e18 ? std::int64_t(bytes) : std::numeric_limits<std::int64_t>::max();
}

// --- progress of a running conversion

ConverterStatus::ConverterStatus(std::unique_ptr<qb::transcode::QBConversionPipe> converter, const ZQSImportItem* source,
                                 std::int64_t totalFrames, std::uint32_t tableIndex, bool mainQueue)
    : totalFileSize_(totalFrames > 0 ? std::uint64_t(totalFrames) : 0),
      converter_(std::move(converter)),
      source_(source),
      tableIndex_(tableIndex),
      mainQueue_(mainQueue) {}

ConverterStatus::~ConverterStatus() = default;

std::optional<qb::runtime::RgbaImage> ConverterStatus::thumbnail() const {
    std::lock_guard lock(thumbnailLock_);
    // The copy is made while the lock is held, so the caller's image is not affected by a later
    // setThumbnail.
    return thumbail_;
}

void ConverterStatus::setThumbnail(std::optional<qb::runtime::RgbaImage> image) {
    std::lock_guard lock(thumbnailLock_);
    thumbail_ = std::move(image);
}

}  // namespace qb
