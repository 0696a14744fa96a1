/*
 * Setting a version as text also packs it with versionStringToUInt, so text and number change
 * together and outOfDate() compares plain integers.
 */
#include "ComponentVersionInfo.h"

#include "libs/common/VersionString.h"

#include <algorithm>
#include <cstdio>

namespace qb::agent {

ComponentVersionInfo::ComponentVersionInfo(std::string componentName, std::string installedVersion)
    : componentName_(std::move(componentName))
{
    // Built from the copy already in the member, since the parameter has been moved from by now.
    xmlName_ = componentName_;
    std::replace(xmlName_.begin(), xmlName_.end(), ' ', '_');
    setInstalledVersion(std::move(installedVersion));
}

void ComponentVersionInfo::setInstalledVersion(std::string version)
{
    installedVersion_ = std::move(version);
    installedVersionNumber_ = versionStringToUInt(installedVersion_);
}

void ComponentVersionInfo::setAvailableVersion(std::string version)
{
    // Packed before the move, which may leave `version` empty.
    availableVersionNumber_ = versionStringToUInt(version);
    availableVersion_ = std::move(version);
}

std::string ComponentVersionInfo::description() const
{
    // Eight hex digits and the closing zero: a 32-bit number such as 0x01020000 fills it exactly
    // as "01020000".
    char numbers[2][9];
    std::snprintf(numbers[0], sizeof numbers[0], "%08x", installedVersionNumber_);
    std::snprintf(numbers[1], sizeof numbers[1], "%08x", availableVersionNumber_);
    return "{\n\t     Name:\t" + componentName_ + "\n\t  XMLName:\t" + xmlName_ + "\n\t   InsVer:\t" +
           installedVersion_ + "\t" + numbers[0] + "\n\t AvailVer:\t" + availableVersion() + "\t" + numbers[1] +
           "\n}";
}

}  // namespace qb::agent
