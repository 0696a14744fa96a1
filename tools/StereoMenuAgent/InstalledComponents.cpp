/*
 * Finds the installed components by probing fixed bundle paths under each data folder, and picks
 * the download element from the installer receipts. Both rest on the same property list reader,
 * which turns a failed read into an empty result instead of an error. The order of the data
 * folders decides which copy of a component is reported, and the order of the probes decides the
 * order of the rows.
 */
#include "InstalledComponents.h"

#include "libs/common/FileUtil.h"
#include "libs/common/ValuePlist.h"
#include "platform/Xdg.h"

namespace qb::agent {
namespace {

namespace fs = std::filesystem;

std::optional<Value> readPlist(const fs::path& file)
{
    std::error_code ec;
    // At most 4 MiB (4 << 20 = 4194304 bytes) is asked for.
    const auto bytes = readWholeFile(file, ec, 4u << 20);
    if (!bytes) return std::nullopt;
    return valueFromPlist(std::span<const std::uint8_t>(*bytes));
}

// The text under `key` of a readable dictionary property list.
std::optional<std::string> plistText(const fs::path& file, const char* key, bool* readable = nullptr)
{
    const auto plist = readPlist(file);
    // Lets the caller tell a dictionary without the key, which still counts as installed, from a
    // file that gave no dictionary.
    if (readable) *readable = plist && plist->isDictionary();
    const Value* v = plist ? plist->find(key) : nullptr;
    if (!v || !v->isText()) return std::nullopt;
    return *v->text();
}

bool present(const fs::path& p)
{
    // The overload with an error code does not throw; a path that cannot be examined counts as
    // absent.
    std::error_code ec;
    return fs::exists(p, ec);
}

}  // namespace

std::vector<fs::path> componentDataFolders()
{
    // The user's own folder comes first, so its copy of a component wins over a system-wide one.
    std::vector<fs::path> folders{platform::xdgDataHome()};
    for (auto& d : platform::xdgDataDirs()) folders.push_back(d);
    return folders;
}

std::vector<InstalledComponent> findInstalledComponents(const std::vector<fs::path>& dataFolders)
{
    std::vector<InstalledComponent> found;
    auto add = [&](const char* name, std::optional<std::string> version) {
        found.push_back({name, version.value_or(kUnknownVersion)});
    };
    // Each component counts once, from the first data folder that holds it.
    auto firstWith = [&](auto&& test) -> bool {
        // A test adds its row itself when it succeeds, and the walk ends there, so a component
        // gives at most one row.
        for (const auto& folder : dataFolders)
            if (test(folder)) return true;
        return false;
    };
    firstWith([&](const fs::path& f) {
        bool readable = false;
        auto v = plistText(f / "QuickTime/QBHDCompressor.component/Contents/info.plist", "CFBundleShortVersionString",
                           &readable);
        // An unreadable list makes the walk go on to the next folder; a readable one without the
        // version ends it with "-Unknown-".
        if (readable) add("Codec", v);
        return readable;
    });
    // Here the bundle's presence is enough: without a readable list the row still appears, as
    // "-Unknown-". The result is kept because Maltrex is looked for only when no folder at all
    // holds Lodestar.
    const bool lodestar = firstWith([&](const fs::path& f) {
        const fs::path app = f / "Applications/Quorbeam/Lodestar.app";
        if (!present(app)) return false;
        add("Lodestar", plistText(app / "Contents/info.plist", "CFBundleVersion"));
        return true;
    });
    if (!lodestar)
        firstWith([&](const fs::path& f) {
            const fs::path app = f / "Applications/Quorbeam/Maltrex.app";
            if (!present(app)) return false;
            add("Maltrex", plistText(app / "Contents/info.plist", "CFBundleVersion"));
            return true;
        });
    firstWith([&](const fs::path& f) {
        bool readable = false;
        auto v = plistText(f / "Applications/Quorbeam/Palisade.app/Contents/info.plist", "CFBundleVersion", &readable);
        if (readable) add("Palisade", v);
        return readable;
    });
    firstWith([&](const fs::path& f) {
        // The list file itself must exist, but it need not be readable for the row to appear.
        const fs::path plist = f / "Applications/Zorvi/Zorvi Quorbeam Studio.app/Contents/info.plist";
        if (!present(plist)) return false;
        add("Zorvi Studio", plistText(plist, "CFBundleVersion"));
        return true;
    });
    return found;
}

fs::path receiptsPath() { return platform::xdgDataHome() / "Quorbeam" / "InstallHistory.plist"; }

std::optional<std::string> downloadElementForNewestReceipt(const fs::path& receipts)
{
    // Receipt name first, download element second; the names must match exactly, so "Tarnel4KMac"
    // gives "Tarnel4K".
    static const std::pair<const char*, const char*> kEditions[] = {
        {"Tarnel3DMac", "Tarnel3D"}, {"Maltrex", "Maltrex"},         {"TarnelHD", "TarnelHD"},
        {"Tarnel4KMac", "Tarnel4K"}, {"TarnelPlayer", "TarnelPlayer"},
    };
    const auto plist = readPlist(receipts);
    if (!plist || !plist->isArray()) return std::nullopt;
    const Array& entries = *plist->array();
    // Receipts without a text name or with an unlisted one are passed over: for Maltrex, TarnelHD
    // and an unlisted name, in that order, the result is "TarnelHD".
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const Value* name = it->find("displayName");
        if (!name || !name->isText()) continue;
        for (const auto& [display, element] : kEditions)
            if (*name->text() == display) return std::string(element);
    }
    return std::nullopt;
}

}  // namespace qb::agent
