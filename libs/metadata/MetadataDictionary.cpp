/*
 * Moves a clip's tags between memory and the small files that keep them. Reading runs from a
 * loader through load and processBytes into the tuple stream reader, which fills the tags and may
 * also replace the identifier; writing turns the tags into a stream first and then puts it on disk
 * in one atomic write. The identifier and the eye make up a clip file's name, so the loaders set
 * the identifier before they ask for a path. Errors travel in ec, and a missing file is told from
 * an unreadable one by ec staying clear.
 */
#include "MetadataDictionary.h"

#include "CodecPreferences.h"
#include "MetadataTags.h"
#include "MetadataTupleStream.h"
#include "libs/common/FileUtil.h"

#include <limits>

namespace qb {
namespace {

// A tuple is an 8-byte header and a payload padded to four bytes, so 12 bytes is the least that
// can carry a value.
constexpr std::size_t kMinimumStream = 12;
// No metadata file comes near this; the limit keeps a hostile file from sizing an allocation.
constexpr std::uint64_t kMaxFileSize = std::uint64_t{256} << 20;

// A missing file answers nothing with `ec` clear.
std::optional<Data> readIfPresent(const std::filesystem::path& file, std::error_code& ec)
{
    auto bytes = readWholeFile(file, ec, kMaxFileSize);
    if (!bytes && ec == std::errc::no_such_file_or_directory) ec.clear();
    return bytes;
}

}  // namespace

// The reader writes through the address of guid_, so a GUID tuple replaces the identifier held
// before the call, and a stream without one leaves it alone.
Dictionary MetadataDictionary::processBytes(std::span<const std::uint8_t> buffer, std::int32_t length,
                                            std::error_code& ec)
{
    return MetadataTupleStream::read(buffer, length, &guid_, ec);
}

// Only tags reach the stream: the identifier, the single flag and the eye are not added, so a GUID
// tuple is written just when the tags themselves hold one.
std::optional<Data> MetadataDictionary::parseMetadata(const Dictionary& tags, std::error_code& ec)
{
    return MetadataTupleStream::write(tags, ec);
}

MetadataDictionary MetadataDictionary::initWithBytes(std::span<const std::uint8_t> buffer, std::int32_t length,
                                                     std::error_code& ec)
{
    MetadataDictionary md;
    md.tags_ = md.processBytes(buffer, length, ec);
    return md;
}

MetadataDictionary MetadataDictionary::initWithData(const Data& data, std::error_code& ec)
{
    ec.clear();
    // The stream length is a signed 32-bit number, so a larger size has to be refused before the
    // cast below.
    if (data.size() > std::size_t(std::numeric_limits<std::int32_t>::max())) {
        ec = std::make_error_code(std::errc::value_too_large);
        return {};
    }
    if (data.size() < kMinimumStream) return {};
    return initWithBytes(data, std::int32_t(data.size()), ec);
}

// Reads a stream file into the tags when it exists; as initWithData, short files add nothing.
bool MetadataDictionary::load(const std::filesystem::path& file, std::error_code& ec)
{
    auto bytes = readIfPresent(file, ec);
    if (!bytes) return !ec;
    if (bytes->size() < kMinimumStream) return true;
    // The cast holds because the read limit of 2^28 bytes is below 2^31. After a fault tags_ keeps
    // what was read, but the false result makes the loaders drop the whole object.
    tags_ = processBytes(*bytes, std::int32_t(bytes->size()), ec);
    return !ec;
}

std::optional<std::string_view> MetadataDictionary::translateTag(std::string_view tag)
{
    return tagDisplayName(tag);
}

std::optional<Data> MetadataDictionary::metaDataData() const
{
    // The error code is dropped on purpose of the signature: an empty result already tells the
    // caller that writing failed.
    std::error_code ec;
    return parseMetadata(tags_, ec);
}

std::optional<std::string> MetadataDictionary::metadataString() const
{
    auto data = metaDataData();
    if (!data) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    s.reserve(data->size() * 2);
    for (std::uint8_t b : *data) {
        s.push_back(kHex[b >> 4]);
        s.push_back(kHex[b & 15]);
    }
    return s;
}

bool MetadataDictionary::addObject(Value value, std::string_view key)
{
    const TagInfo* info = findTag(key);
    if (!info) return false;
    bool ok = false;
    switch (info->accepts) {
    case TagAccepts::Anything: ok = true; break;
    case TagAccepts::Number: ok = value.isNumber(); break;
    case TagAccepts::Data: ok = value.isData(); break;
    // Only the length is checked here, so WBKT takes any array of two; the stream writer later
    // leaves out a group with an element that is not a number.
    case TagAccepts::ArrayOfCount: ok = value.isArray() && value.array()->size() == info->count; break;
    case TagAccepts::Nothing: ok = false; break;
    }
    if (ok) tags_.insert_or_assign(std::string(key), std::move(value));
    return ok;
}

void MetadataDictionary::removeObject(std::string_view key)
{
    if (auto it = tags_.find(key); it != tags_.end()) tags_.erase(it);
}

// ---- files

std::filesystem::path MetadataDictionary::overridePath() { return CodecPreferences().overridePath() / "override.colr"; }

std::filesystem::path MetadataDictionary::lastPath() { return CodecPreferences().overridePath() / "last"; }

std::filesystem::path MetadataDictionary::fileURL() const
{
    CodecPreferences prefs;
    return prefs.lutsPath() / prefs.currentDBPath() / (guid_.text() + ".colr");
}

// Files are numbered from one: eye 0 gives ".col1" and eye 1 gives ".col2". The sum is made in 64
// bits so that the largest eye does not wrap round to 0.
std::filesystem::path MetadataDictionary::fileURLS(unsigned eye) const
{
    CodecPreferences prefs;
    return prefs.lutsPath() / prefs.currentDBPath() /
           (guid_.text() + ".col" + std::to_string(std::uint64_t{eye} + 1));
}

std::optional<MetadataDictionary> MetadataDictionary::initFromOverride(std::error_code& ec)
{
    MetadataDictionary md;
    if (!md.load(overridePath(), ec)) return std::nullopt;
    return md;
}

myGUID MetadataDictionary::lastGUID(std::error_code& ec)
{
    auto bytes = readIfPresent(lastPath(), ec);
    if (!bytes) return {};
    return myGUID::fromBytes(*bytes);
}

std::optional<MetadataDictionary> MetadataDictionary::initFromLast(std::error_code& ec)
{
    auto bytes = readIfPresent(lastPath(), ec);
    if (!bytes) return std::nullopt;  // no record, or an unreadable one (ec)
    MetadataDictionary md;
    // The file starts with 16 raw identifier bytes, and the tuple stream follows directly. A file
    // shorter than that still gives an object, with an identifier but no tags.
    md.guid_ = myGUID::fromBytes(*bytes);
    if (bytes->size() < 16) return md;
    const auto stream = std::span<const std::uint8_t>(*bytes).subspan(16);
    // A GUID tuple in this stream overrides the identifier taken from the first 16 bytes.
    md.tags_ = md.processBytes(stream, std::int32_t(stream.size()), ec);
    if (ec) return std::nullopt;
    return md;
}

std::optional<MetadataDictionary> MetadataDictionary::initFromGUID(const myGUID& guid, std::error_code& ec)
{
    return initFromGUIDForRightEye(guid, false, ec);
}

std::optional<MetadataDictionary> MetadataDictionary::initFromGUIDForRightEye(const myGUID& guid, bool rightEye,
                                                                              std::error_code& ec)
{
    if (rightEye) return initFromGUIDForSingleEye(guid, 1, ec);
    MetadataDictionary md;
    // fileURL builds the name from guid_, so this must come before load.
    md.guid_ = guid;
    if (!md.load(md.fileURL(), ec)) return std::nullopt;
    md.guid_ = guid;  // a GUID tuple in the clip file does not rename the clip
    return md;
}

std::optional<MetadataDictionary> MetadataDictionary::initFromGUIDForSingleEye(const myGUID& guid, unsigned eye,
                                                                               std::error_code& ec)
{
    MetadataDictionary md;
    md.guid_ = guid;
    if (!md.load(md.fileURLS(eye), ec)) return std::nullopt;
    md.isSingle_ = true;
    md.eye_ = eye;
    return md;
}

bool MetadataDictionary::writeToOverride(std::error_code& ec) const
{
    auto data = parseMetadata(tags_, ec);
    if (!data) return false;
    return writeFileAtomically(overridePath(), *data, ec);
}

bool MetadataDictionary::writeToGUIDFile(std::error_code& ec) const
{
    auto data = parseMetadata(tags_, ec);
    if (!data) return false;
    // A clip that is not single keeps its file even without tags: an empty one is written, which
    // load accepts as no tags.
    if (!isSingle_) return writeFileAtomically(fileURL(), *data, ec);
    const auto file = fileURLS(eye_);
    if (!data->empty()) return writeFileAtomically(file, *data, ec);
    // An eye without corrections has no file; one that is already gone is no failure.
    std::filesystem::remove(file, ec);
    return !ec;
}

}  // namespace qb
