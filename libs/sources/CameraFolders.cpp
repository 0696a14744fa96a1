/*
 * Derives a reel name from a clip's path and recognises camera folder names, by two separate
 * tests: cameraReelName compares in exact case and does not go through isCameraFolderName.
 */
#include "libs/sources/CameraFolders.h"

#include <cctype>
#include <vector>

namespace qb::sources {

std::string upperAscii(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool isCameraFolderName(const std::string& name) {
    if (name.size() <= 3) return false;
    const std::string tail = upperAscii(name.substr(3));
    return tail == "ZORVI" || tail == "M3D_R" || tail == "S3D_L" || tail == "G3D_R" || tail == "G3D_L";
}

std::optional<std::string> cameraReelName(const std::filesystem::path& path) {
    std::vector<std::string> parts;
    for (const auto& c : path) {
        const std::string s = c.string();
        if (!s.empty() && s != "/") parts.push_back(s);
    }
    if (parts.empty()) return std::nullopt;
    if (parts.size() == 1) return parts.back();
    const std::string& parent = parts[parts.size() - 2];
    // The length is tested first because compare throws when its start is past the end.
    const bool camera = parent.size() == 8 && (parent.compare(4, std::string::npos, "3D_L") == 0 ||
                                               parent.compare(4, std::string::npos, "3D_R") == 0 ||
                                               parent.compare(3, std::string::npos, "ZORVI") == 0);
    // /A001/100ZORVI/c1.mov gives A001; 100ZORVI/c1.mov has nothing above the camera folder and
    // gives c1.mov.
    if (camera) return parts.size() == 2 ? parts.back() : parts[parts.size() - 3];
    return parent;
}

}  // namespace qb::sources
