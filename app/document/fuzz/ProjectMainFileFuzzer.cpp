// The main file of a project package, which may come from anywhere: a file the reader accepts
// is one of ours (version 1, every key of its type), and writing it again and reading that back
// gives the same project. The same bytes as a clip sidecar: a record it answers names a clip
// file and holds no more than the entry. And as a thumbnail, which the decoder's limits bound
// and scales into its box. A file accepted keeps its bins within their bound once the records
// that name nothing are taken out, and names at most one reference movie per eye.

#include "app/document/ZQSProjectPackage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qb::document;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto file = parseMainFile(text, error)) {
        const ProjectMainFile original = *file;
        const auto json = mainFileJson(std::move(*file), PackageKind::project, error);
        if (!json) std::abort();
        auto again = parseMainFile(*json, error);
        if (!again) std::abort();
        // What the writer leaves out when empty or false comes back as its default.
        ProjectMainFile expected = original;
        if (!expected.selectedEditClip) expected.editFrameNumber.reset();
        if (!expected.showTemplateBrowser) expected.showTemplateBrowser = false;
        if (!(*again == expected)) std::abort();
        ProjectMainFile bounded = original;
        if (const auto skipped = boundBinRecords(bounded, error)) {
            const std::size_t before =
                original.importBin.size() + original.conversionBin.size() + original.editBin.size();
            const std::size_t after = bounded.importBin.size() + bounded.conversionBin.size() + bounded.editBin.size();
            if (after + *skipped != before || bounded.importBin.size() > kMaxBinRecords ||
                bounded.conversionBin.size() > kMaxBinRecords || bounded.editBin.size() > kMaxBinRecords)
                std::abort();
        } else if (error.empty()) {
            std::abort();
        }
        for (const auto& record : original.importBin)
            if (const auto names = referenceMovieNames(record, error)) {
                if (names->size() > kMaxReferenceMoviesPerItem) std::abort();
                for (const auto& name : *names)
                    if (!isEntryName(name, "mov")) std::abort();
            }
    }
    if (auto record = readSidecar({data, size}, error))
        if (record->data.size() + 60 > size || !qb::corrections::isClipFileName(record->name)) std::abort();
    const auto image = decodeJpeg({data, size});
    if (image && image->pixels.size() != std::size_t(image->width) * image->height * 4) std::abort();
    // A small box: the same picture, scaled no larger than in the usual box.
    const auto small = decodeJpeg({data, size}, 16);
    if (small && small->pixels.size() != std::size_t(small->width) * small->height * 4) std::abort();
    if (small && image && (small->width > image->width || small->height > image->height)) std::abort();
    return 0;
}
