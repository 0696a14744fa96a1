// Imported clips in the project package: the stored dictionary, its two readers, matching a
// stored dictionary to a clip, relinking paths written in Windows form, the check of the
// sources and the clip's text in the source bin.
//
// A stored dictionary comes from a file: every entry is checked for its kind and range, an
// unusable one is logged and left at its default, and a clip is refused only when what it would
// read is not known (an unknown clip type, a path that is no absolute file URL).
#include "app/import/ZQSImportItem.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "app/import/ImportChooser.h"
#include "app/import/ImportValues.h"
#include "app/import/SetupSorvaneMetadata.h"
#include "libs/sources/MovieSource.h"
#include "libs/sources/StillSequenceSource.h"
#include "libs/sources/mxf/CanonMxfClipSource.h"
#include "libs/sources/mxf/PanasonicMxfSource.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/utilities/ZV_FileStatus.h"

namespace qb {

namespace fs = std::filesystem;
namespace iv = importvalues;
using namespace qb::transcode;
using qb::sources::QBMediaSource;

namespace {

using iv::kCanonPlugin;
using iv::kJpgPlugin;
using iv::kMovPlugin;
using iv::kPanasonicPlugin;
constexpr char kWhat[] = "stored clip";
// Upper bound for entries that are narrowed to 32 bits after the check.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// The platform's file-creation attribute, kept in metadata read from files; projects leave it
// out, as they leave out the decoder's extra data.
constexpr char kFileCreationDate[] = "NSFileCreationDate";

// A relative path is completed from the current folder. On failure the answer is an empty string,
// so the list being written keeps one entry per path and later entries keep their index.
std::string urlOf(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::path(path).is_absolute() ? fs::path(path) : fs::absolute(path, ec);
    if (auto url = ZV_FileStatus::fileURLOfPath(absolute.string())) return *url;
    iv::log("no file URL for the path " + path);
    return {};
}

// A stored path: an absolute file URL without NUL bytes.
std::optional<std::string> pathOfStoredURL(const qb::Value& v) {
    // Anything but text is refused. A NUL inside the path is refused too, because system calls
    // that take C strings would stop there and open a different file.
    const std::string* url = v.text();
    if (!url) return std::nullopt;
    auto path = ZV_FileStatus::pathOfFileURL(*url);
    if (!path || path->find('\0') != std::string::npos) return std::nullopt;
    return path;
}

// A path written in Windows form ("\\\\server\\share\\file") in ours: slashes, and a server under
// /Volumes.
std::string fromWindowsPath(std::string s) {
    for (char& ch : s)
        if (ch == '\\') ch = '/';
    // "\\server\share\a.mov" is "//server/share/a.mov" by now and becomes
    // "/Volumes/server/share/a.mov". The step of 9 is the length of "/Volumes/", so the search
    // goes on behind the inserted text.
    for (std::size_t at = 0; (at = s.find("//", at)) != std::string::npos; at += 9) s.replace(at, 2, "/Volumes/");
    return s;
}

std::string lastComponent(const std::string& path) { return fs::path(path).filename().string(); }

std::string folderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

// The error_code form answers false for a missing or unreadable path instead of throwing; a folder
// is false as well.
bool isFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The reel of a stored clip: its metadata's, else the one its source class reads from the path.
std::optional<std::string> reelOf(const ZQSImportItem::Metadata& metadata) {
    // Looks at the first eye's metadata only. An empty answer tells the caller to ask its reader's
    // reelNameForPath.
    if (metadata.empty()) return std::nullopt;
    const qb::Value* reel = metadata[0].find("REEL");
    return reel && reel->text() ? std::optional<std::string>(*reel->text()) : std::nullopt;
}

}  // namespace

// The keys must stay in step with readStoredFields, which reads them back by the same names.
// Pictures and movie data are not written here, just the names under which the package keeps them.
qb::Value ZQSImportItem::asDictionary() const {
    qb::Dictionary d;
    d["cliptype"] = groupType_;
    d["sourcetype"] = sourceType_;
    qb::Array paths;
    for (const auto& p : sourcePaths_) paths.emplace_back(urlOf(p));
    d["Path"] = std::move(paths);
    d["filesize"] = fileSize_;
    d["width"] = width_;
    d["height"] = height_;
    d["framerate"] = frameRate_;
    d["interlace"] = interlaceMode_;
    d["frameduration"] = frameDuration_;
    d["flipped"] = flipped_;
    d["zorvisource"] = zorviSource_;
    d["inpoint"] = inPoint_;
    d["outpoint"] = outPoint_;
    d["sourceITU601"] = sourceITU601_;
    d[kSourceIsSorvane] = sourceIsSorvane_;
    d[kSourceHasNoMatrix] = sourceHasMatrixDisabled_;
    // The key is left out when there are no names. An empty name, as setReferenceMoviePath leaves
    // for a skipped index, is stored as an empty string so that later names keep their index.
    if (!referenceMoviePaths_.empty()) {
        qb::Array names;
        // Package names are relative; their URLs are made under the root so that no folder of
        // this machine goes into the project.
        for (const auto& n : referenceMoviePaths_)
            names.emplace_back(n.empty() ? std::string() : urlOf(fs::path(n).is_absolute() ? n : "/" + n));
        d["referencemoviepath"] = std::move(names);
    }
    qb::Array metadata;
    for (const auto& m : metadata_) {
        // An entry that is no dictionary is written as an empty one: the erase calls need a
        // dictionary, and the entries after it must keep their eye's index.
        qb::Value copy = m.isDictionary() ? m : qb::Value(qb::Dictionary{});
        copy.dictionary()->erase(kExtraDecodeData);
        copy.dictionary()->erase(kFileCreationDate);
        metadata.push_back(std::move(copy));
    }
    d["metadata"] = std::move(metadata);
    // Folders are cut off, because the reader accepts a single path component and refuses anything
    // with a slash.
    if (thumbnailPath_) d["thumbnailpath"] = lastComponent(*thumbnailPath_);
    return d;
}

namespace {

// Steps shared by both readers: everything but the media. Null when no clip can be made.
std::unique_ptr<ZQSImportItem> readStoredFields(const qb::Value& d) {
    // Refuses a value that is no dictionary, a "Path" that is no list or holds a bad entry, and an
    // unknown clip type. A missing "Path" or "cliptype" is accepted and gives no paths or type 0.
    auto clip = std::make_unique<ZQSImportItem>();
    ZQSImportItem& c = *clip;
    std::vector<std::string> paths;
    int groupType = 0, sourceType = 0;
    ZQSImportItem::Metadata metadata;
    if (!d.isDictionary()) {
        iv::log(std::string(kWhat) + " is not a dictionary");
        return nullptr;
    }
    if (const qb::Value* list = d.find("Path")) {
        if (!list->array()) {
            iv::log(std::string(kWhat) + ": \"Path\" is not a list");
            return nullptr;
        }
        // One bad path gives up the whole clip. Merely dropping it would move the next eye's path
        // down to its index.
        for (const auto& entry : *list->array()) {
            auto path = pathOfStoredURL(entry);
            if (!path) {
                iv::log(std::string(kWhat) + ": a path is not an absolute file URL; the clip is left out");
                return nullptr;
            }
            paths.push_back(std::move(*path));
        }
    }
    if (const qb::Value* g = d.find("cliptype")) {
        // The value is narrowed to int after the check against the known groups, so a huge number
        // cannot wrap round into a valid type.
        const auto n = iv::integer(*g);
        if (!n || !iv::isKnownGroup(*n)) {
            iv::log(std::string(kWhat) + ": unknown \"cliptype\"; the clip is left out");
            return nullptr;
        }
        groupType = int(*n);
    }
    // An entry that is missing or outside the given range yields nothing, and value_or then
    // supplies the default. The bounds also make the narrowing casts below lossless.
    sourceType = int(iv::integerEntry(d, "sourcetype", 0, 1, kWhat).value_or(0));
    const std::int32_t frames = std::int32_t(iv::integerEntry(d, "filesize", 0, kInt32Max, kWhat).value_or(0));
    const std::int32_t width = std::int32_t(iv::integerEntry(d, "width", 0, kInt32Max, kWhat).value_or(0));
    const std::int32_t height = std::int32_t(iv::integerEntry(d, "height", 0, kInt32Max, kWhat).value_or(0));
    const double rate = iv::rateEntry(d, "framerate", kWhat).value_or(0.0);
    const bool interlace = iv::booleanEntry(d, "interlace", kWhat).value_or(false);
    const auto duration = std::uint32_t(
        iv::integerEntry(d, "frameduration", 0, std::numeric_limits<std::uint32_t>::max(), kWhat).value_or(0));
    c.setFlip(iv::booleanEntry(d, "flipped", kWhat).value_or(false));
    c.setIsZorvi(iv::booleanEntry(d, "zorvisource", kWhat).value_or(false),
                 iv::booleanEntry(d, "sourceITU601", kWhat).value_or(false));
    if (const qb::Value* list = d.find("metadata")) {
        if (!list->array()) {
            iv::log(std::string(kWhat) + ": \"metadata\" is not a list");
        } else {
            // A bad entry is replaced by an empty dictionary instead of being skipped, so the left
            // eye's metadata stays at index 1.
            for (const auto& m : *list->array()) {
                if (!m.isDictionary()) iv::log(std::string(kWhat) + ": a metadata entry is not a dictionary");
                metadata.push_back(m.isDictionary() ? m : qb::Value(qb::Dictionary{}));
            }
        }
    }
    // Both Sorvane values must be set before the loop below, which reads them back from the clip
    // to adjust the metadata. The metadata in turn is adjusted before setMovies takes it.
    if (auto v = iv::booleanEntry(d, kSourceIsSorvane, kWhat)) c.setSourceIsSorvane(*v);
    if (auto v = iv::integerEntry(d, kSourceHasNoMatrix, std::numeric_limits<std::int32_t>::min(), kInt32Max, kWhat))
        c.setSourceHasMatrixDisabled(std::int32_t(*v));
    // Clips of the Sorvane picture mode need its codec metadata to show right.
    if (c.sourceIsSorvane())
        for (auto& m : metadata) SetupSorvaneMetadata(m, c.sourceHasMatrixDisabled());
    // The trim lies within the clip.
    std::int64_t in = iv::integerEntry(d, "inpoint", std::numeric_limits<std::int64_t>::min(),
                                       std::numeric_limits<std::int64_t>::max(), kWhat)
                          .value_or(0);
    // Without a stored out point the trim runs to the last frame.
    std::int64_t out = iv::integerEntry(d, "outpoint", std::numeric_limits<std::int64_t>::min(),
                                        std::numeric_limits<std::int64_t>::max(), kWhat)
                           .value_or(frames);
    in = std::clamp<std::int64_t>(in, 0, frames);
    out = std::clamp<std::int64_t>(out, 0, frames);
    // Both points are already clamped in 64 bits. With 100 frames, 40..-5 was clamped to 40..0 and
    // becomes 40..100; 150..20 was clamped to 100..20 and becomes 0..20.
    if (in > out) {
        if (in < frames) out = frames;
        else in = 0;
    }
    c.setInPoint(std::int32_t(in));
    c.setOutPoint(std::int32_t(out));
    const auto audio =
        iv::integerEntry(d, kAudioTrackCount, 0, std::numeric_limits<std::uint32_t>::max(), kWhat);
    c.setGroup(groupType, sourceType, std::move(paths));
    // Movies, sources and thumbnail stay empty, as each of the two readers fills them in its own
    // way.
    c.setMovies({}, {}, std::nullopt, std::move(metadata), frames, width, height, rate, interlace, duration,
                audio ? std::uint32_t(*audio) : 0u);
    return clip;
}

}  // namespace

// Rebuilds the sources from movies kept in the package. Null comes solely from readStoredFields: a
// clip whose movies cannot be adopted is still returned, with fewer sources or none.
std::unique_ptr<ZQSImportItem> ZQSImportItem::fromDictionary(const qb::Value& d,
                                                             const std::vector<qb::Data>& referenceMovies,
                                                             std::optional<qb::runtime::RgbaImage> thumbnail) {
    auto c = readStoredFields(d);
    if (!c) return nullptr;
    const std::vector<std::string>& paths = c->sourcePaths_;
    const int g = c->groupType_, st = c->sourceType_;
    c->thumbnail_ = std::move(thumbnail);
    // Without stored movies the clip goes back with its fields and thumbnail, but with no source
    // and no plug-in class.
    if (referenceMovies.empty()) return c;

    // Each eye's source adopts its stored movie; a movie that is cut or not of the clip's kind
    // is logged and ends the list, so that no eye gets another eye's movie.
    auto adopt = [&](std::shared_ptr<QBMediaSource> source, std::size_t movie, std::size_t path) {
        // `movie` indexes the stored movies and `path` the clip's paths, which differ for a card
        // pair. A missing index fails quietly and an unreadable movie is logged. Movie and source
        // are appended together, so both lists keep the same order.
        if (movie >= referenceMovies.size() || path >= paths.size()) return false;
        if (!source->setQuickTimeMovie(referenceMovies[movie], paths[path])) {
            iv::log(std::string(kWhat) + ": the stored movie of " + paths[path] + " cannot be read");
            return false;
        }
        c->sourceMovies_.push_back(std::make_shared<const ImportMovie>(ImportMovie{paths[path], referenceMovies[movie]}));
        c->mediaSources_.push_back(std::move(source));
        return true;
    };
    std::string plugin;
    if (g == group::kCanonClip) {
        plugin = kCanonPlugin;
        adopt(std::make_shared<sources::CanonMxfClipSource>(), 0, 0);
    } else if (g == group::kPanasonicPair) {
        plugin = kPanasonicPlugin;
        // As made: the left clip's source (and its movie) first.
        if (paths.size() > 1 && referenceMovies.size() > 1) {
            // Movie 0 goes with path 1, the left eye, and movie 1 with path 0. The source list
            // becomes {left, right}, the order sourceIndexOfEye expects. If the left movie fails,
            // the right one is not tried, as it would land in the left one's place.
            if (adopt(std::make_shared<sources::PanasonicMxfSource>(), 0, 1))
                adopt(std::make_shared<sources::PanasonicMxfSource>(), 1, 0);
        } else {
            adopt(std::make_shared<sources::PanasonicMxfSource>(), 0, 0);
        }
    } else if (g == group::kMono || g == group::kStereoPair) {
        const bool stills = st == kSourceStillSequence;
        plugin = stills ? kJpgPlugin : kMovPlugin;
        auto make = [stills]() -> std::shared_ptr<QBMediaSource> {
            if (stills) return std::make_shared<sources::StillSequenceSource>();
            return std::make_shared<sources::MovieSource>();
        };
        // The second eye is tried after the first has succeeded, since a left source alone at
        // index 0 would be taken for the right eye.
        if (adopt(make(), 0, 0) && referenceMovies.size() > 1) adopt(make(), 1, 1);
    }
    // Group types without a branch above adopt nothing and keep a null plug-in class.
    if (!plugin.empty()) c->transcodeClass_ = activatePlugin(plugin);
    // A thumbnail given by the caller wins. Otherwise frame 0 is read, which has to wait until the
    // sources are in place.
    if (!c->thumbnail_ && !c->mediaSources_.empty()) c->thumbnail_ = c->thumbnailAtFrame(0);
    return c;
}

// Reads the clip from its files instead of from stored movies. Only movie-file clips of the mono,
// stereo pair and ".mov" groups get sources; other kinds return early with their fields and
// thumbnail.
std::unique_ptr<ZQSImportItem> ZQSImportItem::fromDictionary(const qb::Value& d,
                                                             std::optional<qb::runtime::RgbaImage> thumbnail) {
    auto c = readStoredFields(d);
    if (!c) return nullptr;
    const std::vector<std::string>& paths = c->sourcePaths_;
    const int g = c->groupType_, st = c->sourceType_;
    if (const qb::Value* name = d.find("thumbnailpath")) {
        // A name in the package: one component, never a way out of it.
        const std::string* text = name->text();
        if (text && !text->empty() && text->find('/') == std::string::npos && text->find('\0') == std::string::npos &&
            *text != "." && *text != "..")
            c->thumbnailPath_ = *text;
        else
            iv::log(std::string(kWhat) + ": \"thumbnailpath\" is not a file name");
    }
    // May be null when the bundle does not load. The clip is still returned, but the sources made
    // below are then not attached.
    c->transcodeClass_ = activatePlugin(kMovPlugin);
    c->thumbnail_ = std::move(thumbnail);
    if (st != kSourceMovieFile || !(g == group::kMono || g == group::kStereoPair || g == group::kMovFile)) return c;

    const auto metadataReel = reelOf(c->metadata_);
    const sources::MovieSource reader;
    // Paths beyond the second are not opened, as a clip has at most two eyes.
    const std::size_t eyes = std::min<std::size_t>(paths.size(), 2);
    std::vector<std::shared_ptr<sources::MovieSource>> made;
    for (std::size_t i = 0; i < eyes; ++i) {
        // Without a reel in the metadata both eyes use the one read from path 0, so the two halves
        // of a stereo clip carry the same reel.
        const auto reel = metadataReel ? metadataReel : reader.reelNameForPath(paths[0]);
        auto source = std::make_shared<sources::MovieSource>();
        const qb::Value description = reader.mutableDescriptionFor(paths[i], reel);
        // An unreadable file is logged, yet its source is still added to the list, so made[1]
        // remains the left eye. The audio track count is taken from the first path alone.
        if (description.isDictionary()) {
            if (i == 0)
                if (auto n = iv::integerEntry(description, kAudioTrackCount, 0, std::numeric_limits<std::uint32_t>::max(),
                                              "clip description"))
                    c->audioTrackCount_ = std::uint32_t(*n);
            if (auto p = iv::firstPath(description, kSourceFilePath)) source->SetQuickTimeFileName(*p);
        } else {
            iv::log(std::string(kWhat) + ": " + paths[i] + " cannot be read as a movie");
        }
        made.push_back(std::move(source));
    }
    if (c->transcodeClass_ && !made.empty()) {
        c->mediaSources_.push_back(made[0]);
        // The second source needs exactly two stored paths: with three, two sources are made but
        // just the first is attached.
        if (made.size() == 2 && paths.size() == 2) c->mediaSources_.push_back(made[1]);
    }
    return c;
}

// Here the entries are plain Windows paths, not file URLs. `folders` is read and also extended
// with each answer, so passing the same map for further clips spares repeated questions. Null when
// there is no path list, when no file is found or when the clip type has no reader here.
std::unique_ptr<ZQSImportItem> ZQSImportItem::fromDictionaryWithSearchPaths(const qb::Value& d, FolderMap& folders) {
    const qb::Value* list = d.isDictionary() ? d.find("Path") : nullptr;
    if (!list || !list->array()) return nullptr;
    std::vector<std::string> found;
    for (const auto& entry : *list->array()) {
        const std::string* text = entry.text();
        // Entries that do not begin with a backslash are passed over without a question.
        if (!text || text->empty() || text->front() != '\\' || text->find('\0') != std::string::npos) continue;
        const std::string s = fromWindowsPath(*text);
        const std::string folder = folderOf(s), name = lastComponent(s);
        if (name.empty() || name == "." || name == "..") continue;
        // Looks for the same file name in the folder mapped to the old one. It runs once before
        // the user is asked and again after the map has changed.
        auto test = [&]() -> std::optional<std::string> {
            const auto mapped = folders.find(folder);
            if (mapped == folders.end()) return std::nullopt;
            const std::string candidate = mapped->second + "/" + name;
            return isFile(candidate) ? std::optional<std::string>(candidate) : std::nullopt;
        };
        auto hit = test();
        if (!hit) {
            FileChoice choice;
            choice.message = "Where is file " + s + "?";
            choice.prompt = "Relink";
            if (const std::string ext = fs::path(s).extension().string(); ext.size() > 1) choice.extensions = {ext.substr(1)};
            if (auto chosen = chooseFile(choice)) {
                // Just the folder of the answer is kept. If "\\srv\cards\A.mov" is found in
                // /Volumes/X, the map gets "/Volumes/srv/cards" → "/Volumes/X", and B.mov from the
                // same folder is then found there without asking. If the chosen folder holds no
                // file of the wanted name, this path is dropped.
                folders[folder] = folderOf(*chosen);
                hit = test();
            }
        }
        if (hit) found.push_back(*hit);
    }
    if (found.empty()) return nullptr;

    Metadata metadata;
    if (const qb::Value* m = d.find("metadata"); m && m->array())
        for (const auto& e : *m->array()) metadata.push_back(e);
    const int g = int(iv::integerEntry(d, "cliptype", 0, kInt32Max, kWhat).value_or(0));
    const int st = int(iv::integerEntry(d, "sourcetype", 0, 1, kWhat).value_or(0));
    // The group and source type decide which class reads the files. Groups outside this choice,
    // including unknown numbers, end with null.
    std::unique_ptr<QBMediaSource> reader;
    if (g == group::kPanasonicClip || g == group::kPanasonicPair) reader = std::make_unique<sources::PanasonicMxfSource>();
    else if ((g == group::kMono || g == group::kStereoPair) && st == kSourceStillSequence)
        reader = std::make_unique<sources::StillSequenceSource>();
    else if (g == group::kMono || g == group::kStereoPair) reader = std::make_unique<sources::MovieSource>();
    if (!reader) return nullptr;
    std::optional<std::string> reel = reelOf(metadata);
    // The stored reel comes first; otherwise the reader derives one from the first file found, and
    // it is used for both eyes.
    if (!reel) reel = reader->reelNameForPath(found[0]);
    qb::Value right = reader->mutableDescriptionFor(found[0], reel), left;
    // A single card clip takes its first file and ignores further paths; the other types treat a
    // second file as the left eye.
    if (found.size() > 1 && g != group::kPanasonicClip) left = reader->mutableDescriptionFor(found[1], reel);
    // An empty description is turned into null, the form in which fromDescriptions recognises a
    // missing eye. If both end up null, no clip is made.
    if (!right.isDictionary() || right.dictionary()->empty()) right = qb::Value();
    if (!left.isDictionary() || left.dictionary()->empty()) left = qb::Value();
    return fromDescriptions(right, left);
}

// Compares paths alone, in order and without regard to case; type, trim and metadata may differ. A
// different number of paths is no match.
bool ZQSImportItem::matchesDictionary(const qb::Value& d) const {
    const qb::Value* list = d.isDictionary() ? d.find("Path") : nullptr;
    if (!list || !list->array() || list->array()->size() != sourcePaths_.size()) return false;
    for (std::size_t i = 0; i < sourcePaths_.size(); ++i) {
        const auto path = pathOfStoredURL((*list->array())[i]);
        if (!path || !iv::equalNoCase(*path, sourcePaths_[i])) return false;
    }
    return true;
}

// Maps each stored folder through `folders` without asking the user or touching the disk. A folder
// that is not in the map means no match, even if the stored path equals the clip's own.
bool ZQSImportItem::matchesDictionary(const qb::Value& d, const FolderMap& folders) const {
    const qb::Value* list = d.isDictionary() ? d.find("Path") : nullptr;
    if (!list || !list->array() || list->array()->size() != sourcePaths_.size()) return false;
    for (std::size_t i = 0; i < sourcePaths_.size(); ++i) {
        const std::string* text = (*list->array())[i].text();
        if (!text) return false;
        const std::string s = !text->empty() && text->front() == '\\' ? fromWindowsPath(*text) : *text;
        const auto mapped = folders.find(folderOf(s));
        if (mapped == folders.end()) return false;
        if (!iv::equalNoCase(mapped->second + "/" + lastComponent(s), sourcePaths_[i])) return false;
    }
    return true;
}

// The rewritten path serves only as text in the chooser's message; the answer is returned as the
// chooser gives it.
std::optional<std::string> ZQSImportItem::fixPath(const std::string& path) {
    std::string q = path;
    for (char& ch : q)
        if (ch == '\\') ch = '/';
    if (q.size() > 2)
        for (std::size_t i = 0; i < 2; ++i)
            if (q[i] == ':') q[i] = '/';
    FileChoice choice;
    choice.message = "Find " + q;
    choice.prompt = "Relink";
    return chooseFile(choice);
}

// Null entries are passed over, and an empty list counts as not OK.
bool ZQSImportItem::sourcesOK() const {
    for (const auto& s : mediaSources_)
        if (s && !s->sourceSeemsOK()) return false;
    return !mediaSources_.empty();
}

void ZQSImportItem::setReferenceMoviePath(const std::string& name, std::size_t index) {
    if (index < referenceMoviePaths_.size()) {
        referenceMoviePaths_[index] = name;
        return;
    }
    // Reached when the index is at or past the end, so resize cannot cut anything off. It fills
    // the gap with empty names: setting index 1 in an empty list gives {"", name}.
    referenceMoviePaths_.resize(index);
    referenceMoviePaths_.push_back(name);
}

std::string ZQSImportItem::clipdescription() const {
    // A missing path gives an empty name instead of an access past the end, so a clip without
    // paths still gets its size and rate lines.
    auto name = [this](std::size_t i) { return i < sourcePaths_.size() ? lastComponent(sourcePaths_[i]) : std::string(); };
    char size[64], rate[64];
    std::snprintf(size, sizeof size, "%d x %d", width_, height_);
    // Interlaced clips show fields per second: a frame rate of 25 appears as "50.00i fps", a
    // progressive one as "25.00 fps".
    if (interlaceMode_) std::snprintf(rate, sizeof rate, "%2.2fi fps", frameRate_ * 2);
    else std::snprintf(rate, sizeof rate, "%2.2f fps", frameRate_);
    const bool stereo = is3D() && sourcePaths_.size() >= 2;
    // Path 1 is the left eye: listed first, as the thumbnail and the edit room show that eye.
    if (stereo) return name(1) + "\n" + name(0) + "\n\n\n" + size + "\n" + rate;
    return name(0) + "\n\n\n\n" + size + "\n" + rate;
}

}  // namespace qb
