/*
 * Turns chosen files and folders into an ordered list of file URLs, and recognises two kinds of
 * card folder. Entries become paths, folders are walked for files with importable extensions, and
 * the result is sorted by key, thinned of stills and converted to URLs. Thinning compares a still
 * with the last one kept, so it relies on the sort having run first. The functions share no state,
 * and a stopped walk still passes what it gathered through the later steps.
 */
#include "app/document/import/ImportFileList.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "libs/utilities/CardNames.h"
#include "libs/utilities/QBLimitedDirectoryEnumerator.h"
#include "libs/utilities/ZV_FileStatus.h"

namespace qb::importflow {

namespace fs = std::filesystem;
using qb::utilities::beginsIgnoringCase;
using qb::utilities::foldCase;
using qb::utilities::sameIgnoringCase;

namespace {

// A numbered camera name: four letters, four digits ("ZORV0001.MP4").
constexpr std::size_t kNumberedName = 9;

std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = foldCase(c);
    return out;
}

// The result is a view into the argument and must not outlive it. A path ending in a slash gives
// an empty name, which is why folder paths are stripped first.
std::string_view fileNameOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A file directly under the root has "/" as its folder, and a bare name has an empty one.
std::string_view folderOf(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string_view extensionOf(std::string_view path) {
    const std::string_view name = fileNameOf(path);
    const auto dot = name.rfind('.');
    // A hidden file's leading dot starts no extension.
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

bool importable(std::string_view path) {
    const std::string_view e = extensionOf(path);
    return sameIgnoringCase(e, "mp4") || sameIgnoringCase(e, "mov") || sameIgnoringCase(e, "jpg");
}

bool cameraName(std::string_view name) {
    return beginsIgnoringCase(name, "ZORV") || beginsIgnoringCase(name, "3D_L") || beginsIgnoringCase(name, "3D_R");
}

// The size test keeps the root folder "/" from becoming empty.
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Every still after the first of a run (same folder, same four-letter prefix) goes.
void thinStills(std::vector<std::string>& paths) {
    // Empty at first, so its name is too short to match and the first still is kept.
    std::string_view remembered;
    std::vector<std::string> kept;
    // Also keeps `remembered` valid: it views a string inside `kept`, and a reallocation would
    // move that string away.
    kept.reserve(paths.size());
    for (auto& path : paths) {
        if (!sameIgnoringCase(extensionOf(path), "jpg")) {
            kept.push_back(std::move(path));
            continue;
        }
        const std::string_view name = fileNameOf(path), before = fileNameOf(remembered);
        // Numbers are not compared, so a gap does not end a run: after ZORV0001.JPG, both
        // ZORV0002.JPG and ZORV0050.JPG in that folder go. A still with a shorter name is kept and
        // ends the run.
        const bool sameRun = sameIgnoringCase(folderOf(path), folderOf(remembered)) && name.size() >= kNumberedName &&
                             before.size() >= kNumberedName && sameIgnoringCase(name.substr(0, 4), before.substr(0, 4));
        if (sameRun) continue;
        kept.push_back(std::move(path));
        // Taken from `kept` because `path` has just been moved from.
        remembered = kept.back();
    }
    paths = std::move(kept);
}

// False when the watch stopped the walk.
bool addFolder(const std::string& folder, std::vector<std::string>& paths, const WalkWatch& watch) {
    qb::utilities::QBLimitedDirectoryEnumerator walk(folder, kFlattenDepth);
    // The walk's entries are relative to the folder, so they need it in front. The root already
    // ends in a slash.
    const std::string prefix = folder == "/" ? folder : folder + "/";
    while (const auto entry = walk.nextObject()) {
        // Asked before the extension is looked at, so entries that are not imported count as well.
        if (watch && !watch()) return false;
        if (importable(*entry)) paths.push_back(prefix + *entry);
    }
    return true;
}

// False means only that the watch stopped the walk. An empty or unsuitable path is passed over
// with true, so the caller goes on to the next entry.
bool addPath(std::string path, std::vector<std::string>& paths, const WalkWatch& watch) {
    if (path.empty()) return true;
    if (watch && !watch()) return false;
    path = withoutTrailingSlash(std::move(path));
    std::error_code ec;
    // With an error code, a missing or unreadable path does not throw. It counts as no folder and
    // is then judged by its extension.
    if (fs::is_directory(path, ec)) return addFolder(path, paths, watch);
    if (importable(path)) paths.push_back(std::move(path));
    return true;
}

}  // namespace

// The order of the camera's first import: extension first; numbered movies by series (their
// folder and number), the camera's own names ahead of another camera's chapters of the same
// number, which follow by prefix; everything else by path. Compared as one key, where the old
// pairwise rules could disagree with themselves and leave the sort's result undefined.
ImportSortKey importSortKey(std::string_view path) {
    ImportSortKey key;
    key.extension = folded(extensionOf(path));
    key.path = std::string(path);
    const std::string_view name = fileNameOf(path);
    // Only the length is tested, not whether digits follow the prefix: "holiday_clip.mp4" is filed
    // under "day_".
    if (key.extension != "mp4" || name.size() < kNumberedName) {
        key.primary = folded(path);
        return key;
    }
    // "/c/ZORV0012.MP4" and "/c/ABCD0012.MP4" both get "/c0012" and so stand together. The first
    // has rank 0 and goes ahead, while the second has rank 1 and the tie "abcd".
    key.primary = folded(folderOf(path));
    key.primary += folded(name.substr(4, 4));
    const bool camera = cameraName(name);
    key.rank = camera ? 0 : 1;
    key.tie = camera ? folded(path) : folded(name.substr(0, 4));
    return key;
}

std::vector<std::string> importOrder(std::vector<std::string> paths) {
    std::vector<std::pair<ImportSortKey, std::size_t>> keys;
    keys.reserve(paths.size());
    // Each key is built once and carries its path's index, so the sort leaves the paths alone and
    // they can be moved out afterwards.
    for (std::size_t i = 0; i < paths.size(); ++i) keys.emplace_back(importSortKey(paths[i]), i);
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> sorted;
    sorted.reserve(paths.size());
    for (const auto& k : keys) sorted.push_back(std::move(paths[k.second]));
    thinStills(sorted);
    return sorted;
}

std::optional<std::vector<std::string>> createFlattenedURLs(const std::vector<std::string>& entries, EntryForm form,
                                                            const WalkWatch& watch) {
    if (entries.empty()) return std::nullopt;
    std::vector<std::string> paths;
    for (const auto& entry : entries) {
        bool going = true;
        if (form == EntryForm::Paths) {
            going = addPath(entry, paths, watch);
        } else if (auto path = qb::ZV_FileStatus::pathOfFileURL(entry)) {
            going = addPath(std::move(*path), paths, watch);
        }
        // Leaves the remaining entries unread, but what was found so far is still sorted and
        // returned.
        if (!going) break;
    }
    std::vector<std::string> urls;
    urls.reserve(paths.size());
    for (const auto& path : importOrder(std::move(paths)))
        if (auto url = qb::ZV_FileStatus::fileURLOfPath(path)) urls.push_back(std::move(*url));
    return urls;
}

// The folder's name tells how deep it lies in the card, and the rest of the way to the index is
// added: "/card/AVCHD" leads to "/card/AVCHD/BDMV/INDEX.COM".
std::optional<std::string> avchdIndexFile(const std::string& folder) {
    const std::string clean = withoutTrailingSlash(folder);
    const std::string_view name = fileNameOf(clean);
    std::string candidate;
    if (sameIgnoringCase(name, "PRIVATE")) candidate = clean + "/AVCHD/BDMV/INDEX.COM";
    else if (sameIgnoringCase(name, "AVCHD")) candidate = clean + "/BDMV/INDEX.COM";
    else if (sameIgnoringCase(name, "BDMV")) candidate = clean + "/INDEX.COM";
    else return std::nullopt;
    std::error_code ec;
    if (!fs::exists(candidate, ec)) return std::nullopt;
    return candidate;
}

std::optional<std::string> canonClipsFolder(const std::string& folder) {
    const std::string clean = withoutTrailingSlash(folder);
    const std::string_view name = fileNameOf(clean);
    if (sameIgnoringCase(name, "CONTENTS")) {
        bool any = false;
        std::error_code ec;
        // The error code forms keep an unreadable folder from throwing. An error ends the loop,
        // and the subfolders seen until then decide.
        for (fs::directory_iterator it(clean, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code dirError;
            // Plain files beside the clip folders do not count either way.
            if (!it->is_directory(dirError)) continue;
            if (!beginsIgnoringCase(it->path().filename().string(), "CLIPS")) return std::nullopt;
            any = true;
        }
        // A CONTENTS folder without subfolders is not taken for a card.
        return any ? std::optional<std::string>(clean) : std::nullopt;
    }
    // Judged by name alone, without reading the disk.
    if (beginsIgnoringCase(name, "CLIPS")) return clean;
    return std::nullopt;
}

}  // namespace qb::importflow
