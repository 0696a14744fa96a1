/*
 * Presents a folder of numbered JPEG stills as one video clip. Descriptions are built from the
 * first usable still and the folder's listing; OpenQuickTimeFile gathers the readable stills into
 * movie_, or setQuickTimeMovie restores them from stored bytes. For reading in order,
 * initParameters comes first, then InitializeMovie, which fixes the range, then repeated
 * StartNextDecode calls, which hand out the compressed bytes. firstFrameOf decodes any single
 * still without moving that position. The description is worked out once and cached, and filling
 * it also sets the frame template and metadata that the frames use.
 */
#include "libs/sources/StillSequenceSource.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <set>

#include "libs/runtime/RuntimeLog.h"
#include "libs/sources/CameraFolders.h"
#include "libs/sources/JpegStill.h"
#include "libs/common/ConversionParameterKeys.h"
#include "platform/FileTimes.h"

namespace qb::sources {

using namespace qb::runtime;
using namespace qb::transcode;
namespace fs = std::filesystem;

namespace {

// Gives null both for an absent key and for a value that is not a dictionary, so callers can pass
// an empty description without testing it.
const qb::Value* entry(const qb::Value& d, std::string_view key) { return d.isDictionary() ? d.find(key) : nullptr; }
std::optional<std::int64_t> intEntry(const qb::Value& d, std::string_view key) {
    const qb::Value* v = entry(d, key);
    return v ? v->toInt64() : std::nullopt;
}
std::optional<double> realEntry(const qb::Value& d, std::string_view key) {
    const qb::Value* v = entry(d, key);
    return v ? v->toDouble() : std::nullopt;
}

constexpr std::int64_t kTimeScale = 30000;
constexpr std::int64_t kFrameDuration = 1001;
// A first still that fails this often is given up: the streams end rather than wait.
constexpr int kFirstStillTries = 3;
// The header of a still lies in its first bytes (after an EXIF segment of at most 64 KiB).
constexpr std::size_t kHeaderBytes = 256 * 1024;

// The test is on the name alone, so a folder called x.jpg passes too. The extension .jpeg does
// not.
bool isStill(const fs::path& p) { return upperAscii(p.extension().string()) == ".JPG"; }

// The name's first four characters, when it has at least five.
std::optional<std::string> prefixOf(const std::string& name) {
    // The extension counts towards the length: ABCD0001.JPG gives ABCD, and A.JPG, with exactly
    // five characters, gives "A.JP".
    if (name.size() < 5) return std::nullopt;
    return upperAscii(name.substr(0, 4));
}

bool hasPrefix(const std::string& name, const std::optional<std::string>& prefix) {
    // No prefix means no restriction, so every name passes.
    if (!prefix) return true;
    return name.size() >= 4 && upperAscii(name.substr(0, 4)) == *prefix;
}

// The folder's entry names, sorted by plain (byte-wise, case-sensitive) comparison; nothing
// when the folder cannot be read.
std::optional<std::vector<std::string>> sortedNames(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return std::nullopt;
    std::vector<std::string> names;
    for (; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename().string());
    // A listing that broke off is dropped as a whole; a partial one would give a sequence with
    // stills missing and frame numbers shifted.
    if (ec) return std::nullopt;
    // This order decides the frame numbers. It compares bytes, not numbers, so ABCD10.JPG comes
    // before ABCD9.JPG; names need leading zeros to follow their count.
    std::sort(names.begin(), names.end());
    return names;
}

// The stills of a sequence, in order.
std::optional<std::vector<fs::path>> sequenceStills(const fs::path& folder, const std::optional<std::string>& prefix) {
    const auto names = sortedNames(folder);
    if (!names) return std::nullopt;
    std::vector<fs::path> stills;
    for (const std::string& n : *names)
        if (isStill(n) && hasPrefix(n, prefix)) stills.push_back(folder / n);
    return stills;
}

std::string formatTime(std::int64_t seconds, const char* format) {
    const std::time_t t = std::time_t(seconds);
    std::tm local{};
    // The texts are in the machine's local time zone, so the same still can give another time or
    // date elsewhere.
    localtime_r(&t, &local);
    char text[64] = {};
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// STIM, SDAT, TIMC and TIMB from the still's creation date, and REEL when given.
qb::Dictionary dateMetadata(const fs::path& still, const std::optional<std::string>& reelName) {
    const auto created = qb::platform::fileCreationTime(still);
    // Without a creation time the epoch stands in, so the entries below are present in either
    // case. Fractions of a second are dropped.
    const std::int64_t seconds = created ? created->tv_sec : 0;
    qb::Dictionary meta;
    meta["STIM"] = formatTime(seconds, "%H:%M:%S");
    meta["SDAT"] = formatTime(seconds, "%Y-%m-%d");
    // The still's time gives no frame number, so the last field is fixed: 13:05:09 becomes
    // 13:05:09:00.
    meta["TIMC"] = formatTime(seconds, "%H:%M:%S:00");
    meta["TIMB"] = 30;
    // The matcher sorts and dates a card's clips by this, as it does movies.
    meta["NSFileCreationDate"] = qb::Date{seconds * 1000000};
    if (reelName && !reelName->empty()) meta["REEL"] = *reelName;
    return meta;
}


// Whether a still can be read as a picture, from its header (the whole file when the header
// lies further in).
bool stillOpens(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    // A still is one sample: its size is held in 32 bits.
    if (ec || size > 0xFFFFFFFFu) return false;
    auto head = readFileHead(path, kHeaderBytes);
    if (!head) return false;
    if (stillHeaderSize(*head)) return true;
    // A head shorter than the limit is already the whole file, so reading it again could not find
    // more. Otherwise the header may lie beyond the first 256 KiB and the full file is tried.
    if (head->size() < kHeaderBytes) return false;
    const auto whole = readWholeFile(path);
    return whole && stillHeaderSize(*whole);
}

// The ClipDescription's common part.
qb::Dictionary clipDescription(qb::Array paths, std::uint32_t width, std::uint32_t height, std::int64_t frames,
                               bool zorvi, qb::Value metadata) {
    qb::Dictionary d;
    d[kSourceFilePath] = std::move(paths);
    d[kRDCFrameWidth] = std::int64_t(width);
    d[kRDCFrameHeight] = std::int64_t(height);
    // Stored as the quotient, about 29.97; the exact ratio is kept beside it in the duration and
    // timescale entries.
    d[kClipSourceFrameRate] = double(kTimeScale) / double(kFrameDuration);
    d[kClipFrameCount] = frames;
    d[kSourceClipInterlace] = 0;
    d[kClipFrameDuration] = kFrameDuration;
    d[kClipTimescale] = kTimeScale;
    d[kFileIsValidZorvi] = zorvi ? 1 : 0;
    d[kClipMetadata] = std::move(metadata);
    return d;
}

// The search goes on after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, since an empty match is found at every
// step and the loop would not end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

}  // namespace

// Set once, here; InitializeMovie resets EOS_ but leaves this one alone.
StillSequenceSource::StillSequenceSource() { EOAS_ = true; }

StillSequenceSource::~StillSequenceSource() { cleanUpMovie(); }

// --- class operations

std::optional<fs::path> StillSequenceSource::checkDirectory(const fs::path& path) const {
    std::error_code ec;
    // A still stands for the folder it is in, and that folder must have a camera's name. The still
    // itself is not checked for existence.
    if (isStill(path)) {
        const fs::path folder = path.parent_path();
        if (isCameraFolderName(folder.filename().string()) && fs::is_directory(folder, ec)) return folder;
        return std::nullopt;
    }
    // A camera folder is accepted by name, even when it holds no stills.
    if (isCameraFolderName(path.filename().string()))
        return fs::is_directory(path, ec) ? std::optional<fs::path>(path) : std::nullopt;
    if (!fs::is_directory(path, ec)) return std::nullopt;
    // Another folder is accepted when it holds a still directly or in a camera folder one level
    // down; deeper levels are not searched. The first hit ends the search.
    fs::directory_iterator it(path, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path e = it->path();
        std::error_code ec2;
        if (it->is_directory(ec2)) {
            if (!isCameraFolderName(e.filename().string())) continue;
            // The inner calls have error codes of their own, so a subfolder that cannot be read is
            // passed over instead of ending the outer loop.
            std::error_code ec3;
            for (fs::directory_iterator inner(e, ec3); !ec3 && inner != end; inner.increment(ec3)) {
                std::error_code ec4;
                if (!inner->is_directory(ec4) && isStill(inner->path())) return path;
            }
        } else if (isStill(e)) {
            return path;
        }
    }
    return std::nullopt;
}

std::optional<std::string> StillSequenceSource::reelNameForPath(const fs::path& path) const {
    return cameraReelName(path);
}

qb::Value StillSequenceSource::descriptionFor(const fs::path& path) const {
    return mutableDescriptionFor(path, std::nullopt);
}

qb::Value StillSequenceSource::descriptionFor(const fs::path& path, const std::optional<std::string>& reelName) const {
    return mutableDescriptionFor(path, reelName);
}

qb::Value StillSequenceSource::mutableDescriptionFor(const fs::path& path,
                                                     const std::optional<std::string>& reelName) const {
    fs::path folder = path;
    std::optional<std::string> prefix;
    // Given a still, the sequence is the stills in its folder that share its prefix. Given a
    // folder, it is every still there, whatever the prefix.
    if (isStill(path)) {
        folder = path.parent_path();
        prefix = prefixOf(path.filename().string());
        if (!prefix) prefix = upperAscii(path.filename().string().substr(0, 4));
    }
    const auto stills = sequenceStills(folder, prefix);
    if (!stills || stills->empty()) return {};
    // The sequence begins at its first still that reads: one that does not (damaged, or
    // claiming a picture beyond any camera's) is passed over, as the clip's movie passes it
    // over, and does not take the sound stills after it down with it.
    std::optional<std::vector<std::uint8_t>> bytes;
    std::optional<StillSize> size;
    std::size_t at = 0;
    for (; at < stills->size(); ++at) {
        bytes = readWholeFile((*stills)[at]);
        tVFInfo probe;
        // The still must decode and not merely have a header. The size is assigned inside the
        // condition, so after the break it belongs to the same still as bytes.
        if (bytes && decodeStill(*bytes, kBGRA, probe) && (size = stillHeaderSize(*bytes))) break;
    }
    if (at == stills->size()) return {};
    const fs::path& first = (*stills)[at];

    const StillCameraData camera = readStillCameraData(*bytes);
    // Some of the maker's cameras write the brand in capitals.
    const bool zorvi = camera.make == "Zorvi" || camera.make == "ZORVI";
    qb::Dictionary meta = dateMetadata(first, reelName);
    if (camera.focalLength35 && *camera.focalLength35 > 0) {
        // The angle of view in degrees from the 35 mm equivalent focal length: 15 gives about 110
        // and W, 28 about 75 and M, 50 about 47 and N. The test for a positive length keeps zero
        // out of the division.
        const double angle = 2 * std::atan(21.635 / *camera.focalLength35) * 180 / 3.14159;
        const unsigned letter = angle > 100 ? 'W' : angle > 70 ? 'M' : 'N';
        // The key is four bytes long, ending in a zero byte, so its length has to be given; a
        // plain literal would stop after three. The letter goes in as a number, 87 for W.
        meta[std::string("FOV\0", 4)] = qb::Array{qb::Value(letter)};
    }
    // "Ver01.30" becomes "VX1.01.30". The model test on the next line has to come after this, as
    // it replaces the value whatever the software entry says.
    if (camera.software) meta["FIRM"] = replaceAll(*camera.software, "Ver", "VX1.");
    if (camera.model == "VX2") meta["FIRM"] = "VX2.00.00.00";
    return clipDescription(qb::Array{qb::Value(first.string())}, size->width, size->height,
                           std::int64_t(stills->size() - at), zorvi, std::move(meta));
}

qb::Value StillSequenceSource::mutableDescriptionForList(const std::vector<fs::path>& paths,
                                                         const std::optional<std::string>& reelName) const {
    if (paths.empty()) return {};
    qb::Array listed;
    std::int64_t frames = 0;
    // A folder's stills of one prefix are counted once, however many of them are listed.
    std::set<std::pair<std::string, std::string>> counted;
    for (const fs::path& p : paths) {
        // Each path is listed, repeated ones included; just the frame count below is free of
        // duplicates.
        listed.emplace_back(p.string());
        const std::optional<std::string> prefix = prefixOf(p.filename().string());
        // Listing ABCD0001.JPG and ABCD0002.JPG from a folder with 40 such stills adds 40 frames,
        // not 80, because the second insertion fails. A name too short for a prefix adds none.
        if (!prefix || !counted.emplace(p.parent_path().string(), *prefix).second) continue;
        if (const auto stills = sequenceStills(p.parent_path(), prefix)) frames += std::int64_t(stills->size());
    }
    // The first listed still alone gives the size and the camera data. If it cannot be read or
    // decoded the result is empty; unlike the description of a folder, no later still is tried.
    const auto bytes = readWholeFile(paths.front());
    if (!bytes) return {};
    tVFInfo probe;
    if (!decodeStill(*bytes, kBGRA, probe)) return {};
    const auto size = stillHeaderSize(*bytes);
    if (!size) return {};
    const StillCameraData camera = readStillCameraData(*bytes);
    // A narrower test than the one for a folder: the make must match in this exact case, and the
    // model must be one of these two.
    const bool zorvi = camera.make == "Zorvi" && (camera.model == "QMRT4826" || camera.model == "VX2");
    return clipDescription(std::move(listed), size->width, size->height, frames, zorvi,
                           dateMetadata(paths.front(), reelName));
}

// --- one clip

std::unique_ptr<QBMediaSource> StillSequenceSource::copy() const {
    // The movie is shared with the copy, not rebuilt. The range and the reading position are not
    // carried over, so the copy needs its own initParameters and InitializeMovie before it can
    // hand out frames in order.
    auto c = std::make_unique<StillSequenceSource>();
    c->sourceFileName_ = sourceFileName_;
    c->movieDescription_ = movieDescription_;
    c->movie_ = movie_;
    c->metadata_ = metadata_;
    c->forceRateChange_ = forceRateChange_;
    c->forcedRate_ = forcedRate_;
    c->destinationFormat_ = destinationFormat_;
    c->hSpacing_ = hSpacing_;
    c->vSpacing_ = vSpacing_;
    c->trackWidth_ = trackWidth_;
    c->videoDuration_ = videoDuration_;
    c->videoRate_ = videoRate_;
    c->frameTemplate_ = frameTemplate_;
    return c;
}

qb::Value StillSequenceSource::descriptionOf(const fs::path& path) const {
    // The first path asked for settles the answer: later calls return the cached value whatever
    // their path. An empty result is cached as well, and then the fields below keep their values,
    // except those set without a condition.
    if (!movieDescription_) {
        movieDescription_ = mutableDescriptionFor(path, std::nullopt);
        auto* self = const_cast<StillSequenceSource*>(this);
        const qb::Value& d = *movieDescription_;
        if (const qb::Value* m = entry(d, kClipMetadata); m && m->isDictionary()) self->metadata_ = *m;
        if (auto v = intEntry(d, kClipFrameDuration)) self->videoDuration_ = std::uint32_t(*v);
        if (auto v = realEntry(d, kClipSourceFrameRate)) self->videoRate_ = *v;
        if (auto v = intEntry(d, kRDCFrameWidth)) self->frameTemplate_.width = self->frameTemplate_.trackWidth = std::uint32_t(*v);
        if (auto v = intEntry(d, kRDCFrameHeight)) self->frameTemplate_.height = std::uint32_t(*v);
        self->frameTemplate_.timeScale = std::uint32_t(kTimeScale);
        // Has to follow the reading of the duration above, which it copies.
        self->frameTemplate_.frameDuration = self->videoDuration_;
        self->frameTemplate_.interlaceMode = 0;
    }
    return *movieDescription_;
}

bool StillSequenceSource::OpenQuickTimeFile(const fs::path& path, const std::function<bool(float)>& status) {
    // An open movie answers for an empty path and for its own path in any letter case, without
    // reading the folder again. This lets thumbnailForFrame pass an empty path.
    if (movie_ && (path.empty() || upperAscii(path.string()) == upperAscii(sourceFileName_))) return true;
    if (path.empty() || !isStill(path)) return false;
    // The old movie is dropped before the checks that follow, so a failure from here on leaves the
    // source without one.
    cleanUpMovie();
    const std::optional<std::string> prefix = prefixOf(path.filename().string());
    sourceFileName_ = path.string();
    const fs::path folder = path.parent_path();
    if (folder.empty()) return false;
    const auto names = sortedNames(folder);
    if (!names) return false;
    // Comes before the movie is built because the width and height below are taken from the cached
    // description.
    descriptionOf(path);

    auto movie = std::make_shared<StillSequenceMovie>();
    const std::size_t n = names->size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& name = (*names)[i];
        if (isStill(name) && hasPrefix(name, prefix)) {
            const fs::path still = folder / name;
            std::error_code ec;
            // The size is recorded now and goes into the sample table of the reference movie. A
            // still that does not open is logged and left out, so later stills move up by one
            // frame number.
            if (stillOpens(still)) movie->stills.push_back({still, std::uint32_t(fs::file_size(still, ec))});
            else runtimeLog("Error the still cannot be read creating movie for " + still.string());
        }
        // Progress counts every name in the folder, not just the stills: after the 50th of 200
        // names it is 0.25. A callback that returns false cancels the opening.
        if (status && !status(float(i + 1) / float(n))) return false;
    }
    if (movie->stills.empty()) return false;
    if (movieDescription_) {
        movie->width = std::uint32_t(intEntry(*movieDescription_, kRDCFrameWidth).value_or(0));
        movie->height = std::uint32_t(intEntry(*movieDescription_, kRDCFrameHeight).value_or(0));
    }
    // Set last, so a cancelled or empty build does not leave a partial movie behind.
    movie_ = std::move(movie);
    return true;
}

void StillSequenceSource::cleanUpMovie() { movie_.reset(); }

std::optional<qb::Data> StillSequenceSource::referenceMovieData() const {
    if (!movie_) return std::nullopt;
    return writeReferenceMovie(*movie_);
}

bool StillSequenceSource::setQuickTimeMovie(const qb::Data& data, const fs::path& path) {
    // Parsed before anything is changed: bytes that are not such a movie leave the source as it
    // was.
    auto movie = readReferenceMovie(data);
    if (!movie) return false;
    descriptionOf(path);
    const std::int64_t found = movieDescription_ ? intEntry(*movieDescription_, kClipFrameCount).value_or(0) : 0;
    // The stored movie is compared with the description by number of stills. A mismatch, or no
    // stills found, marks the clip, but the movie is still taken and the call succeeds.
    if (found == 0 || std::size_t(found) != movie->stills.size()) markDamagedOrOffLine();
    if (sourceFileName_.empty()) sourceFileName_ = path.string();
    movie_ = std::make_shared<const StillSequenceMovie>(std::move(*movie));
    return true;
}

std::unique_ptr<videoFrame> StillSequenceSource::firstFrameOf(const fs::path& path, std::uint32_t format,
                                                              std::uint32_t frameNumber) {
    if (!OpenQuickTimeFile(path, [](float) { return true; }) || !movie_) return nullptr;
    if (frameNumber >= movie_->stills.size()) return nullptr;
    const auto bytes = readWholeFile(movie_->stills[frameNumber].path);
    if (!bytes) return nullptr;
    // Works on a copy, so the number and the empty metadata set here do not reach the frames of
    // StartNextDecode.
    tVFInfo info = frameTemplate_;
    info.frameNumber = frameNumber;
    info.metadata = qb::Value();
    // Two pixel formats are offered; a request for any other is answered in kBGRA.
    auto frame = decodeStill(*bytes, format == k2vuy ? k2vuy : kBGRA, info);
    // In units of 1/30000 s: with a duration of 1001, frame 10 is shown at 10010, about a third of
    // a second in.
    if (frame) frame->setDisplayTime(std::int64_t(frameNumber) * videoDuration_);
    return frame;
}

std::optional<RgbaImage> StillSequenceSource::thumbnailForFrame(std::uint32_t n) {
    const auto frame = firstFrameOf({}, kBGRA, n);
    return frame ? frame->thumbnail() : std::nullopt;
}

void StillSequenceSource::initParameters(const qb::Value& p) {
    // Cleared first, so parameters without a path do not keep the previous one. InitializeMovie
    // then works only with a movie already open.
    sourceFileName_.clear();
    if (const qb::Value* paths = entry(p, kSourceFilePath); paths && paths->array() && !paths->array()->empty())
        if (const std::string* s = paths->array()->front().text()) sourceFileName_ = *s;
    if (auto v = intEntry(p, "VideoTrackWidth")) trackWidth_ = std::uint32_t(*v);
    if (auto v = intEntry(p, "VideoHSpacing")) hSpacing_ = std::uint32_t(*v);
    if (auto v = intEntry(p, "VideoVSpacing")) vSpacing_ = std::uint32_t(*v);
    // An absent key leaves the setting as it is; a present one turns it on for 1 and off for
    // anything else.
    if (entry(p, kRDCSpeedChangeEnable)) forceRateChange_ = intEntry(p, kRDCSpeedChangeEnable) == 1;
    if (auto v = intEntry(p, kRDCSpeedChangeRate)) forcedRate_ = std::uint32_t(*v);
    if (auto v = intEntry(p, kEncodeFormat)) destinationFormat_ = std::uint32_t(*v);
    if (auto in = intEntry(p, kInPointFrameNumber)) {
        // The handle widens the range at the front but not past the first still: in point 100 with
        // handle 10 starts at 90, in point 5 with handle 10 at 0.
        startFrame_ = std::max<std::int64_t>(0, *in - intEntry(p, kInHandleSize).value_or(0));
        lastFrame_ = intEntry(p, kOutPointFrameNumber).value_or(0) + intEntry(p, kOutHandleSize).value_or(0);
        // Without an out point the sum above means nothing, and the range runs to the last still.
        // Without an in point the out point is not looked at.
        if (!entry(p, kOutPointFrameNumber)) lastFrame_.reset();
    }
}

bool StillSequenceSource::InitializeMovie() {
    if (!OpenQuickTimeFile(sourceFileName_, [](float) { return true; }) || !movie_) return false;
    if (!movieDescription_) descriptionOf(movie_->stills.front().path);
    // The last index is inclusive, hence the minus one, and an out point beyond the sequence is
    // cut back to it.
    lastToSend_ = std::int64_t(movie_->stills.size()) - 1;
    if (lastFrame_) lastToSend_ = std::min(lastToSend_, *lastFrame_);
    nextSample_ = startFrame_;
    // A start beyond the end means nothing to send. The value -1 lies below every valid position,
    // so StartNextDecode returns at once.
    if (nextSample_ > lastToSend_) lastToSend_ = -1;
    // Makes the next read count as the first again, so that it gets its retries and refills the
    // template from the current settings.
    firstFrame_ = true;
    EOS_ = false;
    return true;
}

std::unique_ptr<videoFrame> StillSequenceSource::StartNextDecode() {
    for (int tries = 0; movie_ && nextSample_ <= lastToSend_;) {
        const std::int64_t i = nextSample_;
        auto bytes = readWholeFile(movie_->stills[std::size_t(i)].path);
        if (!bytes || bytes->empty()) {
            // The first still is tried a few times and then given up, ending the streams; a
            // later one is passed over.
            if (firstFrame_ && ++tries < kFirstStillTries) continue;
            // Reached after the third failed read of the first still, or the first failed read of
            // a later one. Giving up leaves the position where it is, while passing over moves on.
            runtimeLog("StillSequenceSource: cannot read " + movie_->stills[std::size_t(i)].path.string());
            if (firstFrame_) return nullptr;
            ++nextSample_;
            continue;
        }
        ++nextSample_;
        if (firstFrame_) {
            // Done once a run, after a still has really been read. The values stay in the
            // template, so later frames carry them too.
            frameTemplate_.metadata = metadata_;
            frameTemplate_.hSpacing = hSpacing_;
            frameTemplate_.vSpacing = vSpacing_;
            frameTemplate_.trackWidth = trackWidth_;
            firstFrame_ = false;
        }
        frameTemplate_.frameNumber = std::uint32_t(i);
        frameTemplate_.frameDuration = videoDuration_;
        frameTemplate_.timeScale = std::uint32_t(kTimeScale);
        auto frame = std::make_unique<videoFrame>(frameTemplate_);
        frame->setFrameNumber(std::uint32_t(i));
        // The JPEG bytes go into the frame undecoded, tagged with the movie's codec. They are
        // moved, so bytes must not be used after this.
        frame->addFieldNoCopy(std::move(*bytes), movie_->codec);
        frame->setDisplayTime(0);
        std::uint32_t completion = 1000;
        // Progress in thousandths of the range: from 90 to 210, still 150 gives 60 * 1000 / 120 =
        // 500. Multiplying first keeps the integer division from giving 0. A range of one still
        // skips this, which would divide by zero, and reports 1000.
        if (lastToSend_ > startFrame_) completion = std::uint32_t((i - startFrame_) * 1000 / (lastToSend_ - startFrame_));
        frame->setCompletion(completion);
        return frame;
    }
    // The end of the range gives null, just as a failed first still does.
    return nullptr;
}

qb::Data StillSequenceSource::imageDescription() const {
    // Data reference 1 is the first still's; the other stills' descriptions differ from this one
    // just in that number. Without a movie the result is empty.
    return movie_ ? stillSampleDescription(*movie_, 1) : qb::Data{};
}

void StillSequenceSource::releaseReading() { runtimeLog("Exit StillSequenceSource"); }

}  // namespace qb::sources
