#pragma once
// The maker's camera folder names and the reel name a clip's path gives; every source that
// reads camera cards answers these the same way.

#include <filesystem>
#include <optional>
#include <string>

namespace qb::sources {

// A folder whose name from its fourth character on is "ZORVI", "M3D_R", "S3D_L", "G3D_R" or
// "G3D_L", in any case (100ZORVI and the stereo rig's folders).
bool isCameraFolderName(const std::string& name);

// One component: itself; otherwise the file's folder, or the folder above a camera folder
// (8 characters with "3D_L" or "3D_R" from index 4, or "ZORVI" from index 3, exact case).
std::optional<std::string> cameraReelName(const std::filesystem::path& path);

// `s` in upper case (ASCII).
std::string upperAscii(std::string s);

}  // namespace qb::sources
