/*
 * Finds the volume behind a folder and works out how much may be written there. volumeForFolder
 * climbs to the nearest path that can be read, resolves it, then asks the system for the sizes and
 * the kind of file system, and the mount table for the mount point. spaceKeptFree and usableRoom
 * take only the resulting VolumeInfo, so one filled in by hand works as well. Sizes that would
 * overflow are held at the type's maximum instead of wrapping.
 */
#include "app/document/Volumes.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>
#include <vector>

#include "libs/transcode/CapturePQTWrite.h"

namespace qb {

namespace {

// mountinfo escapes space, tab, newline and backslash as three octal digits.
std::string unescapeMountField(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // "/media/My\040Disk" becomes "/media/My Disk"; a backslash without three octal digits
        // after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out.push_back(char(std::stoi(digits, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

bool liesUnder(const std::string& path, const std::string& mountPoint) {
    // The root needs its own case: the boundary test below would look for a slash at index 1,
    // where "/home" has an "h".
    if (mountPoint == "/") return !path.empty() && path.front() == '/';
    // The character after the prefix must be a slash, or "/mnt/ab" would count as lying under
    // "/mnt/a".
    return path.size() >= mountPoint.size() && path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

std::uint64_t clampedProduct(std::uint64_t count, std::uint64_t size) {
    // Tested by division beforehand, since a wrapped product could pass for a small, valid size.
    if (size != 0 && count > std::numeric_limits<std::uint64_t>::max() / size) return std::numeric_limits<std::uint64_t>::max();
    return count * size;
}

std::int64_t clampedSigned(std::uint64_t v) {
    return v > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? std::numeric_limits<std::int64_t>::max()
                                                                        : std::int64_t(v);
}

}  // namespace

std::string mountPointFor(const std::string& mountInfo, const std::string& path) {
    std::istringstream lines(mountInfo);
    std::string line, best;
    while (std::getline(lines, line)) {
        // id parent major:minor root mount-point ...
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
        // Unescaped only after the split: a decoded space would have cut the mount point in two.
        mountPoint = unescapeMountField(mountPoint);
        if (mountPoint.empty() || mountPoint.front() != '/' || !liesUnder(path, mountPoint)) continue;
        if (mountPoint.size() >= best.size()) best = mountPoint;
    }
    return best;
}

SystemVolumeProvider::SystemVolumeProvider(std::filesystem::path mountTable) : mountTable_(std::move(mountTable)) {}

std::optional<VolumeInfo> SystemVolumeProvider::volumeForFolder(const std::string& folder, std::string* error) const {
    auto fail = [&](const std::string& why) -> std::optional<VolumeInfo> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (folder.empty()) return fail("no folder");
    std::error_code ec;
    std::filesystem::path existing = std::filesystem::absolute(folder, ec);
    if (ec) return fail(ec.message());
    // Ends up describing the path that was found to exist; its device number is compared with that
    // of "/" below. With only "/data" present, "/data/new/out" is tried first, then "/data/new",
    // then "/data".
    struct stat here{};
    while (::stat(existing.c_str(), &here) != 0) {
        if (!existing.has_relative_path()) return fail(std::strerror(errno));
        existing = existing.parent_path();
    }
    // The mount table is matched as text, so symbolic links must be resolved first.
    const std::filesystem::path canonical = std::filesystem::canonical(existing, ec);
    if (ec) return fail(ec.message());

    struct statvfs fs{};
    if (::statvfs(canonical.c_str(), &fs) != 0) return fail(std::strerror(errno));

    VolumeInfo volume;
    volume.availableCapacity = clampedProduct(fs.f_bavail, fs.f_frsize);
    volume.totalCapacity = clampedProduct(fs.f_blocks, fs.f_frsize);
    // The kind of file system says what its largest file is: the C library's file-size bits
    // answer 32 for every kind it does not know (tmpfs, overlays, FUSE), which no such volume holds.
    struct statfs kind{};
    if (::statfs(canonical.c_str(), &kind) == 0) volume.maximumFileSize = largestFileOn(std::int64_t(kind.f_type));
    // The same test the movie writer makes for its reserve.
    struct stat root{};
    volume.startupVolume = ::stat("/", &root) == 0 && root.st_dev == here.st_dev;

    std::ifstream in(mountTable_);
    std::stringstream table;
    table << in.rdbuf();
    volume.mountPoint = mountPointFor(table.str(), canonical.string());
    // Without a matching line the mount point is still filled in: the root for the start-up
    // volume, the resolved folder for another.
    if (volume.mountPoint.empty()) volume.mountPoint = volume.startupVolume ? "/" : canonical.string();
    const std::string base = std::filesystem::path(volume.mountPoint).filename().string();
    // "/media/Card" is named "Card"; the root has no last component, so it is named "/".
    volume.name = base.empty() ? volume.mountPoint : base;
    return volume;
}

std::optional<std::uint64_t> largestFileOn(std::int64_t fileSystemType) {
    switch (fileSystemType) {
    case 0x4d44:  // FAT12, FAT16, FAT32 (msdos, vfat): the size is a 32-bit field
        return 0xFFFFFFFFull;
    case 0x4244:  // the old HFS: a signed 32-bit length
        return 0x7FFFFFFFull;
    default:  // ext, xfs, btrfs, exFAT, NTFS, tmpfs, network volumes: beyond any movie
        return std::nullopt;
    }
}

std::int64_t spaceKeptFree(const VolumeInfo& volume) {
    return qb::transcode::spaceToKeepFree(volume.startupVolume, volume.totalCapacity.value_or(0));
}

std::optional<std::int64_t> usableRoom(const VolumeInfo& volume) {
    if (!volume.availableCapacity) return std::nullopt;
    // Made signed before subtracting, so 100 available with 150 kept free gives -50 and not a huge
    // unsigned number.
    return clampedSigned(*volume.availableCapacity) - spaceKeptFree(volume);
}

}  // namespace qb
