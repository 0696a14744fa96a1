#pragma once
// Whole-file reads and crash-safe replacement of files.

#include "Value.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

namespace qb {

// The error a reader of outside files gives for a name that is not a regular file (a
// folder, a FIFO, a device or a socket on a card or a stranger's disk).
const std::error_category& fileCategory();
enum class FileError { notRegular = 1 };
std::error_code make_error_code(FileError e);

// Opens `path` for reading as every reader of outside files must: without blocking on the
// open (a FIFO has no writer), only when it is a regular file, and only when it holds at most
// `maxSize` bytes (EFBIG otherwise). The descriptor returned blocks again and is closed on
// exec; -1 with `ec` set on refusal. The caller closes it.
int openRegularFile(const std::filesystem::path& path, std::error_code& ec,
                    std::uint64_t maxSize = UINT64_MAX);

// Whether `path` opens as a regular file no larger than `maxSize`: the check made before a
// library that opens by name itself (libavformat, dlopen) is given the name.
bool isReadableRegularFile(const std::filesystem::path& path, std::error_code& ec,
                           std::uint64_t maxSize = UINT64_MAX);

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

template <>
struct std::is_error_code_enum<qb::FileError> : std::true_type {};
