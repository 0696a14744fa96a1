#pragma once
// Whole-file reads and crash-safe replacement of files.

#include "Value.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

namespace qb {

// Reads the whole file. Files larger than maxSize are refused (EFBIG) rather than allocated.
std::optional<Data> readWholeFile(const std::filesystem::path& path, std::error_code& ec,
                                  std::uint64_t maxSize = std::uint64_t{1} << 30);

// Writes to a temporary file beside `path`, syncs it, and renames it over `path`, so that
// readers see either the old file or the whole new one. The folder must exist.
bool writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::error_code& ec);

// Writes all of `bytes` to `fd`, retrying short writes and EINTR.
bool writeAll(int fd, std::span<const std::uint8_t> bytes, std::error_code& ec);

}  // namespace qb
