#pragma once

// For tests only: zip archives written with libzip, entries given by name, bytes and
// optionally a Unix file type and mode (a link, a device). A name ending in "/" is a folder.

#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qb::test {

struct ZipItem {
  std::string name;
  std::string data;
  mode_t mode = 0;  // 0: none recorded
};

// Writes the archive and returns its bytes; empty when libzip refused.
inline std::string makeZip(const std::filesystem::path& path, const std::vector<ZipItem>& items,
                           zip_int32_t method = ZIP_CM_DEFLATE) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return {};
  for (const ZipItem& it : items) {
    zip_int64_t index;
    if (!it.name.empty() && it.name.back() == '/') {
      index = zip_dir_add(z, it.name.substr(0, it.name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* src = zip_source_buffer(z, it.data.data(), it.data.size(), 0);
      index = zip_file_add(z, it.name.c_str(), src, ZIP_FL_ENC_UTF_8);
      if (index >= 0) zip_set_file_compression(z, index, method, 0);
    }
    if (index < 0) {
      zip_discard(z);
      return {};
    }
    if (it.mode)
      zip_file_set_external_attributes(z, index, 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(it.mode) << 16);
  }
  if (zip_close(z) != 0) return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace qb::test
