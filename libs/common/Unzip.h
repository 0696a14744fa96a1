#pragma once
// Unpacking zip archives that come from the network (firmware, templates) without trusting
// them: entry names are checked before anything is written (no absolute names, "..", links,
// duplicates), sizes are capped and held to what the archive declares, every entry is
// written to a temporary name inside its folder and renamed only once all entries are whole
// and synced. A failure or a cancel removes the temporaries and leaves no final name touched.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace qb {

struct UnzipOptions {
  // Only files at the top of the destination; an entry with a folder in its name is refused.
  bool plainNamesOnly = false;
  std::uint64_t maxEntrySize = std::uint64_t{1} << 32;
  std::uint64_t maxTotalSize = std::uint64_t{1} << 34;
  std::uint64_t maxEntries = 10000;
  // Refuse up front when the destination's file system has less room than the archive needs.
  bool checkFreeSpace = true;
};

struct UnzipResult {
  enum Status {
    Ok,
    Cancelled,
    Refused,  // the archive is malformed or hostile
    Failed,   // writing failed; `ec` holds the system's cause (ENOSPC, EROFS, EIO...)
  };
  Status status = Ok;
  std::error_code ec;
  std::string message;
  std::vector<std::string> written;  // final names, relative to the destination, in order

  explicit operator bool() const { return status == Ok; }
};

class ZipReader {
 public:
  // Fraction done from 0 to 1; returning false cancels.
  using Progress = std::function<bool(double)>;

  // None, with the reason in `error`, when the file is not a readable zip archive.
  static std::unique_ptr<ZipReader> open(const std::filesystem::path& archive,
                                         std::string& error);
  // The bytes must outlive the reader.
  static std::unique_ptr<ZipReader> openBuffer(std::span<const std::uint8_t> bytes,
                                               std::string& error);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // The sizes the entries declare, added; saturates rather than wrapping.
  std::uint64_t totalUncompressedSize() const;
  std::uint64_t entryCount() const;

  // Extracts every entry below the folder open as `folderFd`, replacing existing files of
  // the same names. Links inside the destination are never followed.
  UnzipResult extractAll(int folderFd, const UnzipOptions& options,
                         const Progress& progress = {});
  UnzipResult extractAll(const std::filesystem::path& folder, const UnzipOptions& options,
                         const Progress& progress = {});

 private:
  struct Impl;
  explicit ZipReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The name checks alone: a relative name of non-empty components, none "." or "..", no
// backslash or control character. A trailing "/" marks a folder and is allowed.
bool isSafeArchiveName(std::string_view name, bool plainNamesOnly);

}  // namespace qb
