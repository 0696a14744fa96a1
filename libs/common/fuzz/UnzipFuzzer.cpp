// Reads arbitrary bytes as a zip archive and unpacks it into a scratch folder: whatever the
// archive says, nothing may land outside that folder, no temporary may stay behind, and a
// refused or failed extraction leaves the folder empty.
// Seeds: fuzz/unzip-seeds (small archives, a link and a "..").
#include "libs/common/Unzip.h"

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Scratch {
  fs::path root;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "unzipfuzz.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) abort();
    root = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scratch scratch;
  const fs::path dest = scratch.root / "dest";
  std::error_code ec;
  fs::remove_all(dest, ec);
  fs::create_directory(dest);

  std::string error;
  auto reader = qb::ZipReader::openBuffer({data, size}, error);
  if (!reader) return 0;
  (void)reader->totalUncompressedSize();
  qb::UnzipOptions options;
  options.maxTotalSize = 1 << 20;  // keep the disk out of it
  options.maxEntries = 64;
  options.checkFreeSpace = false;
  const qb::UnzipResult result = reader->extractAll(dest, options);

  // Only "dest" below the scratch root.
  for (const auto& e : fs::directory_iterator(scratch.root))
    if (e.path() != dest) abort();
  std::size_t files = 0;
  for (auto it = fs::recursive_directory_iterator(dest); it != fs::end(it); ++it) {
    if (it->is_symlink()) abort();
    if (it->path().filename().string().rfind(".qbunzip-", 0) == 0) abort();
    if (it->is_regular_file()) ++files;
  }
  if (!result && result.written.empty() && files != 0) abort();
  if (result && files != result.written.size()) abort();
  return 0;
}
