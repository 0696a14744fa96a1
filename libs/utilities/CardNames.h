#pragma once
// The name tests of camera cards: folder names the maker's cameras write, file name prefixes
// and extensions. Case is folded for ASCII letters only, which is all these names use.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace qb::utilities {

inline char foldCase(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

inline bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldCase(x) == foldCase(y); });
}

inline bool beginsIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && sameIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The extension after the last dot of the file name, without the dot ("MP4"); a hidden
// file's leading dot starts no extension.
inline std::string pathExtension(const std::filesystem::path& path) {
    const std::string e = path.filename().extension().string();
    return e.empty() ? e : e.substr(1);
}

inline bool hasExtension(const std::filesystem::path& path, std::string_view extension) {
    return sameIgnoringCase(pathExtension(path), extension);
}

// Components as a path is split into them: "/" counts as one, so "/a/b.MP4" has three.
inline int pathComponentCount(const std::filesystem::path& path) {
    int n = 0;
    for (const auto& part : path)
        if (!part.empty()) ++n;
    return n;
}

// The first `count` components of the path ("/" the first of an absolute one).
inline std::filesystem::path leadingComponents(const std::filesystem::path& path, int count) {
    std::filesystem::path out;
    for (const auto& part : path) {
        if (count <= 0) break;
        if (part.empty()) continue;
        out /= part;
        --count;
    }
    return out;
}

// A camera folder: 8 characters ending in "3D_L" or "3D_R" from the fifth, or in "ZORVI"
// from the fourth ("100_3D_L", "100ZORVI"). Exact case.
inline bool isCameraFolderName(std::string_view name) {
    return name.size() == 8 &&
           (name.substr(4) == "3D_L" || name.substr(4) == "3D_R" || name.substr(3) == "ZORVI");
}

// A stereo rig's folder: 8 characters ending in "3D_L" or "3D_R" from the fifth, either case.
inline bool isStereoFolderName(std::string_view name) {
    return name.size() == 8 && (sameIgnoringCase(name.substr(4), "3D_L") || sameIgnoringCase(name.substr(4), "3D_R"));
}

}  // namespace qb::utilities
