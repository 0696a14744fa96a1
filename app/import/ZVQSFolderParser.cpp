// The parsers' base, the two camera parsers (JPEG still sequences and MP4 movies) and the
// files-read sheet they show for long lists. The MXF card parsers are in ZVQSFolderParserCards.cpp.

#include "app/import/ZVQSFolderParser.h"

#include <mutex>

#include "app/import/ImportValues.h"
#include "app/uikit/ProgressDialogs.h"
#include "libs/sources/MovieSource.h"
#include "libs/sources/StillSequenceSource.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/utilities/CardNames.h"
#include "libs/utilities/QBLimitedDirectoryEnumerator.h"
#include "libs/utilities/ZV_FileStatus.h"
#include "libs/utilities/ZorviFileMatcher.h"
#include "libs/utilities/ZorviSeriesOutput.h"

namespace qb {

namespace fs = std::filesystem;
using namespace qb::utilities;

namespace {

// Camera folders lie at most this many levels below a dropped folder.
constexpr int kTreeDepth = 3;

// Adapts the Qt sheet to the progress interface the parsers use. The sheet appears on construction
// and lives exactly as long as this object, so the owner ends it by letting the object go.
class FilesReadSheet final : public FileSearchProgress {
public:
    FilesReadSheet(double minimum, double maximum) : sheet_(minimum, maximum) { sheet_.show(); }
    void updateFileProgress(const std::string& name) override {
        // The name comes from a narrow path string, so it is decoded with the local 8-bit
        // encoding, and the explicit size avoids relying on a terminator.
        sheet_.updateFileProgress(QString::fromLocal8Bit(name.data(), qsizetype(name.size())));
    }

private:
    ZVFilesReadSheetDisplay sheet_;
};

// Guards progressMaker, which is shared by all movie parsers in the process. Every read and write
// of it goes through this lock.
std::mutex progressMakerLock;
FileSearchProgressMaker progressMaker;

// Returns a copy, so the maker is called later without the lock held. A parse that has its copy is
// not affected when the maker is replaced meanwhile.
FileSearchProgressMaker currentProgressMaker() {
    std::lock_guard lock(progressMakerLock);
    return progressMaker;
}

// A missing or unreadable path counts as no directory instead of throwing.
bool isDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// A trailing separator leaves the normalized path without a file name, so the parent is used:
// "/cards/A001/" and "/cards/A001" both give "A001".
std::string lastComponent(const fs::path& folder) {
    const fs::path p = folder.lexically_normal();
    return (p.has_filename() ? p : p.parent_path()).filename().string();
}

std::optional<fs::path> filePathOf(const std::string& url) {
    auto path = qb::ZV_FileStatus::pathOfFileURL(url);
    if (!path) return std::nullopt;
    return fs::path(*path);
}

std::string fileURLOf(const fs::path& path) {
    return qb::ZV_FileStatus::fileURLOfPath(path.string()).value_or(std::string());
}

// An empty dictionary counts as no description, so such a file is left out of the clip lists.
bool described(const qb::Value& d) { return d.dictionary() && !d.dictionary()->empty(); }

// The two eyes' descriptions as the URL forms collect them.
struct Sides {
    // Each file goes into one of the lists according to its name, and the lists stay in the order
    // of the URLs.
    std::vector<qb::Value> left, right;
};

// Series, pairs and the output dictionaries of both camera parsers.
int finishParse(const Sides& sides, qb::Value* leftClips, qb::Value* rightClips, bool stillParser) {
    // Left-eye clips with nowhere to return them stop the parse before any output is written.
    // `rightClips` is written without a check further down, so callers must have tested it.
    if (!sides.left.empty() && !leftClips) return parse::kNothing;
    MatchRecords left = ZorviFileMatcher::MakeSeries(sides.left), right = ZorviFileMatcher::MakeSeries(sides.right);
    if (!left.empty()) ZorviFileMatcher::MarkSeries(left);
    if (!right.empty()) ZorviFileMatcher::MarkSeries(right);
    // Each eye's records are grouped into series and marked on their own first. Only then are the
    // eyes matched, and only when both have records.
    if (!left.empty() && !right.empty()) ZorviFileMatcher::MatchSeries(right, left);
    if (left.empty() && right.empty()) return parse::kNothing;

    // Built on the first call that gets this far and kept for later ones. Being static, they can
    // be used in the partner lambda below without a capture.
    static const qb::sources::MovieSource movies;
    static const qb::sources::StillSequenceSource stills;
    const auto stereoCandidate = [](const ZorviMatchDescription& r) { return r.isValidZorviFile() && r.possible3D(); };
    SeriesOutputRules rules;
    rules.describe = [](const ZorviMatchDescription& r) { return ZorviMatchDescription::dictionaryWithDescription(r); };
    rules.rightTakesPartner = stereoCandidate;
    // The parsers differ here: a left still must be a valid file that may be 3D before a partner
    // is searched for it, while any left movie qualifies.
    if (stillParser) rules.leftSearches = stereoCandidate;
    else rules.leftSearches = [](const ZorviMatchDescription&) { return true; };
    rules.searchPartner = [](const ZorviMatchDescription& r) {
        const auto partner = ZorviFileMatcher::findMatchFor(r, movies, &stills);
        // An empty value tells the output step that no partner was found.
        return partner ? ZorviMatchDescription::dictionaryWithDescription(*partner) : qb::Value();
    };
    SeriesOutput out = outputSeries(right, left, rules);
    *rightClips = std::move(out.right);
    // With no left output, `leftClips` is not touched, so the caller must go by the returned code
    // and not by what that value holds.
    if (out.left.empty()) return parse::kSingles;
    *leftClips = std::move(out.left);
    return parse::kPairs;
}

// A null pointer means the caller does not want the indexes. The set itself is created with the
// first index, so a set that is still absent afterwards means no URL was taken.
void noteHandled(HandledIndexes* handled, std::size_t index) {
    if (!handled) return;
    if (!*handled) handled->emplace();
    (*handled)->insert(index);
}

}  // namespace

// Gives a maker that suits setProgressSheetMaker. Each call to it builds and shows a new sheet,
// owned by whoever made the call.
FileSearchProgressMaker filesReadSheetMaker() {
    return [](double minimum, double maximum) -> std::unique_ptr<FileSearchProgress> {
        return std::make_unique<FilesReadSheet>(minimum, maximum);
    };
}

// --- the base

int ZVQSFolderParser::processTreeAtPath(const fs::path&, qb::Value*, qb::Value*) const { return parse::kNothing; }

int ZVQSFolderParser::processURLs(const std::vector<std::string>&, qb::Value*, qb::Value*,
                                  const std::optional<std::string>&) const {
    return parse::kNothing;
}

// Parsers need their own version. The false returned here reads as "already listed", so a parser
// using loops like those below would skip every file.
bool ZVQSFolderParser::filePathNotInList(const fs::path&, const std::vector<qb::Value>&) const {
    importvalues::log("internal error in ZVQSFolderParser: should not call base class method");
    return false;
}

// --- still sequences

fs::path ZorviVantJPGParser::folderRootPath(const fs::path& file) {
    // A file in a camera folder belongs to the folder above it, so sibling camera folders share
    // one root. Paths with fewer than four components keep their own folder, which stops the root
    // from climbing too near the top.
    const fs::path folder = file.parent_path();
    if (pathComponentCount(file) < 4) return folder;
    return isCameraFolderName(folder.filename().string()) ? folder.parent_path() : folder;
}

int ZorviVantJPGParser::processTreeAtPath(const fs::path& folder, qb::Value* leftClips, qb::Value* rightClips) const {
    return processTreeAtPath(folder, leftClips, rightClips, nullptr);
}

int ZorviVantJPGParser::processTreeAtPath(const fs::path& folder, qb::Value* leftClips, qb::Value* rightClips,
                                          HandledIndexes*) const {
    if (!rightClips || !isDirectory(folder)) return parse::kNothing;
    std::vector<std::string> urls;
    QBLimitedDirectoryEnumerator walk(folder, kTreeDepth);
    while (const auto item = walk.nextObject()) {
        const fs::path relative = *item;
        if (!hasExtension(relative, "jpg")) continue;
        // Takes pictures lying directly in the dropped folder or in a folder with a camera name,
        // at whatever depth the walk reaches. Pictures in other subfolders are ignored.
        if (pathComponentCount(relative) == 1 || isCameraFolderName(relative.parent_path().filename().string()))
            urls.push_back(fileURLOf(folder / relative));
    }
    // The dropped folder's own name becomes the reel for all pictures found, so no reel is read
    // from the single files.
    return processURLs(urls, leftClips, rightClips, lastComponent(folder));
}

int ZorviVantJPGParser::processURLs(const std::vector<std::string>& urls, qb::Value* leftClips, qb::Value* rightClips,
                                    const std::optional<std::string>& reelName) const {
    return processURLs(urls, leftClips, rightClips, reelName, nullptr, nullptr);
}

// Sorts the pictures by eye, describes each one not yet covered by its list, and leaves series and
// pairing to finishParse. The unnamed source argument has no effect here: without a given reel,
// the still source is asked for one.
int ZorviVantJPGParser::processURLs(const std::vector<std::string>& urls, qb::Value* leftClips, qb::Value* rightClips,
                                    const std::optional<std::string>& reelName, const qb::sources::QBMediaSource*,
                                    HandledIndexes* handledIndexes) const {
    if (!rightClips) return parse::kNothing;
    const qb::sources::StillSequenceSource stills;
    Sides sides;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        const auto path = filePathOf(urls[i]);
        if (!path || !hasExtension(*path, "jpg")) continue;
        const std::string name = path->filename().string();
        // The length must be exactly 12, extension included: "3D_L0001.JPG" is a left-eye picture,
        // while "LANDSCAPE.JPG" with 13 characters goes to the right list.
        const bool leftEye =
            name.size() == 12 && (beginsIgnoringCase(name, "3D_L") || beginsIgnoringCase(name, "L"));
        std::vector<qb::Value>& list = leftEye ? sides.left : sides.right;
        if (!filePathNotInList(*path, list)) continue;
        // A refusal ends the loop but not the parse: clips described so far still go through
        // finishParse.
        if (!takeUp(*path)) break;
        qb::Value d = stills.mutableDescriptionFor(*path, reelName ? reelName : stills.reelNameForPath(*path));
        if (!described(d)) continue;
        list.push_back(std::move(d));
        // Reached only for files that entered a list, so duplicates and files without a
        // description are not reported as handled.
        noteHandled(handledIndexes, i);
    }
    return finishParse(sides, leftClips, rightClips, true);
}

bool ZorviVantJPGParser::filePathNotInList(const fs::path& path, const std::vector<qb::Value>& list) const {
    return stillFilePathNotInList(path, list);
}

// --- camera movies

void ZorviMP4Parser::setProgressSheetMaker(FileSearchProgressMaker maker) {
    // Applies to every movie parser, not to one object. An empty maker turns the sheet off for
    // parses that start afterwards.
    std::lock_guard lock(progressMakerLock);
    progressMaker = std::move(maker);
}

// Tells whether a path is worth parsing and returns it unchanged if so. A folder qualifies when an
// MP4 lies directly in it or one level down in a camera folder. The search stops at the first hit.
std::optional<fs::path> ZorviMP4Parser::checkDirectory(const fs::path& path) {
    if (hasExtension(path, "MP4")) {
        const std::string stem = path.stem().string();
        // Turns away files with eye-marked names such as "3D_L0001.MP4" when given singly. The
        // folder search below does not look at this, so a folder holding only such files still
        // qualifies.
        if (stem.size() == 8 && (beginsIgnoringCase(stem, "3D_L") || beginsIgnoringCase(stem, "3D_R")))
            return std::nullopt;
        return path;
    }
    if (!isDirectory(path)) return std::nullopt;
    std::error_code ec;
    // The error code form ends the walk on a read failure instead of throwing, and the folder then
    // counts as having no movies.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path();
        const std::string name = entry.filename().string();
        if (!isDirectory(entry)) {
            if (hasExtension(entry, "mp4")) return path;
            continue;
        }
        // Skips the first three characters, so "100ZORVI" matches whatever its number. The length
        // test comes first because substr throws when the start lies past the end.
        if (name.size() < 4 || !sameIgnoringCase(std::string_view(name).substr(3), "ZORVI")) continue;
        // A separate error code keeps an unreadable subfolder from ending the walk over its
        // siblings.
        std::error_code inner;
        for (fs::directory_iterator f(entry, inner), fend; !inner && f != fend; f.increment(inner))
            if (!isDirectory(f->path()) && hasExtension(f->path(), "mp4")) return path;
    }
    return std::nullopt;
}

// Collects the movies and settles on a single reel name for all of them. The first file that can
// supply a name decides it, so the order of the walk matters.
int ZorviMP4Parser::processTreeAtPath(const fs::path& folder, qb::Value* leftClips, qb::Value* rightClips) const {
    if (!rightClips || !isDirectory(folder)) return parse::kSingles;
    std::optional<std::string> reel;
    std::vector<std::string> urls;
    QBLimitedDirectoryEnumerator walk(folder, kTreeDepth);
    while (const auto item = walk.nextObject()) {
        const fs::path relative = *item;
        if (!hasExtension(relative, "MP4")) continue;
        const int depth = pathComponentCount(relative);
        const std::string own = relative.parent_path().filename().string();
        if (depth == 1) {
            if (!reel) reel = lastComponent(folder);
        } else if (isCameraFolderName(own)) {
            // The reel is the folder above the camera folder. At depth 2 that is the dropped
            // folder, which the relative path does not contain. At depth 3, as in "A001/<camera
            // folder>/clip.mp4", it is "A001".
            if (!reel) reel = depth == 2 ? lastComponent(folder) : relative.parent_path().parent_path().filename().string();
        } else {
            // A folder of another camera's naming still names the reel.
            if (own.size() == 8 && !reel) reel = own;
            continue;
        }
        urls.push_back(fileURLOf(folder / relative));
    }
    if (urls.empty()) return parse::kSingles;
    return processURLs(urls, leftClips, rightClips, reel);
}

int ZorviMP4Parser::processURLs(const std::vector<std::string>& urls, qb::Value* leftClips, qb::Value* rightClips,
                                const std::optional<std::string>& reelName) const {
    static const qb::sources::QBMediaSource noReels;
    return processURLs(urls, leftClips, rightClips, reelName, &noReels, nullptr);
}

int ZorviMP4Parser::processURLs(const std::vector<std::string>& urls, qb::Value* leftClips, qb::Value* rightClips,
                                const std::optional<std::string>& reelName,
                                const qb::sources::QBMediaSource* reelParser, HandledIndexes* handledIndexes) const {
    if (!rightClips) return parse::kNothing;
    const qb::sources::MovieSource movies;
    std::unique_ptr<FileSearchProgress> sheet;
    // Short lists run without a sheet. The maker is fetched once, so one parse uses the same maker
    // throughout.
    const FileSearchProgressMaker maker = urls.size() >= kProgressSheetURLs ? currentProgressMaker() : nullptr;
    Sides sides;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        const auto path = filePathOf(urls[i]);
        if (!path) continue;
        // Created at the first URL that yields a path, so a list without any usable URL never
        // brings up a sheet.
        if (maker && !sheet) sheet = maker(0, double(urls.size()));
        // Comes before the extension test, so files that are then skipped also appear in the
        // sheet.
        if (sheet) sheet->updateFileProgress(path->filename().string());
        if (!hasExtension(*path, "mp4") && !hasExtension(*path, "mov")) continue;
        const std::string name = path->filename().string();
        // Unlike the still parser this accepts longer names, but only MP4 files: "3D_L0001.MP4"
        // goes left, while "3D_L0001.MOV" goes right.
        const bool leftEye = name.size() >= 12 && beginsIgnoringCase(name, "3D_L") && hasExtension(*path, "mp4");
        std::vector<qb::Value>& list = leftEye ? sides.left : sides.right;
        if (!filePathNotInList(*path, list)) continue;
        std::optional<std::string> reel = reelName;
        // Asked anew for each file when the caller gave no reel, so clips in one list can carry
        // different reel names.
        if (!reel && reelParser) reel = reelParser->reelNameForPath(*path);
        if (!takeUp(*path)) break;
        qb::Value d = movies.mutableDescriptionFor(*path, reel);
        if (!described(d)) continue;
        list.push_back(std::move(d));
        noteHandled(handledIndexes, i);
    }
    // The sheet is still alive during this call and goes away on return, so it stays up while
    // series are built and partners searched.
    return finishParse(sides, leftClips, rightClips, false);
}

bool ZorviMP4Parser::filePathNotInList(const fs::path& path, const std::vector<qb::Value>& list) const {
    return movieFilePathNotInList(path, list);
}

}  // namespace qb
