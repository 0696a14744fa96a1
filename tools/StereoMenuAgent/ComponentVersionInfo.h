#pragma once
// One of the codec maker's components as the version window shows it: its installed version,
// the version the maker offers, and both packed for comparing.

#include <cstdint>
#include <optional>
#include <string>

namespace qb::agent {

class ComponentVersionInfo {
public:
    ComponentVersionInfo() = default;
    // The XML name is the display name with each " " made "_".
    ComponentVersionInfo(std::string componentName, std::string installedVersion);

    void setInstalledVersion(std::string version);
    void setAvailableVersion(std::string version);
    const std::string& installedVersion() const { return installedVersion_; }
    // "" while no version is known.
    std::string availableVersion() const { return availableVersion_.value_or(""); }
    std::uint32_t installedVersionNumber() const { return installedVersionNumber_; }
    std::uint32_t availableVersionNumber() const { return availableVersionNumber_; }
    void setInstalledVersionNumber(std::uint32_t n) { installedVersionNumber_ = n; }
    void setAvailableVersionNumber(std::uint32_t n) { availableVersionNumber_ = n; }
    const std::string& componentName() const { return componentName_; }
    const std::string& xmlName() const { return xmlName_; }
    bool outOfDate() const { return installedVersionNumber_ < availableVersionNumber_; }

    std::string description() const;

private:
    std::uint32_t installedVersionNumber_ = 0;
    std::uint32_t availableVersionNumber_ = 0;
    std::string installedVersion_;
    std::optional<std::string> availableVersion_;
    std::string componentName_;
    std::string xmlName_;
};

}  // namespace qb::agent
