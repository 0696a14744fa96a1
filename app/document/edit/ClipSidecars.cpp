/*
 * Collects a clip's colour records and settings in memory, writes them out beside its movie, and
 * supplies folder names and tile sizes for the window. makeClipSidecars writes no files; its
 * result is handed to writeClipSidecars, which does. Problems are reported through return values
 * and error text.
 */
#include "app/document/edit/ClipSidecars.h"

#include "libs/corrections/ColorDatabaseRecord.h"
#include "libs/common/FileUtil.h"
#include "libs/common/ValuePlist.h"

#include <algorithm>
#include <span>

namespace qb::document {

namespace fs = std::filesystem;

namespace {

// Fewer bytes than this mean no record was made: nothing is exported.
constexpr std::size_t kSmallestSidecar = 26;

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    // The span borrows the string's storage, so the string must outlive it and stay unchanged.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::vector<std::string> databaseFolderNames(const fs::path& luts)
{
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(luts, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // symlink_status looks at the link itself, where status would follow it to its target.
        if (it->symlink_status(typeError).type() == fs::file_type::directory)
            names.push_back(it->path().filename().string());
    }
    return names;
}

std::optional<ClipSidecars> makeClipSidecars(const corrections::EyeMetadataSet& metadata, const std::string& moviePath,
                                             const std::string& guid, const fs::path& databaseFolder,
                                             std::string& error)
{
    ClipSidecars out;
    if (!guid.empty()) {
        std::error_code ec;
        fs::directory_iterator it(databaseFolder, ec), end;
        for (; !ec && it != end; it.increment(ec))
            if (it->path().stem().string() == guid) corrections::appendDatabase(it->path(), out.fdb);
    }
    // `error` is left untouched here, so a caller that clears it first can tell nothing to export
    // from a failure.
    if (out.fdb.size() < kSmallestSidecar) return std::nullopt;

    Dictionary description;
    // The dictionary is copied because `eyes` points into `set`, which ends with this statement.
    if (const Value set = metadata.toValue(); const Dictionary* eyes = set.dictionary()) description = *eyes;
    // Set after the copy, so these two replace entries of the same name in the metadata.
    description["Filename"] = Value(moviePath);
    description["GUID"] = Value(guid);
    std::string why;
    auto plist = valueToPlist(Value(std::move(description)), PlistFormat::Xml, &why);
    if (!plist) {
        error = "The clip's settings could not be written out: " + why + ".";
        return std::nullopt;
    }
    out.cxml = std::move(*plist);
    return out;
}

bool writeClipSidecars(const std::string& moviePath, const ClipSidecars& sidecars, std::string& error)
{
    const fs::path cxml = moviePath + ".cxml", fdb = moviePath + ".fdb";
    std::error_code ec;
    if (!writeFileAtomically(cxml, bytesOf(sidecars.cxml), ec)) {
        error = "The sidecar \"" + cxml.string() + "\" could not be written: " + ec.message() + ".";
        return false;
    }
    // A failure here leaves the new .cxml in place.
    if (!writeFileAtomically(fdb, sidecars.fdb, ec)) {
        error = "The sidecar \"" + fdb.string() + "\" could not be written: " + ec.message() + ".";
        return false;
    }
    return true;
}

QSizeF presetTileSize(double viewWidth, double scale)
{
    // For example, 216 wide at scale 0.5 gives 100, and a height of 56.25 + 34 = 90.25.
    const double width = std::max(86.0, (viewWidth - 16.0) * scale);
    return {width, 9.0 * width * 0.0625 + 34.0};
}

}  // namespace qb::document
