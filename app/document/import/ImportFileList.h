#pragma once
// The import page's list of chosen or dropped files: folders walked for the camera files they
// hold, the files put in import order, and runs of numbered stills thinned to their first still
// (the still parser finds the rest of a run itself). No Qt here, so the list is tested and
// measured without a window.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::importflow {

// How far below a dropped folder camera files are looked for.
inline constexpr int kFlattenDepth = 6;

// Whether the entries of a chosen list are URLs ("file:" and others) or plain paths.
enum class EntryForm { URLs, Paths };

// Where a file goes in import order. Compared member by member, so the order is a strict weak
// order whatever the names; the last member, the path as written, makes it total.
struct ImportSortKey {
    std::string extension;  // folded
    std::string primary;    // folded: the series (folder + number) of a numbered movie, else the path
    int rank = 0;           // in one series, the camera's own names first
    std::string tie;        // folded: the camera's own names by path, the others by their prefix
    std::string path;

    auto operator<=>(const ImportSortKey&) const = default;
};

ImportSortKey importSortKey(std::string_view path);

// Paths in import order, stills thinned. Only the names are looked at.
std::vector<std::string> importOrder(std::vector<std::string> paths);

// Asked at every entry a folder walk meets, so that a card of many files can be followed and
// stopped: false ends the walk where it is.
using WalkWatch = std::function<bool()>;

// The camera files of the entries as file URLs in import order, stills thinned; nothing for an
// empty list. A folder is walked `kFlattenDepth` levels down (links to folders followed, a link
// loop walked once); a file is kept when its extension is one import reads, whether or not it
// exists; URLs that do not name a local file are dropped. A walk its watch stops answers what it
// found so far.
std::optional<std::vector<std::string>> createFlattenedURLs(const std::vector<std::string>& entries, EntryForm form,
                                                            const WalkWatch& watch = {});

// Card folders of other cameras. The index file of an AVCHD card when the folder is its PRIVATE,
// AVCHD or BDMV folder and the file exists.
std::optional<std::string> avchdIndexFile(const std::string& folder);
// The folder, when it is a Canon card's CONTENTS folder (its subfolders, at least one, all named
// "CLIPS…") or a CLIPS… folder itself.
std::optional<std::string> canonClipsFolder(const std::string& folder);

}  // namespace qb::importflow
