// The plug-in loader's bundle walk over a folder the input builds: the bundle, its Contents,
// its Info.plist and its module each a folder or file, a link inside the search folder or a
// link out of it, a FIFO or missing. Whatever resolves must lie inside the search folder; the
// Info.plist that resolves is read. Nothing is loaded.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "libs/transcode/QBPluginLoader.h"

namespace fs = std::filesystem;

namespace {

bool inside(const fs::path& path, const fs::path& folder) {
    const std::string p = path.string(), f = folder.string() + "/";
    return p.compare(0, f.size(), f) == 0;
}

// One part as the two bits say: 0 the real thing, 1 a link to a twin inside the folder,
// 2 a link to a twin outside it, 3 something else (a FIFO for a file, a file for a folder).
void make(const fs::path& at, bool folder, unsigned kind, const fs::path& twinInside, const fs::path& twinOutside,
          const std::string& bytes) {
    std::error_code ec;
    auto real = [&](const fs::path& p) {
        if (folder) fs::create_directories(p, ec);
        else std::ofstream(p, std::ios::binary) << bytes;
    };
    switch (kind & 3) {
    case 0: real(at); break;
    case 1: real(twinInside); fs::create_symlink(twinInside, at, ec); break;
    case 2: real(twinOutside); fs::create_symlink(twinOutside, at, ec); break;
    default:
        if (folder) std::ofstream(at) << bytes;
        else ::mkfifo(at.c_str(), 0600);
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path root = [] {
        std::string pattern = (fs::temp_directory_path() / "bundlewalk.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return fs::canonical(pattern);
    }();
    if (size < 1) return 0;
    const unsigned kinds = data[0];
    const std::string plist(reinterpret_cast<const char*>(data + 1), size - 1);
    const fs::path folder = root / "PlugIns", outside = root / "elsewhere";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::remove_all(outside, ec);
    fs::create_directories(folder);
    fs::create_directories(outside);
    const fs::path bundle = folder / "Fuzz.plugin";
    make(bundle, true, kinds, folder / "Twin.plugin", outside / "Twin.plugin", plist);
    const fs::path contents = bundle / "Contents";
    make(contents, true, kinds >> 2, folder / "TwinContents", outside / "TwinContents", plist);
    make(contents / "Info.plist", false, kinds >> 4, folder / "Twin.plist", outside / "Twin.plist", plist);
    fs::create_directories(contents / "Linux", ec);
    make(contents / "Linux" / "libFuzz.so", false, kinds >> 6, folder / "twin.so", outside / "twin.so", "\x7f" "ELF");

    std::string error;
    const auto found = qb::transcode::resolveBundle(folder, "Fuzz", &error);
    if (found) {
        if (!inside(found->bundle, folder) || !inside(found->infoPlist, folder) || !inside(found->module, folder))
            std::abort();
        (void)qb::transcode::principalClassOfBundle(found->bundle, &error);
    }
    return 0;
}
