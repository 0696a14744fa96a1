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

// Writes to a temporary file beside `path`, syncs it, renames it over `path` and syncs the
// folder, so that readers see either the old file or the whole new one, after a crash or a
// power failure too. The folder must exist. Temporaries that killed writes of `path` left
// ("name.qbsave-" and six letters or digits) are removed first. A false return after the
// rename (the folder could not be synced) leaves the new bytes in place, not yet durable.
bool writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::error_code& ec);

// Writes all of `bytes` to `fd`, retrying short writes and EINTR.
bool writeAll(int fd, std::span<const std::uint8_t> bytes, std::error_code& ec);

}  // namespace qb
