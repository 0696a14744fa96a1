#pragma once
// Crash-safe replacement of package folders (projects, templates): after a crash, a kill or a
// full disk at any point, the package's path holds the whole old package or the whole new one.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qb {

// Whether an entry at the root of the package being replaced is the writer's own, to go with the
// old package when the new one does not hold it. Given the entry's name; the old package is
// still whole at the target's path when it is asked.
using OwnedEntry = std::function<bool(const std::string& name)>;

// Asked just before the swap, while no other writer of the package may swap: whether what is at
// the target now may be replaced. False, with `why` set, fails the write and leaves the target as
// it is.
using ReplaceCheck = std::function<bool(std::string& why)>;

// Builds a package folder beside `target` through `fill` (which writes plain files into `folder`),
// fsyncs every file and folder of it, swaps it in, and removes the old copy.
// Given `owned`, the write removes nothing it did not write: an entry of the old package's root
// that the new one does not hold and `owned` does not claim is carried into the new package
// before the swap, by hard links where the file system has them, so that a stop at any point
// leaves it in the old package or the new. Without it the old package goes whole.
// Every writer of a package holds its save lock (a hidden file beside it, removed when let go)
// from `mayReplace` through the swap: two saves of one package at one moment take turns, and the
// later one's check sees the earlier one's package. A writer that waits for it longer than half
// a minute fails, naming the package.
bool writePackageAtomically(const std::filesystem::path& target,
    const std::function<bool(const std::filesystem::path& folder, std::string& error)>& fill,
    std::string* error = nullptr, const OwnedEntry& owned = {}, const ReplaceCheck& mayReplace = {});

// The longest name in bytes a package in `folder` may have: what its file system takes, and never
// more than 255 (a package's main file takes the package's name, and readers take none longer).
std::size_t longestPackageName(const std::filesystem::path& folder);

// Puts back a package that an interrupted swap left aside and removes the copies that killed
// writes left beside it (those no live writer holds); readers call it before reading.
void restoreInterruptedPackage(const std::filesystem::path& target);

// Makes a folder named `prefix` and six random letters or digits inside the folder open as
// `parentFd`, locked (flock) while the returned descriptor is open; its name in `name`. -1,
// with errno set, on failure. Writers build their output in it before renaming it into place.
int makeLockedTemporaryFolder(int parentFd, const std::string& prefix, std::string& name);

// Removes the folders of `parent` (open as `parentFd`) named like those of
// makeLockedTemporaryFolder with `prefix` whose lock nobody holds: what killed writers left.
void removeStaleTemporaryFolders(int parentFd, const std::filesystem::path& parent, const std::string& prefix);

// A hidden name of its own beside the package `name` (a record or a lock kept next to it):
// "." + the name + `suffix`, the name cut as the writer's temporaries cut it so that the whole
// fits in a file name. `suffix` (at most 13 bytes) must not begin with ".qbpkg", so that no
// write of the package takes the file for one of its own.
std::string nameBesidePackage(const std::string& name, std::string_view suffix);

// The points of a write at which tests stop the writer, in the order a write passes them.
enum class PackageWritePoint {
    fileSynced,       // once for each file or folder of the new package made durable
    beforeSwap,       // the new package is whole and durable beside the target
    oldMovedAside,    // only where the file system cannot exchange names: the old under its aside name
    swapped,          // the new package is at the target's path, the folder not yet synced
    beforeRemovingOld // the swap is durable; the old copy is still there
};

// For tests: `hook` is called at each point (nullptr: none). With `refuseExchange` the writer
// behaves as on a file system that refuses renameat2's flags. Not thread-safe; set it before
// writing. A plain pointer, so that an unset hook costs one comparison.
using PackageWriteHook = void (*)(PackageWritePoint);
void setPackageWriteHookForTesting(PackageWriteHook hook, bool refuseExchange = false);

}  // namespace qb
