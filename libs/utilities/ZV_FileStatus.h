#pragma once
// Small questions about files and folders, by path or by "file:" URL: does it exist, is it a
// folder, how large is it, how many entries does a folder hold, where does it lead. A leading
// "~" or "~user" stands for a home folder. Linux has no alias files and no file-reference URLs:
// an alias is never found, and a URL is answered for its path. Nothing is kept between calls.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace qb {

class ZV_FileStatus {
public:
    // Anything (file, folder, a link's target) at the path. NO for an empty path.
    bool fileExists(std::string_view path) const;
    // A folder, or a link to one, at the path.
    bool folderExists(std::string_view path) const;
    // Whether the path of a "file:" URL exists; NO for other URLs, a URL without a path, or a
    // malformed one.
    bool urlPathExists(std::string_view url) const;
    // The size of what is at the path (a link's target); 0 when nothing is there.
    std::int64_t fileSize(std::string_view path) const;
    // Entries directly in the folder, hidden ones included; 0 when it is not a readable folder.
    std::int64_t fileCountInFolder(std::string_view path) const;
    // Always NO here: there are no alias files.
    bool isFileAlias(std::string_view path) const;
    bool isURLAlias(std::string_view url) const;
    // The absolute path with every symbolic link resolved; a part that does not exist yet is
    // kept as written. A dangling or looping link, an empty path or an unreadable folder on the
    // way answers nothing with the cause in `ec`.
    std::optional<std::string> resolveFilePath(std::string_view path, std::error_code& ec) const;
    std::optional<std::string> resolveURLPath(std::string_view url, std::error_code& ec) const;

    // The path named by a "file:" URL (local host only), percent escapes decoded.
    static std::optional<std::string> pathOfFileURL(std::string_view url);
    // The inverse: "file://" and the path with every byte but letters, digits, "-._~/"
    // percent-escaped. Nothing for a path that is not absolute or holds a NUL byte.
    static std::optional<std::string> fileURLOfPath(std::string_view path);
    // "~" and "~user" expanded; nothing for an empty path, an unknown user or a NUL byte.
    static std::optional<std::string> expandTilde(std::string_view path);
};

}  // namespace qb
