/*
 * Opens a movie and returns the metadata dictionary embedded in a chosen video sample, without
 * decoding the picture. Objects come from the factory, which opens the reader handle that the
 * destructor later closes. Each lookup reads one compressed sample, has the codec find the
 * metadata in it and parses those bytes; the result is also kept until the next lookup.
 */
#include "ZV_QuorbeamMetadataExtractor.h"

#include "codec/QBHDCodec.h"
#include "libs/movieio/MovieReader64.h"

#include <cstdlib>

namespace qb::corrections {

std::unique_ptr<ZV_QuorbeamMetadataExtractor> ZV_QuorbeamMetadataExtractor::initFromFile(
    const std::filesystem::path& file, std::string* error)
{
    auto fail = [&](const std::string& text) {
        if (error && error->empty()) *error = text;
        return nullptr;
    };
    if (file.empty()) return fail("Zorvi Studio NLE could not find the file: ");
    std::error_code ec;
    // The error_code overload does not throw; a lookup error, unlike plain absence, adds the
    // system's message in brackets.
    if (!std::filesystem::exists(file, ec))
        return fail("Zorvi Studio NLE could not find the file: " + file.string() +
                    (ec ? " (" + ec.message() + ")" : std::string()));
    std::unique_ptr<ZV_QuorbeamMetadataExtractor> x(new ZV_QuorbeamMetadataExtractor);
    // The file system's own bytes: names need not be ASCII.
    if (QTVFileOpen(&x->movie_, file.c_str()) != 0 || !x->movie_)
        return fail("Zorvi Studio NLE could not find the URL: " + file.string());
    // Without a count the object is still returned, but lookups find nothing.
    if (QTVGetVideoFrameCount(x->movie_, &x->sampleCount_) != 0) x->sampleCount_ = 0;
    return x;
}

ZV_QuorbeamMetadataExtractor::~ZV_QuorbeamMetadataExtractor()
{
    if (movie_) QTVReadFileClose(movie_);
}

std::optional<MetadataDictionary> ZV_QuorbeamMetadataExtractor::populateMetadataForSampleAtIndex(std::uint32_t index)
{
    // Cleared first, so a failed lookup cannot leave the previous sample's result behind.
    retDictionary_.reset();
    if (!movie_ || index >= sampleCount_ || index > 0x7FFFFFFF) return std::nullopt;
    std::uint8_t* sample = nullptr;
    std::uint32_t size = 0;
    if (QTVReadVideoSampleAtIndex(movie_, std::int32_t(index), &sample, &size) != 0 || !sample) return std::nullopt;
    QBHD_Metadata* md = nullptr;
    if (QBHD_OpenMetadata(&md) == 0 && md) {
        const void* bytes = nullptr;
        std::size_t length = 0;
        if (QBHD_InitSampleMetadata(md, 0, sample, size) == 0 && QBHD_ReadMetadataFromSample(md, &bytes, &length) == 0 &&
            bytes && length && length <= 0x7FFFFFFF) {
            std::error_code ec;
            // Parsing comes before the metadata object is closed and the sample freed, because
            // `bytes` was obtained through them. The length check above keeps the signed 32-bit
            // cast in range.
            auto d = MetadataDictionary::initWithBytes({static_cast<const std::uint8_t*>(bytes), length},
                                                       std::int32_t(length), ec);
            if (!ec) retDictionary_ = std::move(d);
        }
        QBHD_CloseMetadata(md);
    }
    std::free(sample);
    return retDictionary_;
}

}  // namespace qb::corrections
