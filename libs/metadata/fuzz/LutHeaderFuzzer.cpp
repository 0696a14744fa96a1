// Reads arbitrary bytes as a LUT file's header and uses the reference it gives: its name,
// comparisons, and a copy of the file made again under another CRC from that name.
// Seeds: fuzz/seeds/lut (LUT files as the importer writes them, a byte-swapped one).
#include "FuzzFolders.h"
#include "libs/metadata/LookFileRef.h"

#include <cstdint>
#include <vector>

namespace {
std::filesystem::path root;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    root = qbfuzz::makeScratchFolders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto looks = qb::LookFileRef::looksFolder();
    std::error_code ec;
    std::filesystem::remove_all(looks, ec);
    std::filesystem::create_directories(looks);
    const auto file = qb::LookFileRef::lutFilePath(0x1234ABCD);
    qbfuzz::writeBytes(file, data, size);

    auto ref = qb::LookFileRef::initFromPath(file, ec);
    if (!ref) return 0;
    ref->makeNameUnique(int(size % 3));
    const auto name = ref->displayName();
    const auto none = qb::LookFileRef::initNone();
    const qb::LookFileRef refs[] = {none, qb::LookFileRef::initFromRef(*ref)};
    ref->lookNameCompare(none);
    ref->isInArray(refs);
    if (name) {
        std::vector<std::uint8_t> record(qb::LookFileRef::kHeaderSize + 12, 0);
        qb::LookFileRef made;
        if (made.generateLUTFile(0x0BADF00D, record, 1, *name, ec)) {
            const auto again = qb::LookFileRef::initFromPath(qb::LookFileRef::lutFilePath(0x0BADF00D), ec);
            if (!again || again->CRC() != 0x0BADF00D) std::abort();
        }
    }
    return 0;
}
