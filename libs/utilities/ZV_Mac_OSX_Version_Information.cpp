/*
 * Finds the system's version in the first os-release file that can be read and splits it into
 * numbers. The constructor does all the work once: readSmallFile fetches the text,
 * versionIdFromOsRelease takes the version id out of it, and leadingNumber turns the dotted parts
 * into integers. Without a version id the constructor returns before it assigns any number.
 */
#include "ZV_Mac_OSX_Version_Information.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace qb {
namespace {

// os-release files are a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxFileSize = 64 * 1024;

// The whole of a regular file; nothing for a missing, unreadable, special or oversized one
// (a FIFO put in its place must not block us).
std::optional<std::string> readSmallFile(const std::filesystem::path& path)
{
    // O_NONBLOCK lets the open return on a FIFO that has no writer. The type is then checked on
    // the open descriptor, so the file tested is the file read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kMaxFileSize) {
        // The one extra byte reveals a file that grew after fstat: 65537 bytes read exceed the
        // limit of 65536, and no text is answered.
        std::string buffer(kMaxFileSize + 1, '\0');
        std::size_t used = 0;
        bool ok = true;
        while (used < buffer.size()) {
            const ssize_t n = ::read(fd, buffer.data() + used, buffer.size() - used);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            used += static_cast<std::size_t>(n);
        }
        if (ok && used <= kMaxFileSize) text = buffer.substr(0, used);
    }
    ::close(fd);
    return text;
}

// A shell-style value: quoted with " or ', backslash escapes inside double quotes.
std::string unquote(std::string_view value)
{
    // The size test keeps a lone quote from serving as both the opening and the closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        const char quote = value.front();
        value = value.substr(1, value.size() - 2);
        if (quote == '\'') return std::string(value);
        std::string out;
        for (std::size_t i = 0; i < value.size(); ++i) {
            // The backslash is dropped and the next character kept, whatever it is; a backslash at
            // the very end stays.
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            out += value[i];
        }
        return out;
    }
    return std::string(value);
}

// The integer of a part's leading digits: 0 without any, nothing when they overflow an int.
std::optional<int> leadingNumber(std::string_view part)
{
    long long n = 0;
    for (const char c : part) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        // Testing after each digit keeps n far below the range of long long, however long the part
        // is.
        if (n > INT_MAX) return std::nullopt;
    }
    return static_cast<int>(n);
}

}  // namespace

ZV_Mac_OSX_Version_Information::ZV_Mac_OSX_Version_Information()
    : ZV_Mac_OSX_Version_Information({"/etc/os-release", "/usr/lib/os-release"})
{
}

ZV_Mac_OSX_Version_Information::ZV_Mac_OSX_Version_Information(const std::vector<std::filesystem::path>& files)
{
    for (const auto& file : files) {
        const auto text = readSmallFile(file);
        if (!text) continue;
        fullVersion_ = versionIdFromOsRelease(*text);
        // The first readable file ends the search, even when it holds no version id.
        break;
    }
    if (!fullVersion_) return;

    std::vector<std::string_view> parts;
    std::string_view rest = *fullVersion_;
    for (std::size_t dot; (dot = rest.find('.')) != std::string_view::npos; rest.remove_prefix(dot + 1))
        parts.push_back(rest.substr(0, dot));
    parts.push_back(rest);
    // "22.04" gives 22 and 4 and no bug-fix number; an id without a dot, such as "12", sets no
    // number at all.
    if (parts.size() > 1) {
        majorNumber_ = leadingNumber(parts[0]);
        minorNumber_ = leadingNumber(parts[1]);
    }
    if (parts.size() > 2) bugFixNumber_ = leadingNumber(parts[2]);
}

std::optional<std::string> ZV_Mac_OSX_Version_Information::versionIdFromOsRelease(const std::string& text)
{
    std::optional<std::string> version;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // Trailing blanks and a carriage return must go first, because unquote expects the closing
        // quote to be the last character.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        constexpr std::string_view key = "VERSION_ID=";
        if (line.starts_with(key)) version = unquote(line.substr(key.size()));  // the last one wins
    }
    if (version && version->empty()) version.reset();
    return version;
}

}  // namespace qb
