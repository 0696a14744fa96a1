#pragma once
// The XDG base folders: where preferences, data and caches live.

#include <filesystem>
#include <vector>

namespace qb::platform {

std::filesystem::path xdgConfigHome();  // $XDG_CONFIG_HOME, else ~/.config
std::filesystem::path xdgDataHome();    // $XDG_DATA_HOME, else ~/.local/share
std::filesystem::path xdgCacheHome();   // $XDG_CACHE_HOME, else ~/.cache
// $XDG_DATA_DIRS, else /usr/local/share and /usr/share: folders that are only searched.
std::vector<std::filesystem::path> xdgDataDirs();
// The user's desktop: $XDG_DESKTOP_DIR, else the XDG_DESKTOP_DIR line of user-dirs.dirs in
// the config folder, else ~/Desktop.
std::filesystem::path xdgDesktopDir();

}  // namespace qb::platform
