/*
 * Answers questions about paths and "file:" URLs by asking the file system afresh, with no state
 * held in the object. URLs are first turned into paths by pathOfFileURL, and paths have their
 * tilde expanded before they reach a system call. The existence test takes the expanded path as
 * written, while the folder, size and count questions also fold "." and ".." in the text. The
 * resolve methods report failure through an error code, which one helper both sets and prints to
 * stderr.
 */
#include "ZV_FileStatus.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace qb {
namespace {

// An empty user means the caller's own home: a non-empty HOME wins, and only without it is the
// password database asked, by real user id. A named user never consults HOME.
std::optional<std::string> homeOf(const std::string& user)
{
    if (user.empty()) {
        if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system names no limit, so a fixed size stands in.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    const int rc = user.empty() ? ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)
                                : ::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
    // An unknown user is not an error to these calls: they can return 0 and leave found null, so
    // both are tested.
    if (rc != 0 || !found || !found->pw_dir || !*found->pw_dir) return std::nullopt;
    // The entry's strings live in buffer, so the folder must be copied out before buffer goes
    // away.
    return std::string(found->pw_dir);
}

// Tilde expanded, then "." and ".." folded and a trailing slash dropped.
std::optional<std::string> standardised(std::string_view path)
{
    auto expanded = ZV_FileStatus::expandTilde(path);
    if (!expanded) return std::nullopt;
    // This folds text without looking at the disk: "/a/link/.." becomes "/a" even where link leads
    // to another place.
    std::string s = fs::path(*expanded).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool statPath(const std::optional<std::string>& path, struct stat& st)
{
    return path && ::stat(path->c_str(), &st) == 0;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only s is folded, so the prefix must be given in lower case.
bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

std::optional<std::string> failResolve(std::error_code& ec, int error)
{
    ec = std::error_code(error, std::generic_category());
    std::fprintf(stderr, "ZV_FileStatus, resolvedFilePathError: %s\n", ec.message().c_str());
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ZV_FileStatus::expandTilde(std::string_view path)
{
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    if (path.front() != '~') return std::string(path);
    const std::size_t slash = path.find('/');
    // For "~bob/x" the slash is at 4, which gives the 3 characters "bob"; "~/x" gives an empty
    // user, the caller.
    const std::string user(path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
    auto home = homeOf(user);
    if (!home) return std::nullopt;
    if (slash == std::string_view::npos) return home;
    return *home + std::string(path.substr(slash));
}

std::optional<std::string> ZV_FileStatus::pathOfFileURL(std::string_view url)
{
    if (!startsWithNoCase(url, "file:")) return std::nullopt;
    std::string_view rest = url.substr(5);
    // The query and fragment are cut before decoding, so an escaped "%3F" or "%23" stays part of
    // the path.
    if (const std::size_t end = rest.find_first_of("?#"); end != std::string_view::npos) rest = rest.substr(0, end);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        // The length test turns the prefix test into a whole match, so "localhost.example" is
        // refused.
        if (!host.empty() && !(host.size() == 9 && startsWithNoCase(host, "localhost"))) return std::nullopt;
        if (slash == std::string_view::npos) return std::nullopt;
        rest = rest.substr(slash);
    }
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        if (i + 2 >= rest.size()) return std::nullopt;
        const int hi = hexDigit(rest[i + 1]), lo = hexDigit(rest[i + 2]);
        // An escaped NUL is refused because it would end the path early in the C calls that take
        // it later.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
        // "%20" gives 2 * 16 + 0 = 32, a space.
        path += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    if (path.empty() || path.front() != '/') return std::nullopt;
    return path;
}

std::optional<std::string> ZV_FileStatus::fileURLOfPath(std::string_view path)
{
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        // isalnum depends on the locale; the 0x80 bound keeps bytes of multi-byte letters escaped,
        // so the UTF-8 bytes C3 A9 become "%C3%A9".
        if (std::isalnum(u) && u < 0x80) {
            url += c;
        } else if (c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            url += c;
        } else {
            url += '%';
            url += kHex[u >> 4];
            url += kHex[u & 15];
        }
    }
    return url;
}

bool ZV_FileStatus::fileExists(std::string_view path) const
{
    struct stat st {};
    return statPath(expandTilde(path), st);
}

bool ZV_FileStatus::folderExists(std::string_view path) const
{
    struct stat st {};
    return statPath(standardised(path), st) && S_ISDIR(st.st_mode);
}

bool ZV_FileStatus::urlPathExists(std::string_view url) const
{
    const auto path = pathOfFileURL(url);
    return path && fileExists(*path);
}

std::int64_t ZV_FileStatus::fileSize(std::string_view path) const
{
    struct stat st {};
    // Both forms of the path must exist: "/a/missing/.." fails as written and gives 0, though it
    // folds to "/a".
    if (!fileExists(path) || !statPath(standardised(path), st)) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t ZV_FileStatus::fileCountInFolder(std::string_view path) const
{
    if (!folderExists(path)) return 0;
    const auto folder = standardised(path);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder->c_str()), ::closedir);
    if (!dir) return 0;
    std::int64_t count = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") ++count;
    }
    return count;
}

bool ZV_FileStatus::isFileAlias(std::string_view) const
{
    return false;
}

bool ZV_FileStatus::isURLAlias(std::string_view) const
{
    return false;
}

std::optional<std::string> ZV_FileStatus::resolveFilePath(std::string_view path, std::error_code& ec) const
{
    ec.clear();
    const auto expanded = expandTilde(path);
    if (!expanded) return failResolve(ec, path.empty() ? EINVAL : ENOENT);
    fs::path absolute = *expanded;
    if (absolute.is_relative()) {
        std::error_code cwdError;
        absolute = fs::current_path(cwdError) / absolute;
        if (cwdError) return failResolve(ec, cwdError.value());
    }
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(absolute.c_str(), nullptr), &std::free);
    if (real) return std::string(real.get());
    // Only a missing part leads on to the walk below; other causes, such as a link loop or a
    // folder that may not be searched, end here.
    if (const int error = errno; error != ENOENT) return failResolve(ec, error);

    // Something on the way does not exist: resolve the part that does, keep the rest as written,
    // but a link that leads nowhere is an error.
    fs::path resolved = "/";
    // The first component is the root, which resolved already holds, so the walk starts at the
    // second.
    for (auto it = std::next(absolute.begin()); it != absolute.end(); ++it) {
        const fs::path& part = *it;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Links before this point are already resolved, so ".." climbs from a link's target,
            // not from the folder holding the link. At "/" it stays there.
            resolved = resolved.parent_path();
            continue;
        }
        const fs::path candidate = resolved / part;
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) != 0) {
            if (errno != ENOENT) return failResolve(ec, errno);
            fs::path missing = candidate;
            // From the first missing part on there is nothing to resolve, so the rest is joined
            // and folded as text: with "new" missing, "/a/new/../b" gives "/a/b".
            for (auto rest = std::next(it); rest != absolute.end(); ++rest) missing /= *rest;
            return missing.lexically_normal().string();
        }
        if (S_ISLNK(st.st_mode)) {
            std::unique_ptr<char, decltype(&std::free)> target(::realpath(candidate.c_str(), nullptr), &std::free);
            if (!target) return failResolve(ec, errno);
            resolved = target.get();
        } else {
            resolved = candidate;
        }
    }
    return resolved.string();
}

std::optional<std::string> ZV_FileStatus::resolveURLPath(std::string_view url, std::error_code& ec) const
{
    const auto path = pathOfFileURL(url);
    if (!path) {
        ec.clear();
        return failResolve(ec, EINVAL);
    }
    return resolveFilePath(*path, ec);
}

}  // namespace qb
