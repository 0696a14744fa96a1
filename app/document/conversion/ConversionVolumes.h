#pragma once
// What the export asks of the conversion queue: the volume a folder is on, read by the one
// provider the conversions read their destinations with, since movies are exported to volumes as
// conversions write them.

#include <optional>
#include <string>

namespace qb {
struct VolumeInfo;
}

namespace qb::document {

class ConversionVolumes {
public:
    // The volume that holds `folder`; none when unknown.
    virtual std::optional<qb::VolumeInfo> volumeForFolder(const std::string& folder) const = 0;

protected:
    ~ConversionVolumes() = default;
};

}  // namespace qb::document
