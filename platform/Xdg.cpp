/*
 * Works out the user's folders from environment variables, with fixed fallbacks, most of them
 * under the home folder. Nothing is cached, so each call reads the environment again, and no
 * folder is created or checked for existence.
 */
#include "Xdg.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace qb::platform {
namespace {

std::filesystem::path home()
{
    // An empty HOME counts as unset, and the password database is asked next.
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

// XDG base-directory rule: a relative value is invalid and is ignored.
std::filesystem::path fromEnv(const char* name, const char* fallback)
{
    if (const char* v = std::getenv(name); v && v[0] == '/') return v;
    return home() / fallback;
}

}  // namespace

std::filesystem::path xdgConfigHome() { return fromEnv("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path xdgDataHome() { return fromEnv("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path xdgCacheHome() { return fromEnv("XDG_CACHE_HOME", ".cache"); }

std::vector<std::filesystem::path> xdgDataDirs()
{
    std::vector<std::filesystem::path> dirs;
    if (const char* v = std::getenv("XDG_DATA_DIRS"); v && *v) {
        std::stringstream ss(v);
        std::string item;
        // Empty and relative items are skipped, so "/a::b:/c" gives /a and /c; if none is left,
        // the defaults below apply.
        while (std::getline(ss, item, ':'))
            if (!item.empty() && item[0] == '/') dirs.emplace_back(item);
    }
    if (dirs.empty()) dirs = {"/usr/local/share", "/usr/share"};
    return dirs;
}

std::filesystem::path xdgDesktopDir()
{
    if (const char* v = std::getenv("XDG_DESKTOP_DIR"); v && v[0] == '/') return v;
    // user-dirs.dirs holds shell assignments such as XDG_DESKTOP_DIR="$HOME/Desktop"; only
    // that form and absolute paths are valid there.
    std::ifstream in(xdgConfigHome() / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=\"";
    while (std::getline(in, line)) {
        // The key must start the line, which passes over commented-out entries. The first match
        // decides: if its value is malformed, the search stops and the fallback is used.
        if (line.rfind(key, 0) != 0) continue;
        const auto end = line.find('"', key.size());
        if (end == std::string::npos) break;
        std::string value = line.substr(key.size(), end - key.size());
        // Cutting six characters removes the slash too; with it the rest would be an absolute
        // path, and operator/ would then discard the home folder.
        if (value.rfind("$HOME/", 0) == 0) return home() / value.substr(6);
        if (!value.empty() && value[0] == '/') return value;
        break;
    }
    return home() / "Desktop";
}

}  // namespace qb::platform
