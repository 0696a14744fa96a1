// Clip files of Panasonic cards as outside input: the description, with its chain walk, must
// take any bytes. The file names its own clip; a Next naming the same clip is a loop.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "libs/sources/mxf/PanasonicMxfSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "cardxml.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return std::filesystem::path(pattern);
    }();
    const auto file = folder / "0001AB.XML";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    qb::sources::PanasonicMxfSource source;
    (void)source.mutableDescriptionFor(file, std::string("REEL"));
    return 0;
}
