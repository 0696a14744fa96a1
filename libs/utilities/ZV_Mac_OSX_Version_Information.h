#pragma once
// The operating system's version, read once when the object is made: VERSION_ID of the
// os-release file, as text and as major, minor and bug-fix numbers ("12.4.1" gives 12, 4, 1).
// A number is absent when the version has too few parts or its part does not fit an int.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qb {

class ZV_Mac_OSX_Version_Information {
public:
    // "/etc/os-release", or "/usr/lib/os-release" when that cannot be read.
    ZV_Mac_OSX_Version_Information();
    // The first of `files` that can be read is used.
    explicit ZV_Mac_OSX_Version_Information(const std::vector<std::filesystem::path>& files);

    const std::optional<std::string>& fullVersion() const { return fullVersion_; }
    void setFullVersion(std::optional<std::string> v) { fullVersion_ = std::move(v); }
    std::optional<int> majorNumber() const { return majorNumber_; }
    void setMajorNumber(std::optional<int> v) { majorNumber_ = v; }
    std::optional<int> minorNumber() const { return minorNumber_; }
    void setMinorNumber(std::optional<int> v) { minorNumber_ = v; }
    std::optional<int> bugFixNumber() const { return bugFixNumber_; }
    void setBugFixNumber(std::optional<int> v) { bugFixNumber_ = v; }

    // VERSION_ID from the text of an os-release file; nothing when it is absent or empty.
    static std::optional<std::string> versionIdFromOsRelease(const std::string& text);

private:
    std::optional<std::string> fullVersion_;
    std::optional<int> majorNumber_;
    std::optional<int> minorNumber_;
    std::optional<int> bugFixNumber_;
};

}  // namespace qb
