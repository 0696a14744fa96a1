// Clip finding of the camera-movie pipe: describing the maker's files, series and stereo pairs
// (by the shared matcher), and the two dictionaries of clips the application imports.

#include "libs/sources/MovieSource.h"
#include "libs/sources/StillSequenceSource.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/utilities/CardNames.h"
#include "libs/utilities/QBLimitedDirectoryEnumerator.h"
#include "libs/utilities/ZV_FileStatus.h"
#include "libs/utilities/ZorviFileMatcher.h"
#include "libs/utilities/ZorviSeriesOutput.h"
#include "plugins/QB_ZORVI_MOV_Transcode/QB_ZORVI_Transcode.h"

namespace qb::zorvi {

namespace fs = std::filesystem;
using namespace qb::transcode;
using namespace qb::utilities;

namespace {

// Camera folders lie at most this many levels below a walked folder.
constexpr int kTreeDepth = 3;

// The cameras' JPEG still sequences are described by their own source; it keeps no state
// for describing, so one serves every search.
const qb::sources::QBMediaSource* stillSource() {
    static const qb::sources::StillSequenceSource stills;
    return &stills;
}

// Gives an empty string when the description has no path list, an empty one, or a first entry that
// is not text.
std::string firstFileOf(const qb::Value& description) {
    const qb::Value* paths = description.find(kSourceFilePath);
    if (!paths || !paths->array() || paths->array()->empty()) return {};
    const std::string* p = paths->array()->front().text();
    return p ? *p : std::string();
}

// A still sequence is one clip per folder.
bool stillNotInList(const fs::path& path, const std::vector<qb::Value>& list) {
    // Once a JPEG of a folder is listed, the folder's other JPEGs are refused, with the folder
    // names compared without regard to case.
    for (const auto& d : list) {
        const fs::path first = firstFileOf(d);
        if (hasExtension(first, "jpg") && sameIgnoringCase(first.parent_path().string(), path.parent_path().string()))
            return false;
    }
    return true;
}

// The record's description with what the matcher found: depth, series, time gap, pairing level.
qb::Value annotated(const ZorviMatchDescription& record) {
    qb::Value d = ZorviMatchDescription::dictionaryWithDescription(record);
    qb::Dictionary& m = *d.dictionary();
    m[kFileDirLevel] = record.directoryLevel();
    // Series number and matching level are written only when above 0, so a missing key means that
    // the matcher assigned none.
    if (record.fileSeriesNumber() > 0) m[kFileSeriesNumber] = record.fileSeriesNumber();
    m[kFileTimeGap] = record.fileTimeGap();
    if (record.matchingLevel() > 0) m[kFileMatchLevel] = record.matchingLevel();
    m.erase(kFileMatchDescription);
    return d;
}

}  // namespace

bool QB_ZORVI_Transcode::processTreeAtPath(const fs::path& path, qb::Value* leftClips, qb::Value* rightClips,
                                           std::optional<PluginAlert>*) {
    // The error code overload keeps a path that cannot be examined from throwing; it counts as no
    // directory.
    std::error_code ec;
    if (!leftClips || !rightClips || !fs::is_directory(path, ec)) return false;
    std::vector<fs::path> paths;
    QBLimitedDirectoryEnumerator walk(path, kTreeDepth);
    while (const auto item = walk.nextObject()) {
        const fs::path relative = *item;
        // A folder walk does not collect MOV files, although processPaths accepts them when they
        // come from processURLs.
        if (!hasExtension(relative, "MP4") && !hasExtension(relative, "JPG")) continue;
        // A file lying directly in the folder is taken as it is; a deeper one only when the folder
        // right above it has a camera folder's name.
        if (pathComponentCount(relative) == 1 || isCameraFolderName(relative.parent_path().filename().string()))
            paths.push_back(path / relative);
    }
    // A trailing slash leaves the normalised path without a file name, so the parent is asked
    // instead: "cards/A001" and "cards/A001/" both give "A001". The name must be set before
    // processPaths, which describes the movies with it.
    const fs::path folder = path.lexically_normal();
    reelName_ = (folder.has_filename() ? folder : folder.parent_path()).filename().string();
    return processPaths(paths, leftClips, rightClips);
}

bool QB_ZORVI_Transcode::processURLs(const qb::Value& urls, qb::Value* leftClips, qb::Value* rightClips,
                                     std::optional<PluginAlert>*) {
    if (!leftClips || !rightClips) return false;
    std::vector<fs::path> paths;
    // Anything but an array leaves the list of paths empty, and the call ends in false.
    if (const qb::Array* list = urls.array())
        for (const auto& url : *list)
            if (const std::string* text = url.text())
                if (auto path = qb::ZV_FileStatus::pathOfFileURL(*text)) paths.emplace_back(*path);
    return processPaths(paths, leftClips, rightClips);
}

bool QB_ZORVI_Transcode::processPaths(const std::vector<fs::path>& paths, qb::Value* leftClips,
                                      qb::Value* rightClips) {
    const qb::sources::MovieSource movies;
    const qb::sources::QBMediaSource* stills = stillSource();
    std::vector<qb::Value> lefts, others;
    for (const auto& path : paths) {
        const bool movie = hasExtension(path, "mp4") || hasExtension(path, "mov");
        if (!movie && !hasExtension(path, "jpg")) continue;
        // The name's prefix alone decides the side. Files without "3D_L", single clips among them,
        // go to the list that becomes the right dictionary.
        std::vector<qb::Value>& list = beginsIgnoringCase(path.filename().string(), "3D_L") ? lefts : others;
        qb::Value d;
        if (movie) d = reelName_ ? movies.mutableDescriptionFor(path, reelName_) : movies.descriptionFor(path);
        else if (stills && stillNotInList(path, list)) d = stills->descriptionFor(path);
        // A still whose folder is already listed leaves the description null, and a file that
        // could not be described gives none either; both are passed over here.
        if (d.dictionary() && !d.dictionary()->empty()) list.push_back(std::move(d));
    }

    // The order matters: records are first grouped into series, then the series are marked, and
    // only then are the two sides matched against each other.
    MatchRecords left = ZorviFileMatcher::MakeSeries(lefts), other = ZorviFileMatcher::MakeSeries(others);
    ZorviFileMatcher::MarkSeries(left);
    ZorviFileMatcher::MarkSeries(other);
    if (!left.empty() && !other.empty()) ZorviFileMatcher::MatchSeries(other, left);

    SeriesOutputRules rules;
    rules.describe = annotated;
    // Only valid camera files named "3D_…" may take a partner, so an ordinary clip stays single.
    rules.rightTakesPartner = [](const ZorviMatchDescription& r) {
        return r.isValidZorviFile() && beginsIgnoringCase(fs::path(r.filePath()).filename().string(), "3D_");
    };
    rules.leftSearches = [](const ZorviMatchDescription&) { return true; };
    rules.searchPartner = [this](const ZorviMatchDescription& r) { return findMatchFor(r.originalFile()); };
    rules.leftMustBeAvc1 = true;
    SeriesOutput out = outputSeries(other, left, rules);
    // With no clip found, both of the caller's values are left untouched.
    if (out.clips == 0) return false;
    *rightClips = std::move(out.right);
    // The left value is written only when there is a left clip, so for single clips the caller's
    // value stays as it was.
    if (!out.left.empty()) *leftClips = std::move(out.left);
    return true;
}

qb::Value QB_ZORVI_Transcode::findMatchFor(const qb::Value& description) const {
    // The matcher works on records, so the description is turned into one first, and the partner
    // found is turned back with its series and level added.
    const ZorviMatchDescription file(description);
    const qb::sources::MovieSource movies;
    const auto partner = ZorviFileMatcher::findMatchFor(file, movies, stillSource());
    return partner ? annotated(*partner) : qb::Value();
}

bool QB_ZORVI_Transcode::processDirectoryAtPath(const fs::path& path, unsigned eye, qb::Value* clips,
                                                std::optional<PluginAlert>* error) {
    const std::string name = path.filename().string();
    if (!beginsIgnoringCase(name, eye == 1 ? "3D_L" : "3D_R")) {
        if (error)
            *error = eye == 1 ? PluginAlert{"Not left eye file", "MP4 file selected is not the left stream of a stereo pair"}
                              : PluginAlert{"Not right eye file", "MP4 file selected is not the right stream of a stereo pair"};
        return false;
    }
    // Described without a reel name: the folder last walked plays no part for a file picked on its
    // own.
    qb::Value d = qb::sources::MovieSource().descriptionFor(path);
    if (!d.dictionary() || d.dictionary()->empty()) {
        if (error) *error = PluginAlert{"Unreadable movie file", "The MP4 file selected could not be read: " + path.string()};
        return false;
    }
    if (clips) *clips = qb::Dictionary{{name, std::move(d)}};
    // With no place to put the clip the file is still checked and an alert still set, but the
    // answer is false.
    return clips != nullptr;
}

}  // namespace qb::zorvi
