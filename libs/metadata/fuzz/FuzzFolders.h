#pragma once
// For the fuzz targets: points the XDG folders at a fresh temporary folder, so that the
// metadata, look and preference files they make never touch the user's own.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace qbfuzz {

inline std::filesystem::path makeScratchFolders()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qb-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    const std::filesystem::path root = pattern;
    for (const char* name : {"config", "data", "cache"}) std::filesystem::create_directories(root / name);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    return root;
}

inline void writeBytes(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

}  // namespace qbfuzz
