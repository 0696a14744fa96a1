/*
 * Walks a folder tree lazily, one file per call, with one nested walker for each folder level.
 * Setting a walker on a folder reads all its names at once; nextObject then steps through them,
 * and at a folder it makes a child walker with a limit one lower and drains it before taking the
 * next name. The child is handed the ids of the folders above it, which stop loops, and the
 * resolved top folder, which confines links.
 */
#include "libs/utilities/QBLimitedDirectoryEnumerator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace qb::utilities {

namespace {

// The path with every link resolved; empty when it leads nowhere.
std::string resolved(const std::filesystem::path& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string out(real);
    std::free(real);
    return out;
}

}  // namespace

QBLimitedDirectoryEnumerator::QBLimitedDirectoryEnumerator(const std::filesystem::path& folder, int depthLimit)
    : QBLimitedDirectoryEnumerator(folder, depthLimit, {}, resolved(folder)) {}

QBLimitedDirectoryEnumerator::QBLimitedDirectoryEnumerator(const std::filesystem::path& folder, int depthLimit,
                                                           std::vector<FolderId> above, std::string inside)
    : pathToDirectory_(folder), depthLimit_(depthLimit), inside_(std::move(inside)) {
    list(std::move(above));
}

QBLimitedDirectoryEnumerator::~QBLimitedDirectoryEnumerator() = default;

void QBLimitedDirectoryEnumerator::resetWithPath(const std::filesystem::path& folder) {
    pathToDirectory_ = folder;
    subDirectory_.reset();
    pathToSubDirectory_.clear();
    inside_ = resolved(folder);
    list({});
}

void QBLimitedDirectoryEnumerator::list(std::vector<FolderId> above) {
    currentDirectory_.clear();
    dirEnumerator_ = 0;
    way_ = std::move(above);
    struct stat st {};
    // The folder's own id joins the way before any child is made, so a link back to this very
    // folder is recognised too.
    if (::stat(pathToDirectory_.c_str(), &st) == 0) way_.emplace_back(st.st_dev, st.st_ino);
    DIR* dir = ::opendir(pathToDirectory_.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        currentDirectory_.emplace_back(e->d_name);
    }
    ::closedir(dir);
}

bool QBLimitedDirectoryEnumerator::leadsInside(const std::string& name) const {
    const std::string target = resolved(pathToDirectory_ / name);
    if (target.empty() || inside_.empty()) return false;
    // "/" already ends in the slash that the test below looks for after the prefix, so it needs
    // its own case.
    if (inside_ == "/") return true;
    // The slash keeps out siblings that share the prefix: with inside_ "/card/A", the target
    // "/card/AB/x" has 'B' at index 7. The size test must come first to keep that index in range.
    return target.size() > inside_.size() && target.compare(0, inside_.size(), inside_) == 0 &&
           target[inside_.size()] == '/';
}

std::optional<std::string> QBLimitedDirectoryEnumerator::nextObject() {
    for (;;) {
        if (subDirectory_) {
            // Each level puts its folder's name in front, so "c" from the innermost walker becomes
            // "b/c" and then "a/b/c".
            if (auto path = subDirectory_->nextObject()) return pathToSubDirectory_ + "/" + *path;
            subDirectory_.reset();
        }
        if (dirEnumerator_ >= currentDirectory_.size()) return std::nullopt;
        const std::string& name = currentDirectory_[dirEnumerator_++];
        const std::filesystem::path entry = pathToDirectory_ / name;
        struct stat link {};
        const bool isLink = ::lstat(entry.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
        struct stat st {};
        // A link that leads nowhere is a file that cannot be read; one that leads out of the
        // walk's folder is not the walk's to answer.
        if (::stat(entry.c_str(), &st) != 0) return name;
        if (isLink && !leadsInside(name)) continue;
        if (!S_ISDIR(st.st_mode)) return name;
        if (depthLimit_ <= 0) continue;
        if (std::find(way_.begin(), way_.end(), FolderId(st.st_dev, st.st_ino)) != way_.end()) continue;
        pathToSubDirectory_ = name;
        subDirectory_.reset(new QBLimitedDirectoryEnumerator(entry, depthLimit_ - 1, way_, inside_));
    }
}

}  // namespace qb::utilities
