// Loads arbitrary bytes as one of the metadata store's files (the first byte chooses: the
// override, "last", a clip file or an eye file), then writes what loaded back to its file,
// loads that and writes again: the two written files must be the same bytes.
// Seeds: fuzz/seeds/files (the tests' files, each behind its choice byte).
#include "FuzzFolders.h"
#include "libs/common/FileUtil.h"
#include "libs/metadata/MetadataDictionary.h"
#include "platform/PreferenceDomain.h"

#include <cstdint>
#include <cstdlib>

namespace {

std::filesystem::path root;
const std::uint8_t kGuidBytes[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                     0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

std::optional<qb::MetadataDictionary> load(unsigned kind, std::error_code& ec)
{
    const auto guid = qb::myGUID::fromBytes(kGuidBytes);
    switch (kind) {
    case 0: return qb::MetadataDictionary::initFromOverride(ec);
    case 1: return qb::MetadataDictionary::initFromLast(ec);
    case 2: return qb::MetadataDictionary::initFromGUID(guid, ec);
    default: return qb::MetadataDictionary::initFromGUIDForSingleEye(guid, kind - 3, ec);
    }
}

std::filesystem::path fileOf(unsigned kind)
{
    qb::MetadataDictionary clip;
    std::error_code ec;
    switch (kind) {
    case 0: return qb::MetadataDictionary::overridePath();
    case 1: return qb::MetadataDictionary::lastPath();
    case 2: return qb::MetadataDictionary::initFromGUID(qb::myGUID::fromBytes(kGuidBytes), ec)->fileURL();
    default: return qb::MetadataDictionary::initFromGUID(qb::myGUID::fromBytes(kGuidBytes), ec)->fileURLS(kind - 3);
    }
}

bool store(const qb::MetadataDictionary& md, unsigned kind, std::error_code& ec)
{
    return kind == 0 ? md.writeToOverride(ec) : md.writeToGUIDFile(ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    root = qbfuzz::makeScratchFolders();
    // The folders are stored up front so that loading never writes the preference file.
    qb::platform::PreferenceDomain domain("com.quorbeam.codec");
    std::error_code ec;
    domain.setValue("OverridePath", qb::Value((root / "data" / "Quorbeam").string()), ec);
    domain.setValue("LUTsPath", qb::Value((root / "data" / "Quorbeam" / "LUTs").string()), ec);
    std::filesystem::create_directories(root / "data" / "Quorbeam" / "LUTs" / "db");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const unsigned kind = data[0] % 5;
    for (unsigned k = 0; k < 5; ++k) std::filesystem::remove(fileOf(k));
    const auto file = fileOf(kind);
    qbfuzz::writeBytes(file, data + 1, size - 1);

    std::error_code ec;
    if (kind == 1) qb::MetadataDictionary::lastGUID(ec);
    auto md = load(kind, ec);
    if (!md) return 0;
    md->metadataString();
    if (kind == 1) return 0;  // "last" is written by the codec, not here
    if (!store(*md, kind, ec)) return 0;
    const auto first = qb::readWholeFile(file, ec);
    auto again = load(kind, ec);
    if (!again) {
        if (first) std::abort();  // what was written must load
        return 0;
    }
    if (!store(*again, kind, ec)) std::abort();
    if (qb::readWholeFile(file, ec) != first) std::abort();
    return 0;
}
