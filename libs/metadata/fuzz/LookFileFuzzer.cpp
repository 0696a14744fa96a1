// Imports arbitrary bytes as an XML look file: every table it accepts becomes a LUT file in the
// looks folder, whose header must then read back with the name and CRC the import gave.
// Seeds: fuzz/seeds/look (look files as the tests write them).
#include "FuzzFolders.h"
#include "libs/metadata/AlertHook.h"
#include "libs/metadata/LookFileRef.h"

#include <cstdint>
#include <cstdlib>

namespace {
std::filesystem::path root;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    root = qbfuzz::makeScratchFolders();
    qb::setAlertHook([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto looks = qb::LookFileRef::looksFolder();
    std::error_code ec;
    std::filesystem::remove_all(looks, ec);
    std::filesystem::create_directories(looks);
    const auto file = root / "incoming.xml";
    qbfuzz::writeBytes(file, data, size);

    const auto ref = qb::LookFileRef::initFromLookFile(file, ec);
    if (!ref || ref->version() == 0) return 0;  // refused, or every table was there already
    const auto back = qb::LookFileRef::initFromPath(qb::LookFileRef::lutFilePath(ref->CRC()), ec);
    if (!back || back->CRC() != ref->CRC() || back->version() != 2 || back->displayName() != ref->displayName())
        std::abort();
    return 0;
}
