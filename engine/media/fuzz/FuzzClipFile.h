#pragma once
// The engine's readers open files by name, so each fuzz input is written to a file first: the
// first byte chooses the extension (movie, MP4 or AVI), the rest is the file's contents.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzzclip {

inline std::string& folder()
{
    static std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "qb-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return path;
}

// The path written, or empty when the input is empty or could not be written whole.
inline std::string write(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return {};
    static const char* const kNames[] = {"/clip.mov", "/clip.mp4", "/clip.avi"};
    const std::string path = folder() + kNames[data[0] % 3];
    for (const char* name : kNames) std::remove((folder() + name).c_str());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    const bool whole = size == 1 || std::fwrite(data + 1, 1, size - 1, f) == size - 1;
    std::fclose(f);
    return whole ? path : std::string();
}

}  // namespace fuzzclip
