#include "Xdg.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace qb::platform {
namespace {

std::filesystem::path home()
{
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
        while (std::getline(ss, item, ':'))
            if (!item.empty() && item[0] == '/') dirs.emplace_back(item);
    }
    if (dirs.empty()) dirs = {"/usr/local/share", "/usr/share"};
    return dirs;
}

}  // namespace qb::platform
