// A Canon card's clip as outside input: the clip file and the segment walk over the clip's
// MXF files, through the description and the assembly of the clip's movie. The input is a
// 16-bit length, that many bytes of clip file, then the first segment's bytes; its first byte
// also says how many more segments (copies of the first, or empty files) lie beside it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "libs/sources/mxf/CanonMxfClipSource.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path card = [] {
        std::string pattern = (fs::temp_directory_path() / "canonclip.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return fs::path(pattern) / "REEL_B";
    }();
    if (size < 3) return 0;
    const std::size_t xmlLength = std::min<std::size_t>(std::size_t(data[0]) << 8 | data[1], size - 2);
    const std::uint8_t* xml = data + 2;
    const std::uint8_t* segment = xml + xmlLength;
    const std::size_t segmentLength = size - 2 - xmlLength;
    const fs::path folder = card / "CONTENTS" / "CLIPS001" / "AA0001";
    std::error_code ec;
    fs::remove_all(card, ec);
    fs::create_directories(folder);
    const fs::path clip = folder / "AA0001.XML";
    write(clip, xml, xmlLength);
    write(folder / "AA000101.MXF", segment, segmentLength);
    const int more = data[0] >> 6;
    for (int i = 0; i < more; ++i) {
        const std::string name = "AA00010" + std::to_string(i + 2) + ".MXF";
        if (data[1] & (1 << i)) write(folder / name, segment, segmentLength);
        else write(folder / name, nullptr, 0);
    }
    qb::sources::CanonMxfClipSource source;
    (void)source.checkDirectory(card);
    (void)source.reelNameForPath(clip);
    if (!source.descriptionOf(clip).isNull()) (void)source.OpenQuickTimeFile(clip, nullptr);
    return 0;
}
