#pragma once
// The pieces of the project window's colour-database side that need no window: the database
// folders offered in its pop-up, the two sidecar files that carry a codec clip's corrections
// to another machine, and the size of the preset tiles.

#include "libs/corrections/EyeMetadataSet.h"
#include "libs/common/Value.h"

#include <QSizeF>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qb::document {

// The database folders under `luts`, in listing order: only real folders, so that a link
// cannot make a database of a folder elsewhere. None when `luts` cannot be listed.
std::vector<std::string> databaseFolderNames(const std::filesystem::path& luts);

struct ClipSidecars {
    std::string cxml;  // XML property list: the clip's metadata set with "Filename" and "GUID"
    Data fdb;          // one colour database record per database file of the clip
};

// The sidecars of the clip `guid` whose movie is `moviePath`, from the files of
// `databaseFolder` named after the clip (in listing order). Nothing when none of them makes a
// record (or `guid` is empty); `error` says why when the metadata cannot be written out.
std::optional<ClipSidecars> makeClipSidecars(const corrections::EyeMetadataSet& metadata,
                                             const std::string& moviePath, const std::string& guid,
                                             const std::filesystem::path& databaseFolder, std::string& error);

// Writes "<movie>.cxml", then "<movie>.fdb", each replaced whole. False with `error` naming the
// file and the cause; a failed .cxml writes no .fdb.
bool writeClipSidecars(const std::string& moviePath, const ClipSidecars& sidecars, std::string& error);

// The preset tile for a browser `viewWidth` wide at the size slider's `scale`: a 16:9 picture
// at least 86 wide, with 34 for the name below.
QSizeF presetTileSize(double viewWidth, double scale);

}  // namespace qb::document
