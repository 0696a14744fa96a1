#pragma once
// The volumes movies are written to, converted or exported: their size, their free space, the
// largest file they take and whether they are the start-up volume. Read through an interface so
// that the room checks can be tried on made-up volumes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qb {

struct VolumeInfo {
    std::string mountPoint;  // tells volumes apart
    std::string name;        // as alerts show it
    // Unset when the volume does not report the value.
    std::optional<std::uint64_t> availableCapacity;
    std::optional<std::uint64_t> totalCapacity;
    std::optional<std::uint64_t> maximumFileSize;
    bool startupVolume = false;  // on the file system mounted at "/"
};

class VolumeProvider {
public:
    virtual ~VolumeProvider() = default;
    // The volume that holds `folder` (a folder not made yet: its nearest existing parent);
    // nothing, with `error` set, when it cannot be read.
    virtual std::optional<VolumeInfo> volumeForFolder(const std::string& folder, std::string* error) const = 0;
};

// statvfs, statfs and the mount table of this process.
class SystemVolumeProvider final : public VolumeProvider {
public:
    explicit SystemVolumeProvider(std::filesystem::path mountTable = "/proc/self/mountinfo");
    std::optional<VolumeInfo> volumeForFolder(const std::string& folder, std::string* error) const override;

private:
    std::filesystem::path mountTable_;
};

// The mount point in a mountinfo text under which `path` (absolute, canonical) lies: the
// longest, the later line of two equal ones (it is mounted over the first). Empty when none.
std::string mountPointFor(const std::string& mountInfo, const std::string& path);

// The largest file a kind of file system (statfs's f_type) holds; unset for the kinds whose
// limit no movie reaches.
std::optional<std::uint64_t> largestFileOn(std::int64_t fileSystemType);

// What the movie writer keeps free on the volume, so that the queue starts nothing the writer
// would stop for want of room.
std::int64_t spaceKeptFree(const VolumeInfo& volume);
// Available capacity less that reserve, below 0 on a nearly full volume; unset when the volume
// does not report its available capacity.
std::optional<std::int64_t> usableRoom(const VolumeInfo& volume);

}  // namespace qb
