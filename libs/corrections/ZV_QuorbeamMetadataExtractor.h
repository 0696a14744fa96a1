#pragma once
// Reads the codec metadata that the camera and the converter wrote into the samples of an
// intermediate-codec movie, one sample at a time.

#include "libs/metadata/MetadataDictionary.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct CQuickTimeVideoReader;

namespace qb::corrections {

class ZV_QuorbeamMetadataExtractor {
public:
    // Nothing when the movie cannot be opened; then `*error` (when given and still empty)
    // says why. An error already there is left as it is.
    static std::unique_ptr<ZV_QuorbeamMetadataExtractor> initFromFile(const std::filesystem::path& file,
                                                                      std::string* error);
    ~ZV_QuorbeamMetadataExtractor();
    ZV_QuorbeamMetadataExtractor(const ZV_QuorbeamMetadataExtractor&) = delete;
    ZV_QuorbeamMetadataExtractor& operator=(const ZV_QuorbeamMetadataExtractor&) = delete;

    // The metadata of sample `index`; nothing for an index past the end, a sample without
    // metadata or with a damaged tuple stream.
    std::optional<MetadataDictionary> populateMetadataForSampleAtIndex(std::uint32_t index);
    const std::optional<MetadataDictionary>& retDictionary() const { return retDictionary_; }
    std::uint32_t sampleCount() const { return sampleCount_; }

private:
    ZV_QuorbeamMetadataExtractor() = default;

    CQuickTimeVideoReader* movie_ = nullptr;
    std::uint32_t sampleCount_ = 0;
    std::optional<MetadataDictionary> retDictionary_;
};

}  // namespace qb::corrections
