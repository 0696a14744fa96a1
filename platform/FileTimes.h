#pragma once
// When a file came to be, as the studio sorts and dates clips by it.

#include <ctime>
#include <filesystem>
#include <optional>

namespace qb::platform {

// The earlier of the file's birth time (where the file system keeps one) and its last
// change of contents: a copied clip is born at copy time but keeps its recorded
// modification time, which is the nearer answer to "when was this shot". Nothing when the
// file can't be read.
std::optional<std::timespec> fileCreationTime(const std::filesystem::path& path);

}  // namespace qb::platform
