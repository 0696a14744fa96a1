#pragma once
// One clip's codec metadata (or the codec's global decode override): values keyed by
// four-character tag text, the clip identifier that names the clip's metadata files, and the
// eye when the object stands for one eye of a stereo clip.

#include "MyGUID.h"
#include "libs/common/Value.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace qb {

class MetadataDictionary {
public:
    static constexpr std::string_view kAppID = "com.quorbeam.codec";

    // No tags, identifier zero, not single, eye 0.
    MetadataDictionary() = default;

    // The tags of the stream of `length` bytes at the start of `buffer` (continuation markers
    // may take it further, within `buffer`); its GUID tuple sets the identifier. A corrupt
    // stream keeps the tags read before the fault and sets `ec`.
    static MetadataDictionary initWithBytes(std::span<const std::uint8_t> buffer, std::int32_t length,
                                            std::error_code& ec);
    // As initWithBytes over the whole data when it holds at least 12 bytes; else no tags.
    static MetadataDictionary initWithData(const Data& data, std::error_code& ec);

    // Loaders of the metadata files. A missing file gives an object without tags (for "last":
    // nothing); an unreadable or corrupt file gives nothing with `ec` set.
    static std::optional<MetadataDictionary> initFromOverride(std::error_code& ec);
    static std::optional<MetadataDictionary> initFromLast(std::error_code& ec);
    static std::optional<MetadataDictionary> initFromGUID(const myGUID& guid, std::error_code& ec);
    static std::optional<MetadataDictionary> initFromGUIDForRightEye(const myGUID& guid, bool rightEye,
                                                                     std::error_code& ec);
    static std::optional<MetadataDictionary> initFromGUIDForSingleEye(const myGUID& guid, unsigned eye,
                                                                      std::error_code& ec);

    // The stream codec (see MetadataTupleStream); reading may set the identifier.
    Dictionary processBytes(std::span<const std::uint8_t> buffer, std::int32_t length, std::error_code& ec);
    static std::optional<Data> parseMetadata(const Dictionary& tags, std::error_code& ec);

    const myGUID& GUID() const { return guid_; }
    bool isSingle() const { return isSingle_; }
    unsigned eye() const { return eye_; }

    bool haveMetadata() const { return !tags_.empty(); }
    // The tags as a stream; nothing when a value is too large for the stream to hold.
    std::optional<Data> metaDataData() const;
    // metaDataData as lower-case hexadecimal, two digits a byte.
    std::optional<std::string> metadataString() const;
    Dictionary metadata() const { return tags_; }
    void setMetadata(Dictionary tags) { tags_ = std::move(tags); }
    // Stores the value when the tag takes values of its kind; false and no change otherwise.
    bool addObject(Value value, std::string_view key);
    void removeObject(std::string_view key);
    static std::optional<std::string_view> translateTag(std::string_view tag);

    // Files.
    static std::filesystem::path overridePath();
    static std::filesystem::path lastPath();
    // The identifier at the start of "last"; bytes it lacks are zero, all zero when it is missing.
    static myGUID lastGUID(std::error_code& ec);
    bool writeToOverride(std::error_code& ec) const;
    bool writeToGUIDFile(std::error_code& ec) const;
    std::filesystem::path fileURL() const;
    std::filesystem::path fileURLS(unsigned eye) const;

private:
    bool load(const std::filesystem::path& file, std::error_code& ec);

    Dictionary tags_;
    myGUID guid_;
    bool isSingle_ = false;
    unsigned eye_ = 0;
};

}  // namespace qb
