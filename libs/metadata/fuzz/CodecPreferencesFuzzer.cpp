// Reads arbitrary bytes as the codec's preference file and asks every question of it. Asking
// for the override folder stores the default when the file has none; asking again must then
// give the same folder, and a file that was not a dictionary must be left as it was.
// Seeds: fuzz/seeds/prefs (preference files in both forms).
#include "FuzzFolders.h"
#include "libs/common/FileUtil.h"
#include "libs/metadata/CodecPreferences.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qbfuzz::makeScratchFolders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qb::CodecPreferences prefs;
    const auto file = prefs.domain().path();
    qbfuzz::writeBytes(file, data, size);

    std::error_code ec;
    const auto all = prefs.domain().copyAll(ec);
    const bool dictionary = all && !ec;
    prefs.lutsPath();
    prefs.currentDBPath();
    const auto first = prefs.overridePath();
    if (qb::CodecPreferences().overridePath() != first) std::abort();
    if (!dictionary) {
        const auto now = qb::readWholeFile(file, ec);
        if (!now || !std::equal(now->begin(), now->end(), data, data + size) || now->size() != size) std::abort();
    }
    return 0;
}
