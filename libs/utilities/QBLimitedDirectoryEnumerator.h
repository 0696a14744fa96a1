#pragma once
// A folder walk that descends at most a given number of folder levels. It answers the files
// below its folder as paths relative to it ("sub/name"), never the folders themselves, in the
// order the file system lists each folder; hidden entries are included. A listing that cannot
// be read counts as an empty folder. A link is followed only while it leads to a place inside
// the walk's own folder, and not to a folder already on the way down: nothing outside the folder
// is answered (a card's link to "/" reaches no other program's files), and a link loop answers
// each file once. A link that leads nowhere is answered as a file, for the reader to refuse.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace qb::utilities {

class QBLimitedDirectoryEnumerator {
public:
    // `depthLimit`: how many folder levels below `folder` the walk may descend; 0 (or less)
    // answers only the folder's own files.
    QBLimitedDirectoryEnumerator(const std::filesystem::path& folder, int depthLimit);
    ~QBLimitedDirectoryEnumerator();
    QBLimitedDirectoryEnumerator(const QBLimitedDirectoryEnumerator&) = delete;
    QBLimitedDirectoryEnumerator& operator=(const QBLimitedDirectoryEnumerator&) = delete;

    // The next file's path relative to the folder; nothing once the walk is over.
    std::optional<std::string> nextObject();
    // Starts over on another folder with the same limit.
    void resetWithPath(const std::filesystem::path& folder);

    int depthLimit() const { return depthLimit_; }

private:
    using FolderId = std::pair<dev_t, ino_t>;
    QBLimitedDirectoryEnumerator(const std::filesystem::path& folder, int depthLimit, std::vector<FolderId> above,
                                 std::string inside);
    void list(std::vector<FolderId> above);
    // Whether the link `name` of this folder leads to a place inside the walk's own folder.
    bool leadsInside(const std::string& name) const;

    std::vector<std::string> currentDirectory_;
    std::size_t dirEnumerator_ = 0;  // the next name of currentDirectory_
    std::unique_ptr<QBLimitedDirectoryEnumerator> subDirectory_;
    std::filesystem::path pathToDirectory_;
    std::string pathToSubDirectory_;
    int depthLimit_;
    std::vector<FolderId> way_;  // this folder and every folder above it in the walk
    std::string inside_;         // the walk's own folder, as the file system resolves it
};

}  // namespace qb::utilities
