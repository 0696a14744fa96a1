#include "libs/utilities/QBLimitedDirectoryEnumerator.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace qb::utilities {

QBLimitedDirectoryEnumerator::QBLimitedDirectoryEnumerator(const std::filesystem::path& folder, int depthLimit)
    : QBLimitedDirectoryEnumerator(folder, depthLimit, {}) {}

QBLimitedDirectoryEnumerator::QBLimitedDirectoryEnumerator(const std::filesystem::path& folder, int depthLimit,
                                                           std::vector<FolderId> above)
    : pathToDirectory_(folder), depthLimit_(depthLimit) {
    list(std::move(above));
}

QBLimitedDirectoryEnumerator::~QBLimitedDirectoryEnumerator() = default;

void QBLimitedDirectoryEnumerator::resetWithPath(const std::filesystem::path& folder) {
    pathToDirectory_ = folder;
    subDirectory_.reset();
    pathToSubDirectory_.clear();
    list({});
}

void QBLimitedDirectoryEnumerator::list(std::vector<FolderId> above) {
    currentDirectory_.clear();
    dirEnumerator_ = 0;
    way_ = std::move(above);
    struct stat st {};
    if (::stat(pathToDirectory_.c_str(), &st) == 0) way_.emplace_back(st.st_dev, st.st_ino);
    DIR* dir = ::opendir(pathToDirectory_.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        currentDirectory_.emplace_back(e->d_name);
    }
    ::closedir(dir);
}

std::optional<std::string> QBLimitedDirectoryEnumerator::nextObject() {
    for (;;) {
        if (subDirectory_) {
            if (auto path = subDirectory_->nextObject()) return pathToSubDirectory_ + "/" + *path;
            subDirectory_.reset();
        }
        if (dirEnumerator_ >= currentDirectory_.size()) return std::nullopt;
        const std::string& name = currentDirectory_[dirEnumerator_++];
        struct stat st {};
        if (::stat((pathToDirectory_ / name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return name;
        if (depthLimit_ <= 0) continue;
        if (std::find(way_.begin(), way_.end(), FolderId(st.st_dev, st.st_ino)) != way_.end()) continue;
        pathToSubDirectory_ = name;
        subDirectory_.reset(new QBLimitedDirectoryEnumerator(pathToDirectory_ / name, depthLimit_ - 1, way_));
    }
}

}  // namespace qb::utilities
