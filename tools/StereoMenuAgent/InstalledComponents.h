#pragma once
// Where the codec maker's components are installed and which codec edition was installed
// last. Bundles are looked for under each data folder ($XDG_DATA_HOME, then $XDG_DATA_DIRS)
// at the paths they have on the maker's own systems; the installer receipts are a property
// list in $XDG_DATA_HOME/Quorbeam.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qb::agent {

inline constexpr const char* kUnknownVersion = "-Unknown-";

struct InstalledComponent {
    std::string name;
    std::string version;
};

// The installed components in row order: "Codec", "Lodestar" (or else "Maltrex"), "Palisade",
// "Zorvi Studio".
std::vector<InstalledComponent> findInstalledComponents(const std::vector<std::filesystem::path>& dataFolders);
std::vector<std::filesystem::path> componentDataFolders();

std::filesystem::path receiptsPath();
// The "DownloadFiles" element of the newest receipt of a codec edition: the receipts are
// walked from the last entry back to the first known edition. Nothing when the file is not an
// array of receipts or names no known edition.
std::optional<std::string> downloadElementForNewestReceipt(const std::filesystem::path& receipts);

}  // namespace qb::agent
